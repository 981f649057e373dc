/*
 * Treats a chain of straight segments as two parallel arrays, where knot i is the parameter of
 * vertex i and the curve is linear in between. Knots built here are running chord lengths, though
 * a derived class may store others. Point location, closest point, evaluation and splitting work
 * on the arrays directly. Offsetting, exploding and intersecting build a temporary composite of
 * line segments instead, and the last two translate parameters between its range and the knots.
 * Code that changes vertices has to bring the knots up to date separately.
 */
#include "geometry/curves/polyline/DnGeImpPolyline3d.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "geometry/curves/base/DnGeCurveFactories.h"
#include "geometry/curves/intersection/DnGeCurveCurveIntResults.h"
#include "geometry/kernel/DnGeEntity3d.h"
#include "geometry/kernel/DnGeExternalGeom.h"
#include "geometry/kernel/DnGeImpBoundBlock3d.h"
#include "geometry/kernel/DnGeImpLinearEnt3d.h"
#include "geometry/kernel/DnGeKernelConstants.h"
#include "geometry/kernel/DnGeImpPlanarEnt.h"
#include "geometry/kernel/DnGeImpPointOnCurve3d.h"
#include "geometry/kernel/DnGeMatrix3d.h"

DnGePolylineEvalData::~DnGePolylineEvalData() = default;

DnGeImpPolyline3d::DnGeImpPolyline3d() { setStoredCode(kDnGePolylineCode); }

DnGeImpPolyline3d::DnGeImpPolyline3d(const DnGeArray<DnGePoint3d>& vertices) : DnGeImpPolyline3d()
{
    controlPointArray() = vertices;
    // Called from a constructor, this runs the version of this class even while a derived object
    // is being built. It needs the vertices in place, since it measures them.
    rebuildKnots();
    // With no vertices there are no knots to take the ends from, so the interval keeps its
    // default.
    if (!knots().isEmpty())
        setInterval(DnGeImpInterval(knots().first(), knots().last(), kDnGeSplineIntervalTol), false);
}

DnGeImpPolyline3d::DnGeImpPolyline3d(const DnGeImpPolyline3d& other) = default;

DnGeImpPolyline3d& DnGeImpPolyline3d::operator=(const DnGeImpPolyline3d& other)
{
    if (this == &other)
        return *this;
    DnGeImpSplineEnt3d::operator=(other);
    setStoredCode(other.storedCode());
    // Sent last, so that whoever reacts to it sees the vertices and the stored code already
    // replaced.
    notifyModified();
    return *this;
}

DnGeImpPolyline3d::~DnGeImpPolyline3d() = default;

bool DnGeImpPolyline3d::isKindOf(int code, bool useStored) const
{
    if (useStored) {
        // A negative stored code marks the 2d variant, so such an object answers here to the 2d
        // polyline code and not to the 3d one.
        if (code == type(true) || code == (storedCode() < 0 ? kDnGePolylineCode2d : kDnGePolylineCode))
            return true;
    } else if (code == kDnGePolylineCode) {
        return true;
    }
    return DnGeImpSplineEnt3d::isKindOf(code, useStored);
}

int DnGeImpPolyline3d::type(bool useStored) const
{
    if (!useStored)
        return kDnGePolylineCode;
    // The sign only carries the variant; the magnitude is the type code.
    return storedCode() < 0 ? -storedCode() : storedCode();
}

DnGeImpPolyline3d* DnGeImpPolyline3d::copy(const DnGeImpObject* owner) const
{
    return new (owner) DnGeImpPolyline3d(*this);
}

DnGeImpPolyline3d* DnGeImpPolyline3d::copy() const { return new DnGeImpPolyline3d(*this); }

// Only stored codes and vertices count. Knots and interval take no part, so two polylines through
// the same points with different parameters are equal.
bool DnGeImpPolyline3d::isEqualTo(const DnGeImpEntity3d& other, const DnGeTol& tol) const
{
    if (&other == this)
        return true;
    if (other.storedCode() != storedCode() || !other.isKindOf(kDnGeSplineCode, false))
        return false;
    const auto& p = static_cast<const DnGeImpSplineEnt3d&>(other);
    if (p.numControlPoints() != numControlPoints())
        return false;
    for (int i = 0; i < numControlPoints(); ++i) {
        if (!controlPoints()[i].isEqualTo(p.controlPoints()[i], tol))
            return false;
    }
    return true;
}

