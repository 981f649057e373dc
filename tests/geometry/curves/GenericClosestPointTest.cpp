/*
 * Tests closest-point queries from a curve to a point and from a curve to another curve. Each
 * query writes its answer into point-on-curve records, which hold the curve, the parameter and the
 * point. Expected answers come from known geometry or from brute-force searches that share no code
 * with the solver. The remaining cases cover answers at interval ends, intervals too short to
 * solve on, very fast parametrisations, and the promise that a query leaves its arguments
 * unchanged.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "GenericTestCurves.h"
#include "geometry/kernel/DnGeImpLinearEnt3d.h"
#include "geometry/kernel/DnGeImpPointOnCurve3d.h"

namespace {

// Dense search over [lo, hi] for the parameter nearest the point (a reference of its own).
double denseNearest(const GenericTestCurve& c, const DnGePoint3d& p, double lo, double hi)
{
    double best = 1e300, bestT = lo;
    const int n = 200000;
    for (int i = 0; i <= n; ++i) {
        const double t = lo + (hi - lo) * i / n;
        const double d = c.at(t).distanceTo(p);
        // The strict comparison keeps the lowest parameter among equal distances. A NaN distance
        // never compares less, so if every distance is NaN the result is lo.
        if (d < best)
            best = d, bestT = t;
    }
    return bestT;
}

} // namespace

TEST(GenericClosestPoint, EllipseToPointMatchesTheClosedFormValue)
{
    TestEllipse ellipse(2.0, 1.0);
    DnGeImpPointOnCurve3d poc;
    ellipse.getClosestPointTo(DnGePoint3d(1.0, 1.0, 0.0), poc, gDnGeDefaultTol);
    EXPECT_NEAR(poc.parameter(), 1.066873594550090, 1e-9);
    EXPECT_NEAR(poc.point().x, 0.965728725068398, 1e-9);
    EXPECT_NEAR(poc.point().y, 0.875695156658093, 1e-9);
    EXPECT_NEAR(ellipse.distanceTo(DnGePoint3d(1.0, 1.0, 0.0), gDnGeDefaultTol), 0.128942678596707, 1e-12);
    // The record must refer to the curve that was asked, not to a copy of it.
    EXPECT_EQ(poc.curve(), &ellipse);
}

TEST(GenericClosestPoint, PointFormAgreesWithADenseSearch)
{
    struct Case {
        double a, b, pitch;
        DnGePoint3d p;
    };
    // The points lie inside and outside the ellipses, near the end of a long axis and off the
    // plane, and one curve climbs with a pitch.
    const Case cases[] = {
        {2.0, 1.0, 0.0, {-3.0, 0.4, 0.0}}, {2.0, 1.0, 0.0, {0.1, -0.2, 0.0}}, {1.0, 1.0, 0.3, {0.5, 0.5, 1.0}},
        {3.0, 0.5, 0.0, {2.9, 0.6, 0.7}},  {1.0, 1.0, 0.0, {5.0, 5.0, -1.0}},
    };
    for (const Case& c : cases) {
        TestEllipse curve(c.a, c.b, 0.0, 2.0 * M_PI, c.pitch);
        DnGeImpPointOnCurve3d poc;
        curve.getClosestPointTo(c.p, poc, gDnGeDefaultTol);
        const double ref = denseNearest(curve, c.p, 0.0, 2.0 * M_PI);
        // Distances are compared rather than parameters. The search step is about 3e-5, but near a
        // minimum the distance changes only with the square of the parameter error, so it still
        // agrees to 1e-9.
        EXPECT_NEAR(poc.point().distanceTo(c.p), curve.at(ref).distanceTo(c.p), 1e-9) << c.p.x << " " << c.p.y;
    }
}

TEST(GenericClosestPoint, EndOfABoundedCurveIsACandidate)
{
    // The nearest point of the upper half ellipse to a point below its right end is that end.
    TestEllipse half(2.0, 1.0, 0.0, M_PI);
    DnGeImpPointOnCurve3d poc;
    half.getClosestPointTo(DnGePoint3d(2.5, -3.0, 0.0), poc, gDnGeDefaultTol);
    // At parameter 0 the distance is still growing (the offset (-0.5, 3) times the tangent (0, 1)
    // gives 3), so no stationary point lies there and the end must be tried on its own. Equality
    // is exact because the end itself is the answer.
    EXPECT_EQ(poc.parameter(), 0.0);
}

TEST(GenericClosestPoint, ShortIntervalAnswersItsMidpointWithoutSolving)
{
    // The interval is 1e-12 long, so the answer is its middle wherever the query point lies.
    TestEllipse tiny(2.0, 1.0, 1.0, 1.0 + 1e-12);
    DnGeImpPointOnCurve3d poc;
    tiny.getClosestPointTo(DnGePoint3d(9.0, 9.0, 9.0), poc, gDnGeDefaultTol);
    EXPECT_EQ(poc.parameter(), 1.0 + 0.5e-12);
}

TEST(GenericClosestPoint, LineAgainstCircleFindsTheClosestPairAtDistanceOne)
{
    // Both as generic curves and with the library's own line; the circle centre (0, 2), r = 1.
    TestEllipse circle(1.0, 1.0, 0.0, 2.0 * M_PI, 0.0, DnGePoint3d(0.0, 2.0, 0.0));
    TestLine generic(DnGePoint3d(-3.0, 0.0, 0.0), DnGeVector3d(1.0, 0.0, 0.0), 0.0, 6.0);
    // The two flags bound the line at its start and at its end, so this one is a segment and the
    // next is unbounded.
    DnGeImpLinearEnt3d segment(DnGePoint3d(-3.0, 0.0, 0.0), DnGePoint3d(3.0, 0.0, 0.0), true, true);
    DnGeImpLinearEnt3d line(DnGePoint3d(-3.0, 0.0, 0.0), DnGeVector3d(1.0, 0.0, 0.0), false, false);
    const DnGeImpCurve3d* lines[] = {&generic, &segment, &line};
    for (const DnGeImpCurve3d* l : lines) {
        // Both call orders are tried. The first record belongs to the curve the method is called
        // on and the second to its argument, so the records swap places with the curves.
        for (int order = 0; order < 2; ++order) {
            DnGeImpPointOnCurve3d onLine, onCircle;
            if (order == 0)
                l->getClosestPointTo(circle, onLine, onCircle, gDnGeDefaultTol);
            else
                circle.getClosestPointTo(*l, onCircle, onLine, gDnGeDefaultTol);
            // The circle's lowest point is (0, 1), straight above (0, 0) on the line.
            EXPECT_NEAR(onLine.point().x, 0.0, 1e-9);
            EXPECT_NEAR(onLine.point().y, 0.0, 1e-12);
            EXPECT_NEAR(onCircle.point().x, 0.0, 1e-9);
            EXPECT_NEAR(onCircle.point().y, 1.0, 1e-9);
            EXPECT_NEAR(l->distanceTo(circle, gDnGeDefaultTol), 1.0, 1e-12);
        }
    }
}

TEST(GenericClosestPoint, TwoEllipsesAgreeWithADenseGrid)
{
    TestEllipse a(2.0, 1.0);
    TestEllipse b(1.5, 0.5, 0.0, 2.0 * M_PI, 0.0, DnGePoint3d(4.0, 1.0, 0.5));
    DnGeImpPointOnCurve3d pa, pb;
    a.getClosestPointTo(b, pa, pb, gDnGeDefaultTol);
    double best = 1e300;
    const int n = 2000;
    // Both loops stop before n because the parameter 2 pi would repeat the point at 0.
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            best = std::fmin(best, a.at(2 * M_PI * i / n).distanceTo(b.at(2 * M_PI * j / n)));
        }
    }
    // The grid can only overestimate the true minimum, so the solver may not exceed it by more
    // than rounding. The looser lower limit allows for the grid step of about 0.003.
    EXPECT_LE(pa.point().distanceTo(pb.point()), best + 1e-9);
    EXPECT_GE(pa.point().distanceTo(pb.point()), best - 1e-5);
}

TEST(GenericClosestPoint, QueryLeavesTheCallersLineAsItWas)
{
    TestEllipse circle(1.0, 1.0, 0.0, 2.0 * M_PI, 0.0, DnGePoint3d(0.0, 2.0, 0.0));
    DnGeImpLinearEnt3d segment(DnGePoint3d(-3.0, 0.0, 0.0), DnGePoint3d(3.0, 0.0, 0.0), true, true);
    // The record is attached and evaluated beforehand, so the query runs while something else
    // already refers to the segment.
    DnGeImpPointOnCurve3d watcher(&segment, 0.25);
    watcher.point();
    DnGeImpPointOnCurve3d onLine, onCircle;
    circle.getClosestPointTo(segment, onCircle, onLine, gDnGeDefaultTol);
    DnGeImpInterval interval;
    segment.getExtendedInterval(interval, false, false);
    // The segment must still be bounded to [0, 1]; a query that lifted the limits for its own use
    // and left them off would fail here.
    EXPECT_EQ(interval.lowerBound(), 0.0);
    EXPECT_EQ(interval.upperBound(), 1.0);
    EXPECT_TRUE(interval.isBounded());
}

TEST(GenericClosestPoint, BoundedLineAwayFromTheCurveAnswersItsNearerEnd)
{
    TestEllipse circle(1.0, 1.0);
    DnGeImpLinearEnt3d segment(DnGePoint3d(5.0, 0.0, 0.0), DnGePoint3d(9.0, 0.0, 0.0), true, true);
    DnGeImpPointOnCurve3d onCircle, onLine;
    circle.getClosestPointTo(segment, onCircle, onLine, gDnGeDefaultTol);
    EXPECT_EQ(onLine.parameter(), 0.0);
    // The circle passes (1, 0) at parameter 0 and again at 2 pi, so the point is checked and not
    // the parameter.
    EXPECT_NEAR(onCircle.point().x, 1.0, 1e-9);
    EXPECT_NEAR(onCircle.point().y, 0.0, 1e-9);
}

TEST(GenericClosestPoint, VeryFastLineIsRefinedAndAnswersOnTheGivenLine)
{
    TestEllipse circle(1.0, 1.0, 0.0, 2.0 * M_PI, 0.0, DnGePoint3d(0.3, 2.0, 0.0));
    // One unit of parameter covers 1e7 units of length, so the answer x = 0.3 lies at parameter
    // 3.3e-7 and an error of 1e-9 there would already shift the point by 0.01.
    DnGeImpLinearEnt3d fast(DnGePoint3d(-3.0, 0.0, 0.0), DnGeVector3d(1e7, 0.0, 0.0), true, true);
    DnGeImpPointOnCurve3d onCircle, onLine;
    circle.getClosestPointTo(fast, onCircle, onLine, gDnGeDefaultTol);
    // Whatever line the solver works on internally, the record must name the caller's own.
    EXPECT_EQ(onLine.curve(), &fast);
    EXPECT_NEAR(onLine.point().x, 0.3, 1e-7);
    EXPECT_NEAR(onCircle.point().distanceTo(onLine.point()), 1.0, 1e-9);
}

TEST(GenericClosestPoint, EndsOfARayAndASegment)
{
    DnGeImpLinearEnt3d ray(DnGePoint3d(0.0, 1.0, 0.0), DnGeVector3d(1.0, 0.0, 0.0), true, false);
    DnGeImpLinearEnt3d segment(DnGePoint3d(-2.0, 0.0, 0.0), DnGePoint3d(-1.0, 0.0, 0.0), true, true);
    DnGePoint3d p1, p2;
    double t1 = 0.0, t2 = 0.0;
    // The ray starts at (0, 1, 0) and runs away from the segment, so the closest pair joins two
    // ends: the ray's start at parameter 0 and the segment's end at parameter 1.
    ASSERT_TRUE(DnGeImpCurve3d::closestPointsAtEnds(ray, segment, p1, p2, t1, t2, gDnGeDefaultTol));
    EXPECT_TRUE(p1.isEqualTo(DnGePoint3d(0.0, 1.0, 0.0)));
    EXPECT_TRUE(p2.isEqualTo(DnGePoint3d(-1.0, 0.0, 0.0)));
    EXPECT_EQ(t1, 0.0);
    EXPECT_EQ(t2, 1.0);

    DnGeImpLinearEnt3d a(DnGePoint3d(), DnGeVector3d(1.0, 0.0, 0.0), false, false);
    DnGeImpLinearEnt3d b(DnGePoint3d(0.0, 1.0, 0.0), DnGeVector3d(0.0, 0.0, 1.0), false, false);
    // Two unbounded lines have no ends to offer, although their closest points lie only 1 apart.
    EXPECT_FALSE(DnGeImpCurve3d::closestPointsAtEnds(a, b, p1, p2, t1, t2, gDnGeDefaultTol));
}
