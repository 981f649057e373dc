// Intersections of the elliptical arc with planes, lines and circles in closed form, the
// result kinds it reports, and the self-intersections of its offsets.

#include <cmath>

#include "geometry/curves/arc/DnGeEllipArcConstants.h"
#include "geometry/curves/arc/DnGeImpEllipArc3d.h"
#include "geometry/curves/intersection/DnGeCurveCurveIntResults.h"
#include "geometry/kernel/DnGeImpLinearEnt3d.h"
#include "geometry/kernel/DnGeImpPlanarEnt.h"
#include "geometry/kernel/DnGeMath.h"

namespace {

// A plane whose normal has no component along the arc's plane cannot cut it.
constexpr double kParallelPlanes = 1e-15;
// Beyond this normalised height the plane is taken to touch the ellipse at its nearest point.
constexpr double kTouchingHeight = 0.99;

// The z values are compared with exact zero, so an arc that is off by the smallest amount takes
// the full spatial tests. When this holds, callers skip the on-curve check and test just the
// interval.
bool inXYPlane(const DnGePoint3d& p, const DnGeVector3d& a, const DnGeVector3d& b)
{
    return p.z == 0.0 && a.z == 0.0 && b.z == 0.0;
}

} // namespace

// Writing the ellipse as centre + a cos t + b sin t turns the plane equation into alpha cos t +
// beta sin t + rho = 0, which is solved without iteration. Callers should read p1 and p2 only up
// to count: p1 is left as it was when nothing is found, and p2 may hold a copy of p1 after a
// touch.
bool DnGeImpEllipArc3d::intersectPlane(const DnGeImpPlanarEnt& plane, int& count, DnGePoint3d& p1, DnGePoint3d& p2,
                                       bool& tangent, const DnGeTol& tol) const
{
    count = 0;
    tangent = false;
    const DnGeVector3d n = plane.normal();
    const DnGePoint3d q = plane.pointOnPlane();
    const DnGeVector3d a = m_majorAxis * m_majorRadius;
    const DnGeVector3d b = m_minorAxis * m_minorRadius;
    double alpha = n.dotProduct(a);
    double beta = n.dotProduct(b);
    double rho = n.dotProduct(m_center - q);
    double m = std::sqrt(alpha * alpha + beta * beta);
    // The negated comparison also turns away a NaN, which a plain less-than test would let through
    // to the divisions below.
    if (!(m >= kParallelPlanes))
        return false;
    // Giving m the sign of rho makes the normalised height zero or positive, so the tests below
    // need one side only. After the division alpha and beta form a unit vector, and rho above 1
    // means the plane passes the ellipse by.
    if (rho < 0.0)
        m = -m;
    rho /= m;
    alpha /= m;
    beta /= m;

    DnGePoint3d candidates[2];
    bool touching = false;
    if (rho > kTouchingHeight) {
        // The point of the ellipse nearest the plane lies at the angle whose cosine and sine are
        // -alpha and -beta. y is its projection on the plane, so comparing the two measures the
        // gap in real distance, not in normalised height.
        const DnGePoint3d x = m_center - a * alpha - b * beta;
        const DnGePoint3d y = x + n * n.dotProduct(q - x);
        if (x.isEqualTo(y, tol)) {
            touching = true;
            candidates[0] = candidates[1] = x;
        }
    }
    if (!touching) {
        // Circle of radius 5 about the origin, major axis along x, cut by the plane x = 3: rho is
        // 0.6, alpha is -1 and sigma is 0.8, which gives (3, 4) and (3, -4). For rho above 1 both
        // candidates fall on the nearest point.
        const double sigma = rho <= 1.0 ? std::sqrt(1.0 - rho * rho) : 0.0;
        const double kappa = std::fmin(rho, 1.0);
        const double u0 = -alpha * kappa, v0 = -beta * kappa;
        candidates[0] = m_center + a * (u0 + sigma * beta) + b * (v0 - sigma * alpha);
        candidates[1] = m_center + a * (u0 - sigma * beta) + b * (v0 + sigma * alpha);
    }
    for (const DnGePoint3d& c : candidates) {
        if (!isWithinInterval(c, tol))
            continue;
        // Up to height 1 the candidates already meet the plane, exactly or within tolerance, so
        // its bounds decide. Above 1 they stop short of it, and the point must pass the plane's
        // own on-test.
        if (rho <= 1.0 ? !plane.isWithinBounds(c, tol) : !plane.isOn(c, tol))
            continue;
        if (count == 0)
            p1 = c;
        else
            p2 = c;
        ++count;
    }
    if (count >= 1) {
        // The candidates are compared, not the accepted points, so an arc that keeps one of two
        // separate crossings is not reported as tangent. A double touch was counted twice in the
        // loop and is brought back to one here.
        tangent = candidates[0].isEqualTo(candidates[1], tol);
        if (tangent)
            count = 1;
    }
    // This is reached when the touch point lies outside the arc's sweep or the plane's bounds. The
    // tangent flag stays false for an end point found this way.
    if (touching && count == 0) {
        // The ellipse only grazes the plane: an end point on the plane still counts.
        for (const DnGePoint3d& end : {startPoint(), endPoint()}) {
            if (plane.closestPointTo(end, tol).isEqualTo(end, tol)) {
                p1 = end;
                count = 1;
                break;
            }
        }
    }
    return count > 0;
}

