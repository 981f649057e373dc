#pragma once
// A point tied to a curve parameter (code 7). It stores the parameter and asks the curve to
// evaluate into its record on demand; the values stay valid until the parameter, the curve or
// the accumulated transform change. It is linked to its curve ("PointOnCurve3d_Curve3d", a
// link that does not hold the curve): a change of the curve drops the cached evaluation, the
// curve's deletion makes the point forget it (queries then give the zero point or vector).
// The generic curve algorithms evaluate every curve through such a point.

#include "geometry/kernel/DnGeCurveEvalRecord.h"
#include "geometry/kernel/DnGeImpPointEnt3d.h"

class DnGeImpCurve3d;

class DnGeImpPointOnCurve3d : public DnGeImpPointEnt3d {
public:
    DnGeImpPointOnCurve3d();
    explicit DnGeImpPointOnCurve3d(const DnGeImpCurve3d* curve);
    DnGeImpPointOnCurve3d(const DnGeImpCurve3d* curve, double param);
    // Linked to the same curve; values and mask copied; the transform duplicated; no
    // evaluator data.
    DnGeImpPointOnCurve3d(const DnGeImpPointOnCurve3d& other);
    DnGeImpPointOnCurve3d& operator=(const DnGeImpPointOnCurve3d& other);
    ~DnGeImpPointOnCurve3d() override;

    // Relinks to the curve (null: no curve); frees the transform and the evaluator data.
    void setCurve(const DnGeImpCurve3d* curve);
    const DnGeImpCurve3d* curve() const { return m_curve; }
    void setParameter(double t);
    void setParameterAndPoint(double t, const DnGePoint3d& point);
    double parameter() const { return m_record.parameter(); }

    // The point at the current parameter, evaluated when the record holds none; zero without
    // a curve.
    DnGePoint3d point() const;
    DnGePoint3d point(double t);
    DnGePoint3d point3d() const override { return point(); }
    // Derivative of order 1 to 3 at the current parameter (evaluated to that order when
    // missing); order 0 answers the point as a vector; zero without a curve.
    DnGeVector3d deriv(int order) const;
    DnGeVector3d deriv(int order, double t);
    bool isSingular(const DnGeTol& tol = gDnGeDefaultTol) const;
    // Curvature k = |d1 x d2| / |d1|^3 and the part of d2 perpendicular to d1; false at a
    // singular point.
    bool curvature(double& k, DnGeVector3d& normalPart) const;

    void clearEvaluatorData();
    void clearTransform();
    void invalidate();
    const DnGeMatrix3d* transform() const { return m_record.transform(); }
    const DnGeCurveEvalRecord& record() const { return m_record; }

    bool isKindOf(int code, bool useStored) const override;
    int type(bool useStored) const override;
    DnGeImpPointOnCurve3d* copy(const DnGeImpObject* owner) const override;
    DnGeImpPointOnCurve3d* copy() const override;
    bool isEqualTo(const DnGeImpEntity3d& other, const DnGeTol& tol) const override;
    // Accumulates the matrix in front of the point's transform; values afterwards come out in
    // the transformed space.
    void transformBy(const DnGeMatrix3d& matrix) override;
    void linkedObjectModified(DnGeLink* link) override;
    void linkedObjectDeleted(DnGeLink* link) override;

private:
    void copyFrom(const DnGeImpPointOnCurve3d& other);
    void evaluateTo(int order) const;

    const DnGeImpCurve3d* m_curve = nullptr;
    mutable DnGeCurveEvalRecord m_record;
};