bool DnGeImpPolyline3d::isOn(const DnGePoint3d& point, const DnGeTol& tol) const
{
    int segment = 0;
    double fraction = 0.0;
    return locatePoint(point, segment, fraction, tol);
}

void* DnGeImpPolyline3d::createExternalObject() const
{
    // The external library takes the public handle; none is made while the library is absent.
    if (getExternalGeomProc(kDnGeCreateExternalCurveSymbol) == nullptr)
        return nullptr;
    DnGeEntity3d* handle = const_cast<DnGeImpPolyline3d*>(this)->wrapper(true);
    return handle != nullptr ? createExternalCurve(*handle) : nullptr;
}

// Tries every segment and keeps the one nearest to the point; on a tie the earlier segment wins,
// because the comparison is strict. The outputs are written only when a segment or vertex
// qualifies. For a segment from (0,0,0) to (10,0,0) and the point (4,0,0), dd is 100, ud 40 and uu
// 16, so the squared distance is 0 and the fraction 0.4.
bool DnGeImpPolyline3d::locatePoint(const DnGePoint3d& point, int& segment, double& fraction, const DnGeTol& tol) const
{
    const DnGeArray<DnGePoint3d>& v = controlPoints();
    const int n = v.length();
    if (n == 0)
        return false;
    // A lone vertex has no segment, so index 0 stands for the vertex itself; callers must not read
    // knot 1 in this case.
    if (n == 1) {
        if (!point.isEqualTo(v[0], tol))
            return false;
        segment = 0;
        fraction = 0.0;
        return true;
    }
    const double e = tol.equalPoint();
    bool found = false;
    double best = 0.0;
    for (int i = 0; i + 1 < n; ++i) {
        const DnGePoint3d& p0 = v[i];
        const DnGePoint3d& p1 = v[i + 1];
        bool outside = false;
        // Cheap rejection by the segment's box, widened by e on every side, before any products
        // are formed.
        for (int k = 0; k < 3 && !outside; ++k) {
            const double lo = std::min(p0[k], p1[k]);
            const double hi = std::max(p0[k], p1[k]);
            outside = point[k] < lo - e || point[k] > hi + e;
        }
        if (outside)
            continue;
        const DnGeVector3d u = point - p0;
        const DnGeVector3d d = p1 - p0;
        const double dd = d.dotProduct(d);
        const double ud = u.dotProduct(d);
        const double uu = u.dotProduct(u);
        // The squared length of this product is the squared distance from the line times dd, so it
        // can be compared with e * e * dd without dividing by a dd that may be almost zero.
        const DnGeVector3d c = u.crossProduct(d);
        // Farther than e from the line, beyond p1, before p0 by more than e, or no segment.
        if (c.dotProduct(c) > e * e * dd || ud > dd || (ud < 0.0 && uu > e * e) || dd < 1e-199)
            continue;
        const double dist2 = (dd * uu - ud * ud) / dd;
        if (!found || dist2 < best) {
            const double len = std::sqrt(dd);
            // The fraction is the distance from p0 over the length, not the projection. A sideways
            // offset can push it slightly above 1, hence the cap, and a segment shorter than e
            // counts as its start.
            fraction = len < e ? 0.0 : std::min(std::sqrt(uu) / len, 1.0);
            segment = i;
            best = dist2;
            found = true;
        }
    }
    if (found)
        return true;
    // The loop allows no slack beyond p1. An inner vertex is also the start of the next segment,
    // where e is allowed, but the last vertex has no such segment and needs its own test.
    if (point.isEqualTo(v[n - 1], tol)) {
        segment = n - 2;
        fraction = 1.0;
        return true;
    }
    return false;
}

// The range tested runs between the end knots, widened by the point tolerance; the curve's
// interval is not consulted.
bool DnGeImpPolyline3d::isOn(double param, const DnGeTol& tol) const
{
    if (knots().isEmpty())
        return false;
    const double e = tol.equalPoint();
    return knots().first() - e <= param && param <= knots().last() + e;
}

