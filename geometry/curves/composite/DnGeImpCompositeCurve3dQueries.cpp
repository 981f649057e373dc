// The composite curve's queries and derived curves: predicates, length, parameter at length,
// area, bounding block, closest points, projection, splitting, exploding and sampling. Each
// asks the components and maps their answers into composite parameters.

#include <algorithm>
#include <cmath>
#include <new>

#include "geometry/curves/base/DnGeCurveFactories.h"
#include "geometry/curves/composite/DnGeImpCompositeCurve3d.h"
#include "geometry/curves/numerics/NmFunc.h"
#include "geometry/kernel/DnGeCurvePointDistanceData.h"
#include "geometry/kernel/DnGeEntityId.h"
#include "geometry/kernel/DnGeImpBoundBlock3d.h"
#include "geometry/kernel/DnGeImpLinearEnt3d.h"
#include "geometry/kernel/DnGeImpPlanarEnt.h"
#include "geometry/kernel/DnGeImpPointEnt3d.h"
#include "geometry/kernel/DnGeKernelConstants.h"

namespace {

// The area is measured about this fixed normal: the reversed normal of the XY plane.
const DnGeVector3d kAreaNormal(0.0, 0.0, -1.0);

// Integrand for area(): twice the rate at which the ray from the centre to the curve sweeps area,
// signed by the normal. For a counterclockwise unit circle about the centre it is -1 at unit
// speed, so half the integral over a full turn is -pi.
double sweptArea(void* ctx, double t)
{
    auto* data = static_cast<DnGeCurveAreaData*>(ctx);
    data->pointOnCurve.setParameter(t);
    const DnGeVector3d d1 = data->pointOnCurve.deriv(1);
    return (data->pointOnCurve.point() - data->center).crossProduct(d1).dotProduct(data->normal);
}

// Adds the eight corners of a block, using its edge vectors so that tilted blocks work too. Each
// bit of mask adds one edge: mask 5 has bits 0 and 2 set and gives base + e[0] + e[2].
void appendCorners(const DnGeImpBoundBlock3d& block, DnGeArray<DnGePoint3d>& corners)
{
    DnGePoint3d base;
    DnGeVector3d e[3];
    block.get(base, e[0], e[1], e[2]);
    for (int mask = 0; mask < 8; ++mask) {
        DnGePoint3d p = base;
        for (int k = 0; k < 3; ++k) {
            if ((mask & (1 << k)) != 0)
                p += e[k];
        }
        corners.append(p);
    }
}

// Calls visit(index, scale, a, b) in order for each component that meets [fromParam, toParam],
// with the component's local range [a, b] of it and d(local)/d(composite) there; stops as soon
// as visit returns false, and then returns false itself.
template <typename Visit>
bool forEachComponentSpan(const DnGeImpCompositeCurve3d& curve, double fromParam, double toParam, Visit&& visit)
{
    const DnGeArray<double>& breakpoints = curve.breakpoints();
    for (int i = 0; i < curve.numComponents(); ++i) {
        // The comparisons are strict, so a component that merely touches the range is visited with
        // an empty span. With breakpoints 0, 1, 3 and the range 1 to 2, component 0 is visited
        // with a equal to b, then component 1. Visitors have to cope with that.
        if (breakpoints[i + 1] < fromParam)
            continue;
        if (breakpoints[i] > toParam)
            break;
        double scale = 1.0, a = 0.0, b = 0.0;
        // The index is given rather than looked up, since a shared breakpoint belongs to two
        // components and must map onto the one being visited.
        curve.globalToLocalOn(std::max(fromParam, breakpoints[i]), i, scale, a);
        curve.globalToLocalOn(std::min(toParam, breakpoints[i + 1]), i, scale, b);
        if (!visit(i, scale, a, b))
            return false;
    }
    return true;
}

} // namespace

// Ranges -------------------------------------------------------------------------------------

