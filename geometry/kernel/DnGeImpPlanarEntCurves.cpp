// Operations of the planar entity that stand on lines: boundary lines, intersections with
// lines and other planar entities, and closest points to curves and surfaces.

#include <cmath>
#include <limits>

#include "geometry/kernel/DnGeImpLinearEnt3d.h"
#include "geometry/kernel/DnGeImpPlanarEnt.h"
#include "geometry/kernel/DnGeImpPointOnCurve3d.h"
#include "geometry/kernel/DnGeImpPointOnSurface.h"

namespace {

// A divisor no larger than this in magnitude counts as zero, and the intersection reports failure
// instead of dividing by it.
constexpr double kSmallestNormal = 2.2250738585072014e-308;
constexpr double kNoValue = std::numeric_limits<double>::quiet_NaN();
// NaN compares unequal even to itself, so callers must detect this answer with an isnan test
// rather than by comparison.
constexpr DnGePoint3d kNoPoint{kNoValue, kNoValue, kNoValue};

// Stack storage for four sides plus the pointer array getBoundaryCurves expects. That call nulls
// the pointers of absent sides while storage keeps owning the lines. The pointers refer to this
// instance's own storage, so it must not be copied.
struct BoundaryLines {
    DnGeImpLinearEnt3d storage[4];
    DnGeImpLinearEnt3d* lines[4] = {&storage[0], &storage[1], &storage[2], &storage[3]};
};

// The copy starts without links, so the notification from makeUnbounded reaches no dependents and
// the source keeps its limits.
DnGeImpPlanarEnt unboundedCopy(const DnGeImpPlanarEnt& plane)
{
    DnGeImpPlanarEnt copy(plane);
    copy.makeUnbounded();
    return copy;
}

} // namespace

// Bounds play no part, and a line lying in the plane counts as parallel as well.
bool DnGeImpPlanarEnt::isParallelTo(const DnGeImpLinearEnt3d& line, const DnGeTol& tol) const
{
    return normal().isPerpendicularTo(line.rawDirection(), tol);
}

// On entry a null pointer means the side is not wanted; on return null means it is not available.
// Sides 2 and 3 are reversed so that the four run head to tail around uAxis x vAxis: for limits 0
// to 1 the corners are visited as (0,0), (1,0), (1,1), (0,1). intersectWith depends on this
// direction to tell entering from leaving. Returns false when no side was written.
bool DnGeImpPlanarEnt::getBoundaryCurves(DnGeImpLinearEnt3d* lines[4]) const
{
    DnGeImpInterval u(1e-12), v(1e-12);
    getEnvelope(u, v);
    bool any = false;
    auto side = [&](int i, bool present, const DnGePoint3d& through, const DnGeVector3d& along,
                    const DnGeImpInterval& range, bool reversed) {
        if (!present || lines[i] == nullptr) {
            lines[i] = nullptr;
            return;
        }
        // The line starts at parameter 0 and runs along the unscaled axis, so its parameter equals
        // the surface parameter and the envelope range can be applied as it is. Reversal has to
        // come after that.
        lines[i]->set(through, along, range.isBoundedBelow(), range.isBoundedAbove());
        lines[i]->setInterval(range, false);
        if (reversed)
            lines[i]->reverseParam();
        any = true;
    };
    // The point is evaluated even for an absent limit; side() discards it when the presence flag
    // is false.
    side(0, v.isBoundedBelow(), evalPoint(0.0, v.lowerBound()), m_uAxis, u, false);
    side(1, u.isBoundedAbove(), evalPoint(u.upperBound(), 0.0), m_vAxis, v, false);
    side(2, v.isBoundedAbove(), evalPoint(0.0, v.upperBound()), m_uAxis, u, true);
    side(3, u.isBoundedBelow(), evalPoint(u.lowerBound(), 0.0), m_vAxis, v, true);
    return any;
}

