#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "geometry/curves/composite/CompositeTestSupport.h"
#include "geometry/curves/intersection/DnGeCurveCurveIntResults.h"
#include "geometry/curves/intersection/IntersectionTestCurves.h"

using namespace composite_test;

namespace {

const DnGeVector3d kZ(0, 0, 1);

void expectPoint(const DnGePoint3d& p, const DnGePoint3d& q, double tol = 1e-9)
{
    EXPECT_NEAR(p.x, q.x, tol);
    EXPECT_NEAR(p.y, q.y, tol);
    EXPECT_NEAR(p.z, q.z, tol);
}

struct Hit {
    DnGePoint3d point;
    double p1, p2;
    int k1, k2;
};

std::vector<Hit> hitsOf(const DnGeCurveCurveIntResults& r)
{
    std::vector<Hit> out;
    for (int i = 0; i < r.numIntersections(); ++i) {
        Hit h;
        h.point = r.pointAt(i);
        r.getParams(i, h.p1, h.p2);
        r.getKinds(i, h.k1, h.k2);
        out.push_back(h);
    }
    return out;
}

std::vector<Hit> intersect(const DnGeImpCurve3d& a, const DnGeImpCurve3d& b)
{
    DnGeCurveCurveIntResults r;
    a.intersectWith(b, kZ, r, gDnGeDefaultTol);
    return hitsOf(r);
}

// A zig-zag of n segments along x between y = base and y = base + height.
CompositePtr zigZag(int n, double base, double height, double phase)
{
    DnGeArray<DnGeImpCurve3d*> list;
    for (int i = 0; i < n; ++i) {
        const DnGePoint3d a(i + phase, base + (i % 2 == 0 ? 0 : height), 0);
        const DnGePoint3d b(i + 1 + phase, base + (i % 2 == 0 ? height : 0), 0);
        list.append(segment(a, b));
    }
    CompositePtr c(new DnGeImpCompositeCurve3d(list, false));
    for (int i = 0; i < list.length(); ++i)
        list[i]->release();
    return c;
}

// Crossings of polylines of n segments through both curves (XY plane), counted without the
// engine; a crossing on a shared vertex counts once (segments are half open).
size_t polylineCrossings(const DnGeImpCurve3d& a, const DnGeImpCurve3d& b, int n)
{
    auto sample = [n](const DnGeImpCurve3d& c) {
        DnGeImpInterval i;
        c.getExtendedInterval(i, false, false);
        std::vector<DnGePoint3d> points;
        for (int k = 0; k <= n; ++k)
            points.push_back(c.evalPoint(i.lowerBound() + (i.upperBound() - i.lowerBound()) * k / n));
        return points;
    };
    const std::vector<DnGePoint3d> p = sample(a), q = sample(b);
    size_t count = 0;
    for (int j = 0; j < n; ++j) {
        const double rx = p[j + 1].x - p[j].x, ry = p[j + 1].y - p[j].y;
        for (int k = 0; k < n; ++k) {
            const double sx = q[k + 1].x - q[k].x, sy = q[k + 1].y - q[k].y;
            const double den = rx * sy - ry * sx;
            if (den == 0.0)
                continue;
            const double wx = q[k].x - p[j].x, wy = q[k].y - p[j].y;
            const double u = (wx * sy - wy * sx) / den;
            const double v = (wx * ry - wy * rx) / den;
            const bool inU = u >= 0.0 && (u < 1.0 || (j + 1 == n && u <= 1.0));
            const bool inV = v >= 0.0 && (v < 1.0 || (k + 1 == n && v <= 1.0));
            count += inU && inV ? 1 : 0;
        }
    }
    return count;
}

} // namespace

