/*
 * Computes curve-curve intersections lazily and caches them in m_results, with m_computed telling
 * whether they are current. Setting curves or a direction ends in setDirection, which empties the
 * cache; the readers call compute, which settles the direction and hands the work to the curves.
 * Link callbacks from the curves also lead to setDirection, so a changed curve forces a new
 * computation. While compute itself changes the curves' intervals, m_busy keeps modification
 * callbacks from wiping the answer being built.
 */
#include "geometry/curves/intersection/DnGeImpCurveCurveInt3d.h"

#include <cmath>
#include <new>

#include "geometry/curves/base/DnGeCurveIntersect.h"
#include "geometry/curves/base/DnGeImpCurve3d.h"
#include "geometry/kernel/DnGeImpLinearEnt3d.h"
#include "geometry/kernel/DnGeImpPlanarEnt.h"
#include "geometry/kernel/DnGeKernelConstants.h"
#include "geometry/kernel/DnGeMatrix3d.h"

namespace {

const DnGeVector3d kDefaultDirection(0.0, 0.0, 1.0);

// Serves both to take over a curve's interval in set and to remember it while compute temporarily
// replaces it.
DnGeImpInterval currentInterval(const DnGeImpCurve3d& curve)
{
    DnGeImpInterval i(1e-12);
    curve.getExtendedInterval(i, false, false);
    return i;
}

} // namespace

DnGeImpCurveCurveInt3d::DnGeImpCurveCurveInt3d() { setStoredCode(DnGeEntityId::kCurveCurveInt3d); }

// The default constructor runs first because the assignment goes through setCurves, which reads
// the old curve pointers and must find them null.
DnGeImpCurveCurveInt3d::DnGeImpCurveCurveInt3d(const DnGeImpCurveCurveInt3d& other) : DnGeImpCurveCurveInt3d()
{
    *this = other;
}

DnGeImpCurveCurveInt3d& DnGeImpCurveCurveInt3d::operator=(const DnGeImpCurveCurveInt3d& other)
{
    if (this == &other)
        return *this;
    DnGeImpEntity3d::operator=(other);
    // This must come before the results and m_computed are copied, since setCurves ends in
    // setDirection, which clears both.
    setCurves(other.m_curve1, other.m_curve2, other.m_direction);
    m_results.copyFrom(other.m_results);
    m_interval1 = other.m_interval1;
    m_interval2 = other.m_interval2;
    m_tol = other.m_tol;
    m_computed = other.m_computed;
    // setCurves has already notified, but before the results, intervals and tolerance were in
    // place.
    notifyModified();
    return *this;
}

DnGeImpCurveCurveInt3d::~DnGeImpCurveCurveInt3d() = default;

void DnGeImpCurveCurveInt3d::set(DnGeImpCurve3d* curve1, DnGeImpCurve3d* curve2, const DnGeVector3d& direction,
                                 const DnGeTol& tol)
{
    setCurves(curve1, curve2, direction);
    // A null curve leaves the interval on its side unchanged.
    if (m_curve1 != nullptr)
        m_interval1 = currentInterval(*m_curve1);
    if (m_curve2 != nullptr)
        m_interval2 = currentInterval(*m_curve2);
    m_tol = tol;
}

void DnGeImpCurveCurveInt3d::set(DnGeImpCurve3d* curve1, DnGeImpCurve3d* curve2, const DnGeImpInterval& interval1,
                                 const DnGeImpInterval& interval2, const DnGeVector3d& direction, const DnGeTol& tol)
{
    set(curve1, curve2, direction, tol);
    // Assigned after the call above, which fills both intervals from the curves and would
    // overwrite these.
    m_interval1 = interval1;
    m_interval2 = interval2;
}

