#include "geometry/curves/intersection/DnGeSubdivision.h"

#include <cmath>
#include <initializer_list>
#include <new>

#include "geometry/curves/intersection/DnGeIntersectionConstants.h"
#include "geometry/curves/intersection/DnGeParamRefinement.h"
#include "geometry/curves/sampling/DnGeSampleNodeList.h"
#include "geometry/kernel/DnGeImpPointOnCurve3d.h"

namespace {

constexpr double kPi = 3.141592653589793;

struct Side {
    DnGeImpPointOnCurve3d* poc;
    DnGeSampleNodeList* list;
};

struct Start {
    double s, t;
};

void boundsOf(const DnGeSampleBoxNode& node, double& u0, double& u1) { node.interval.getBounds(u0, u1); }

// Sum of the box's edge lengths (its diagonal for an axis-aligned box); the chord of the
// run when no box could be fitted.
double extentOf(const Side& side, int n, const DnGeSampleBoxNode& node)
{
    double e = 0.0;
    if (node.boxValid) {
        const DnGeSampleBox& b = node.box;
        if (b.isAxisAligned()) {
            const NmVector d = b.upper() - b.lower();
            e = std::sqrt(d.dot(d));
        } else {
            for (int j = 0; j < b.numAxes(); ++j)
                e += std::sqrt(b.axis(j).dot(b.axis(j)));
        }
        return e;
    }
    const double* p = side.list->recordAt(node.firstNode);
    const double* q = side.list->recordAt(node.lastNode);
    for (int c = 0; c < n; ++c)
        e += (p[c] - q[c]) * (p[c] - q[c]);
    return std::sqrt(e);
}

// The child on one side, made on demand from the parent's run halves; null when the piece
// cannot be halved any more (its middle parameter or sample coincides with an end) or memory
// runs out.
DnGeSampleBoxNode* childOf(DnGeSampleBoxNode* parent, bool right)
{
    DnGeSampleBoxNode*& slot = right ? parent->right : parent->left;
    if (slot != nullptr)
        return slot;
    double u0, u1;
    boundsOf(*parent, u0, u1);
    const double mid = 0.5 * (u0 + u1);
    // Halves below a few ulps of the bounds carry no new samples.
    const double floor = 1e-13 * std::fmax(1.0, std::fmax(std::fabs(u0), std::fabs(u1)));
    if (!(mid > u0 && mid < u1) || !(u1 - u0 > floor) || parent->middleNode < 0)
        return nullptr;
    if (!right && parent->firstNode == parent->middleNode)
        return nullptr;
    if (right && parent->middleNode == parent->lastNode)
        return nullptr;
    auto* child = new (std::nothrow) DnGeSampleBoxNode();
    if (child == nullptr)
        return nullptr;
    child->interval.set(right ? mid : u0, right ? u1 : mid);
    child->firstNode = right ? parent->middleNode : parent->firstNode;
    child->lastNode = right ? parent->lastNode : parent->middleNode;
    slot = child;
    return child;
}

bool canSplit(DnGeSampleBoxNode* node) { return childOf(node, false) != nullptr || childOf(node, true) != nullptr; }

// Splits `wide` (one of the distinct nodes first and second; the other one when `wide` cannot
// split) and visits each child paired with the node left whole, in the pair's own order. False
// when neither node can split.
template <typename Visit>
bool splitWider(DnGeSampleBoxNode* first, DnGeSampleBoxNode* second, DnGeSampleBoxNode* wide, Visit visit)
{
    if (!canSplit(wide))
        wide = wide == first ? second : first;
    if (!canSplit(wide))
        return false;
    for (bool right : {false, true}) {
        DnGeSampleBoxNode* child = childOf(wide, right);
        if (child == nullptr)
            continue;
        if (wide == first)
            visit(child, second);
        else
            visit(first, child);
    }
    return true;
}

class Pass {
public:
    Pass(int n, double tol, DnGeSubdivisionStats* stats) : m_n(n), m_tol(tol), m_stats(stats) {}