bool DnGeImpPlanarEnt::intersectWith(const DnGeImpLinearEnt3d& line, DnGePoint3d& point, const DnGeTol& tol) const
{
    if (isParallelTo(line, tol))
        return false;
    // The normal is left unnormalized because its length cancels in the quotient. For the plane z
    // = 0 and a line from (1,1,4) along (0,0,-2), s is -2 and the numerator -4, so the line is
    // followed for 2 direction lengths to (1,1,0).
    const DnGeVector3d n = m_uAxis.crossProduct(m_vAxis);
    const DnGeVector3d& d = line.rawDirection();
    const DnGePoint3d& p0 = line.point3d();
    const double s = n.dotProduct(d);
    // The parallel test above works with a tolerance; this one protects the division itself.
    if (std::fabs(s) <= kSmallestNormal)
        return false;
    const DnGePoint3d x = p0 + d * (n.dotProduct(m_origin - p0) / s);
    // The hit was computed on the infinite line and plane, so the line's ends and this entity's
    // limits are checked here. The output point is written only on success.
    if (!line.isOn(line.paramOf(x, tol), tol) || !isWithinBounds(x, tol))
        return false;
    point = x;
    return true;
}

bool DnGeImpPlanarEnt::intersectWith(const DnGeImpPlanarEnt& other, DnGeImpLinearEnt3d& line, const DnGeTol& tol) const
{
    if (isParallelTo(other, tol))
        return false;
    const bool thisBounded = isBounded();
    const bool otherBounded = other.isBounded();
    if (!thisBounded && !otherBounded) {
        const DnGeVector3d n = normal();
        const DnGeVector3d m = other.normal();
        const DnGeVector3d dir = n.crossProduct(m);
        // This vector lies in this plane at right angles to the meeting line, so following it from
        // the origin reaches the other plane. With this plane z = 0 at the world origin and the
        // other x = 3, dir is (0,1,0), toward is (-1,0,0), s is -1 and the factor -3, giving
        // (3,0,0).
        const DnGeVector3d toward = n.crossProduct(dir);
        const double s = m.dotProduct(toward);
        if (std::fabs(s) <= kSmallestNormal)
            return false;
        line.set(m_origin + toward * (m.dotProduct(other.m_origin - m_origin) / s), dir, false, false);
        return true;
    }
    // Swapping roles leaves a single mixed case below, with this entity bounded and other
    // unbounded.
    if (!thisBounded)
        return other.intersectWith(*this, line, tol);
    if (!otherBounded) {
        DnGeImpLinearEnt3d carrier;
        // The infinite meeting line comes from the unbounded branch above; the code below cuts it
        // with this entity's sides.
        if (!unboundedCopy(*this).intersectWith(other, carrier, tol))
            return false;
        BoundaryLines b;
        if (!getBoundaryCurves(b.lines))
            return false;
        const DnGeVector3d n = m_uAxis.crossProduct(m_vAxis);
        DnGePoint3d points[4];
        double params[4];
        bool inward[4];
        int count = 0;
        for (DnGeImpLinearEnt3d* side : b.lines) {
            DnGePoint3d x;
            if (side == nullptr || !carrier.intersectWith(*side, x, tol))
                continue;
            // Sides run counterclockwise about n, so the interior is on their left, and a positive
            // value means the carrier enters there. The bottom side (1,0,0) with carrier (0,1,0)
            // and n (0,0,1) gives 1, entering; the top side runs (-1,0,0) and gives -1, leaving. n
            // is taken from the stored axes, because the side order follows them and not the
            // reversal flag.
            const bool flag = side->rawDirection().crossProduct(carrier.rawDirection()).dotProduct(n) > 0.0;
            bool merged = false;
            for (int k = 0; k < count; ++k) {
                // A carrier through a corner meets two sides at the same point, which must count
                // once. The diagonal of a square hits all four sides but leaves two points.
                // Differing flags mean it touches the corner without going inside.
                if (points[k].isEqualTo(x, tol)) {
                    // A corner crossed in and out at once.
                    if (inward[k] != flag)
                        return false;
                    merged = true;
                }
            }
            if (merged)
                continue;
            points[count] = x;
            params[count] = carrier.paramOf(x, tol);
            inward[count] = flag;
            ++count;
        }
        if (count == 2) {
            // Start at the smaller parameter so that the segment runs in the carrier's direction:
            // parameters 5 and 2 give a = 1, from points[1] to points[0].
            const int a = params[0] <= params[1] ? 0 : 1;
            line.set(points[a], points[1 - a], true, true);
            return true;
        }
        if (count == 1) {
            // A single crossing happens on a patch with an open side. The result is a ray from the
            // crossing into the interior, against the carrier's direction when the carrier leaves
            // there.
            const DnGeVector3d dir = inward[0] ? carrier.rawDirection() : -carrier.rawDirection();
            line.set(points[0], dir, true, false);
            return true;
        }
        return false;
    }
    // Both bounded: the common part of the two cut lines.
    DnGeImpLinearEnt3d first, second;
    // Each entity cuts the other's infinite plane, giving two pieces of the same line; points in
    // both pieces lie within both sets of limits.
    if (!intersectWith(unboundedCopy(other), first, tol))
        return false;
    if (!other.intersectWith(unboundedCopy(*this), second, tol))
        return false;
    DnGeImpLinearEnt3d* common = nullptr;
    if (!first.overlap(second, common, tol) || common == nullptr)
        return false;
    // The overlap line is handed over to this method, so its value is copied out before it is
    // deleted.
    line = *common;
    delete common;
    return true;
}