void DnGeImpCurveCurveInt3d::setCurves(DnGeImpCurve3d* curve1, DnGeImpCurve3d* curve2, const DnGeVector3d& direction)
{
    DnGeImpCurve3d* const old1 = m_curve1;
    DnGeImpCurve3d* const old2 = m_curve2;
    // Null counts as neither old nor new, so it is never linked or unlinked.
    auto isOld = [&](const DnGeImpCurve3d* c) { return c != nullptr && (c == old1 || c == old2); };
    auto isNew = [&](const DnGeImpCurve3d* c) { return c != nullptr && (c == curve1 || c == curve2); };
    // New links first: a curve that only the old link kept alive must not be deleted by
    // removing that link while it is still wanted.
    if (curve1 != nullptr && !isOld(curve1))
        addLink(curve1, kDnGeLinkCurveCurveInt);
    // When both curves are the same object they share a single link, so it is added once here and
    // removed once below.
    if (curve2 != nullptr && curve2 != curve1 && !isOld(curve2))
        addLink(curve2, kDnGeLinkCurveCurveInt);
    m_curve1 = curve1;
    m_curve2 = curve2;
    if (old1 != nullptr && !isNew(old1))
        removeLink(old1, kDnGeLinkCurveCurveInt);
    if (old2 != nullptr && old2 != old1 && !isNew(old2))
        removeLink(old2, kDnGeLinkCurveCurveInt);
    m_busy = 0;
    // The new pointers must be in place by now, because a zero direction is derived from them.
    setDirection(direction);
    notifyModified();
}

void DnGeImpCurveCurveInt3d::setDirection(const DnGeVector3d& direction)
{
    if (direction.isZeroLength()) {
        // The stored direction is zeroed before the call because direction() returns any non-zero
        // stored value without deriving. The old one is kept to choose the side: if it was (0,0,1)
        // and the common plane yields (0,0,-1), the dot product is -1 and the result is negated to
        // (0,0,1).
        const DnGeVector3d old = m_direction;
        m_direction = DnGeVector3d::kZero;
        DnGeVector3d derived = this->direction();
        if (derived.dotProduct(old) < 0.0)
            derived.negate();
        m_direction = derived;
    } else {
        m_direction = direction;
    }
    // Results depend on the direction, so they are dropped even when the new direction equals the
    // old one.
    m_results.clear();
    m_computed = 0;
}

DnGeVector3d DnGeImpCurveCurveInt3d::direction() const
{
    if (!m_direction.isZeroLength())
        return m_direction;
    if (m_curve1 == nullptr || m_curve2 == nullptr) {
        m_direction = kDefaultDirection;
        return m_direction;
    }
    DnGeImpPlanarEnt plane;
    // The zero result is not stored, so the next call looks for a common plane again.
    if (!commonPlane(*m_curve1, *m_curve2, plane, m_tol))
        return DnGeVector3d::kZero;
    m_direction = plane.normal();
    return m_direction;
}

void DnGeImpCurveCurveInt3d::compute() const
{
    // Without both curves m_computed stays 0, so the readers work on whatever m_results holds.
    if (m_curve1 == nullptr || m_curve2 == nullptr || m_computed)
        return;
    const DnGeVector3d dir = direction();
    // The setInterval calls below act on linked curves, whose callbacks could reach
    // linkedObjectModified and clear m_results in mid-computation.
    m_busy = 1;
    if (m_curve1 == m_curve2) {
        // Different intervals on one curve ask where one stretch meets the other, and both are
        // passed along without touching the curve's own interval. Equal intervals ask for the
        // loops within one stretch, so the curve is limited to it and searched as an offset curve
        // at distance 0.0.
        if (!(m_interval1 == m_interval2)) {
            m_curve1->getSelfIntersections(m_interval1, m_interval2, dir, m_results, m_tol);
        } else {
            const DnGeImpInterval saved = currentInterval(*m_curve1);
            m_curve1->setInterval(m_interval1, true);
            m_curve1->getOffsetSelfIntersections(m_results, dir, 0.0, m_tol);
            m_curve1->setInterval(saved, true);
        }
    } else {
        // Both intervals are saved before either curve is changed.
        const DnGeImpInterval saved1 = currentInterval(*m_curve1);
        const DnGeImpInterval saved2 = currentInterval(*m_curve2);
        m_curve1->setInterval(m_interval1, true);
        m_curve2->setInterval(m_interval2, true);
        m_curve1->intersectWith(*m_curve2, dir, m_results, m_tol);
        // Restoring happens while m_busy is still set; otherwise the resulting callbacks could
        // discard the fresh answer.
        m_curve1->setInterval(saved1, true);
        m_curve2->setInterval(saved2, true);
    }
    // Set also when nothing was found, so an empty answer is cached and not searched for again.
    m_computed = 1;
    m_busy = 0;
}