TEST(CompositeIntersect, CrossingInsideComponentsKeepsTheirKinds)
{
    CompositePtr a = chain({{0, 0, 0}, {2, 2, 0}, {3, 2, 0}});
    CompositePtr b = chain({{0, 2, 0}, {2, 0, 0}, {3, 0, 0}});
    const std::vector<Hit> hits = intersect(*a, *b);
    ASSERT_EQ(hits.size(), 1u);
    expectPoint(hits[0].point, {1, 1, 0});
    EXPECT_NEAR(hits[0].p1, std::sqrt(2.0), 1e-9);
    EXPECT_NEAR(hits[0].p2, std::sqrt(2.0), 1e-9);
    // b's tangent turns to the right of a's about +z.
    EXPECT_EQ(hits[0].k1, 8);
    EXPECT_EQ(hits[0].k2, 4);
}

TEST(CompositeIntersect, LineThroughAJointGivesOnePoint)
{
    CompositePtr ell = chain({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}});
    const DnGeImpLinearEnt3d crossing(DnGePoint3d(2, -1, 0), DnGePoint3d(0, 1, 0), true, true);
    std::vector<Hit> hits = intersect(*ell, crossing);
    ASSERT_EQ(hits.size(), 1u);
    expectPoint(hits[0].point, {1, 0, 0});
    EXPECT_NEAR(hits[0].p1, 1.0, 1e-12);
    EXPECT_NEAR(hits[0].p2, 0.5, 1e-12);
    EXPECT_EQ(hits[0].k1, 4);
    EXPECT_EQ(hits[0].k2, 8);
    // Asked the other way round, the line hands the work to the composite.
    hits = intersect(crossing, *ell);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_NEAR(hits[0].p1, 0.5, 1e-12);
    EXPECT_NEAR(hits[0].p2, 1.0, 1e-12);
    EXPECT_EQ(hits[0].k1, 8);
    EXPECT_EQ(hits[0].k2, 4);

    // Touching the corner from outside: one tangential contact.
    const DnGeImpLinearEnt3d touching(DnGePoint3d(0, -1, 0), DnGePoint3d(2, 1, 0), true, true);
    hits = intersect(*ell, touching);
    ASSERT_EQ(hits.size(), 1u);
    expectPoint(hits[0].point, {1, 0, 0});
    EXPECT_EQ(hits[0].k1, 16);
    EXPECT_EQ(hits[0].k2, 32);
}

TEST(CompositeIntersect, SelfIntersectionsLeaveTheJointsOut)
{
    CompositePtr sq = unitSquare();
    DnGeCurveCurveIntResults r;
    EXPECT_FALSE(sq->getSelfIntersections(sq->interval(), sq->interval(), kZ, r, gDnGeDefaultTol));
    EXPECT_EQ(r.numIntersections(), 0);

    // The last side crosses the first.
    CompositePtr loop = chain({{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {1, 1, 0}, {1, -1, 0}});
    ASSERT_TRUE(loop->getSelfIntersections(loop->interval(), loop->interval(), kZ, r, gDnGeDefaultTol));
    std::vector<Hit> hits = hitsOf(r);
    ASSERT_EQ(hits.size(), 1u);
    expectPoint(hits[0].point, {1, 0, 0});
    EXPECT_NEAR(hits[0].p1, 1.0, 1e-12);
    EXPECT_NEAR(hits[0].p2, 5.0, 1e-12);
    ASSERT_TRUE(loop->getOffsetSelfIntersections(r, kZ, 0.0, gDnGeDefaultTol));
    hits = hitsOf(r);
    ASSERT_EQ(hits.size(), 1u);
    expectPoint(hits[0].point, {1, 0, 0});
}

TEST(CompositeIntersect, InvalidArcsTakePartInNoPair)
{
    CompositePtr ell = chain({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}});
    CurvePtr inner(ell->offset(0.5, kZ, nullptr, nullptr, 0, gDnGeDefaultTol));
    ASSERT_NE(inner, nullptr);
    // Crosses the inner corner arc (centre (1, 0), radius 0.5) and neither offset side
    // (y = 0.5 and x = 0.5).
    const DnGeImpLinearEnt3d diagonal(DnGePoint3d(0.9, 0.1, 0), DnGePoint3d(0.6, 0.45, 0), true, true);
    EXPECT_TRUE(intersect(*inner, diagonal).empty());
}

