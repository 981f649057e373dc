// The composite curve's intersections: component against component for the pairs whose
// boxes meet (found by a sweep over the boxes rather than by trying every pair), then the
// points that fall on a joint merged into one result whose kinds say how the curves meet.

#include <algorithm>
#include <atomic>
#include <cmath>
#include <vector>

#include "geometry/curves/composite/DnGeImpCompositeCurve3d.h"
#include "geometry/curves/intersection/DnGeCurveCurveIntResults.h"
#include "geometry/curves/intersection/DnGeIntersectionConstants.h"
#include "geometry/curves/intersection/DnGeIntersectionEngine.h"
#include "geometry/kernel/DnGeImpBoundBlock3d.h"
#include "geometry/kernel/DnGeImpPointOnCurve3d.h"

namespace {

// Finds where a composite curve meets another curve or itself. The public entry points hand their
// ranges to intersectComponents, which loads one Side per curve, asks candidatePairs for component
// pairs and collects local hits and overlaps in component parameters. Each hit is then looked at
// as a possible joint, and hits merged there get their kinds from neighboursAtJoint and
// isCrossingAtJoint before the parameters are made global. A Side must be loaded, or filled by
// hand, before makeBoxes, since the boxes depend on the clipped end ranges. The pruning flag is
// shared by the whole process and changes how pairs are found, not their order.
std::atomic<bool> gPairPruning{true};

struct Box {
    DnGePoint3d lo, hi;
};

// Boxes that merely touch count as meeting, because both tests are strict: x ranges [0, 5] and [5,
// 9] give 0 > 9 and 5 > 5, both false. An intersection lying exactly on a shared face is therefore
// still tried.
bool overlaps(const Box& a, const Box& b)
{
    for (int k = 0; k < 3; ++k) {
        if (a.lo[k] > b.hi[k] || b.lo[k] > a.hi[k])
            return false;
    }
    return true;
}

// One local intersection of two components, in their own parameters.
struct LocalHit {
    DnGePoint3d point;
    double la = 0.0, lb = 0.0;
    int ka = 0, kb = 0;
    // Indices into the composite's full component list, not positions in Side::comps, so that
    // localToGlobal and neighboursAtJoint can take them directly.
    int ia = 0, ib = 0;
};

// A stretch shared by two components, with a and b in each component's own parameters. The flag
// same tells whether both run through it in the same direction, which later decides which piece at
// a joint the overlap belongs to.
struct LocalOverlap {
    DnGeImpInterval a{kDnGeCompositeIntervalTol}, b{kDnGeCompositeIntervalTol};
    DnGePoint3d p1, p2;
    bool same = false;
    int ia = 0, ib = 0;
};

// The engine classifies a contact in the kinds a joint result carries.
static_assert(kDnGeCompositeKindUndetermined == kDnGeIntUndetermined &&
              kDnGeCompositeKindCrossLeft == kDnGeIntCrossingRight &&
              kDnGeCompositeKindCrossRight == kDnGeIntCrossingLeft &&
              kDnGeCompositeKindTouchLeft == kDnGeIntTangentOtherLeft &&
              kDnGeCompositeKindTouchRight == kDnGeIntTangentThisLeft);

// The two sides of an intersection: a composite (the curve itself or one made around it).
struct Side {
    const DnGeImpCompositeCurve3d* curve = nullptr;
    // Component indices touched by the range. The vectors boxes, natural and skip run parallel to
    // this list, so a position k in one is valid in all of them.
    DnGeArray<int> comps{0, 8};
    DnGeImpInterval first{kDnGeCompositeIntervalTol}, last{kDnGeCompositeIntervalTol};
    DnGeArray<DnGeImpCurve3d*> invalid{0, 8};
    std::vector<Box> boxes;
    // Intervals read before any clipping; intersectComponents needs them to put a component back
    // after it was narrowed for a pair.
    std::vector<DnGeImpInterval> natural;
    std::vector<char> skip;

