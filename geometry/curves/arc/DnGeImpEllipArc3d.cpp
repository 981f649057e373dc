/*
 * Holds an elliptical arc as a centre, two axis vectors, two radii, a parameter range and an angle
 * offset, and turns a parameter into a point and its derivatives. Evaluation depends on the
 * products of axis and radius, so a transform may move length from one to the other without
 * changing the curve. Angles given to setAngles include the offset while the stored range does
 * not, which ties setInterval and reverseParam to the same convention. Two local helpers shift
 * values by whole turns for the range and fitting methods, and normalizeAngle reduces the angle
 * before the cosine and sine are taken.
 */
#include "geometry/curves/arc/DnGeImpEllipArc3d.h"

#include <cmath>
#include <new>

#include "geometry/curves/arc/DnGeEllipArcConstants.h"
#include "geometry/curves/base/DnGeCurveFactories.h"
#include "geometry/kernel/DnGeEntity3d.h"
#include "geometry/kernel/DnGeExternalGeom.h"
#include "geometry/kernel/DnGeImpPlanarEnt.h"
#include "geometry/kernel/DnGeMath.h"
#include "geometry/kernel/DnGeMatrix3d.h"

namespace {

// normalizeAngle's upper threshold, 2 pi - 0.1 as the arc has always compared it.
constexpr double kAngleUpper = 6.183185307179587;
// Whole-turn corrections after the one-step reduction: rounding leaves at most one or two.
constexpr int kTurnFixups = 4;
// Below this the transformed major axis has collapsed and cannot be normalised.
constexpr double kSmallestNormal = 2.2250738585072014e-308;

// The first value t + k 2 pi (k >= 0) that is not below bound. Large gaps are closed in one
// step; a value too large for a turn to change it ends after a few tries.
double raiseByTurns(double t, double bound)
{
    // The negated comparison also returns a NaN unchanged, since a NaN compares false with
    // everything.
    if (!(t < bound))
        return t;
    const double gap = bound - t;
    // The jump stops one turn short of the whole turns in the gap, so it cannot overshoot, and the
    // loop below finishes. With t = 0 and bound = 20 the gap holds 3 whole turns, the jump adds 2
    // (12.57), and the loop goes through 18.85 to 25.13.
    if (gap > 2.0 * kDnGeTwoPi)
        t += (std::floor(gap / kDnGeTwoPi) - 1.0) * kDnGeTwoPi;
    for (int i = 0; i < kTurnFixups && t < bound; ++i)
        t += kDnGeTwoPi;
    return t;
}

// The first value t - k 2 pi (k >= 0) that is not above bound.
double lowerByTurns(double t, double bound)
{
    // The result may end up below a lower limit the caller has in mind, which the caller must
    // check itself: t = 20 with bound = 1 jumps to 7.43, then steps to 1.15 and on to -5.13.
    if (!(t > bound))
        return t;
    const double gap = t - bound;
    if (gap > 2.0 * kDnGeTwoPi)
        t -= (std::floor(gap / kDnGeTwoPi) - 1.0) * kDnGeTwoPi;
    for (int i = 0; i < kTurnFixups && t > bound; ++i)
        t -= kDnGeTwoPi;
    return t;
}

DnGeImpCurve3d* makeEllipArc(const DnGeImpObject* owner, const DnGePoint3d& center, const DnGeVector3d& majorAxis,
                             const DnGeVector3d& minorAxis, double majorRadius, double minorRadius, double startAngle,
                             double endAngle)
{
    DnGeImpEllipArc3d* arc =
        owner != nullptr
            ? new (owner)
                  DnGeImpEllipArc3d(center, majorAxis, minorAxis, majorRadius, minorRadius, startAngle, endAngle)
            : new DnGeImpEllipArc3d(center, majorAxis, minorAxis, majorRadius, minorRadius, startAngle, endAngle);
    // A 2-d creator makes 2-d arcs.
    const auto* creator = dynamic_cast<const DnGeImpEntity3d*>(owner);
    // The owner is typed as a plain object, so the cast decides whether it is an entity whose
    // dimension can be passed on. Without such an owner the arc keeps the code its constructor
    // stored.
    if (arc != nullptr && creator != nullptr)
        creator->setVariantTypeCode(*arc, 17, 16);
    return arc;
}

} // namespace

