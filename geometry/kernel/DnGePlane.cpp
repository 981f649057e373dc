/*
 * Forwards plane queries to the implementation held by the handle, and defines the point and
 * matrix operations that need a plane. Accessors fetch the implementation on each call and
 * substitute zero values when it is null. Projections use the plane's normal and a point on it,
 * while mirroring and 2-d conversion work from its coordinate frame.
 */
#include "geometry/kernel/DnGePlane.h"

#include "geometry/kernel/DnGeImpPlanarEnt.h"
#include "geometry/kernel/DnGeMatrix3d.h"

DnGeImpPlanarEnt* DnGePlanarEnt::planarImpl() const { return static_cast<DnGeImpPlanarEnt*>(impl()); }

DnGeVector3d DnGePlanarEnt::normal() const
{
    const DnGeImpPlanarEnt* p = planarImpl();
    return p != nullptr ? p->normal() : DnGeVector3d::kZero;
}

DnGePoint3d DnGePlanarEnt::pointOnPlane() const
{
    const DnGeImpPlanarEnt* p = planarImpl();
    return p != nullptr ? p->pointOnPlane() : DnGePoint3d::kOrigin;
}

void DnGePlanarEnt::getCoordSystem(DnGePoint3d& origin, DnGeVector3d& uAxis, DnGeVector3d& vAxis) const
{
    if (const DnGeImpPlanarEnt* p = planarImpl()) {
        p->getCoordSystem(origin, uAxis, vAxis);
    } else {
        origin = DnGePoint3d::kOrigin;
        uAxis = DnGeVector3d::kZero;
        vAxis = DnGeVector3d::kZero;
    }
}

void DnGePlanarEnt::getOrthoCoordSystem(DnGePoint3d& origin, DnGeVector3d& axis1, DnGeVector3d& axis2) const
{
    if (const DnGeImpPlanarEnt* p = planarImpl()) {
        p->getOrthoCoordSystem(origin, axis1, axis2);
    } else {
        origin = DnGePoint3d::kOrigin;
        axis1 = DnGeVector3d::kZero;
        axis2 = DnGeVector3d::kZero;
    }
}

DnGePlane::DnGePlane() { adopt(new DnGeImpPlanarEnt(), DnGeEntityId::kPlane); }

DnGePlane::DnGePlane(const DnGePoint3d& origin, const DnGeVector3d& normal)
{
    adopt(new DnGeImpPlanarEnt(origin, normal), DnGeEntityId::kPlane);
}

DnGePlane::DnGePlane(double a, double b, double c, double d)
{
    adopt(new DnGeImpPlanarEnt(a, b, c, d), DnGeEntityId::kPlane);
}

DnGePlane& DnGePlane::set(const DnGePoint3d& origin, const DnGeVector3d& normal)
{
    // Without an implementation the call does nothing and none is created.
    if (DnGeImpPlanarEnt* p = planarImpl())
        p->set(origin, normal);
    return *this;
}

double DnGePlane::signedDistanceTo(const DnGePoint3d& point) const
{
    const DnGeImpPlanarEnt* p = planarImpl();
    return p != nullptr ? p->signedDistanceTo(point) : 0.0;
}

// Built at load; nothing in the library reads them.
const DnGePlane DnGePlane::kXYPlane(0.0, 0.0, 1.0, 0.0);
const DnGePlane DnGePlane::kYZPlane(1.0, 0.0, 0.0, 0.0);
const DnGePlane DnGePlane::kZXPlane(0.0, 1.0, 0.0, 0.0);

// Plane-dependent operations of the value types ------------------------------------------

DnGePoint3d DnGePoint3d::project(const DnGePlanarEnt& plane, const DnGeVector3d& direction) const
{
    const DnGeVector3d n = plane.normal();
    // Guards the division below. A zero normal also counts as perpendicular, so a handle without
    // an implementation returns the point unchanged.
    if (direction.isPerpendicularTo(n, gDnGeDefaultTol))
        return *this;
    const DnGePoint3d o = plane.pointOnPlane();
    // Solves for the step along direction that brings the offset from the plane to zero; the
    // length and sign of direction cancel out. For plane z = 0, point (1, 2, 5) and direction (1,
    // 0, 1), the step is 5 and the result is (-4, 2, 0).
    return *this - direction * ((*this - o).dotProduct(n) / direction.dotProduct(n));
}

DnGePoint3d DnGePoint3d::orthoProject(const DnGePlanarEnt& plane) const { return project(plane, plane.normal()); }

DnGePoint2d DnGePoint3d::convert2d(const DnGePlanarEnt& plane) const
{
    DnGePoint3d o;
    DnGeVector3d u, v;
    plane.getCoordSystem(o, u, v);
    const DnGeVector3d n = u.crossProduct(v);
    const DnGeVector3d d = *this - o;
    // The axes may be skewed or not of unit length, so plain dot products would not give the
    // coordinates. nv is perpendicular to v and nu to u, so each isolates one coordinate. With u =
    // (2, 0, 0), v = (1, 1, 0) and d = (5, 1, 0), the result is (2, 1).
    const DnGeVector3d nv = n.crossProduct(v);
    const DnGeVector3d nu = n.crossProduct(u);
    return {d.dotProduct(nv) / u.dotProduct(nv), d.dotProduct(nu) / v.dotProduct(nu)};
}

DnGeMatrix3d& DnGeMatrix3d::setToMirroring(const DnGePlanarEnt& plane)
{
    DnGePoint3d o;
    DnGeVector3d e1, e2;
    plane.getOrthoCoordSystem(o, e1, e2);
    // Taken from the orthonormal axes, not from normal(), so the frame is right-handed whatever
    // the plane's orientation flag; the mirror is the same for either sign.
    const DnGeVector3d n = e1.crossProduct(e2);
    DnGeMatrix3d a;
    a.setCoordSystem(o, e1, e2, n);
    DnGeMatrix3d d;
    d.entry[2][2] = -1.0;
    *this = a.inverse();
    // The order matters: into plane coordinates, flip the third one, then back to space. For plane
    // z = 1, a point at z = 3 has local height 2, flips to -2 and lands at z = -1.
    preMultiplyBy(d);
    preMultiplyBy(a);
    return *this;
}

DnGeMatrix3d DnGeMatrix3d::mirroring(const DnGePlanarEnt& plane)
{
    DnGeMatrix3d m;
    return m.setToMirroring(plane);
}

DnGeMatrix3d& DnGeMatrix3d::setToProjection(const DnGePlanarEnt& plane, const DnGeVector3d& direction)
{
    const DnGeVector3d n = plane.normal();
    if (direction.isPerpendicularTo(n, gDnGeDefaultTol))
        return *this;
    const DnGePoint3d o = plane.pointOnPlane();
    const double s = direction.dotProduct(n);
    const double no = n.dotProduct(o.asVector());
    // Matrix form of p - direction * (n . (p - o)) / s: the part linear in p fills the block and
    // the constant n . o term fills column 3. For plane z = 2 along z, entry[2][2] is 0 and
    // entry[2][3] is 2.
    for (int j = 0; j < 3; ++j) {
        for (int i = 0; i < 3; ++i)
            entry[j][i] = (i == j ? 1.0 : 0.0) - direction[j] * n[i] / s;
        entry[j][3] = direction[j] * no / s;
    }
    return *this;
}

DnGeMatrix3d DnGeMatrix3d::projection(const DnGePlanarEnt& plane, const DnGeVector3d& direction)
{
    // Starts as the identity, which is therefore the result when direction lies in the plane.
    DnGeMatrix3d m;
    return m.setToProjection(plane, direction);
}