    // Counts a pair; false once the pass has spent its budget (pairs are then only refined).
    bool visit(int depth)
    {
        ++m_visits;
        if (m_stats != nullptr) {
            ++m_stats->pairsVisited;
            if (depth > m_stats->deepest)
                m_stats->deepest = depth;
        }
        return m_visits <= kDnGeMaxPairVisits;
    }
    void countDepthBound()
    {
        if (m_stats != nullptr)
            ++m_stats->depthBoundHits;
    }
    bool refine(const DnGeRefinePair& pair, NmVector& x, bool secondOrder)
    {
        if (m_stats != nullptr)
            ++m_stats->refinements;
        return secondOrder ? refineParams(pair, x, m_tol) : refineParamsFirstOrder(pair, x, m_tol);
    }
    // Refines from the starts in turn; the first success goes to x. With recordAll, every
    // success is handed to record and the result says whether any succeeded.
    template <class Record>
    bool tryStarts(const DnGeRefinePair& pair, std::initializer_list<Start> starts, bool secondOrder, bool recordAll,
                   Record record)
    {
        bool any = false;
        for (const Start& st : starts) {
            NmVector x(2);
            x[0] = st.s;
            x[1] = st.t;
            if (!refine(pair, x, secondOrder))
                continue;
            if (!record(x))
                continue;
            any = true;
            if (!recordAll)
                break;
        }
        return any;
    }
    // The pair reached a bound: refine from its middle, edges and corners; failing that,
    // minimise the distance and report that pair when the distance is within the pieces'
    // extent (they are that small here), so that no candidate is dropped silently.
    template <class Record>
    void refineAtBound(const DnGeRefinePair& pair, double s0, double s1, double t0, double t1, double reach,
                       Record record)
    {
        countDepthBound();
        const double sm = 0.5 * (s0 + s1), tm = 0.5 * (t0 + t1);
        // Past a number of bounds (a pass that keeps reaching them along a long contact)
        // only the middle start is tried.
        if (++m_bounds > kDnGeMaxBoundRefinements) {
            tryStarts(pair, {{sm, tm}}, true, false, record);
            return;
        }
        if (tryStarts(pair, {{sm, tm}, {s0, t0}, {s1, t0}, {s0, t1}, {s1, t1}}, true, false, record))
            return;
        NmVector x(2);
        x[0] = sm;
        x[1] = tm;
        minimizeDistance(pair, x, m_tol);
        // The closest pair the pieces reach is reported when the curves meet there within the
        // tolerance the engine reports to; farther pairs are no contact.
        if (distanceAt(pair, x) <= std::fmin(reach, kDnGeBoundReportShare * m_tol))
            record(x);
    }
    double distanceAt(const DnGeRefinePair& pair, const NmVector& x) const
    {
        return std::sqrt(squaredDistance(const_cast<DnGeRefinePair*>(&pair), x));
    }

    int n() const { return m_n; }
    double tol() const { return m_tol; }

private:
    int m_n;
    double m_tol;
    DnGeSubdivisionStats* m_stats;
    long m_visits = 0;
    long m_bounds = 0;
};

DnGeRefinePair pairOf(const Side& a, const Side& b, int n, const DnGeSampleBoxNode& na, const DnGeSampleBoxNode& nb)
{
    DnGeRefinePair p;
    p.curve1 = a.poc;
    p.curve2 = b.poc;
    p.n = n;
    p.interval1 = na.interval;
    p.interval2 = nb.interval;
    return p;
}

// Two curves ------------------------------------------------------------------------------

class PairPass : public Pass {
public:
    PairPass(Side s1, Side s2, int n, double tol, DnGeArray<double>& out1, DnGeArray<double>& out2,
             DnGeSubdivisionStats* stats)
        : Pass(n, tol, stats), m_s1(s1), m_s2(s2), m_out1(out1), m_out2(out2)
    {
    }

