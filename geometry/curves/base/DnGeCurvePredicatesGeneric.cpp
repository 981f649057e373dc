// Generic bodies of the curve's yes/no questions: on, within, closed, linear, planar,
// coincident, and the two planar tests (containment and orientation of the XY projection),
// which count signed crossings of a horizontal ray with boxes around the curve's samples.

#include <cmath>

#include "geometry/curves/base/DnGeCurveConstants.h"
#include "geometry/curves/base/DnGeImpCurve3d.h"
#include "geometry/curves/fitting/DnGePointSetFit.h"
#include "geometry/curves/sampling/DnGeSampleBox.h"
#include "geometry/curves/sampling/DnGeSampleNodeList.h"
#include "geometry/kernel/DnGeImpLinearEnt3d.h"
#include "geometry/kernel/DnGeImpPlanarEnt.h"
#include "geometry/kernel/DnGeImpPointOnCurve3d.h"
#include "geometry/kernel/DnGeLine3d.h"
#include "geometry/kernel/DnGePlane.h"

namespace {

constexpr int kLineFitSamples = 11;
constexpr int kPlaneFitSamples = 17;
// Splitting a run near the ray stops at this depth with an undecided count.
constexpr int kCrossingDepthLimit = 40;
// A sample this close to the ray's line counts as on it at the curve's own ends.
constexpr double kOnRayTol = 1e-7;
// The orientation test looks for a tangent whose y part exceeds this.
constexpr double kSteepTangent = 1e-7;
constexpr int kOrientationSteps = 17;
constexpr double kOrientationTol = 1e-12;

bool isFinite(const DnGePoint3d& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

// Evenly spaced samples over the interval (or a stretch of it past an unbounded end); a
// periodic curve leaves out the last one, which repeats the first.
void evenSamples(const DnGeImpCurve3d& curve, int n, DnGeArray<DnGePoint3d>& points)
{
    DnGeImpInterval interval(kDnGeScratchIntervalTol);
    curve.getExtendedInterval(interval, false, false);
    double a = 0.0, b = 0.0;
    interval.getBounds(a, b);
    if (interval.isUnbounded()) {
        a = -kDnGeUnboundedFitRange;
        b = kDnGeUnboundedFitRange;
    } else if (!interval.isBoundedAbove()) {
        b = a + kDnGeUnboundedFitRange;
    } else if (!interval.isBoundedBelow()) {
        a = b - kDnGeUnboundedFitRange;
    }
    double period = 0.0;
    const int count = curve.isPeriodic(period, false) ? n - 1 : n;
    const double step = (b - a) / (n - 1);
    DnGeImpPointOnCurve3d poc(&curve);
    points.setLogicalLength(0);
    for (int i = 0; i < count; ++i)
        points.append(poc.point(i == n - 1 ? b : a + i * step));
}

// The curve gives numbers at both ends and in the middle of [lo, hi]; sampling a curve that
// does not would refine every span to the depth limit.
bool givesNumbers(const DnGeImpCurve3d& curve, double lo, double hi)
{
    DnGeImpPointOnCurve3d poc(&curve);
    return isFinite(poc.point(lo)) && isFinite(poc.point(0.5 * (lo + hi))) && isFinite(poc.point(hi));
}

bool allFinite(const DnGeArray<DnGePoint3d>& points)
{
    for (int i = 0; i < points.length(); ++i) {
        if (!isFinite(points[i]))
            return false;
    }
    return true;
}

int sideOf(double dy) { return dy < 0.0 ? 1 : (dy > 0.0 ? -1 : 0); }

int countRun(const DnGeImpCurve3d& curve, DnGeImpPointOnCurve3d& poc, const NmVector& p, double t0, double t1,
             DnGeSampleNodeList& list, int first, int last, double tol, int depth)
{
    if (depth > kCrossingDepthLimit)
        return kDnGeUndecidedCrossings;
    int middle = -1;
    DnGeSampleBox box;
    if (!fitSampleBoxRefining(poc, t0, t1, 2, list, first, last, middle, box, tol))
        return kDnGeUndecidedCrossings;
    if (box.contains(p, tol)) {
        double len0 = 0.0, len1 = 0.0;
        if (box.isAxisAligned()) {
            len0 = box.upper()[0] - box.lower()[0];
            len1 = box.upper()[1] - box.lower()[1];
        } else if (box.numAxes() >= 2) {
            len0 = std::sqrt(box.axis(0).dot(box.axis(0)));
            len1 = std::sqrt(box.axis(1).dot(box.axis(1)));
        }
        // A box that has collapsed onto the point cannot tell the sides apart.
        if (!(len0 >= tol && len1 >= tol))
            return kDnGeUndecidedCrossings;
        const int mid = list.middleBetween(first, last);
        if (mid == first || mid == last)
            return kDnGeUndecidedCrossings;
        const double tm = 0.5 * (t0 + t1);
        const int a = countRun(curve, poc, p, t0, tm, list, first, mid, tol, depth + 1);
        if (a == kDnGeUndecidedCrossings)
            return a;
        const int b = countRun(curve, poc, p, tm, t1, list, mid, last, tol, depth + 1);
        if (b == kDnGeUndecidedCrossings)
            return b;
        return a + b;
    }
    if (!box.containsOrBelow(p, tol))
        return 0;
    DnGeImpInterval interval(kDnGeScratchIntervalTol);
    curve.getExtendedInterval(interval, false, false);
    const double dy0 = list.recordAt(first)[1] - p[1];
    const double dy1 = list.recordAt(last)[1] - p[1];
    // The curve's own start and end on the ray are counted by the neighbouring runs' half terms.
    const int s0 = (std::fabs(dy0) < kOnRayTol && t0 == interval.lowerBound()) ? 0 : sideOf(dy0);
    const int s1 = (std::fabs(dy1) < kOnRayTol && t1 == interval.upperBound()) ? 0 : sideOf(dy1);
    return s0 - s1;
}

// Crossings of the ray from p with the curve over [t0, t1], freshly sampled into list.
int countFresh(DnGeImpPointOnCurve3d& poc, const DnGePoint3d& p, double t0, double t1, DnGeSampleNodeList& list,
               double tol)
{
    list.clear();
    int first = 0, last = 0, middle = 0;
    sampleInterval(poc, t0, t1, 2, list, first, last, middle);
    return DnGeImpCurve3d::countCrossings(poc, p, t0, t1, list, first, last, tol);
}

// Twice the signed area of the XY projection of adaptive samples (positive counterclockwise).
double shoelace(const DnGeImpCurve3d& curve, double lo, double hi)
{
    DnGeImpPointOnCurve3d poc(&curve);
    DnGePoint3d a = poc.point(lo);
    const DnGePoint3d b = poc.point(hi);
    const double extent = a.distanceTo(b) + poc.point(0.5 * (lo + hi)).distanceTo(a);
    DnGeArray<DnGePoint3d> points;
    DnGeArray<double> params;
    curve.getSamplePoints(lo, hi, 1e-4 * (extent > 0.0 ? extent : 1.0), poc, points, params, nullptr, nullptr);
    double sum = 0.0;
    for (int i = 0; i < points.length(); ++i) {
        const DnGePoint3d& p = points[i];
        const DnGePoint3d& q = points[(i + 1) % points.length()];
        sum += p.x * q.y - q.x * p.y;
    }
    return sum;
}

} // namespace

bool DnGeImpCurve3d::isOn(double param, const DnGeTol& tol) const
{
    // No curve has a point at a parameter that is not a finite number.
    if (!std::isfinite(param))
        return false;
    DnGeImpInterval interval(kDnGeScratchIntervalTol);
    DnGePoint3d start, end;
    getInterval(interval, start, end);
    const bool outside = (interval.isBoundedBelow() && param < interval.lowerBound()) ||
                         (interval.isBoundedAbove() && param > interval.upperBound());
    if (!outside)
        return true;
    // A closed or periodic curve accepts a parameter past its interval that lands on an end.
    const DnGePoint3d p = evalPoint(param);
    return p.isEqualTo(start, tol) || p.isEqualTo(end, tol);
}

bool DnGeImpCurve3d::isOn(const DnGePoint3d& point, double& param, const DnGeTol& tol) const
{
    DnGeImpPointOnCurve3d poc;
    getClosestPointTo(point, poc, tol);
    param = poc.parameter();
    if (std::isnan(param))
        return false;
    return poc.point().isEqualTo(point, tol);
}

bool DnGeImpCurve3d::isWithinInterval(const DnGePoint3d& point, const DnGeTol& tol) const { return isOn(point, tol); }

double DnGeImpCurve3d::paramOf(const DnGePoint3d& point, const DnGeTol& tol) const
{
    DnGeImpPointOnCurve3d poc;
    getClosestPointTo(point, poc, tol);
    return poc.parameter();
}

bool DnGeImpCurve3d::isClosed(const DnGeTol& tol) const
{
    DnGeImpInterval interval(kDnGeScratchIntervalTol);
    getExtendedInterval(interval, false, false);
    if (!interval.isBounded())
        return false;
    DnGeImpPointOnCurve3d poc(this, interval.lowerBound());
    const DnGePoint3d start = poc.point();
    if (!isFinite(start))
        return false;
    return start.isEqualTo(poc.point(interval.upperBound()), tol);
}

bool DnGeImpCurve3d::isCoincidentWith(const DnGeImpCurve3d& curve, bool& sameDirection, const DnGeTol& tol) const
{
    sameDirection = true;
    return isEqualTo(curve, tol);
}

bool DnGeImpCurve3d::isLinear(DnGeImpLinearEnt3d& line, const DnGeTol& tol) const
{
    DnGeArray<DnGePoint3d> points(kLineFitSamples);
    evenSamples(*this, kLineFitSamples, points);
    if (!allFinite(points))
        return false;
    DnGeLine3d fit;
    const bool linear = DnGePointSetFit::isColinear(points, fit, tol.equalPoint());
    if (fit.linearImpl() != nullptr)
        line = *fit.linearImpl();
    return linear;
}

bool DnGeImpCurve3d::isPlanar(DnGeImpPlanarEnt& plane, const DnGeTol& tol) const
{
    DnGeArray<DnGePoint3d> points(kPlaneFitSamples);
    evenSamples(*this, kPlaneFitSamples, points);
    // Samples that are not numbers give no fit; the plane is left as it was.
    if (!allFinite(points))
        return false;
    DnGePlane fit;
    const bool planar = DnGePointSetFit::isCoplanar(points, fit, tol.equalPoint());
    if (fit.planarImpl() != nullptr)
        plane = *fit.planarImpl();
    return planar;
}

int DnGeImpCurve3d::countCrossings(DnGeImpPointOnCurve3d& poc, const DnGePoint3d& point, double t0, double t1,
                                   DnGeSampleNodeList& list, int first, int last, double tol)
{
    const DnGeImpCurve3d* curve = poc.curve();
    if (curve == nullptr || !std::isfinite(point.x) || !std::isfinite(point.y) || !std::isfinite(t0) ||
        !std::isfinite(t1)) {
        return kDnGeUndecidedCrossings;
    }
    NmVector p(2);
    p[0] = point.x;
    p[1] = point.y;
    return countRun(*curve, poc, p, t0, t1, list, first, last, tol, 0);
}

int DnGeImpCurve3d::isInside(const DnGePoint3d& point, bool& counterclockwise, const DnGeTol& tol) const
{
    DnGeImpInterval interval(kDnGeScratchIntervalTol);
    getExtendedInterval(interval, false, false);
    // Containment needs a closed curve, which an unbounded one is not.
    if (!interval.isBounded())
        return 2;
    const double lo = interval.lowerBound(), hi = interval.upperBound();
    if (!givesNumbers(*this, lo, hi))
        return 2;
    DnGeImpPointOnCurve3d poc(this);
    DnGeSampleNodeList list(4);
    const int r = countFresh(poc, point, lo, hi, list, tol.equalPoint());
    if (r == kDnGeUndecidedCrossings)
        return 2;
    if (r % 4 == 0)
        return 1;
    counterclockwise = r > 0;
    return 0;
}

bool DnGeImpCurve3d::hasPositiveOrientation() const
{
    DnGeImpInterval interval(kDnGeScratchIntervalTol);
    getExtendedInterval(interval, false, false);
    if (!interval.isBounded())
        return false;
    const double lo = interval.lowerBound(), hi = interval.upperBound();
    if (!(hi > lo) || !std::isfinite(hi - lo) || !givesNumbers(*this, lo, hi))
        return false;
    const double h = (hi - lo) / kOrientationSteps;
    DnGeImpPointOnCurve3d poc(this);
    const double mid = 0.5 * (lo + hi);
    double t = mid;
    double dy = poc.deriv(1, t).y;
    bool steep = std::fabs(dy) > kSteepTangent;
    for (int i = 1; !steep && i < kOrientationSteps && mid - i * h > lo + h; ++i) {
        t = mid - i * h;
        dy = poc.deriv(1, t).y;
        steep = std::fabs(dy) > kSteepTangent;
    }
    for (int i = 1; !steep && i < kOrientationSteps && mid + i * h < hi - h; ++i) {
        t = mid + i * h;
        dy = poc.deriv(1, t).y;
        steep = std::fabs(dy) > kSteepTangent;
    }
    if (!steep || !std::isfinite(dy))
        return shoelace(*this, lo, hi) > 0.0;

    const double ddy = poc.deriv(2, t).y;
    double w = h / 2.0;
    if (ddy != 0.0)
        w = std::fmin(w, std::fabs(dy / ddy));
    const DnGePoint3d onCurve = poc.point(t);
    const DnGePoint3d p(onCurve.x, onCurve.y, 0.0);
    DnGeSampleNodeList list(4);
    const int c1 = countFresh(poc, p, lo, t - w, list, kOrientationTol);
    const int c2 = countFresh(poc, p, t + w, hi, list, kOrientationTol);
    const int total = c1 + c2;
    // Another part of the curve too close to the point, or an odd count of half crossings:
    // the signed area of the samples decides.
    if (c1 == kDnGeUndecidedCrossings || c2 == kDnGeUndecidedCrossings || total % 2 != 0) {
        return shoelace(*this, lo, hi) > 0.0;
    }
    // The rest of the curve winds around the point just right of the curve's point an odd
    // number of times exactly when the inside lies to the right of the tangent; moving up
    // with the inside on the left is counterclockwise.
    const bool insideRight = (total / 2) % 2 != 0;
    return insideRight ? dy < 0.0 : dy > 0.0;
}
