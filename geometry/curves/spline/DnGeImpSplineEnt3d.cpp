/*
 * Answers the questions about a spline that its knots, control points and current interval settle
 * by themselves. Points and derivatives pass through one route, a scratch record handed to the
 * subclass's evaluate, and the end points, closure and degeneracy tests build on it. The periodic
 * flag is shared state: it decides which knots bound the full range, and that range in turn
 * decides whether a new interval keeps the flag. Line and plane tests cache their outcome in
 * mutable fields even though they are const, so code that changes the shape of the control points
 * has to invalidate that cache.
 */
#include "geometry/curves/spline/DnGeImpSplineEnt3d.h"

#include <algorithm>
#include <cmath>

#include "geometry/curves/fitting/DnGePointSetFit.h"
#include "geometry/kernel/DnGeCurveEvalRecord.h"
#include "geometry/kernel/DnGeImpBoundBlock3d.h"
#include "geometry/kernel/DnGeImpLinearEnt3d.h"
#include "geometry/kernel/DnGeImpPlanarEnt.h"
#include "geometry/kernel/DnGeImpPointEnt3d.h"
#include "geometry/kernel/DnGeImpPointOnCurve3d.h"
#include "geometry/kernel/DnGeLine3d.h"
#include "geometry/kernel/DnGeMatrix3d.h"
#include "geometry/kernel/DnGePlane.h"

// The stored code is later compared by isEqualTo, and its sign is read by isKindOf, where a
// negative value selects the 2d spline code.
DnGeImpSplineEnt3d::DnGeImpSplineEnt3d() { setStoredCode(kDnGeSplineCode); }

// The cached line and plane answers travel with their tolerances. They stay valid in the copy
// because they describe the same control points.
DnGeImpSplineEnt3d::DnGeImpSplineEnt3d(const DnGeImpSplineEnt3d& other)
    : DnGeImpCurve3d(other),
      m_knots(other.m_knots),
      m_controlPoints(other.m_controlPoints),
      m_flags(other.m_flags),
      m_knownFlags(other.m_knownFlags),
      m_colinearTol(other.m_colinearTol),
      m_coplanarTol(other.m_coplanarTol),
      m_interval(other.m_interval)
{
}

DnGeImpSplineEnt3d& DnGeImpSplineEnt3d::operator=(const DnGeImpSplineEnt3d& other)
{
    if (this == &other)
        return *this;
    DnGeImpCurve3d::operator=(other);
    m_knots = other.m_knots;
    m_controlPoints = other.m_controlPoints;
    m_flags = other.m_flags;
    m_knownFlags = other.m_knownFlags;
    m_colinearTol = other.m_colinearTol;
    m_coplanarTol = other.m_coplanarTol;
    m_interval = other.m_interval;
    return *this;
}

DnGeImpSplineEnt3d::~DnGeImpSplineEnt3d() = default;

// Order 0 requests the point alone. If the evaluation leaves no point in the record, the origin is
// returned, so a caller cannot tell that case from a curve point at the origin.
DnGePoint3d DnGeImpSplineEnt3d::pointAt(double t) const
{
    DnGeCurveEvalRecord record;
    record.setParameter(t);
    evaluate(0, record);
    return record.hasPoint() ? record.point() : DnGePoint3d::kOrigin;
}

// Falls back to the zero vector when the record does not hold the requested order, which looks the
// same as a derivative that is really zero.
DnGeVector3d DnGeImpSplineEnt3d::derivAt(double t, int order) const
{
    DnGeCurveEvalRecord record;
    record.setParameter(t);
    evaluate(order, record);
    return record.hasOrder(order) ? record.derivative(order) : DnGeVector3d::kZero;
}

// With useStored, exactly one of the two spline codes matches here, chosen by the sign of the
// stored code. Without it only the 3d spline code matches. Other codes go to the base class.
bool DnGeImpSplineEnt3d::isKindOf(int code, bool useStored) const
{
    if (useStored) {
        if (code == (storedCode() < 0 ? kDnGeSplineCode2d : kDnGeSplineCode))
            return true;
    } else if (code == kDnGeSplineCode) {
        return true;
    }
    return DnGeImpCurve3d::isKindOf(code, useStored);
}

