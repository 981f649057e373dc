#pragma once
// 3-d point value: the same layout as DnGeVector3d; transforms apply the translation and the
// projective row of a DnGeMatrix3d.

#include "geometry/kernel/DnGeVector2d.h"
#include "geometry/kernel/DnGeVector3d.h"

class DnGePlanarEnt;

class DnGePoint3d {
public:
    constexpr DnGePoint3d() = default;
    constexpr DnGePoint3d(double xv, double yv, double zv) : x(xv), y(yv), z(zv) {}

    DnGePoint3d& set(double xv, double yv, double zv)
    {
        x = xv;
        y = yv;
        z = zv;
        return *this;
    }
    double& operator[](int i) { return i == 0 ? x : (i == 1 ? y : z); }
    double operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }

    DnGePoint3d operator+(const DnGeVector3d& v) const { return {x + v.x, y + v.y, z + v.z}; }
    DnGePoint3d operator-(const DnGeVector3d& v) const { return {x - v.x, y - v.y, z - v.z}; }
    DnGeVector3d operator-(const DnGePoint3d& p) const { return {x - p.x, y - p.y, z - p.z}; }
    DnGePoint3d& operator+=(const DnGeVector3d& v)
    {
        x += v.x;
        y += v.y;
        z += v.z;
        return *this;
    }
    DnGePoint3d& operator-=(const DnGeVector3d& v)
    {
        x -= v.x;
        y -= v.y;
        z -= v.z;
        return *this;
    }

    double distanceTo(const DnGePoint3d& p) const;
    bool isEqualTo(const DnGePoint3d& p, const DnGeTol& tol = gDnGeDefaultTol) const;
    bool operator==(const DnGePoint3d& p) const { return isEqualTo(p); }
    bool operator!=(const DnGePoint3d& p) const { return !isEqualTo(p); }

    // this = m applied to p with translation and projective division; p may be this point.
    DnGePoint3d& setToProduct(const DnGeMatrix3d& m, const DnGePoint3d& p);
    DnGePoint3d& transformBy(const DnGeMatrix3d& m) { return setToProduct(m, *this); }

    // The point moved along direction onto the plane (unchanged when direction lies in it).
    DnGePoint3d project(const DnGePlanarEnt& plane, const DnGeVector3d& direction) const;
    DnGePoint3d orthoProject(const DnGePlanarEnt& plane) const;
    // Coordinates (a, b) in the plane's origin and stored (not normalised) axes.
    DnGePoint2d convert2d(const DnGePlanarEnt& plane) const;

    DnGeVector3d asVector() const { return {x, y, z}; }

    static const DnGePoint3d kOrigin;

    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
};

DnGePoint3d operator*(const DnGeMatrix3d& m, const DnGePoint3d& p);

inline constexpr DnGePoint3d DnGePoint3d::kOrigin{0.0, 0.0, 0.0};
