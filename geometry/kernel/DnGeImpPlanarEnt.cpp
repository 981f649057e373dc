/*
 * Represents a plane, or a patch of one, as an origin, two axis vectors and optional limits on the
 * parameters u and v. The constructors that take data go through the set overloads, which store
 * origin and axes, clear or fill the bound flags, record the stored code and then notify
 * dependents. Queries build on each other: closestPointTo projects along normal(), checks the foot
 * with isWithinBounds, which relies on paramOf and evalPoint, and falls back to the boundary
 * sides. A limit value has meaning while its flag is set. The reversal flag kept by the base turns
 * the computed normal and leaves the stored axes alone.
 */
#include "geometry/kernel/DnGeImpPlanarEnt.h"

#include <cmath>
#include <new>

#include "geometry/kernel/DnGeExternalGeom.h"
#include "geometry/kernel/DnGeMatrix3d.h"

DnGeImpPlanarEnt::DnGeImpPlanarEnt() : m_origin(0.0, 0.0, 0.0), m_vAxis(0.0, 1.0, 0.0), m_uAxis(1.0, 0.0, 0.0)
{
    setStoredCode(DnGeEntityId::kPlane);
}

// The limits and their flags are copied along with the axes, so a copy of a bounded patch is
// bounded too; assignment below leaves the target's limits in place.
DnGeImpPlanarEnt::DnGeImpPlanarEnt(const DnGeImpPlanarEnt& other)
    : DnGeImpSurface(other),
      m_boundFlags(other.m_boundFlags),
      m_uLower(other.m_uLower),
      m_uUpper(other.m_uUpper),
      m_vLower(other.m_vLower),
      m_vUpper(other.m_vUpper),
      m_origin(other.m_origin),
      m_vAxis(other.m_vAxis),
      m_uAxis(other.m_uAxis)
{
}

DnGeImpPlanarEnt::DnGeImpPlanarEnt(const DnGePoint3d& origin, const DnGeVector3d& uAxis, const DnGeVector3d& vAxis,
                                   bool bounded)
{
    set(origin, uAxis, vAxis, bounded);
}

DnGeImpPlanarEnt::DnGeImpPlanarEnt(const DnGePoint3d& origin, const DnGeVector3d& normal) { set(origin, normal); }

DnGeImpPlanarEnt::DnGeImpPlanarEnt(double a, double b, double c, double d) { set(a, b, c, d); }

DnGeImpPlanarEnt& DnGeImpPlanarEnt::operator=(const DnGeImpPlanarEnt& other)
{
    if (this != &other) {
        DnGeImpSurface::operator=(other);
        m_origin = other.m_origin;
        m_uAxis = other.m_uAxis;
        m_vAxis = other.m_vAxis;
        notifyModified();
    }
    return *this;
}

// A bounded entity covers parameters 0 to 1 on both axes, so the axis lengths are the side
// lengths. With origin (0,0,0), uAxis (4,0,0) and vAxis (0,2,0) the patch is a 4 by 2 rectangle,
// and (2,1,0) has parameters (0.5, 0.5).
DnGeImpPlanarEnt& DnGeImpPlanarEnt::set(const DnGePoint3d& origin, const DnGeVector3d& uAxis, const DnGeVector3d& vAxis,
                                        bool bounded)
{
    m_origin = origin;
    m_uAxis = uAxis;
    m_vAxis = vAxis;
    if (bounded) {
        m_boundFlags = kULower | kUUpper | kVLower | kVUpper;
        m_uLower = 0.0;
        m_uUpper = 1.0;
        m_vLower = 0.0;
        m_vUpper = 1.0;
        setStoredCode(DnGeEntityId::kBoundedPlane);
    } else {
        m_boundFlags = 0;
        setStoredCode(DnGeEntityId::kPlane);
    }
    // Dependents are told last, when origin, axes, limits and code already agree.
    notifyModified();
    return *this;
}

DnGeImpPlanarEnt& DnGeImpPlanarEnt::set(const DnGePoint3d& uPoint, const DnGePoint3d& origin, const DnGePoint3d& vPoint,
                                        bool bounded)
{
    DnGeVector3d vAxis = vPoint - origin;
    // normal() negates the cross product of a reversed entity. Negating v here cancels that, so
    // the normal points along (uPoint - origin) x (vPoint - origin) whatever the flag says.
    if (isNormalReversed())
        vAxis.negate();
    return set(origin, uPoint - origin, vAxis, bounded);
}