    void run(DnGeSampleBoxNode* n1, DnGeSampleBoxNode* n2, int depth)
    {
        const bool mayGoOn = visit(depth);
        const double a1 = prepareSampleBoxNode(*m_s1.poc, n(), *m_s1.list, *n1);
        const double a2 = prepareSampleBoxNode(*m_s2.poc, n(), *m_s2.list, *n2);
        if (n1->boxValid && n2->boxValid && DnGeSampleBox::isDisjoint(n1->box, n2->box, tol()))
            return;
        double s0, s1, t0, t1;
        boundsOf(*n1, s0, s1);
        boundsOf(*n2, t0, t1);
        const double sm = 0.5 * (s0 + s1), tm = 0.5 * (t0 + t1);
        const DnGeRefinePair pair = pairOf(m_s1, m_s2, n(), *n1, *n2);
        auto record = [&](const NmVector& x) {
            m_out1.append(x[0]);
            m_out2.append(x[1]);
            return true;
        };
        if (!mayGoOn) {
            tryStarts(pair, {{sm, tm}, {sm, t1}, {sm, t0}, {s1, tm}, {s0, tm}}, true, false, record);
            return;
        }
        auto atBound = [&]() {
            refineAtBound(pair, s0, s1, t0, t1, extentOf(m_s1, n(), *n1) + extentOf(m_s2, n(), *n2), record);
        };
        if (depth >= kDnGeMaxSubdivisionDepth)
            return atBound();
        // Pieces within the tolerance of a point are that point: no split can tell more.
        if (extentOf(m_s1, n(), *n1) < tol() && extentOf(m_s2, n(), *n2) < tol())
            return atBound();
        bool found = false;
        const bool lineDisjoint = DnGeDirectionCone::isLineDisjoint(n1->cone, n2->cone, tol());
        if (n1->coneValid && n2->coneValid) {
            if (lineDisjoint) {
                // Transversal pieces meet at most once; a failed refinement is split further.
                if (tryStarts(pair, {{sm, tm}}, false, false, record))
                    return;
            } else if (a1 < kDnGeConeSplitAngle && a2 < kDnGeConeSplitAngle) {
                // Near-tangent pieces may cross twice: every start that converges is kept (the
                // engine merges the ones that found the same point).
                found = tryStarts(pair, {{sm, tm}, {sm, t1}, {sm, t0}, {s1, tm}, {s0, tm}}, true, true, record);
            }
        } else if ((a1 < kDnGeConeNarrowAngle && a2 < kDnGeConeNarrowAngle) || depth >= kDnGeInvalidConeDepth) {
            const bool second = !lineDisjoint;
            if (n1->coneValid)
                found |= tryStarts(pair, {{sm, t0}, {sm, t1}}, second, true, record);
            if (n2->coneValid)
                found |= tryStarts(pair, {{s0, tm}, {s1, tm}}, second, true, record);
            if (!n1->coneValid && !n2->coneValid) {
                found = tryStarts(pair, {{s0, t0}, {s1, t0}, {s0, t1}, {s1, t1}}, second, true, record);
            }
        }
        // A pair that refined is done; one that did not is split on (its boxes still meet, so
        // dropping it could lose a point) until its pieces separate or reach a bound.
        if (found)
            return;
        DnGeSampleBoxNode* wide = a1 < a2 ? n2 : n1;
        // Narrow pieces whose refinement failed (a tangent contact seen from too wide a
        // partner) shrink where they are longer, so that the pair stays balanced.
        if (a1 < kDnGeConeSplitAngle && a2 < kDnGeConeSplitAngle) {
            wide = extentOf(m_s1, n(), *n1) >= extentOf(m_s2, n(), *n2) ? n1 : n2;
        }
        if (!splitWider(n1, n2, wide, [&](DnGeSampleBoxNode* a, DnGeSampleBoxNode* b) { run(a, b, depth + 1); }))
            atBound();
    }

private:
    Side m_s1, m_s2;
    DnGeArray<double>& m_out1;
    DnGeArray<double>& m_out2;
};

// A curve against a segment ---------------------------------------------------------------

class SegmentPass : public Pass {
public:
    SegmentPass(Side side, int n, const NmVector& A, const NmVector& B, double tol, DnGeArray<double>& out,
                DnGeSubdivisionStats* stats)
        : Pass(n, tol, stats), m_side(side), m_out(out)
    {
        m_pair.curve1 = side.poc;
        m_pair.n = n;
        m_pair.isSegment = true;
        m_pair.A = A;
        m_pair.B = B;
        m_d = B - A;
        const double* edge = m_d.data();
        m_box.set(n, A.data(), 1, &edge);
    }

