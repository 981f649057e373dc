/*
 * Implements lines, rays and segments with one representation: a base point, a direction of any
 * length and a parameter interval, where point(t) = base + t * direction. The bounded sides of the
 * interval give the shape, and the stored type code records it separately, negative for 2-d. Point
 * queries rest on closestParam, which clamps to the interval, or on paramOf, which does not.
 * Queries against another curve treat two linear entities directly and otherwise ask the other
 * curve with the roles exchanged. The setters, reverseParam and the transforms notify linked
 * objects; setInterval does so on request.
 */
#include "geometry/kernel/DnGeImpLinearEnt3d.h"

#include <cmath>
#include <new>

#include "geometry/curves/intersection/DnGeCurveCurveIntResults.h"
#include "geometry/kernel/DnGeEntity3d.h"
#include "geometry/kernel/DnGeExternalGeom.h"
#include "geometry/kernel/DnGeImpBoundBlock3d.h"
#include "geometry/kernel/DnGeImpPlanarEnt.h"
#include "geometry/kernel/DnGeImpPointEnt3d.h"
#include "geometry/kernel/DnGeImpPointOnCurve3d.h"
#include "geometry/kernel/DnGeKernelConstants.h"
#include "geometry/kernel/DnGeMatrix3d.h"

namespace {

// Smallest normal double. Squared lengths and speeds not above it count as zero, which keeps them
// out of the divisions below.
constexpr double kSmallestNormal = 2.2250738585072014e-308;
// Parameter used in place of infinity, because a bounding block needs finite corners.
constexpr double kBoundBlockReach = 1e12;
// Margin that gives the otherwise flat block of a line some thickness.
constexpr double kBoundBlockGrowth = 1e-8;
// Intersection kinds on the two lines: the first line crosses the second to the left (about
// the plane normal), or to the right.
constexpr int kCrossingLeft = 4;
constexpr int kCrossingRight = 8;

int shapeCode(bool boundedBelow, bool boundedAbove)
{
    if (boundedBelow && boundedAbove)
        return DnGeEntityId::kLineSeg3d;
    if (boundedBelow || boundedAbove)
        return DnGeEntityId::kRay3d;
    return DnGeEntityId::kLine3d;
}

} // namespace

DnGeImpLinearEnt3d::DnGeImpLinearEnt3d() { setStoredCode(DnGeEntityId::kLine3d); }

// Uses the same ranges that resetInterval restores: [0, 1] for a segment, and a bound at 0 for a
// ray on either side.
DnGeImpLinearEnt3d::DnGeImpLinearEnt3d(bool boundedBelow, bool boundedAbove)
{
    if (boundedBelow && boundedAbove)
        m_interval.set(0.0, 1.0);
    else if (boundedBelow)
        m_interval.set(true, 0.0);
    else if (boundedAbove)
        m_interval.set(false, 0.0);
    setStoredCode(shapeCode(boundedBelow, boundedAbove));
}

DnGeImpLinearEnt3d::DnGeImpLinearEnt3d(const DnGePoint3d& point, const DnGeVector3d& direction, bool boundedBelow,
                                       bool boundedAbove)
    : m_point(point), m_direction(direction)
{
    setShape(boundedBelow, boundedAbove);
    setStoredCode(shapeCode(boundedBelow, boundedAbove));
}

// Parameter 0 falls on point1 and parameter 1 on point2, since the direction is their unscaled
// difference.
DnGeImpLinearEnt3d::DnGeImpLinearEnt3d(const DnGePoint3d& point1, const DnGePoint3d& point2, bool boundedBelow,
                                       bool boundedAbove)
    : DnGeImpLinearEnt3d(point1, point2 - point1, boundedBelow, boundedAbove)
{
}

DnGeImpLinearEnt3d::DnGeImpLinearEnt3d(const DnGeImpLinearEnt3d& other)
    : DnGeImpCurve3d(other), m_point(other.m_point), m_direction(other.m_direction), m_interval(other.m_interval)
{
}

DnGeImpLinearEnt3d& DnGeImpLinearEnt3d::operator=(const DnGeImpLinearEnt3d& other)
{
    if (this != &other) {
        DnGeImpCurve3d::operator=(other);
        m_point = other.m_point;
        m_direction = other.m_direction;
        m_interval = other.m_interval;
        notifyModified();
    }
    return *this;
}

DnGeImpLinearEnt3d::~DnGeImpLinearEnt3d() = default;

// Starts from an unbounded interval and adds the wanted ends. The upper bound is 1 even without a
// lower one, so an entity given by two points and bounded above ends at the second point.
void DnGeImpLinearEnt3d::setShape(bool boundedBelow, bool boundedAbove)
{
    m_interval.set();
    if (boundedBelow)
        m_interval.setLower(0.0);
    if (boundedAbove)
        m_interval.setUpper(1.0);
}

