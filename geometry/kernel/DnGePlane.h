#pragma once
// Public plane: owns a DnGeImpPlanarEnt made from a point and a normal, from coefficients, or
// the plane z = 0. Destroying the handle deletes its implementation once. Used by one thread
// at a time; constructing one takes no lock.

#include "geometry/kernel/DnGePlanarEnt.h"

class DnGePlane : public DnGePlanarEnt {
public:
    DnGePlane();
    DnGePlane(const DnGePoint3d& origin, const DnGeVector3d& normal);
    // The plane a x + b y + c z + d = 0.
    DnGePlane(double a, double b, double c, double d);

    DnGePlane& set(const DnGePoint3d& origin, const DnGeVector3d& normal);
    // (point - origin) . unit normal.
    double signedDistanceTo(const DnGePoint3d& point) const;

    static const DnGePlane kXYPlane;
    static const DnGePlane kYZPlane;
    static const DnGePlane kZXPlane;
};