void DnGeImpCompositeCurve3d::componentsInRange(const DnGeImpInterval& range, DnGeArray<int>& indices,
                                                DnGeImpInterval& firstInterval, DnGeImpInterval& lastInterval,
                                                DnGePoint3d& rangeStartPoint, DnGePoint3d& firstStartPoint,
                                                DnGePoint3d& rangeEndPoint, DnGePoint3d& lastEndPoint,
                                                const DnGeTol& tol) const
{
    // The early return for an empty curve leaves the intervals and points as they were, so callers
    // must look at indices before using them.
    indices.setLogicalLength(0);
    const int n = m_components.length();
    if (n == 0)
        return;
    // An open side of the range is taken as the matching end of the whole composite.
    const double lower = range.isBoundedBelow() ? range.lowerBound() : m_breakpoints[0];
    const double upper = range.isBoundedAbove() ? range.upperBound() : m_breakpoints[n];
    double scale = 1.0;
    int i0 = 0;
    const double l0 = globalToLocal(lower, i0, scale);
    rangeStartPoint = m_components[i0]->evalPoint(l0);
    DnGePoint3d e;
    m_components[i0]->getInterval(firstInterval, firstStartPoint, e);
    // The test compares points, not parameters, so it does not matter which neighbour the lookup
    // chose at a breakpoint. With breakpoints 0, 2, 5 and a range from 2, component 1 comes first
    // either way, and no empty piece of component 0 is listed.
    if (rangeStartPoint.isEqualTo(e, tol)) {
        // The range starts where this component ends: the next one is the first.
        i0 = i0 + 1 < n ? i0 + 1 : 0;
        firstInterval = componentInterval(i0);
        firstStartPoint = rangeStartPoint;
    } else {
        // Only the lower end is cut here. The upper end is cut through lastInterval, and the two
        // are combined below if both fall on one component.
        firstInterval.set(l0, firstInterval.upperBound());
    }
    int i1 = 0;
    const double l1 = globalToLocal(upper, i1, scale);
    rangeEndPoint = m_components[i1]->evalPoint(l1);
    DnGePoint3d s;
    m_components[i1]->getInterval(lastInterval, s, lastEndPoint);
    // The mirror case: a range ending where this component starts really ends on the one before
    // it.
    if (rangeEndPoint.isEqualTo(s, tol)) {
        i1 = i1 > 0 ? i1 - 1 : n - 1;
        lastInterval = componentInterval(i1);
        lastEndPoint = rangeEndPoint;
    } else {
        lastInterval.set(lastInterval.lowerBound(), l1);
    }
    // When one component holds the whole range, each interval has been cut at one end only. For a
    // component running 0 to 10 and a range of 3 to 7 they are [3, 10] and [0, 7]; both become [3,
    // 7]. Callers take firstInterval for the first entry, so without this the upper cut would be
    // lost.
    if (i0 == i1) {
        const double a = firstInterval.lowerBound();
        const double b = lastInterval.upperBound();
        firstInterval.set(a, b);
        lastInterval.set(a, b);
    }
    for (int i = i0; i <= i1; ++i)
        indices.append(i);
}

// Collects the arcs that offset() linked to its result for inner corners. The array receives plain
// pointers without taking a reference, and its capacity is raised if needed but not reduced.
void DnGeImpCompositeCurve3d::invalidArcs(DnGeArray<DnGeImpCurve3d*>& arcs) const
{
    arcs.setPhysicalLength(std::max(arcs.physicalLength(), m_components.length()));
    arcs.setLogicalLength(0);
    for (DnGeLink* l = findLink(kDnGeLinkCompositeInvalidArc); l != nullptr;
         l = findNextLink(l, kDnGeLinkCompositeInvalidArc)) {
        // A link joins two objects and can be reached from this one in either role; only links in
        // which this curve comes first name its own arcs.
        if (l->firstObject() != this)
            continue;
        DnGeImpObject* arc = l->secondObject();
        if (arc != nullptr && arc->isKindOf(DnGeEntityId::kCurve3d, false))
            arcs.append(static_cast<DnGeImpCurve3d*>(arc));
    }
}

// Predicates ---------------------------------------------------------------------------------

bool DnGeImpCompositeCurve3d::isClosed(const DnGeTol& tol) const
{
    const int n = m_components.length();
    if (n == 0)
        return false;
    // When the interval spans exactly all the breakpoints, the outer ends of the first and last
    // components answer the question directly. A trimmed curve ends somewhere inside a component
    // and is left to the base class.
    if (m_breakpoints[0] == m_interval.lowerBound() && m_breakpoints[n] == m_interval.upperBound()) {
        DnGeImpInterval i(kDnGeCompositeIntervalTol);
        DnGePoint3d s, e, scratch;
        m_components[0]->getInterval(i, s, scratch);
        m_components[n - 1]->getInterval(i, scratch, e);
        return s.isEqualTo(e, tol);
    }
    return DnGeImpCurve3d::isClosed(tol);
}