bool DnGeImpPolyline3d::isOn(const DnGePoint3d& point, double& param, const DnGeTol& tol) const
{
    int segment = 0;
    double fraction = 0.0;
    if (!locatePoint(point, segment, fraction, tol))
        return false;
    // There is no second knot to blend with when the polyline is a single vertex.
    if (numControlPoints() == 1) {
        param = knotAt(0);
        return true;
    }
    // With knots 10 and 20 and fraction 0.25 this gives 12.5. Written as a weighted sum, it
    // returns the end knots exactly for fractions 0 and 1.
    param = knotAt(segment) * (1.0 - fraction) + knotAt(segment + 1) * fraction;
    return true;
}

// Chord-length knots start at 0, so -1.0 lies outside them. Where knots may be negative, the isOn
// overload with a parameter tells a miss from a hit.
double DnGeImpPolyline3d::paramOf(const DnGePoint3d& point, const DnGeTol& tol) const
{
    double param = 0.0;
    return isOn(point, param, tol) ? param : -1.0;
}

// Minimises the distance measured across the direction, so the point found is the one nearest to
// the line through the given point along it. A zero direction turns this into the ordinary closest
// point. An empty polyline leaves pointOnCurve with its curve set but no parameter.
void DnGeImpPolyline3d::getProjClosestPointTo(const DnGePoint3d& point, const DnGeVector3d& direction,
                                              DnGeImpPointOnCurve3d& pointOnCurve, const DnGeTol&) const
{
    const DnGeArray<DnGePoint3d>& v = controlPoints();
    const int n = v.length();
    pointOnCurve.setCurve(this);
    if (n == 0)
        return;
    const DnGeVector3d u = direction.normal();
    const bool hasDirection = !u.isZeroLength();
    // Returns the squared length of the vertex offset after removing its part along u, and hands
    // back the offset and that part for reuse in the mixed product m.
    auto across = [&](int i, DnGeVector3d& w, double& a) {
        w = v[i] - point;
        a = hasDirection ? w.dotProduct(u) : 0.0;
        return w.dotProduct(w) - a * a;
    };
    DnGeVector3d w0;
    double a0 = 0.0;
    double q0 = across(0, w0, a0);
    double best = q0;
    double bestParam = knotAt(0);
    DnGePoint3d bestPoint = v[0];
    for (int i = 0; i + 1 < n; ++i) {
        DnGeVector3d w1;
        double a1 = 0.0;
        const double q1 = across(i + 1, w1, a1);
        const double m = w0.dotProduct(w1) - a0 * a1;
        // den is the squared length of the segment across the direction; a segment along the
        // direction (den ~ 0) has no interior minimum and is judged by its vertices.
        const double den = q0 - 2.0 * m + q1;
        // The squared distance is a quadratic along the segment whose slopes at the two ends have
        // the signs of m - q0 and q1 - m; opposite signs mean a minimum inside. From (-1,1) to
        // (3,1) seen from the origin, q0 is 2, q1 10 and m -2, so den is 16, the value 1 and s
        // 0.25, which is the point (0,1).
        if ((q1 - m) * (m - q0) <= 0.0 && den > 1e-14 * (q0 + q1) && den > 0.0) {
            const double value = (q0 * q1 - m * m) / den;
            if (value < best) {
                const double s = std::clamp((q0 - m) / den, 0.0, 1.0);
                best = value;
                bestParam = knotAt(i + 1) * s + knotAt(i) * (1.0 - s);
                bestPoint = v[i] + (v[i + 1] - v[i]) * s;
            }
        }
        // The end vertex is judged in every case, which covers segments without an inner minimum.
        // Strict comparison keeps the earlier of two equal candidates.
        if (q1 < best) {
            best = q1;
            bestParam = knotAt(i + 1);
            bestPoint = v[i + 1];
        }
        // The end of this segment is the start of the next, so each vertex is measured once.
        w0 = w1;
        a0 = a1;
        q0 = q1;
    }
    pointOnCurve.setParameterAndPoint(bestParam, bestPoint);
}