// The line is replaced by a plane that contains it, intersectPlane does the solving, and the
// points that are not on the line are dropped afterwards. That last filter matters in space, where
// the plane may cut the ellipse at points the line passes above or below.
bool DnGeImpEllipArc3d::intersectLine(const DnGeImpLinearEnt3d& line, int& count, DnGePoint3d& p1, DnGePoint3d& p2,
                                      bool& tangent, const DnGeTol& tol) const
{
    count = 0;
    tangent = false;
    const DnGePoint3d p0 = line.point3d();
    const DnGeVector3d d = line.direction();
    const bool flat = p0.z == 0.0 && d.z == 0.0 && inXYPlane(m_center, m_majorAxis, m_minorAxis);
    DnGeVector3d n;
    if (flat) {
        // Within the XY plane a quarter turn of the direction gives the normal of the upright
        // plane through the line.
        n.set(-d.y, d.x, 0.0);
    } else {
        n = normal();
        if (!n.isParallelTo(d, tol)) {
            // Crossing the direction with the arc's normal gives a plane that holds the line and
            // stands square to the arc's plane. For a line parallel to the normal this product
            // vanishes, so the centre supplies the second direction instead.
            n = d.crossProduct(n);
        } else {
            // A line along the axis of the ellipse meets it nowhere.
            const DnGeImpLinearEnt3d unbounded(p0, d, false, false);
            if (unbounded.isOn(m_center, tol))
                return false;
            n = d.crossProduct(p0 - m_center);
        }
    }
    // A line without a usable direction ends here, before a plane is built from a null normal.
    if (n.isZeroLength(gDnGeDefaultTol))
        return false;
    const DnGeImpPlanarEnt plane(p0, n);
    DnGePoint3d c1, c2;
    int found = 0;
    intersectPlane(plane, found, c1, c2, tangent, tol);
    const DnGeTol defaultTol;
    // Take radius 5, a line at distance 4.999 from the centre and a tolerance of 0.01. The nearest
    // point is 0.001 off the line, so one touch comes back, although the line really crosses about
    // 0.1 to either side of it. The second result is taken only if it has more points.
    if (tangent && tol.equalPoint() > defaultTol.equalPoint()) {
        // A loose tolerance merges two near crossings into one touch; the default one may not.
        DnGePoint3d e1, e2;
        int again = 0;
        bool tangentAgain = false;
        intersectPlane(plane, again, e1, e2, tangentAgain, defaultTol);
        if (again > found) {
            found = again;
            c1 = e1;
            c2 = e2;
            tangent = tangentAgain;
        }
    }
    for (int i = 0; i < found; ++i) {
        const DnGePoint3d& c = i == 0 ? c1 : c2;
        if (flat ? !line.isWithinInterval(c, tol) : !line.isOn(c, tol))
            continue;
        if (count == 0)
            p1 = c;
        else
            p2 = c;
        ++count;
    }
    return count > 0;
}