DnGeImpPlanarEnt& DnGeImpPlanarEnt::set(const DnGePoint3d& origin, const DnGeVector3d& normal)
{
    m_origin = origin;
    // Any perpendicular serves as u. With v = normal x u, the product u x v points back along the
    // given normal, and normalizing both axes removes the influence of its length.
    m_uAxis = normal.perpVector().normalize(gDnGeDefaultTol);
    m_vAxis = normal.crossProduct(m_uAxis).normalize(gDnGeDefaultTol);
    if (isNormalReversed())
        m_vAxis.negate();
    m_boundFlags = 0;
    setStoredCode(DnGeEntityId::kPlane);
    notifyModified();
    return *this;
}

// Dividing by the coefficients' length gives a unit normal, and the origin becomes the plane's
// point nearest the world origin. For 0, 0, 2, -6 the length is 2, n is (0,0,1) and the origin is
// (0,0,3), which satisfies 2z - 6 = 0.
DnGeImpPlanarEnt& DnGeImpPlanarEnt::set(double a, double b, double c, double d)
{
    // Zero coefficients are not tested and give non-finite values.
    const double l = std::sqrt(a * a + b * b + c * c);
    const DnGeVector3d n = DnGeVector3d(a, b, c) / l;
    m_origin = DnGePoint3d::kOrigin - n * (d / l);
    m_uAxis = n.perpVector();
    // Since n has unit length and is perpendicular to u, v comes out as long as u.
    m_vAxis = n.crossProduct(m_uAxis);
    if (isNormalReversed())
        m_vAxis.negate();
    m_boundFlags = 0;
    setStoredCode(DnGeEntityId::kPlane);
    notifyModified();
    return *this;
}

DnGeImpPlanarEnt& DnGeImpPlanarEnt::makeUnbounded()
{
    // The limit values stay behind but are not read while their flags are clear.
    m_boundFlags = 0;
    notifyModified();
    return *this;
}

// Computed from the axes on each call, so it follows any change to them without a cached copy to
// refresh.
DnGeVector3d DnGeImpPlanarEnt::normal() const
{
    DnGeVector3d n = m_uAxis.crossProduct(m_vAxis);
    if (isNormalReversed())
        n.negate();
    return n.normalize(gDnGeDefaultTol);
}

// Positive on the side the normal points to. The result is a true distance because normal() has
// unit length; reversing the entity flips the sign.
double DnGeImpPlanarEnt::signedDistanceTo(const DnGePoint3d& point) const
{
    return (point - m_origin).dotProduct(normal());
}

void DnGeImpPlanarEnt::getCoordSystem(DnGePoint3d& origin, DnGeVector3d& uAxis, DnGeVector3d& vAxis) const
{
    origin = m_origin;
    uAxis = m_uAxis;
    vAxis = m_vAxis;
}

// Keeps u's direction and replaces v by the perpendicular on the same side of u. Axes (2,0,0) and
// (1,1,0) give (1,0,0) and (0,1,0). The reversal flag is not applied, so axis1 x axis2 follows the
// stored axes rather than normal().
void DnGeImpPlanarEnt::getOrthoCoordSystem(DnGePoint3d& origin, DnGeVector3d& axis1, DnGeVector3d& axis2) const
{
    const DnGeVector3d n = m_uAxis.crossProduct(m_vAxis).normal(gDnGeDefaultTol);
    origin = m_origin;
    axis1 = m_uAxis.normal(gDnGeDefaultTol);
    axis2 = n.crossProduct(m_uAxis).normal(gDnGeDefaultTol);
}

bool DnGeImpPlanarEnt::isParallelTo(const DnGeImpPlanarEnt& other, const DnGeTol& tol) const
{
    return normal().isParallelTo(other.normal(), tol);
}

// Bounds are stripped from local copies so that the test concerns the infinite planes: the other
// origin may lie outside this patch and still count. Clearing the flags directly leaves both
// originals untouched and their dependents undisturbed.
bool DnGeImpPlanarEnt::isCoplanarTo(const DnGeImpPlanarEnt& other, const DnGeTol& tol) const
{
    DnGeImpPlanarEnt thisPlane(*this);
    DnGeImpPlanarEnt otherPlane(other);
    thisPlane.m_boundFlags = 0;
    otherPlane.m_boundFlags = 0;
    return thisPlane.isOn(otherPlane.m_origin, tol) && thisPlane.isParallelTo(otherPlane, tol);
}

