// Closest points of the elliptical arc: to a point (closed form for circles, a bracketed root
// of the Lagrange condition for ellipses), to a line and to a coplanar circle, and the normal
// point of a circle. Other pairs use the generic bodies.

#include <cmath>

#include "geometry/curves/arc/DnGeEllipArcConstants.h"
#include "geometry/curves/arc/DnGeImpEllipArc3d.h"
#include "geometry/curves/numerics/NmFunc.h"
#include "geometry/curves/numerics/NmLinearAlgebra.h"
#include "geometry/kernel/DnGeImpLinearEnt3d.h"
#include "geometry/kernel/DnGeImpPlanarEnt.h"
#include "geometry/kernel/DnGeImpPointOnCurve3d.h"

namespace {

// Offsets of the Lagrange bracket from its pole at -B_, relative to B_ so that the search
// behaves alike at every scale.
constexpr double kBracketNear = 1e-6;
// Scaled by B_, this is where the bracket is split: the sign of f at lambda = B_ (1e-4 - 1) tells
// whether the root lies between the pole and there or farther out.
constexpr double kBracketFar = 1e-4;
// The bracket grows (doubling its step) up to this multiple of A_, or farther for far points.
constexpr double kBracketReach = 1e6;
// A backstop on the number of doublings. The reach normally ends the growth first: from a step of
// 1, about 22 doublings pass 4e6.
constexpr int kBracketGrowthLimit = 2000;
// Pieces of the stationary-point search when the closed form cannot decide.
constexpr int kPointSearchPieces = 18;
constexpr int kLineSearchPieces = 9;
// A parallel line farther than this from the arc's plane is left to the end-point checks too.
constexpr double kFarParallelLine = 1e+11;
// Stands in for a missing bound of the line. It must stay above kUnboundedLineCheck, which is how
// the loop over the line's ends recognises and skips it.
constexpr double kUnboundedLineEnd = 1e+22;
// Also the starting value of the best distance in the line search, so a candidate at this distance
// or beyond is not taken.
constexpr double kUnboundedLineCheck = 1e+21;

// Stationary points of the squared distance from the arc to a point (direction zero) or to
// the line through it along a unit direction: roots of g = D . D' with D the offset from the
// point with its part along the direction removed.
struct DistanceRecord {
    const DnGeImpEllipArc3d* arc;
    DnGePoint3d origin;
    DnGeVector3d direction;

    // Correct for a unit direction or a zero one: with direction (0,0,1) the vector (1,2,3)
    // becomes (1,2,0), and with direction zero it comes back unchanged, which turns the line case
    // into the point case.
    DnGeVector3d perp(const DnGeVector3d& v) const { return v - direction * v.dotProduct(direction); }
    // The projection is linear and constant in t, so the derivatives of the offset are the arc's
    // derivatives with the same part removed. A derivative that evalPoint does not deliver counts
    // as zero.
    void jet(double t, DnGeVector3d& d, DnGeVector3d& d1, DnGeVector3d& d2) const
    {
        DnGeArray<DnGeVector3d> derivs;
        const DnGePoint3d p = arc->evalPoint(t, 2, derivs);
        d = perp(p - origin);
        d1 = derivs.length() > 0 ? perp(derivs[0]) : DnGeVector3d();
        d2 = derivs.length() > 1 ? perp(derivs[1]) : DnGeVector3d();
    }
};

// Half the derivative of the squared distance. It vanishes at minima and maxima alike, so callers
// still have to compare distances at the roots.
double distanceSlope(void* ctx, double t)
{
    DnGeVector3d d, d1, d2;
    static_cast<const DistanceRecord*>(ctx)->jet(t, d, d1, d2);
    return d.dotProduct(d1);
}

// The derivative of distanceSlope by the product rule, D' . D' + D . D''. The two must be changed
// together, because the root search takes them as a function and its derivative.
double distanceCurvature(void* ctx, double t)
{
    DnGeVector3d d, d1, d2;
    static_cast<const DistanceRecord*>(ctx)->jet(t, d, d1, d2);
    return d1.dotProduct(d1) + d.dotProduct(d2);
}

// The parameters on [lo, hi] where the (projected) distance is stationary, ends included.
NmVector stationaryParams(const DnGeImpEllipArc3d& arc, const DnGePoint3d& origin, const DnGeVector3d& direction,
                          double lo, double hi, int pieces)
{
    DistanceRecord record{&arc, origin, direction};
    // The function object is given the address of the local record, so the search has to finish
    // before this function returns.
    NmFuncC1 f(&record, &distanceSlope, &distanceCurvature, lo, hi);
    NmVector roots;
    const double radius = std::fmax(std::fabs(arc.majorRadius()), std::fabs(arc.minorRadius()));
    // The slope is at most |D| |D'|, which radius * (radius + centre distance) bounds, and the
    // factor 16 leaves room above that. A zero or NaN scale is replaced by 1 below.
    const double scale = 16.0 * radius * (radius + arc.center().distanceTo(origin));
    f.findAllRoots(pieces, roots, scale > 0.0 ? scale : 1.0);
    // The ends go in first, so the list has at least two entries even when no root is found. It is
    // not sorted, and a root at an end may appear twice, which the strict comparisons of the
    // callers tolerate.
    NmVector all(roots.size() + 2);
    all[0] = lo;
    all[1] = hi;
    for (int i = 0; i < roots.size(); ++i)
        all[i + 2] = roots[i];
    return all;
}

void setPair(DnGeImpPointOnCurve3d& poc, const DnGeImpCurve3d* curve, double t)
{
    poc.setCurve(curve);
    poc.setParameter(t);
}

} // namespace