    void load(const DnGeImpCompositeCurve3d& c, const DnGeImpInterval& range, const DnGeTol& tol)
    {
        curve = &c;
        DnGePoint3d rs, fs, re, le;
        c.componentsInRange(range, comps, first, last, rs, fs, re, le, tol);
        c.invalidArcs(invalid);
    }
    const DnGeImpCurve3d* at(int k) const { return curve->component(comps[k]); }
    // The part of component k that lies in the range: only the two ends of the list can be cut.
    // With a single component k == 0 wins, so first has to hold the clipped range at both ends in
    // that case.
    DnGeImpInterval used(int k) const
    {
        if (k == 0)
            return first;
        if (k + 1 == comps.length())
            return last;
        return natural[k];
    }
    void makeBoxes()
    {
        const int n = comps.length();
        boxes.resize(n);
        natural.assign(n, DnGeImpInterval(kDnGeCompositeIntervalTol));
        skip.assign(n, 0);
        for (int k = 0; k < n; ++k) {
            at(k)->getExtendedInterval(natural[k], false, false);
            skip[k] = invalid.contains(const_cast<DnGeImpCurve3d*>(at(k))) ? 1 : 0;
        }
        // Skipped components keep a default box that means nothing, so whoever walks the boxes has
        // to look at skip first.
        for (int k = 0; k < n; ++k) {
            if (skip[k] != 0)
                continue;
            DnGeImpBoundBlock3d block;
            at(k)->boundBlock(block, 3, used(k), true);
            block.getMinMaxPoints(boxes[k].lo, boxes[k].hi);
        }
    }
};

// The pairs (i, j) whose boxes meet, in the order a double loop would visit them; with one
// side, j runs from i.
std::vector<std::pair<int, int>> candidatePairs(const Side& a, const Side& b, bool sameCurve)
{
    std::vector<std::pair<int, int>> pairs;
    const int na = a.comps.length();
    const int nb = b.comps.length();
    if (!gPairPruning.load(std::memory_order_relaxed)) {
        for (int i = 0; i < na; ++i) {
            if (a.skip[i] != 0)
                continue;
            for (int j = sameCurve ? i : 0; j < nb; ++j) {
                if (b.skip[j] != 0)
                    continue;
                if (overlaps(a.boxes[i], b.boxes[j]))
                    pairs.emplace_back(i, j);
            }
        }
        return pairs;
    }
    // Sweep along x: a box meets only boxes of the other side still open where it opens.
    struct Entry {
        double lo;
        int side, index;
    };
    std::vector<Entry> entries;
    for (int i = 0; i < na; ++i) {
        if (a.skip[i] == 0)
            entries.push_back({a.boxes[i].lo.x, 0, i});
    }
    if (!sameCurve) {
        for (int j = 0; j < nb; ++j) {
            if (b.skip[j] == 0)
                entries.push_back({b.boxes[j].lo.x, 1, j});
        }
    }
    // Ties in x are broken by side and index, so the order does not depend on the sort's handling
    // of equal entries.
    std::sort(entries.begin(), entries.end(), [](const Entry& x, const Entry& y) {
        if (x.lo != y.lo)
            return x.lo < y.lo;
        if (x.side != y.side)
            return x.side < y.side;
        return x.index < y.index;
    });
    std::vector<int> open[2];
    for (const Entry& e : entries) {
        const Box& box = e.side == 0 ? a.boxes[e.index] : b.boxes[e.index];
        // Both lists are cleared of boxes that end before this one opens; later entries open no
        // further left, so a dropped box cannot be needed again. The comparison is strict to agree
        // with overlaps: a box ending at x = 5 stays open for one opening at x = 5.
        for (std::vector<int>& list : open) {
            const Side& s = &list == &open[0] ? a : b;
            list.erase(std::remove_if(list.begin(), list.end(), [&](int k) { return s.boxes[k].hi.x < box.lo.x; }),
                       list.end());
        }
        if (sameCurve) {
            // The box is not in the open list yet, so the pair of a component with itself has to
            // be added here.
            pairs.emplace_back(e.index, e.index);
            for (int k : open[0]) {
                // Boxes arrive by x and not by index, so the smaller index is put first. If
                // component 4 is open when component 1 arrives, the pair is (1, 4), as the double
                // loop would write it.
                if (overlaps(a.boxes[k], box))
                    pairs.emplace_back(std::min(k, e.index), std::max(k, e.index));
            }
        } else {
            const std::vector<int>& other = open[1 - e.side];
            for (int k : other) {
                const Box& o = e.side == 0 ? b.boxes[k] : a.boxes[k];
                if (!overlaps(box, o))
                    continue;
                // The first index of a pair belongs to side a, whichever of the two boxes opened
                // later.
                if (e.side == 0)
                    pairs.emplace_back(e.index, k);
                else
                    pairs.emplace_back(k, e.index);
            }
        }
        open[sameCurve ? 0 : e.side].push_back(e.index);
    }
    // The sweep finds pairs by position along x; sorting brings back the order of the double loop.
    std::sort(pairs.begin(), pairs.end());
    return pairs;
}

} // namespace