DnGeMatrix3d DnGeImpPolyline3d::projectionMatrix(const DnGeImpPlanarEnt& plane, const DnGeVector3d& direction)
{
    DnGeMatrix3d m;
    const DnGeVector3d n = plane.normal();
    const double dn = direction.dotProduct(n);
    // Tolerance 1e-12 (vector): a direction in the plane cannot project onto it.
    if (std::fabs(dn) <= gDnGeDefaultTol.equalVector() * direction.length())
        return m;
    // p' = p - direction * ((p - o) . n) / (direction . n)
    const DnGePoint3d o = plane.pointOnPlane();
    const double on = o.asVector().dotProduct(n);
    // The direction appears above and below the fraction, so its length cancels out. For the plane
    // z = 2 and direction (0,0,1), the third row becomes 0, 0, 0, 2, which takes (3,4,7) to
    // (3,4,2).
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c)
            m.entry[r][c] = (r == c ? 1.0 : 0.0) - direction[r] * n[c] / dn;
        m.entry[r][3] = direction[r] * on / dn;
    }
    return m;
}

DnGeImpEntity3d* DnGeImpPolyline3d::project(const DnGeImpPlanarEnt& plane, const DnGeVector3d& direction,
                                            const DnGeTol&) const
{
    DnGeImpPolyline3d* result = copy(this);
    if (result == nullptr)
        return nullptr;
    result->transformBy(projectionMatrix(plane, direction));
    // Projection shortens chords, so the old knots no longer measure them: a segment from (0,0,0)
    // to (3,0,4) has knots 0 and 5, but 0 and 3 once projected onto z = 0.
    result->rebuildKnots();
    if (!result->knots().isEmpty()) {
        result->setInterval(DnGeImpInterval(0.0, result->knots().last(), kDnGeSplineIntervalTol), true);
    }
    return result;
}

// Builds one line segment per span of non-zero length and records in spans which span each came
// from: vertices A, B, B, C give two segments and the map 0, 2. The result is null when no segment
// remains or the composite cannot be made. Otherwise the caller must release or delete it.
DnGeImpCurve3d* DnGeImpPolyline3d::toCompositeCurve(DnGeArray<int>* spans) const
{
    const DnGeArray<DnGePoint3d>& v = controlPoints();
    DnGeArray<DnGeImpCurve3d*> segments(0, 8);
    if (spans != nullptr)
        spans->setLogicalLength(0);
    for (int i = 0; i + 1 < v.length(); ++i) {
        // A composite keeps no zero-length component; the span map skips them too.
        if (v[i].isEqualTo(v[i + 1]))
            continue;
        auto* segment = new DnGeImpLinearEnt3d(v[i], v[i + 1], true, true);
        if (segment == nullptr)
            continue;
        setVariantTypeCode(*segment, DnGeEntityId::kLineSeg3d, DnGeEntityId::kLineSeg2d);
        segments.append(segment);
        if (spans != nullptr)
            spans->append(i);
    }
    DnGeImpCurve3d* composite =
        segments.isEmpty() ? nullptr : DnGeCurveFactories::makeCompositeCurve(this, segments, false);
    if (composite == nullptr) {
        // No composite took the segments, so they are still owned here. The map is emptied as
        // well, so it does not describe segments that are gone.
        for (int i = 0; i < segments.length(); ++i)
            delete segments[i];
        if (spans != nullptr)
            spans->setLogicalLength(0);
        return nullptr;
    }
    setVariantTypeCode(*composite, DnGeEntityId::kCompositeCurve3d, DnGeEntityId::kCompositeCurve3d - 1);
    // The composite's links keep the segments from here on.
    for (int i = 0; i < segments.length(); ++i)
        segments[i]->release();
    return composite;
}