// Every later component is compared with the line of the first one, not with its neighbour, so
// small deviations cannot add up along the chain. The line may have been written even when the
// result is false.
bool DnGeImpCompositeCurve3d::isLinear(DnGeImpLinearEnt3d& line, const DnGeTol& tol) const
{
    if (m_components.isEmpty() || !m_components[0]->isLinear(line, tol))
        return false;
    for (int i = 1; i < m_components.length(); ++i) {
        DnGeImpLinearEnt3d local;
        if (!m_components[i]->isLinear(local, tol) || !local.isColinearTo(line, tol))
            return false;
    }
    return true;
}

// Keeps either a line or a plane as the state of the walk. Straight components fix no plane, so
// the first is stored until a curved component or a second, non-collinear line settles one; from
// then on each component is tested against that plane.
bool DnGeImpCompositeCurve3d::isPlanar(DnGeImpPlanarEnt& plane, const DnGeTol& tol) const
{
    bool havePlane = false;
    bool haveLine = false;
    DnGeImpLinearEnt3d stored;
    for (int i = 0; i < m_components.length(); ++i) {
        const DnGeImpCurve3d& c = *m_components[i];
        DnGeImpPlanarEnt p;
        if (!c.isPlanar(p, tol))
            return false;
        DnGeImpLinearEnt3d l;
        if (!c.isLinear(l, tol)) {
            if (havePlane) {
                if (!p.isCoplanarTo(plane, tol))
                    return false;
            } else {
                // Straight components seen earlier were all collinear with the stored line, so
                // testing that one line covers them.
                if (haveLine && !stored.isOnPlane(p, tol))
                    return false;
                plane = p;
                havePlane = true;
            }
        } else if (havePlane) {
            if (!l.isOnPlane(plane, tol))
                return false;
        } else if (haveLine) {
            if (!l.isColinearTo(stored, tol)) {
                // Two lines span a plane only where they meet (or run parallel, within it).
                const DnGeImpLinearEnt3d a(l.point3d(), l.rawDirection(), false, false);
                const DnGeImpLinearEnt3d b(stored.point3d(), stored.rawDirection(), false, false);
                DnGePoint3d x;
                DnGeVector3d normal = l.rawDirection().crossProduct(stored.rawDirection());
                if (normal.isZeroLength(tol)) {
                    // Parallel directions have no cross product, so the vector between the lines
                    // takes the place of the second one. For a line along x through the origin and
                    // another through (0,2,0), this gives (0,0,2), the normal of the XY plane.
                    normal = l.rawDirection().crossProduct(stored.point3d() - l.point3d());
                    if (normal.isZeroLength(tol))
                        return false;
                } else if (!a.intersectWith(b, x, tol)) {
                    return false;
                }
                plane.set(l.point3d(), normal.normal());
                havePlane = true;
            }
        } else {
            stored = l;
            haveLine = true;
        }
    }
    return true;
}

// True only if every component is degenerate; typeCode then holds what the last one reported. An
// empty composite also returns true and leaves typeCode alone, which is why the overload below
// tests for emptiness itself.
bool DnGeImpCompositeCurve3d::isDegenerate(int& typeCode, const DnGeTol& tol) const
{
    for (int i = 0; i < m_components.length(); ++i) {
        if (!m_components[i]->isDegenerate(typeCode, tol))
            return false;
    }
    return true;
}

// On success the caller receives a newly created position at the start of the interval. In every
// other case entity is null.
bool DnGeImpCompositeCurve3d::isDegenerate(DnGeImpEntity3d*& entity, const DnGeTol& tol) const
{
    entity = nullptr;
    int code = 0;
    DnGePoint3d start;
    if (!isDegenerate(code, tol) || m_components.isEmpty() || !m_interval.isBoundedBelow())
        return false;
    start = evalPoint(m_interval.lowerBound());
    auto* position = new (this) DnGeImpPosition3d(start);
    if (position == nullptr)
        return false;
    setVariantTypeCode(*position, kDnGeCompositePositionCode, kDnGeCompositePositionCode2d);
    entity = position;
    return true;
}