    void run(DnGeSampleBoxNode* node, int depth)
    {
        const bool mayGoOn = visit(depth);
        const double a = prepareSampleBoxNode(*m_side.poc, n(), *m_side.list, *node);
        if (node->boxValid && DnGeSampleBox::isDisjoint(node->box, m_box, tol()))
            return;
        double s0, s1;
        boundsOf(*node, s0, s1);
        const double sm = 0.5 * (s0 + s1);
        DnGeRefinePair pair = m_pair;
        pair.interval1 = node->interval;
        auto record = [&](const NmVector& x) {
            m_out.append(x[0]);
            return true;
        };
        if (!mayGoOn) {
            tryStarts(pair, {{sm, 0.5}, {s1, 0.5}, {s0, 0.5}}, true, false, record);
            return;
        }
        auto atBound = [&]() { refineAtBound(pair, s0, s1, 0.0, 1.0, extentOf(m_side, n(), *node), record); };
        if (depth >= kDnGeMaxSubdivisionDepth || extentOf(m_side, n(), *node) < tol())
            return atBound();
        // An empty cone bounds nothing, so it counts as holding the segment's direction.
        const bool holdsLine = node->cone.isEmpty() || node->cone.containsLine(m_d.data(), tol());
        bool found = false;
        if (node->coneValid) {
            if (!holdsLine) {
                if (tryStarts(pair, {{sm, 0.5}}, false, false, record))
                    return;
            } else if (a < kDnGeConeSplitAngle) {
                found = tryStarts(pair, {{sm, 0.5}, {s1, 0.5}, {s0, 0.5}}, true, true, record);
            }
        } else if (a < kDnGeConeSplitAngle) {
            found = tryStarts(pair, {{s0, 0.5}, {s1, 0.5}}, holdsLine, true, record);
        }
        if (found)
            return;
        if (!canSplit(node))
            return atBound();
        for (bool right : {false, true}) {
            DnGeSampleBoxNode* child = childOf(node, right);
            if (child != nullptr)
                run(child, depth + 1);
        }
    }

private:
    Side m_side;
    DnGeArray<double>& m_out;
    DnGeRefinePair m_pair;
    NmVector m_d;
    DnGeSampleBox m_box;
};

// One curve against itself ----------------------------------------------------------------

class SelfPass : public Pass {
public:
    SelfPass(Side side, int n, double minLength, DnGeArray<double>& outA, DnGeArray<double>& outB,
             DnGeSubdivisionStats* stats)
        : Pass(n, minLength, stats), m_side(side), m_outA(outA), m_outB(outB)
    {
    }

    void run(DnGeSampleBoxNode* na, DnGeSampleBoxNode* nb, int depth)
    {
        const bool mayGoOn = visit(depth);
        double a0, a1, b0, b1;
        boundsOf(*na, a0, a1);
        boundsOf(*nb, b0, b1);
        const double minLength = tol();
        const bool shortPiece = a1 - a0 < minLength || b1 - b0 < minLength;
        if (shortPiece && a1 >= b0)
            return;
        const double aA = prepareSampleBoxNode(*m_side.poc, n(), *m_side.list, *na);
        const double aB = prepareSampleBoxNode(*m_side.poc, n(), *m_side.list, *nb);
        if (a1 < b0 && na->boxValid && nb->boxValid && DnGeSampleBox::isDisjoint(na->box, nb->box, minLength))
            return;
        if (shortPiece && !mayGoOn)
            return;
        const DnGeRefinePair pair = pairOf(m_side, m_side, n(), *na, *nb);
        // A parameter pair whose two values meet is the joint of adjacent pieces, not a loop.
        auto record = [&](const NmVector& x) {
            if (std::fabs(x[0] - x[1]) <= 8.0 * minLength)
                return false;
            m_outA.append(x[0]);
            m_outB.append(x[1]);
            return true;
        };
        auto atBound = [&]() {
            refineAtBound(pair, a0, a1, b0, b1, extentOf(m_side, n(), *na) + extentOf(m_side, n(), *nb), record);
        };
        if (shortPiece)
            return atBound();
        if (a0 == b0) {
            const bool mayLoop = (!na->coneValid || aA >= kDnGeConeSelfSplitAngle) && aA >= kDnGeConeNarrowAngle;
            if (!mayLoop || !mayGoOn || depth >= kDnGeMaxSubdivisionDepth)
                return;
            DnGeSampleBoxNode* l = childOf(na, false);
            DnGeSampleBoxNode* r = childOf(na, true);
            if (l != nullptr)
                run(l, l, depth + 1);
            if (l != nullptr && r != nullptr)
                run(l, r, depth + 1);
            if (r != nullptr)
                run(r, r, depth + 1);
            return;
        }
        if (a1 == b0) {
            if (aA < kDnGeConeNarrowAngle && aB < kDnGeConeNarrowAngle)
                return;
            if (na->coneValid && nb->coneValid &&
                DnGeDirectionCone::isDisjoint(DnGeDirectionCone::negated(na->cone), nb->cone, minLength)) {
                return;
            }
        }
        const double am = 0.5 * (a0 + a1), bm = 0.5 * (b0 + b1);
        if (!mayGoOn) {
            tryStarts(pair, {{am, bm}}, true, false, record);
            return;
        }
        if (depth >= kDnGeMaxSubdivisionDepth)
            return atBound();
        bool found = false;
        if (na->coneValid && nb->coneValid) {
            if (DnGeDirectionCone::isLineDisjoint(na->cone, nb->cone, minLength)) {
                if (tryStarts(pair, {{am, bm}}, false, false, record))
                    return;
            } else if (aA < kDnGeConeSplitAngle && aB < kDnGeConeSplitAngle) {
                found = tryStarts(pair, {{am, bm}, {am, b1}, {am, b0}, {a1, bm}, {a0, bm}}, true, true, record);
            }
        }
        if (found)
            return;
        const bool splitB = aA < aB;
        if (!splitWider(na, nb, splitB ? nb : na,
                        [&](DnGeSampleBoxNode* a, DnGeSampleBoxNode* b) { run(a, b, depth + 1); }))
            atBound();
    }

private:
    Side m_side;
    DnGeArray<double>& m_outA;
    DnGeArray<double>& m_outB;
};

} // namespace

