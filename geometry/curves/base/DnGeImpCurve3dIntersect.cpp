// Generic intersection bodies of the curve base: the dispatch between curve classes, the
// overlap search for coincident curves, self-intersections through the engine, and the
// helpers the curve classes share (common plane, end parameters, joining at an intersection,
// the interval filter).

#include <cmath>

#include "geometry/curves/base/DnGeCurveConstants.h"
#include "geometry/curves/base/DnGeCurveFactories.h"
#include "geometry/curves/base/DnGeCurveIntersect.h"
#include "geometry/curves/base/DnGeImpCurve3d.h"
#include "geometry/curves/intersection/DnGeCurveCurveIntResults.h"
#include "geometry/curves/intersection/DnGeImpCurveCurveInt3d.h"
#include "geometry/curves/intersection/DnGeIntersectionConstants.h"
#include "geometry/curves/intersection/DnGeIntersectionEngine.h"
#include "geometry/kernel/DnGeImpLinearEnt3d.h"
#include "geometry/kernel/DnGeImpPlanarEnt.h"
#include "geometry/kernel/DnGeImpPointOnCurve3d.h"

namespace {

// Stand-in for an unbounded end in the overlap search.
constexpr double kOverlapUnbounded = 1e50;
// Parameter distance from the ends within which a closed curve's intersection is its joint.
constexpr double kClosingJointParamTol = 0.001;

// Tests the size and not the sign, so both -1e50 and 1e50 count, as does an infinity; NaN does
// not.
bool isMarker(double v) { return std::fabs(v) >= kOverlapUnbounded; }

DnGeImpInterval currentInterval(const DnGeImpCurve3d& curve)
{
    // With both extension flags false this is the curve's plain interval, read without computing
    // end points.
    DnGeImpInterval i(kDnGeScratchIntervalTol);
    curve.getExtendedInterval(i, false, false);
    return i;
}

// An overlap range: marker ends are unbounded ends.
DnGeImpInterval overlapRange(double x, double y)
{
    // Ranges are handled as plain number pairs until here. For example (-1e50, 5) becomes an
    // interval whose only bound is 5 above, and (2, 7) stays bounded at both ends.
    DnGeImpInterval i(kDnGeScratchIntervalTol);
    const bool mx = isMarker(x), my = isMarker(y);
    if (mx && my)
        i.set();
    else if (mx)
        i.set(false, y);
    else if (my)
        i.set(true, x);
    else
        i.set(x, y);
    return i;
}

// A curve's interval as plain numbers, so that findOverlaps can compare ends directly. An
// unbounded end is -1e50 below or 1e50 above, and its point is a default one that carries no
// position.
struct CurveEnds {
    double lo, hi;
    DnGePoint3d start, end;
};

CurveEnds endsOf(const DnGeImpCurve3d& curve)
{
    DnGeImpInterval i(kDnGeScratchIntervalTol);
    CurveEnds e;
    // For a curve with one bounded end, getInterval gives that end's point for the missing end
    // too, hence the resets below.
    curve.getInterval(i, e.start, e.end);
    e.lo = i.isBoundedBelow() ? i.lowerBound() : -kOverlapUnbounded;
    e.hi = i.isBoundedAbove() ? i.upperBound() : kOverlapUnbounded;
    // A point stands only for a finite bound.
    if (!i.isBoundedBelow())
        e.start = DnGePoint3d();
    if (!i.isBoundedAbove())
        e.end = DnGePoint3d();
    return e;
}

} // namespace

bool DnGeImpCurve3d::intersectWith(const DnGeImpCurve3d& curve, const DnGeVector3d& planeNormal,
                                   DnGeCurveCurveIntResults& results, const DnGeTol& tol) const
{
    // A pair passes through here at most twice. The first call sets the flag and hands over to the
    // other curve; if that class has no body of its own, it lands here again with the flag set and
    // goes on to the generic search, so the two cannot call each other forever.
    if (!results.isSwapped()) {
        // The other class may know a closed form for this pair; the swapped flag keeps the
        // values in the caller's order.
        results.toggleSwapped();
        const bool found = curve.intersectWith(*this, planeNormal, results, tol);
        results.toggleSwapped();
        return found;
    }
    // Coincident curves share whole stretches, so they are settled before the engine looks for
    // single points. The engine runs only when no overlap or end contact was recorded.
    if (findOverlaps(*this, curve, results, tol))
        return true;
    return intersectCurveCurve(*this, curve, currentInterval(*this), currentInterval(curve), planeNormal, results, tol);
}