// Both arcs have to be circular, since the equations use the major radius alone; intersectWith
// checks this before calling. Separate centres are solved through one plane, a shared centre
// through overlaps and then the line where the two planes meet.
bool DnGeImpEllipArc3d::intersectCircle(const DnGeImpEllipArc3d& other, int& count, DnGePoint3d& p1, DnGePoint3d& p2,
                                        bool& tangent, const DnGeTol& tol) const
{
    count = 0;
    tangent = false;
    const double tolP = tol.equalPoint();
    const auto hasRadius = [tolP](const DnGeImpEllipArc3d& arc) {
        return std::fabs(arc.m_majorRadius) >= tolP || std::fabs(arc.m_minorRadius) >= tolP;
    };
    if (!hasRadius(*this) || !hasRadius(other))
        return false;
    const bool flat = inXYPlane(m_center, m_majorAxis, m_minorAxis) &&
                      inXYPlane(other.m_center, other.m_majorAxis, other.m_minorAxis);
    const double a1 = m_majorRadius;
    const double a2 = other.m_majorRadius;

    if (!m_center.isEqualTo(other.m_center, tol)) {
        const DnGeVector3d k1 = m_center.asVector();
        const DnGeVector3d k2 = other.m_center.asVector();
        const DnGeVector3d c = (k2 - k1) * 2.0;
        // Subtracting the two sphere equations cancels the squared terms and leaves a plane that
        // holds every common point. With radii of 5 and centres at x = 0 and x = 8 it is 16x - 64
        // = 0, so x = 4 and the circles meet at (4, 3) and (4, -3).
        const DnGeImpPlanarEnt radical(c.x, c.y, c.z, k1.dotProduct(k1) - k2.dotProduct(k2) + a2 * a2 - a1 * a1);
        DnGePoint3d c1, c2;
        int found = 0;
        intersectPlane(radical, found, c1, c2, tangent, tol);
        for (int i = 0; i < found; ++i) {
            const DnGePoint3d& x = i == 0 ? c1 : c2;
            // A point of this circle on that plane is also at the right distance from the other
            // centre. In the flat case only the other arc's sweep is left to check, while in space
            // the point may still be off the other circle's plane.
            if (flat ? !other.isWithinInterval(x, tol) : !other.isOn(x, tol))
                continue;
            if (count == 0)
                p1 = x;
            else
                p2 = x;
            ++count;
        }
        // The touch was found on this arc but refused by the other one. An end of the other arc
        // that lies on the radical plane is then taken in its place, much as intersectPlane does
        // with its own ends.
        if (tangent && count == 0) {
            for (const DnGePoint3d& end : {other.startPoint(), other.endPoint()}) {
                if (radical.closestPointTo(end, tol).isEqualTo(end, tol)) {
                    p1 = end;
                    count = 1;
                    break;
                }
            }
        }
        return count > 0;
    }

    // Circles about one centre with different radii, say 5 and 6, lie on nested spheres and cannot
    // meet in whatever planes they are. Comparing points rather than radii applies the point
    // tolerance.
    if (!(m_center + m_majorAxis * a1).isEqualTo(m_center + m_majorAxis * a2, tol))
        return false;
    // One circle: the touching ends of the overlaps; circles of one radius in two planes meet
    // on the line where the planes cross.
    DnGeCurveCurveIntResults overlaps;
    findOverlaps(*this, other, overlaps, tol);
    // The loop stops at two because there are just two output points, however many the overlap
    // search returns.
    for (int i = 0; i < overlaps.numIntersections() && count < 2; ++i) {
        if (count == 0)
            p1 = overlaps.pointAt(i);
        else
            p2 = overlaps.pointAt(i);
        ++count;
    }
    tangent = false;
    if (count > 0 || flat)
        return count > 0;
    DnGeImpPlanarEnt plane1, plane2;
    getPlane(plane1);
    other.getPlane(plane2);
    if (plane1.isCoplanarTo(plane2, tol))
        return false;
    DnGeImpLinearEnt3d meet;
    if (!plane1.intersectWith(plane2, meet, tol))
        return false;
    // Both planes contain the common centre, so their meeting line runs through it and crosses
    // each full circle one radius away on either side. Each point must still lie within both
    // sweeps.
    const DnGeVector3d u = meet.direction() * a1;
    for (const DnGePoint3d& x : {m_center + u, m_center - u}) {
        if (!isWithinInterval(x, tol) || !other.isOn(x, tol))
            continue;
        if (count == 0)
            p1 = x;
        else
            p2 = x;
        ++count;
    }
    return count > 0;
}

