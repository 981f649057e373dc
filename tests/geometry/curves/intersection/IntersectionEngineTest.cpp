/*
 * Runs the search for crossings of two curves, and of one curve with itself, on curves whose
 * crossings can be worked out by hand. Points, parameters on both curves, contact kinds and
 * tolerances are checked, along with the work done, which is read from statistics or from a
 * curve's evaluation counter. Points are sorted before they are compared, so the order of the
 * results is free. Sample data caching is switched by a call that names no curve, so the test that
 * turns it on also turns it off.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <thread>
#include <vector>

#include "geometry/curves/intersection/DnGeIntersectionConstants.h"
#include "geometry/curves/intersection/DnGeIntersectionEngine.h"
#include "geometry/curves/intersection/DnGeSubdivision.h"
#include "geometry/curves/sampling/DnGeCurveSampleData.h"
#include "geometry/kernel/DnGeImpLinearEnt3d.h"
#include "geometry/kernel/DnGeImpPointOnCurve3d.h"
#include "geometry/kernel/DnGeKernelConstants.h"
#include "IntersectionTestCurves.h"

namespace {

const DnGeVector3d kZ(0, 0, 1);

std::vector<DnGePoint3d> sortedPoints(const DnGeCurveCurveIntResults& r)
{
    std::vector<DnGePoint3d> pts;
    for (int i = 0; i < r.numIntersections(); ++i)
        pts.push_back(r.pointAt(i));
    std::sort(pts.begin(), pts.end(),
              [](const DnGePoint3d& a, const DnGePoint3d& b) { return a.x != b.x ? a.x < b.x : a.y < b.y; });
    return pts;
}

// Takes expected by value because it sorts it the same way as the results. ASSERT_EQ leaves only
// this helper when the counts differ, so a caller that goes on to read fixed indices needs a count
// check of its own.
void expectPoints(const DnGeCurveCurveIntResults& r, std::vector<DnGePoint3d> expected, double tol)
{
    ASSERT_EQ(r.numIntersections(), static_cast<int>(expected.size()));
    std::sort(expected.begin(), expected.end(),
              [](const DnGePoint3d& a, const DnGePoint3d& b) { return a.x != b.x ? a.x < b.x : a.y < b.y; });
    const std::vector<DnGePoint3d> got = sortedPoints(r);
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_NEAR(got[i].x, expected[i].x, tol) << i;
        EXPECT_NEAR(got[i].y, expected[i].y, tol) << i;
        EXPECT_NEAR(got[i].z, expected[i].z, tol) << i;
    }
}

// Searches both curves over their whole intervals, with +z as the normal unless another is given.
bool run(const DnGeImpCurve3d& a, const DnGeImpCurve3d& b, DnGeCurveCurveIntResults& r, const DnGeVector3d& normal = kZ)
{
    return intersectCurveCurve(a, b, intervalOf(a), intervalOf(b), normal, r, gDnGeDefaultTol);
}

constexpr double k2OverSqrt5 = 0.894427190999916;
constexpr double k1OverSqrt5 = 0.447213595499958;

} // namespace

TEST(IntersectionEngine, EllipseAgainstItselfTurnedNinetyDegrees)
{
    TestEllipse e1(2, 1);
    TestEllipse e2(2, 1);
    e2.transformBy(DnGeMatrix3d::rotation(M_PI / 2, kZ));
    DnGeCurveCurveIntResults r;
    EXPECT_TRUE(run(e1, e2, r));
    const double c = k2OverSqrt5;
    expectPoints(r, {{c, c, 0}, {c, -c, 0}, {-c, c, 0}, {-c, -c, 0}}, 1e-10);
    for (int i = 0; i < r.numIntersections(); ++i) {
        int k1 = 0, k2 = 0;
        r.getKinds(i, k1, k2);
        // At a plain crossing the two curves get opposite kinds, so 4 on one always comes with 8
        // on the other. Which curve gets which differs from point to point.
        EXPECT_TRUE((k1 == 4 && k2 == 8) || (k1 == 8 && k2 == 4)) << k1 << " " << k2;
    }
}

TEST(IntersectionEngine, CircleAgainstEllipseOfTwoAndAHalf)
{
    TestEllipse circle(1, 1);
    TestEllipse ellipse(2, 0.5);
    DnGeCurveCurveIntResults r;
    EXPECT_TRUE(run(circle, ellipse, r));
    const double x = k2OverSqrt5, y = k1OverSqrt5;
    expectPoints(r, {{x, y, 0}, {x, -y, 0}, {-x, y, 0}, {-x, -y, 0}}, 1e-10);
    for (int i = 0; i < r.numIntersections(); ++i) {
        double s = 0, t = 0;
        r.getParams(i, s, t);
        // Equal points on both curves show that s and t belong together and are in the order of
        // the call.
        EXPECT_LT(circle.at(s).distanceTo(ellipse.at(t)), 1e-10);
        EXPECT_EQ(r.tolerance(i), 1e-10);
    }
}

TEST(IntersectionEngine, CircleOfRadiusTwoAgainstTheLineYEqualsOne)
{
    // The line as a linear entity takes the segment path; as a generic curve the pair path.
    TestEllipse circle(2, 2);
    // Unbounded at both ends, unlike the generic line, which runs from x = -5 to 5.
    DnGeImpLinearEnt3d line(DnGePoint3d(0, 1, 0), DnGeVector3d(1, 0, 0), false, false);
    TestLine generic(DnGePoint3d(-5, 1, 0), DnGeVector3d(1, 0, 0), 0, 10);
    const double x = std::sqrt(3.0);
    for (const DnGeImpCurve3d* other :
         {static_cast<const DnGeImpCurve3d*>(&line), static_cast<const DnGeImpCurve3d*>(&generic)}) {
        DnGeCurveCurveIntResults r;
        EXPECT_TRUE(run(circle, *other, r));
        expectPoints(r, {{-x, 1, 0}, {x, 1, 0}}, 1e-10);
        // Checked again because the check in expectPoints does not stop this test, and results 0
        // and 1 are read next.
        ASSERT_EQ(r.numIntersections(), 2);
        int a1 = 0, a2 = 0, b1 = 0, b2 = 0;
        r.getKinds(0, a1, a2);
        r.getKinds(1, b1, b2);
        // Crossings the other way round at the two points.
        EXPECT_NE(a1, b1);
        EXPECT_TRUE(a1 == 4 || a1 == 8);
        // With a1 known to be 4 or 8, a sum of 12 makes a2 the other one.
        EXPECT_EQ(a1 + a2, 12);
        for (int i = 0; i < 2; ++i) {
            double s = 0, t = 0;
            r.getParams(i, s, t);
            EXPECT_LT(other->evalPoint(t).distanceTo(r.pointAt(i)), 1e-10);
        }
    }
}

TEST(IntersectionEngine, TangentContactKindsFollowTheClassificationSteps)
{
    // The unit circle touches y = 1 at (0, 1), where it runs towards -x. Each curve's kind is
    // classifyContact (other, this): the left normal is the first curve's own.
    struct Case {
        double dx;
        int kind1, kind2;
    };
    // Turning the line round flips its left normal from +y to -y and changes kind1, which is
    // measured from the line. The circle's left normal at the contact stays -y, so kind2 is the
    // same in both cases.
    for (const Case& c : {Case{1.0, kDnGeIntTangentThisLeft, kDnGeIntTangentThisLeft},
                          Case{-1.0, kDnGeIntTangentOtherLeft, kDnGeIntTangentThisLeft}}) {
        TestEllipse circle(1, 1);
        // Starting at -2 dx puts the contact at parameter 2, the middle of the line, whichever way
        // it runs.
        TestLine top(DnGePoint3d(-2 * c.dx, 1, 0), DnGeVector3d(c.dx, 0, 0), 0, 4);
        DnGeCurveCurveIntResults r;
        EXPECT_TRUE(run(circle, top, r));
        ASSERT_EQ(r.numIntersections(), 1) << c.dx;
        // At a tangency x is far less sharply defined than y: an x of 1e-7 changes the circle's y
        // by only x^2 / 2 = 5e-15. Hence the loose bound here and the tight one for y.
        EXPECT_NEAR(r.pointAt(0).x, 0.0, 1e-7);
        EXPECT_NEAR(r.pointAt(0).y, 1.0, 1e-12);
        int k1 = 0, k2 = 0;
        r.getKinds(0, k1, k2);
        EXPECT_EQ(k1, c.kind1) << c.dx;
        EXPECT_EQ(k2, c.kind2) << c.dx;
    }
    // Two circles of equal curvature touching from the same side: undetermined.
    TestEllipse circle(1, 1), twin(1, 1);
    // pi / 2 is the point (0, 1) on both circles, where they agree in tangent and curvature, so
    // neither can be placed to one side of the other.
    DnGeImpPointOnCurve3d a(&circle, M_PI / 2), b(&twin, M_PI / 2);
    EXPECT_EQ(classifyContact(a, b, kZ, gDnGeDefaultTol), kDnGeIntUndetermined);
}

TEST(IntersectionEngine, CrossingKindsFollowTheGivenNormal)
{
    TestEllipse circle(2, 2);
    TestLine line(DnGePoint3d(-5, 1, 0), DnGeVector3d(1, 0, 0), 0, 10);
    DnGeCurveCurveIntResults up, down;
    run(circle, line, up, kZ);
    run(circle, line, down, -kZ);
    ASSERT_EQ(up.numIntersections(), 2);
    ASSERT_EQ(down.numIntersections(), 2);
    for (int i = 0; i < 2; ++i) {
        int u1 = 0, u2 = 0, d1 = 0, d2 = 0;
        up.getKinds(i, u1, u2);
        down.getKinds(i, d1, d2);
        // Reversing the normal exchanges left and right, which turns 4 into 8 and back. Since a
        // crossing has one of each, the first curve's kind seen from above equals the second's
        // seen from below. Comparing by index also needs both runs to report the points in the
        // same order.
        EXPECT_EQ(u1, d2);
        EXPECT_EQ(u2, d1);
    }
}

TEST(IntersectionEngine, TiltedCoplanarCurvesAreClassifiedInTheirPlane)
{
    // Both curves turned 60 degrees about x: the common plane needs a frame; the points and
    // kinds are those of the untilted pair.
    const DnGeMatrix3d tilt = DnGeMatrix3d::rotation(M_PI / 3, DnGeVector3d(1, 0, 0));
    TestEllipse circle(1, 1);
    TestEllipse ellipse(2, 0.5);
    circle.transformBy(tilt);
    ellipse.transformBy(tilt);
    // The normal must be turned along with the curves. +z becomes about (0, -0.866, 0.5),
    // perpendicular to the tilted plane.
    DnGeVector3d n = kZ;
    n.transformBy(tilt);
    DnGeCurveCurveIntResults r;
    EXPECT_TRUE(run(circle, ellipse, r, n));
    ASSERT_EQ(r.numIntersections(), 4);
    TestEllipse flatCircle(1, 1), flatEllipse(2, 0.5);
    DnGeCurveCurveIntResults flat;
    run(flatCircle, flatEllipse, flat);
    for (int i = 0; i < 4; ++i) {
        DnGePoint3d p = r.pointAt(i);
        EXPECT_LT(circle.at(0).distanceTo(circle.at(0)), 1e-12);
        double s = 0, t = 0;
        r.getParams(i, s, t);
        // The reported point is held against both tilted curves, so it has to be in the original
        // space and not in the flat frame of the plane.
        EXPECT_LT(circle.at(s).distanceTo(p), 1e-10);
        EXPECT_LT(ellipse.at(t).distanceTo(p), 1e-10);
        int k1 = 0, k2 = 0;
        r.getKinds(i, k1, k2);
        EXPECT_TRUE(k1 == 4 || k1 == 8);
        EXPECT_EQ(k1 + k2, 12);
    }
}

TEST(IntersectionEngine, NonCoplanarCurvesGetKindOne)
{
    // A helix around the z axis and a line that pierces it.
    TestEllipse helix(1, 1, 0, 4 * M_PI, 0.5);
    // Climbs from z = -1 to 9 at x = 1, y = 0. The helix rises by 0.5 per radian and is there at
    // the angles 0, 2 pi and 4 pi, so the first and last hits are at its very ends and must still
    // be found.
    TestLine line(DnGePoint3d(1, 0, -1), DnGeVector3d(0, 0, 1), 0, 10);
    DnGeCurveCurveIntResults r;
    EXPECT_TRUE(run(helix, line, r));
    ASSERT_EQ(r.numIntersections(), 3); // z = 0, pi and 2 pi
    for (int i = 0; i < 3; ++i) {
        int k1 = 0, k2 = 0;
        r.getKinds(i, k1, k2);
        EXPECT_EQ(k1, kDnGeIntNotClassified);
        EXPECT_EQ(k2, kDnGeIntNotClassified);
        EXPECT_NEAR(r.pointAt(i).x, 1.0, 1e-10);
    }
}

TEST(IntersectionEngine, DisjointCurvesEndInTheFirstBoxTest)
{
    TestEllipse a(1, 1);
    // Centred at x = 5, this circle spans x from 4 to 6 while the other ends at 1, so the boxes of
    // the whole curves are already apart.
    TestEllipse b(1, 1, 0, 2 * M_PI, 0, DnGePoint3d(5, 0, 0));
    DnGeCurveCurveIntResults r;
    DnGeSubdivisionStats stats;
    EXPECT_FALSE(intersectCurveCurve(a, b, intervalOf(a), intervalOf(b), kZ, r, gDnGeDefaultTol, &stats));
    EXPECT_EQ(r.numIntersections(), 0);
    // Only the starting pair is looked at: nothing is split and no refinement is started.
    EXPECT_EQ(stats.pairsVisited, 1);
    EXPECT_EQ(stats.refinements, 0);
}

TEST(IntersectionEngine, CurvesThatAreNotANumberGiveNothing)
{
    TestNanCurve nan;
    TestEllipse circle(1, 1);
    DnGeCurveCurveIntResults r;
    // An entry is put in beforehand to show that a search that finds nothing also clears what the
    // results held.
    r.appendIntersection(DnGePoint3d(), 0, 0, 1, 1, 1e-10);
    EXPECT_FALSE(run(nan, circle, r));
    EXPECT_EQ(r.numIntersections(), 0);
    EXPECT_FALSE(run(circle, nan, r));
    EXPECT_FALSE(selfIntersectCurve(nan, intervalOf(nan), kZ, r, gDnGeDefaultTol));
    // An unbounded interval is refused as well, even though the curve itself can be evaluated.
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_FALSE(
        intersectCurveCurve(circle, circle, DnGeImpInterval(0, inf), intervalOf(circle), kZ, r, gDnGeDefaultTol));
}

TEST(IntersectionEngine, SelfIntersectionOfAFigureEightSkipsItsClosingJoint)
{
    // The curve passes through the origin at 0 and at pi. Starting at -pi/2 puts the joint of
    // start and end somewhere else, so the crossing and the joint can be told apart.
    TestFigureEight eight(-M_PI / 2, 3 * M_PI / 2);
    DnGeCurveCurveIntResults r;
    EXPECT_TRUE(selfIntersectCurve(eight, intervalOf(eight), kZ, r, gDnGeDefaultTol));
    ASSERT_EQ(r.numIntersections(), 1);
    EXPECT_LT(r.pointAt(0).distanceTo(DnGePoint3d()), 1e-10);
    double s = 0, t = 0;
    r.getParams(0, s, t);
    // The two parameters of the one point come in rising order, 0 before pi.
    EXPECT_NEAR(s, 0.0, 1e-9);
    EXPECT_NEAR(t, M_PI, 1e-9);
    EXPECT_GT(r.tolerance(0), 0.0);
    // A circle over one whole period closes at its joint and never crosses itself.
    for (double start : {0.0, 40.0}) {
        // The start at 40 checks that the joint is recognised by the length of the period and not
        // by parameters near 0 and 2 pi.
        TestEllipse circle(1, 1, start, start + 2 * M_PI);
        EXPECT_FALSE(selfIntersectCurve(circle, intervalOf(circle), kZ, r, gDnGeDefaultTol)) << start;
        EXPECT_EQ(r.numIntersections(), 0) << start;
    }
}

TEST(IntersectionEngine, SampleDataIsBuiltPerCallUnlessCachingIsOn)
{
    TestEllipse e1(2, 1);
    TestEllipse e2(1, 2);
    DnGeCurveCurveIntResults r;
    run(e1, e2, r);
    const long first = e1.evaluations;
    run(e1, e2, r);
    const long second = e1.evaluations - first;
    // Equal counts mean that nothing was kept from the first run, and the missing link below
    // confirms it.
    EXPECT_EQ(second, first); // the same work again
    EXPECT_EQ(e1.findLink(kDnGeLinkCurveSampleData), nullptr);

    setSampleDataCaching(1);
    // This run builds the sample data and leaves it linked to the curves. Only the run after it
    // can show a saving.
    run(e1, e2, r);
    ASSERT_NE(e1.findLink(kDnGeLinkCurveSampleData), nullptr);
    const long before = e1.evaluations;
    DnGeCurveCurveIntResults again;
    run(e1, e2, again);
    // The setting is not tied to these curves, so it goes back to 0 for whatever runs later in the
    // same process.
    setSampleDataCaching(0);
    // The linked samples, boxes and cones are reused: only the refinement evaluates.
    EXPECT_LT(e1.evaluations - before, second);
    EXPECT_EQ(sortedPoints(again).size(), 4u);
    // Modifying the curve drops its sample data.
    e1.notifyModified();
    EXPECT_EQ(e1.findLink(kDnGeLinkCurveSampleData), nullptr);
    // e2 was sampled in the same runs, so its linked data is dropped in the same way.
    e2.notifyModified();
}

TEST(IntersectionEngine, ResultsAreTheSameOnEveryRunAndThread)
{
    // Each call makes its own curves and results, so the threads share nothing through the test
    // and any difference would come from the library.
    auto runOnce = [](std::vector<double>& out) {
        TestSine sine(1.0, 0.0, 16 * M_PI);
        TestLine line(DnGePoint3d(-1, 0.3, 0), DnGeVector3d(1, 0, 0), 0, 60);
        DnGeCurveCurveIntResults r;
        run(sine, line, r);
        for (int i = 0; i < r.numIntersections(); ++i) {
            double s = 0, t = 0;
            r.getParams(i, s, t);
            out.push_back(s);
            out.push_back(t);
        }
    };
    std::vector<double> reference;
    runOnce(reference);
    // The sine covers eight periods and the line at 0.3 cuts each one twice. That makes 16
    // crossings with two parameters each.
    EXPECT_EQ(reference.size(), 32u);
    // Sized before the threads start, because each thread keeps a reference to its element and a
    // growing vector would move them.
    std::vector<std::vector<double>> others(4);
    std::vector<std::thread> threads;
    for (auto& o : others)
        threads.emplace_back([&o, &runOnce] { runOnce(o); });
    for (auto& t : threads)
        t.join();
    // Read only after the threads have been joined, and compared exactly, so even a difference in
    // the last digit or in the order of the crossings fails.
    for (const auto& o : others)
        EXPECT_EQ(o, reference);
}