bool DnGeImpCurve3d::getSelfIntersections(const DnGeImpInterval& interval1, const DnGeImpInterval& interval2,
                                          const DnGeVector3d& planeNormal, DnGeCurveCurveIntResults& results,
                                          const DnGeTol& tol) const
{
    // The curve meets itself as two operands; the two intervals choose which stretches are
    // compared.
    return intersectCurveCurve(*this, *this, interval1, interval2, planeNormal, results, tol);
}

bool DnGeImpCurve3d::getOffsetSelfIntersections(DnGeCurveCurveIntResults& results, const DnGeVector3d& planeNormal,
                                                double distance, const DnGeTol& tol) const
{
    DnGeImpInterval interval(kDnGeScratchIntervalTol);
    DnGePoint3d start, end;
    getInterval(interval, start, end);
    // A NaN or infinite distance has no offset curve, so the results are emptied instead of
    // keeping an earlier query's content.
    if (!std::isfinite(distance)) {
        results.clear();
        return false;
    }
    // Stays null for distance zero, where the curve itself is searched and the delete at the end
    // does nothing. Otherwise the offset curve belongs to this method and must live until the
    // joint has been evaluated.
    DnGeImpCurve3d* offsetCurve = nullptr;
    const DnGeImpCurve3d* work = this;
    if (distance != 0.0) {
        offsetCurve =
            DnGeCurveFactories::makeOffsetCurve(this, *const_cast<DnGeImpCurve3d*>(this), planeNormal, distance, false);
        if (offsetCurve == nullptr) {
            results.clear();
            return false;
        }
        work = offsetCurve;
    }
    bool found = selfIntersectCurve(*work, interval, planeNormal, results, tol);
    // On a closed curve the start and end meet without a real crossing, and that hit is taken out.
    // With the interval [0, 10], a hit at the joint with s = 0.0005 and t = 9.9998 goes, while one
    // with s = 0.0005 and t = 5 stays.
    if (found && start.isEqualTo(end, tol) && interval.isBounded()) {
        const DnGePoint3d joint = work->evalPoint(interval.lowerBound());
        for (int i = 0; i < results.numIntersections(); ++i) {
            double s = 0.0, t = 0.0;
            results.getParams(i, s, t);
            if (results.pointAt(i).isEqualTo(joint, tol) &&
                std::fabs(s - interval.lowerBound()) < kClosingJointParamTol &&
                std::fabs(t - interval.upperBound()) < kClosingJointParamTol) {
                results.removeIntersection(i);
                // Removal shifts the later indices, so the loop must not go on with the old count
                // and position.
                break;
            }
        }
    }
    delete offsetCurve;
    return found;
}

