// Closest points of a curve and a planar entity, for curves without a closed form: a planar
// curve through the line where its plane meets the entity's plane, a curve in a parallel plane
// at a fixed distance, and any other curve by the sign changes of its signed distance.

#include <cmath>

#include "geometry/curves/base/DnGeCurveConstants.h"
#include "geometry/curves/base/DnGeImpCurve3d.h"
#include "geometry/kernel/DnGeImpLinearEnt3d.h"
#include "geometry/kernel/DnGeImpPlanarEnt.h"
#include "geometry/kernel/DnGeImpPointOnCurve3d.h"

namespace {

// Samples of the signed distance for a curve that lies in no plane, and the halvings that
// refine a crossing or a minimum between them.
constexpr int kPlaneDistanceSamples = 64;
constexpr int kPlaneDistanceRefinements = 60;

bool isFinite(const DnGePoint3d& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

// The parameter where the curve comes nearest the unbounded plane (on it where it crosses).
double nearestToPlane(const DnGeImpCurve3d& curve, const DnGeImpPlanarEnt& plane, double lo, double hi)
{
    DnGeImpPointOnCurve3d poc(&curve);
    auto s = [&](double t) { return plane.signedDistanceTo(poc.point(t)); };
    const double h = (hi - lo) / kPlaneDistanceSamples;
    double bestT = lo, best = std::fabs(s(lo));
    double prevT = lo, prev = s(lo);
    for (int i = 1; i <= kPlaneDistanceSamples; ++i) {
        const double t = i == kPlaneDistanceSamples ? hi : lo + i * h;
        const double v = s(t);
        if ((prev < 0.0) != (v < 0.0) && std::isfinite(prev) && std::isfinite(v)) {
            // A crossing: halve the bracket down to the point on the plane.
            double a = prevT, b = t, sa = prev;
            for (int k = 0; k < kPlaneDistanceRefinements; ++k) {
                const double m = 0.5 * (a + b);
                const double sm = s(m);
                if ((sm < 0.0) == (sa < 0.0))
                    a = m, sa = sm;
                else
                    b = m;
            }
            return 0.5 * (a + b);
        }
        if (std::fabs(v) < best)
            best = std::fabs(v), bestT = t;
        prevT = t;
        prev = v;
    }
    // No crossing: narrow the sampled minimum by golden sections on its two neighbours.
    double a = std::fmax(lo, bestT - h), b = std::fmin(hi, bestT + h);
    for (int k = 0; k < kPlaneDistanceRefinements; ++k) {
        const double m1 = b - 0.618034 * (b - a), m2 = a + 0.618034 * (b - a);
        if (std::fabs(s(m1)) <= std::fabs(s(m2)))
            b = m2;
        else
            a = m1;
    }
    const double t = 0.5 * (a + b);
    return std::fabs(s(t)) <= best ? t : bestT;
}

} // namespace

DnGePoint3d DnGeImpCurve3d::closestPointToPlane(const DnGeImpCurve3d& curve, const DnGeImpPlanarEnt& entity,
                                                DnGePoint3d& pointOnCurve, const DnGeTol& tol)
{
    DnGeImpPlanarEnt plane(entity);
    plane.makeUnbounded();
    DnGeImpInterval interval(kDnGeScratchIntervalTol);
    curve.getExtendedInterval(interval, false, false);

    DnGePoint3d onCurve;
    bool found = false;
    DnGeImpPlanarEnt curvePlane;
    if (curve.isPlanar(curvePlane, tol)) {
        if (!curvePlane.isParallelTo(plane, tol)) {
            // Within its own plane the curve's distance to the entity's plane grows with its
            // distance to the line where the planes meet.
            DnGeImpLinearEnt3d meeting;
            curvePlane.makeUnbounded();
            if (plane.intersectWith(curvePlane, meeting, tol)) {
                DnGeImpPointOnCurve3d onThis, onLine;
                curve.getClosestPointTo(meeting, onThis, onLine, tol);
                onCurve = onThis.point();
                found = isFinite(onCurve);
            }
        } else if (!entity.isBounded()) {
            // A parallel curve is equally far everywhere.
            onCurve = curve.evalPoint(interval.boundOrZero());
            found = isFinite(onCurve);
        }
    } else {
        double lo = 0.0, hi = 0.0;
        interval.getBounds(lo, hi);
        if (!interval.isBoundedBelow())
            lo = -kDnGeUnboundedSampleParam;
        if (!interval.isBoundedAbove())
            hi = kDnGeUnboundedSampleParam;
        if (std::isfinite(lo) && std::isfinite(hi) && lo <= hi) {
            onCurve = curve.evalPoint(nearestToPlane(curve, plane, lo, hi));
            found = isFinite(onCurve);
        }
    }
    if (found) {
        const DnGePoint3d foot = plane.closestPointTo(onCurve, tol);
        if (entity.isWithinBounds(foot, tol)) {
            pointOnCurve = onCurve;
            return foot;
        }
    }
    if (entity.isBounded())
        return entity.closestPointOnBoundary(curve, pointOnCurve, tol);
    const double nan = std::nan("");
    pointOnCurve.set(nan, nan, nan);
    return pointOnCurve;
}