// Measures -----------------------------------------------------------------------------------

double DnGeImpCompositeCurve3d::length(double fromParam, double toParam, double tol) const
{
    if (m_components.isEmpty() || !std::isfinite(fromParam) || !std::isfinite(toParam))
        return 0.0;
    // A reversed range gives the negative of the forward length, so swapping the two parameters
    // flips only the sign.
    if (toParam < fromParam)
        return -length(toParam, fromParam, tol);
    int i0 = 0, i1 = 0;
    double scale = 1.0;
    const double l0 = globalToLocal(fromParam, i0, scale);
    const double l1 = globalToLocal(toParam, i1, scale);
    if (i1 < i0)
        return 0.0;
    double sum = 0.0;
    for (int i = i0; i <= i1; ++i) {
        const DnGeImpInterval c = componentInterval(i);
        // Only the outermost components are measured in part. With breakpoints 0, 2, 5, going from
        // 1 to 4 adds the rest of component 0 after l0 and the part of component 1 up to l1.
        const double a = i == i0 ? l0 : c.lowerBound();
        const double b = i == i1 ? l1 : c.upperBound();
        if (a != b)
            sum += m_components[i]->length(a, b, tol);
    }
    return sum;
}

// Walks from component to component, using up the length until one is longer than what remains,
// and asks that one for the parameter. A negative length reverses the direction. Running off
// either end returns the outermost breakpoint there, and a zero length or non-finite input returns
// fromParam unchanged.
double DnGeImpCompositeCurve3d::paramAtLength(double fromParam, double len, bool forward, double tol) const
{
    const int n = m_components.length();
    if (n == 0 || !std::isfinite(fromParam) || !std::isfinite(len))
        return fromParam;
    const bool dir = len < 0.0 ? !forward : forward;
    double remaining = std::fabs(len);
    int i = 0;
    double scale = 1.0;
    double l = globalToLocal(fromParam, i, scale);
    if (remaining == 0.0)
        return fromParam;
    // One visit per component: the walk ends within n steps.
    for (int k = i;; k += dir ? 1 : -1) {
        if (k < 0)
            return m_breakpoints[0];
        if (k >= n)
            return m_breakpoints[n];
        const DnGeImpInterval c = componentInterval(k);
        double a = c.lowerBound();
        double b = c.upperBound();
        if (k == i) {
            // The lookup may land slightly outside the component's interval; clamping keeps the
            // part still to be walked from turning inside out.
            l = std::clamp(l, a, b);
            if (dir)
                a = l;
            else
                b = l;
        }
        // Going backward, a component is entered at its upper end, and the length is measured from
        // there.
        const double entry = dir ? a : b;
        const double s = a != b ? m_components[k]->length(a, b, tol) : 0.0;
        // The comparison is strict, so a length that ends exactly on a joint returns the
        // breakpoint itself. For component lengths 2 and 3, walking 4 from the start leaves 2 to
        // find in the second, while walking 2 leaves nothing and returns m_breakpoints[1].
        if (remaining - s < 0.0) {
            const double u = m_components[k]->paramAtLength(entry, remaining, dir, tol);
            return localToGlobal(u, k);
        }
        remaining -= s;
        if (remaining == 0.0)
            return dir ? m_breakpoints[k + 1] : m_breakpoints[k];
    }
}