// makeEllipArc is local to this file, so other code reaches it only through the pointer handed to
// the factories here.
void registerEllipArcFactories() { DnGeImpEllipArc3d::registerFactories(); }

void DnGeImpEllipArc3d::registerFactories() { DnGeCurveFactories::setMakeEllipArc(&makeEllipArc); }

// Construction ----------------------------------------------------------------------------

DnGeImpEllipArc3d::DnGeImpEllipArc3d() { setStoredCode(DnGeEntityId::kEllipArc3d); }

// Only the members named in this list are copied, so a field added to the class has to be added
// here and in operator= as well.
DnGeImpEllipArc3d::DnGeImpEllipArc3d(const DnGeImpEllipArc3d& other)
    : DnGeImpCurve3d(other),
      m_center(other.m_center),
      m_majorAxis(other.m_majorAxis),
      m_minorAxis(other.m_minorAxis),
      m_minorRadius(other.m_minorRadius),
      m_majorRadius(other.m_majorRadius),
      m_startParam(other.m_startParam),
      m_endParam(other.m_endParam),
      m_angleOffset(other.m_angleOffset)
{
}

DnGeImpEllipArc3d::DnGeImpEllipArc3d(const DnGePoint3d& center, const DnGeVector3d& majorAxis,
                                     const DnGeVector3d& minorAxis, double majorRadius, double minorRadius)
{
    setStoredCode(DnGeEntityId::kEllipArc3d);
    set(center, majorAxis, minorAxis, majorRadius, minorRadius);
}

DnGeImpEllipArc3d::DnGeImpEllipArc3d(const DnGePoint3d& center, const DnGeVector3d& majorAxis,
                                     const DnGeVector3d& minorAxis, double majorRadius, double minorRadius,
                                     double startAngle, double endAngle)
{
    // The code is stored before set() runs because set() already sends a notification.
    setStoredCode(DnGeEntityId::kEllipArc3d);
    set(center, majorAxis, minorAxis, majorRadius, minorRadius, startAngle, endAngle);
}

DnGeImpEllipArc3d& DnGeImpEllipArc3d::operator=(const DnGeImpEllipArc3d& other)
{
    // Self-assignment returns early and sends no notification, as nothing has changed.
    if (this == &other)
        return *this;
    DnGeImpCurve3d::operator=(other);
    m_center = other.m_center;
    m_majorAxis = other.m_majorAxis;
    m_minorAxis = other.m_minorAxis;
    m_minorRadius = other.m_minorRadius;
    m_majorRadius = other.m_majorRadius;
    m_startParam = other.m_startParam;
    m_endParam = other.m_endParam;
    m_angleOffset = other.m_angleOffset;
    // Comes after the last field, so that a dependent reading the arc during the notification
    // finds a consistent state.
    notifyModified();
    return *this;
}

DnGeImpEllipArc3d::~DnGeImpEllipArc3d() = default;

void DnGeImpEllipArc3d::set(const DnGePoint3d& center, const DnGeVector3d& majorAxis, const DnGeVector3d& minorAxis,
                            double majorRadius, double minorRadius)
{
    m_center = center;
    m_majorRadius = std::fabs(majorRadius);
    m_minorRadius = std::fabs(minorRadius);
    m_majorAxis = majorAxis.normal(gDnGeDefaultTol);
    m_minorAxis = minorAxis.normal(gDnGeDefaultTol);
    // The sign moves from the radius to the axis, which leaves their product as given: radius -2
    // along (1, 0, 0) is stored as 2 along (-1, 0, 0).
    if (majorRadius < 0.0)
        m_majorAxis.negate();
    if (minorRadius < 0.0)
        m_minorAxis.negate();
    m_startParam = 0.0;
    m_endParam = kDnGeTwoPi;
    m_angleOffset = 0.0;
    notifyModified();
}