bool DnGeImpSplineEnt3d::isEqualTo(const DnGeImpEntity3d& other, const DnGeTol& tol) const
{
    if (&other == this)
        return true;
    // The kind test must come before the cast below, since the cast itself checks nothing.
    if (other.storedCode() != storedCode() || !other.isKindOf(kDnGeSplineCode, false))
        return false;
    const auto& s = static_cast<const DnGeImpSplineEnt3d&>(other);
    const int n = m_controlPoints.length();
    if (n != s.m_controlPoints.length())
        return false;
    for (int i = 0; i < n; ++i) {
        if (!m_controlPoints[i].isEqualTo(s.m_controlPoints[i], tol))
            return false;
    }
    // The comparison uses the tolerance of the vector it is called on, so a copy is tightened and
    // this spline's own knot tolerance stays as it is. Interval and periodic flag take no part in
    // equality.
    DnGeKnotVector strict(m_knots);
    strict.setTolerance(kDnGeSplineEqualKnotTol);
    return strict.isEqualTo(s.m_knots);
}

// An affine map of the control points maps the whole curve the same way, so the knots need no
// change. Dependents are told after the points have moved.
void DnGeImpSplineEnt3d::transformBy(const DnGeMatrix3d& matrix)
{
    for (int i = 0; i < m_controlPoints.length(); ++i)
        m_controlPoints[i].transformBy(matrix);
    notifyTransformed(matrix);
}

void DnGeImpSplineEnt3d::translateBy(const DnGeVector3d& vector)
{
    for (int i = 0; i < m_controlPoints.length(); ++i)
        m_controlPoints[i] += vector;
    notifyTransformed(DnGeMatrix3d::translation(vector));
}

void DnGeImpSplineEnt3d::getInterval(DnGeImpInterval& interval, DnGePoint3d& start, DnGePoint3d& end) const
{
    start = startPoint();
    end = endPoint();
    getExtendedInterval(interval, false, false);
}

// Starts from the current interval and widens only the requested ends. A spline with knot range
// [0, 3] trimmed to [1, 2] gives [1, 3] when extended forward only. Without knots the current
// interval is returned unwidened.
void DnGeImpSplineEnt3d::getExtendedInterval(DnGeImpInterval& interval, bool extendBackward, bool extendForward) const
{
    interval = m_interval;
    if (m_knots.isEmpty())
        return;
    if (extendBackward)
        interval.setLower(knotRangeStart());
    if (extendForward)
        interval.setUpper(knotRangeEnd());
}

void DnGeImpSplineEnt3d::resetInterval()
{
    if (m_knots.isEmpty())
        return;
    // These bounds are the very ones setInterval tests a periodic spline against, so resetting to
    // the full range keeps the periodic flag.
    setInterval(DnGeImpInterval(knotRangeStart(), knotRangeEnd(), kDnGeSplineIntervalTol), true);
}

void DnGeImpSplineEnt3d::resetIntervalToKnots() { resetInterval(); }

void DnGeImpSplineEnt3d::setInterval(const DnGeImpInterval& interval, bool notify)
{
    double period = 0.0;
    // This test has to run while the flag is still set, because knotRangeStart and knotRangeEnd
    // pick other knots once it is cleared.
    if (isPeriodic(period, true) && !m_knots.isEmpty() &&
        (!interval.isEqualAtLower(knotRangeStart()) || !interval.isEqualAtUpper(knotRangeEnd()))) {
        clearPeriodic();
    }
    m_interval = interval;
    if (notify)
        notifyDomainChanged();
}

// Both arrays must be reversed together, or control points would pair with the wrong knots. Knots
// 0, 1, 3 become 0, 2, 3, so the long segment now comes last while the range stays [0, 3].
void DnGeImpSplineEnt3d::reverseParam()
{
    m_knots.reverse();
    DnGeKnotVector::reverseArray(m_controlPoints);
    notifyModified();
}

bool DnGeImpSplineEnt3d::isClosed(const DnGeTol& tol) const
{
    if (startPoint().isEqualTo(endPoint(), tol))
        return true;
    if (m_knots.isEmpty() || m_controlPoints.isEmpty())
        return false;
    // End points that differ can still count as closed through the control points, but only for an
    // untrimmed spline: a trimmed one does not reach its first and last control points.
    const DnGeImpInterval range(knotRangeStart(), knotRangeEnd(), kDnGeSplineIntervalTol);
    if (!(m_interval == range))
        return false;
    const int o = order();
    // A knot repeated at least order times at the start makes the curve begin at its first control
    // point. The same is asked of the last knot unless the spline is periodic.
    if (m_knots.multiplicity(0) < o)
        return false;
    double period = 0.0;
    if (!isPeriodic(period, true) && m_knots.multiplicity(m_knots.length() - 1) < o)
        return false;
    return m_controlPoints[0].isEqualTo(m_controlPoints.last(), tol);
}

