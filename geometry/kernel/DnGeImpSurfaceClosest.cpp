// Closest-point operations of the surface base that stand on curves and points on surfaces.

#include <new>

#include "geometry/kernel/DnGeImpLinearEnt3d.h"
#include "geometry/kernel/DnGeImpPointOnCurve3d.h"
#include "geometry/kernel/DnGeImpPointOnSurface.h"
#include "geometry/kernel/DnGeImpSurface.h"

namespace {

// Four scratch lines for getBoundaryCurves; the surface may null any of the pointers.
struct BoundaryLines {
    // Default-built scratch lines on the stack, so a boundary query allocates no line objects
    // itself.
    DnGeImpLinearEnt3d storage[4];
    // These pointers aim into this object's own storage, so a copied BoundaryLines would still
    // refer to the original's lines. A query declares a new one because getBoundaryCurves may have
    // nulled entries.
    DnGeImpLinearEnt3d* lines[4] = {&storage[0], &storage[1], &storage[2], &storage[3]};
};

} // namespace

// With no bounded side the query point itself comes back, so a distance measured to the result is
// then 0 and does not show that a boundary was found.
DnGePoint3d DnGeImpSurface::closestPointOnBoundary(const DnGePoint3d& point, const DnGeTol& tol) const
{
    BoundaryLines b;
    DnGePoint3d best = point;
    if (!getBoundaryCurves(b.lines))
        return best;
    bool found = false;
    double bestDistance = 0.0;
    for (DnGeImpLinearEnt3d* line : b.lines) {
        if (line == nullptr)
            continue;
        const DnGePoint3d candidate = line->closestPointTo(point, tol);
        const double d = candidate.distanceTo(point);
        // The found flag admits the first side without needing a huge starting distance. With side
        // distances 5, 3, 3 the second side is kept, since the third is not strictly nearer.
        if (!found || d < bestDistance) {
            best = candidate;
            bestDistance = d;
            found = true;
        }
    }
    return best;
}

// With no bounded side the result is a default-constructed point and pointOnCurve keeps the
// caller's value. Otherwise both points come from the same side, so they form a matching pair.
DnGePoint3d DnGeImpSurface::closestPointOnBoundary(const DnGeImpCurve3d& curve, DnGePoint3d& pointOnCurve,
                                                   const DnGeTol& tol) const
{
    BoundaryLines b;
    DnGePoint3d best;
    if (!getBoundaryCurves(b.lines))
        return best;
    bool found = false;
    double bestDistance = 0.0;
    for (DnGeImpLinearEnt3d* line : b.lines) {
        if (line == nullptr)
            continue;
        DnGePoint3d onCurve;
        const DnGePoint3d candidate = line->closestPointTo(curve, onCurve, tol);
        const double d = candidate.distanceTo(onCurve);
        if (!found || d < bestDistance) {
            best = candidate;
            pointOnCurve = onCurve;
            bestDistance = d;
            found = true;
        }
        // A side that touches the curve cannot be beaten.
        if (candidate.isEqualTo(onCurve, tol))
            break;
    }
    return best;
}

// The answer comes from the virtual parametric getClosestPointTo, so a derived surface that
// overrides that one also serves this form and distanceTo. The base version leaves both records as
// constructed.
DnGePoint3d DnGeImpSurface::closestPointTo(const DnGeImpSurface& surface, DnGePoint3d& pointOnOther,
                                           const DnGeTol& tol) const
{
    DnGeImpPointOnSurface onThis;
    DnGeImpPointOnSurface onOther;
    getClosestPointTo(surface, onThis, onOther, tol);
    pointOnOther = onOther.point3d();
    return onThis.point3d();
}

DnGePoint3d DnGeImpSurface::closestPointTo(const DnGeImpCurve3d& curve, DnGePoint3d& pointOnCurve,
                                           const DnGeTol& tol) const
{
    DnGeImpPointOnCurve3d onCurve;
    DnGeImpPointOnSurface onThis;
    getClosestPointTo(curve, onCurve, onThis, tol);
    pointOnCurve = onCurve.point();
    return onThis.point3d();
}

// Writes nothing to the output records, so after this version a caller reads back its own initial
// values.
void DnGeImpSurface::getClosestPointTo(const DnGeImpSurface&, DnGeImpPointOnSurface&, DnGeImpPointOnSurface&,
                                       const DnGeTol&) const
{
}

void DnGeImpSurface::getClosestPointTo(const DnGeImpCurve3d&, DnGeImpPointOnCurve3d&, DnGeImpPointOnSurface&,
                                       const DnGeTol&) const
{
}

void DnGeImpSurface::getClosestPointTo(const DnGePoint3d&, DnGeImpPointOnSurface&, const DnGeTol&) const {}

// Measures between the two points of the closest pair, so an override of closestPointTo changes
// this distance too.
double DnGeImpSurface::distanceTo(const DnGeImpSurface& surface, const DnGeTol& tol) const
{
    DnGePoint3d onOther;
    return closestPointTo(surface, onOther, tol).distanceTo(onOther);
}

double DnGeImpSurface::distanceTo(const DnGeImpCurve3d& curve, const DnGeTol& tol) const
{
    DnGePoint3d onCurve;
    return closestPointTo(curve, onCurve, tol).distanceTo(onCurve);
}