// Finds the component that holds g, turns g into a fraction of it and applies that fraction to the
// knot span it came from. If the component runs from 5 to 9 and its knots are 10 and 20, g = 6
// gives 0.25 and so 12.5. Values beyond the outer ends are extrapolated rather than clamped, and a
// failed lookup returns g unchanged.
double DnGeImpPolyline3d::fromCompositeParam(const DnGeImpCurve3d& composite, const DnGeArray<int>& spans,
                                             double g) const
{
    for (int c = 0; c < spans.length(); ++c) {
        double b0 = 0.0;
        double b1 = 0.0;
        if (!DnGeCurveFactories::compositeLocalToGlobal(composite, 0.0, c, b0) ||
            !DnGeCurveFactories::compositeLocalToGlobal(composite, 1.0, c, b1)) {
            return g;
        }
        // Tolerance: the knot tolerance past the component's end (the last takes the rest).
        if (g <= b1 + knots().tolerance() || c + 1 == spans.length()) {
            const int i = spans[c];
            const double s = b1 - b0 > kDnGeMinSpanLength ? (g - b0) / (b1 - b0) : 0.0;
            return knotAt(i) + s * (knotAt(i + 1) - knotAt(i));
        }
    }
    return g;
}

// The reverse of fromCompositeParam, choosing the component by knots instead of composite
// parameters. A value at a shared vertex goes to the earlier component.
double DnGeImpPolyline3d::toCompositeParam(const DnGeImpCurve3d& composite, const DnGeArray<int>& spans, double t) const
{
    for (int c = 0; c < spans.length(); ++c) {
        const int i = spans[c];
        if (t <= knotAt(i + 1) + knots().tolerance() || c + 1 == spans.length()) {
            const double span = knotAt(i + 1) - knotAt(i);
            // A span too short to divide by maps to the start of its component.
            const double s = span > kDnGeMinSpanLength ? (t - knotAt(i)) / span : 0.0;
            double g = t;
            DnGeCurveFactories::compositeLocalToGlobal(composite, s, c, g);
            return g;
        }
    }
    return t;
}

DnGeImpCurve3d* DnGeImpPolyline3d::offset(double distance, const DnGeVector3d& planeNormal, DnGeArray<double>* rangesA,
                                          DnGeArray<double>* rangesB, int joinKind, const DnGeTol& tol) const
{
    // No span map is requested because nothing is translated back: the curve and both range arrays
    // are passed on as the composite produced them.
    DnGeImpCurve3d* composite = toCompositeCurve(nullptr);
    if (composite == nullptr)
        return nullptr;
    DnGeImpCurve3d* result = composite->offset(distance, planeNormal, rangesA, rangesB, joinKind, tol);
    // An offset that refers to the composite keeps it through its link; otherwise it goes.
    composite->release();
    return result;
}

bool DnGeImpPolyline3d::explode(DnGeArray<DnGeImpCurve3d*>& curves, DnGeArray<int>& ownerFlags,
                                const DnGeImpInterval* interval) const
{
    DnGeArray<int> spans(0, 8);
    DnGeImpCurve3d* composite = toCompositeCurve(&spans);
    if (composite == nullptr)
        return false;
    // A local copy, because the bounds are about to be rewritten in composite parameters and the
    // caller's interval must not change. Without an interval the polyline's own is used.
    DnGeImpInterval range = interval != nullptr ? *interval : this->interval();
    if (range.isBounded()) {
        range.set(toCompositeParam(*composite, spans, range.lowerBound()),
                  toCompositeParam(*composite, spans, range.upperBound()));
    }
    const bool found = composite->explode(curves, ownerFlags, &range);
    if (found) {
        // The caller owns every piece; the composite's own segments go with it, so those
        // handed out are copies.
        for (int i = 0; i < curves.length(); ++i) {
            const DnGeLink* held = nullptr;
            // A piece that is the second object of one of these links is a segment of the
            // composite itself, not a new curve.
            for (DnGeLink* l = composite->findLink(kDnGeLinkCompositeCurve); l != nullptr;
                 l = composite->findNextLink(l, kDnGeLinkCompositeCurve)) {
                if (l->secondObject() == curves[i])
                    held = l;
            }
            if (held != nullptr)
                curves[i] = static_cast<DnGeImpCurve3d*>(curves[i]->copy());
        }
        ownerFlags.setLogicalLength(curves.length());
        for (int i = 0; i < ownerFlags.length(); ++i)
            ownerFlags[i] = 1;
    }
    delete composite;
    return found;
}