DnGeImpLinearEnt3d& DnGeImpLinearEnt3d::set(const DnGePoint3d& point, const DnGeVector3d& direction, bool boundedBelow,
                                            bool boundedAbove)
{
    m_point = point;
    m_direction = direction;
    setShape(boundedBelow, boundedAbove);
    // type(true) drops the sign, so a 2-d variant is compared by its 2-d code. A code that already
    // names the wanted shape in either dimension is kept, and a 2-d variant set to the same shape
    // stays 2-d.
    const int current = type(true);
    if (boundedBelow && boundedAbove) {
        if (current != DnGeEntityId::kLineSeg2d && current != DnGeEntityId::kLineSeg3d)
            setStoredCode(DnGeEntityId::kLineSeg3d);
    } else if (boundedBelow || boundedAbove) {
        if (current != DnGeEntityId::kRay2d && current != DnGeEntityId::kRay3d)
            setStoredCode(DnGeEntityId::kRay3d);
    } else if (current != DnGeEntityId::kLine2d && current != DnGeEntityId::kLine3d) {
        setStoredCode(DnGeEntityId::kLine3d);
    }
    notifyModified();
    return *this;
}

DnGeImpLinearEnt3d& DnGeImpLinearEnt3d::set(const DnGePoint3d& point1, const DnGePoint3d& point2, bool boundedBelow,
                                            bool boundedAbove)
{
    return set(point1, point2 - point1, boundedBelow, boundedAbove);
}

// Unit vector; the stored direction keeps its length, because that length scales the parameter.
DnGeVector3d DnGeImpLinearEnt3d::direction() const { return m_direction.normal(gDnGeDefaultTol); }

// Projects p on the carrier line, then clamps the parameter to the interval and evaluates the foot
// there. With base (0,0,0), direction (2,0,0), interval [0,1] and p = (3,1,0), t = 6/4 = 1.5 is
// clamped to 1 and the foot is (2,0,0).
double DnGeImpLinearEnt3d::closestParam(const DnGePoint3d& p, DnGePoint3d& foot) const
{
    const double dd = m_direction.dotProduct(m_direction);
    if (std::fabs(dd) <= kSmallestNormal) {
        // A degenerate line is its point.
        foot = m_point;
        return 0.0;
    }
    double t = m_direction.dotProduct(p - m_point) / dd;
    if (!m_interval.isUnbounded()) {
        if (m_interval.isBoundedBelow() && t < m_interval.lowerBound())
            t = m_interval.lowerBound();
        if (m_interval.isBoundedAbove() && t > m_interval.upperBound())
            t = m_interval.upperBound();
    }
    foot = m_point + m_direction * t;
    return t;
}

bool DnGeImpLinearEnt3d::isColinearTo(const DnGeImpLinearEnt3d& line, const DnGeTol& tol) const
{
    // The temporary has no bounds, so two separate segments on one carrier line still count as
    // colinear.
    const DnGeImpLinearEnt3d unbounded(m_point, m_direction, false, false);
    return unbounded.isOn(line.m_point, tol) && m_direction.isParallelTo(line.m_direction, tol);
}

bool DnGeImpLinearEnt3d::isOnPlane(const DnGeImpPlanarEnt& plane, const DnGeTol& tol) const
{
    // The copy is freed of its bounds so that only the infinite plane matters. The base point
    // lying in it and the direction being perpendicular to its normal put the whole line in the
    // plane.
    DnGeImpPlanarEnt unbounded(plane);
    unbounded.makeUnbounded();
    const DnGePoint3d foot = unbounded.closestPointTo(m_point, tol);
    return foot.isEqualTo(m_point, tol) && m_direction.isPerpendicularTo(unbounded.normal(), tol);
}

void DnGeImpLinearEnt3d::getParamRange(const DnGeImpBoundBlock3d& block, DnGeImpInterval& range) const
{
    DnGePoint3d base;
    DnGeVector3d e[3];
    block.get(base, e[0], e[1], e[2]);
    double lo = 0.0, hi = 0.0;
    // Each bit of corner adds one edge: corner 5 (binary 101) is base + e[0] + e[2]. The
    // projection is linear and clamping keeps the order, so the extreme parameters of the block
    // occur at corners. Because closestParam clamps, the range stays inside this entity's
    // interval.
    for (int corner = 0; corner < 8; ++corner) {
        DnGePoint3d p = base;
        for (int i = 0; i < 3; ++i) {
            if (corner & (1 << i))
                p += e[i];
        }
        DnGePoint3d foot;
        const double t = closestParam(p, foot);
        // The first corner seeds both limits; otherwise the initial zeros could widen the range.
        if (corner == 0 || t < lo)
            lo = t;
        if (corner == 0 || t > hi)
            hi = t;
    }
    range.set(lo, hi);
}

// Returns the first overlap as a new copy of this entity cut down to the shared range, in this
// entity's own parameters. The result is null whenever the answer is false, and otherwise belongs
// to the caller.
bool DnGeImpLinearEnt3d::overlap(const DnGeImpLinearEnt3d& line, DnGeImpLinearEnt3d*& result, const DnGeTol& tol) const
{
    result = nullptr;
    DnGeCurveCurveIntResults found;
    findOverlaps(*this, line, found, tol);
    if (found.numOverlaps() < 1)
        return false;
    DnGeImpInterval onThis, onOther;
    DnGePoint3d p1, p2;
    bool same = false;
    found.getOverlap(0, onThis, onOther, p1, p2, same);
    result = copy();
    if (result == nullptr)
        return false;
    // Nothing can depend on a copy just made, so no notice is sent.
    result->setInterval(onThis, false);
    return true;
}