TEST(CompositeIntersect, SweepFindsWhatEveryPairFinds)
{
    CompositePtr a = zigZag(60, 0.0, 1.0, 0.0);
    struct Case {
        CompositePtr other;
        size_t count;
    };
    // A zig-zag of another height crosses each segment halfway; a line at the peaks' height,
    // in pieces whose joints fall between the peaks, touches every peak (a joint of a).
    Case cases[2];
    cases[0] = {zigZag(60, -0.5, 2.0, 0.0), 60};
    {
        DnGeArray<DnGeImpCurve3d*> list;
        for (int i = 0; i < 61; ++i)
            list.append(segment({i - 0.5, 1, 0}, {i + 0.5, 1, 0}));
        cases[1] = {CompositePtr(new DnGeImpCompositeCurve3d(list, false)), 30};
        for (int i = 0; i < list.length(); ++i)
            list[i]->release();
    }
    for (const Case& c : cases) {
        const DnGeImpCompositeCurve3d& b = *c.other;
        DnGeImpCompositeCurve3d::setPairPruning(false);
        const std::vector<Hit> all = intersect(*a, b);
        DnGeImpCompositeCurve3d::setPairPruning(true);
        const std::vector<Hit> swept = intersect(*a, b);
        ASSERT_EQ(swept.size(), c.count);
        ASSERT_EQ(all.size(), swept.size());
        for (size_t i = 0; i < all.size(); ++i) {
            expectPoint(swept[i].point, all[i].point, 0);
            EXPECT_EQ(swept[i].p1, all[i].p1);
            EXPECT_EQ(swept[i].p2, all[i].p2);
            EXPECT_EQ(swept[i].k1, all[i].k1);
            EXPECT_EQ(swept[i].k2, all[i].k2);
        }
        // Every point lies on both curves, and no point is reported twice.
        for (size_t i = 0; i < swept.size(); ++i) {
            expectPoint(a->evalPoint(swept[i].p1), swept[i].point);
            expectPoint(b.evalPoint(swept[i].p2), swept[i].point);
            for (size_t j = i + 1; j < swept.size(); ++j) {
                EXPECT_GT(swept[i].point.distanceTo(swept[j].point), 1e-9);
            }
        }
    }
    EXPECT_NEAR(intersect(*a, *cases[0].other)[7].p1, 7.5 * std::sqrt(2.0), 1e-9);
    // The peaks are touched, not crossed.
    const std::vector<Hit> touches = intersect(*a, *cases[1].other);
    for (const Hit& h : touches) {
        EXPECT_TRUE(h.k1 == 16 || h.k1 == 32) << h.k1;
        EXPECT_TRUE(h.k2 == 16 || h.k2 == 32) << h.k2;
    }
}