DnGePoint3d DnGeImpPlanarEnt::closestPointTo(const DnGeImpCurve3d& curve, DnGePoint3d& pointOnCurve,
                                             const DnGeTol& tol) const
{
    if (!curve.isKindOf(DnGeEntityId::kLinearEnt3d, false)) {
        return DnGeImpCurve3d::closestPointToPlane(curve, *this, pointOnCurve, tol);
    }
    const auto& line = static_cast<const DnGeImpLinearEnt3d&>(curve);
    DnGePoint3d x;
    if (intersectWith(line, x, tol)) {
        pointOnCurve = x;
        return x;
    }
    const DnGeImpPlanarEnt plane = unboundedCopy(*this);
    // Two unlimited entities that do not meet are parallel and equally far apart everywhere, so
    // any point of the line will do.
    if (line.interval().isUnbounded() && !isBounded()) {
        pointOnCurve = line.point3d();
        return plane.closestPointTo(line.point3d(), tol);
    }
    bool found = false;
    double bestDistance = 0.0;
    DnGePoint3d best = line.point3d();
    DnGePoint3d bestOnCurve = line.point3d();
    auto consider = [&](const DnGePoint3d& onThis, const DnGePoint3d& onCurve) {
        const double d = onThis.distanceTo(onCurve);
        if (!found || d < bestDistance) {
            best = onThis;
            bestOnCurve = onCurve;
            bestDistance = d;
            found = true;
        }
    };
    // Without a meeting point, the distance to the plane changes linearly along the line, so the
    // minimum occurs at an end of the line or over this entity's boundary. Those are the
    // candidates collected here.
    if (isBounded()) {
        DnGePoint3d onCurve;
        const DnGePoint3d onBoundary = closestPointOnBoundary(curve, onCurve, tol);
        consider(onBoundary, onCurve);
    }
    DnGeImpInterval range;
    DnGePoint3d start, end;
    line.getInterval(range, start, end);
    if (range.isBoundedBelow()) {
        // The foot is taken on the unbounded copy. This entity's own closestPointTo would return a
        // boundary point for an outside foot, and the bounds test could then no longer reject it.
        const DnGePoint3d foot = plane.closestPointTo(start, tol);
        if (isWithinBounds(foot, tol))
            consider(foot, start);
    }
    if (range.isBoundedAbove()) {
        const DnGePoint3d foot = plane.closestPointTo(end, tol);
        if (isWithinBounds(foot, tol))
            consider(foot, end);
    }
    if (!found) {
        pointOnCurve = line.point3d();
        return plane.closestPointTo(line.point3d(), tol);
    }
    pointOnCurve = bestOnCurve;
    return best;
}

