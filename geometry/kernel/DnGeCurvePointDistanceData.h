#pragma once
// Contexts of the numerical functions that the generic curve algorithms minimise or
// integrate: each holds its own point on the curve (a copy of the caller's, linked to the same
// curve) so that evaluating it leaves the caller's record alone.

#include "geometry/kernel/DnGeImpPointOnCurve3d.h"

// Distance from a target point to the curve.
class DnGeCurvePointDistanceData {
public:
    DnGeCurvePointDistanceData(const DnGePoint3d& target, const DnGeImpPointOnCurve3d& pointOnCurve) : target(target)
    {
        this->pointOnCurve = pointOnCurve;
    }

    DnGePoint3d target;
    DnGeImpPointOnCurve3d pointOnCurve;
};

// Area swept about a centre in the plane of a normal.
class DnGeCurveAreaData {
public:
    DnGeCurveAreaData(const DnGePoint3d& center, const DnGeImpPointOnCurve3d& pointOnCurve, const DnGeVector3d& normal)
        : center(center), normal(normal)
    {
        this->pointOnCurve = pointOnCurve;
    }

    DnGePoint3d center;
    DnGeImpPointOnCurve3d pointOnCurve;
    DnGeVector3d normal;
};