bool DnGeImpLinearEnt3d::intersectWith(const DnGeImpLinearEnt3d& line, DnGePoint3d& point, const DnGeTol& tol) const
{
    const DnGeVector3d& d1 = m_direction;
    const DnGeVector3d& d2 = line.m_direction;
    // Parallel directions would make the divisor below vanish, so they go to the overlap search. A
    // single touching point is preferred; otherwise the first point reported with the overlap is
    // returned.
    if (d1.isParallelTo(d2, tol)) {
        DnGeCurveCurveIntResults found;
        if (!findOverlaps(*this, line, found, tol) || found.numIntersections() + found.numOverlaps() == 0)
            return false;
        DnGeImpInterval a, b;
        DnGePoint3d p2;
        bool same = false;
        if (found.numIntersections() > 0)
            point = found.pointAt(0);
        else
            found.getOverlap(0, a, b, point, p2, same);
        return true;
    }
    // Solve in the plane of the two axes that the common normal leans on least.
    const DnGeVector3d c = d1.crossProduct(d2);
    // The divisor of s is minus component k of c. Taking the largest component keeps it away from
    // zero.
    const int k = c.largestElement();
    const int i = (k + 1) % 3;
    const int j = (i + 1) % 3;
    const DnGePoint3d& p1 = m_point;
    const DnGePoint3d& p2 = line.m_point;
    // For this line through (0,0,0) along (1,0,0) and the other through (2,-1,0) along (0,1,0), c
    // = (0,0,1) gives i = 0, j = 1 and s = -1 / -1 = 1, so x = (2,0,0).
    const double s = ((p1[i] - p2[i]) * d1[j] - (p1[j] - p2[j]) * d1[i]) / (d1[j] * d2[i] - d2[j] * d1[i]);
    const DnGePoint3d x = p2 + d2 * s;
    if (!line.isWithinInterval(x, tol))
        return false;
    // In the plane z = 0 the solved point lies on both carriers, so checking the range is enough.
    // In space the two solved coordinates may agree while the third does not, and the full isOn
    // test rejects such skew lines.
    const bool planarXY = p1.z == 0.0 && p2.z == 0.0 && d1.z == 0.0 && d2.z == 0.0;
    if (planarXY ? !isWithinInterval(x, tol) : !isOn(x, tol))
        return false;
    point = x;
    return true;
}

// Entity operations ---------------------------------------------------------------------

bool DnGeImpLinearEnt3d::isKindOf(int code, bool useStored) const
{
    // The stored view knows the exact shape and, by the sign, the 2-d or 3-d linear family; the
    // class view knows only the 3-d family.
    if (useStored) {
        if (code == type(true))
            return true;
        if (code == (storedCode() < 0 ? DnGeEntityId::kLinearEnt2d : DnGeEntityId::kLinearEnt3d))
            return true;
    } else if (code == DnGeEntityId::kLinearEnt3d) {
        return true;
    }
    return DnGeImpCurve3d::isKindOf(code, useStored);
}

int DnGeImpLinearEnt3d::type(bool useStored) const
{
    if (!useStored)
        return DnGeEntityId::kLinearEnt3d;
    return storedCode() < 0 ? -storedCode() : storedCode();
}

DnGeImpLinearEnt3d* DnGeImpLinearEnt3d::copy(const DnGeImpObject* owner) const
{
    return new (owner) DnGeImpLinearEnt3d(*this);
}

DnGeImpLinearEnt3d* DnGeImpLinearEnt3d::copy() const { return new DnGeImpLinearEnt3d(*this); }

bool DnGeImpLinearEnt3d::isEqualTo(const DnGeImpEntity3d& other, const DnGeTol& tol) const
{
    if (&other == this)
        return true;
    // The stored types must agree, so a 2-d line differs from a 3-d one. The directions are
    // compared unscaled: (1,0,0) and (2,0,0) are not equal although they span the same line.
    if (!other.isKindOf(DnGeEntityId::kLinearEnt3d, false) || other.type(true) != type(true))
        return false;
    const auto& line = static_cast<const DnGeImpLinearEnt3d&>(other);
    return m_point.isEqualTo(line.m_point, tol) && m_direction.isEqualTo(line.m_direction, tol);
}

// The interval needs no change: an affine map carries base + t * direction to the mapped base plus
// t times the mapped direction.
void DnGeImpLinearEnt3d::transformBy(const DnGeMatrix3d& matrix)
{
    m_point.transformBy(matrix);
    m_direction.transformBy(matrix);
    notifyTransformed(matrix);
}

// Moves only the base, since a translation leaves the direction alone, yet still reports the
// matching matrix to linked objects.
void DnGeImpLinearEnt3d::translateBy(const DnGeVector3d& vector)
{
    m_point += vector;
    notifyTransformed(DnGeMatrix3d::translation(vector));
}

bool DnGeImpLinearEnt3d::isOn(const DnGePoint3d& point, const DnGeTol& tol) const
{
    DnGePoint3d foot;
    // The foot is clamped to the interval, so a point beyond an end is accepted only within
    // tolerance of that end.
    closestParam(point, foot);
    return point.isEqualTo(foot, tol);
}

void* DnGeImpLinearEnt3d::createExternalObject() const
{
    // The external library takes the public handle; none is made while the library is absent.
    if (getExternalGeomProc(kDnGeCreateExternalCurveSymbol) == nullptr)
        return nullptr;
    // A handle made here stays attached and owned by the entity. The cast is needed because
    // creating it changes the entity's handle members.
    DnGeEntity3d* handle = const_cast<DnGeImpLinearEnt3d*>(this)->wrapper(true);
    return handle != nullptr ? createExternalCurve(*handle) : nullptr;
}