// Maps the ends of each curve onto the other, then chooses a case by where c1's ends fall in c0's
// interval. The cases compare parameters with ==, which works because snapToEnd puts near-end
// values exactly on the bounds. Arcs of one circle can meet at both ends, so a pair may give two
// overlaps, or an overlap and a contact.
bool DnGeImpCurve3d::findOverlaps(const DnGeImpCurve3d& c0, const DnGeImpCurve3d& c1, DnGeCurveCurveIntResults& results,
                                  const DnGeTol& tol)
{
    results.clear();
    bool same = false;
    if (!c0.isCoincidentWith(c1, same, tol))
        return false;
    // Two offset curves need overlapping parameter intervals as well as coincidence.
    if (c0.isKindOf(DnGeEntityId::kOffsetCurve3d, false) && c1.isKindOf(DnGeEntityId::kOffsetCurve3d, false) &&
        !currentInterval(c0).isOverlapping(currentInterval(c1))) {
        return false;
    }
    const CurveEnds e0 = endsOf(c0);
    const CurveEnds e1 = endsOf(c1);
    const double lo0 = e0.lo, hi0 = e0.hi, lo1 = e1.lo, hi1 = e1.hi;
    const DnGePoint3d &S0 = e0.start, &E0 = e0.end, &S1 = e1.start, &E1 = e1.end;
    double a = 0.0, b = 0.0, c = 0.0, d = 0.0;
    // a and b are the parameters on c0 of c1's start and end; c and d are the parameters on c1 of
    // c0's start and end.
    endParamsOnCurve(c0, c1, same, a, b, tol);
    endParamsOnCurve(c1, c0, same, c, d, tol);
    auto in0 = [&](double x) { return lo0 <= x && x <= hi0; };
    double A = a, B = b;
    // Afterwards A <= B if both lie in c0's interval, and if just one does, it is A. With c0 on
    // [0, 10], a = 12 and b = 4 give A = 4 and B = 12. The cases below rely on this and never look
    // for B inside with A outside.
    if ((in0(a) && in0(b) && a > b) || (!in0(a) && in0(b))) {
        A = b;
        B = a;
    }
    auto overlap = [&](double x0, double y0, double x1, double y1, const DnGePoint3d& p, const DnGePoint3d& q) {
        results.appendOverlap(overlapRange(x0, y0), overlapRange(x1, y1), p, q, same);
    };
    auto contact = [&](double p0, double p1) {
        results.appendIntersection(c0.evalPoint(p0), p0, p1, kDnGeIntOverlapEndContact, kDnGeIntOverlapEndContact,
                                   tol.equalPoint());
    };
    // c1's range from x to its end (same) or from its start to x (opposite).
    auto tail1 = [&](double x, double& u, double& v) {
        u = same ? x : lo1;
        v = same ? hi1 : x;
    };
    // The counterpart of tail1: the part of c1 passed before x when walking in c0's direction. For
    // c1 on [0, 5] and x = 2 it is 0 to 2 when the directions agree and 2 to 5 when they oppose.
    auto head1 = [&](double x, double& u, double& v) {
        u = same ? lo1 : x;
        v = same ? x : hi1;
    };
    const DnGePoint3d& startSide = same ? S1 : E1; // c1's end met first along c0
    const DnGePoint3d& endSide = same ? E1 : S1;
    // The upper bound is left out because B == hi0 has cases of its own.
    const bool bInside = lo0 <= B && B < hi0;
    const bool bOutside = !in0(B);
    double u = 0.0, v = 0.0;
    if (A == lo0 && bInside) {
        // With B short of hi0, d on an end of c1 means that c0 closes on itself. That end of c1
        // sits at c0's start, so the overlap finishes at c1's other end.
        if (d == lo1) {
            overlap(lo0, B, lo1, hi1, S0, E1);
        } else if (lo1 < d && d < hi1) {
            // c1 comes round to c0's start from outside. In degrees, c0 on [0, 180] and c1 on [90,
            // 360] give A = 0, B = 90 and d = 180: the overlap is 90 to 180 on both, with a
            // contact at 0 on c0 and 360 on c1.
            head1(d, u, v);
            overlap(B, hi0, u, v, startSide, E0);
            if (!c1.isClosed(tol))
                contact(lo0, c);
        } else if (d == hi1) {
            overlap(lo0, B, lo1, hi1, S0, S1);
        } else {
            overlap(lo0, B, lo1, hi1, S0, endSide);
        }
    } else if (A == lo0 && B == hi0) {
        // Shared ends do not prove a shared stretch: half circles [0, 180] and [180, 360] touch at
        // both ends only. The midpoint of c0, here 90, is not on c1, so two contacts are recorded.
        // With an unbounded end there is no midpoint to test.
        if (!isMarker(lo0) && !isMarker(hi0) && !c1.isOn(c0.evalPoint((lo0 + hi0) / 2.0), tol)) {
            contact(lo0, c);
            contact(hi0, d);
        } else {
            overlap(lo0, hi0, lo1, hi1, S0, E0);
        }
    } else if (A == lo0 && bOutside) {
        // If c0's end lies on c1 too, c1 covers all of c0; otherwise the curves only touch at c0's
        // start.
        if (lo1 <= d && d <= hi1) {
            head1(d, u, v);
            overlap(lo0, hi0, u, v, S0, E0);
        } else {
            contact(lo0, c);
        }
    } else if (lo0 < A && bInside) {
        // Both ends of c1 are inside c0. If c0's end is also on c1, c1 runs round the gap: c0 on
        // [0, 270] and c1 on [180, 450] share 0 to 90 and 180 to 270. Otherwise c1 lies wholly
        // within c0.
        if (lo1 <= d && d <= hi1) {
            tail1(c, u, v);
            overlap(lo0, A, u, v, S0, endSide);
            head1(d, u, v);
            overlap(B, hi0, u, v, startSide, E0);
        } else {
            overlap(A, B, lo1, hi1, startSide, endSide);
        }
    } else if (lo0 < A && B == hi0) {
        // Mirrors the A == lo0 case with c in place of d, since c1 now touches c0's end.
        if (c == lo1) {
            overlap(A, hi0, lo1, hi1, E1, S1);
        } else if (lo1 < c && c < hi1) {
            tail1(c, u, v);
            overlap(lo0, A, u, v, S0, endSide);
            if (!c1.isClosed(tol))
                contact(hi0, d);
        } else if (c == hi1) {
            overlap(A, hi0, lo1, hi1, S1, E1);
        } else {
            overlap(A, hi0, lo1, hi1, startSide, E0);
        }
    } else if (lo0 < A && A < hi0 && bOutside) {
        // One end of c1 is inside c0, and c tells which side is shared. For lines with c0 on [0,
        // 10], c1 on [4, 15] gives 4 to 10, and c1 on [-5, 4] gives 0 to 4.
        if (lo1 <= c && c <= hi1) {
            tail1(c, u, v);
            overlap(lo0, A, u, v, S0, endSide);
        } else {
            head1(d, u, v);
            overlap(A, hi0, u, v, startSide, E0);
        }
    } else if (A == hi0 && bOutside) {
        if (lo1 <= c && c <= hi1) {
            tail1(c, u, v);
            overlap(lo0, hi0, u, v, S0, E0);
        } else {
            contact(hi0, d);
        }
    } else if (!in0(A) && lo1 <= c && c <= hi1) {
        // Neither end of c1 is in c0, so c0 lies within c1. When the directions oppose, d is the
        // smaller parameter and goes first.
        overlap(lo0, hi0, same ? c : d, same ? d : c, S0, E0);
    }
    return results.numIntersections() + results.numOverlaps() > 0;
}