// Point ---------------------------------------------------------------------------------------

double DnGeImpEllipArc3d::closestPointFunction(void* record, double lambda)
{
    const auto* r = static_cast<const ClosestPointRecord*>(record);
    const double p = r->a + lambda;
    const double q = r->b + lambda;
    return r->u * r->a / (p * p) + r->v * r->b / (q * q) - 1.0;
}

void DnGeImpEllipArc3d::getClosestPointTo(const DnGePoint3d& point, DnGeImpPointOnCurve3d& pointOnCurve,
                                          const DnGeTol& tol) const
{
    pointOnCurve.setCurve(this);
    const double tolP = tol.equalPoint();
    // Only the in-plane coordinates matter for the choice: the height above the plane adds the
    // same amount to the squared distance of every arc point.
    const DnGeVector3d d = point - m_center;
    const double x = d.dotProduct(m_majorAxis);
    const double y = d.dotProduct(m_minorAxis);
    // The nearer end stands unless the closed form finds a nearer point within the arc.
    double result = m_startParam;
    const DnGePoint3d s = startPoint();
    const DnGePoint3d e = endPoint();
    // On a tie the start stays.
    if (e.distanceTo(point) < s.distanceTo(point))
        result = m_endParam;
    const double a = m_majorRadius;
    const double b = m_minorRadius;

    // The test is relative to the radius and strict, so an arc with both radii zero fails it and
    // is handled by the collapsed-axis search below.
    if (std::fabs(a - b) < std::fabs(a) * tolP) {
        // At the centre every point of the circle is equally far and atan2 has no meaningful
        // direction, so the end chosen above stands.
        if (std::sqrt(x * x + y * y) > tolP) {
            // Multiplying both arguments by the radius turns the angle by half a turn when the
            // radius is negative, where the point at angle 0 lies opposite the major axis. Taking
            // off the angle offset turns the angle into a parameter.
            double t = std::atan2(y * a, x * a) - m_angleOffset;
            fitToArc(t);
            if (t >= m_startParam && t <= m_endParam)
                result = t;
        }
        // If the foot is off the arc the nearer end is the answer, because on a circle the
        // distance grows steadily with the angle away from the foot.
        pointOnCurve.setParameter(result);
        return;
    }

    // The larger radius first.
    const bool majorFirst = std::fabs(a) >= std::fabs(b);
    // Signs of the radii move into the axes, so that ra and rb are not negative. When the axes are
    // swapped, v is minus the major direction, which keeps the pair turning the same way.
    const DnGeVector3d u = majorFirst ? m_majorAxis * (a < 0.0 ? -1.0 : 1.0) : m_minorAxis * (b < 0.0 ? -1.0 : 1.0);
    const DnGeVector3d v = majorFirst ? m_minorAxis * (b < 0.0 ? -1.0 : 1.0) : -(m_majorAxis * (a < 0.0 ? -1.0 : 1.0));
    const double ra = majorFirst ? std::fabs(a) : std::fabs(b);
    const double rb = majorFirst ? std::fabs(b) : std::fabs(a);
    const double xu = d.dotProduct(u);
    const double yv = d.dotProduct(v);

    DnGePoint3d q;
    // Written as a negation so that a NaN radius lands here as well.
    if (!(rb > 0.0) || !std::isfinite(ra)) {
        // A collapsed axis leaves a segment, for which the Lagrange condition has no bracket.
        const NmVector candidates =
            stationaryParams(*this, point, DnGeVector3d::kZero, m_startParam, m_endParam, kPointSearchPieces);
        // Starts from the nearer end, so a candidate replaces it just when it is strictly nearer.
        double best = point.distanceTo(evalPoint(result));
        for (int i = 0; i < candidates.size(); ++i) {
            const double dist = point.distanceTo(evalPoint(candidates[i]));
            if (dist < best) {
                best = dist;
                result = candidates[i];
            }
        }
        pointOnCurve.setParameter(result);
        return;
    }
    // A coordinate that is tiny against its own radius would nearly cancel its term of f and the
    // pole that brackets the root. Such points are placed on an axis instead.
    if (std::fabs(xu) >= ra * tolP && std::fabs(yv) >= rb * tolP) {
        ClosestPointRecord record{xu * xu, yv * yv, ra * ra, rb * rb};
        // With B_ = 1 the first bracket runs from -0.9999 to 0.0001. A positive f at the low end
        // means the root lies above it, and otherwise it is looked for between the pole and that
        // end.
        double lo = record.b * (kBracketFar - 1.0);
        double hi = lo + record.b;
        if (closestPointFunction(&record, lo) > 0.0) {
            // The root lies below |d| ra (beyond it every term of f is below its share of 1),
            // so a far point widens the reach.
            const double reach = std::fmax(record.a * kBracketReach, 2.0 * ra * std::sqrt(xu * xu + yv * yv));
            double step = record.b;
            // The low end follows as long as f stays positive at the high end, so the root remains
            // between them. For radii 2 and 1 and the point (4, 3), hi goes 0.0001, 1.0001,
            // 3.0001, 7.0001; f is about 0.87 at 3.0001 and negative at 7.0001, leaving the
            // bracket 3.0001 to 7.0001.
            for (int i = 0; i < kBracketGrowthLimit && hi < reach; ++i) {
                if (closestPointFunction(&record, hi) <= 0.0)
                    break;
                lo = hi;
                hi += step;
                step *= 2.0;
            }
        } else {
            lo = record.b * (kBracketNear - 1.0);
            hi = record.b * (kBracketFar - 1.0);
        }
        const NmFunc f(&record, &closestPointFunction, lo, hi);
        double lambda = lo;
        if (!f.findRoot(lambda, tolP)) {
            double t = paramOf(point, gDnGeDefaultTol);
            pointOnCurve.setParameter(t);
            return;
        }
        // The Lagrange condition gives the foot's coordinate as |x| A_ / (A_ + lambda). Lambda 0
        // returns a point already on the ellipse, and a positive lambda draws an outside point
        // inwards. The absolute values are used because the foot lies in the point's own quadrant,
        // so the next line puts the signs back.
        const double px = std::fabs(xu) / (lambda / record.a + 1.0);
        const double py = std::fabs(yv) / (lambda / record.b + 1.0);
        q = m_center + u * (xu < 0.0 ? -px : px) + v * (yv < 0.0 ? -py : py);
    } else if (std::fabs(xu) >= ra * tolP) {
        q = xu < -tolP * ra ? m_center - u * ra : m_center + u * ra;
    } else {
        // From a point on the shorter axis the nearest point is the end of that axis on the same
        // side. The centre is equally far from both ends and takes the positive one.
        q = yv < -tolP * rb ? m_center - v * rb : m_center + v * rb;
    }

    double t = paramOf(q, gDnGeDefaultTol);
    if (t >= m_startParam && t <= m_endParam) {
        pointOnCurve.setParameter(t);
        return;
    }
    // The nearest point of the whole ellipse lies off the arc: the arc's nearest point is an
    // end or another stationary point of the distance within the range.
    const NmVector candidates =
        stationaryParams(*this, point, DnGeVector3d::kZero, m_startParam, m_endParam, kPointSearchPieces);
    double best = point.distanceTo(evalPoint(result));
    for (int i = 0; i < candidates.size(); ++i) {
        const double dist = point.distanceTo(evalPoint(candidates[i]));
        if (dist < best) {
            best = dist;
            result = candidates[i];
        }
    }
    pointOnCurve.setParameter(result);
}