// Curve operations -----------------------------------------------------------------------

// The 2-d code of the same shape: 19 -> 18, 23 -> 22, 27 -> 26 (and back for attachAs3d).
void DnGeImpLinearEnt3d::attachAs2d(DnGeEntity2d* handle)
{
    m_point.z = 0.0;
    m_direction.z = 0.0;
    const int code = type(true);
    int code2d = DnGeEntityId::kLineSeg2d;
    if (code == DnGeEntityId::kLine3d || code == DnGeEntityId::kLine2d)
        code2d = DnGeEntityId::kLine2d;
    else if (code == DnGeEntityId::kRay3d || code == DnGeEntityId::kRay2d)
        code2d = DnGeEntityId::kRay2d;
    setWrapper2d(handle, code2d);
}

void DnGeImpLinearEnt3d::attachAs3d(DnGeEntity3d* handle)
{
    const int code = type(true);
    int code3d = DnGeEntityId::kLineSeg3d;
    if (code == DnGeEntityId::kLine2d || code == DnGeEntityId::kLine3d)
        code3d = DnGeEntityId::kLine3d;
    else if (code == DnGeEntityId::kRay2d || code == DnGeEntityId::kRay3d)
        code3d = DnGeEntityId::kRay3d;
    setWrapper(handle, code3d);
}

// The point for an unbounded side is left untouched, so callers must check the interval before
// using start or end.
void DnGeImpLinearEnt3d::getInterval(DnGeImpInterval& interval, DnGePoint3d& start, DnGePoint3d& end) const
{
    interval = m_interval;
    if (m_interval.isBoundedBelow())
        start = evalPoint(m_interval.lowerBound());
    if (m_interval.isBoundedAbove())
        end = evalPoint(m_interval.upperBound());
}

// Drops the bounds on the sides to be extended without changing this entity. [0,1] extended
// forward becomes [0, infinity), and extended both ways becomes unbounded. Extending one side when
// the other has no bound also gives the unbounded interval.
void DnGeImpLinearEnt3d::getExtendedInterval(DnGeImpInterval& interval, bool extendBackward, bool extendForward) const
{
    if (!extendBackward && !extendForward) {
        interval = m_interval;
    } else if (extendForward && !extendBackward && m_interval.isBoundedBelow()) {
        interval.set(true, m_interval.lowerBound());
    } else if (extendBackward && !extendForward && m_interval.isBoundedAbove()) {
        interval.set(false, m_interval.upperBound());
    } else {
        interval.set();
    }
}

// Base and direction stay, so the covered piece can change: a segment over [2,5] afterwards covers
// the part over [0,1].
void DnGeImpLinearEnt3d::resetInterval()
{
    if (m_interval.isBounded())
        m_interval.set(0.0, 1.0);
    else if (m_interval.isBoundedBelow())
        m_interval.set(true, 0.0);
    else if (m_interval.isBoundedAbove())
        m_interval.set(false, 0.0);
    else
        m_interval.set();
    notifyDomainChanged();
}

// Pass notify as false only where no linked object can rely on the old range, as for newly made
// copies. With true, a linked external handle is discarded.
void DnGeImpLinearEnt3d::setInterval(const DnGeImpInterval& interval, bool notify)
{
    m_interval = interval;
    if (notify)
        notifyDomainChanged();
}

void DnGeImpLinearEnt3d::reverseParam()
{
    if (m_interval.isBounded()) {
        // Shifting the base by lower + upper lets the interval stay as it is while t becomes lower
        // + upper - t. For base 0, direction (1,0,0) and [2,5], the base moves to x = 7, so
        // parameter 2 now gives x = 5 and parameter 5 gives x = 2.
        m_point += m_direction * (m_interval.lowerBound() + m_interval.upperBound());
    } else if (m_interval.isBoundedBelow()) {
        // A half-bounded range is mirrored about 0 and the base stays: [3, infinity) becomes
        // (-infinity, -3].
        m_interval.set(false, -m_interval.lowerBound());
    } else if (m_interval.isBoundedAbove()) {
        m_interval.set(true, -m_interval.upperBound());
    }
    m_direction.negate();
    notifyModified();
}

// Finds the feet of the common perpendicular of the two carriers. False means that the lines are
// parallel or degenerate, or that a foot falls outside its interval; the outputs are then not an
// answer, and closestPointTo goes on to the ends.
bool DnGeImpLinearEnt3d::closestPointsOfLines(const DnGeImpLinearEnt3d& other, DnGePoint3d& onThis,
                                              DnGePoint3d& onOther) const
{
    const DnGeVector3d& d1 = m_direction;
    const DnGeVector3d& d2 = other.m_direction;
    const DnGeVector3d c = d1.crossProduct(d2);
    if (c.isZeroLength(gDnGeDefaultTol) || d1.isParallelTo(d2, gDnGeDefaultTol))
        return false;
    // Each point is where its line meets the plane through the other line that contains the
    // common normal.
    const DnGeVector3d n2 = d2.crossProduct(c);
    const DnGeVector3d n1 = d1.crossProduct(c);
    if (n1.isZeroLength(gDnGeDefaultTol) || n2.isZeroLength(gDnGeDefaultTol))
        return false;
    const double s1 = n2.dotProduct(d1);
    const double s2 = n1.dotProduct(d2);
    if (s1 == 0.0 || s2 == 0.0)
        return false;
    // With this line along x through the origin and the other along y through (2,0,3), n2 =
    // (1,0,0) gives 2 / 1, so onThis = (2,0,0) and onOther = (2,0,3).
    onThis = m_point + d1 * (n2.dotProduct(other.m_point - m_point) / s1);
    onOther = other.m_point + d2 * (n1.dotProduct(m_point - other.m_point) / s2);
    return isWithinInterval(onThis, gDnGeDefaultTol) && other.isWithinInterval(onOther, gDnGeDefaultTol);
}

