#pragma once
// Evaluation record of a point on a curve: the parameter, an owned accumulated transform, the
// curve's owned evaluator data, and the point with derivatives of orders 1 to 3 under a
// validity mask (bit 0 the point, bit i the derivative of order i). A curve's `evaluate` fills
// it; the point entity (or the caller) that holds it owns it. Copies duplicate the transform
// and start without evaluator data, which belongs to one record only.

#include <cstdint>

#include "geometry/kernel/DnGeMatrix3d.h"
#include "geometry/kernel/DnGePoint3d.h"
#include "geometry/kernel/DnGeVector3d.h"

// Base of the per-curve caches that evaluation keeps between calls (the curve's frame after
// the record's transform, for instance). Its validity mirrors the record's mask.
class DnGeEvaluatorDataCurve {
public:
    virtual ~DnGeEvaluatorDataCurve() = default;
    std::uint64_t validity = 0;
};

class DnGeCurveEvalRecord {
public:
    static constexpr int kMaxOrder = 3;

    DnGeCurveEvalRecord() = default;
    DnGeCurveEvalRecord(const DnGeCurveEvalRecord& other);
    DnGeCurveEvalRecord& operator=(const DnGeCurveEvalRecord& other);
    ~DnGeCurveEvalRecord();

    // All values zero, mask clear; the transform and evaluator data are freed.
    void reset();

    double parameter() const { return m_parameter; }
    void setParameter(double t);

    const DnGePoint3d& point() const { return m_point; }
    bool hasPoint() const { return (m_mask & 1u) != 0; }
    void setPoint(const DnGePoint3d& p);
    // Orders 1 to 3; other orders read the zero vector and are never valid.
    const DnGeVector3d& derivative(int order) const;
    bool hasOrder(int order) const;
    void setDerivative(int order, const DnGeVector3d& v);
    std::uint16_t mask() const { return m_mask; }
    // Clears the mask here and in the evaluator data.
    void invalidate();

    const DnGeMatrix3d* transform() const { return m_transform; }
    // Accumulates m in front of the transform (a copy of m when there is none); false when
    // memory runs out.
    bool accumulateTransform(const DnGeMatrix3d& m);
    void clearTransform();

    DnGeEvaluatorDataCurve* evaluatorData() const { return m_evaluatorData; }
    // Takes ownership of data (replacing and freeing any previous data).
    void setEvaluatorData(DnGeEvaluatorDataCurve* data);
    void clearEvaluatorData();

private:
    void mark(unsigned bit);

    double m_parameter = 0.0;
    DnGeMatrix3d* m_transform = nullptr;
    DnGeEvaluatorDataCurve* m_evaluatorData = nullptr;
    DnGePoint3d m_point;
    DnGeVector3d m_derivative[kMaxOrder + 1]; // slot 0 unused
    std::uint16_t m_mask = 0;
};
