#pragma once
// Public handles of linear entities. DnGeLine3d owns an unbounded DnGeImpLinearEnt3d;
// DnGeLine2d owns the 2-d variant (z = 0, stored code -18). Handles without an
// implementation (after a failed allocation) do nothing.

#include "geometry/curves/base/DnGeCurve3d.h"
#include "geometry/kernel/DnGePoint3d.h"
#include "geometry/kernel/DnGeVector2d.h"
#include "geometry/kernel/DnGeVector3d.h"

class DnGeImpLinearEnt3d;

class DnGeLinearEnt3d : public DnGeCurve3d {
public:
    DnGeLinearEnt3d() = default;

    DnGeImpLinearEnt3d* linearImpl() const;
};

class DnGeLine3d : public DnGeLinearEnt3d {
public:
    // The x axis.
    DnGeLine3d();
    DnGeLine3d(const DnGePoint3d& point, const DnGeVector3d& direction);

    // An unbounded line through the point with that direction.
    DnGeLine3d& set(const DnGePoint3d& point, const DnGeVector3d& direction);

    static const DnGeLine3d kXAxis;
    static const DnGeLine3d kYAxis;
    static const DnGeLine3d kZAxis;
};

class DnGeLine2d : public DnGeEntity2d {
public:
    DnGeLine2d();
    DnGeLine2d(const DnGePoint2d& point, const DnGeVector2d& direction);

    DnGeImpLinearEnt3d* linearImpl() const;

    static const DnGeLine2d kXAxis;
    static const DnGeLine2d kYAxis;
};