DnGePoint3d DnGeImpLinearEnt3d::closestPointTo(const DnGeImpCurve3d& curve, DnGePoint3d& pointOnCurve,
                                               const DnGeTol& tol) const
{
    // The other curve does the work with the roles exchanged, so its returned point is the one on
    // that curve and its output argument is the one on this entity.
    if (!curve.isKindOf(DnGeEntityId::kLinearEnt3d, false)) {
        DnGePoint3d onThis;
        pointOnCurve = curve.closestPointTo(*this, onThis, tol);
        return onThis;
    }
    const auto& other = static_cast<const DnGeImpLinearEnt3d&>(curve);
    DnGePoint3d onThis, onOther;
    if (closestPointsOfLines(other, onThis, onOther)) {
        pointOnCurve = onOther;
        return onThis;
    }
    // Without a usable common perpendicular, the pair is sought at the ends of the intervals.
    double t1 = 0.0, t2 = 0.0;
    if (closestPointsAtEnds(*this, other, onThis, onOther, t1, t2, tol)) {
        pointOnCurve = onOther;
        return onThis;
    }
    // When no end gives a pair either, the base point and its nearest point on the other entity
    // serve as the answer.
    pointOnCurve = other.closestPointTo(m_point, gDnGeDefaultTol);
    return m_point;
}

DnGePoint3d DnGeImpLinearEnt3d::closestPointTo(const DnGePoint3d& point, const DnGeTol&) const
{
    DnGePoint3d foot;
    closestParam(point, foot);
    return foot;
}

void DnGeImpLinearEnt3d::getClosestPointTo(const DnGeImpCurve3d& curve, DnGeImpPointOnCurve3d& pointOnThis,
                                           DnGeImpPointOnCurve3d& pointOnOther, const DnGeTol& tol) const
{
    if (!curve.isKindOf(DnGeEntityId::kLinearEnt3d, false)) {
        // Both output arguments are exchanged along with the curves, so each still receives the
        // point on its own curve.
        curve.getClosestPointTo(*this, pointOnOther, pointOnThis, tol);
        return;
    }
    DnGePoint3d onOther;
    const DnGePoint3d onThis = closestPointTo(curve, onOther, tol);
    pointOnThis.setCurve(this);
    pointOnThis.setParameterAndPoint(paramOf(onThis, tol), onThis);
    pointOnOther.setCurve(&curve);
    pointOnOther.setParameterAndPoint(curve.paramOf(onOther, tol), onOther);
}

void DnGeImpLinearEnt3d::getClosestPointTo(const DnGePoint3d& point, DnGeImpPointOnCurve3d& pointOnCurve,
                                           const DnGeTol&) const
{
    DnGePoint3d foot;
    const double t = closestParam(point, foot);
    pointOnCurve.setCurve(this);
    pointOnCurve.setParameterAndPoint(t, foot);
}

void DnGeImpLinearEnt3d::getProjClosestPointTo(const DnGePoint3d& point, const DnGeVector3d& direction,
                                               DnGeImpPointOnCurve3d& pointOnCurve, const DnGeTol& tol) const
{
    // Without a direction the projected distance is the plain one.
    if (direction.isZeroLength(tol)) {
        getClosestPointTo(point, pointOnCurve, tol);
        return;
    }
    // The distance seen along the direction is the distance to the sight line through the point,
    // so the task becomes one between two linear entities. The sight line is unbounded because the
    // point may lie on either side.
    const DnGeImpLinearEnt3d sight(point, direction, false, false);
    DnGeImpPointOnCurve3d onSight;
    getClosestPointTo(sight, pointOnCurve, onSight, tol);
}

bool DnGeImpLinearEnt3d::getNormalPoint(const DnGePoint3d& point, DnGeImpPointOnCurve3d& pointOnCurve,
                                        const DnGeTol& tol) const
{
    DnGePoint3d foot;
    const double t = closestParam(point, foot);
    // When closestParam has clamped to an end, the offset is no longer square to the line and
    // there is no normal point. For the segment from (0,0,0) to (2,0,0) and the point (3,1,0) the
    // offset is (1,1,0), so the result is false. A zero offset has no direction to test and is
    // accepted.
    const DnGeVector3d d = point - foot;
    if (!d.isZeroLength(tol) && !d.isPerpendicularTo(m_direction, tol))
        return false;
    pointOnCurve.setCurve(this);
    pointOnCurve.setParameterAndPoint(t, foot);
    return true;
}