// Sums the swept area of each component about a common centre. The value is signed, negative for a
// counterclockwise run in the XY plane, and result is written only on success.
bool DnGeImpCompositeCurve3d::area(double fromParam, double toParam, double& result, const DnGeTol& tol) const
{
    const int n = m_components.length();
    const double lo = m_interval.lowerBound();
    const double hi = m_interval.upperBound();
    // Phrased as a negated chain so that a NaN parameter fails the comparisons and is rejected
    // along with values outside the interval.
    if (n == 0 || !(lo <= fromParam && fromParam <= hi && lo <= toParam && toParam <= hi))
        return false;
    if (toParam < fromParam) {
        // The value belongs to the increasing parameter range.
        if (!area(toParam, fromParam, result, tol))
            return false;
        result = -result;
        return true;
    }
    const DnGePoint3d p0 = evalPoint(fromParam);
    const DnGePoint3d p1 = evalPoint(toParam);
    // An open run is closed by the chord between its ends. The centre is the chord's midpoint, so
    // the chord sweeps nothing and needs no term of its own. A counterclockwise unit half circle
    // from (1,0,0) to (-1,0,0) has its centre at the origin and gives -pi/2.
    const DnGePoint3d w((p0.x + p1.x) / 2.0, (p0.y + p1.y) / 2.0, (p0.z + p1.z) / 2.0);
    double sum = 0.0;
    bool contributed = false;
    // Integrating in each component's local parameter needs no scale factor, because the
    // derivative and the step change together.
    const bool integrated = forEachComponentSpan(*this, fromParam, toParam, [&](int i, double, double a, double b) {
        DnGeImpPointOnCurve3d poc(m_components[i]);
        DnGeCurveAreaData data(w, poc, kAreaNormal);
        const NmFunc f(&data, sweptArea, a, b);
        double integral = 0.0, error = 0.0, failAt = 0.0;
        // An empty span skips the integrator but still counts as a contribution, so equal
        // parameters give an area of zero and not a failure.
        if (a != b && !NmFunc::integrate(f, a, b, integral, tol.equalPoint(), error, failAt))
            return false;
        sum += integral;
        contributed = true;
        return true;
    });
    if (!integrated || !contributed)
        return false;
    result = 0.5 * sum;
    return true;
}

// Encloses the blocks of all components in the range by way of their corners. The result is an
// oriented box fitted to them with keepOriented, otherwise one along the axes. When no component
// is in range, the default block is returned without a margin.
DnGeImpBoundBlock3d& DnGeImpCompositeCurve3d::boundBlock(DnGeImpBoundBlock3d& block, int dimension,
                                                         const DnGeImpInterval& range, bool keepOriented) const
{
    block = DnGeImpBoundBlock3d();
    DnGeArray<int> comps(0, 8);
    DnGeImpInterval first(kDnGeCompositeIntervalTol), last(kDnGeCompositeIntervalTol);
    DnGePoint3d rs, fs, re, le;
    componentsInRange(range, comps, first, last, rs, fs, re, le, gDnGeDefaultTol);
    if (comps.isEmpty())
        return block;
    DnGeArray<DnGePoint3d> corners(8 * comps.length(), 8);
    for (int k = 0; k < comps.length(); ++k) {
        const int i = comps[k];
        // A single component takes first, which componentsInRange has then cut at both ends.
        const DnGeImpInterval interval = k == 0 ? first : (k + 1 == comps.length() ? last : componentInterval(i));
        DnGeImpBoundBlock3d b;
        m_components[i]->boundBlock(b, dimension, interval, keepOriented);
        appendCorners(b, corners);
    }
    if (keepOriented) {
        block.setToPrincipalBox(corners, gDnGeDefaultTol.equalPoint());
    } else {
        // corners[0] exists because at least one component was listed and each adds eight points.
        DnGePoint3d mn = corners[0], mx = corners[0];
        for (int i = 1; i < corners.length(); ++i) {
            for (int a = 0; a < 3; ++a) {
                mn[a] = std::min(mn[a], corners[i][a]);
                mx[a] = std::max(mx[a], corners[i][a]);
            }
        }
        block.set(mn, mx);
    }
    block.expandBy(kDnGeCompositeBlockMargin);
    return block;
}

// Closest points -----------------------------------------------------------------------------

void DnGeImpCompositeCurve3d::getClosestPointTo(const DnGePoint3d& point, DnGeImpPointOnCurve3d& pointOnCurve,
                                                const DnGeTol& tol) const
{
    pointOnCurve.setCurve(this);
    int best = -1;
    double bestDistance = 0.0, bestParam = 0.0;
    DnGePoint3d bestPoint;
    for (int i = 0; i < m_components.length(); ++i) {
        DnGeImpPointOnCurve3d local;
        m_components[i]->getClosestPointTo(point, local, tol);
        const DnGePoint3d p = local.point();
        const double d = p.distanceTo(point);
        // On a tie the earlier component wins, so a closest point at a joint is reported on the
        // component that ends there.
        if (best < 0 || d < bestDistance) {
            best = i;
            bestDistance = d;
            bestParam = local.parameter();
            bestPoint = p;
        }
    }
    // Without components the result has its curve set but no parameter or point from here.
    if (best < 0)
        return;
    setPointOnCurve(pointOnCurve, localToGlobal(bestParam, best), bestPoint);
}

