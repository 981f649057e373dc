/*
 * Implements vector length, tolerance comparisons, angles, projection and transformation by a
 * matrix's linear part. Direction tests first normalise both inputs with the default tolerance,
 * then apply the caller's tolerance to the result. perpVector obtains a raw perpendicular from a
 * replaceable, atomically stored function and normalises it, so such a function need not return
 * unit length.
 */
#include "geometry/kernel/DnGeVector3d.h"

#include <atomic>
#include <cmath>

#include "geometry/kernel/DnGeMath.h"
#include "geometry/kernel/DnGeMatrix3d.h"
#include "geometry/kernel/DnGePoint3d.h"

namespace {
// Read from many threads, replaced by nobody in the library itself.
std::atomic<DnGeVector3d::PerpVectorFunction> gPerpVectorFunction{&DnGeVector3d::arbitraryAxis};
} // namespace

double DnGeVector3d::length() const { return std::sqrt(dotProduct(*this)); }

DnGeVector3d& DnGeVector3d::normalize(const DnGeTol& tol)
{
    const double len = length();
    // Vectors no longer than the tolerance stay as they are, which avoids dividing by zero;
    // callers cannot assume a unit result.
    if (len > tol.equalVector()) {
        x /= len;
        y /= len;
        z /= len;
    }
    return *this;
}

DnGeVector3d DnGeVector3d::normal(const DnGeTol& tol) const
{
    DnGeVector3d copy(*this);
    return copy.normalize(tol);
}

bool DnGeVector3d::isEqualTo(const DnGeVector3d& v, const DnGeTol& tol) const
{
    const DnGeVector3d d = *this - v;
    return d.dotProduct(d) <= tol.equalVector() * tol.equalVector();
}

bool DnGeVector3d::isZeroLength(const DnGeTol& tol) const { return isEqualTo(kZero, tol); }

bool DnGeVector3d::isCodirectionalTo(const DnGeVector3d& v, const DnGeTol& tol) const
{
    const DnGeVector3d a = normal(gDnGeDefaultTol);
    const DnGeVector3d b = v.normal(gDnGeDefaultTol);
    return (a - b).length() <= tol.equalVector();
}

bool DnGeVector3d::isParallelTo(const DnGeVector3d& v, const DnGeTol& tol) const
{
    const DnGeVector3d a = normal(gDnGeDefaultTol);
    DnGeVector3d b = v.normal(gDnGeDefaultTol);
    // Opposite directions count as parallel, so b is turned to a's side before the difference is
    // measured.
    if (a.dotProduct(b) < 0.0)
        b.negate();
    return (a - b).length() <= tol.equalVector();
}

bool DnGeVector3d::isPerpendicularTo(const DnGeVector3d& v, const DnGeTol& tol) const
{
    const DnGeVector3d a = normal(gDnGeDefaultTol);
    const DnGeVector3d b = v.normal(gDnGeDefaultTol);
    // The dot product of unit vectors is the cosine of their angle, so the tolerance is
    // independent of input length. A zero vector gives 0 and is perpendicular to everything.
    return std::fabs(a.dotProduct(b)) <= tol.equalVector();
}

int DnGeVector3d::largestElement() const
{
    int best = 0;
    double bestValue = std::fabs(x);
    // Strict comparisons let the lower index win ties: (-3, 3, 1) gives 0.
    if (std::fabs(y) > bestValue) {
        best = 1;
        bestValue = std::fabs(y);
    }
    if (std::fabs(z) > bestValue)
        best = 2;
    return best;
}

DnGeVector3d DnGeVector3d::arbitraryAxis(const DnGeVector3d& n)
{
    // 1/64 is a fixed threshold of the rule, not a tolerance.
    constexpr double kSmall = 1.0 / 64.0;
    // Near the z axis, the cross product with z would nearly vanish, so y is used instead: (0, 0,
    // 1) gives (1, 0, 0), while (1, 0, 0) takes the other path and gives (0, 1, 0).
    if (std::fabs(n.x) < kSmall && std::fabs(n.y) < kSmall) {
        const DnGeVector3d candidate = kYAxis.crossProduct(n);
        if (!candidate.isZeroLength(DnGeTol()))
            return candidate;
    }
    return kZAxis.crossProduct(n);
}

void DnGeVector3d::setPerpVectorFunction(PerpVectorFunction function)
{
    // Null restores the default rule, so the stored pointer can be called without a check.
    gPerpVectorFunction.store(function != nullptr ? function : &arbitraryAxis);
}

DnGeVector3d::PerpVectorFunction DnGeVector3d::perpVectorFunction() { return gPerpVectorFunction.load(); }

DnGeVector3d DnGeVector3d::perpVector() const
{
    DnGeVector3d raw = gPerpVectorFunction.load()(*this);
    return raw.normalize(DnGeTol());
}

double DnGeVector3d::angleTo(const DnGeVector3d& v, const DnGeVector3d& reference, bool useAtan2) const
{
    constexpr double kTwoPi = 2.0 * kDnGePi;
    const DnGeVector3d c = crossProduct(v);
    if (useAtan2) {
        const double s = c.length();
        const double d = dotProduct(v);
        if (!isNonZero(s) && !isNonZero(d))
            return 0.0;
        const double a = atan2Safe(s, d);
        // The base angle covers 0 to pi, and the reference decides the turning sense. From x to y
        // it is pi/2 with reference +z, but 3 pi/2 with -z.
        return reference.dotProduct(c) < 0.0 ? kTwoPi - a : a;
    }
    const double k = dotProduct(v) / (v.length() * length());
    // Rounding can push the cosine of parallel vectors just past 1 or -1, where acos would return
    // NaN.
    if (k > 1.0)
        return 0.0;
    if (k < -1.0)
        return kDnGePi;
    const double a = std::acos(k);
    return reference.dotProduct(c) < 0.0 ? kTwoPi - a : a;
}

DnGeVector3d DnGeVector3d::project(const DnGeVector3d& planeNormal, const DnGeVector3d& direction) const
{
    // Removes the component along planeNormal by sliding along direction. The two must not be
    // perpendicular, since their dot product is the divisor.
    return *this - direction * (dotProduct(planeNormal) / direction.dotProduct(planeNormal));
}

DnGeVector3d& DnGeVector3d::setToProduct(const DnGeMatrix3d& m, const DnGeVector3d& v)
{
    // Copies keep the inputs intact when v is this vector. Column 3 is ignored, as translation
    // does not affect directions.
    const double vx = v.x, vy = v.y, vz = v.z;
    x = m.entry[0][0] * vx + m.entry[0][1] * vy + m.entry[0][2] * vz;
    y = m.entry[1][0] * vx + m.entry[1][1] * vy + m.entry[1][2] * vz;
    z = m.entry[2][0] * vx + m.entry[2][1] * vy + m.entry[2][2] * vz;
    return *this;
}

DnGePoint3d DnGeVector3d::asPoint() const { return {x, y, z}; }

DnGeVector3d operator*(const DnGeMatrix3d& m, const DnGeVector3d& v)
{
    DnGeVector3d r;
    return r.setToProduct(m, v);
}