// Closed forms serve lines and pairs of circles. They find the points first, then each point gets
// its parameter on both curves and a kind for each curve that tells how the two pass one another
// as seen along planeNormal.
bool DnGeImpEllipArc3d::intersectWith(const DnGeImpCurve3d& curve, const DnGeVector3d& planeNormal,
                                      DnGeCurveCurveIntResults& results, const DnGeTol& tol) const
{
    const bool orient = normal().dotProduct(planeNormal) > 0.0;
    results.clear();
    const double tolP = tol.equalPoint();
    const DnGeVector3d a = m_majorAxis * m_majorRadius;
    const DnGeVector3d b = m_minorAxis * m_minorRadius;
    // This is the derivative of the arc by its parameter, left at its natural length because the
    // tests below use the sign of its products alone.
    const auto tangentAt = [&](double t) {
        const double theta = normalizeAngle(t + m_angleOffset);
        return b * std::cos(theta) - a * std::sin(theta);
    };

    if (curve.isKindOf(DnGeEntityId::kLinearEnt3d, false)) {
        const auto& line = static_cast<const DnGeImpLinearEnt3d&>(curve);
        int count = 0;
        DnGePoint3d p[2];
        bool tangent = false;
        const bool found = intersectLine(line, count, p[0], p[1], tangent, tol);
        const DnGeVector3d dir = line.rawDirection();
        for (int i = 0; i < count; ++i) {
            const double t1 = paramOf(p[i], tol);
            const double t2 = line.paramOf(p[i], tol);
            const DnGeVector3d t = tangentAt(t1);
            int kindArc = 0, kindLine = 0;
            if (!tangent) {
                // An arc heading along +y met by a line heading along -x gives a cross product
                // along +z, so with planeNormal +z the line goes to the left. The line's kind is
                // the mirror image, since the arc then crosses it to the right.
                const bool left = t.crossProduct(dir).dotProduct(planeNormal) > 0.0;
                kindArc = left ? kDnGeKindCrossLeft : kDnGeKindCrossRight;
                kindLine = left ? kDnGeKindCrossRight : kDnGeKindCrossLeft;
            } else {
                // At a touch the cross product carries no usable sign, so the kinds come from
                // whether the directions agree and which way the arc turns about planeNormal.
                // Equal directions with orient true give Same for the arc and Opposite for the
                // line.
                kindArc = ((t.dotProduct(dir) > 0.0) != orient) ? kDnGeKindTangentOpposite : kDnGeKindTangentSame;
                kindLine = orient ? kDnGeKindTangentOpposite : kDnGeKindTangentSame;
            }
            results.appendIntersection(p[i], t1, t2, kindArc, kindLine, tolP);
        }
        return found;
    }

    if (curve.isKindOf(DnGeEntityId::kEllipArc3d, false)) {
        const auto& other = static_cast<const DnGeImpEllipArc3d&>(curve);
        if (isCircular(tol) && other.isCircular(tol)) {
            // Circles about one centre can share whole stretches, which two points cannot express,
            // so findOverlaps fills the results directly.
            if (m_center.isEqualTo(other.m_center, tol))
                return findOverlaps(*this, other, results, tol);
            int count = 0;
            DnGePoint3d p[2];
            bool tangent = false;
            const bool found = intersectCircle(other, count, p[0], p[1], tangent, tol);
            const DnGeVector3d oa = other.m_majorAxis * other.m_majorRadius;
            const DnGeVector3d ob = other.m_minorAxis * other.m_minorRadius;
            for (int i = 0; i < count; ++i) {
                const double t1 = paramOf(p[i], tol);
                const double t2 = other.paramOf(p[i], tol);
                int kindThis = 0, kindOther = 0;
                if (!tangent) {
                    const double theta2 = normalizeAngle(t2 + other.m_angleOffset);
                    const DnGeVector3d tOther = ob * std::cos(theta2) - oa * std::sin(theta2);
                    const bool left = tangentAt(t1).crossProduct(tOther).dotProduct(planeNormal) > 0.0;
                    kindThis = left ? kDnGeKindCrossLeft : kDnGeKindCrossRight;
                    kindOther = left ? kDnGeKindCrossRight : kDnGeKindCrossLeft;
                } else {
                    // With both normals along planeNormal, a circle of radius 2 touching one of
                    // radius 5 from inside has its centre within the larger one, while the larger
                    // centre is 3 away and outside the small one. The small circle as other gets
                    // Same, and this one gets Opposite. Touching from outside gives Opposite for
                    // both.
                    const bool otherInside = isInsideFullEllipse(other.m_center, tol);
                    const bool thisInside = other.isInsideFullEllipse(m_center, tol);
                    const bool otherOrient = other.normal().dotProduct(planeNormal) > 0.0;
                    kindOther = otherInside == orient ? kDnGeKindTangentSame : kDnGeKindTangentOpposite;
                    kindThis = thisInside == otherOrient ? kDnGeKindTangentSame : kDnGeKindTangentOpposite;
                }
                results.appendIntersection(p[i], t1, t2, kindThis, kindOther, tolP);
            }
            return found;
        }
    }

    // No closed form: the other curve may have one; otherwise the generic intersection.
    if (!results.isSwapped()) {
        results.toggleSwapped();
        const bool found = curve.intersectWith(*this, planeNormal, results, tol);
        results.toggleSwapped();
        return found;
    }
    return DnGeImpCurve3d::intersectWith(curve, planeNormal, results, tol);
}

