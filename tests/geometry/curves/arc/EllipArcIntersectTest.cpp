/*
 * Checks where an elliptical arc meets lines, other arcs and planes, and where its own offset
 * crosses itself. Curve intersections are collected in a results object, which hits turns into a
 * sorted list so that the expected points can be written in a fixed order. expectConsistent then
 * evaluates both curves at the reported parameters, which catches a right point with a wrong
 * parameter. Hand-computed tables cover crossing, touching and missing, and a random test counts
 * crossings independently by walking along one arc.
 */
#include "geometry/curves/arc/DnGeImpEllipArc3d.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <cmath>
#include <string>
#include <vector>

#include "geometry/curves/intersection/DnGeCurveCurveIntResults.h"
#include "geometry/kernel/DnGeImpLinearEnt3d.h"
#include "geometry/kernel/DnGeImpPlanarEnt.h"

namespace {

const double kPi = 3.14159265358979323846;
const double kTwoPi = 2.0 * kPi;
const DnGeVector3d kZ = DnGeVector3d::kZAxis;

// The arc runs counter-clockwise about +z and evaluates to center + (a cos t, b sin t, 0). The
// crossing and tangent kinds below depend on that direction.
DnGeImpEllipArc3d arcXY(double a, double b, double start, double end, const DnGePoint3d& center = DnGePoint3d::kOrigin)
{
    return DnGeImpEllipArc3d(center, DnGeVector3d::kXAxis, DnGeVector3d::kYAxis, a, b, start, end);
}

// One reported intersection. t1 and k1 belong to the curve on which intersectWith was called, t2
// and k2 to its argument.
struct Hit {
    DnGePoint3d point;
    double t1, t2;
    int k1, k2;
};

std::vector<Hit> hits(const DnGeCurveCurveIntResults& r)
{
    std::vector<Hit> out;
    for (int i = 0; i < r.numIntersections(); ++i) {
        Hit h{r.pointAt(i), 0, 0, 0, 0};
        r.getParams(i, h.t1, h.t2);
        r.getKinds(i, h.k1, h.k2);
        out.push_back(h);
    }
    // Sorts by x, then by y, so the tests do not depend on the order in which intersections are
    // found. The expected lists have to be written in this same order.
    std::sort(out.begin(), out.end(), [](const Hit& a, const Hit& b) {
        return a.point.x != b.point.x ? a.point.x < b.point.x : a.point.y < b.point.y;
    });
    return out;
}

// Every reported point lies on both curves at both reported parameters.
void expectConsistent(const DnGeImpCurve3d& c1, const DnGeImpCurve3d& c2, const DnGeCurveCurveIntResults& r,
                      const std::string& name)
{
    // With no intersections the loop does nothing and the check passes, so callers compare the
    // number of points separately.
    for (const Hit& h : hits(r)) {
        EXPECT_LT(c1.evalPoint(h.t1).distanceTo(h.point), 1e-9) << name;
        EXPECT_LT(c2.evalPoint(h.t2).distanceTo(h.point), 1e-9) << name;
    }
}

TEST(EllipArcIntersect, LinesThroughTangentAndPast)
{
    const DnGeImpEllipArc3d circle = arcXY(2, 2, 0, kTwoPi);
    // On the circle of radius 2, the line y = 1 meets x = +-sqrt(4 - 1).
    const double r3 = std::sqrt(3.0);
    struct Case {
        std::string name;
        DnGeImpLinearEnt3d line;
        std::vector<DnGePoint3d> expected;
    };
    // The segment starts inside at x = 0, so it keeps only the crossing at +sqrt(3). The line
    // piercing inside passes z = 0 at (1, 1, 0), which is 1.414 from the centre and so not on the
    // circle. The last line stays at z = 0.5, parallel to the circle's plane, and never reaches
    // it.
    const Case cases[] = {
        {"secant",
         DnGeImpLinearEnt3d(DnGePoint3d(0, 1, 0), DnGeVector3d(1, 0, 0), false, false),
         {DnGePoint3d(-r3, 1, 0), DnGePoint3d(r3, 1, 0)}},
        {"tangent",
         DnGeImpLinearEnt3d(DnGePoint3d(0, 2, 0), DnGeVector3d(1, 0, 0), false, false),
         {DnGePoint3d(0, 2, 0)}},
        {"segment ending inside",
         DnGeImpLinearEnt3d(DnGePoint3d(0, 1, 0), DnGePoint3d(5, 1, 0), true, true),
         {DnGePoint3d(r3, 1, 0)}},
        {"piercing the plane on the circle",
         DnGeImpLinearEnt3d(DnGePoint3d(2, 0, -1), DnGeVector3d(0, 0, 1), false, false),
         {DnGePoint3d(2, 0, 0)}},
        {"piercing inside", DnGeImpLinearEnt3d(DnGePoint3d(1, 0, -1), DnGeVector3d(0, 1, 1), false, false), {}},
        {"missing", DnGeImpLinearEnt3d(DnGePoint3d(0, 3, 0), DnGeVector3d(1, 0, 0), false, false), {}},
        {"tilted line in 3-d", DnGeImpLinearEnt3d(DnGePoint3d(0, 1, 0.5), DnGeVector3d(1, 0, 0), false, false), {}},
    };
    for (const Case& c : cases) {
        DnGeCurveCurveIntResults r;
        // The return value must be true exactly when points are expected.
        EXPECT_EQ(circle.intersectWith(c.line, kZ, r, gDnGeDefaultTol), !c.expected.empty()) << c.name;
        const std::vector<Hit> h = hits(r);
        // Has to stop the test on a mismatch, because the loop below uses one index for both
        // lists.
        ASSERT_EQ(h.size(), c.expected.size()) << c.name;
        for (size_t i = 0; i < h.size(); ++i)
            EXPECT_LT(h[i].point.distanceTo(c.expected[i]), 1e-12) << c.name;
        expectConsistent(circle, c.line, r, c.name);
    }
    // Crossings: one curve 4 and the other 8 at each point, and the arc's kinds differ.
    DnGeCurveCurveIntResults r;
    circle.intersectWith(cases[0].line, kZ, r, gDnGeDefaultTol);
    const std::vector<Hit> h = hits(r);
    for (const Hit& x : h)
        EXPECT_EQ(x.k1 + x.k2, 12);
    // The sorted list has the left crossing first. The line enters the circle there and leaves it
    // at the right one, so the two kinds trade places.
    EXPECT_NE(h[0].k1, h[1].k1);
    // Flipping the plane normal flips the crossing kinds.
    DnGeCurveCurveIntResults flipped;
    circle.intersectWith(cases[0].line, -kZ, flipped, gDnGeDefaultTol);
    EXPECT_EQ(hits(flipped)[0].k1, h[0].k2);
    // The tangent point: the line's kind follows the orientation, the arc's the directions.
    DnGeCurveCurveIntResults t;
    circle.intersectWith(cases[1].line, kZ, t, gDnGeDefaultTol);
    ASSERT_EQ(t.numIntersections(), 1);
    int k1 = 0, k2 = 0;
    t.getKinds(0, k1, k2);
    EXPECT_EQ(k2, 32);
    EXPECT_EQ(k1, 32); // at (0, 2) the circle runs along -x, against the line
}

TEST(EllipArcIntersect, CirclesMeetOnTheirRadicalPlane)
{
    // Two unit circles with centres 1 apart meet halfway, at x = 0.5, where y = +-sqrt(1 - 0.25).
    const double h = std::sqrt(0.75);
    struct Case {
        std::string name;
        DnGeImpEllipArc3d other;
        std::vector<DnGePoint3d> expected;
        bool tangent;
    };
    // The upper half circle keeps only the meeting point with positive y. The tilted circle comes
    // down to z = 0 only where y = -0.5, and there it lies inside the unit circle instead of on
    // it, so nothing is expected.
    const Case cases[] = {
        {"two crossings",
         arcXY(1, 1, 0, kTwoPi, DnGePoint3d(1, 0, 0)),
         {DnGePoint3d(0.5, -h, 0), DnGePoint3d(0.5, h, 0)},
         false},
        {"touching outside", arcXY(1, 1, 0, kTwoPi, DnGePoint3d(2, 0, 0)), {DnGePoint3d(1, 0, 0)}, true},
        {"touching inside", arcXY(0.5, 0.5, 0, kTwoPi, DnGePoint3d(0.5, 0, 0)), {DnGePoint3d(1, 0, 0)}, true},
        {"only one in range", arcXY(1, 1, 0, kPi, DnGePoint3d(1, 0, 0)), {DnGePoint3d(0.5, h, 0)}, false},
        {"apart", arcXY(1, 1, 0, kTwoPi, DnGePoint3d(3, 0, 0)), {}, false},
        {"tilted circle through two points",
         DnGeImpEllipArc3d(DnGePoint3d(0, 0, 0.5), DnGeVector3d::kXAxis, DnGeVector3d(0, 1, 1), std::sqrt(0.75),
                           std::sqrt(0.75)),
         {},
         false},
    };
    const DnGeImpEllipArc3d circle = arcXY(1, 1, 0, kTwoPi);
    for (const Case& c : cases) {
        DnGeCurveCurveIntResults r;
        circle.intersectWith(c.other, kZ, r, gDnGeDefaultTol);
        const std::vector<Hit> found = hits(r);
        ASSERT_EQ(found.size(), c.expected.size()) << c.name;
        for (size_t i = 0; i < found.size(); ++i) {
            EXPECT_LT(found[i].point.distanceTo(c.expected[i]), 1e-12) << c.name;
            // Touching curves report 16 or 32 for each curve, while crossing ones report 4 for one
            // and 8 for the other, which add up to 12.
            if (c.tangent) {
                EXPECT_TRUE(found[i].k1 == 16 || found[i].k1 == 32) << c.name;
                EXPECT_TRUE(found[i].k2 == 16 || found[i].k2 == 32) << c.name;
            } else {
                EXPECT_EQ(found[i].k1 + found[i].k2, 12) << c.name;
            }
        }
        expectConsistent(circle, c.other, r, c.name);
    }
    // Touching from outside and from inside give different tangential kinds.
    DnGeCurveCurveIntResults outside, inside;
    // Both circles touch at (1, 0, 0), but the outer one runs along -y there and the inner one
    // along +y. The rows are picked by index, so reordering the table would change what is
    // compared.
    circle.intersectWith(cases[1].other, kZ, outside, gDnGeDefaultTol);
    circle.intersectWith(cases[2].other, kZ, inside, gDnGeDefaultTol);
    EXPECT_NE(hits(outside)[0].k2, hits(inside)[0].k2);

    // A circle in a tilted plane crossing this one at two points of its own.
    const DnGeImpEllipArc3d tilted(DnGePoint3d(0.5, 0, 0), DnGeVector3d(0, 1, 0), DnGeVector3d(0, 0, 1), h, h);
    DnGeCurveCurveIntResults r;
    ASSERT_TRUE(circle.intersectWith(tilted, kZ, r, gDnGeDefaultTol));
    EXPECT_EQ(r.numIntersections(), 2);
    expectConsistent(circle, tilted, r, "tilted");
}

// Random coplanar circle arcs and segments against a dense walk along the first arc: the
// crossings it sees (sign changes of the distance to the other curve, at points inside the
// other's range) are the points reported.
TEST(EllipArcIntersect, RandomPairsMatchADenseWalk)
{
    // The fixed seed makes the trials repeat, which the minimum counts at the end rely on.
    std::mt19937 rng(126);
    std::uniform_real_distribution<double> u(-1.5, 1.5), r(0.3, 1.5), angle(0.0, kTwoPi), sweep(0.5, kTwoPi);
    const int steps = 20000;
    int checked = 0, points = 0;
    for (int trial = 0; trial < 150; ++trial) {
        const double s1 = angle(rng), s2 = angle(rng);
        const DnGeImpEllipArc3d a = arcXY(1.0, 1.0, s1, s1 + sweep(rng));
        const bool withLine = trial % 2 == 1;
        // Only carries a centre, a radius and a range; its minor radius is 0. The real circle is
        // built from it next, so that one random draw serves as both radii. Two separate draws
        // would give an ellipse, for which the distance used below does not hold.
        const DnGeImpEllipArc3d b = arcXY(r(rng), 0, s2, s2 + sweep(rng), DnGePoint3d(u(rng), u(rng), 0));
        const DnGeImpEllipArc3d other(b.center(), DnGeVector3d::kXAxis, DnGeVector3d::kYAxis, b.majorRadius(),
                                      b.majorRadius(), b.startParam(), b.endParam());
        const DnGeImpLinearEnt3d line(DnGePoint3d(u(rng), u(rng), 0), DnGePoint3d(u(rng), u(rng), 0), true, true);
        // The cast gives both branches a common base type, so c2 refers to the existing line or
        // circle and no copy is made.
        const DnGeImpCurve3d& c2 = withLine ? static_cast<const DnGeImpCurve3d&>(line) : other;

        // Signed distance to the other curve's full circle or unbounded line.
        const DnGeVector3d dir = line.rawDirection().normal();
        const auto side = [&](const DnGePoint3d& p) {
            if (withLine)
                return dir.crossProduct(p - line.point3d()).z;
            return p.distanceTo(other.center()) - other.majorRadius();
        };
        int expected = 0;
        bool nearTouch = false;
        double prev = side(a.evalPoint(a.startParam()));
        // A step covers at most 2 pi / 20000, about 3.1e-4, of the unit circle. The first sample
        // after a crossing is therefore still within the 1e-3 allowed when checking that it lies
        // in the other curve's range.
        for (int i = 1; i <= steps; ++i) {
            const DnGePoint3d p = a.evalPoint(a.startParam() + (a.endParam() - a.startParam()) * i / steps);
            const double f = side(p);
            if ((f < 0.0) != (prev < 0.0) && c2.isWithinInterval(p, DnGeTol(1e-3, 1e-12)))
                ++expected;
            // An ordinary crossing may also leave a sample this close, so the flag counts only if
            // no crossing was seen at all.
            if (std::fabs(f) < 1e-4)
                nearTouch = true;
            prev = f;
        }
        // Near-tangent pairs and crossings at an end cannot be counted on a walk.
        const bool crossingAtAnEnd = std::fabs(side(a.startPoint())) < 1e-3 || std::fabs(side(a.endPoint())) < 1e-3;
        if (nearTouch && expected == 0)
            continue;
        // An end within 1e-3 of the other full curve could be counted either way, depending on
        // tolerance.
        if (crossingAtAnEnd)
            continue;
        DnGeCurveCurveIntResults res;
        a.intersectWith(c2, kZ, res, gDnGeDefaultTol);
        EXPECT_EQ(res.numIntersections(), expected) << "trial " << trial << (withLine ? " line" : " circle");
        expectConsistent(a, c2, res, "trial " + std::to_string(trial));
        ++checked;
        points += expected;
    }
    // Guards against a test that skips its way to success: more than 120 of the 150 trials must be
    // compared, and they must contain more than 80 crossings.
    EXPECT_GT(checked, 120);
    EXPECT_GT(points, 80);
}

TEST(EllipArcIntersect, PlanesCutTouchOrMiss)
{
    const DnGeImpEllipArc3d ellipse(DnGePoint3d::kOrigin, DnGeVector3d::kXAxis, DnGeVector3d(0, 1, 1), 2.0, 1.0);
    struct Case {
        std::string name;
        DnGeImpPlanarEnt plane;
        int count;
        bool tangent;
    };
    // The ellipse reaches x = 2 at its far end, so the plane there touches it, x = 0 cuts it twice
    // and x = 2.5 misses. Its own plane contains the whole curve, yet the expected answer is false
    // with a count of 0.
    const Case cases[] = {
        {"through the centre", DnGeImpPlanarEnt(DnGePoint3d::kOrigin, DnGeVector3d(1, 0, 0)), 2, false},
        {"touching the far end", DnGeImpPlanarEnt(DnGePoint3d(2, 0, 0), DnGeVector3d(1, 0, 0)), 1, true},
        {"beyond", DnGeImpPlanarEnt(DnGePoint3d(2.5, 0, 0), DnGeVector3d(1, 0, 0)), 0, false},
        {"the ellipse's own plane", DnGeImpPlanarEnt(DnGePoint3d::kOrigin, DnGeVector3d(0, -1, 1)), 0, false},
    };
    for (const Case& c : cases) {
        // Starts at an impossible count, so a call that found nothing and left it unset would be
        // noticed.
        int count = -1;
        DnGePoint3d p1, p2;
        bool tangent = false;
        EXPECT_EQ(ellipse.intersectPlane(c.plane, count, p1, p2, tangent, gDnGeDefaultTol), c.count > 0) << c.name;
        EXPECT_EQ(count, c.count) << c.name;
        EXPECT_EQ(tangent, c.tangent) << c.name;
        // p1 is looked at only when something was found.
        if (count > 0) {
            EXPECT_TRUE(c.plane.isOn(p1, gDnGeDefaultTol)) << c.name;
            double t = 0;
            EXPECT_TRUE(ellipse.isOn(p1, t, gDnGeDefaultTol)) << c.name;
        }
    }
}

TEST(EllipArcIntersect, OffsetSelfIntersectionsOfAnEllipse)
{
    const DnGeImpEllipArc3d ellipse = arcXY(2, 1, 0, kTwoPi);
    DnGeCurveCurveIntResults r;
    // An inward offset crosses itself once the distance exceeds the smallest curvature radius,
    // here 1 / 2 = 0.5. With w = sqrt(1 + 3 sin^2 t), the offset has y = sin t (1 - 1.6 / w),
    // which is zero at w = 1.6. Then cos^2 t = 0.48 and x = 1.5 cos t = +-1.039, which is 0.6
    // sqrt(3).
    ASSERT_TRUE(ellipse.getOffsetSelfIntersections(r, kZ, 0.8, gDnGeDefaultTol));
    const std::vector<Hit> h = hits(r);
    ASSERT_EQ(h.size(), 2u);
    EXPECT_NEAR(h[0].point.x, -0.6 * std::sqrt(3.0), 1e-12);
    EXPECT_NEAR(h[1].point.x, 0.6 * std::sqrt(3.0), 1e-12);
    EXPECT_NEAR(h[0].point.y, 0.0, 1e-12);
    // Offsetting outwards, or a circle, has none.
    EXPECT_FALSE(ellipse.getOffsetSelfIntersections(r, kZ, -0.8, gDnGeDefaultTol));
    EXPECT_FALSE(arcXY(1, 1, 0, kTwoPi).getOffsetSelfIntersections(r, kZ, 0.5, gDnGeDefaultTol));
    // r still held the two points of the first call, so the later calls must have emptied it.
    EXPECT_EQ(r.numIntersections(), 0);
}

} // namespace