DnGePoint3d DnGeImpEllipArc3d::closestPointTo(const DnGePoint3d& point, const DnGeTol& tol) const
{
    DnGeImpPointOnCurve3d poc;
    getClosestPointTo(point, poc, tol);
    return poc.point();
}

// Curves --------------------------------------------------------------------------------------

void DnGeImpEllipArc3d::getClosestPointTo(const DnGeImpCurve3d& curve, DnGeImpPointOnCurve3d& pointOnThis,
                                          DnGeImpPointOnCurve3d& pointOnOther, const DnGeTol& tol) const
{
    // The kind test is what makes the static_cast in each branch valid, so test and cast must stay
    // matched.
    if (curve.isKindOf(DnGeEntityId::kLinearEnt3d, false)) {
        closestPointsToLine(static_cast<const DnGeImpLinearEnt3d&>(curve), pointOnThis, pointOnOther, tol);
    } else if (curve.isKindOf(DnGeEntityId::kEllipArc3d, false)) {
        closestPointsToCircle(static_cast<const DnGeImpEllipArc3d&>(curve), pointOnThis, pointOnOther, tol);
    } else {
        // The call is turned round and the two outputs are swapped with it, so pointOnThis still
        // receives the point on this arc.
        curve.getClosestPointTo(*this, pointOnOther, pointOnThis, tol);
    }
}

