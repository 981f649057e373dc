#pragma once
// 3-d vector value of the geometry library: three doubles, no virtual operations, no
// allocation. Comparisons take a DnGeTol and default to the global tolerance.

#include "geometry/kernel/DnGeTol.h"

class DnGePoint3d;
class DnGeMatrix3d;

class DnGeVector3d {
public:
    // Replaceable source of the raw perpendicular used by perpVector.
    using PerpVectorFunction = DnGeVector3d (*)(const DnGeVector3d&);

    constexpr DnGeVector3d() = default;
    constexpr DnGeVector3d(double xv, double yv, double zv) : x(xv), y(yv), z(zv) {}

    DnGeVector3d& set(double xv, double yv, double zv)
    {
        x = xv;
        y = yv;
        z = zv;
        return *this;
    }
    double& operator[](int i) { return i == 0 ? x : (i == 1 ? y : z); }
    double operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }

    DnGeVector3d operator+(const DnGeVector3d& v) const { return {x + v.x, y + v.y, z + v.z}; }
    DnGeVector3d operator-(const DnGeVector3d& v) const { return {x - v.x, y - v.y, z - v.z}; }
    DnGeVector3d operator-() const { return {-x, -y, -z}; }
    DnGeVector3d operator*(double s) const { return {x * s, y * s, z * s}; }
    // Plain quotient: a zero divisor gives non-finite components.
    DnGeVector3d operator/(double s) const { return {x / s, y / s, z / s}; }
    DnGeVector3d& operator+=(const DnGeVector3d& v)
    {
        x += v.x;
        y += v.y;
        z += v.z;
        return *this;
    }
    DnGeVector3d& operator-=(const DnGeVector3d& v)
    {
        x -= v.x;
        y -= v.y;
        z -= v.z;
        return *this;
    }
    DnGeVector3d& operator*=(double s)
    {
        x *= s;
        y *= s;
        z *= s;
        return *this;
    }
    DnGeVector3d& negate()
    {
        x = -x;
        y = -y;
        z = -z;
        return *this;
    }

    double dotProduct(const DnGeVector3d& v) const { return x * v.x + y * v.y + z * v.z; }
    DnGeVector3d crossProduct(const DnGeVector3d& v) const
    {
        return {y * v.z - z * v.y, z * v.x - x * v.z, x * v.y - y * v.x};
    }
    double length() const;

    // Divides by the length when it exceeds tol.equalVector(); a shorter vector stays as it is.
    DnGeVector3d& normalize(const DnGeTol& tol = gDnGeDefaultTol);
    DnGeVector3d normal(const DnGeTol& tol = gDnGeDefaultTol) const;

    bool isEqualTo(const DnGeVector3d& v, const DnGeTol& tol = gDnGeDefaultTol) const;
    bool isZeroLength(const DnGeTol& tol = gDnGeDefaultTol) const;
    bool operator==(const DnGeVector3d& v) const { return isEqualTo(v); }
    bool operator!=(const DnGeVector3d& v) const { return !isEqualTo(v); }
    bool isCodirectionalTo(const DnGeVector3d& v, const DnGeTol& tol = gDnGeDefaultTol) const;
    bool isParallelTo(const DnGeVector3d& v, const DnGeTol& tol = gDnGeDefaultTol) const;
    bool isPerpendicularTo(const DnGeVector3d& v, const DnGeTol& tol = gDnGeDefaultTol) const;

    // Index of the component of largest magnitude; ties go to the lower index.
    int largestElement() const;
    // A unit vector perpendicular to this one (zero for the zero vector).
    DnGeVector3d perpVector() const;
    // Angle in [0, 2*pi) from this vector to v, oriented by reference.
    double angleTo(const DnGeVector3d& v, const DnGeVector3d& reference, bool useAtan2) const;
    // This vector moved along direction into the plane through the origin with that normal.
    DnGeVector3d project(const DnGeVector3d& planeNormal, const DnGeVector3d& direction) const;

    // this = linear 3 by 3 part of m times v (no translation); v may be this vector.
    DnGeVector3d& setToProduct(const DnGeMatrix3d& m, const DnGeVector3d& v);
    DnGeVector3d& transformBy(const DnGeMatrix3d& m) { return setToProduct(m, *this); }

    DnGePoint3d asPoint() const;

    // The default raw perpendicular: (z, 0, -x) when x and y are both below 1/64, else (-y, x, 0).
    static DnGeVector3d arbitraryAxis(const DnGeVector3d& n);
    static void setPerpVectorFunction(PerpVectorFunction function);
    static PerpVectorFunction perpVectorFunction();

    static const DnGeVector3d kZero;
    static const DnGeVector3d kXAxis;
    static const DnGeVector3d kYAxis;
    static const DnGeVector3d kZAxis;

    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
};

inline DnGeVector3d operator*(double s, const DnGeVector3d& v) { return v * s; }
DnGeVector3d operator*(const DnGeMatrix3d& m, const DnGeVector3d& v);

inline constexpr DnGeVector3d DnGeVector3d::kZero{0.0, 0.0, 0.0};
inline constexpr DnGeVector3d DnGeVector3d::kXAxis{1.0, 0.0, 0.0};
inline constexpr DnGeVector3d DnGeVector3d::kYAxis{0.0, 1.0, 0.0};
inline constexpr DnGeVector3d DnGeVector3d::kZAxis{0.0, 0.0, 1.0};