bool DnGeImpPolyline3d::intersectWith(const DnGeImpCurve3d& curve, const DnGeVector3d& planeNormal,
                                      DnGeCurveCurveIntResults& results, const DnGeTol& tol) const
{
    DnGeArray<int> spans(0, 8);
    DnGeImpCurve3d* composite = toCompositeCurve(&spans);
    if (composite == nullptr)
        return false;
    // Results are gathered separately so that only the new ones are translated, leaving entries
    // already in the caller's object alone. The swapped state is matched first so that both
    // objects order the two curves alike.
    DnGeCurveCurveIntResults local;
    if (local.isSwapped() != results.isSwapped())
        local.toggleSwapped();
    const bool found = composite->intersectWith(curve, planeNormal, local, tol);
    // The composite's parameters are mapped back onto this polyline's knots.
    for (int i = 0; i < local.numIntersections(); ++i) {
        double p1 = 0.0;
        double p2 = 0.0;
        int k1 = 0;
        int k2 = 0;
        local.getParams(i, p1, p2);
        local.getKinds(i, k1, k2);
        // Only the first parameter refers to the composite and needs translating; the second
        // belongs to the other curve and passes unchanged. The overlaps below are treated the same
        // way.
        results.appendIntersection(local.pointAt(i), fromCompositeParam(*composite, spans, p1), p2, k1, k2,
                                   local.tolerance(i));
    }
    for (int i = 0; i < local.numOverlaps(); ++i) {
        DnGeImpInterval a;
        DnGeImpInterval b;
        DnGePoint3d pa;
        DnGePoint3d pb;
        bool same = false;
        local.getOverlap(i, a, b, pa, pb, same);
        a.set(fromCompositeParam(*composite, spans, a.lowerBound()),
              fromCompositeParam(*composite, spans, a.upperBound()));
        results.appendOverlap(a, b, pa, pb, same);
    }
    // Has to wait until here, because translating each result asks the composite for its component
    // bounds.
    delete composite;
    return found;
}

bool DnGeImpPolyline3d::getOffsetSelfIntersections(DnGeCurveCurveIntResults& results, const DnGeVector3d& planeNormal,
                                                   double distance, const DnGeTol& tol) const
{
    // At distance zero the curve is its own offset, so it is intersected with itself; other
    // distances go to the general curve method.
    if (distance == 0.0)
        return intersectWith(*this, planeNormal, results, tol);
    return DnGeImpCurve3d::getOffsetSelfIntersections(results, planeNormal, distance, tol);
}

// The range is clamped to existing vertices, so an empty or reversed one copies nothing. Knots are
// left to the caller, who must append one for each vertex copied.
void DnGeImpPolyline3d::copyVertices(const DnGeImpPolyline3d& from, int first, int last, DnGeImpPolyline3d& piece)
{
    first = std::max(first, 0);
    last = std::min(last, from.numControlPoints() - 1);
    for (int i = first; i <= last; ++i)
        piece.controlPointArray().append(from.controlPoints()[i]);
}

// No knot is added here. Until rebuildKnots runs, a vertex beyond the last knot has no parameter
// and usableSpan leaves it out.
void DnGeImpPolyline3d::appendVertex(const DnGePoint3d& vertex)
{
    controlPointArray().append(vertex);
    invalidateShape();
    notifyModified();
}

// Returns the span holding t among the vertices that also have a knot, or -1 if fewer than two do.
// With 5 knots and 3 vertices the last usable span is 1, so later parameters extrapolate from it.
int DnGeImpPolyline3d::usableSpan(double t, DnGeInterval* span) const
{
    const int usable = std::min(numKnots(), numControlPoints());
    if (usable < 2)
        return -1;
    int i = knots().findSpan(1, t, span);
    // Knots beyond the last vertex (or the reverse) are ignored.
    if (i > usable - 2) {
        i = usable - 2;
        if (span != nullptr)
            span->set(knots()[i], knots()[i + 1]);
    }
    return i;
}

