/*
 * Builds the handles of unbounded lines on top of DnGeImpLinearEnt3d. Constructors allocate an
 * implementation and hand it to adopt with the id of the handle's type, while set rewrites the
 * existing one in place. The 2-d handle uses the same 3-d implementation with z held at 0.
 */
#include "geometry/kernel/DnGeLine3d.h"

#include "geometry/kernel/DnGeImpLinearEnt3d.h"

// The cast is unchecked, so the adopted object must be a DnGeImpLinearEnt3d; a null pointer stays
// null.
DnGeImpLinearEnt3d* DnGeLinearEnt3d::linearImpl() const { return static_cast<DnGeImpLinearEnt3d*>(impl()); }

DnGeLine3d::DnGeLine3d() { adopt(new DnGeImpLinearEnt3d(), DnGeEntityId::kLine3d); }

DnGeLine3d::DnGeLine3d(const DnGePoint3d& point, const DnGeVector3d& direction)
{
    adopt(new DnGeImpLinearEnt3d(point, direction, false, false), DnGeEntityId::kLine3d);
}

DnGeLine3d& DnGeLine3d::set(const DnGePoint3d& point, const DnGeVector3d& direction)
{
    // Without an implementation the call changes nothing and still returns the handle for
    // chaining.
    if (DnGeImpLinearEnt3d* line = linearImpl())
        line->set(point, direction, false, false);
    return *this;
}

DnGeLine2d::DnGeLine2d() { adopt(new DnGeImpLinearEnt3d(), DnGeEntityId::kLine2d); }

DnGeLine2d::DnGeLine2d(const DnGePoint2d& point, const DnGeVector2d& direction)
{
    adopt(new DnGeImpLinearEnt3d(DnGePoint3d(point.x, point.y, 0.0), DnGeVector3d(direction.x, direction.y, 0.0), false,
                                 false),
          DnGeEntityId::kLine2d);
}

DnGeImpLinearEnt3d* DnGeLine2d::linearImpl() const { return static_cast<DnGeImpLinearEnt3d*>(impl()); }

// Built at load; nothing in the library reads them.
const DnGeLine3d DnGeLine3d::kXAxis;
// Copies the origin and axis constants during load, so those must already hold their values when
// this runs.
const DnGeLine3d DnGeLine3d::kYAxis(DnGePoint3d::kOrigin, DnGeVector3d::kYAxis);
const DnGeLine3d DnGeLine3d::kZAxis(DnGePoint3d::kOrigin, DnGeVector3d::kZAxis);
const DnGeLine2d DnGeLine2d::kXAxis;
const DnGeLine2d DnGeLine2d::kYAxis(DnGePoint2d::kOrigin, DnGeVector2d::kYAxis);
namespace {
const DnGeImpLinearEnt3d kImpXAxis(DnGePoint3d::kOrigin, DnGeVector3d::kXAxis, false, false);
const DnGeImpLinearEnt3d kImpYAxis(DnGePoint3d::kOrigin, DnGeVector3d::kYAxis, false, false);
const DnGeImpLinearEnt3d kImpZAxis(DnGePoint3d::kOrigin, DnGeVector3d::kZAxis, false, false);
} // namespace
