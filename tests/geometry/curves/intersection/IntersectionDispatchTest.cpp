/*
 * Checks what surrounds the search for crossings: shared stretches of two curves, the order in
 * which a pair's parameters come back, the plane two curves have in common, self-intersections of
 * offsets, and the trimming of curves and point lists to what was found. Pairs are passed to free
 * functions or to the curves' own methods, and the outcome is read from a results object or from
 * the changed curves. Expected values follow from simple segments, circles and ellipses.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "geometry/curves/arc/DnGeImpEllipArc3d.h"
#include "geometry/curves/base/DnGeCurveIntersect.h"
#include "geometry/curves/intersection/DnGeIntersectionConstants.h"
#include "geometry/kernel/DnGeImpLinearEnt3d.h"
#include "geometry/kernel/DnGeImpPlanarEnt.h"
#include "IntersectionTestCurves.h"

namespace {

const DnGeVector3d kZ(0, 0, 1);

// A segment in the plane z = 0 whose parameter grows from 0 at the first point to 1 at the second.
// The ranges expected below are fractions of its length.
DnGeImpLinearEnt3d segment(double x0, double y0, double x1, double y1)
{
    return DnGeImpLinearEnt3d(DnGePoint3d(x0, y0, 0), DnGePoint3d(x1, y1, 0), true, true);
}

} // namespace

TEST(IntersectionDispatch, OverlapsOfCoincidentSegmentsFollowTheEndCases)
{
    struct Case {
        const char* name;
        DnGeImpLinearEnt3d c0, c1;
        int overlaps, contacts;
        // Expected ranges of the shared stretch: lo0 and hi0 in the parameters of c0, lo1 and hi1
        // in those of c1.
        double lo0, hi0, lo1, hi1;
    };
    // In the reversed case the shared stretch is x from 1 to 2. On c0 that is 1/2 to 2/2. On c1,
    // which runs from 3 down to 1, x = 2 is at (3 - 2) / 2 = 0.5 and x = 1 is at 1, so the range
    // is still given in rising order.
    const Case cases[] = {
        // The same segment both ways: one overlap of both whole ranges, no contact.
        {"identical", segment(0, 0, 2, 0), segment(0, 0, 2, 0), 1, 0, 0, 1, 0, 1},
        // A short segment inside a longer one: the short one's whole range.
        {"contained", segment(1, 0, 2, 0), segment(0, 0, 4, 0), 1, 0, 0, 1, 0.25, 0.5},
        // Opposite directions: the c1 range is still the shared stretch.
        {"reversed", segment(0, 0, 2, 0), segment(3, 0, 1, 0), 1, 0, 0.5, 1, 0.5, 1},
    };
    for (const Case& c : cases) {
        DnGeCurveCurveIntResults r;
        EXPECT_TRUE(DnGeImpCurve3d::findOverlaps(c.c0, c.c1, r, gDnGeDefaultTol)) << c.name;
        // Has to stop the test on a mismatch, because overlap 0 is read just below.
        ASSERT_EQ(r.numOverlaps(), c.overlaps) << c.name;
        EXPECT_EQ(r.numIntersections(), c.contacts) << c.name;
        DnGeImpInterval i0, i1;
        DnGePoint3d p, q;
        bool same = false;
        r.getOverlap(0, i0, i1, p, q, same);
        EXPECT_NEAR(i0.lowerBound(), c.lo0, 1e-12) << c.name;
        EXPECT_NEAR(i0.upperBound(), c.hi0, 1e-12) << c.name;
        EXPECT_NEAR(i1.lowerBound(), c.lo1, 1e-12) << c.name;
        EXPECT_NEAR(i1.upperBound(), c.hi1, 1e-12) << c.name;
    }
    DnGeCurveCurveIntResults none;
    // Parallel segments one unit apart share nothing, so the call returns false and leaves the
    // results empty.
    EXPECT_FALSE(DnGeImpCurve3d::findOverlaps(segment(0, 0, 1, 0), segment(0, 1, 1, 1), none, gDnGeDefaultTol));
    EXPECT_EQ(none.numIntersections() + none.numOverlaps(), 0);
}

TEST(IntersectionDispatch, TwoArcsOfOneCircleTouchAtBothEndsWithoutOverlap)
{
    const DnGeVector3d x(1, 0, 0), y(0, 1, 0);
    // lower takes the angles from 0 to pi, the half with y >= 0, and upper takes pi to 2 pi. They
    // share only the points (1, 0, 0) and (-1, 0, 0).
    DnGeImpEllipArc3d lower(DnGePoint3d(), x, y, 1, 1, 0, M_PI);
    DnGeImpEllipArc3d upper(DnGePoint3d(), x, y, 1, 1, M_PI, 2 * M_PI);
    DnGeCurveCurveIntResults r;
    // True although there is no overlap: the two end contacts alone count as something found.
    EXPECT_TRUE(DnGeImpCurve3d::findOverlaps(lower, upper, r, gDnGeDefaultTol));
    EXPECT_EQ(r.numOverlaps(), 0);
    ASSERT_EQ(r.numIntersections(), 2);
    for (int i = 0; i < 2; ++i) {
        int k1 = 0, k2 = 0;
        r.getKinds(i, k1, k2);
        EXPECT_EQ(k1, kDnGeIntOverlapEndContact);
        EXPECT_EQ(k2, kDnGeIntOverlapEndContact);
        EXPECT_NEAR(std::fabs(r.pointAt(i).x), 1.0, 1e-12);
    }
}

TEST(IntersectionDispatch, GenericPairsComeBackInTheCallersOrder)
{
    // The full ellipses meet where x^2 = y^2 = 0.8, which is four points. The half from 0 to pi
    // keeps the two with y > 0.
    TestEllipse e1(2, 1);
    TestEllipse e2(1, 2, 0, M_PI); // the upper half of the turned ellipse
    DnGeCurveCurveIntResults ab, ba;
    EXPECT_TRUE(e1.intersectWith(e2, kZ, ab, gDnGeDefaultTol));
    EXPECT_TRUE(e2.intersectWith(e1, kZ, ba, gDnGeDefaultTol));
    // Whatever order the pair was worked on in, the results must not come back marked as swapped.
    EXPECT_FALSE(ab.isSwapped());
    ASSERT_EQ(ab.numIntersections(), 2);
    ASSERT_EQ(ba.numIntersections(), 2);
    for (int i = 0; i < 2; ++i) {
        double s = 0, t = 0;
        ab.getParams(i, s, t);
        // Evaluating each curve at its own parameter shows which curve a parameter belongs to. For
        // ab the first one is e1's, for ba it is e2's, so an exchanged pair would miss the point.
        EXPECT_LT(e1.at(s).distanceTo(ab.pointAt(i)), 1e-9);
        EXPECT_LT(e2.at(t).distanceTo(ab.pointAt(i)), 1e-9);
        EXPECT_GE(t, 0.0);
        EXPECT_LE(t, M_PI);
        ba.getParams(i, s, t);
        EXPECT_LT(e2.at(s).distanceTo(ba.pointAt(i)), 1e-9);
        EXPECT_LT(e1.at(t).distanceTo(ba.pointAt(i)), 1e-9);
    }
}

TEST(IntersectionDispatch, CommonPlaneOfLinesUsesTheNormalisedSkewDistance)
{
    DnGeImpPlanarEnt plane;
    // Nearly parallel lines 1e-8 apart: |w . n| is tiny only because |n| is.
    DnGeImpLinearEnt3d a(DnGePoint3d(0, 0, 0), DnGeVector3d(1, 0, 0), false, false);
    // The cross product n of the directions is (0, 0, 1e-7) and w, from one line to the other, is
    // (0, 0, 1e-8). Their product is only 1e-15, but divided by |n| it gives the real distance
    // 1e-8, which is too far for a common plane.
    DnGeImpLinearEnt3d b(DnGePoint3d(0, 0, 1e-8), DnGeVector3d(1, 1e-7, 0), false, false);
    EXPECT_FALSE(commonPlane(a, b, plane, gDnGeDefaultTol));
    // Crossing lines share the plane through both.
    DnGeImpLinearEnt3d c(DnGePoint3d(0, -1, 0), DnGeVector3d(0, 1, 0), false, false);
    ASSERT_TRUE(commonPlane(a, c, plane, gDnGeDefaultTol));
    EXPECT_TRUE(plane.normal().isParallelTo(kZ));
    // Distinct parallel lines: the plane through both, normal w x d0.
    DnGeImpLinearEnt3d d(DnGePoint3d(0, 0, 3), DnGeVector3d(2, 0, 0), false, false);
    ASSERT_TRUE(commonPlane(a, d, plane, gDnGeDefaultTol));
    EXPECT_TRUE(plane.normal().isParallelTo(DnGeVector3d(0, 1, 0)));
    // A circle and a line in its plane; a line that leaves it.
    TestEllipse circle(1, 1);
    ASSERT_TRUE(commonPlane(circle, a, plane, gDnGeDefaultTol));
    EXPECT_TRUE(plane.normal().isParallelTo(kZ));
    // Goes through the circle's centre but leaves its plane at once, so meeting the plane in one
    // point is not enough.
    DnGeImpLinearEnt3d up(DnGePoint3d(0, 0, 0), DnGeVector3d(0, 0, 1), false, false);
    EXPECT_FALSE(commonPlane(circle, up, plane, gDnGeDefaultTol));
}

TEST(IntersectionDispatch, OffsetSelfIntersectionsNeverReportTheClosingJoint)
{
    // A circle closes on itself but never crosses itself; neither does its offset.
    TestEllipse circle(1, 1);
    DnGeCurveCurveIntResults r;
    EXPECT_FALSE(circle.getOffsetSelfIntersections(r, kZ, 0.0, gDnGeDefaultTol));
    EXPECT_EQ(r.numIntersections(), 0);
    // The ellipse (2, 1) offset inwards by 0.8 (towards the left of its run about +z) crosses
    // itself on the major axis; outwards it stays simple.
    TestEllipse ellipse(2, 1);
    // The ellipse runs counterclockwise about +z, so its left is the inside and a negative
    // distance goes outwards, away from the centres of curvature, where no fold can form.
    EXPECT_FALSE(ellipse.getOffsetSelfIntersections(r, kZ, -0.8, gDnGeDefaultTol));
    // The smallest radius of curvature is 0.5, at (+-2, 0). The distance 0.8 is larger, so the
    // offset folds there and crosses itself once near each end of the major axis.
    EXPECT_TRUE(ellipse.getOffsetSelfIntersections(r, kZ, 0.8, gDnGeDefaultTol));
    ASSERT_EQ(r.numIntersections(), 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_NEAR(std::fabs(r.pointAt(i).x), 1.039230484541326, 1e-9);
        EXPECT_NEAR(r.pointAt(i).y, 0.0, 1e-9);
    }
}

TEST(IntersectionDispatch, JoinAtIntersectionMovesBothEndsToTheCrossing)
{
    // The segments cross at (1, 0), which is parameter 1 / 2 on c0 and (0 + 1) / 4 = 0.25 on c1.
    // Both curves are changed in place: c0 then ends at the crossing and c1 begins there.
    DnGeImpLinearEnt3d c0 = segment(0, 0, 2, 0);
    DnGeImpLinearEnt3d c1 = segment(1, -1, 1, 3);
    EXPECT_TRUE(joinAtIntersection(c0, c1, 0.0, 1.0, kZ, gDnGeDefaultTol));
    DnGeImpInterval i0, i1;
    c0.getExtendedInterval(i0, false, false);
    c1.getExtendedInterval(i1, false, false);
    EXPECT_NEAR(i0.upperBound(), 0.5, 1e-12);
    EXPECT_NEAR(i1.lowerBound(), 0.25, 1e-12);
    // Segments that never meet keep their ends.
    DnGeImpLinearEnt3d far0 = segment(0, 0, 1, 0), far1 = segment(0, 1, 1, 2);
    // The lines that carry them meet at (-1, 0), before the start of both segments, so there is no
    // crossing to move the ends to.
    EXPECT_FALSE(joinAtIntersection(far0, far1, 0.0, 1.0, kZ, gDnGeDefaultTol));
}

TEST(IntersectionDispatch, KeepPointsWithinIntervalsDropsPairsOutsideEitherCurve)
{
    DnGeImpLinearEnt3d a = segment(0, 0, 2, 0), b = segment(0, 0, 1, 0);
    // Entries with the same index form a pair, so both lists have to shrink together.
    DnGeArray<DnGePoint3d> pts1, pts2;
    // 0.5 lies on both segments, 1.5 on a but beyond the end of b, and 3.0 beyond both.
    for (double x : {0.5, 1.5, 3.0}) {
        pts1.append(DnGePoint3d(x, 0, 0));
        pts2.append(DnGePoint3d(x, 0, 0));
    }
    int count = 3;
    // count goes in as the number of pairs and comes back as the number kept. The arrays are
    // shortened to match.
    keepPointsWithinIntervals(a, b, count, pts1, pts2, gDnGeDefaultTol);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(pts1.length(), 1);
    EXPECT_EQ(pts2.length(), 1);
    EXPECT_NEAR(pts1[0].x, 0.5, 1e-15);
    // The overload with a single list holds each point against both curves, so 1.5 is dropped
    // again for being off b.
    DnGeArray<DnGePoint3d> shared = pts1;
    shared.append(DnGePoint3d(1.5, 0, 0));
    // The call above left count at 1, so it has to be set to the new list's length before it is
    // reused.
    count = 2;
    keepPointsWithinIntervals(a, b, count, shared, gDnGeDefaultTol);
    EXPECT_EQ(count, 1);
}