bool DnGeImpSplineEnt3d::isLinear(DnGeImpLinearEnt3d& line, const DnGeTol& tol) const
{
    // Only a negative answer is reused, since a positive one must still deliver the line. After a
    // failure at 0.01, a query at 0.001 returns at once with line untouched, while one at 0.1 fits
    // again.
    const double t = tol.equalPoint();
    // A negative answer found with this tolerance or a larger one still holds.
    if ((m_knownFlags & kColinear) != 0 && (m_flags & kColinear) == 0 && t <= m_colinearTol)
        return false;
    if (m_controlPoints.isEmpty())
        return false;
    DnGeLine3d fit;
    const bool colinear = DnGePointSetFit::isColinear(m_controlPoints, fit, t);
    if (fit.linearImpl() != nullptr)
        line = *fit.linearImpl();
    // The known bit, the answer bit and the tolerance form one cache entry and must be updated
    // together.
    m_knownFlags |= kColinear;
    m_colinearTol = t;
    if (colinear) {
        m_flags |= kColinear;
    } else {
        m_flags &= static_cast<std::uint8_t>(~kColinear);
    }
    return colinear;
}

bool DnGeImpSplineEnt3d::isPlanar(DnGeImpPlanarEnt& plane, const DnGeTol& tol) const
{
    const double t = tol.equalPoint();
    // Same shortcut as in isLinear, with its own bit and tolerance, so the two answers are cached
    // independently.
    if ((m_knownFlags & kCoplanar) != 0 && (m_flags & kCoplanar) == 0 && t <= m_coplanarTol)
        return false;
    if (m_controlPoints.isEmpty())
        return false;
    DnGePlane fit;
    const bool coplanar = DnGePointSetFit::isCoplanar(m_controlPoints, fit, t);
    if (fit.planarImpl() != nullptr)
        plane = *fit.planarImpl();
    m_knownFlags |= kCoplanar;
    m_coplanarTol = t;
    if (coplanar) {
        m_flags |= kCoplanar;
    } else {
        m_flags &= static_cast<std::uint8_t>(~kCoplanar);
    }
    return coplanar;
}

// The period is the length of the current interval, and it is written only when the answer is
// true. The second argument is ignored.
bool DnGeImpSplineEnt3d::isPeriodic(double& period, bool) const
{
    if ((m_flags & kPeriodic) == 0)
        return false;
    period = endParam() - startParam();
    return true;
}

bool DnGeImpSplineEnt3d::isDegenerate(DnGeImpEntity3d*& entity, const DnGeTol& tol) const
{
    entity = nullptr;
    if (m_knots.isEmpty() || m_controlPoints.isEmpty()) {
        entity = copy();
        return entity != nullptr;
    }
    double lo = 0.0;
    double hi = 0.0;
    m_interval.getBounds(lo, hi);
    const DnGePoint3d atLo = pointAt(lo);
    // Both conditions are needed: a full closed curve also has coinciding ends, but its interval
    // is not tiny. With knots from 0 to 10 the interval must be shorter than 0.001.
    if ((hi - lo) < (m_knots.last() - m_knots.first()) * 0.0001 && atLo.isEqualTo(pointAt(hi), tol)) {
        auto* position = new (this) DnGeImpPosition3d(atLo);
        if (position != nullptr)
            setVariantTypeCode(*position, DnGeEntityId::kPosition3d, DnGeEntityId::kPosition2d);
        entity = position;
    }
    for (int i = 0; i < m_knots.length(); ++i) {
        if (derivAt(m_knots[i], 1).isZeroLength(tol)) {
            delete entity;
            entity = copy();
            break;
        }
    }
    return entity != nullptr;
}

bool DnGeImpSplineEnt3d::isDegenerate(int& typeCode, const DnGeTol& tol) const
{
    DnGeImpEntity3d* entity = nullptr;
    if (!isDegenerate(entity, tol))
        return false;
    typeCode = entity->type(true);
    delete entity;
    return true;
}