DnGePoint3d DnGeImpPlanarEnt::closestPointTo(const DnGeImpSurface& surface, DnGePoint3d& pointOnOther,
                                             const DnGeTol& tol) const
{
    // The kind check guards the cast below; unsupported surfaces yield NaN for both points.
    if (!surface.isKindOf(DnGeEntityId::kPlanarEnt, false)) {
        pointOnOther = kNoPoint;
        return kNoPoint;
    }
    const auto& other = static_cast<const DnGeImpPlanarEnt&>(surface);
    const bool parallel = isParallelTo(other, tol);
    if (!isBounded()) {
        if (!parallel) {
            if (!other.isBounded()) {
                DnGeImpLinearEnt3d meeting;
                if (intersectWith(other, meeting, tol)) {
                    // The planes cross, so any point of the meeting line is at distance zero on
                    // both.
                    pointOnOther = meeting.point3d();
                    return meeting.point3d();
                }
            } else {
                DnGePoint3d onThis;
                // The call is passed to the bounded entity, whose side search below does the work,
                // and the two result points trade places. It does not come back here, because the
                // callee is bounded and the planes are not parallel.
                pointOnOther = other.closestPointTo(*this, onThis, tol);
                return onThis;
            }
        } else {
            pointOnOther = other.m_origin;
            return closestPointTo(other.m_origin, tol);
        }
    } else if (!other.isBounded() && parallel) {
        pointOnOther = other.closestPointTo(m_origin, tol);
        return m_origin;
    }
    bool found = false;
    double bestDistance = 0.0;
    DnGePoint3d best = m_origin;
    DnGePoint3d bestOther = other.m_origin;
    auto consider = [&](const DnGePoint3d& onThis, const DnGePoint3d& onOther) {
        const double d = onThis.distanceTo(onOther);
        if (!found || d < bestDistance) {
            best = onThis;
            bestOther = onOther;
            bestDistance = d;
            found = true;
        }
    };
    BoundaryLines mine;
    if (getBoundaryCurves(mine.lines)) {
        // Each side is tested against the whole other entity, limits included. If the two patches
        // cross, a side of one pierces the other and yields distance zero.
        for (DnGeImpLinearEnt3d* side : mine.lines) {
            if (side == nullptr)
                continue;
            DnGePoint3d onSide;
            const DnGePoint3d onOther = other.closestPointTo(*side, onSide, tol);
            consider(onSide, onOther);
        }
    }
    BoundaryLines theirs;
    // The other entity's sides are needed as well. For a small plate 1 above the middle of a large
    // one, the small plate's sides give 1 while the large plate's sides are farther away. On a tie
    // the earlier candidate stays, so this entity's sides take precedence.
    if (other.isBounded() && other.getBoundaryCurves(theirs.lines)) {
        for (DnGeImpLinearEnt3d* side : theirs.lines) {
            if (side == nullptr)
                continue;
            DnGePoint3d onSide;
            const DnGePoint3d onThis = closestPointTo(*side, onSide, tol);
            consider(onThis, onSide);
        }
    }
    pointOnOther = bestOther;
    return best;
}

// Each parameter pair is recomputed by the surface that owns the point. For an unsupported surface
// the NaN points pass through to both results, so callers must check them. The const_cast
// satisfies setSurface's parameter type; the entities are not modified here.
void DnGeImpPlanarEnt::getClosestPointTo(const DnGeImpSurface& surface, DnGeImpPointOnSurface& pointOnThis,
                                         DnGeImpPointOnSurface& pointOnOther, const DnGeTol& tol) const
{
    DnGePoint3d onOther;
    const DnGePoint3d onThis = closestPointTo(surface, onOther, tol);
    pointOnThis.setSurface(const_cast<DnGeImpPlanarEnt*>(this));
    pointOnThis.setParameterAndPoint(paramOf(onThis, tol), onThis);
    pointOnOther.setSurface(const_cast<DnGeImpSurface*>(&surface));
    pointOnOther.setParameterAndPoint(surface.paramOf(onOther, tol), onOther);
}

// Relies on the curve overload of closestPointTo for both points, then asks the surface and the
// curve for their own parameters.
void DnGeImpPlanarEnt::getClosestPointTo(const DnGeImpCurve3d& curve, DnGeImpPointOnCurve3d& pointOnCurve,
                                         DnGeImpPointOnSurface& pointOnSurface, const DnGeTol& tol) const
{
    DnGePoint3d onCurve;
    const DnGePoint3d onThis = closestPointTo(curve, onCurve, tol);
    pointOnSurface.setSurface(const_cast<DnGeImpPlanarEnt*>(this));
    pointOnSurface.setParameterAndPoint(paramOf(onThis, tol), onThis);
    pointOnCurve.setCurve(&curve);
    pointOnCurve.setParameterAndPoint(curve.paramOf(onCurve, gDnGeDefaultTol), onCurve);
}

// The parameters belong to the nearest point on this entity, not to the given point, so they
// respect the limits within tolerance.
void DnGeImpPlanarEnt::getClosestPointTo(const DnGePoint3d& point, DnGeImpPointOnSurface& pointOnSurface,
                                         const DnGeTol& tol) const
{
    const DnGePoint3d onThis = closestPointTo(point, tol);
    pointOnSurface.setSurface(const_cast<DnGeImpPlanarEnt*>(this));
    pointOnSurface.setParameterAndPoint(paramOf(onThis, tol), onThis);
}