DnGeImpEntity3d* DnGeImpLinearEnt3d::project(const DnGeImpPlanarEnt& plane, const DnGeVector3d& direction,
                                             const DnGeTol& tol) const
{
    const DnGeVector3d n = plane.normal();
    DnGePoint3d p = m_point;
    // Slides the base along the direction into the plane. With the plane z = 0, base (1,0,4) and
    // direction (0,0,2) the factor is 4 / 2 = 2, giving (1,0,0). A direction lying in the plane
    // would divide by zero, so the base is then left where it is.
    if (!direction.isPerpendicularTo(n, gDnGeDefaultTol)) {
        p = m_point - direction * ((m_point - plane.pointOnPlane()).dotProduct(n) / direction.dotProduct(n));
    }
    // Seen along its own direction the line shrinks to a point, so a position is returned in place
    // of a line.
    if (direction.isParallelTo(m_direction, tol))
        return new (this) DnGeImpPosition3d(p);
    // The two flags choose the type code; the bounds they set are replaced below by the real
    // interval.
    auto* line = new (this) DnGeImpLinearEnt3d(p, m_direction.project(n, direction), m_interval.isBoundedBelow(),
                                               m_interval.isBoundedAbove());
    // The projection is affine in the parameter, so the interval carries over unchanged.
    if (line != nullptr)
        line->setInterval(m_interval, false);
    return line;
}

DnGeImpCurve3d* DnGeImpLinearEnt3d::offset(double distance, const DnGeVector3d& planeNormal, DnGeArray<double>* rangesA,
                                           DnGeArray<double>* rangesB, int, const DnGeTol& tol) const
{
    // The optional range lists are emptied, even when no copy can be made.
    if (rangesA != nullptr)
        rangesA->setLogicalLength(0);
    if (rangesB != nullptr)
        rangesB->setLogicalLength(0);
    DnGeImpLinearEnt3d* result = copy();
    if (result == nullptr)
        return nullptr;
    // The shift goes along normal x direction: for normal (0,0,1) and direction (1,0,0) a positive
    // distance moves the copy towards +y. Distances within tolerance leave it on the original.
    if (std::fabs(distance) > tol.equalPoint()) {
        result->m_point += planeNormal.crossProduct(m_direction).normal(gDnGeDefaultTol) * distance;
    }
    // The link does not hold the copy: the caller owns it.
    result->addLink(const_cast<DnGeImpLinearEnt3d*>(this), kDnGeLinkExactOffsetCurve);
    return result;
}

// A parameter outside the range still counts when its point lies within tolerance of the end.
// Comparing points makes the tolerance a length, independent of the scale of the direction.
bool DnGeImpLinearEnt3d::isOn(double param, const DnGeTol& tol) const
{
    if (m_interval.isBoundedBelow() && param < m_interval.lowerBound()) {
        return evalPoint(param).isEqualTo(evalPoint(m_interval.lowerBound()), tol);
    }
    if (m_interval.isBoundedAbove() && param > m_interval.upperBound()) {
        return evalPoint(param).isEqualTo(evalPoint(m_interval.upperBound()), tol);
    }
    return true;
}

bool DnGeImpLinearEnt3d::isOn(const DnGePoint3d& point, double& param, const DnGeTol& tol) const
{
    if (!isOn(point, tol))
        return false;
    // isOn accepts points slightly past an end, so the unclamped parameter may lie a little
    // outside the interval.
    param = paramOf(point, gDnGeDefaultTol);
    return true;
}

// Parameter on the carrier line, not limited to the interval: the point (3,1,0) against direction
// (2,0,0) from the origin gives 1.5 even for [0,1]. isWithinInterval relies on this to notice
// points beyond the ends.
double DnGeImpLinearEnt3d::paramOf(const DnGePoint3d& point, const DnGeTol&) const
{
    const double dd = m_direction.dotProduct(m_direction);
    if (std::fabs(dd) <= kSmallestNormal)
        return 0.0;
    return (point - m_point).dotProduct(m_direction) / dd;
}

bool DnGeImpLinearEnt3d::isClosed(const DnGeTol&) const { return false; }

bool DnGeImpLinearEnt3d::isPlanar(DnGeImpPlanarEnt& plane, const DnGeTol&) const
{
    // Many planes contain a line; the one returned has a normal perpendicular to the direction, so
    // the answer is not unique.
    plane.set(m_point, m_direction.perpVector());
    return true;
}

bool DnGeImpLinearEnt3d::isLinear(DnGeImpLinearEnt3d& line, const DnGeTol&) const
{
    // Hands back the unbounded carrier, not this entity's own range.
    line.set(m_point, m_direction, false, false);
    return true;
}

bool DnGeImpLinearEnt3d::isPeriodic(double&, bool) const { return false; }

double DnGeImpLinearEnt3d::length(double fromParam, double toParam, double) const
{
    // Speed is constant, so the arc length is the distance between the two points. It is not
    // negative, whatever the order of the parameters.
    return evalPoint(fromParam).distanceTo(evalPoint(toParam));
}

double DnGeImpLinearEnt3d::paramAtLength(double fromParam, double length, bool forward, double) const
{
    const double speed = m_direction.length();
    // A degenerate line does not move: every length ends where it starts.
    if (!(speed > kSmallestNormal))
        return fromParam;
    // Length is turned into parameter by the speed: with direction (3,4,0) the speed is 5, so 10
    // units from parameter 1 lead to 3 forward and to -1 backward.
    return forward ? fromParam + length / speed : fromParam - length / speed;
}