void DnGeImpEllipArc3d::set(const DnGePoint3d& center, const DnGeVector3d& majorAxis, const DnGeVector3d& minorAxis,
                            double majorRadius, double minorRadius, double startAngle, double endAngle)
{
    set(center, majorAxis, minorAxis, majorRadius, minorRadius);
    m_startParam = startAngle;
    // The call to the shorter set() has cleared the offset, so angles and parameters coincide here
    // and no subtraction is needed. That call has also notified with the full-turn range, and the
    // notification below reports the final one.
    m_endParam = raiseByTurns(endAngle, startAngle);
    notifyModified();
}

void DnGeImpEllipArc3d::setAngles(double startAngle, double endAngle, bool notify)
{
    m_startParam = startAngle - m_angleOffset;
    // Relies on the new m_startParam from the line before. With a zero offset, start 5 and end 1
    // give the range [5, 7.28]; equal angles stay an empty sweep and are not widened to a full
    // turn.
    m_endParam = raiseByTurns(endAngle - m_angleOffset, m_startParam);
    if (notify)
        notifyDomainChanged();
}

DnGePoint3d DnGeImpEllipArc3d::startPoint() const { return evalPoint(m_startParam); }

DnGePoint3d DnGeImpEllipArc3d::endPoint() const { return evalPoint(m_endParam); }

bool DnGeImpEllipArc3d::isCircular(const DnGeTol& tol) const
{
    const int stored = storedCode();
    if (stored == 10 || stored == 11)
        return true;
    return (m_center + m_majorAxis * m_majorRadius).isEqualTo(m_center + m_majorAxis * m_minorRadius, tol);
}

void DnGeImpEllipArc3d::getPlane(DnGeImpPlanarEnt& plane) const
{
    // The plane is given by three points, not by a normal, so the axes need not be perpendicular.
    // The centre is the middle one.
    plane.set(m_center + m_majorAxis, m_center, m_center + m_minorAxis, false);
}

bool DnGeImpEllipArc3d::isInsideFullEllipse(const DnGePoint3d& point, const DnGeTol& tol) const
{
    DnGeImpPlanarEnt plane;
    getPlane(plane);
    if (!plane.isOn(point, tol))
        return false;
    // Coordinates along the (possibly oblique) axes.
    const DnGeVector3d d = point - m_center;
    const double g11 = m_majorAxis.dotProduct(m_majorAxis);
    const double g12 = m_majorAxis.dotProduct(m_minorAxis);
    const double g22 = m_minorAxis.dotProduct(m_minorAxis);
    // Determinant of the 2 by 2 system for the coordinates x and y in d = x major + y minor. It is
    // zero when the axes are parallel or one has no length, and then no coordinates exist.
    const double det = g11 * g22 - g12 * g12;
    if (!(std::fabs(det) > 0.0))
        return false;
    const double r1 = d.dotProduct(m_majorAxis);
    const double r2 = d.dotProduct(m_minorAxis);
    const double x = (r1 * g22 - r2 * g12) / det;
    const double y = (r2 * g11 - r1 * g12) / det;
    const double yy = y / m_minorRadius;
    const double xx = x / m_majorRadius;
    // Written as a negation so that a NaN, such as 0 / 0 from a zero radius, counts as outside.
    if (!(yy * yy + xx * xx < 1.0))
        return false;
    // The test above has no tolerance, so a point just inside the rim still passes it. Widening a
    // copy to a full turn lets isOn reject points that touch the ellipse anywhere, not only along
    // this arc's own range.
    DnGeImpEllipArc3d full(*this);
    full.m_startParam = 0.0;
    full.m_endParam = kDnGeTwoPi;
    double t = 0.0;
    return !full.isOn(point, t, tol);
}

// Angle routines --------------------------------------------------------------------------

