/*
 * Refines a pair of start parameters in place until the points they give on two partners coincide.
 * x[0] belongs to the first curve and x[1] to the second, or to a straight segment given by its
 * end points. The cases go from a plain crossing over interval limits and a tangent contact to
 * curves that miss each other, and end with a single Newton step on bare derivatives. The line and
 * circle pairs have solutions that can be worked out by hand, which give the expected numbers.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "geometry/curves/intersection/DnGeParamRefinement.h"
#include "geometry/kernel/DnGeImpPointOnCurve3d.h"
#include "IntersectionTestCurves.h"

namespace {

NmVector vec(double a, double b)
{
    NmVector v(2);
    v[0] = a;
    v[1] = b;
    return v;
}

// The pair keeps the addresses of both evaluators, so they must outlive it.
DnGeRefinePair curves(DnGeImpPointOnCurve3d& a, DnGeImpPointOnCurve3d& b, double lo1, double hi1, double lo2,
                      double hi2)
{
    DnGeRefinePair p;
    p.curve1 = &a;
    p.curve2 = &b;
    p.n = 3;
    p.interval1.set(lo1, hi1);
    p.interval2.set(lo2, hi2);
    return p;
}

} // namespace

TEST(ParamRefinement, CrossingLinesConvergeInOneStep)
{
    TestLine l1(DnGePoint3d(0, 0, 0), DnGeVector3d(1, 0, 0), -10, 10);
    TestLine l2(DnGePoint3d(3, -2, 0), DnGeVector3d(0, 1, 0), -10, 10);
    DnGeImpPointOnCurve3d a(&l1), b(&l2);
    const DnGeRefinePair pair = curves(a, b, -10, 10, -10, 10);
    // The start gives (-5, 0) and (3, 5). Both curves are linear, so one step of +8 and -5 lands
    // on s = 3, t = 2, the point (3, 0).
    NmVector x = vec(-5.0, 7.0);
    const long before = l1.evaluations;
    ASSERT_TRUE(refineParamsFirstOrder(pair, x, 1e-10));
    EXPECT_NEAR(x[0], 3.0, 1e-12);
    EXPECT_NEAR(x[1], 2.0, 1e-12);
    // One step, then the check that ends the iteration: two evaluations of each partner.
    EXPECT_LE(l1.evaluations - before, 4);
}

TEST(ParamRefinement, StartOnTheBoundaryIsAcceptedAndOutsideRefused)
{
    TestLine l1(DnGePoint3d(0, 0, 0), DnGeVector3d(1, 0, 0), 0, 4);
    TestLine l2(DnGePoint3d(3, -2, 0), DnGeVector3d(0, 1, 0), 0, 4);
    DnGeImpPointOnCurve3d a(&l1), b(&l2);
    const DnGeRefinePair pair = curves(a, b, 0, 4, 0, 4);
    // 4 is the upper limit of the first interval and 0 the lower limit of the second, so both
    // limits count as inside.
    NmVector onEdge = vec(4.0, 0.0);
    EXPECT_TRUE(refineParams(pair, onEdge, 1e-10));
    EXPECT_NEAR(onEdge[0], 3.0, 1e-12);
    NmVector outside = vec(4.5, 1.0);
    const long before = l1.evaluations;
    EXPECT_FALSE(refineParams(pair, outside, 1e-10));
    // The unchanged count shows that a start outside is turned down before the first curve is
    // evaluated.
    EXPECT_EQ(l1.evaluations, before);
}

TEST(ParamRefinement, SecondOrderPinsTheTangentContactOfTwoCircles)
{
    // Unit circles centred at (0, 0) and (2, 0) touch at (1, 0): s = 0 and t = pi.
    TestEllipse c1(1, 1);
    TestEllipse c2(1, 1, 0, 2 * M_PI, 0, DnGePoint3d(2, 0, 0));
    DnGeImpPointOnCurve3d a(&c1), b(&c2);
    const DnGeRefinePair pair = curves(a, b, -0.5, 0.5, M_PI - 0.5, M_PI + 0.5);
    NmVector first = vec(0.2, M_PI - 0.3);
    // At s = e and t = pi - e the gap is 2 - 2 cos e, about e squared. A tolerance of 1e-10 is
    // therefore met at e = 1e-5, a hundred times farther out than the 1e-7 asked of the
    // second-order result.
    ASSERT_TRUE(refineParamsFirstOrder(pair, first, 1e-10));
    NmVector both = vec(0.2, M_PI - 0.3);
    ASSERT_TRUE(refineParams(pair, both, 1e-10));
    // Position alone converges only to where the gap is below the tolerance; matching the
    // tangents as well lands on the contact itself.
    EXPECT_NEAR(both[0], 0.0, 1e-7);
    EXPECT_NEAR(both[1], M_PI, 1e-7);
    EXPECT_LE(std::fabs(both[0]), std::fabs(first[0]) + 1e-12);
}

TEST(ParamRefinement, SegmentPartnerRunsFromZeroAtAToOneAtB)
{
    TestEllipse circle(2, 2);
    DnGeImpPointOnCurve3d a(&circle);
    DnGeRefinePair pair;
    pair.curve1 = &a;
    pair.n = 2;
    pair.isSegment = true;
    pair.A = vec(-4, 1);
    pair.B = vec(4, 1);
    // The line y = 1 cuts the circle of radius 2 at pi/6 and 5 pi/6; this quarter keeps only the
    // first. There x = sqrt(3), which is (sqrt(3) + 4) / 8 = 0.7165 of the way from A to B.
    pair.interval1.set(0.0, M_PI / 2);
    NmVector x = vec(0.7, 0.6);
    ASSERT_TRUE(refineParams(pair, x, 1e-10));
    EXPECT_NEAR(x[0], M_PI / 6, 1e-9);
    EXPECT_NEAR(x[1], (std::sqrt(3.0) + 4) / 8, 1e-9);
}

TEST(ParamRefinement, DisjointCurvesFailAndBouncingFallsBackToTheMinimisation)
{
    // A circle and a line that misses it: no start converges.
    TestEllipse circle(1, 1);
    TestLine miss(DnGePoint3d(-3, 1.5, 0), DnGeVector3d(1, 0, 0), 0, 6);
    DnGeImpPointOnCurve3d a(&circle), b(&miss);
    const DnGeRefinePair pair = curves(a, b, 0, M_PI, 0, 6);
    for (double s : {0.3, 1.5, 2.9}) {
        NmVector x = vec(s, 3.0);
        EXPECT_FALSE(refineParams(pair, x, 1e-10)) << s;
    }
    // The minimisation alone ends at the closest pair (the top of the circle) with the gap.
    NmVector x = vec(1.0, 2.0);
    // x is moved to the closest pair even though the call fails: (0, 1) on the circle and t = 3 on
    // the line, 0.5 apart.
    EXPECT_FALSE(minimizeDistance(pair, x, 1e-10));
    EXPECT_NEAR(x[0], M_PI / 2, 1e-4);
    EXPECT_NEAR(x[1], 3.0, 1e-4);
    // Starts from the pair just found; its gap of 0.5 is within 0.51, so the same position now
    // counts as a success.
    EXPECT_TRUE(minimizeDistance(pair, x, 0.51));
}

TEST(ParamRefinement, ZeroSpeedGivesAZeroSecondOrderStep)
{
    // The entries are point, first and second derivative. The first curve has a zero first
    // derivative and so no tangent direction to match, and the step must come out as exactly zero.
    NmVector p[3] = {vec(0, 0), vec(0, 0), vec(1, 0)};
    NmVector q[3] = {vec(1, 1), vec(1, 0), vec(0, 0)};
    NmVector delta;
    newtonStep(2, p, q, delta);
    ASSERT_EQ(delta.size(), 2);
    EXPECT_EQ(delta[0], 0.0);
    EXPECT_EQ(delta[1], 0.0);
}