// Expects two empty pieces, since it appends to them. With knots 0, 4, 10 and param 7 the span is
// 1 and the fraction 0.5, so the first piece gets knots 0, 4, 7 and the second 7, 10. False is
// returned before either piece is touched.
bool DnGeImpPolyline3d::splitInto(double param, DnGeImpPolyline3d& first, DnGeImpPolyline3d& second, Split& split) const
{
    const int i = usableSpan(param, nullptr);
    if (i < 0)
        return false;
    const int n = std::min(numKnots(), numControlPoints());
    const double e = knots().tolerance();
    // Tolerance: the knot tolerance beyond either end knot.
    if (!(param >= knots().first() - e && param <= knots()[n - 1] + e))
        return false;
    const double k0 = knots()[i];
    const double k1 = knots()[i + 1];
    const DnGePoint3d& v0 = controlPoints()[i];
    const DnGePoint3d& v1 = controlPoints()[i + 1];
    const double span = k1 - k0;
    // Recorded for derived classes, which split their own per-vertex data at the same place.
    split.span = i;
    split.fraction = span > kDnGeMinSpanLength ? (param - k0) / span : 0.0;
    const DnGePoint3d q = v0 + (v1 - v0) * split.fraction;
    setVariantTypeCode(first, kDnGePolylineCode, kDnGePolylineCode2d);
    setVariantTypeCode(second, kDnGePolylineCode, kDnGePolylineCode2d);
    copyVertices(*this, 0, i, first);
    for (int k = 0; k <= i; ++k)
        first.knotVector().append(knots()[k]);
    // A split at a vertex does not repeat that vertex.
    split.pointInFirst = !q.isEqualTo(v0);
    // Both flags are false when the span's two vertices lie within tolerance of the split point;
    // each piece then ends at its own existing vertex.
    split.pointInSecond = !q.isEqualTo(v1);
    if (split.pointInFirst) {
        first.controlPointArray().append(q);
        first.knotVector().append(param);
    }
    if (split.pointInSecond) {
        second.controlPointArray().append(q);
        second.knotVector().append(param);
    }
    copyVertices(*this, i + 1, n - 1, second);
    for (int k = i + 1; k < n; ++k)
        second.knotVector().append(knots()[k]);
    // The first piece holds at least vertex 0 and the second at least the last usable one, so both
    // have end knots to read. A piece of one vertex gets an interval of zero length.
    for (DnGeImpPolyline3d* piece : {&first, &second}) {
        piece->setInterval(DnGeImpInterval(piece->knots().first(), piece->knots().last(), kDnGeSplineIntervalTol),
                           false);
    }
    return true;
}

void DnGeImpPolyline3d::getSplitCurves(double param, DnGeImpCurve3d*& piece1, DnGeImpCurve3d*& piece2) const
{
    piece1 = nullptr;
    piece2 = nullptr;
    auto* first = new (this) DnGeImpPolyline3d();
    auto* second = new (this) DnGeImpPolyline3d();
    Split split;
    // Either both pieces are handed out or neither is; deleting a null pointer here is harmless.
    if (first == nullptr || second == nullptr || !splitInto(param, *first, *second, split)) {
        delete first;
        delete second;
        return;
    }
    piece1 = first;
    piece2 = second;
}

DnGePoint3d DnGeImpPolyline3d::evalPoint(double param, int numDerivs, DnGeArray<DnGeVector3d>& derivs) const
{
    DnGeCurveEvalRecord record;
    record.setParameter(param);
    evaluate(DnGeCurveEvalRecord::kMaxOrder, record);
    derivs.setLogicalLength(0);
    // A count below zero or above the maximum is clamped instead of failing, and derivs then holds
    // exactly that many entries, from the first derivative up.
    const int n = std::clamp(numDerivs, 0, DnGeCurveEvalRecord::kMaxOrder);
    for (int k = 1; k <= n; ++k)
        derivs.append(record.derivative(k));
    return record.point();
}

