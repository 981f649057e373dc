/*
 * Evaluates a point on a curve lazily: the setters record curve and parameter, and point, deriv
 * and curvature let the curve fill m_record only when the wanted order is missing. The record is
 * mutable, so const queries write to it. setCurve and the destructor keep the link to the curve in
 * step with m_curve, and the two link callbacks drop cached results when the curve changes or goes
 * away. A transform is kept in the record, not applied to the curve.
 */
#include "geometry/kernel/DnGeImpPointOnCurve3d.h"

#include <cmath>
#include <new>

#include "geometry/curves/base/DnGeImpCurve3d.h"
#include "geometry/kernel/DnGeKernelConstants.h"
#include "geometry/kernel/DnGeMatrix3d.h"

namespace {
// addLink and removeLink must be given the same kind, so both take it from here.
constexpr const char* kCurveLinkKind = kDnGeLinkPointOnCurve;
}

DnGeImpPointOnCurve3d::DnGeImpPointOnCurve3d() { setStoredCode(DnGeEntityId::kPointOnCurve3d); }

DnGeImpPointOnCurve3d::DnGeImpPointOnCurve3d(const DnGeImpCurve3d* curve) : DnGeImpPointOnCurve3d()
{
    setCurve(curve);
    setParameter(0.0);
}

DnGeImpPointOnCurve3d::DnGeImpPointOnCurve3d(const DnGeImpCurve3d* curve, double param) : DnGeImpPointOnCurve3d()
{
    setCurve(curve);
    setParameter(param);
}

DnGeImpPointOnCurve3d::DnGeImpPointOnCurve3d(const DnGeImpPointOnCurve3d& other) : DnGeImpPointEnt3d(other)
{
    copyFrom(other);
}

DnGeImpPointOnCurve3d& DnGeImpPointOnCurve3d::operator=(const DnGeImpPointOnCurve3d& other)
{
    if (this != &other) {
        DnGeImpPointEnt3d::operator=(other);
        copyFrom(other);
        notifyModified();
    }
    return *this;
}

void DnGeImpPointOnCurve3d::copyFrom(const DnGeImpPointOnCurve3d& other)
{
    // The curve goes first because setCurve clears the transform and the values of m_record; run
    // after the record's assignment, it would wipe what was just copied.
    setCurve(other.m_curve);
    // The record's copy duplicates the transform and leaves the evaluator data behind.
    m_record = other.m_record;
    // The copied values lie in the transformed space. If the matrix did not come across, they no
    // longer fit this record and must be evaluated again.
    if (other.m_record.transform() != nullptr && m_record.transform() == nullptr)
        m_record.invalidate();
}

DnGeImpPointOnCurve3d::~DnGeImpPointOnCurve3d()
{
    m_record.reset();
    // After linkedObjectDeleted m_curve is null, so a curve that is already gone is not touched
    // here.
    if (m_curve != nullptr)
        removeLink(const_cast<DnGeImpCurve3d*>(m_curve), kCurveLinkKind);
    m_curve = nullptr;
}

void DnGeImpPointOnCurve3d::setCurve(const DnGeImpCurve3d* curve)
{
    // Setting the same curve again keeps the transform, the cached values and the existing link,
    // and sends no notification.
    if (curve == m_curve)
        return;
    if (m_curve != nullptr)
        removeLink(const_cast<DnGeImpCurve3d*>(m_curve), kCurveLinkKind);
    // Queries on the curve link to it; the link never changes the curve itself.
    if (curve != nullptr)
        addLink(const_cast<DnGeImpCurve3d*>(curve), kCurveLinkKind);
    m_curve = curve;
    // The transform and the cached values belong to the point on the previous curve, so neither
    // carries over.
    m_record.clearTransform();
    clearEvaluatorData();
    notifyModified();
}

void DnGeImpPointOnCurve3d::setParameter(double t)
{
    m_record.setParameter(t);
    notifyModified();
}

void DnGeImpPointOnCurve3d::setParameterAndPoint(double t, const DnGePoint3d& point)
{
    setParameter(t);
    // The point has to be stored after setParameter, which ends the validity of the earlier
    // values. A caller that already knows the point saves an evaluation this way.
    m_record.setPoint(point);
}

void DnGeImpPointOnCurve3d::evaluateTo(int order) const
{
    if (m_curve != nullptr)
        m_curve->evaluate(order, m_record);
}

DnGePoint3d DnGeImpPointOnCurve3d::point() const
{
    if (m_curve == nullptr)
        return DnGePoint3d::kOrigin;
    if (!m_record.hasPoint())
        evaluateTo(0);
    // Checked again because the curve may have left the record without a point; the origin is then
    // the answer.
    return m_record.hasPoint() ? m_record.point() : DnGePoint3d::kOrigin;
}

DnGePoint3d DnGeImpPointOnCurve3d::point(double t)
{
    if (m_curve == nullptr)
        return DnGePoint3d::kOrigin;
    // The parameter stays set after the call, so later queries without a parameter also refer to
    // t. Without a curve the method has returned already and t is not stored.
    setParameter(t);
    return point();
}