void DnGeImpCompositeCurve3d::getClosestPointTo(const DnGeImpCurve3d& curve, DnGeImpPointOnCurve3d& pointOnThis,
                                                DnGeImpPointOnCurve3d& pointOnOther, const DnGeTol& tol) const
{
    pointOnThis.setCurve(this);
    pointOnOther.setCurve(&curve);
    int best = -1;
    double bestDistance = 0.0, bestThis = 0.0, bestOther = 0.0;
    DnGePoint3d pThis, pOther;
    for (int i = 0; i < m_components.length(); ++i) {
        DnGeImpPointOnCurve3d a, b;
        m_components[i]->getClosestPointTo(curve, a, b, tol);
        const DnGePoint3d pa = a.point();
        const DnGePoint3d pb = b.point();
        const double d = pa.distanceTo(pb);
        if (best < 0 || d < bestDistance) {
            best = i;
            bestDistance = d;
            bestThis = a.parameter();
            bestOther = b.parameter();
            pThis = pa;
            pOther = pb;
        }
    }
    if (best < 0)
        return;
    setPointOnCurve(pointOnThis, localToGlobal(bestThis, best), pThis);
    // The parameter on the other curve is already in that curve's own terms, so only the one on
    // this curve is mapped.
    setPointOnCurve(pointOnOther, bestOther, pOther);
}

// Derived curves -----------------------------------------------------------------------------

DnGeImpEntity3d* DnGeImpCompositeCurve3d::project(const DnGeImpPlanarEnt& plane, const DnGeVector3d& direction,
                                                  const DnGeTol& tol) const
{
    DnGeArray<DnGeImpCurve3d*> curves(m_components.length(), 8);
    for (int i = 0; i < m_components.length(); ++i) {
        DnGeImpEntity3d* e = m_components[i]->project(plane, direction, tol);
        if (e == nullptr)
            continue;
        if (e->isKindOf(kDnGeCompositeCurveKindCode, true) || e->isKindOf(DnGeEntityId::kCurve3d, false)) {
            curves.append(static_cast<DnGeImpCurve3d*>(e));
        } else {
            // A component may project to something that is not a curve, such as a line seen along
            // its own direction, which becomes a point. It cannot be part of a composite and is
            // dropped.
            delete e;
        }
    }
    auto* result = new (this) DnGeImpCompositeCurve3d(curves, true);
    // The new composite has taken its own hold on the curves, so the one from project() is given
    // up here, also when the allocation failed.
    for (int i = 0; i < curves.length(); ++i)
        curves[i]->release();
    if (result != nullptr)
        setVariantTypeCode(*result, kDnGeCompositeCurveCode, kDnGeCompositeCurveCode2d);
    return result;
}

// Both pieces start as copies of the whole curve and are then trimmed: an interval of 0 to 5 split
// at 2 gives 0 to 2 and 2 to 5. The caller gets both pieces or, for an empty curve, a parameter
// outside the interval or a failed allocation, two nulls.
void DnGeImpCompositeCurve3d::getSplitCurves(double param, DnGeImpCurve3d*& piece1, DnGeImpCurve3d*& piece2) const
{
    piece1 = nullptr;
    piece2 = nullptr;
    if (m_components.isEmpty() || !m_interval.contains(param))
        return;
    auto* a = new (this) DnGeImpCompositeCurve3d(*this);
    auto* b = new (this) DnGeImpCompositeCurve3d(*this);
    if (a == nullptr || b == nullptr) {
        delete a;
        delete b;
        return;
    }
    setVariantTypeCode(*a, kDnGeCompositeCurveCode, kDnGeCompositeCurveCode2d);
    setVariantTypeCode(*b, kDnGeCompositeCurveCode, kDnGeCompositeCurveCode2d);
    DnGeImpInterval i1 = m_interval;
    DnGeImpInterval i2 = m_interval;
    i1.setUpper(param);
    i2.setLower(param);
    a->setInterval(i1, true);
    b->setInterval(i2, true);
    piece1 = a;
    piece2 = b;
}