// Solves for u and v with axes that may be skewed. n x vAxis is perpendicular to both vAxis and n,
// so the dot product removes the v part and any offset from the plane; n x uAxis does the same for
// v. With axes (2,0,0) and (1,1,0) at the world origin, point (3,1,0) gives u = -4 / -4 = 1 and v
// = 4 / 4 = 1. The axes must not be parallel, or the divisors are zero.
DnGePoint2d DnGeImpPlanarEnt::paramOf(const DnGePoint3d& point, const DnGeTol&) const
{
    const DnGeVector3d n = m_uAxis.crossProduct(m_vAxis);
    const DnGeVector3d d = point - m_origin;
    const DnGeVector3d nv = n.crossProduct(m_vAxis);
    const DnGeVector3d nu = n.crossProduct(m_uAxis);
    return {d.dotProduct(nv) / m_uAxis.dotProduct(nv), d.dotProduct(nu) / m_vAxis.dotProduct(nu)};
}

// Limits are not applied, which lets the boundary code evaluate points on a side's carrier line at
// parameter 0 even when 0 is outside the range.
DnGePoint3d DnGeImpPlanarEnt::evalPoint(double u, double v) const { return m_origin + m_uAxis * u + m_vAxis * v; }

// Tolerance is applied as a distance in space, not as a parameter difference. A point past a limit
// still passes when it equals, within tol, the point on that limit with the same other parameter.
// With a uAxis of length 100 and an upper limit of 1, u = 1.0001 is 0.01 past the edge.
bool DnGeImpPlanarEnt::isWithinBounds(const DnGePoint3d& point, const DnGeTol& tol) const
{
    if (m_boundFlags == 0)
        return true;
    const DnGePoint2d uv = paramOf(point, tol);
    if ((m_boundFlags & kULower) && uv.x < m_uLower && !point.isEqualTo(evalPoint(m_uLower, uv.y), tol))
        return false;
    if ((m_boundFlags & kUUpper) && uv.x > m_uUpper && !point.isEqualTo(evalPoint(m_uUpper, uv.y), tol))
        return false;
    if ((m_boundFlags & kVLower) && uv.y < m_vLower && !point.isEqualTo(evalPoint(uv.x, m_vLower), tol))
        return false;
    if ((m_boundFlags & kVUpper) && uv.y > m_vUpper && !point.isEqualTo(evalPoint(uv.x, m_vUpper), tol))
        return false;
    return true;
}

namespace {
// Closest point to p on the line base + t * dir with t restricted to [lo, hi] where bounded.
DnGePoint3d closestOnSide(const DnGePoint3d& base, const DnGeVector3d& dir, bool hasLo, double lo, bool hasHi,
                          double hi, const DnGePoint3d& p)
{
    // A zero direction would divide by zero, so it yields t = 0. Clamping afterwards is enough
    // because distance grows steadily on either side of the foot: from base (0,0,0) along (4,0,0),
    // point (6,3,0) gives t = 24 / 16 = 1.5, clamped to 1 by an upper limit of 1.
    const double dd = dir.dotProduct(dir);
    double t = dd > 0.0 ? (p - base).dotProduct(dir) / dd : 0.0;
    if (hasLo && t < lo)
        t = lo;
    if (hasHi && t > hi)
        t = hi;
    return base + dir * t;
}
} // namespace