// Relaxed order is enough because the flag guards no other data. candidatePairs reads it once at
// its start, so a change does not affect a search already under way.
void DnGeImpCompositeCurve3d::setPairPruning(bool on) { gPairPruning.store(on, std::memory_order_relaxed); }

bool DnGeImpCompositeCurve3d::pairPruning() { return gPairPruning.load(std::memory_order_relaxed); }

bool DnGeImpCompositeCurve3d::intersectWith(const DnGeImpCurve3d& curve, const DnGeVector3d& planeNormal,
                                            DnGeCurveCurveIntResults& results, const DnGeTol& tol) const
{
    DnGeImpInterval other(kDnGeCompositeIntervalTol);
    curve.getExtendedInterval(other, false, false);
    return intersectComponents(*this, curve, m_interval, other, planeNormal, results, tol);
}

// With equal intervals both sides are one and each pair is tried once; with different intervals
// the curve is loaded twice, each side clipped to its own interval.
bool DnGeImpCompositeCurve3d::getSelfIntersections(const DnGeImpInterval& interval1, const DnGeImpInterval& interval2,
                                                   const DnGeVector3d& planeNormal, DnGeCurveCurveIntResults& results,
                                                   const DnGeTol& tol) const
{
    return intersectComponents(*this, *this, interval1, interval2, planeNormal, results, tol);
}

bool DnGeImpCompositeCurve3d::getOffsetSelfIntersections(DnGeCurveCurveIntResults& results,
                                                         const DnGeVector3d& planeNormal, double distance,
                                                         const DnGeTol& tol) const
{
    // Distance zero means the curve itself, which can be intersected component by component; any
    // other distance goes to the base class. intersectComponents also calls this method with 0.0
    // on single components.
    if (distance == 0.0)
        return intersectWith(*this, planeNormal, results, tol);
    return DnGeImpCurve3d::getOffsetSelfIntersections(results, planeNormal, distance, tol);
}