// Gives in u and v the parameters on c1 of c2's start and end. The value of same must already be
// known, since it sets the sign of an unbounded end: c2's open start lies towards c1's upper side
// when they run in opposite directions. The markers equal those of endsOf, so open ends compare as
// equal.
void endParamsOnCurve(const DnGeImpCurve3d& c1, const DnGeImpCurve3d& c2, bool same, double& u, double& v,
                      const DnGeTol& tol)
{
    DnGeImpInterval i2(kDnGeScratchIntervalTol);
    DnGePoint3d start, end;
    c2.getInterval(i2, start, end);
    if (i2.isBoundedBelow()) {
        u = c1.paramOf(start, tol);
        snapToEnd(c1, c2, u, i2.lowerBound(), true, tol);
    } else {
        u = same ? -kOverlapUnbounded : kOverlapUnbounded;
    }
    if (i2.isBoundedAbove()) {
        v = c1.paramOf(end, tol);
        snapToEnd(c1, c2, v, i2.upperBound(), false, tol);
    } else {
        v = same ? kOverlapUnbounded : -kOverlapUnbounded;
    }
}

// Moves p exactly onto a bound of c1 when its point matches that end within tolerance. q is the
// parameter of the matching end of c2, and atStart tells which end that is.
void snapToEnd(const DnGeImpCurve3d& c1, const DnGeImpCurve3d& c2, double& p, double q, bool atStart,
               const DnGeTol& tol)
{
    DnGeImpPointOnCurve3d on1(&c1, p);
    DnGeImpPointOnCurve3d on2(&c2, q);
    DnGeImpInterval i1(kDnGeScratchIntervalTol);
    DnGePoint3d start, end;
    c1.getInterval(i1, start, end);
    const DnGePoint3d at = on1.point();
    const bool closed = c1.isClosed();
    if (i1.isBoundedBelow() && at.isEqualTo(start, tol)) {
        if (closed) {
            // On a closed curve the point fits both bounds, so direction decides. t2 points from
            // the end into c2; if it runs along c1's tangent, c2 continues from c1's lower bound,
            // otherwise it arrives at the upper one. An arc 270 to 360 on a full circle gets 360
            // for its end, not 0.
            DnGeVector3d t2 = on2.deriv(1);
            if (!atStart)
                t2.negate();
            p = on1.deriv(1).dotProduct(t2) > 0.0 ? i1.lowerBound() : i1.upperBound();
        } else {
            p = i1.lowerBound();
        }
    }
    if (i1.isBoundedAbove() && at.isEqualTo(end, tol) && !closed)
        p = i1.upperBound();
}