double DnGeImpEllipArc3d::normalizeAngle(double angle)
{
    if (!std::isfinite(angle))
        return angle;
    // fmod is exact; small angles keep the plain turn-by-turn arithmetic.
    if (std::fabs(angle) > 2.0 * kDnGeTwoPi)
        angle = std::fmod(angle, kDnGeTwoPi);
    // An angle of 6.2 is above the threshold and becomes -0.083, which the second loop leaves
    // alone because it is not below -0.1. The loops therefore do not undo each other.
    for (int i = 0; i < kTurnFixups && angle >= kAngleUpper; ++i)
        angle -= kDnGeTwoPi;
    for (int i = 0; i < kTurnFixups && angle < -kDnGeAngleSlack; ++i)
        angle += kDnGeTwoPi;
    return angle;
}

bool DnGeImpEllipArc3d::shiftIntoRange(double lower, double upper, double& t, double tol)
{
    // An infinite bound would carry t to infinity in the helpers, so such input is refused before
    // t is touched.
    if (!std::isfinite(lower) || !std::isfinite(upper) || !std::isfinite(t))
        return false;
    t = raiseByTurns(t, lower - tol);
    t = lowerByTurns(t, upper + tol);
    // Lowering can step over a range shorter than a turn. For [1, 2] with zero tolerance, 7.5
    // becomes 1.22 and is accepted, while 3.5 becomes -2.78 and is refused.
    return t >= lower - tol;
}

void DnGeImpEllipArc3d::fitToArc(double& t) const
{
    if (!std::isfinite(t) || !std::isfinite(m_startParam) || !std::isfinite(m_endParam))
        return;
    const double up = raiseByTurns(t, m_startParam);
    const double down = lowerByTurns(up, m_endParam);
    t = down;
    // Both candidates lie outside the arc here, and the smaller distance to an end wins. On [0,
    // 1], t = 2 has the candidates 2 and -4.28 and stays 2; t = 5 has 5 and -1.28 and becomes
    // -1.28.
    if (down < m_startParam && up > m_endParam && (m_startParam - down) > (up - m_endParam))
        t = up;
}

// Entity operations -----------------------------------------------------------------------

bool DnGeImpEllipArc3d::isKindOf(int code, bool useStored) const
{
    if (useStored) {
        if (code == type(true))
            return true;
    } else if (code == DnGeEntityId::kEllipArc3d) {
        return true;
    }
    return DnGeImpCurve3d::isKindOf(code, useStored);
}

int DnGeImpEllipArc3d::type(bool useStored) const
{
    if (!useStored)
        return DnGeEntityId::kEllipArc3d;
    // Stored codes can be negative; the sign is dropped so that callers compare magnitudes only.
    return storedCode() < 0 ? -storedCode() : storedCode();
}

DnGeImpEllipArc3d* DnGeImpEllipArc3d::copy(const DnGeImpObject* owner) const
{
    return new (owner) DnGeImpEllipArc3d(*this);
}

DnGeImpEllipArc3d* DnGeImpEllipArc3d::copy() const { return new DnGeImpEllipArc3d(*this); }

bool DnGeImpEllipArc3d::isEqualTo(const DnGeImpEntity3d& other, const DnGeTol& tol) const
{
    if (&other == this)
        return true;
    if (!other.isKindOf(DnGeEntityId::kEllipArc3d, false) || other.storedCode() != storedCode())
        return false;
    const auto& arc = static_cast<const DnGeImpEllipArc3d&>(other);
    if (!m_center.isEqualTo(arc.m_center, tol) || !startPoint().isEqualTo(arc.startPoint(), tol) ||
        !endPoint().isEqualTo(arc.endPoint(), tol)) {
        return false;
    }
    // With centre and both ends already matched, a circle needs only the same normal, because its
    // axes may be turned within the plane without changing the curve.
    if (isCircular(tol))
        return normal().isEqualTo(arc.normal(), tol);
    const DnGeVector3d a = m_majorAxis * m_majorRadius;
    const DnGeVector3d b = m_minorAxis * m_minorRadius;
    const DnGeVector3d oa = arc.m_majorAxis * arc.m_majorRadius;
    const DnGeVector3d ob = arc.m_minorAxis * arc.m_minorRadius;
    if (a.isEqualTo(oa, tol) && b.isEqualTo(ob, tol))
        return true;
    // Reversing both axis vectors gives the same ellipse with the same normal, only half a turn
    // on. Reversing just one would flip the normal, so that case is not accepted.
    return a.isEqualTo(-oa, tol) && b.isEqualTo(-ob, tol);
}