int DnGeImpCurveCurveInt3d::numIntersections() const
{
    compute();
    return m_results.numIntersections();
}

int DnGeImpCurveCurveInt3d::numOverlaps() const
{
    compute();
    return m_results.numOverlaps();
}

DnGePoint3d DnGeImpCurveCurveInt3d::intersectionPoint(int i) const
{
    compute();
    // The range is known only after compute. An index outside it yields the origin, which a caller
    // can't tell from a real intersection there.
    if (i < 0 || i >= m_results.numIntersections())
        return DnGePoint3d::kOrigin;
    return m_results.pointAt(i);
}

void DnGeImpCurveCurveInt3d::getIntersectionParams(int i, double& param1, double& param2) const
{
    compute();
    // An index out of range leaves param1 and param2 as the caller had them.
    if (i < 0 || i >= m_results.numIntersections())
        return;
    m_results.getParams(i, param1, param2);
}

void DnGeImpCurveCurveInt3d::getIntersections(DnGeArray<DnGePoint3d>& points, DnGeArray<double>& params1,
                                              DnGeArray<double>& params2, DnGeArray<int>& kinds1,
                                              DnGeArray<int>& kinds2, DnGeArray<double>& tolerances) const
{
    // The outputs are emptied first, so the six arrays end up parallel, or all empty when there
    // are no intersections.
    points.setLogicalLength(0);
    params1.setLogicalLength(0);
    params2.setLogicalLength(0);
    kinds1.setLogicalLength(0);
    kinds2.setLogicalLength(0);
    tolerances.setLogicalLength(0);
    compute();
    for (int i = 0; i < m_results.numIntersections(); ++i) {
        double p1 = 0.0;
        double p2 = 0.0;
        int k1 = 0;
        int k2 = 0;
        m_results.getParams(i, p1, p2);
        m_results.getKinds(i, k1, k2);
        points.append(m_results.pointAt(i));
        params1.append(p1);
        params2.append(p2);
        kinds1.append(k1);
        kinds2.append(k2);
        tolerances.append(m_results.tolerance(i));
    }
}

void DnGeImpCurveCurveInt3d::setResults(const DnGeArray<DnGePoint3d>& points, const DnGeArray<double>& params1,
                                        const DnGeArray<double>& params2, const DnGeArray<int>& kinds1,
                                        const DnGeArray<int>& kinds2, const DnGeArray<double>& tolerances)
{
    // This removes overlaps as well. The swapped flag survives, and appendIntersection applies it
    // again to values that getIntersections had unswapped, so a round trip through both keeps each
    // parameter with its curve.
    m_results.clear();
    auto at = [](const auto& a, int i) { return i < a.length() ? a[i] : 0; };
    for (int i = 0; i < points.length(); ++i) {
        m_results.appendIntersection(points[i], at(params1, i), at(params2, i), at(kinds1, i), at(kinds2, i),
                                     at(tolerances, i));
    }
}

bool DnGeImpCurveCurveInt3d::isKindOf(int code, bool useStored) const
{
    if (useStored ? code == type(true) : code == DnGeEntityId::kCurveCurveInt3d)
        return true;
    return DnGeImpEntity3d::isKindOf(code, useStored);
}

int DnGeImpCurveCurveInt3d::type(bool useStored) const
{
    if (!useStored)
        return DnGeEntityId::kCurveCurveInt3d;
    // The sign of the stored code is dropped, so isKindOf with useStored matches a code whether it
    // is stored as positive or negative.
    return storedCode() < 0 ? -storedCode() : storedCode();
}

DnGeImpCurveCurveInt3d* DnGeImpCurveCurveInt3d::copy(const DnGeImpObject* owner) const
{
    return new (owner) DnGeImpCurveCurveInt3d(*this);
}

DnGeImpCurveCurveInt3d* DnGeImpCurveCurveInt3d::copy() const { return new DnGeImpCurveCurveInt3d(*this); }

void DnGeImpCurveCurveInt3d::linkedObjectModified(DnGeLink*)
{
    if (m_busy)
        return;
    // The zero vector makes setDirection derive the direction from the changed curves and drop the
    // answer. The stored intervals and tolerance stay.
    setDirection(DnGeVector3d::kZero);
}