// Finds one plane holding both curves. A straight curve fixes no plane by itself, so lines are
// sorted out first and the plane comes from the other curve or from both lines. On false the plane
// may already have been overwritten.
bool commonPlane(const DnGeImpCurve3d& c0, const DnGeImpCurve3d& c1, DnGeImpPlanarEnt& plane, const DnGeTol& tol)
{
    if (c0.isKindOf(DnGeEntityId::kCurve2d, true) && c1.isKindOf(DnGeEntityId::kCurve2d, true)) {
        plane.set(DnGePoint3d::kOrigin, DnGeVector3d::kZAxis);
        return true;
    }
    DnGeImpLinearEnt3d line0;
    DnGeImpLinearEnt3d line1;
    const bool lin0 = c0.isLinear(line0, tol);
    const bool lin1 = c1.isLinear(line1, tol);
    if (!lin0 && !lin1) {
        DnGeImpPlanarEnt other;
        return c0.isPlanar(plane, tol) && c1.isPlanar(other, tol) && plane.isCoplanarTo(other, tol);
    }
    if (lin1 && !lin0)
        return c0.isPlanar(plane, tol) && line1.isOnPlane(plane, tol);
    if (lin0 && !lin1)
        return c1.isPlanar(plane, tol) && line0.isOnPlane(plane, tol);
    const DnGeVector3d d0 = line0.direction();
    const DnGeVector3d d1 = line1.direction();
    const DnGeVector3d n = d0.crossProduct(d1);
    const DnGeVector3d w = line1.point3d() - line0.point3d();
    const double ln = n.length();
    // Below the tolerance the directions count as parallel, and n is too short to divide by or to
    // serve as a normal.
    if (ln >= tol.equalPoint()) {
        // The lines' skew distance, |w . n| / |n|, against the point tolerance.
        if (!(std::fabs(w.dotProduct(n)) / ln < tol.equalPoint()))
            return false;
        plane.set(line0.point3d(), n);
        return true;
    }
    // Lines on one carrier fit many planes, so one perpendicular to d0 is picked. Separate
    // parallel lines span their plane through the vector w between them.
    if (w.length() < tol.equalPoint() || w.isParallelTo(d0)) {
        plane.set(line0.point3d(), d0.perpVector());
    } else {
        plane.set(line0.point3d(), w.crossProduct(d0));
    }
    return true;
}