DnGeImpBoundBlock3d& DnGeImpSplineEnt3d::boundBlock(DnGeImpBoundBlock3d& block, int dimension,
                                                    const DnGeImpInterval& interval, bool keepOriented) const
{
    DnGeImpCurve3d::boundBlock(block, dimension, interval, keepOriented);
    // The cut below rebuilds the block from two corner points, which would lose an orientation the
    // caller asked to keep.
    if (keepOriented || m_controlPoints.isEmpty() || m_knots.isEmpty())
        return block;
    double period = 0.0;
    // Order 1 makes findSpan search all segments of a periodic spline instead of leaving out those
    // at the ends.
    const int o = isPeriodic(period, true) ? 1 : order();
    const double knotTol = m_knots.tolerance();
    const int n = m_controlPoints.length();
    int first = 0;
    int last = n;
    const double s = startParam();
    // A span is governed by degree + 1 control points. For a cubic with knots 0,0,0,0,1,2,3,3,3,3
    // trimmed to [1.2, 1.8], both ends fall in span 4, so first is 1 and last is 5, giving points
    // 1 to 4. An end that is not trimmed keeps its side of the full array.
    if (knotRangeStart() + knotTol < s)
        first = m_knots.findSpan(o, s) - degree();
    if (endParam() < knotRangeEnd() - knotTol)
        last = m_knots.findSpan(o, endParam()) + 1;
    // The span arithmetic can step past either end of the control points.
    first = std::clamp(first, 0, n - 1);
    last = std::clamp(last, first + 1, n);
    DnGePoint3d cmin = m_controlPoints[first];
    DnGePoint3d cmax = cmin;
    for (int i = first + 1; i < last; ++i) {
        for (int k = 0; k < 3; ++k) {
            cmin[k] = std::min(cmin[k], m_controlPoints[i][k]);
            cmax[k] = std::max(cmax[k], m_controlPoints[i][k]);
        }
    }
    // The margin is added before the cut, so it loosens only the generic block and not the limits
    // taken from the control points.
    block.expandBy(kDnGeSplineBlockMargin);
    DnGePoint3d bmin;
    DnGePoint3d bmax;
    block.getMinMaxPoints(bmin, bmax);
    for (int k = 0; k < 3; ++k) {
        bmin[k] = std::max(bmin[k], cmin[k]);
        bmax[k] = std::min(bmax[k], cmax[k]);
    }
    block.set(bmin, bmax);
    return block;
}

void DnGeImpSplineEnt3d::getSamplePoints(double fromParam, double toParam, double chordTol,
                                         DnGeImpPointOnCurve3d& pointOnCurve, DnGeArray<DnGePoint3d>& points,
                                         DnGeArray<double>& params, DnGeArray<DnGeVector3d>* firstDerivs,
                                         DnGeArray<DnGeVector3d>* secondDerivs) const
{
    // Straight segments need no samples between their vertices, so chordTol matters only to the
    // generic sampler.
    if (degree() != 1) {
        DnGeImpCurve3d::getSamplePoints(fromParam, toParam, chordTol, pointOnCurve, points, params, firstDerivs,
                                        secondDerivs);
        return;
    }
    points.setLogicalLength(0);
    params.setLogicalLength(0);
    if (firstDerivs != nullptr)
        firstDerivs->setLogicalLength(0);
    if (secondDerivs != nullptr)
        secondDerivs->setLogicalLength(0);
    pointOnCurve.setCurve(this);
    // Appends to every requested array in one go, so that index i means the same sample in all of
    // them.
    auto appendAt = [&](double t) {
        pointOnCurve.setParameter(t);
        points.append(pointOnCurve.point());
        params.append(t);
        if (firstDerivs != nullptr)
            firstDerivs->append(pointOnCurve.deriv(1));
        if (secondDerivs != nullptr)
            secondDerivs->append(pointOnCurve.deriv(2));
    };
    appendAt(fromParam);
    const int nk = m_knots.length();
    const int nc = m_controlPoints.length();
    const double knotTol = m_knots.tolerance();
    int i = 0;
    // Skips knots up to and including fromParam, whose point has just been stored. With knots 0,
    // 1, 2, 3 and the range 0.5 to 2, the scan stops at knot 1.
    while (i < nk && !(m_knots[i] > fromParam))
        ++i;
    // Only the vertices inside the range: a sub-range of a polyline must not receive the
    // vertices beyond its end.
    for (int j = i + (nk - nc) / 2; j < nc && i < nk && m_knots[i] < toParam - knotTol; ++j, ++i) {
        if (j < 0)
            continue;
        const DnGePoint3d q = m_controlPoints[j];
        // A vertex that coincides with the previous sample is dropped from all arrays, which
        // avoids zero-length segments.
        if (q.isEqualTo(points.last()))
            continue;
        pointOnCurve.setParameter(m_knots[i]);
        points.append(q);
        params.append(m_knots[i]);
        if (firstDerivs != nullptr)
            firstDerivs->append(pointOnCurve.deriv(1));
        if (secondDerivs != nullptr)
            secondDerivs->append(pointOnCurve.deriv(2));
    }
    pointOnCurve.setParameter(toParam);
    const DnGePoint3d end = pointOnCurve.point();
    // The length test guarantees at least two samples, even when the range starts and ends at the
    // same point.
    if (points.length() == 1 || !end.isEqualTo(points.last()))
        appendAt(toParam);
}