double prepareSampleBoxNode(DnGeImpPointOnCurve3d& poc, int n, DnGeSampleNodeList& list, DnGeSampleBoxNode& node)
{
    if (!node.prepared) {
        double u0, u1;
        boundsOf(node, u0, u1);
        int first = node.firstNode, last = node.lastNode, middle = node.middleNode;
        node.boxValid =
            fitSampleBoxRefining(poc, u0, u1, n, list, first, last, middle, node.box, kDnGeBoxInflation) ? 1 : 0;
        node.firstNode = first;
        node.lastNode = last;
        node.middleNode = middle;
        node.coneValid = DnGeDirectionCone::fromSamples(list, n, first, last, node.cone) ? 1 : 0;
        if (node.middleNode == -1)
            node.middleNode = list.middleBetween(first, last);
        node.prepared = 1;
    }
    return node.cone.isEmpty() ? kPi : node.cone.openingAngle();
}

void subdividePair(DnGeImpPointOnCurve3d& poc1, DnGeImpPointOnCurve3d& poc2, int n, DnGeSampleNodeList& list1,
                   DnGeSampleNodeList& list2, DnGeSampleBoxTree& tree1, DnGeSampleBoxTree& tree2,
                   DnGeArray<double>& params1, DnGeArray<double>& params2, int depth, double tol,
                   DnGeSubdivisionStats* stats)
{
    DnGeSampleBoxNode* n1 = tree1.current();
    DnGeSampleBoxNode* n2 = tree2.current();
    if (n1 == nullptr || n2 == nullptr || n1->firstNode < 0 || n2->firstNode < 0)
        return;
    PairPass pass({&poc1, &list1}, {&poc2, &list2}, n, tol, params1, params2, stats);
    pass.run(n1, n2, depth);
    tree1.setCurrent(n1);
    tree2.setCurrent(n2);
}

void subdivideAgainstSegment(DnGeImpPointOnCurve3d& poc, int n, const NmVector& A, const NmVector& B,
                             DnGeSampleNodeList& list, DnGeSampleBoxTree& tree, DnGeArray<double>& params, double tol,
                             DnGeSubdivisionStats* stats)
{
    DnGeSampleBoxNode* node = tree.current();
    if (node == nullptr || node->firstNode < 0 || A.size() != n || B.size() != n)
        return;
    SegmentPass pass({&poc, &list}, n, A, B, tol, params, stats);
    pass.run(node, 0);
    tree.setCurrent(node);
}

void subdivideSelf(DnGeImpPointOnCurve3d& poc, int n, DnGeSampleNodeList& list, DnGeSampleBoxTree& tree,
                   DnGeSampleBoxNode* nodeA, DnGeSampleBoxNode* nodeB, DnGeArray<double>& paramsA,
                   DnGeArray<double>& paramsB, double minLength, DnGeSubdivisionStats* stats)
{
    if (nodeA == nullptr || nodeB == nullptr || nodeA->firstNode < 0 || nodeB->firstNode < 0)
        return;
    if (!(minLength > 0.0))
        return;
    DnGeSampleBoxNode* saved = tree.current();
    SelfPass pass({&poc, &list}, n, minLength, paramsA, paramsB, stats);
    pass.run(nodeA, nodeB, 0);
    tree.setCurrent(saved);
}
