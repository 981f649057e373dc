#include <gtest/gtest.h>

#include <cmath>

#include "GenericTestCurves.h"
#include "geometry/kernel/DnGeImpPlanarEnt.h"
#include "geometry/kernel/DnGeImpPointOnCurve3d.h"

namespace {

double xyDistance(const DnGePoint3d& a, const DnGePoint3d& b) { return std::hypot(a.x - b.x, a.y - b.y); }

} // namespace

TEST(GenericProjected, ZeroDirectionIsThePlainClosestPoint)
{
    TestEllipse ellipse(2.0, 1.0);
    DnGeImpPointOnCurve3d poc;
    ellipse.getProjClosestPointTo(DnGePoint3d(1.0, 1.0, 0.0), DnGeVector3d::kZero, poc, gDnGeDefaultTol);
    EXPECT_NEAR(poc.parameter(), 1.066873594550090, 1e-8);
}

TEST(GenericProjected, HelixSeenAlongZMinimisesTheXyDistance)
{
    TestEllipse helix(1.0, 1.0, 0.0, 9.0, 0.5);
    const DnGePoint3d targets[] = {{2.0, 0.5, -4.0}, {0.2, -0.3, 10.0}, {-3.0, 0.0, 0.0}};
    for (const DnGePoint3d& p : targets) {
        const DnGePoint3d q = helix.projClosestPointTo(p, DnGeVector3d(0, 0, 3), gDnGeDefaultTol);
        double best = 1e300;
        for (int i = 0; i <= 200000; ++i)
            best = std::fmin(best, xyDistance(helix.at(9.0 * i / 200000), p));
        EXPECT_NEAR(xyDistance(q, p), best, 1e-8) << p.x;
    }
}

TEST(GenericProjected, CurvePairSeenAlongADirection)
{
    // Two generic curves (no projection of their own): a helix and a line seen along z.
    TestEllipse helix(1.0, 1.0, 0.0, 6.0, 0.5);
    TestLine line(DnGePoint3d(3.0, -2.0, 5.0), DnGeVector3d(0.0, 1.0, 0.0), 0.0, 4.0);
    DnGeImpPointOnCurve3d onHelix, onLine;
    helix.getProjClosestPointTo(line, DnGeVector3d(0, 0, 1), onHelix, onLine, gDnGeDefaultTol);
    EXPECT_NEAR(xyDistance(onHelix.point(), onLine.point()), 2.0, 1e-9);
    EXPECT_NEAR(onHelix.point().x, 1.0, 1e-9);
}

TEST(GenericProjected, NormalPointNearestTheGuess)
{
    TestEllipse circle(1.0, 1.0);
    struct Case {
        double guess, expected;
    };
    // From (2, 0, 0) the feet of normals are t = 0 and t = pi; near the end of the loop the
    // nearest candidate is measured around it.
    const Case cases[] = {{0.3, 0.0}, {2.8, M_PI}, {6.1, 2.0 * M_PI}};
    for (const Case& c : cases) {
        DnGeImpPointOnCurve3d poc(&circle, c.guess);
        ASSERT_TRUE(circle.getNormalPoint(DnGePoint3d(2.0, 0.0, 0.0), poc, gDnGeDefaultTol)) << c.guess;
        const DnGePoint3d p = poc.point();
        EXPECT_NEAR(std::fabs(p.x), 1.0, 1e-9) << c.guess;
        EXPECT_NEAR(p.x, std::cos(c.expected), 1e-9) << c.guess;
    }
}

TEST(GenericProjected, NormalPointStaysInsideAnOpenCurve)
{
    // The normals from (5, 0) meet the circle at 0 and pi, off the short arc: the search ends
    // inside the arc's interval without a foot.
    TestEllipse arc(1.0, 1.0, 3.5, 4.0);
    DnGeImpPointOnCurve3d poc(&arc, 3.7);
    const bool found = arc.getNormalPoint(DnGePoint3d(5.0, 0.0, 0.0), poc, gDnGeDefaultTol);
    EXPECT_FALSE(found);
    EXPECT_GE(poc.parameter(), 3.5);
    EXPECT_LE(poc.parameter(), 4.0);
}

TEST(GenericProjected, LiftedPointProjectsOntoTheGivenOne)
{
    TestEllipse helix(1.0, 1.0, 0.0, 6.0, 0.5);
    const DnGePoint3d target = helix.at(2.0);
    DnGeImpPointOnCurve3d onProjection(&helix, 2.0);
    DnGeImpPointOnCurve3d lifted;
    helix.liftProjectedPoint(onProjection, DnGeImpPlanarEnt(), DnGeVector3d(0, 0, 1), lifted, gDnGeDefaultTol);
    EXPECT_NEAR(lifted.parameter(), 2.0, 1e-7);
    EXPECT_NEAR(xyDistance(lifted.point(), target), 0.0, 1e-9);
}