void DnGeImpEllipArc3d::transformBy(const DnGeMatrix3d& matrix)
{
    m_center.transformBy(matrix);
    m_majorAxis.transformBy(matrix);
    m_minorAxis.transformBy(matrix);
    const double l = m_majorAxis.length();
    // A matrix that collapses the major axis leaves the axes unnormalised, which keeps the
    // mapping exact (the arc is degenerate then).
    if (l > kSmallestNormal && std::isfinite(l)) {
        m_majorAxis = m_majorAxis / l;
        // Divided by the major axis's length, not its own, because both radii grow by the same l.
        // Stretching a unit circle by 2 in x and 3 in y gives radii 2 and 2 with a minor axis of
        // length 1.5, whose product is the right 3. The minor axis may thus be neither of unit
        // length nor perpendicular to the major one.
        m_minorAxis = m_minorAxis / l;
        m_majorRadius *= l;
        m_minorRadius *= l;
    }
    notifyTransformed(matrix);
}

void DnGeImpEllipArc3d::scaleBy(double factor, const DnGePoint3d& center)
{
    m_center = center + (m_center - center) * factor;
    // The axes stay as they are, so a negative factor has to live in the radii: radius 3 scaled by
    // -2 becomes -6, which reverses the product with the axis.
    m_majorRadius *= factor;
    m_minorRadius *= factor;
    notifyTransformed(DnGeMatrix3d::scaling(factor, center));
}

void* DnGeImpEllipArc3d::createExternalObject() const
{
    // The external library takes the public handle; none is made while the library is absent.
    if (getExternalGeomProc(kDnGeCreateExternalCurveSymbol) == nullptr)
        return nullptr;
    DnGeEntity3d* handle = const_cast<DnGeImpEllipArc3d*>(this)->wrapper(true);
    return handle != nullptr ? createExternalCurve(*handle) : nullptr;
}

// Interval and parametrisation ------------------------------------------------------------

void DnGeImpEllipArc3d::attachAs2d(DnGeEntity2d* handle)
{
    // Dropping z projects the arc onto the XY plane and does not renormalise: a major axis (0.6,
    // 0, 0.8) is left as (0.6, 0, 0).
    m_center.z = 0.0;
    m_majorAxis.z = 0.0;
    m_minorAxis.z = 0.0;
    setWrapper2d(handle, type(true) == 11 ? 10 : 16);
}

void DnGeImpEllipArc3d::attachAs3d(DnGeEntity3d* handle) { setWrapper(handle, type(true) == 10 ? 11 : 17); }

void DnGeImpEllipArc3d::getInterval(DnGeImpInterval& interval, DnGePoint3d& start, DnGePoint3d& end) const
{
    start = startPoint();
    end = endPoint();
    getExtendedInterval(interval, false, false);
}

void DnGeImpEllipArc3d::getExtendedInterval(DnGeImpInterval& interval, bool extendBackward, bool extendForward) const
{
    // Each extension spans exactly one turn from the end that stays fixed. Backward wins when both
    // flags are set.
    if (extendBackward)
        interval.set(m_endParam - kDnGeTwoPi, m_endParam);
    else if (extendForward)
        interval.set(m_startParam, m_startParam + kDnGeTwoPi);
    else
        interval.set(m_startParam, m_endParam);
}

void DnGeImpEllipArc3d::resetInterval()
{
    m_startParam = 0.0;
    m_endParam = kDnGeTwoPi;
    notifyDomainChanged();
}

void DnGeImpEllipArc3d::setInterval(const DnGeImpInterval& interval, bool notify)
{
    double lower = 0.0, upper = 0.0;
    interval.getBounds(lower, upper);
    // setAngles subtracts the offset again, so it is added here to make the bounds arrive as
    // parameters.
    setAngles(lower + m_angleOffset, upper + m_angleOffset, notify);
}

