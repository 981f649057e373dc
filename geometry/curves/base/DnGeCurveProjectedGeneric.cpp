// Generic bodies that measure distance perpendicular to a direction (as seen along it): the
// projected closest point to a point and to another curve, the foot of a normal from a point,
// and the lifting of a point of a projection back onto the curve.

#include <cmath>

#include "geometry/curves/base/DnGeCurveConstants.h"
#include "geometry/curves/base/DnGeImpCurve3d.h"
#include "geometry/curves/intersection/DnGeCurveCurveIntResults.h"
#include "geometry/curves/numerics/NmConstants.h"
#include "geometry/curves/numerics/NmLinearAlgebra.h"
#include "geometry/kernel/DnGeEntityId.h"
#include "geometry/kernel/DnGeImpBoundBlock3d.h"
#include "geometry/kernel/DnGeImpLinearEnt3d.h"
#include "geometry/kernel/DnGeImpPlanarEnt.h"
#include "geometry/kernel/DnGeImpPointEnt3d.h"
#include "geometry/kernel/DnGeImpPointOnCurve3d.h"

namespace {

constexpr int kProjectedPieces = 21;
constexpr int kProjectedNewtonSteps = 21;
// Newton may be pushed back to an end of its piece twice; the third time it gives up and the
// bracketing search takes over.
constexpr int kProjectedClampLimit = 2;
constexpr int kProjectedBracketSteps = 66;
// Stands in for the slope of a step before the first. It is far above a working tolerance, so the
// settling test cannot pass until a real slope has been stored.
constexpr double kNoPrevious = 1e21;
constexpr int kNormalNewtonSteps = 44;
constexpr int kNormalClampLimit = 2;
// Below this size the derivative of the normal condition is too small to divide by, and the search
// for a foot fails.
constexpr double kVanishingSlope = 1e-16;
// Chord tolerance of the normal-point samples, relative to the curve's block diagonal.
constexpr double kNormalSampleFraction = 0.001;
// Gives 22 parameters on each curve, both ends included, so 484 pairs are compared.
constexpr int kPairGridSteps = 21;
constexpr int kPairRefineSteps = 44;
constexpr double kPairPivotTol = 1.1102230246251565e-15;

bool isFinite(const DnGePoint3d& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }
bool isFinite(const DnGeVector3d& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Both the parameter and the point become NaN while the curve stays attached, so a caller detects
// the missing answer with std::isfinite on the parameter, as liftProjectedPoint does.
void markNoAnswer(DnGeImpPointOnCurve3d& record, const DnGeImpCurve3d* curve)
{
    const double nan = std::nan("");
    record.setCurve(curve);
    record.setParameterAndPoint(nan, DnGePoint3d(nan, nan, nan));
}

// The unit direction, or the zero vector (no projection).
DnGeVector3d unitDirection(const DnGeVector3d& direction)
{
    // With a zero vector, projected() subtracts nothing, so the same formulas then measure
    // ordinary distance in space.
    if (direction.isZeroLength(gDnGeDefaultTol))
        return DnGeVector3d::kZero;
    return direction.normal(gDnGeDefaultTol);
}

// Removes the part of v along d, which must be a unit or zero vector. For v = (3, 4, 5) and d =
// (0, 0, 1) the result is (3, 4, 0), of length 5.
DnGeVector3d projected(const DnGeVector3d& v, const DnGeVector3d& d) { return v - d * v.dotProduct(d); }

// Puts a finite limit in place of an end the curve does not have, so that callers can divide the
// range into steps of finite width.
void searchBounds(const DnGeImpCurve3d& curve, double& lo, double& hi)
{
    DnGeImpInterval interval(kDnGeScratchIntervalTol);
    curve.getExtendedInterval(interval, false, false);
    interval.getBounds(lo, hi);
    if (!interval.isBoundedBelow())
        lo = -kDnGeUnboundedParam;
    if (!interval.isBoundedAbove())
        hi = kDnGeUnboundedParam;
}

// Closest pair of two curves as seen along the unit direction d: a grid over both intervals,
// then a bounded Newton refinement of |proj(C0(s) - C1(t))|^2. Used when a curve has no
// projection of its own to solve on.
void projectedPair(const DnGeImpCurve3d& c0, const DnGeImpCurve3d& c1, const DnGeVector3d& d, DnGeImpPointOnCurve3d& p0,
                   DnGeImpPointOnCurve3d& p1, const DnGeTol& tol)
{
    // p0 must already be attached to c0 and p1 to c1: the curves are used here only for their
    // bounds, and points and derivatives are read through the records.
    double lo[2], hi[2];
    searchBounds(c0, lo[0], hi[0]);
    searchBounds(c1, lo[1], hi[1]);
    const double h0 = (hi[0] - lo[0]) / kPairGridSteps, h1 = (hi[1] - lo[1]) / kPairGridSteps;
    // The points of the second curve are computed once and reused for each s, which costs 22
    // evaluations instead of 484.
    DnGePoint3d q1[kPairGridSteps + 1];
    for (int j = 0; j <= kPairGridSteps; ++j)
        q1[j] = p1.point(j == kPairGridSteps ? hi[1] : lo[1] + j * h1);
    double best = 0.0, x[2] = {lo[0], lo[1]};
    bool found = false;
    for (int i = 0; i <= kPairGridSteps; ++i) {
        const double s = i == kPairGridSteps ? hi[0] : lo[0] + i * h0;
        const DnGePoint3d q0 = p0.point(s);
        for (int j = 0; j <= kPairGridSteps; ++j) {
            const double dist = projected(q0 - q1[j], d).length();
            // The first pair is taken whatever its distance, so x holds a grid pair before
            // refinement starts. On a tie the earlier pair stays.
            if (!found || dist < best) {
                best = dist;
                x[0] = s;
                x[1] = j == kPairGridSteps ? hi[1] : lo[1] + j * h1;
                found = true;
            }
        }
    }
    // Squared because it is compared with moved, a sum of squared parameter changes.
    const double eps2 = tol.equalPoint() * tol.equalPoint();
    for (int iter = 0; iter < kPairRefineSteps; ++iter) {
        p0.setParameter(x[0]);
        p1.setParameter(x[1]);
        const DnGeVector3d dv = projected(p0.point() - p1.point(), d);
        const DnGeVector3d a1 = projected(p0.deriv(1), d), a2 = projected(p0.deriv(2), d);
        const DnGeVector3d b1 = projected(p1.deriv(1), d), b2 = projected(p1.deriv(2), d);
        // These are the second derivative terms of half the squared distance. If one would turn
        // its diagonal entry negative it is dropped, leaving the squared tangent length: with
        // a1·a1 = 4 and ca = -5 the entry would be -1, which could send the step uphill, and it
        // becomes 4 instead.
        double ca = a2.dotProduct(dv), cb = -b2.dotProduct(dv);
        if (ca < -a1.dotProduct(a1))
            ca = 0.0;
        if (cb < -b1.dotProduct(b1))
            cb = 0.0;
        NmMatrix m(2, 2);
        m(0, 0) = a1.dotProduct(a1) + ca;
        m(0, 1) = m(1, 0) = -a1.dotProduct(b1);
        m(1, 1) = b1.dotProduct(b1) + cb;
        NmVector step(2);
        // The right side is the negative gradient. The second entry has the opposite sign because
        // the point of the second curve is subtracted in dv.
        step[0] = -a1.dotProduct(dv);
        step[1] = b1.dotProduct(dv);
        // solve leaves the solution in step. Where the projected tangents are parallel the matrix
        // can be singular; the loop then ends and x keeps the last good pair.
        if (!solve(m, step, kPairPivotTol) || !std::isfinite(step[0]) || !std::isfinite(step[1]))
            break;
        double moved = 0.0;
        for (int k = 0; k < 2; ++k) {
            // The change is measured after clamping, so a pair held against its ends counts as not
            // moving and ends the loop.
            const double next = std::fmin(hi[k], std::fmax(lo[k], x[k] + step[k]));
            moved += (next - x[k]) * (next - x[k]);
            x[k] = next;
        }
        if (moved < eps2)
            break;
    }
    // x may have changed since the records were last set, so both are brought to the final pair.
    p0.setParameter(x[0]);
    p1.setParameter(x[1]);
}

} // namespace

// Finds a parameter in [a, b] where the curve, seen along the direction, is nearest to the point.
// It tries a quick exit at the ends, then Newton from the middle, then a bracketing search. The
// direction must be a unit or zero vector, since it is not normalised here.
double DnGeImpCurve3d::minimizeProjectedDistance(const DnGeImpCurve3d& curve, const DnGePoint3d& point, double a,
                                                 double b, const DnGeVector3d& direction, double tol)
{
    const DnGeVector3d d = direction;
    DnGeImpPointOnCurve3d poc(&curve);
    auto dist = [&](double t) { return projected(poc.point(t) - point, d); };
    // Half the derivative of the squared projected distance. deriv(1) is given no parameter and
    // relies on dist(t) having moved poc to t, so that call has to come first.
    auto slopeAt = [&](double t) {
        const DnGeVector3d dv = dist(t);
        return dv.dotProduct(projected(poc.deriv(1), d));
    };
    const DnGeVector3d da = dist(a), db = dist(b);
    double ga = slopeAt(a), gb = slopeAt(b);
    // The offsets at both ends point to the same side and the slopes do not clearly change sign,
    // so no minimum is bracketed and the nearer end is the answer. Slopes 2 and 3 have product 6
    // and stop here; slopes -2 and 3 have product -6 and go on.
    if (da.dotProduct(db) > tol && ga * gb > -tol)
        return db.length() < da.length() ? b : a;

    double t = 0.5 * (a + b);
    double gPrev = kNoPrevious;
    int clamps = 0;
    for (int step = 0; step < kProjectedNewtonSteps; ++step) {
        poc.setParameter(t);
        const DnGeVector3d dv = projected(poc.point() - point, d);
        const DnGeVector3d tv = projected(poc.deriv(1), d);
        const double g = dv.dotProduct(tv);
        // Derivative of g. It includes the curve's bending, so it can be zero or negative away
        // from a minimum.
        const double h = dv.dotProduct(projected(poc.deriv(2), d)) + tv.dotProduct(tv);
        // Written as a negated comparison so that a NaN also leaves the loop.
        if (!(std::fabs(h) >= tol))
            break;
        t -= g / h;
        if (t < a) {
            t = a;
            ++clamps;
        } else if (t > b) {
            t = b;
            ++clamps;
        }
        // The slope tested belongs to the step before, so t has had one more correction by the
        // time it is returned, and at least two steps are taken.
        if (std::fabs(gPrev) < tol)
            return t;
        gPrev = g;
        if (clamps > kProjectedClampLimit)
            break;
    }
    // Newton did not settle: bracket the minimum by the sign of the slope.

    ga = slopeAt(a);
    gb = slopeAt(b);
    // A much tighter limit than tol for slopes: with tol = 1e-4 it is 1e-6.
    const double s = std::sqrt(tol) * tol;
    for (int step = 0; step < kProjectedBracketSteps; ++step) {
        // The point lies on the curve as seen along the direction, so no nearer parameter is worth
        // looking for.
        if (dist(t).length() < tol)
            return t;
        // Neither end still slopes down into the bracket by more than s, so narrowing it further
        // would not lead to a minimum.
        if (s > -ga && s > gb)
            break;
        const double g = slopeAt(t);
        // A negative slope means the distance still falls as t grows, so the minimum lies to the
        // right and the lower end moves up to t; otherwise the upper end moves down.
        if (g < 0.0) {
            a = t;
            ga = g;
        } else {
            b = t;
            gb = g;
        }
        // The long weight goes to the end with the flatter slope, which is probably nearer the
        // minimum. With ga = -1 and gb = 5 that is a.
        t = gb > -ga ? kNmGoldenShort * b + kNmGoldenLong * a : kNmGoldenShort * a + kNmGoldenLong * b;
    }
    return t;
}

// Runs the local minimiser on 21 equal pieces and keeps the best result, because one search over
// the whole interval could settle in a local minimum. Input or bounds that are not finite give a
// NaN record.
void DnGeImpCurve3d::getProjClosestPointTo(const DnGePoint3d& point, const DnGeVector3d& direction,
                                           DnGeImpPointOnCurve3d& pointOnCurve, const DnGeTol& tol) const
{
    const double e = tol.equalPoint();
    pointOnCurve.setCurve(this);
    const DnGeVector3d d = unitDirection(direction);
    double lo = 0.0, hi = 0.0;
    searchBounds(*this, lo, hi);
    if (!isFinite(point) || !isFinite(d) || !std::isfinite(lo) || !std::isfinite(hi) || hi < lo) {
        markNoAnswer(pointOnCurve, this);
        return;
    }
    DnGeImpPointOnCurve3d poc(this);
    auto projectedDistance = [&](double t) { return projected(poc.point(t) - point, d).length(); };
    // bestT starts outside the interval. If no distance compares as smaller, for instance because
    // they are NaN, it stays there and the range check at the end reports no answer.
    double best = kDnGeUnboundedParam, bestT = lo - 1.0;
    const double h = (hi - lo) / kProjectedPieces;
    // The pieces are counted, not walked by adding h: a zero or vanishing step still ends.
    for (int i = 1; i <= kProjectedPieces; ++i) {
        // The last piece ends exactly at hi, free of rounding. Over [0, 42] h is 2 and the pieces
        // are [0, 2], [2, 4] and so on to [40, 42].
        const double t = i == kProjectedPieces ? hi : lo + i * h;
        const double c = minimizeProjectedDistance(*this, point, t - h, t, d, e);
        const double dist = projectedDistance(c);
        if (dist < best) {
            best = dist;
            bestT = c;
        }
    }
    // The minimiser can return an inner stationary point of an end piece, so both ends of the
    // interval are compared directly.
    const double atLo = projectedDistance(lo);
    if (atLo < best) {
        best = atLo;
        bestT = lo;
    }
    const double answer = projectedDistance(hi) < best ? hi : bestT;
    if (!(answer >= lo && answer <= hi)) {
        markNoAnswer(pointOnCurve, this);
        return;
    }
    pointOnCurve.setParameter(answer);
}

// Projects along the plane's own normal. The caller owns the returned entity, deletes it, and must
// allow for null.
DnGeImpEntity3d* DnGeImpCurve3d::projectOntoPlane(const DnGeImpCurve3d& curve, const DnGeImpPlanarEnt& plane,
                                                  const DnGeTol& tol)
{
    return curve.project(plane, plane.normal(), tol);
}

// Projects both curves onto a plane across the direction, solves the closest pair there and lifts
// each point back to its curve. Curves that project to a point, or that have no curve as
// projection, take their own branches.
void DnGeImpCurve3d::getProjClosestPointTo(const DnGeImpCurve3d& curve, const DnGeVector3d& direction,
                                           DnGeImpPointOnCurve3d& pocThis, DnGeImpPointOnCurve3d& pocOther,
                                           const DnGeTol& tol) const
{
    const DnGeVector3d d = unitDirection(direction);
    if (!isFinite(d)) {
        markNoAnswer(pocThis, this);
        markNoAnswer(pocOther, &curve);
        return;
    }
    if (d.isZeroLength(gDnGeDefaultTol)) {
        getClosestPointTo(curve, pocThis, pocOther, tol);
        return;
    }
    // Any plane with this normal would do, since shifting it along d does not change distances
    // seen along d; the origin is simply convenient.
    const DnGeImpPlanarEnt plane(DnGePoint3d::kOrigin, d);
    DnGeImpEntity3d* p0 = projectOntoPlane(*this, plane, tol);
    DnGeImpEntity3d* p1 = projectOntoPlane(curve, plane, tol);
    // The records must be attached before the branches below, which evaluate points through them.
    pocThis.setCurve(this);
    pocOther.setCurve(&curve);
    auto isPoint = [](const DnGeImpEntity3d* e) {
        return e != nullptr && e->isKindOf(DnGeEntityId::kPointEnt3d, true);
    };
    auto boundOrZero = [](const DnGeImpCurve3d& c) {
        DnGeImpInterval interval(kDnGeScratchIntervalTol);
        c.getExtendedInterval(interval, false, false);
        return interval.boundOrZero();
    };
    auto isCurve = [](const DnGeImpEntity3d* e) { return e != nullptr && e->isKindOf(DnGeEntityId::kCurve3d, false); };
    // This curve is seen as a single point, so each of its parameters is equally near and one is
    // picked. Distance to the line through that point along d equals projected distance, which
    // turns the rest into an ordinary closest point search.
    if (isPoint(p0)) {
        pocThis.setParameter(boundOrZero(*this));
        if (isPoint(p1)) {
            pocOther.setParameter(boundOrZero(curve));
        } else {
            const DnGeImpLinearEnt3d sight(pocThis.point(), d, false, false);
            DnGeImpPointOnCurve3d scratch;
            curve.getClosestPointTo(sight, pocOther, scratch, tol);
        }
    } else if (isPoint(p1)) {
        pocOther.setParameter(boundOrZero(curve));
        const DnGeImpLinearEnt3d sight(pocOther.point(), d, false, false);
        DnGeImpPointOnCurve3d scratch;
        getClosestPointTo(sight, pocThis, scratch, tol);
    } else if (isCurve(p0) && isCurve(p1)) {
        const auto* c0 = static_cast<const DnGeImpCurve3d*>(p0);
        const auto* c1 = static_cast<const DnGeImpCurve3d*>(p1);
        DnGeImpPointOnCurve3d q0, q1;
        // q0 and q1 lie on the projections, so both are lifted before p0 and p1 are deleted.
        c0->getClosestPointTo(*c1, q0, q1, gDnGeDefaultTol);
        liftProjectedPoint(q0, plane, d, pocThis, tol);
        curve.liftProjectedPoint(q1, plane, d, pocOther, tol);
    } else {
        // A curve without a projection of its own: solve the projected problem on the curves.
        projectedPair(*this, curve, d, pocThis, pocOther, tol);
    }
    delete p0;
    delete p1;
}

void DnGeImpCurve3d::augPolylineSamples(const DnGeImpCurve3d& curve, double a, double b, double chordTol,
                                        DnGeArray<DnGePoint3d>& points, DnGeArray<double>& params,
                                        DnGeArray<DnGeVector3d>* firstDerivs, DnGeArray<DnGeVector3d>* secondDerivs)
{
    // The samples an augmented polyline of the curve would hold: its vertices, its knots and
    // the derivatives asked for, taken by the curve's own sampler.
    DnGeImpPointOnCurve3d poc(&curve);
    DnGeArray<DnGeVector3d> first;
    // When only second derivatives are wanted, a local array receives the first ones, so the
    // sampler is not asked for second derivatives alone.
    DnGeArray<DnGeVector3d>* d1 = firstDerivs != nullptr ? firstDerivs : (secondDerivs != nullptr ? &first : nullptr);
    curve.getSamplePoints(a, b, chordTol, poc, points, params, d1, secondDerivs);
}

// Looks for a point where the line to the given point is perpendicular to the tangent, preferring
// the one nearest in parameter to the value poc holds on entry. Sampled sign changes give the
// start and Newton refines it. On false, poc holds the entry parameter or the last one tried, not
// a foot.
bool DnGeImpCurve3d::getNormalPoint(const DnGePoint3d& point, DnGeImpPointOnCurve3d& poc, const DnGeTol& tol) const
{
    // Read before the curve is attached and then put back, so the starting parameter survives the
    // change of curve.
    const double t0 = poc.parameter();
    poc.setCurve(this);
    poc.setParameter(t0);
    DnGeImpInterval interval(kDnGeScratchIntervalTol);
    getExtendedInterval(interval, false, false);
    // A foot is searched over a bounded piece of curve only.
    if (!interval.isBounded() || !isFinite(point) || !std::isfinite(t0))
        return false;
    const double lo = interval.lowerBound(), hi = interval.upperBound();
    if (!std::isfinite(lo) || !std::isfinite(hi) || hi < lo)
        return false;
    double period = 0.0;
    const bool periodic = isPeriodic(period, false) && period > 0.0 && std::isfinite(period);

    DnGeImpPlanarEnt plane;
    const bool planar = isPlanar(plane, gDnGeDefaultTol);
    DnGePoint3d q = point;
    if (!planar || !plane.isOn(point, tol))
        q = point - plane.normal() * plane.signedDistanceTo(point);

    // Sampling a curve that is not a number would refine every span to the depth limit.
    DnGeImpPointOnCurve3d probe(this);
    if (!isFinite(q) || !isFinite(probe.point(lo)) || !isFinite(probe.point(0.5 * (lo + hi))) ||
        !isFinite(probe.point(hi))) {
        return false;
    }
    DnGeImpBoundBlock3d block;
    boundBlockOrPoints(*this, block, 3, true);
    DnGePoint3d bmin, bmax;
    block.getMinMaxPoints(bmin, bmax);
    const double diagonal = bmin.distanceTo(bmax);
    DnGeArray<DnGePoint3d> pts;
    DnGeArray<double> params;
    DnGeArray<DnGeVector3d> tangents;
    // A chord tolerance of zero (the block of a curve that degenerates to a point) would split
    // every span to the sampler's depth limit.
    const double chordTol = std::fmax(kNormalSampleFraction * diagonal, tol.equalPoint());
    augPolylineSamples(*this, lo, hi, chordTol, pts, params, &tangents, nullptr);
    const int n = pts.length();
    // On a loop, parameters near the two ends are neighbours, so nearness to t0 must also be
    // measured across the seam.
    const bool loop = n > 1 && pts[0].isEqualTo(pts[n - 1], gDnGeDefaultTol);

    // Larger than the gap between two parameters of the interval, so with t0 inside it the first
    // candidate is accepted. Without candidates Newton starts from t0 itself.
    double bestDistance = (hi - lo) + 1.0;
    double t = t0;
    auto f = [&](int i) { return tangents[i].dotProduct(q - pts[i]); };
    for (int i = 1; i < n && i < tangents.length(); ++i) {
        // A zero of f, or a sign change between neighbouring samples, marks a foot, placed by
        // linear interpolation. With parameters 2 and 3, fa = 1 and fb = -3, c is (2·(-3) - 3·1) /
        // (-3 - 1) = 2.25.
        const double fa = f(i - 1), fb = f(i);
        double c = 0.0;
        if (fa == 0.0)
            c = params[i - 1];
        else if (fb == 0.0)
            c = params[i];
        else if ((fa < 0.0) != (fb < 0.0))
            c = (params[i - 1] * fb - params[i] * fa) / (fb - fa);
        else
            continue;
        double distance = std::fabs(c - t0);
        if (loop) {
            // The way through the seam. On [0, 10] with t0 = 1 and c = 9 the direct gap is 8 but
            // this one is (10 - 9) + 1 - 0 = 2.
            const double around = c >= t0 ? (hi - c) + t0 - lo : hi + (c - lo) - t0;
            distance = std::fmin(distance, around);
        }
        if (distance < bestDistance) {
            bestDistance = distance;
            t = c;
        }
    }

    int clamps = 0;
    for (int step = 0; step < kNormalNewtonSteps; ++step) {
        poc.setParameter(t);
        const DnGeVector3d v = poc.point() - q;
        const DnGeVector3d tv = poc.deriv(1);
        // The only successful exit. poc already stands at the tested t, and a point lying on the
        // curve counts as its own foot.
        if (v.isZeroLength(tol) || v.isPerpendicularTo(tv, tol))
            return true;
        const double fv = v.dotProduct(tv);
        // Derivative of fv with respect to t, the divisor of the Newton step.
        const double df = v.dotProduct(poc.deriv(2)) + tv.dotProduct(tv);
        if (!(std::fabs(df) >= kVanishingSlope))
            return false;
        t -= fv / df;
        // One period is added or taken off at most; a step that is still outside is then held at
        // an end like that of a curve that does not repeat.
        if (periodic) {
            if (t < lo)
                t += period;
            else if (t > hi)
                t -= period;
        }
        // A step out of the interval of a curve that does not repeat is held at the end;
        // a search that keeps pressing against the ends has no foot to find.
        if (t < lo || t > hi) {
            t = t < lo ? lo : hi;
            if (++clamps > kNormalClampLimit) {
                poc.setParameter(t);
                return false;
            }
        }
        if (!std::isfinite(t))
            return false;
    }
    // The last step was not tested for perpendicularity, so it is stored but reported as not
    // found.
    poc.setParameter(t);
    return false;
}

// Finds the curve point that projects onto the given one, by meeting the curve with the line
// through it along the direction. If several points qualify, the first intersection is used.
void DnGeImpCurve3d::liftProjectedPoint(const DnGeImpPointOnCurve3d& projectedPoint, const DnGeImpPlanarEnt&,
                                        const DnGeVector3d& direction, DnGeImpPointOnCurve3d& poc,
                                        const DnGeTol& tol) const
{
    poc.setCurve(this);
    const DnGePoint3d p = projectedPoint.point();
    const DnGeVector3d d = unitDirection(direction);
    if (isFinite(p) && !d.isZeroLength(gDnGeDefaultTol)) {
        const DnGeImpLinearEnt3d sight(p, d, false, false);
        DnGeCurveCurveIntResults results;
        if (intersectWith(sight, DnGeVector3d::kZero, results, tol) && results.numIntersections() > 0) {
            double s = 0.0, u = 0.0;
            results.getParams(0, s, u);
            poc.setParameterAndPoint(s, results.pointAt(0));
            return;
        }
        // Where the intersection finds nothing, the curve point that projects closest to the
        // point is the lift when it projects onto it.
        DnGeImpPointOnCurve3d closest;
        getProjClosestPointTo(p, d, closest, tol);
        // The closest point is accepted only if it coincides with p as seen along d; being merely
        // nearest is not enough.
        if (std::isfinite(closest.parameter()) && projected(closest.point() - p, d).length() <= tol.equalPoint()) {
            poc.setParameter(closest.parameter());
            return;
        }
    }
    // Also reached for a zero direction or a point that is not finite. The record then gets a
    // default parameter from the interval, not a lift.
    DnGeImpInterval interval(kDnGeScratchIntervalTol);
    getExtendedInterval(interval, false, false);
    poc.setParameter(interval.boundOrZero());
}