// Gives the piece arriving at the point (curve1, at its end) and the piece leaving it (curve2, at
// its start). Away from a joint both stay the component itself at t, so callers recognise a joint
// by curve1 and curve2 being different. A closed composite of one component also yields the same
// curve twice and thus counts as having no joint.
void DnGeImpCompositeCurve3d::neighboursAtJoint(int index, const DnGePoint3d& point, double t,
                                                const DnGeImpCurve3d*& curve1, double& param1,
                                                const DnGeImpCurve3d*& curve2, double& param2, const DnGeTol& tol) const
{
    const int n = m_components.length();
    const DnGeImpCurve3d* k = m_components[index];
    DnGeImpInterval interval(kDnGeCompositeIntervalTol);
    DnGePoint3d s, e;
    k->getInterval(interval, s, e);
    const double dLo = t - interval.lowerBound();
    const double dHi = interval.upperBound() - t;
    curve1 = k;
    param1 = t;
    curve2 = k;
    param2 = t;
    // The parameter must also be nearer to this end, since on a closed or very short component the
    // point can equal both ends. On [0, 4] with t = 0, dLo is 0 and dHi is 4, so the start is
    // meant and the previous component arrives. At most one of the two neighbours is replaced.
    if (point.isEqualTo(s, tol) && dHi > dLo) {
        const DnGeImpCurve3d* previous = m_components[index > 0 ? index - 1 : n - 1];
        const double hi = componentInterval(index > 0 ? index - 1 : n - 1).upperBound();
        // Only a closed composite arrives at its first component from its last.
        if (index > 0 || previous->evalPoint(hi).isEqualTo(s, tol)) {
            curve1 = previous;
            param1 = hi;
        }
    }
    if (point.isEqualTo(e, tol) && dLo > dHi) {
        const DnGeImpCurve3d* next = m_components[index + 1 < n ? index + 1 : 0];
        const double lo = componentInterval(index + 1 < n ? index + 1 : 0).lowerBound();
        if (index + 1 < n || next->evalPoint(lo).isEqualTo(e, tol)) {
            curve2 = next;
            param2 = lo;
        }
    }
}

// Despite the bool's name, the answer is the side of the other curve on which piece x lies, true
// for left seen along y1 then y2. The caller combines two answers: the same side before and after
// is a touch, different sides a crossing. reversedX marks a piece that arrives at the joint, whose
// tangent is turned so that it points away from it like that of a leaving piece.
bool DnGeImpCompositeCurve3d::isCrossingAtJoint(const JointPiece& x, bool reversedX, const JointPiece& y1,
                                                const JointPiece& y2, const JointGroup& group,
                                                const DnGeVector3d& normal, const DnGeTol& tol)
{
    DnGeImpPointOnCurve3d px(x.curve, x.param), p1(y1.curve, y1.param), p2(y2.curve, y2.param);
    DnGeVector3d tx = px.deriv(1);
    if (reversedX)
        tx.negate();
    const DnGeVector3d t1 = p1.deriv(1);
    const DnGeVector3d t2 = p2.deriv(1);
    const DnGeVector3d ux = tx.normal(gDnGeDefaultTol);
    // y1 arrives at the joint, so its negated tangent is the direction leading back along it. This
    // lets both pieces be compared with ux as directions leaving the joint.
    const DnGeVector3d w1 = -t1.normal(gDnGeDefaultTol);
    const DnGeVector3d u2 = t2.normal(gDnGeDefaultTol);
    const DnGeTol vectorTol(tol.equalVector(), tol.equalVector());
    if (!w1.isEqualTo(u2, vectorTol)) {
        // The other curve passes the joint: its piece leaving closer to X decides.
        const bool firstCloser = ux.dotProduct(w1) > ux.dotProduct(u2);
        const JointPiece& chosen = firstCloser ? y1 : y2;
        int kind = kDnGeCompositeKindUndetermined;
        // A kind already found by the engine for x against the chosen piece is used first, and the
        // first determined match wins. Depending on which side of the pair x was on, its kind is
        // in kindA or kindB.
        for (int g = 0; g < group.count && kind == kDnGeCompositeKindUndetermined; ++g) {
            if (group.curveA[g] == x.curve && group.curveB[g] == chosen.curve)
                kind = group.kindA[g];
            else if (group.curveA[g] == chosen.curve && group.curveB[g] == x.curve)
                kind = group.kindB[g];
        }
        if (kind == kDnGeCompositeKindUndetermined)
            kind = classifyContact(firstCloser ? p1 : p2, px, normal, tol);
        // These tests turn a kind into a side. A stored CrossLeft gives true for the arriving
        // piece and false for the leaving one, from which the caller builds CrossLeft again;
        // TouchLeft is true for both, TouchRight for neither.
        if (kind == kDnGeCompositeKindTouchLeft)
            return true;
        if (reversedX)
            return kind == kDnGeCompositeKindCrossLeft || kind == kDnGeCompositeKindOverlapAfterCross;
        return kind == kDnGeCompositeKindCrossRight || kind == kDnGeCompositeKindOverlapBeforeCross;
    }
    // The other curve folds back on itself at the joint: curvatures decide the side.
    double kx = 0.0, k1 = 0.0, k2 = 0.0;
    DnGeVector3d mx, m1, m2;
    px.curvature(kx, mx);
    p1.curvature(k1, m1);
    p2.curvature(k2, m2);
    const bool firstMore = k1 > k2;
    const DnGeVector3d& m = firstMore ? m1 : m2;
    const DnGeVector3d& t = firstMore ? t1 : t2;
    const double kMax = firstMore ? k1 : k2;
    const double kMin = firstMore ? k2 : k1;
    // The starting answer is whether the more strongly curved piece bends to the left about the
    // normal; the cases below flip it when x runs between the two pieces of the fold.
    bool r = t.crossProduct(m).dotProduct(normal) > 0.0;
    // The pieces bend to opposite sides, so x is compared with the one bending its own way: a
    // curvature no greater than that piece's puts it between them.
    if (m1.dotProduct(m2) < 0.0) {
        if (tx.isCodirectionalTo(t2, tol)) {
            const double kRef = mx.dotProduct(m1) > 0.0 ? k1 : k2;
            if (kx <= kRef)
                r = !r;
        }
    } else if (tx.isCodirectionalTo(t2, tol) && mx.dotProduct(m) > 0.0 && kMin <= kx && kx <= kMax) {
        r = !r;
    }
    return r;
}