// Gathers candidate pairs and keeps the nearest: stationary points for a line that cuts the arc's
// plane, a closed form for a parallel one, then the ends of the arc and the finite ends of the
// line. A parallel line whose projection crosses the arc returns early.
void DnGeImpEllipArc3d::closestPointsToLine(const DnGeImpLinearEnt3d& line, DnGeImpPointOnCurve3d& pointOnThis,
                                            DnGeImpPointOnCurve3d& pointOnLine, const DnGeTol& tol) const
{
    pointOnThis.setCurve(this);
    pointOnLine.setCurve(&line);
    const double tolP = tol.equalPoint();
    const DnGePoint3d o = line.evalPoint(0.0);
    // The direction is used at its stored length, so line parameters count multiples of it rather
    // than distances.
    const DnGeVector3d dir = line.rawDirection();
    const double dd = dir.dotProduct(dir);
    const DnGeImpInterval& range = line.interval();
    const double lo = range.isBoundedBelow() ? range.lowerBound() : -kUnboundedLineEnd;
    const double hi = range.isBoundedAbove() ? range.upperBound() : kUnboundedLineEnd;
    const DnGeVector3d n = normal().normal(gDnGeDefaultTol);

    // If no candidate comes nearer than this, the arc's start and line parameter 0 are returned.
    double best = kUnboundedLineCheck;
    double bestT = m_startParam, bestS = 0.0;
    const auto offer = [&](double t, double s, double dist) {
        if (dist < best) {
            best = dist;
            bestT = t;
            bestS = s;
        }
    };
    // Dividing by the squared length gives the parameter of the perpendicular foot: with o at the
    // origin and dir (2,0,0), the point (3,1,0) gives 6/4 = 1.5, and o + dir * 1.5 is (3,0,0). A
    // line without direction answers 0.
    const auto lineParam = [&](const DnGePoint3d& x) { return dd > 0.0 ? (x - o).dotProduct(dir) / dd : 0.0; };
    // Candidates on the arc measured against the unbounded line; only feet within the line's
    // range count.
    const auto offerArcPoint = [&](double t) {
        const DnGePoint3d x = evalPoint(t);
        const double s = lineParam(x);
        if (s < lo || s > hi)
            return;
        offer(t, s, x.distanceTo(o + dir * s));
    };
    // The foot comes from the line's own closest-point routine here, without the range test that
    // offerArcPoint applies.
    const auto offerEnds = [&]() {
        for (double t : {m_startParam, m_endParam}) {
            DnGeImpPointOnCurve3d foot;
            line.getClosestPointTo(evalPoint(t), foot, gDnGeDefaultTol);
            offer(t, foot.parameter(), evalPoint(t).distanceTo(foot.point()));
        }
    };

    if (std::fabs(dir.dotProduct(n)) >= tolP) {
        // The stationary search needs a unit direction, since perp removes the part along it
        // without dividing by its length. With a positive tolerance the test above rules out a
        // zero dd.
        const DnGeVector3d unit = dir / std::sqrt(dd);
        const NmVector candidates = stationaryParams(*this, o, unit, m_startParam, m_endParam, kLineSearchPieces);
        for (int i = 0; i < candidates.size(); ++i)
            offerArcPoint(candidates[i]);
    } else if (dd > 0.0) {
        // The line runs parallel to the arc's plane: the projected line meets the ellipse, or
        // passes it beside the semi-diameter whose tangent it parallels.
        const double a = m_majorRadius;
        const double b = m_minorRadius;
        const double p = m_majorAxis.dotProduct(dir);
        const double q = m_minorAxis.dotProduct(dir);
        // The direction conjugate to the line: at the ellipse point (xi, eta) the tangent is
        // parallel to (p, q). Dividing by scale puts that point on the ellipse. For radii 2 and 1
        // and a line along the major axis, xi = 0, eta = 1/4 and scale = 1/4, so m is the end of
        // the minor axis.
        double xi = -q / (b * b);
        double eta = p / (a * a);
        const double scale = std::sqrt(xi * xi / (a * a) + eta * eta / (b * b));
        xi /= scale;
        eta /= scale;
        const DnGeVector3d m = m_majorAxis * xi + m_minorAxis * eta;
        // Solves o - centre = k m + s2 dir within the plane. solve leaves the answer in rhs: k
        // tells how far out along m the projected line passes, and the line reaches that place at
        // parameter -s2.
        NmMatrix system(2, 2);
        system(0, 0) = xi;
        system(0, 1) = p;
        system(1, 0) = eta;
        system(1, 1) = q;
        NmVector rhs(2);
        rhs[0] = m_majorAxis.dotProduct(o - m_center);
        rhs[1] = m_minorAxis.dotProduct(o - m_center);
        const double planeDistance = std::fabs(n.dotProduct(o - m_center));
        if (std::isfinite(scale) && scale > 0.0 && solve(system, rhs, tolP)) {
            double k = rhs[0];
            const double s2 = rhs[1];
            if (k > 1.0 - tolP)
                k = std::fmin(k, 1.0);
            if (k < tolP - 1.0)
                k = std::fmax(k, -1.0);
            bool accepted = false;
            double acceptedT = 0.0, acceptedS = 0.0;
            if (std::fabs(k) < 1.0) {
                // Half the chord, in multiples of dir. With radii 2 and 1, dir along the major
                // axis at unit length and k = 0.6, h is sqrt(4 - 0.36 * 4) = 1.6, and the point
                // (1.6, 0.6) is on the ellipse. The fmax keeps rounding near a tangent from giving
                // a negative root.
                const double h =
                    std::sqrt(std::fmax(0.0, (a * a * b * b - xi * k * xi * k * b * b - eta * k * eta * k * a * a) /
                                                 (p * p * b * b + q * q * a * a)));
                const DnGePoint3d centre = m_center + m * k;
                const DnGePoint3d xs[2] = {centre - dir * h, centre + dir * h};
                // Same order as xs, measured from the chord's middle at -s2. If o projects to (-3,
                // 0.6) in that example, s2 is -3 and the crossings are at 1.4 and 4.6.
                const double ss[2] = {-s2 - h, h - s2};
                // Both crossings are equally near, at the distance between line and plane, so the
                // first one inside both ranges will do.
                for (int i = 0; i < 2 && !accepted; ++i) {
                    const double t = paramOf(xs[i], gDnGeDefaultTol);
                    if (t >= m_startParam && t <= m_endParam && ss[i] >= lo && ss[i] <= hi) {
                        accepted = true;
                        acceptedT = t;
                        acceptedS = ss[i];
                    }
                }
            }
            if (accepted && planeDistance <= kFarParallelLine) {
                setPair(pointOnThis, this, acceptedT);
                setPair(pointOnLine, &line, acceptedS);
                return;
            }
            // For a very distant line the crossing becomes the standing best instead of the final
            // answer, and the candidates below can still replace it.
            if (accepted) {
                best = planeDistance;
                bestT = acceptedT;
                bestS = acceptedS;
            }
        }
        // The points whose tangent parallels the line are the in-plane extremes of the
        // distance; with the ends they complete the candidates when the projection misses.
        for (const DnGePoint3d& x : {m_center + m, m_center - m}) {
            const double t = paramOf(x, gDnGeDefaultTol);
            if (t >= m_startParam && t <= m_endParam)
                offerArcPoint(t);
        }
    }
    offerEnds();
    if (range.isBoundedBelow() || range.isBoundedAbove()) {
        for (double s : {lo, hi}) {
            if (std::fabs(s) >= kUnboundedLineCheck)
                continue;
            DnGeImpPointOnCurve3d onArc;
            const DnGePoint3d x = line.evalPoint(s);
            getClosestPointTo(x, onArc, tol);
            offer(onArc.parameter(), s, onArc.point().distanceTo(x));
        }
    }
    setPair(pointOnThis, this, bestT);
    setPair(pointOnLine, &line, bestS);
}