void DnGeImpCurveCurveInt3d::forgetCurves()
{
    // The pointers are cleared before the links are removed, so the entity no longer refers to a
    // curve that goes away with its link.
    DnGeImpCurve3d* const c1 = m_curve1;
    DnGeImpCurve3d* const c2 = m_curve2;
    m_curve1 = nullptr;
    m_curve2 = nullptr;
    // The link to the surviving curve goes too, so no link outlives the pointers; a survivor
    // that only this entity kept alive goes with it.
    if (c1 != nullptr)
        removeLink(c1, kDnGeLinkCurveCurveInt);
    if (c2 != nullptr && c2 != c1)
        removeLink(c2, kDnGeLinkCurveCurveInt);
}

void DnGeImpCurveCurveInt3d::linkedObjectDeleted(DnGeLink* link)
{
    // The deleted curve is being destroyed: only its pointer may be looked at.
    const DnGeImpObject* gone = link != nullptr ? link->otherObject(this) : nullptr;
    // Both tests are needed, as one curve may fill both places. Clearing the pointer here also
    // keeps forgetCurves from calling removeLink on the dying curve.
    if (gone == m_curve1)
        m_curve1 = nullptr;
    if (gone == m_curve2)
        m_curve2 = nullptr;
    forgetCurves();
    // With no curves left this falls back to the default (0,0,1), still turned to the old side: an
    // old (0,0,-1) gives (0,0,-1).
    setDirection(DnGeVector3d::kZero);
}

void DnGeImpCurveCurveInt3d::linkedObjectTransformed(DnGeLink*, const DnGeMatrix3d& matrix)
{
    // The direction turns with the curve, and passing it to setDirection drops the answer. If it
    // was zero it stays zero and is derived anew.
    DnGeVector3d turned = m_direction;
    turned.transformBy(matrix);
    setDirection(turned);
}

void DnGeImpCurveCurveInt3d::linkedObjectDomainChanged(DnGeLink* link) { linkedObjectModified(link); }

bool DnGeImpCurveCurveInt3d::isEqualTo(const DnGeImpEntity3d& other, const DnGeTol&) const
{
    if (&other == this)
        return true;
    // The kind test is what makes the cast below valid. Two entities lacking curves are unequal
    // unless they are the same object.
    if (m_curve1 == nullptr || m_curve2 == nullptr || other.type(true) != type(true) ||
        !other.isKindOf(DnGeEntityId::kCurveCurveInt3d, false)) {
        return false;
    }
    const auto& o = static_cast<const DnGeImpCurveCurveInt3d&>(other);
    if (o.m_curve1 == nullptr || o.m_curve2 == nullptr)
        return false;
    // Curves are compared in order, first with first. Intervals, direction and results play no
    // part.
    return m_curve1->isEqualTo(*o.m_curve1, gDnGeDefaultTol) && m_curve2->isEqualTo(*o.m_curve2, gDnGeDefaultTol);
}

void DnGeImpCurveCurveInt3d::transformBy(const DnGeMatrix3d& matrix)
{
    DnGeArray<DnGePoint3d> points;
    DnGeArray<double> params1;
    DnGeArray<double> params2;
    DnGeArray<int> kinds1;
    DnGeArray<int> kinds2;
    DnGeArray<double> tolerances;
    // This computes a missing answer first, so the points exist before they are transformed; the
    // parameters and kinds are put back unchanged.
    getIntersections(points, params1, params2, kinds1, kinds2, tolerances);
    for (int i = 0; i < points.length(); ++i)
        points[i].transformBy(matrix);
    setResults(points, params1, params2, kinds1, kinds2, tolerances);
    // Changed directly, since setDirection would clear the results just stored.
    m_direction.transformBy(matrix);
    notifyTransformed(matrix);
}

bool DnGeImpCurveCurveInt3d::isOn(const DnGePoint3d& point, const DnGeTol& tol) const
{
    compute();
    for (int i = 0; i < m_results.numIntersections(); ++i) {
        if (point.isEqualTo(m_results.pointAt(i), tol))
            return true;
    }
    if (m_results.numOverlaps() > 0 && m_curve1 != nullptr && m_curve2 != nullptr) {
        // The overlap intervals are not consulted: being on both curves is enough.
        return m_curve1->isOn(point, tol) && m_curve2->isOn(point, tol);
    }
    return false;
}