// The two arrays run in parallel. A flag of 1 marks a curve created for the caller, and 0 one that
// still belongs to this composite and must not be deleted.
bool DnGeImpCompositeCurve3d::explode(DnGeArray<DnGeImpCurve3d*>& curves, DnGeArray<int>& ownerFlags,
                                      const DnGeImpInterval* range) const
{
    curves.setLogicalLength(0);
    ownerFlags.setLogicalLength(0);
    DnGeArray<int> comps(0, 8);
    DnGeImpInterval first(kDnGeCompositeIntervalTol), last(kDnGeCompositeIntervalTol);
    DnGePoint3d rangeStart, firstStart, rangeEnd, lastEnd;
    componentsInRange(range != nullptr ? *range : m_interval, comps, first, last, rangeStart, firstStart, rangeEnd,
                      lastEnd, gDnGeDefaultTol);
    for (int k = 0; k < comps.length(); ++k) {
        DnGeImpCurve3d* c = m_components[comps[k]];
        const bool isFirst = k == 0;
        const bool isLast = k + 1 == comps.length();
        const DnGeImpInterval interval = isFirst ? first : (isLast ? last : componentInterval(comps[k]));
        DnGeArray<DnGeImpCurve3d*> pieces(0, 8);
        DnGeArray<int> flags(0, 8);
        // A component that can be taken apart itself receives the cut interval, so its pieces need
        // no further trimming and bring their own flags.
        if (c->explode(pieces, flags, &interval)) {
            for (int p = 0; p < pieces.length(); ++p) {
                curves.append(pieces[p]);
                ownerFlags.append(p < flags.length() ? flags[p] : 0);
            }
            continue;
        }
        DnGePoint3d s, e;
        DnGeImpInterval own(kDnGeCompositeIntervalTol);
        c->getInterval(own, s, e);
        // Only the outer components can be cut, and the test is on points, so a range that ends
        // within tolerance of a joint hands out the component itself and creates no view.
        const bool cut = (isFirst && !rangeStart.isEqualTo(s, gDnGeDefaultTol)) ||
                         (isLast && !rangeEnd.isEqualTo(e, gDnGeDefaultTol));
        if (cut) {
            // A zero-distance offset is the component seen over the part inside the range.
            DnGeImpCurve3d* view = DnGeCurveFactories::makeOffsetCurve(this, *c, DnGeVector3d::kZero, 0.0, false);
            if (view != nullptr) {
                setVariantTypeCode(*view, kDnGeCompositeOffsetCurveCode, kDnGeCompositeOffsetCurveCode2d);
                view->setInterval(interval, true);
                curves.append(view);
                ownerFlags.append(1);
                continue;
            }
        }
        curves.append(c);
        ownerFlags.append(0);
    }
    return true;
}

// Samples each component over its share of the range and appends to the caller's arrays, which are
// not cleared first. Derivatives are gathered only for the arrays that were passed.
void DnGeImpCompositeCurve3d::getSamplePoints(double fromParam, double toParam, double chordTol, DnGeImpPointOnCurve3d&,
                                              DnGeArray<DnGePoint3d>& points, DnGeArray<double>& params,
                                              DnGeArray<DnGeVector3d>* firstDerivs,
                                              DnGeArray<DnGeVector3d>* secondDerivs) const
{
    const int n = m_components.length();
    if (n == 0 || !std::isfinite(fromParam) || !std::isfinite(toParam))
        return;
    bool contributed = false;
    forEachComponentSpan(*this, fromParam, toParam, [&](int i, double scale, double a, double b) {
        DnGeArray<DnGePoint3d> pts(0, 8);
        DnGeArray<double> ts(0, 8);
        DnGeArray<DnGeVector3d> d1(0, 8), d2(0, 8);
        augPolylineSamples(*m_components[i], a, b, chordTol, pts, ts, firstDerivs != nullptr ? &d1 : nullptr,
                           secondDerivs != nullptr ? &d2 : nullptr);
        // The joint is the previous component's last sample already.
        const int skip = contributed && pts.length() > 0 ? 1 : 0;
        for (int k = skip; k < pts.length(); ++k) {
            points.append(pts[k]);
            params.append(localToGlobal(ts[k], i));
            // Derivatives with respect to the composite parameter, like the parameters.
            if (firstDerivs != nullptr && k < d1.length())
                firstDerivs->append(d1[k] * scale);
            if (secondDerivs != nullptr && k < d2.length())
                secondDerivs->append(d2[k] * (scale * scale));
        }
        if (pts.length() > 0)
            contributed = true;
        return true;
    });
}