DnGeVector3d DnGeImpPointOnCurve3d::deriv(int order) const
{
    if (m_curve == nullptr)
        return DnGeVector3d::kZero;
    if (order == 0)
        return point().asVector();
    // Orders outside 1 to kMaxOrder, negative ones included, give the zero vector without asking
    // the curve.
    if (order < 1 || order > DnGeCurveEvalRecord::kMaxOrder)
        return DnGeVector3d::kZero;
    if (!m_record.hasOrder(order))
        evaluateTo(order);
    return m_record.hasOrder(order) ? m_record.derivative(order) : DnGeVector3d::kZero;
}

DnGeVector3d DnGeImpPointOnCurve3d::deriv(int order, double t)
{
    if (m_curve == nullptr)
        return DnGeVector3d::kZero;
    setParameter(t);
    return deriv(order);
}

bool DnGeImpPointOnCurve3d::isSingular(const DnGeTol& tol) const { return deriv(1).isZeroLength(tol); }

bool DnGeImpPointOnCurve3d::curvature(double& k, DnGeVector3d& normalPart) const
{
    // This keeps the divisions by l2 and l below away from zero. A point without a curve also ends
    // here, since its first derivative is zero. On false, k and normalPart are left as the caller
    // passed them.
    if (isSingular(gDnGeDefaultTol))
        return false;
    const DnGeVector3d d1 = deriv(1);
    const DnGeVector3d d2 = deriv(2);
    const double l2 = d1.dotProduct(d1);
    const double l = std::sqrt(l2);
    // With d1 = (2,0,0) and d2 = (3,4,0), l2 is 4, l is 2 and the cross product has length 8, so k
    // = 8 / 8 = 1. The dot product 6 gives the factor 1.5, and normalPart = (3,4,0) - (3,0,0) =
    // (0,4,0).
    k = d1.crossProduct(d2).length() / (l2 * l);
    normalPart = d2 - d1 * (d1.dotProduct(d2) / l2);
    return true;
}

void DnGeImpPointOnCurve3d::clearEvaluatorData()
{
    m_record.clearEvaluatorData();
    m_record.invalidate();
}

void DnGeImpPointOnCurve3d::clearTransform()
{
    clearEvaluatorData();
    m_record.clearTransform();
}

void DnGeImpPointOnCurve3d::invalidate() { m_record.invalidate(); }

bool DnGeImpPointOnCurve3d::isKindOf(int code, bool useStored) const
{
    if (code == DnGeEntityId::kPointOnCurve3d)
        return true;
    return DnGeImpPointEnt3d::isKindOf(code, useStored);
}

int DnGeImpPointOnCurve3d::type(bool useStored) const
{
    if (!useStored)
        return DnGeEntityId::kPointOnCurve3d;
    return storedCode() < 0 ? -storedCode() : storedCode();
}

DnGeImpPointOnCurve3d* DnGeImpPointOnCurve3d::copy(const DnGeImpObject* owner) const
{
    return new (owner) DnGeImpPointOnCurve3d(*this);
}

DnGeImpPointOnCurve3d* DnGeImpPointOnCurve3d::copy() const { return new DnGeImpPointOnCurve3d(*this); }

bool DnGeImpPointOnCurve3d::isEqualTo(const DnGeImpEntity3d& other, const DnGeTol& tol) const
{
    if (&other == this)
        return true;
    if (other.type(true) != type(true) || !other.isKindOf(DnGeEntityId::kPointOnCurve3d, false))
        return false;
    const auto& p = static_cast<const DnGeImpPointOnCurve3d&>(other);
    // Two different curve objects still match when they compare equal; a missing curve matches
    // only another missing curve.
    if (m_curve != p.m_curve) {
        if (m_curve == nullptr || p.m_curve == nullptr || !m_curve->isEqualTo(*p.m_curve, tol))
            return false;
    }
    const DnGeMatrix3d* a = transform();
    const DnGeMatrix3d* b = p.transform();
    // The matrices are compared without the caller's tol. A null transform does not match an
    // existing one, even an identity.
    if (a != b) {
        if (a == nullptr || b == nullptr || !a->isEqualTo(*b))
            return false;
    }
    // Parameters are not compared, only the resulting points: on a full circle parameterised by
    // angle, 0 and 2 pi count as equal.
    return point3d().isEqualTo(p.point3d(), tol);
}

void DnGeImpPointOnCurve3d::transformBy(const DnGeMatrix3d& matrix)
{
    // Cached values are in the space before this matrix, so they are dropped and the next query
    // evaluates under the accumulated transform.
    clearEvaluatorData();
    m_record.accumulateTransform(matrix);
    notifyTransformed(matrix);
}

void DnGeImpPointOnCurve3d::linkedObjectModified(DnGeLink*) { clearEvaluatorData(); }

void DnGeImpPointOnCurve3d::linkedObjectDeleted(DnGeLink*)
{
    // The curve's destructor removes the link itself.
    m_curve = nullptr;
    clearEvaluatorData();
}