// Straight segments never leave the box of their vertices, so the vertices alone are enough. The
// interval is ignored and the whole polyline is enclosed; with no vertices the block is returned
// as it came.
DnGeImpBoundBlock3d& DnGeImpPolyline3d::boundBlock(DnGeImpBoundBlock3d& block, int, const DnGeImpInterval&,
                                                   bool keepOriented) const
{
    const DnGeArray<DnGePoint3d>& v = controlPoints();
    if (v.isEmpty())
        return block;
    // Clear keepOriented asks for the axis-aligned box, as it does of every other curve.
    if (!keepOriented || !block.setToPrincipalBox(v, gDnGeDefaultTol.equalPoint())) {
        // Also reached when an oriented box was asked for but could not be made.
        DnGePoint3d lo = v[0];
        DnGePoint3d hi = v[0];
        for (int i = 1; i < v.length(); ++i) {
            for (int k = 0; k < 3; ++k) {
                lo[k] = std::min(lo[k], v[i][k]);
                hi[k] = std::max(hi[k], v[i][k]);
            }
        }
        block.set(lo, hi);
    }
    block.expandBy(kDnGeSplineBlockMargin);
    return block;
}

void DnGeImpPolyline3d::evaluate(int, DnGeCurveEvalRecord& record) const
{
    auto* data = dynamic_cast<DnGePolylineEvalData*>(record.evaluatorData());
    // A record last used with another curve carries that curve's data, so it is replaced before
    // anything is read from it.
    if (data == nullptr || data->source != this) {
        data = new (std::nothrow) DnGePolylineEvalData(this);
        if (data == nullptr)
            return;
        // The transformed copy is made once, when the data is built, and later evaluations with
        // the same record reuse it.
        if (record.transform() != nullptr) {
            data->transformed = *this;
            data->transformed.transformBy(*record.transform());
            data->curve = &data->transformed;
        }
        record.setEvaluatorData(data);
    }
    const DnGeImpPolyline3d& curve = *data->curve;
    const double t = record.parameter();
    const DnGeArray<DnGePoint3d>& v = curve.controlPoints();
    if (v.isEmpty())
        return;
    // Spans and knots come from this object and vertices from the possibly transformed copy, so a
    // parameter means the same place with or without a transform.
    const int i = usableSpan(t, &data->span);
    DnGePoint3d p = v[0];
    DnGeVector3d d1;
    if (i >= 0) {
        const double k0 = knots()[i];
        const double k1 = knots()[i + 1];
        const DnGeVector3d d = v[i + 1] - v[i];
        const double span = k1 - k0;
        p = v[i];
        // With knots 2 and 6, vertices (0,0,0) and (8,0,0) and t = 3, the point is (2,0,0) and the
        // first derivative (2,0,0). A span too short to divide by yields its start vertex.
        if (span > kDnGeMinSpanLength) {
            p = v[i] + d * ((t - k0) / span);
            d1 = d / span;
        }
    }
    record.setPoint(p);
    record.setDerivative(1, d1);
    // The curve is linear within a span, so the higher derivatives are zero; at a vertex the first
    // derivative is that of the span chosen above.
    record.setDerivative(2, DnGeVector3d::kZero);
    record.setDerivative(3, DnGeVector3d::kZero);
}

// The first vertex, whatever the interval says; an empty polyline gives the origin.
DnGePoint3d DnGeImpPolyline3d::startPoint() const
{
    return numControlPoints() > 0 ? controlPoints()[0] : DnGePoint3d::kOrigin;
}

DnGePoint3d DnGeImpPolyline3d::endPoint() const
{
    return numControlPoints() > 0 ? controlPoints().last() : DnGePoint3d::kOrigin;
}

// Replaces the knots with running chord lengths: (0,0,0), (3,4,0), (3,4,2) give 0, 5, 7, and a
// repeated vertex repeats its knot. Parameters from elsewhere are lost, and the interval is not
// adjusted, so callers that need it to match must set it afterwards.
bool DnGeImpPolyline3d::rebuildKnots()
{
    const DnGeArray<DnGePoint3d>& v = controlPoints();
    DnGeKnotVector& k = knotVector();
    // Emptied first, because each new knot adds to the one appended just before it.
    k.setLength(0);
    for (int i = 0; i < v.length(); ++i)
        k.append(i == 0 ? 0.0 : k[i - 1] + v[i].distanceTo(v[i - 1]));
    notifyModified();
    return true;
}