TEST(CompositeIntersect, RandomChainsAgreeWithTheirSegmentPairs)
{
    // Chains of random segments, some closed by an arc: every point reported lies on both
    // curves at its parameters, inside their intervals, once; and away from joints the count
    // is that of the crossing component pairs. The later rounds mix in components that only
    // evaluate (lines and sine bumps), whose intersections all run through the engine.
    std::mt19937 rng(12345);
    std::uniform_real_distribution<double> coord(-3.0, 3.0);
    std::uniform_int_distribution<int> kind(0, 2);
    std::uniform_real_distribution<double> bump(-0.6, 0.6);
    // One component from p to q: an analytic segment, or (mixed) a generic line or sine bump.
    auto component = [&](const DnGePoint3d& p, const DnGePoint3d& q, bool mixed) -> DnGeImpCurve3d* {
        const int k = mixed ? kind(rng) : 0;
        if (k == 0)
            return segment(p, q);
        if (k == 1)
            return new TestLine(p, q - p, 0.0, 1.0);
        // (t, a sin t) over [0, pi], scaled and turned onto p -> q.
        const DnGeVector3d d = q - p;
        auto* sine = new TestSine(bump(rng), 0.0, M_PI);
        sine->transformBy(DnGeMatrix3d::scaling(d.length() / M_PI));
        sine->transformBy(DnGeMatrix3d::rotation(std::atan2(d.y, d.x), kZ));
        sine->transformBy(DnGeMatrix3d::translation(p - DnGePoint3d::kOrigin));
        return sine;
    };
    auto randomChain = [&](int n, bool withArc, bool mixed) {
        DnGeArray<DnGeImpCurve3d*> list;
        DnGePoint3d p(coord(rng), coord(rng), 0);
        for (int i = 0; i < n; ++i) {
            const DnGePoint3d q(coord(rng), coord(rng), 0);
            list.append(component(p, q, mixed));
            p = q;
        }
        if (withArc) {
            // A half circle from the chain's end around a centre beside it.
            const DnGePoint3d c = p + DnGeVector3d(1, 0, 0);
            auto* arc = new DnGeImpEllipArc3d(c, DnGeVector3d(-1, 0, 0), DnGeVector3d(0, 1, 0), 1.0, 1.0, 0.0, M_PI);
            list.append(arc);
        }
        CompositePtr result(new DnGeImpCompositeCurve3d(list, false));
        for (int i = 0; i < list.length(); ++i)
            list[i]->release();
        return result;
    };
    size_t total = 0;
    size_t mixedTotal = 0;
    int arcRounds = 0;
    constexpr int kAnalyticRounds = 40;
    for (int round = 0; round < 2 * kAnalyticRounds; ++round) {
        const bool mixed = round >= kAnalyticRounds;
        CompositePtr a = randomChain(6, round % 3 == 0, mixed);
        CompositePtr b = randomChain(5, round % 4 == 1, mixed);
        const std::vector<Hit> hits = intersect(*a, *b);
        (mixed ? mixedTotal : total) += hits.size();
        if (round % 3 == 0 || round % 4 == 1)
            arcRounds += hits.empty() ? 0 : 1;
        size_t pairs = 0;
        bool nearJoint = false;
        for (int i = 0; i < a->numComponents(); ++i) {
            for (int j = 0; j < b->numComponents(); ++j) {
                DnGeCurveCurveIntResults r;
                a->component(i)->intersectWith(*b->component(j), kZ, r, gDnGeDefaultTol);
                pairs += static_cast<size_t>(r.numIntersections());
                for (int k = 0; k < r.numIntersections(); ++k) {
                    double s = 0.0, t = 0.0;
                    r.getParams(k, s, t);
                    DnGeImpInterval ia, ib;
                    a->component(i)->getExtendedInterval(ia, false, false);
                    b->component(j)->getExtendedInterval(ib, false, false);
                    const double ea = std::min(s - ia.lowerBound(), ia.upperBound() - s);
                    const double eb = std::min(t - ib.lowerBound(), ib.upperBound() - t);
                    if (ea < 1e-6 || eb < 1e-6)
                        nearJoint = true;
                }
            }
        }
        if (!nearJoint) {
            EXPECT_EQ(hits.size(), pairs) << round;
            // Generic components: the engine's answer against one it had no part in.
            if (mixed) {
                EXPECT_EQ(hits.size(), polylineCrossings(*a, *b, 1500)) << round;
            }
        }
        for (size_t i = 0; i < hits.size(); ++i) {
            EXPECT_TRUE(a->interval().contains(hits[i].p1)) << round;
            EXPECT_TRUE(b->interval().contains(hits[i].p2)) << round;
            EXPECT_LT(a->evalPoint(hits[i].p1).distanceTo(hits[i].point), 1e-9) << round;
            EXPECT_LT(b->evalPoint(hits[i].p2).distanceTo(hits[i].point), 1e-9) << round;
            for (size_t j = i + 1; j < hits.size(); ++j) {
                EXPECT_GT(hits[i].point.distanceTo(hits[j].point), 1e-9) << round;
            }
        }
    }
    // The rounds are not empty: the test has crossings to check, also with arcs and with
    // components that only evaluate.
    EXPECT_GT(total, 40u);
    EXPECT_GT(mixedTotal, 40u);
    EXPECT_GT(arcRounds, 5);
}
