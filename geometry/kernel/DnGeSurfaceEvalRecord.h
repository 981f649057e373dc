#pragma once
// Evaluation record of a point on a surface: parameters (u, v), an optional transform, the
// surface's evaluator data, and the point, derivatives and normal with a validity word. The
// evaluator data mirrors the record's validity bits. The record owns neither the transform
// nor the evaluator data (its point entity does).

#include <cstdint>

#include "geometry/kernel/DnGePoint3d.h"
#include "geometry/kernel/DnGeVector3d.h"

class DnGeMatrix3d;

// Base of the per-surface caches that evaluation keeps between calls.
class DnGeEvaluatorDataSurface {
public:
    virtual ~DnGeEvaluatorDataSurface() = default;
    std::uint16_t validity = 0;
};

class DnGeSurfaceEvalRecord {
public:
    enum Bit : std::uint32_t {
        kDerivU = 1u << 0,
        kDerivUU = 1u << 1,
        kDerivV = 1u << 2,
        kDerivVV = 1u << 3,
        kDerivUV = 1u << 4,
        kPoint = 1u << 5,
        kNormal = 1u << 6,
    };

    bool has(Bit bit) const { return (validity & bit) != 0; }
    void invalidate()
    {
        validity = 0;
        if (evaluatorData != nullptr)
            evaluatorData->validity = 0;
    }
    void setPoint(const DnGePoint3d& p)
    {
        point = p;
        mark(kPoint);
    }
    void setNormal(const DnGeVector3d& n)
    {
        normal = n;
        mark(kNormal);
    }
    void setDerivU(const DnGeVector3d& d)
    {
        derivU = d;
        mark(kDerivU);
    }
    void setDerivUU(const DnGeVector3d& d)
    {
        derivUU = d;
        mark(kDerivUU);
    }
    void setDerivV(const DnGeVector3d& d)
    {
        derivV = d;
        mark(kDerivV);
    }
    void setDerivVV(const DnGeVector3d& d)
    {
        derivVV = d;
        mark(kDerivVV);
    }
    void setDerivUV(const DnGeVector3d& d)
    {
        derivUV = d;
        mark(kDerivUV);
    }

    double u = 0.0;
    double v = 0.0;
    const DnGeMatrix3d* transform = nullptr;
    DnGeEvaluatorDataSurface* evaluatorData = nullptr;
    DnGePoint3d point;
    DnGeVector3d derivU;
    DnGeVector3d derivUU;
    DnGeVector3d derivV;
    DnGeVector3d derivVV;
    DnGeVector3d derivUV;
    DnGeVector3d normal;
    std::uint32_t validity = 0;

private:
    void mark(Bit bit)
    {
        validity |= bit;
        if (evaluatorData != nullptr)
            evaluatorData->validity = static_cast<std::uint16_t>(evaluatorData->validity | bit);
    }
};