DnGePoint3d DnGeImpPlanarEnt::closestPointOnBoundary(const DnGePoint3d& point, const DnGeTol&) const
{
    // Each side fixes one parameter at its limit and starts at 0 in the other, so the t of
    // closestOnSide is that other parameter and the opposite pair of limits can clamp it directly.
    // A missing limit means no side there and an open end on the neighbouring sides.
    const bool uLo = (m_boundFlags & kULower) != 0, uHi = (m_boundFlags & kUUpper) != 0;
    const bool vLo = (m_boundFlags & kVLower) != 0, vHi = (m_boundFlags & kVUpper) != 0;
    bool found = false;
    DnGePoint3d best = point;
    double bestDistance = 0.0;
    auto consider = [&](const DnGePoint3d& candidate) {
        const double d = candidate.distanceTo(point);
        // The first side gives the first candidate; a later side wins only when strictly nearer.
        if (!found || d < bestDistance) {
            best = candidate;
            bestDistance = d;
            found = true;
        }
    };
    // Sides in walking order: v lower, u upper, v upper, u lower.
    if (vLo)
        consider(closestOnSide(evalPoint(0.0, m_vLower), m_uAxis, uLo, m_uLower, uHi, m_uUpper, point));
    if (uHi)
        consider(closestOnSide(evalPoint(m_uUpper, 0.0), m_vAxis, vLo, m_vLower, vHi, m_vUpper, point));
    if (vHi)
        consider(closestOnSide(evalPoint(0.0, m_vUpper), m_uAxis, uLo, m_uLower, uHi, m_uUpper, point));
    if (uLo)
        consider(closestOnSide(evalPoint(m_uLower, 0.0), m_vAxis, vLo, m_vLower, vHi, m_vUpper, point));
    return best;
}

DnGePoint3d DnGeImpPlanarEnt::closestPointTo(const DnGePoint3d& point, const DnGeTol& tol) const
{
    // The normal's sign appears twice in the product and cancels, so reversal does not move the
    // foot.
    const DnGePoint3d foot = point - normal() * signedDistanceTo(point);
    if (isWithinBounds(foot, tol))
        return foot;
    // When the foot is outside, the nearest point lies on a side. Searching from the original
    // point ranks the sides as the foot would, since the height above the plane adds the same
    // amount to each squared distance.
    return closestPointOnBoundary(point, tol);
}

void DnGeImpPlanarEnt::getEnvelope(DnGeImpInterval& uInterval, DnGeImpInterval& vInterval) const
{
    // The boolean form of set describes a half-open range: true makes the value a lower limit,
    // false an upper one.
    auto build = [](DnGeImpInterval& interval, bool hasLo, double lo, bool hasHi, double hi) {
        if (hasLo && hasHi)
            interval.set(lo, hi);
        else if (hasLo)
            interval.set(true, lo);
        else if (hasHi)
            interval.set(false, hi);
        else
            interval.set();
    };
    build(uInterval, (m_boundFlags & kULower) != 0, m_uLower, (m_boundFlags & kUUpper) != 0, m_uUpper);
    build(vInterval, (m_boundFlags & kVLower) != 0, m_vLower, (m_boundFlags & kVUpper) != 0, m_vUpper);
}

void DnGeImpPlanarEnt::getNaturalEnvelope(DnGeImpInterval& uInterval, DnGeImpInterval& vInterval) const
{
    uInterval.set();
    vInterval.set();
}

void DnGeImpPlanarEnt::setEnvelope(const DnGeImpInterval& uInterval, const DnGeImpInterval& vInterval)
{
    // Flags are rebuilt from zero, so a limit absent from the new intervals is dropped. A u range
    // of 0 to 2 with v unbounded leaves flags 1 + 2 = 3, an endless strip. The stored code does
    // not change here; isBounded() looks at the flags.
    m_boundFlags = 0;
    if (uInterval.isBoundedBelow()) {
        m_boundFlags |= kULower;
        m_uLower = uInterval.lowerBound();
    }
    if (uInterval.isBoundedAbove()) {
        m_boundFlags |= kUUpper;
        m_uUpper = uInterval.upperBound();
    }
    if (vInterval.isBoundedBelow()) {
        m_boundFlags |= kVLower;
        m_vLower = vInterval.lowerBound();
    }
    if (vInterval.isBoundedAbove()) {
        m_boundFlags |= kVUpper;
        m_vUpper = vInterval.upperBound();
    }
    notifyDomainChanged();
}

bool DnGeImpPlanarEnt::isKindOf(int code, bool useStored) const
{
    if (code == DnGeEntityId::kPlanarEnt)
        return true;
    // The stored code tells plain from bounded planes and is accepted when the caller asks for
    // stored codes; otherwise the question goes to the level above.
    if (useStored && code == type(true))
        return true;
    return DnGeImpSurface::isKindOf(code, useStored);
}

int DnGeImpPlanarEnt::type(bool useStored) const
{
    if (!useStored)
        return DnGeEntityId::kPlanarEnt;
    // The stored code may be negative; callers get its magnitude.
    const int code = storedCode();
    return code < 0 ? -code : code;
}