int DnGeImpSplineEnt3d::order() const { return degree() + 1; }

// A simple knot of a cubic gives 3 - 1 = 2 and a double one gives 1. An index outside the knots
// has multiplicity 0 and so yields the degree itself.
int DnGeImpSplineEnt3d::continuityAtKnot(int index, const DnGeTol& tol) const
{
    // The knot tolerance is scaled for this call only, on a copy, so nothing needs undoing.
    DnGeKnotVector scaled(m_knots);
    scaled.setTolerance(tol.equalPoint() / order());
    return degree() - scaled.multiplicity(index);
}

double DnGeImpSplineEnt3d::startParam() const { return m_interval.lowerBound(); }

double DnGeImpSplineEnt3d::endParam() const { return m_interval.upperBound(); }

DnGePoint3d DnGeImpSplineEnt3d::startPoint() const { return pointAt(startParam()); }

DnGePoint3d DnGeImpSplineEnt3d::endPoint() const { return pointAt(endParam()); }

// A non-periodic spline is fully defined only from knot order - 1 to knot n - order. A cubic with
// knots 0 to 7 therefore runs from 3 to 4, while repeated end knots make this the first and last
// value. Periodic splines, and those with too few knots, use the outermost knots.
double DnGeImpSplineEnt3d::knotRangeStart() const
{
    if (m_knots.isEmpty())
        return 0.0;
    const int o = order();
    double period = 0.0;
    if (!isPeriodic(period, true) && o >= 1 && o - 1 < m_knots.length())
        return m_knots[o - 1];
    return m_knots.first();
}

double DnGeImpSplineEnt3d::knotRangeEnd() const
{
    const int n = m_knots.length();
    if (n == 0)
        return 0.0;
    const int o = order();
    double period = 0.0;
    if (!isPeriodic(period, true) && o >= 1 && n - o >= 0)
        return m_knots[n - o];
    return m_knots.last();
}

DnGePoint3d DnGeImpSplineEnt3d::controlPointAt(int index) const
{
    if (index < 0 || index >= m_controlPoints.length())
        return DnGePoint3d::kOrigin;
    return m_controlPoints[index];
}

void DnGeImpSplineEnt3d::setControlPointAt(int index, const DnGePoint3d& point)
{
    if (index < 0 || index >= m_controlPoints.length())
        return;
    m_controlPoints[index] = point;
    // The cache is dropped before the notification, so a dependent that asks for the line or plane
    // while handling it gets a new fit.
    invalidateShape();
    notifyModified();
}

double DnGeImpSplineEnt3d::knotAt(int index) const
{
    if (index < 0 || index >= m_knots.length())
        return 0.0;
    return m_knots[index];
}

void DnGeImpSplineEnt3d::clearPeriodic()
{
    m_flags &= static_cast<std::uint8_t>(~kPeriodic);
    m_knownFlags |= kPeriodic;
    notifyModified();
}

// Clearing the known bits is enough: isLinear and isPlanar look at the answer bits only when the
// matching known bit is set.
void DnGeImpSplineEnt3d::invalidateShape() { m_knownFlags &= static_cast<std::uint8_t>(~(kColinear | kCoplanar)); }
