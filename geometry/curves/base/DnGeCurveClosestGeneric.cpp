// Generic bodies of the closest-point operations: a curve to a point (all roots of the slope
// of the squared distance), two curves (a coarse grid, then a bounded two-parameter Newton
// refinement) and the end-point comparison that linear entities use.

#include <cmath>

#include "geometry/curves/base/DnGeCurveConstants.h"
#include "geometry/curves/base/DnGeImpCurve3d.h"
#include "geometry/curves/numerics/NmFunc.h"
#include "geometry/curves/numerics/NmLinearAlgebra.h"
#include "geometry/kernel/DnGeCurvePointDistanceData.h"
#include "geometry/kernel/DnGeEntityId.h"
#include "geometry/kernel/DnGeImpBoundBlock3d.h"
#include "geometry/kernel/DnGeImpLinearEnt3d.h"
#include "geometry/kernel/DnGeImpPointOnCurve3d.h"

namespace {

constexpr int kPointRootPieces = 18;
constexpr int kGridSteps = 21; // 22 values per parameter
constexpr int kRefineIterations = 44;
constexpr int kRefineClampLimit = 4;
// Halvings a damped step may take before it is taken as it is.
constexpr int kRefineHalvings = 30;
constexpr double kRefinePivotTol = 1.1102230246251565e-15;
// A curve counts as fast against the other when its speed is this many times the other's.
constexpr double kFastSpeedRatio = 1e6;
// A narrowed line range shorter than this is widened for a polyline partner.
constexpr double kShortLineRange = 1.0;
constexpr double kShortLineWidening = 0.1;
constexpr double kGridStartDistance = 1e66;
constexpr double kEndStartDistance = 1e111;

double slope(void* ctx, double t)
{
    auto* data = static_cast<DnGeCurvePointDistanceData*>(ctx);
    data->pointOnCurve.setParameter(t);
    const DnGeVector3d d1 = data->pointOnCurve.deriv(1);
    return 2.0 * (data->pointOnCurve.point() - data->target).dotProduct(d1);
}

double slopeDerivative(void* ctx, double t)
{
    auto* data = static_cast<DnGeCurvePointDistanceData*>(ctx);
    data->pointOnCurve.setParameter(t);
    const DnGeVector3d d2 = data->pointOnCurve.deriv(2);
    const DnGeVector3d d1 = data->pointOnCurve.deriv(1);
    return 2.0 * (d1.dotProduct(d1) + (data->pointOnCurve.point() - data->target).dotProduct(d2));
}

bool isFinite(const DnGePoint3d& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

void markNoAnswer(DnGeImpPointOnCurve3d& record, const DnGeImpCurve3d* curve)
{
    const double nan = std::nan("");
    record.setCurve(curve);
    record.setParameterAndPoint(nan, DnGePoint3d(nan, nan, nan));
}

// Bounds of a curve's interval with the unbounded ends replaced by the stand-ins.
void searchBounds(const DnGeImpInterval& interval, double& lo, double& hi)
{
    interval.getBounds(lo, hi);
    if (!interval.isBoundedBelow())
        lo = -kDnGeUnboundedParam;
    if (!interval.isBoundedAbove())
        hi = kDnGeUnboundedParam;
}

// The i-th of the 22 grid values from lo with step h, each clamped to hi; the values
// accumulate like the steps of a walk so that the window below lands on the grid.
double gridValue(double lo, double h, double hi, int i)
{
    double v = lo;
    for (int k = 0; k < i; ++k)
        v = (v > hi ? hi : v) + h;
    return v > hi ? hi : v;
}

// The search window around a grid winner: [s' - 2h, s' + h], where s' is the first
// accumulated grid value not below the winner; clamped to the interval unless the curve is
// periodic, in which case it is at most one period long.
void searchWindow(const DnGeImpCurve3d& curve, double winner, double lo, double hi, double h, double& a, double& b)
{
    double s = lo;
    for (int k = 0; k <= kGridSteps && s < winner; ++k)
        s += h;
    a = s - 2.0 * h;
    b = s + h;
    double period = 0.0;
    if (curve.isPeriodic(period, false) && period > 0.0) {
        if (b - a > period)
            b = a + period;
    } else {
        if (a < lo)
            a = lo;
        if (b > hi)
            b = hi;
    }
}

// The range of a line that faces the other curve's block, computed on an unbounded copy so
// that the caller's line is left as it is; false when the line's own range misses it.
bool narrowLine(const DnGeImpLinearEnt3d& line, const DnGeImpCurve3d& other, double& lo, double& hi, bool& lineBelow)
{
    DnGeImpBoundBlock3d block;
    DnGeImpCurve3d::boundBlockOrPoints(other, block, 3, true);
    DnGeImpLinearEnt3d scratch(line);
    DnGeImpInterval unbounded(kDnGeScratchIntervalTol);
    scratch.setInterval(unbounded, false);
    DnGeImpInterval range(kDnGeScratchIntervalTol);
    scratch.getParamRange(block, range);
    DnGeImpInterval own(kDnGeScratchIntervalTol);
    line.getExtendedInterval(own, false, false);
    if (own.isDisjoint(range)) {
        lineBelow = own < range;
        return false;
    }
    DnGeImpInterval overlap(kDnGeScratchIntervalTol);
    own.intersectWith(range, overlap);
    searchBounds(overlap, lo, hi);
    return true;
}

} // namespace

void DnGeImpCurve3d::getClosestPointTo(const DnGePoint3d& point, DnGeImpPointOnCurve3d& pointOnCurve,
                                       const DnGeTol& tol) const
{
    pointOnCurve.setCurve(this);
    DnGeImpInterval interval(kDnGeScratchIntervalTol);
    getExtendedInterval(interval, false, false);
    double lo = 0.0, hi = 0.0;
    searchBounds(interval, lo, hi);
    if (!isFinite(point) || !std::isfinite(lo) || !std::isfinite(hi) || hi < lo) {
        markNoAnswer(pointOnCurve, this);
        return;
    }
    // An interval shorter than about five tolerances counts as a point.
    if (tol.equalVector() > (hi - lo) / 5.1) {
        pointOnCurve.setParameter(0.5 * (lo + hi));
        return;
    }
    DnGeCurvePointDistanceData data(point, pointOnCurve);
    // A slope that is not a number at a piece end would make the root isolation split that
    // piece to its depth limit; such a curve has no closest point to offer.
    for (int i = 0; i <= kPointRootPieces; ++i) {
        const double t = i == kPointRootPieces ? hi : lo + (hi - lo) * i / kPointRootPieces;
        if (!std::isfinite(slope(&data, t))) {
            markNoAnswer(pointOnCurve, this);
            return;
        }
    }
    const NmFuncC1 f(&data, slope, slopeDerivative, lo, hi);
    NmVector roots;
    f.findAllRoots(kPointRootPieces, roots, tol.equalPoint());

    double best = 0.0, bestT = lo;
    bool found = false;
    auto consider = [&](double t) {
        if (!std::isfinite(t))
            return;
        data.pointOnCurve.setParameter(t);
        const DnGeVector3d d = data.pointOnCurve.point() - point;
        const double q = d.dotProduct(d);
        // Ties keep the earlier candidate: roots first, then the two ends.
        if (!found || q < best) {
            best = q;
            bestT = t;
            found = true;
        }
    };
    for (int i = 0; i < roots.size(); ++i)
        consider(roots[i]);
    consider(lo);
    consider(hi);
    if (!found || !std::isfinite(best)) {
        markNoAnswer(pointOnCurve, this);
        return;
    }
    pointOnCurve.setParameter(bestT);
}

bool DnGeImpCurve3d::closestPointsAtEnds(const DnGeImpCurve3d& c1, const DnGeImpCurve3d& c2, DnGePoint3d& point1,
                                         DnGePoint3d& point2, double& param1, double& param2, const DnGeTol& tol)
{
    DnGeImpInterval i1(kDnGeScratchIntervalTol), i2(kDnGeScratchIntervalTol);
    DnGePoint3d s1, e1, s2, e2;
    c1.getInterval(i1, s1, e1);
    c2.getInterval(i2, s2, e2);
    bool found = false;
    double best = kEndStartDistance;
    auto record = [&](const DnGePoint3d& p1, const DnGePoint3d& p2, double t1, double t2) {
        const double d = p1.distanceTo(p2);
        if (!found || d < best) {
            best = d;
            point1 = p1;
            point2 = p2;
            param1 = t1;
            param2 = t2;
            found = true;
        }
    };
    auto endsOf = [](const DnGeImpInterval& i, const DnGePoint3d& s, const DnGePoint3d& e, DnGePoint3d pts[2],
                     double params[2]) {
        int n = 0;
        if (i.isUnbounded())
            return 0;
        if (i.isBoundedBelow()) {
            pts[n] = s;
            params[n++] = i.lowerBound();
        } else {
            pts[n] = e;
            params[n++] = i.upperBound();
        }
        if (i.isBounded()) {
            pts[n] = e;
            params[n++] = i.upperBound();
        }
        return n;
    };
    DnGePoint3d pts[2];
    double params[2];
    const int n1 = endsOf(i1, s1, e1, pts, params);
    for (int k = 0; k < n1; ++k) {
        DnGeImpPointOnCurve3d on2;
        c2.getClosestPointTo(pts[k], on2, tol);
        record(pts[k], on2.point(), params[k], on2.parameter());
    }
    const int n2 = endsOf(i2, s2, e2, pts, params);
    for (int k = 0; k < n2; ++k) {
        DnGeImpPointOnCurve3d on1;
        c1.getClosestPointTo(pts[k], on1, tol);
        record(on1.point(), pts[k], on1.parameter(), params[k]);
    }
    return found;
}

void DnGeImpCurve3d::getClosestPointTo(const DnGeImpCurve3d& curve, DnGeImpPointOnCurve3d& pointOnThis,
                                       DnGeImpPointOnCurve3d& pointOnOther, const DnGeTol& tol) const
{
    // A composite curve answers pairs itself, piece by piece.
    if (curve.isKindOf(DnGeEntityId::kCompositeCurve3d, true) || curve.isKindOf(46, true)) {
        curve.getClosestPointTo(*this, pointOnOther, pointOnThis, tol);
        return;
    }
    const DnGeImpCurve3d& c0 = *this;
    const DnGeImpCurve3d& c1 = curve;
    pointOnThis.setCurve(&c0);
    pointOnOther.setCurve(&c1);
    DnGeImpInterval i0(kDnGeScratchIntervalTol), i1(kDnGeScratchIntervalTol);
    c0.getExtendedInterval(i0, false, false);
    c1.getExtendedInterval(i1, false, false);
    double lo0 = 0.0, hi0 = 0.0, lo1 = 0.0, hi1 = 0.0;
    searchBounds(i0, lo0, hi0);
    searchBounds(i1, lo1, hi1);
    if (!std::isfinite(lo0) || !std::isfinite(hi0) || !std::isfinite(lo1) || !std::isfinite(hi1) || hi0 < lo0 ||
        hi1 < lo1) {
        markNoAnswer(pointOnThis, &c0);
        markNoAnswer(pointOnOther, &c1);
        return;
    }

    // A line that misses the other curve's block answers at its nearer end.
    if (c0.isKindOf(DnGeEntityId::kLinearEnt3d, false)) {
        bool below = false;
        if (!narrowLine(static_cast<const DnGeImpLinearEnt3d&>(c0), c1, lo0, hi0, below)) {
            const double end = below ? i0.upperBound() : i0.lowerBound();
            pointOnThis.setParameter(end);
            c1.getClosestPointTo(c0.evalPoint(end), pointOnOther, tol);
            return;
        }
    }
    if (c1.isKindOf(DnGeEntityId::kLinearEnt3d, false)) {
        bool below = false;
        if (!narrowLine(static_cast<const DnGeImpLinearEnt3d&>(c1), c0, lo1, hi1, below)) {
            const double end = below ? i1.upperBound() : i1.lowerBound();
            pointOnOther.setParameter(end);
            c0.getClosestPointTo(c1.evalPoint(end), pointOnThis, tol);
            return;
        }
        if (hi1 - lo1 < kShortLineRange && c0.isKindOf(DnGeEntityId::kPolyline3d, false)) {
            lo1 -= kShortLineWidening;
            hi1 += kShortLineWidening;
        }
    }

    // Coarse grid of 22 x 22 parameter pairs.
    const double h0 = (hi0 - lo0) / kGridSteps;
    const double h1 = (hi1 - lo1) / kGridSteps;
    DnGeImpPointOnCurve3d p0(&c0), p1(&c1);
    DnGePoint3d q1[kGridSteps + 1];
    double t1s[kGridSteps + 1];
    for (int j = 0; j <= kGridSteps; ++j) {
        t1s[j] = gridValue(lo1, h1, hi1, j);
        q1[j] = p1.point(t1s[j]);
    }
    double best = kGridStartDistance;
    double sBest = lo0, tBest = lo1;
    for (int i = 0; i <= kGridSteps; ++i) {
        const double s = gridValue(lo0, h0, hi0, i);
        const DnGePoint3d q0 = p0.point(s);
        for (int j = 0; j <= kGridSteps; ++j) {
            const double d = q0.distanceTo(q1[j]);
            if (d < best) {
                best = d;
                sBest = s;
                tBest = t1s[j];
            }
        }
    }
    pointOnThis.setParameter(sBest);
    pointOnOther.setParameter(tBest);

    double a0 = 0.0, b0 = 0.0, a1 = 0.0, b1 = 0.0;
    searchWindow(c0, sBest, lo0, hi0, h0, a0, b0);
    searchWindow(c1, tBest, lo1, hi1, h1, a1, b1);
    DnGeImpInterval w0(a0, b0, kDnGeScratchIntervalTol), w1(a1, b1, kDnGeScratchIntervalTol);

    const double speed0 = p0.deriv(1, sBest).length();
    const double speed1 = p1.deriv(1, tBest).length();
    const double e = gDnGeDefaultTol.equalPoint();
    const bool fast0 = speed1 > e && speed0 / speed1 > kFastSpeedRatio;
    const bool fast1 = speed0 > e && speed1 / speed0 > kFastSpeedRatio;

    // A very fast line is refined through a copy reparametrised to the other curve's speed,
    // so that both Newton coordinates move on one scale.
    auto refineFastLine = [&](const DnGeImpCurve3d& line, double a, double b, double speedLine, double speedOther,
                              const DnGeImpCurve3d& other, DnGeImpPointOnCurve3d& onLine,
                              DnGeImpPointOnCurve3d& onOther, const DnGeImpInterval& otherWindow, bool lineFirst) {
        const double r = speedOther / speedLine;
        const DnGeVector3d dir = DnGeImpPointOnCurve3d(&line, a).deriv(1) * r;
        const double len = (b - a) / r;
        DnGeImpLinearEnt3d slow(line.evalPoint(a), dir, true, true);
        DnGeImpInterval range(-0.5 * len, 1.5 * len, kDnGeScratchIntervalTol);
        slow.setInterval(range, false);
        DnGeImpPointOnCurve3d onSlow(&slow, (onLine.parameter() - a) / r);
        if (lineFirst)
            refineClosestPair(slow, other, onSlow, onOther, &range, &otherWindow, tol);
        else
            refineClosestPair(other, slow, onOther, onSlow, &otherWindow, &range, tol);
        onLine.setParameter(a + r * onSlow.parameter());
    };

    if (fast0 && c0.isKindOf(DnGeEntityId::kLinearEnt3d, false)) {
        refineFastLine(c0, a0, b0, speed0, speed1, c1, pointOnThis, pointOnOther, w1, true);
    } else if (fast1 && c1.isKindOf(DnGeEntityId::kLinearEnt3d, false)) {
        refineFastLine(c1, a1, b1, speed1, speed0, c0, pointOnOther, pointOnThis, w0, false);
    } else {
        refineClosestPair(c0, c1, pointOnThis, pointOnOther, &w0, &w1, tol);
    }
    // A refinement that ran away leaves the grid winner standing.
    if (!(std::fabs(pointOnThis.parameter()) < kDnGeUnboundedParam))
        pointOnThis.setParameter(sBest);
    if (!(std::fabs(pointOnOther.parameter()) < kDnGeUnboundedParam))
        pointOnOther.setParameter(tBest);
}

void DnGeImpCurve3d::refineClosestPair(const DnGeImpCurve3d& c1, const DnGeImpCurve3d& c2, DnGeImpPointOnCurve3d& pc1,
                                       DnGeImpPointOnCurve3d& pc2, const DnGeImpInterval* i1, const DnGeImpInterval* i2,
                                       const DnGeTol& tol)
{
    const double eps2 = tol.equalPoint() * tol.equalPoint();
    double x[2] = {pc1.parameter(), pc2.parameter()};
    double lower[2], upper[2];
    {
        DnGeImpInterval own1(kDnGeScratchIntervalTol), own2(kDnGeScratchIntervalTol);
        if (i1 == nullptr)
            c1.getExtendedInterval(own1, false, false);
        if (i2 == nullptr)
            c2.getExtendedInterval(own2, false, false);
        searchBounds(i1 != nullptr ? *i1 : own1, lower[0], upper[0]);
        searchBounds(i2 != nullptr ? *i2 : own2, lower[1], upper[1]);
    }
    DnGeImpPointOnCurve3d e1(&c1, x[0]), e2(&c2, x[1]);
    DnGePoint3d p = e1.point(), q = e2.point();
    int clamps = 0;
    for (int iter = 0; iter < kRefineIterations; ++iter) {
        const DnGePoint3d pPrev = p, qPrev = q;
        const DnGeVector3d d = p - q;
        const DnGeVector3d a2 = e1.deriv(2), b2 = e2.deriv(2);
        const DnGeVector3d a1 = e1.deriv(1), b1 = e2.deriv(1);
        // Second-order terms of the squared distance: +a2.D in s, -b2.D in t. A term is
        // dropped only where it would make its diagonal entry non-positive (the step would
        // no longer descend); a large positive term is the curvature the step needs.
        double ca = a2.dotProduct(d);
        double cb = -b2.dotProduct(d);
        if (ca < -a1.dotProduct(a1))
            ca = 0.0;
        if (cb < -b1.dotProduct(b1))
            cb = 0.0;
        const double h00 = a1.dotProduct(a1) + ca, h11 = b1.dotProduct(b1) + cb, h01 = -a1.dotProduct(b1);
        const double g[2] = {-a1.dotProduct(d), b1.dotProduct(d)};
        const double diag[2] = {h00, h11};

        // Candidate steps, best first: the Newton step where the matrix is positive, then each
        // parameter's own first-order step, which always descends.
        double candidates[2][2];
        int count = 0;
        if (h00 > 0.0 && h11 > 0.0 && h00 * h11 - h01 * h01 > 0.0) {
            NmMatrix h(2, 2);
            h(0, 0) = h00;
            h(0, 1) = h(1, 0) = h01;
            h(1, 1) = h11;
            NmVector step(2);
            step[0] = g[0];
            step[1] = g[1];
            // A singular step (parallel tangents, a stationary point) ends the refinement.
            if (!solve(h, step, kRefinePivotTol))
                break;
            candidates[count][0] = step[0];
            candidates[count][1] = step[1];
            ++count;
        }
        const double w0 = h00 > 0.0 ? h00 : a1.dotProduct(a1);
        const double w1 = h11 > 0.0 ? h11 : b1.dotProduct(b1);
        if (w0 > 0.0 && w1 > 0.0) {
            candidates[count][0] = g[0] / w0;
            candidates[count][1] = g[1] / w1;
            ++count;
        }

        bool moved = false;
        for (int c = 0; c < count && !moved; ++c) {
            double step[2] = {candidates[c][0], candidates[c][1]};
            if (!std::isfinite(step[0]) || !std::isfinite(step[1]))
                continue;
            // A parameter on its bound while the step pushes it out stays there, and the other
            // takes the one-dimensional step: a minimum at a curve's end is reached without
            // spending the clamp budget on it.
            bool held[2];
            for (int k = 0; k < 2; ++k) {
                held[k] = (x[k] <= lower[k] && step[k] < 0.0) || (x[k] >= upper[k] && step[k] > 0.0);
            }
            if (held[0] && held[1])
                continue;
            for (int k = 0; k < 2; ++k) {
                if (!held[k])
                    continue;
                step[k] = 0.0;
                step[1 - k] = diag[1 - k] > 0.0 ? g[1 - k] / diag[1 - k] : 0.0;
            }
            bool clamped[2] = {false, false};
            for (int k = 0; k < 2; ++k) {
                if (held[k])
                    continue;
                if (x[k] + step[k] <= lower[k]) {
                    step[k] = lower[k] - x[k];
                    clamped[k] = true;
                } else if (x[k] + step[k] >= upper[k]) {
                    step[k] = upper[k] - x[k];
                    clamped[k] = true;
                }
            }
            // The other parameter's step assumed the clamped one moved all the way: take it
            // again for the shortened step.
            for (int k = 0; k < 2; ++k) {
                const int o = 1 - k;
                if (!clamped[k] || clamped[o] || held[o] || !(diag[o] > 0.0))
                    continue;
                const double s = (g[o] - h01 * step[k]) / diag[o];
                step[o] = std::fmin(upper[o] - x[o], std::fmax(lower[o] - x[o], s));
            }
            // Damping: a step that moves the pair apart is halved until it does not.
            const double before = d.dotProduct(d);
            double f = 1.0;
            for (int k = 0; k <= kRefineHalvings && !moved; ++k) {
                if (k > 0)
                    f *= 0.5;
                const DnGeVector3d nd = e1.point(x[0] + f * step[0]) - e2.point(x[1] + f * step[1]);
                moved = nd.dotProduct(nd) <= before;
            }
            if (!moved)
                continue;
            if (clamped[0] || clamped[1])
                ++clamps;
            x[0] += f * step[0];
            x[1] += f * step[1];
        }
        if (!moved || clamps > kRefineClampLimit)
            break;
        p = e1.point(x[0]);
        q = e2.point(x[1]);
        const DnGeVector3d dp = p - pPrev, dq = q - qPrev, pq = p - qPrev;
        if (pq.dotProduct(pq) < eps2)
            break;
        if (dp.dotProduct(dp) < eps2 && dq.dotProduct(dq) < eps2)
            break;
    }
    pc1.setParameter(x[0]);
    pc2.setParameter(x[1]);
}