DnGeImpPlanarEnt* DnGeImpPlanarEnt::copy(const DnGeImpObject* owner) const
{
    return new (owner) DnGeImpPlanarEnt(*this);
}

DnGeImpPlanarEnt* DnGeImpPlanarEnt::copy() const { return new DnGeImpPlanarEnt(*this); }

// Compares the representation, so the same plane described with another origin or other axes is
// not equal; isCoplanarTo answers that question. The kind check must precede the cast.
bool DnGeImpPlanarEnt::isEqualTo(const DnGeImpEntity3d& other, const DnGeTol& tol) const
{
    if (&other == this)
        return true;
    if (!DnGeImpSurface::isEqualTo(other, tol) || !other.isKindOf(DnGeEntityId::kPlanarEnt, false))
        return false;
    const auto& plane = static_cast<const DnGeImpPlanarEnt&>(other);
    return m_origin.isEqualTo(plane.m_origin, tol) && m_uAxis.isEqualTo(plane.m_uAxis, tol) &&
           m_vAxis.isEqualTo(plane.m_vAxis, tol);
}

void DnGeImpPlanarEnt::transformBy(const DnGeMatrix3d& matrix)
{
    // Axes are transformed without being normalized again, so scaling goes into their lengths and
    // each (u, v) still names the moved image of its former point. The limits therefore need no
    // change.
    m_origin.transformBy(matrix);
    m_uAxis.transformBy(matrix);
    m_vAxis.transformBy(matrix);
    // A reflection turns the axes' cross product; the flag keeps the normal's side.
    if (matrix.det() < 0.0)
        setNormalReversed(!isNormalReversed());
    notifyTransformed(matrix);
}

void DnGeImpPlanarEnt::translateBy(const DnGeVector3d& vector)
{
    // The axes are directions and do not change under translation.
    m_origin += vector;
    notifyTransformed(DnGeMatrix3d::translation(vector));
}

void* DnGeImpPlanarEnt::createExternalObject() const { return createExternalSurface(*this); }

void DnGeImpPlanarEnt::evaluate(int order, DnGeSurfaceEvalRecord& record, bool allOrders) const
{
    // The record keeps a snapshot of origin and axes, already moved by the record's transform, and
    // later calls reuse it. Changes to the entity or the transform after the first call do not
    // reach a record that already holds its data.
    auto* data = static_cast<DnGePlaneEvalData*>(record.evaluatorData);
    if (data == nullptr) {
        data = new (std::nothrow) DnGePlaneEvalData;
        // Without memory the record is left as it was, with no point or derivatives added.
        if (data == nullptr)
            return;
        data->origin = m_origin;
        data->uAxis = m_uAxis;
        data->vAxis = m_vAxis;
        if (record.transform != nullptr) {
            data->origin.transformBy(*record.transform);
            data->uAxis.transformBy(*record.transform);
            data->vAxis.transformBy(*record.transform);
        }
        record.evaluatorData = data;
    }
    // A point already in the record is kept, while derivatives are written again on each request.
    if (!record.has(DnGeSurfaceEvalRecord::kPoint)) {
        record.setPoint(data->origin + data->uAxis * record.u + data->vAxis * record.v);
    }
    if (order == 0 && !allOrders)
        return;
    if (order >= 1 || allOrders) {
        record.setDerivU(data->uAxis);
        record.setDerivV(data->vAxis);
    }
    // The point is linear in u and v, so the second derivatives vanish.
    if (order >= 2 || allOrders) {
        record.setDerivUU(DnGeVector3d::kZero);
        record.setDerivVV(DnGeVector3d::kZero);
        record.setDerivUV(DnGeVector3d::kZero);
    }
}

void DnGeImpPlanarEnt::evaluateNormal(DnGeSurfaceEvalRecord& record) const
{
    // An order 0 evaluation is used to create the snapshot; it also fills in the point if that is
    // missing. The data can still be null afterwards when allocation failed.
    if (record.evaluatorData == nullptr)
        evaluate(0, record, false);
    const auto* data = static_cast<const DnGePlaneEvalData*>(record.evaluatorData);
    if (data == nullptr)
        return;
    DnGeVector3d n = data->uAxis.crossProduct(data->vAxis).normalize(gDnGeDefaultTol);
    if (isNormalReversed())
        n.negate();
    record.setNormal(n);
}