// Tests the direction alone, whatever the interval. typeCode is written only when the answer is
// true.
bool DnGeImpLinearEnt3d::isDegenerate(int& typeCode, const DnGeTol& tol) const
{
    if (!m_direction.isZeroLength(tol))
        return false;
    typeCode = is2dVariant() ? DnGeEntityId::kPosition2d : DnGeEntityId::kPosition3d;
    return true;
}

bool DnGeImpLinearEnt3d::isDegenerate(DnGeImpEntity3d*& entity, const DnGeTol& tol) const
{
    entity = nullptr;
    int code = 0;
    if (!isDegenerate(code, tol))
        return false;
    auto* position = new (this) DnGeImpPosition3d(m_point);
    // The replacement position takes on the 2-d or 3-d character of this entity. If it could not
    // be allocated the function still returns true with a null entity, so callers must check the
    // pointer.
    if (position != nullptr)
        setVariantTypeCode(*position, DnGeEntityId::kPosition3d, DnGeEntityId::kPosition2d);
    entity = position;
    return true;
}

// Cuts at the parameter into two new pieces owned by the caller, both running in the original
// direction. Either both outputs are set or both are null; a cut outside the interval, or at an
// end within the default tolerance, gives null.
void DnGeImpLinearEnt3d::getSplitCurves(double param, DnGeImpCurve3d*& piece1, DnGeImpCurve3d*& piece2) const
{
    piece1 = nullptr;
    piece2 = nullptr;
    const DnGePoint3d x = evalPoint(param);
    const bool hasLower = m_interval.isBoundedBelow();
    const bool hasUpper = m_interval.isBoundedAbove();
    if (hasLower && (param < m_interval.lowerBound() || x.isEqualTo(evalPoint(m_interval.lowerBound()))))
        return;
    if (hasUpper && (param > m_interval.upperBound() || x.isEqualTo(evalPoint(m_interval.upperBound()))))
        return;
    DnGeImpLinearEnt3d* first = nullptr;
    if (hasLower) {
        // A bounded piece is parametrized afresh over [0,1]. Cutting [0,1] at 0.25 makes parameter
        // t of the first piece match 0.25 t of the original.
        first = new (this) DnGeImpLinearEnt3d(evalPoint(m_interval.lowerBound()), x, true, true);
    } else {
        // The ray is built backwards from x and then reversed. That leaves the original direction
        // with the range ending at 0, so the piece runs up to the cut.
        first = new (this) DnGeImpLinearEnt3d(x, -m_direction, true, false);
        if (first != nullptr)
            first->reverseParam();
    }
    DnGeImpLinearEnt3d* second = nullptr;
    if (hasUpper)
        second = new (this) DnGeImpLinearEnt3d(x, evalPoint(m_interval.upperBound()), true, true);
    else
        second = new (this) DnGeImpLinearEnt3d(x, m_direction, true, false);
    // One piece alone is no valid split, so a failed allocation gives up the other as well;
    // deleting null does nothing.
    if (first == nullptr || second == nullptr) {
        delete first;
        delete second;
        return;
    }
    // The constructors stored 3-d codes; this puts back the negative 2-d code when the original is
    // a 2-d variant.
    setVariantTypeCode(*first, hasLower ? DnGeEntityId::kLineSeg3d : DnGeEntityId::kRay3d,
                       hasLower ? DnGeEntityId::kLineSeg2d : DnGeEntityId::kRay2d);
    setVariantTypeCode(*second, hasUpper ? DnGeEntityId::kLineSeg3d : DnGeEntityId::kRay3d,
                       hasUpper ? DnGeEntityId::kLineSeg2d : DnGeEntityId::kRay2d);
    piece1 = first;
    piece2 = second;
}

DnGePoint3d DnGeImpLinearEnt3d::evalPoint(double param, int numDerivs, DnGeArray<DnGeVector3d>& derivs) const
{
    derivs.setLogicalLength(0);
    // Entry 0 is the first derivative. Higher ones of a linear map are zero, so three derivatives
    // give direction, zero, zero.
    for (int i = 1; i <= numDerivs; ++i)
        derivs.append(i == 1 ? m_direction : DnGeVector3d::kZero);
    return evalPoint(param);
}

// Evaluates the carrier without checking the interval; the tests of ends and split points depend
// on this.
DnGePoint3d DnGeImpLinearEnt3d::evalPoint(double param) const { return m_point + m_direction * param; }

bool DnGeImpLinearEnt3d::area(double, double, double& area, const DnGeTol&) const
{
    area = 0.0;
    return true;
}

void DnGeImpLinearEnt3d::liftProjectedPoint(const DnGeImpPointOnCurve3d& projected, const DnGeImpPlanarEnt&,
                                            const DnGeVector3d&, DnGeImpPointOnCurve3d& pointOnCurve,
                                            const DnGeTol&) const
{
    pointOnCurve.setCurve(this);
    // Projection along a direction is affine in the parameter, so the parameter found on the
    // projected line also holds here, and the plane and direction are not needed.
    pointOnCurve.setParameter(projected.parameter());
}