// The closest pair among the projections of each arc's ends onto the other arc.
static void closestPairAtArcEnds(const DnGeImpEllipArc3d& arc1, const DnGeImpEllipArc3d& arc2, double& t1, double& t2,
                                 const DnGeTol& tol)
{
    // A negative value marks that no pair has been measured yet, so the first one is taken
    // whatever its distance.
    double best = -1.0;
    for (int side = 0; side < 2; ++side) {
        const DnGeImpEllipArc3d& from = side == 0 ? arc1 : arc2;
        const DnGeImpEllipArc3d& onto = side == 0 ? arc2 : arc1;
        for (double t : {from.startParam(), from.endParam()}) {
            const DnGePoint3d p = from.evalPoint(t);
            DnGeImpPointOnCurve3d poc;
            onto.getClosestPointTo(p, poc, tol);
            const double dist = poc.point().distanceTo(p);
            if (best < 0.0 || dist < best) {
                best = dist;
                // t1 belongs to arc1 and t2 to arc2 on both passes, although the projected end and
                // its foot change roles.
                t1 = side == 0 ? t : poc.parameter();
                t2 = side == 0 ? poc.parameter() : t;
            }
        }
    }
}

void DnGeImpEllipArc3d::closestPointsToCircle(const DnGeImpEllipArc3d& other, DnGeImpPointOnCurve3d& pointOnThis,
                                              DnGeImpPointOnCurve3d& pointOnOther, const DnGeTol& tol) const
{
    DnGeImpPlanarEnt plane1, plane2;
    getPlane(plane1);
    other.getPlane(plane2);
    if (!isCircular(tol) || !other.isCircular(tol) || !plane1.isCoplanarTo(plane2, tol)) {
        // The qualified name calls the base class body directly. A plain virtual call would come
        // back through this class's own dispatch.
        DnGeImpCurve3d::getClosestPointTo(other, pointOnThis, pointOnOther, tol);
        return;
    }
    double t1 = m_startParam, t2 = other.m_startParam;
    bool found = false;
    // Circles about one centre have no line of centres to work along. Their gap is the same at
    // every shared angle, so the projected arc ends settle the pair.
    if (!m_center.isEqualTo(other.m_center, tol)) {
        // The copies are opened to full turns so that crossings of the whole circles are found
        // first. Whether these lie on the two arcs is tested afterwards.
        DnGeImpEllipArc3d full1(*this), full2(other);
        full1.setAngles(m_startParam + m_angleOffset, m_startParam + m_angleOffset + kDnGeTwoPi, false);
        full2.setAngles(other.m_startParam + other.m_angleOffset, other.m_startParam + other.m_angleOffset + kDnGeTwoPi,
                        false);
        int count = 0;
        DnGePoint3d p[2];
        bool tangent = false;
        DnGePoint3d q[2];
        // Circles that do not meet are nearest along their line of centres. The facing points are
        // tried first, and one that falls inside the other circle is moved to the opposite side.
        // With centres at 0 and 1 and radii 5 and 2, p is at 5, and q moves from -1 to 3, leaving
        // the gap of 2.
        if (!full1.intersectCircle(full2, count, p[0], p[1], tangent, tol)) {
            const DnGeVector3d u = (other.m_center - m_center).normal(gDnGeDefaultTol);
            const double a1 = std::fabs(m_majorRadius), a2 = std::fabs(other.m_majorRadius);
            p[0] = m_center + u * a1;
            if (other.isInsideFullEllipse(p[0], tol))
                p[0] = m_center - u * a1;
            q[0] = other.m_center - u * a2;
            if (isInsideFullEllipse(q[0], tol))
                q[0] = other.m_center + u * a2;
            count = 1;
        } else {
            // Where the circles cross, one point serves both and the distance is zero.
            q[0] = p[0];
            q[1] = p[1];
        }
        for (int i = 0; i < count && !found; ++i) {
            if (isWithinInterval(p[i], tol) && other.isWithinInterval(q[i], tol)) {
                t1 = paramOf(p[i], gDnGeDefaultTol);
                t2 = other.paramOf(q[i], gDnGeDefaultTol);
                found = true;
            }
        }
    }
    // Reached for a common centre, or when no pair of the full circles lies on both arcs.
    if (!found)
        closestPairAtArcEnds(*this, other, t1, t2, tol);
    setPair(pointOnThis, this, t1);
    setPair(pointOnOther, &other, t2);
}