// Pairs of angles whose offset points coincide, from the closed form of the offset ellipse's
// cusps and self-crossings (valid for a zero angle offset).
bool DnGeImpEllipArc3d::getOffsetSelfIntersections(DnGeCurveCurveIntResults& results, const DnGeVector3d& planeNormal,
                                                   double distance, const DnGeTol& tol) const
{
    results.clear();
    if (isCircular(tol))
        return false;
    // With the major axis along x, the minor along y and planeNormal along z the product is
    // -distance, so a positive distance goes on. That is the inward side; an outward offset of an
    // ellipse does not cross itself, and a zero distance is turned away too.
    if (planeNormal.crossProduct(m_minorAxis).dotProduct(m_majorAxis) * distance >= 0.0)
        return false;
    const double a = m_majorRadius;
    const double b = m_minorRadius;
    const double d = distance;
    const double ad = std::fabs(d);
    // The squared difference of the radii is the divisor of both formulas below. A NaN distance
    // passes the sign test above and is caught here.
    if (!(std::fabs(a * a - b * b) > 0.0) || !std::isfinite(d))
        return false;

    double pairs[4][2];
    int numPairs = 0;
    // When the distance equals the minor radius, the offsets of both minor-axis ends fall on the
    // centre, giving one pair a half turn apart.
    if ((m_center + m_minorAxis * (ad - b)).isEqualTo(m_center - m_minorAxis * (ad - b), tol)) {
        pairs[numPairs][0] = 0.5 * kDnGePi;
        pairs[numPairs++][1] = 1.5 * kDnGePi;
    } else {
        // These pairs mirror each other across the major axis, and their offset points meet on it.
        // For radii 5 and 3 and distance 2, r is 5/16, the cosine about 0.932 and phi about 0.372.
        // At distances of 1.8 (b * b / a) or less the cosine reaches 1 and no crossing exists.
        const double r = (b * b - d * d) / (a * a - b * b);
        if (r > 0.0 && std::sqrt(r) * a / b < 1.0) {
            const double phi = std::acos(std::sqrt(r) * a / b);
            pairs[numPairs][0] = kDnGeTwoPi - phi;
            pairs[numPairs++][1] = phi;
            pairs[numPairs][0] = kDnGePi - phi;
            pairs[numPairs++][1] = kDnGePi + phi;
        }
    }
    if ((m_center + m_majorAxis * (ad - a)).isEqualTo(m_center - m_majorAxis * (ad - a), tol)) {
        pairs[numPairs][0] = 0.0;
        pairs[numPairs++][1] = kDnGePi;
    } else {
        // The same idea across the minor axis, for distances beyond the major radius when that is
        // the larger one. Radii 5 and 3 with distance 6 give r = 11/16, a sine of about 0.497 and
        // phi of about 0.521.
        const double r = (d * d - a * a) / (a * a - b * b);
        if (r > 0.0 && std::sqrt(r) * b / a < 1.0) {
            const double phi = std::asin(std::sqrt(r) * b / a);
            pairs[numPairs][0] = phi;
            pairs[numPairs++][1] = kDnGePi - phi;
            pairs[numPairs][0] = kDnGePi + phi;
            pairs[numPairs++][1] = kDnGeTwoPi - phi;
        }
    }
    const DnGeVector3d n = normal();
    for (int i = 0; i < numPairs; ++i) {
        double phi1 = pairs[i][0];
        double phi2 = pairs[i][1];
        DnGeArray<DnGeVector3d> d1;
        const DnGePoint3d p1 = evalPoint(phi1, 1, d1);
        if (d1.length() < 1)
            continue;
        // One offset point is enough, because the partner angle leads to the same place. The unit
        // vector is the normal crossed with the tangent, so the absolute distance is used and the
        // side was settled by the sign test above.
        const DnGePoint3d q = p1 + n.crossProduct(d1[0]).normal(gDnGeDefaultTol) * ad;
        const DnGePoint3d p2 = evalPoint(phi2);
        // Both source points must belong to this arc, for a partial arc may contain one half of a
        // pair and then has no crossing there. Equal points would describe a single spot, not two
        // branches.
        if (!isWithinInterval(p1, tol) || !isWithinInterval(p2, tol) || p1.isEqualTo(p2, tol))
            continue;
        fitToArc(phi1);
        fitToArc(phi2);
        // The two axis cases add one pair each and the general cases add two, so a lone pair marks
        // the offset whose branches meet at the centre.
        const bool cusp = numPairs < 2;
        results.appendIntersection(q, phi1, phi2, cusp ? kDnGeKindTangentOpposite : kDnGeKindCrossLeft,
                                   cusp ? kDnGeKindTangentOpposite : kDnGeKindCrossRight, tol.equalPoint());
    }
    return results.numIntersections() > 0;
}