bool DnGeImpCompositeCurve3d::intersectComponents(const DnGeImpCompositeCurve3d& a, const DnGeImpCurve3d& b,
                                                  const DnGeImpInterval& rangeA, const DnGeImpInterval& rangeB,
                                                  const DnGeVector3d& normal, DnGeCurveCurveIntResults& results,
                                                  const DnGeTol& tol)
{
    results.clear();
    // Needs the same object and the same range; only then can one Side serve both and half of the
    // pairs be left out.
    const bool sameCurve = &a == &b && rangeA == rangeB;
    Side sa, sb;
    sa.load(a, rangeA, tol);
    // A curve that is no composite is seen as a composite of itself.
    DnGeImpCompositeCurve3d* wrapper = nullptr;
    const DnGeImpCompositeCurve3d* bc = nullptr;
    if (b.isKindOf(kDnGeCompositeCurveCode, false)) {
        bc = static_cast<const DnGeImpCompositeCurve3d*>(&b);
        sb.load(*bc, rangeB, tol);
    } else {
        DnGeArray<DnGeImpCurve3d*> single(1, 8);
        single.append(const_cast<DnGeImpCurve3d*>(&b));
        wrapper = new (&a) DnGeImpCompositeCurve3d(single, false);
        if (wrapper == nullptr)
            return false;
        // Component 0 has to be b itself, because components are compared by address later on.
        if (wrapper->numComponents() != 1 || wrapper->component(0) != &b) {
            // b is a point: it meets the composite where it lies on it.
            delete wrapper;
            return false;
        }
        bc = wrapper;
        // The side is filled by hand instead of through load, so its list of invalid arcs stays
        // empty and b is not skipped.
        sb.curve = bc;
        sb.comps.append(0);
        b.getExtendedInterval(sb.first, false, false);
        sb.last = sb.first;
    }
    // Wider than sameCurve: two different composites holding the very same components in the same
    // order also share their joints. The counts are compared first, which keeps the component
    // lookups within range.
    const bool sameStructure = bc != wrapper && a.numComponents() == bc->numComponents() && rangeA == rangeB && [&] {
        for (int i = 0; i < a.numComponents(); ++i) {
            if (a.component(i) != bc->component(i))
                return false;
        }
        return true;
    }();
    sa.makeBoxes();
    const Side& sbUsed = sameCurve ? sa : sb;
    if (!sameCurve)
        sb.makeBoxes();

    std::vector<LocalHit> hits;
    std::vector<LocalOverlap> overs;
    const int na = sa.comps.length();
    const int nb = sbUsed.comps.length();
    for (const auto& [i, j] : candidatePairs(sa, sbUsed, sameCurve)) {
        auto* ca = const_cast<DnGeImpCurve3d*>(sa.at(i));
        auto* cb = const_cast<DnGeImpCurve3d*>(sbUsed.at(j));
        // The first and last components of each list are clipped to the range for the pair.
        const DnGeImpInterval ua = sa.used(i);
        const DnGeImpInterval ub = sbUsed.used(j);
        // Only the end components can be cut by the range, and they are narrowed only if that
        // changes something. cb is left alone when it is the same object as ca, since one object
        // cannot hold two intervals.
        const bool narrowA = (i == 0 || i + 1 == na) && !(ua == sa.natural[i]);
        const bool narrowB = cb != ca && (j == 0 || j + 1 == nb) && !(ub == sbUsed.natural[j]);
        if (narrowA)
            ca->setInterval(ua, true);
        if (narrowB)
            cb->setInterval(ub, true);
        DnGeCurveCurveIntResults local;
        if (ca == cb) {
            if (sameCurve)
                ca->getOffsetSelfIntersections(local, normal, 0.0, tol);
            else
                ca->getSelfIntersections(ua, ub, normal, local, tol);
        } else {
            ca->intersectWith(*cb, normal, local, tol);
        }
        // The components belong to the curves and appear in other pairs too, so their full
        // interval has to be back in place before the next pair is taken.
        if (narrowA)
            ca->setInterval(sa.natural[i], true);
        if (narrowB)
            cb->setInterval(sbUsed.natural[j], true);
        const int ia = sa.comps[i];
        const int ib = sbUsed.comps[j];
        for (int k = 0; k < local.numIntersections(); ++k) {
            LocalHit h;
            h.point = local.pointAt(k);
            local.getParams(k, h.la, h.lb);
            local.getKinds(k, h.ka, h.kb);
            h.ia = ia;
            h.ib = ib;
            hits.push_back(h);
        }
        for (int k = 0; k < local.numOverlaps(); ++k) {
            LocalOverlap o;
            local.getOverlap(k, o.a, o.b, o.p1, o.p2, o.same);
            o.ia = ia;
            o.ib = ib;
            overs.push_back(o);
        }
    }

    // Joints: every point is taken with the others at the same place on the same pieces.
    // Those are looked up by x among the hits not taken yet, so that many points cost no
    // more than sorting them.
    std::vector<char> taken(hits.size(), 0);
    std::vector<std::pair<double, size_t>> byX(hits.size());
    for (size_t k = 0; k < hits.size(); ++k)
        byX[k] = {hits[k].point.x, k};
    std::sort(byX.begin(), byX.end());
    // Points equal within the tolerance cannot differ by more than it in x, so the window loses no
    // partner. With a tolerance of 0.001, a hit at x = 10 looks from 9.999 to 10.001, and
    // isEqualTo then decides.
    const double window = std::fabs(tol.equalPoint());
    for (size_t first = 0; first < hits.size(); ++first) {
        if (taken[first] != 0)
            continue;
        const LocalHit& h = hits[first];
        JointPiece a1, a2, b1, b2;
        a.neighboursAtJoint(h.ia, h.point, h.la, a1.curve, a1.param, a2.curve, a2.param, tol);
        bc->neighboursAtJoint(h.ib, h.point, h.lb, b1.curve, b1.param, b2.curve, b2.param, tol);
        std::vector<size_t> group{first};
        int kindA = h.ka;
        int kindB = h.kb;
        const bool jointA = a1.curve != a2.curve;
        const bool jointB = b1.curve != b2.curve;
        if (jointA || jointB) {
            // Where component 0 runs into component 1, a hit of the pair (0, 1) yields pieces 0
            // and 1 on both sides, so it is only the curve continuing and is dropped. A different
            // branch passing through the same place has other pieces and is kept.
            if (sameStructure && a1.curve == b1.curve && a2.curve == b2.curve) {
                // The curve's own joint with itself is no intersection.
                taken[first] = 1;
                continue;
            }
            bool overBefore = false, overAfter = false, sameDir = false;
            for (const LocalOverlap& o : overs) {
                const DnGeImpCurve3d* oa = a.component(o.ia);
                const DnGeImpCurve3d* ob = bc->component(o.ib);
                const bool f = o.same;
                // An overlap running into the joint along a1 lies on the other curve's arriving
                // piece b1 if the directions agree, and on its leaving piece b2 if they are
                // opposed. The test for after mirrors this with a2.
                const bool before = (oa == a1.curve && ((ob == b1.curve && f) || (ob == b2.curve && !f))) ||
                                    (ob == a1.curve && ((oa == b1.curve && f) || (oa == b2.curve && !f)));
                if (before && a1.curve->evalPoint(o.a.upperBound()).isEqualTo(h.point, tol)) {
                    overBefore = true;
                    sameDir = f;
                }
                const bool after = (oa == a2.curve && ((ob == b2.curve && f) || (ob == b1.curve && !f))) ||
                                   (ob == a2.curve && ((oa == b2.curve && f) || (oa == b1.curve && !f)));
                if (after && a2.curve->evalPoint(o.a.lowerBound()).isEqualTo(h.point, tol)) {
                    overAfter = true;
                    sameDir = f;
                }
            }
            // Index 0 in the search key makes the search start at the first hit with that x, as
            // the pairs are ordered by x and then by index.
            auto from = std::lower_bound(byX.begin(), byX.end(), std::make_pair(h.point.x - window, size_t{0}));
            for (auto it = from; it != byX.end() && it->first <= h.point.x + window; ++it) {
                const size_t g = it->second;
                // Earlier hits have already been handled as first or taken, and first itself is in
                // the group from the start.
                if (g <= first || taken[g] != 0)
                    continue;
                const DnGeImpCurve3d* ga = a.component(hits[g].ia);
                const DnGeImpCurve3d* gb = bc->component(hits[g].ib);
                if ((ga == a1.curve || ga == a2.curve) && (gb == b1.curve || gb == b2.curve) &&
                    hits[g].point.isEqualTo(h.point, tol)) {
                    group.push_back(g);
                }
            }
            // In the order the pairs found them, as the side tests read the first match.
            std::sort(group.begin(), group.end());
            JointGroup jg;
            std::vector<const DnGeImpCurve3d*> gA, gB;
            std::vector<int> gkA, gkB;
            for (size_t g : group) {
                gA.push_back(a.component(hits[g].ia));
                gB.push_back(bc->component(hits[g].ib));
                gkA.push_back(hits[g].ka);
                gkB.push_back(hits[g].kb);
            }
            jg.count = static_cast<int>(group.size());
            jg.curveA = gA.data();
            jg.curveB = gB.data();
            jg.kindA = gkA.data();
            jg.kindB = gkB.data();
            const bool crossBefore = !overBefore && isCrossingAtJoint(a1, true, b1, b2, jg, normal, tol);
            const bool crossAfter = !overAfter && isCrossingAtJoint(a2, false, b1, b2, jg, normal, tol);
            // Where an overlap lies on one side of the joint, only the free piece can say whether
            // the curves cross or touch; with overlaps on both sides nothing is left to test.
            if (!overBefore && !overAfter) {
                kindA = crossBefore && crossAfter ? kDnGeCompositeKindTouchLeft
                        : crossBefore             ? kDnGeCompositeKindCrossLeft
                        : crossAfter              ? kDnGeCompositeKindCrossRight
                                                  : kDnGeCompositeKindTouchRight;
            } else if (overAfter && !overBefore) {
                kindA = crossBefore ? kDnGeCompositeKindOverlapAfterCross : kDnGeCompositeKindOverlapAfterTouch;
            } else if (overBefore && !overAfter) {
                kindA = crossAfter ? kDnGeCompositeKindOverlapBeforeCross : kDnGeCompositeKindOverlapBeforeTouch;
            } else {
                kindA = kDnGeCompositeKindInsideOverlap;
            }
            switch (kindA) {
                case kDnGeCompositeKindCrossLeft:
                    kindB = kDnGeCompositeKindCrossRight;
                    break;
                case kDnGeCompositeKindCrossRight:
                    kindB = kDnGeCompositeKindCrossLeft;
                    break;
                case kDnGeCompositeKindOverlapAfterCross:
                    // If A comes to a shared stretch from the left of B, then B comes from the
                    // right of A, so Cross and Touch swap when the directions agree. If they are
                    // opposed, B runs the stretch the other way and After becomes Before.
                    kindB = sameDir ? kDnGeCompositeKindOverlapAfterTouch : kDnGeCompositeKindOverlapBeforeCross;
                    break;
                case kDnGeCompositeKindOverlapAfterTouch:
                    kindB = sameDir ? kDnGeCompositeKindOverlapAfterCross : kDnGeCompositeKindOverlapBeforeTouch;
                    break;
                case kDnGeCompositeKindOverlapBeforeCross:
                    kindB = sameDir ? kDnGeCompositeKindOverlapBeforeTouch : kDnGeCompositeKindOverlapAfterCross;
                    break;
                case kDnGeCompositeKindOverlapBeforeTouch:
                    kindB = sameDir ? kDnGeCompositeKindOverlapBeforeCross : kDnGeCompositeKindOverlapAfterTouch;
                    break;
                case kDnGeCompositeKindInsideOverlap:
                    kindB = kDnGeCompositeKindInsideOverlap;
                    break;
                default:
                    // Only touches get here. The side of B cannot be read from kindA, since it
                    // depends on the directions: with A touching on the left, B is on A's right if
                    // they run the same way and on its left if opposed. B does not change sides at
                    // a touch, so its arriving piece is enough.
                    kindB = isCrossingAtJoint(b1, true, a1, a2, jg, normal, tol) ? kDnGeCompositeKindTouchLeft
                                                                                 : kDnGeCompositeKindTouchRight;
                    break;
            }
        }
        // The point and parameters come from the group's first hit; the others add only their
        // kinds.
        results.appendIntersection(h.point, a.localToGlobal(h.la, h.ia), bc->localToGlobal(h.lb, h.ib), kindA, kindB,
                                   tol.equalPoint());
        for (size_t g : group)
            taken[g] = 1;
    }

    for (const LocalOverlap& o : overs) {
        DnGeImpInterval ia = o.a;
        DnGeImpInterval ib = o.b;
        // An unbounded interval has no two ends to convert and is passed on as it is.
        if (ia.isBounded())
            ia.set(a.localToGlobal(o.a.lowerBound(), o.ia), a.localToGlobal(o.a.upperBound(), o.ia));
        if (ib.isBounded()) {
            ib.set(bc->localToGlobal(o.b.lowerBound(), o.ib), bc->localToGlobal(o.b.upperBound(), o.ib));
        }
        results.appendOverlap(ia, ib, o.p1, o.p2, o.same);
    }
    // Joint pieces and overlaps reach b through the wrapper, so it can go only after the last
    // localToGlobal call.
    delete wrapper;
    return results.numIntersections() > 0 || results.numOverlaps() > 0;
}