DnGeImpBoundBlock3d& DnGeImpLinearEnt3d::boundBlock(DnGeImpBoundBlock3d& block, int, const DnGeImpInterval& interval,
                                                    bool keepOriented) const
{
    // The range comes from the argument, not from this entity's own interval. The replacement
    // limits are parameters, so the distance they reach scales with the length of the direction.
    const double lower = interval.isBoundedBelow() ? interval.lowerBound() : -kBoundBlockReach;
    const double upper = interval.isBoundedAbove() ? interval.upperBound() : kBoundBlockReach;
    const DnGePoint3d p1 = evalPoint(lower);
    const DnGePoint3d p2 = evalPoint(upper);
    // The oriented form keeps the line as the single non-zero edge; the other form spans an
    // axis-aligned box between the two ends.
    if (keepOriented)
        block.set(p1, p2 - p1, DnGeVector3d::kZero, DnGeVector3d::kZero);
    else
        block.set(p1, p2);
    block.expandBy(kBoundBlockGrowth);
    return block;
}

bool DnGeImpLinearEnt3d::getSelfIntersections(const DnGeImpInterval&, const DnGeImpInterval&, const DnGeVector3d&,
                                              DnGeCurveCurveIntResults& results, const DnGeTol&) const
{
    results.clear();
    return false;
}

bool DnGeImpLinearEnt3d::intersectWith(const DnGeImpCurve3d& curve, const DnGeVector3d& planeNormal,
                                       DnGeCurveCurveIntResults& results, const DnGeTol& tol) const
{
    results.clear();
    if (!curve.isKindOf(DnGeEntityId::kLinearEnt3d, false)) {
        // The swapped flag means that another curve has already passed the question on. Using the
        // general curve method then stops two curves from handing it back and forth without end.
        if (results.isSwapped())
            return DnGeImpCurve3d::intersectWith(curve, planeNormal, results, tol);
        results.toggleSwapped();
        const bool found = curve.intersectWith(*this, planeNormal, results, tol);
        // Restores the flag so that the caller gets the results in the state it passed them in.
        results.toggleSwapped();
        return found;
    }
    const auto& other = static_cast<const DnGeImpLinearEnt3d&>(curve);
    if (m_direction.isParallelTo(other.m_direction, tol))
        return findOverlaps(*this, other, results, tol);
    DnGePoint3d x;
    if (!intersectWith(other, x, tol))
        return false;
    // With the normal (0,0,1), this line along (1,0,0) and the other along (0,1,0), the product is
    // 1, so this line is recorded as crossing left and the other as crossing right.
    const bool left = m_direction.crossProduct(other.m_direction).dotProduct(planeNormal) > 0.0;
    results.appendIntersection(x, paramOf(x, tol), other.paramOf(x, tol), left ? kCrossingLeft : kCrossingRight,
                               left ? kCrossingRight : kCrossingLeft, tol.equalPoint());
    return true;
}

bool DnGeImpLinearEnt3d::getOffsetSelfIntersections(DnGeCurveCurveIntResults& results, const DnGeVector3d&, double,
                                                    const DnGeTol&) const
{
    results.clear();
    return false;
}

// Compares carriers only, so the intervals need not meet. sameDirection is written only when the
// answer is true.
bool DnGeImpLinearEnt3d::isCoincidentWith(const DnGeImpCurve3d& curve, bool& sameDirection, const DnGeTol& tol) const
{
    if (!curve.isKindOf(DnGeEntityId::kLinearEnt3d, false))
        return false;
    const auto& other = static_cast<const DnGeImpLinearEnt3d&>(curve);
    if (!m_direction.isParallelTo(other.m_direction, tol))
        return false;
    const DnGeImpLinearEnt3d unbounded(m_point, m_direction, false, false);
    if (!unbounded.isOn(other.m_point, tol))
        return false;
    sameDirection = m_direction.dotProduct(other.m_direction) > 0.0;
    return true;
}

void DnGeImpLinearEnt3d::evaluate(int, DnGeCurveEvalRecord& record) const
{
    // The first call stores a copy of the line in the record, already moved by the record's
    // transform. Later calls reuse that copy, so the transform is applied once and later changes
    // to this entity do not reach the record.
    auto* data = dynamic_cast<DnGeLineEvalData*>(record.evaluatorData());
    if (data == nullptr) {
        data = new (std::nothrow) DnGeLineEvalData(*this);
        // Without memory the record is left as it was, with no point or derivatives set.
        if (data == nullptr)
            return;
        if (record.transform() != nullptr) {
            data->line.m_point.transformBy(*record.transform());
            data->line.m_direction.transformBy(*record.transform());
        }
        record.setEvaluatorData(data);
    }
    const DnGeImpLinearEnt3d& line = data->line;
    // All three derivatives are filled whatever number was asked for, as they cost nothing for a
    // line.
    record.setPoint(line.m_point + line.m_direction * record.parameter());
    record.setDerivative(1, line.m_direction);
    record.setDerivative(2, DnGeVector3d::kZero);
    record.setDerivative(3, DnGeVector3d::kZero);
}

// Checks only the range along the line and takes for granted that the point lies on the carrier;
// intersectWith passes points that it solved on a carrier. Beyond an end the point must lie within
// tolerance of that end point.
bool DnGeImpLinearEnt3d::isWithinInterval(const DnGePoint3d& point, const DnGeTol& tol) const
{
    if (m_interval.isUnbounded())
        return true;
    const double t = paramOf(point, tol);
    if (m_interval.isBoundedBelow() && t < m_interval.lowerBound()) {
        return point.isEqualTo(evalPoint(m_interval.lowerBound()), tol);
    }
    if (m_interval.isBoundedAbove() && t > m_interval.upperBound()) {
        return point.isEqualTo(evalPoint(m_interval.upperBound()), tol);
    }
    return true;
}