// Normal point ---------------------------------------------------------------------------------

bool DnGeImpEllipArc3d::getNormalPoint(const DnGePoint3d& point, DnGeImpPointOnCurve3d& pointOnCurve,
                                       const DnGeTol& tol) const
{
    if (!isCircular(tol))
        return DnGeImpCurve3d::getNormalPoint(point, pointOnCurve, tol);
    DnGeImpPlanarEnt plane;
    getPlane(plane);
    // The centre is refused because every radius passes through it and no single direction can be
    // chosen. On this and the later failure pointOnCurve is left as it was.
    if (!plane.isOn(point, tol) || point.isEqualTo(m_center, tol))
        return false;
    const DnGeVector3d u = (point - m_center).normal(gDnGeDefaultTol) * m_majorRadius;
    // pointOnCurve is input as well as output: its point on entry picks between two valid answers,
    // so it has to be read before anything is written to it.
    const DnGePoint3d hint = pointOnCurve.point();
    const DnGePoint3d q[2] = {m_center + u, m_center - u};
    bool qualifies[2];
    double t[2];
    for (int i = 0; i < 2; ++i) {
        t[i] = paramOf(q[i], gDnGeDefaultTol);
        // The comparison with the end points keeps a foot that rounding has put just outside the
        // parameter range.
        qualifies[i] = shiftIntoRange(m_startParam, m_endParam, t[i], 0.0) || q[i].isEqualTo(startPoint(), tol) ||
                       q[i].isEqualTo(endPoint(), tol);
    }
    int winner = -1;
    // When both qualify, q[0] needs to be strictly nearer to the hint, so a tie goes to q[1].
    if (qualifies[0] && (!qualifies[1] || q[0].distanceTo(hint) < q[1].distanceTo(hint)))
        winner = 0;
    else if (qualifies[1])
        winner = 1;
    if (winner < 0)
        return false;
    pointOnCurve.setCurve(this);
    pointOnCurve.setParameterAndPoint(t[winner], q[winner]);
    return true;
}