// Trims c0's end and c1's start to a common meeting point. s and t are limits the cut must
// respect: it lies after s on c0 and before t on c1. The intervals are set only at the very end,
// so a false return leaves them as they were.
bool joinAtIntersection(DnGeImpCurve3d& c0, DnGeImpCurve3d& c1, double s, double t, const DnGeVector3d& planeNormal,
                        const DnGeTol& tol)
{
    DnGeImpInterval forward(kDnGeScratchIntervalTol), backward(kDnGeScratchIntervalTol);
    c0.getExtendedInterval(forward, false, true);
    c1.getExtendedInterval(backward, true, false);
    DnGeImpCurveCurveInt3d meeting; // on the stack: its links to the curves end with it
    meeting.set(&c0, &c1, forward, backward, planeNormal, tol);
    const int n = meeting.numIntersections();
    if (n == 0)
        return false;
    double p = 0.0, q = 0.0;
    const bool periodic0 = c0.isPeriodic(p, true) && p > 0.0 && std::isfinite(p);
    const bool periodic1 = c1.isPeriodic(q, true) && q > 0.0 && std::isfinite(q);
    const DnGeImpInterval own0 = currentInterval(c0);
    const DnGeImpInterval own1 = currentInterval(c1);
    // A lone meeting at c0's own start or c1's own end is refused for a periodic curve, as the cut
    // would leave either nothing or a full turn.
    if (n == 1) {
        const DnGePoint3d x = meeting.intersectionPoint(0);
        if (periodic0 && own0.isBoundedBelow() && x.isEqualTo(c0.evalPoint(own0.lowerBound()), tol))
            return false;
        if (periodic1 && own1.isBoundedAbove() && x.isEqualTo(c1.evalPoint(own1.upperBound()), tol))
            return false;
    }
    int winner = -1;
    double best = 0.0, bestS = 0.0, bestT = 0.0;
    for (int i = 0; i < n; ++i) {
        double si = 0.0, ti = 0.0;
        meeting.getIntersectionParams(i, si, ti);
        if (periodic0) {
            // Shifts si by whole periods into [s, s + p). With p = 360 and s = 300, si = 10
            // becomes 370. The test after it drops a cut that would make c0 longer than one
            // period: 370 passes for a lower bound of 20, not for 0.
            si -= std::floor((si - s) / p) * p;
            if (!(si - p <= own0.lowerBound()))
                continue;
        }
        if (periodic1) {
            // The same shift downwards, into (t - q, t]: with q = 360 and t = 50, ti = 300 becomes
            // -60.
            ti += std::floor((t - ti) / q) * q;
            if (!(ti + q >= own1.upperBound()))
                continue;
        }
        if (!(si > s && ti < t))
            continue;
        // The smallest total parameter change from s and t wins; on a tie the earlier intersection
        // stays.
        const double cost = std::fabs(si - s) + std::fabs(ti - t);
        if (winner < 0 || cost < best) {
            winner = i;
            best = cost;
            bestS = si;
            bestT = ti;
        }
    }
    if (winner < 0)
        return false;
    DnGeImpInterval i0 = own0, i1 = own1;
    i0.setUpper(bestS);
    i1.setLower(bestT);
    c0.setInterval(i0, true);
    c1.setInterval(i1, true);
    return true;
}

// The arrays are paired by index, so both lose the same entry and count falls with them. After a
// removal i stays put, because the next pair has moved into its place.
void keepPointsWithinIntervals(const DnGeImpCurve3d& c1, const DnGeImpCurve3d& c2, int& count,
                               DnGeArray<DnGePoint3d>& points1, DnGeArray<DnGePoint3d>& points2, const DnGeTol& tol)
{
    // The single-list overload passes one array twice; removing from both would then drop two
    // points for one failure.
    const bool shared = &points1 == &points2;
    for (int i = 0; i < count && i < points1.length() && i < points2.length();) {
        if (c1.isWithinInterval(points1[i], tol) && c2.isWithinInterval(points2[i], tol)) {
            ++i;
            continue;
        }
        points1.removeAt(i);
        if (!shared)
            points2.removeAt(i);
        --count;
    }
}

void keepPointsWithinIntervals(const DnGeImpCurve3d& c1, const DnGeImpCurve3d& c2, int& count,
                               DnGeArray<DnGePoint3d>& points, const DnGeTol& tol)
{
    keepPointsWithinIntervals(c1, c2, count, points, points, tol);
}

bool isPointWithinInterval(const DnGeImpCurve3d& curve, const DnGePoint3d& point, const DnGeTol& tol)
{
    return curve.isWithinInterval(point, tol);
}