void DnGeImpEllipArc3d::reverseParam()
{
    m_majorAxis.negate();
    // Keeps the range and makes P(t) the old P(start + end - t). Negating the major axis turns
    // theta into pi - theta, and this offset supplies the rest. For the range [0, pi/2] with
    // offset 0 the new offset is pi/2, so t = 0 now gives the old end point. The remainder stops
    // the offset from growing over repeated reversals.
    m_angleOffset = std::remainder(kDnGePi - m_startParam - m_endParam - m_angleOffset, kDnGeTwoPi);
    notifyModified();
}

// Evaluation ------------------------------------------------------------------------------

DnGePoint3d DnGeImpEllipArc3d::evalPoint(double param) const
{
    const double theta = normalizeAngle(param + m_angleOffset);
    return m_center + m_majorAxis * (m_majorRadius * std::cos(theta)) + m_minorAxis * (m_minorRadius * std::sin(theta));
}

DnGePoint3d DnGeImpEllipArc3d::evalPoint(double param, int numDerivs, DnGeArray<DnGeVector3d>& derivs) const
{
    const double theta = normalizeAngle(param + m_angleOffset);
    const double c = std::cos(theta);
    const double s = std::sin(theta);
    const DnGeVector3d a = m_majorAxis * m_majorRadius;
    const DnGeVector3d b = m_minorAxis * m_minorRadius;
    const DnGePoint3d p = m_center + a * c + b * s;
    if (numDerivs < 0)
        numDerivs = 0;
    derivs.setLogicalLength(numDerivs);
    // If the array could not take the requested length, only the entries it has are written.
    if (derivs.length() < numDerivs)
        numDerivs = derivs.length();
    const DnGeVector3d d1 = b * c - a * s;
    if (numDerivs > 0)
        derivs[0] = d1;
    // Differentiating a cos + b sin twice gives its negative, which is the vector from the point
    // back to the centre; the third derivative is likewise the negated first.
    if (numDerivs > 1)
        derivs[1] = m_center - p;
    if (numDerivs > 2)
        derivs[2] = -d1;
    return p;
}

void DnGeImpEllipArc3d::evaluate(int order, DnGeCurveEvalRecord& record) const
{
    // Data of another curve type fails the cast and is replaced, just as if the record had none.
    auto* data = dynamic_cast<DnGeEllipEvalData*>(record.evaluatorData());
    if (data == nullptr) {
        data = new (std::nothrow) DnGeEllipEvalData(*this);
        if (data == nullptr)
            return;
        if (record.transform() != nullptr)
            data->arc.transformBy(*record.transform());
        // Must follow transformBy, which normalises the major axis and would strip a radius
        // already multiplied in. The copy still holds its radii, so its own evalPoint would apply
        // them twice.
        data->arc.m_majorAxis *= data->arc.m_majorRadius;
        data->arc.m_minorAxis *= data->arc.m_minorRadius;
        record.setEvaluatorData(data);
    }
    const DnGeImpEllipArc3d& w = data->arc;
    // The cached angle belongs to one parameter; a point set from outside does not renew it.
    if (!data->hasAngle || data->angleParam != record.parameter()) {
        const double theta = normalizeAngle(record.parameter() + m_angleOffset);
        data->cosine = std::cos(theta);
        data->sine = std::sin(theta);
        data->angleParam = record.parameter();
        data->hasAngle = true;
    }
    const double c = data->cosine;
    const double s = data->sine;
    if (!record.hasPoint())
        record.setPoint(w.m_center + w.m_majorAxis * c + w.m_minorAxis * s);
    if (order >= 1 && !record.hasOrder(1))
        record.setDerivative(1, w.m_minorAxis * c - w.m_majorAxis * s);
    // Reads the point back from the record, so the point has to be set before this step.
    if (order >= 2 && !record.hasOrder(2))
        record.setDerivative(2, w.m_center - record.point());
    if (order >= 3 && !record.hasOrder(3))
        record.setDerivative(3, w.m_majorAxis * s - w.m_minorAxis * c);
}
