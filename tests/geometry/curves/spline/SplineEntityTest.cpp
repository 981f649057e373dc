/*
 * Tests what the spline base class does for its derived curves: knot range, trimming, periodicity,
 * equality, cached shape answers, reversal, notification, degenerate forms and sampling. A minimal
 * derived spline supplies knots of any degree where no real evaluation is needed, and polylines
 * serve where points on the curve matter. A linked point that counts its callbacks shows which
 * changes a curve announces, and how. Several tests change a curve after querying it, because an
 * answer kept from before the change would then be wrong.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>

#include "geometry/curves/polyline/DnGeImpPolyline3d.h"
#include "geometry/curves/spline/DnGeImpSplineEnt3d.h"
#include "geometry/kernel/DnGeCurveEvalRecord.h"
#include "geometry/kernel/DnGeImpLinearEnt3d.h"
#include "geometry/kernel/DnGeImpPlanarEnt.h"
#include "geometry/kernel/DnGeImpPointOnCurve3d.h"
#include "geometry/kernel/DnGeMatrix3d.h"

namespace {

// A spline of any degree whose knots and control points the test sets; it evaluates to its
// first control point (the spline base never needs more of it here).
class TestSpline : public DnGeImpSplineEnt3d {
public:
    // The knots are taken as given and the control points are spaced one unit apart along x.
    TestSpline(int degree, std::initializer_list<double> knots, int numPoints, bool periodic = false) : m_degree(degree)
    {
        for (double k : knots)
            knotVector().append(k);
        for (int i = 0; i < numPoints; ++i)
            controlPointArray().append(DnGePoint3d(i, 0, 0));
        if (periodic)
            setPeriodicFlag();
        // Comes last because the interval is taken from the knots, which have to be in place by
        // then.
        resetInterval();
    }
    int type(bool) const override { return 999; }
    TestSpline* copy(const DnGeImpObject*) const override { return new TestSpline(*this); }
    TestSpline* copy() const override { return new TestSpline(*this); }
    DnGeImpEntity3d* project(const DnGeImpPlanarEnt&, const DnGeVector3d&, const DnGeTol&) const override
    {
        return nullptr;
    }
    void getSplitCurves(double, DnGeImpCurve3d*& a, DnGeImpCurve3d*& b) const override { a = b = nullptr; }
    void evaluate(int, DnGeCurveEvalRecord& record) const override { record.setPoint(controlPointAt(0)); }
    int degree() const override { return m_degree; }
    bool isPolyline() const override { return false; }
    bool rebuildKnots() override { return false; }

private:
    int m_degree;
};

DnGeArray<DnGePoint3d> pointsOf(std::initializer_list<DnGePoint3d> points)
{
    DnGeArray<DnGePoint3d> out;
    for (const DnGePoint3d& p : points)
        out.append(p);
    return out;
}

// Counts the domain changes and modifications a curve sends to a linked point.
struct Watcher : DnGeImpPointOnCurve3d {
    explicit Watcher(const DnGeImpCurve3d* c) : DnGeImpPointOnCurve3d(c) {}
    // The change is counted and then passed on, so the point still reacts to it as usual.
    void linkedObjectModified(DnGeLink* link) override
    {
        ++modified;
        DnGeImpPointOnCurve3d::linkedObjectModified(link);
    }
    // Only counted: the base class's own reaction is left out.
    void linkedObjectDomainChanged(DnGeLink*) override { ++domain; }
    int modified = 0;
    int domain = 0;
};

} // namespace

TEST(SplineEntity, ClampedQuadraticHasItsKnotRangeAndContinuity)
{
    const TestSpline s(2, {0, 0, 0, 1, 2, 3, 3, 3}, 5);
    EXPECT_EQ(s.order(), 3);
    EXPECT_EQ(s.knotRangeStart(), 0.0);
    EXPECT_EQ(s.knotRangeEnd(), 3.0);
    // Continuity is the degree less the multiplicity: 2 - 1 = 1 at the single knot, and 2 - 3 = -1
    // at the triple end knot.
    EXPECT_EQ(s.continuityAtKnot(3, gDnGeDefaultTol), 1);
    EXPECT_EQ(s.continuityAtKnot(0, gDnGeDefaultTol), -1);
    // The scaled knot tolerance is not left behind.
    EXPECT_EQ(s.knots().tolerance(), gDnGeKnotTol);
    EXPECT_EQ(s.startParam(), 0.0);
    EXPECT_EQ(s.endParam(), 3.0);
    EXPECT_TRUE(s.isKindOf(39, false));
    EXPECT_TRUE(s.isKindOf(15, false));
}

TEST(SplineEntity, TrimmingAPeriodicSplineMakesItNonPeriodicForGood)
{
    TestSpline s(2, {0, 1, 2, 3, 4}, 2, true);
    EXPECT_EQ(s.knotRangeStart(), 0.0);
    EXPECT_EQ(s.knotRangeEnd(), 4.0);
    double period = 0.0;
    ASSERT_TRUE(s.isPeriodic(period, true));
    EXPECT_EQ(period, 4.0);
    // An interval that covers the whole period trims nothing and leaves the spline periodic.
    s.setInterval(DnGeImpInterval(0.0, 4.0), true);
    EXPECT_TRUE(s.isPeriodic(period, true));
    s.setInterval(DnGeImpInterval(1.0, 2.0), true);
    EXPECT_FALSE(s.isPeriodic(period, true));
    // Resetting widens the interval again but does not bring periodicity back.
    s.resetInterval();
    EXPECT_FALSE(s.isPeriodic(period, true));
}

// The two flags open the lower and the upper end separately. With both off the trimmed interval
// itself comes back.
TEST(SplineEntity, ExtendedIntervalOfATrimmedSplineReachesTheKnotRange)
{
    TestSpline s(2, {0, 0, 0, 1, 2, 3, 3, 3}, 5);
    s.setInterval(DnGeImpInterval(1.0, 2.0), false);
    DnGeImpInterval both;
    s.getExtendedInterval(both, true, true);
    EXPECT_EQ(both.lowerBound(), 0.0);
    EXPECT_EQ(both.upperBound(), 3.0);
    DnGeImpInterval forward;
    s.getExtendedInterval(forward, false, true);
    EXPECT_EQ(forward.lowerBound(), 1.0);
    EXPECT_EQ(forward.upperBound(), 3.0);
    DnGeImpInterval own;
    s.getExtendedInterval(own, false, false);
    EXPECT_EQ(own.lowerBound(), 1.0);
    EXPECT_EQ(own.upperBound(), 2.0);
}

// Knots 1e-12 apart count as the same inside a knot vector, whose tolerance is near 1e-9, but not
// when two splines are compared. The tolerance passed in does not loosen this.
TEST(SplineEntity, EqualityNeedsKnotsEqualWithin1e16)
{
    const DnGeImpPolyline3d a(pointsOf({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}));
    TestSpline s1(1, {0, 1, 2}, 3);
    TestSpline s2(1, {0, 1 + 1e-12, 2}, 3);
    TestSpline s3(1, {0, 1, 2}, 3);
    EXPECT_FALSE(s1.isEqualTo(s2, gDnGeDefaultTol));
    EXPECT_TRUE(s1.isEqualTo(s3, gDnGeDefaultTol));
    // With equal knots the control points still decide.
    s3.setControlPointAt(2, DnGePoint3d(5, 0, 0));
    EXPECT_FALSE(s1.isEqualTo(s3, gDnGeDefaultTol));
    EXPECT_FALSE(s1.isEqualTo(a, gDnGeDefaultTol));
}

// Repeated calls must agree whether the answer is worked out or comes from the cache, and moving a
// control point must make a cached answer invalid in both directions.
TEST(SplineEntity, ColinearAnswerFollowsTheControlPoints)
{
    DnGeImpPolyline3d p(pointsOf({{0, 0, 0}, {1, 1, 0}, {2, 2, 0}, {3, 3, 0}}));
    DnGeImpLinearEnt3d line;
    for (int call = 0; call < 3; ++call)
        EXPECT_TRUE(p.isLinear(line, gDnGeDefaultTol));
    // The line may run either way along the points, so only the size of the dot product is
    // checked.
    EXPECT_NEAR(std::fabs(line.direction().dotProduct(DnGeVector3d(1, 1, 0).normal())), 1.0, 1e-12);
    p.setControlPointAt(2, DnGePoint3d(2, 2.5, 0));
    EXPECT_FALSE(p.isLinear(line, gDnGeDefaultTol));
    // A cached "no" does not hold for a tolerance that admits the moved point.
    EXPECT_TRUE(p.isLinear(line, DnGeTol(1.0, 1e-12)));
    p.setControlPointAt(2, DnGePoint3d(2, 2, 0));
    EXPECT_TRUE(p.isLinear(line, gDnGeDefaultTol));
}

TEST(SplineEntity, PlanarAnswerFollowsTheControlPoints)
{
    DnGeImpPolyline3d p(pointsOf({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}));
    DnGeImpPlanarEnt plane;
    EXPECT_TRUE(p.isPlanar(plane, gDnGeDefaultTol));
    EXPECT_NEAR(std::fabs(plane.normal().z), 1.0, 1e-12);
    // Lifting one corner of the square by 1 takes it out of the plane of the other three, so the
    // earlier yes may not be repeated.
    p.setControlPointAt(3, DnGePoint3d(0, 1, 1));
    EXPECT_FALSE(p.isPlanar(plane, gDnGeDefaultTol));
    // Without points there is nothing to fit, and both questions are answered no.
    DnGeImpPolyline3d empty;
    EXPECT_FALSE(empty.isPlanar(plane, gDnGeDefaultTol));
    DnGeImpLinearEnt3d line;
    EXPECT_FALSE(empty.isLinear(line, gDnGeDefaultTol));
}

// The knots 0, 1, 4 become 0, 3, 4 and the vertex order turns round. The interval stays at [0.5,
// 2] and is not mirrored to [2, 3.5], so after the call it covers a different part of the curve.
TEST(SplineEntity, ReverseParamMirrorsKnotsAndReversesPointsButKeepsTheInterval)
{
    DnGeImpPolyline3d p(pointsOf({{0, 0, 0}, {1, 0, 0}, {1, 3, 0}}));
    p.setInterval(DnGeImpInterval(0.5, 2.0), false);
    Watcher w(&p);
    p.reverseParam();
    // The whole reversal is announced once, although both knots and points change.
    EXPECT_EQ(w.modified, 1);
    EXPECT_EQ(p.knotAt(1), 3.0);
    EXPECT_EQ(p.controlPointAt(0).y, 3.0);
    EXPECT_EQ(p.startParam(), 0.5);
    EXPECT_EQ(p.endParam(), 2.0);
}

TEST(SplineEntity, SetIntervalNotifiesADomainChangeOnlyWhenAsked)
{
    DnGeImpPolyline3d p(pointsOf({{0, 0, 0}, {1, 0, 0}}));
    Watcher w(&p);
    p.setInterval(DnGeImpInterval(0.0, 0.5), false);
    EXPECT_EQ(w.domain, 0);
    p.setInterval(DnGeImpInterval(0.0, 0.7), true);
    EXPECT_EQ(w.domain, 1);
    // Resetting has no flag to silence it: it notifies too, and returns the end to the last knot.
    p.resetInterval();
    EXPECT_EQ(w.domain, 2);
    EXPECT_EQ(p.endParam(), 1.0);
}

TEST(SplineEntity, TransformAndTranslateMoveTheControlPointsAndNotify)
{
    DnGeImpPolyline3d p(pointsOf({{0, 0, 0}, {1, 0, 0}}));
    Watcher w(&p);
    p.translateBy(DnGeVector3d(0, 0, 2));
    EXPECT_EQ(p.controlPointAt(1).z, 2.0);
    p.transformBy(DnGeMatrix3d::scaling(2.0));
    EXPECT_EQ(p.controlPointAt(1).x, 2.0);
    EXPECT_EQ(p.controlPointAt(1).z, 4.0);
    EXPECT_EQ(w.modified, 2); // transformations reach a point as modifications
    // The segment is now 2 long but its knot is still 1. Transforming leaves the knots alone, so
    // parameters held elsewhere keep their meaning, and the knots no longer equal the chord
    // lengths.
    EXPECT_EQ(p.knotAt(1), 1.0);
}

TEST(SplineEntity, DegenerateFormsOfASpline)
{
    DnGeImpPolyline3d empty;
    DnGeImpEntity3d* e = nullptr;
    ASSERT_TRUE(empty.isDegenerate(e, gDnGeDefaultTol));
    // The degenerate form is a new object that the caller deletes.
    EXPECT_EQ(e->type(false), 40);
    delete e;

    // A stationary knot: the spline degenerates into a copy.
    DnGeImpPolyline3d repeated(pointsOf({{1, 0, 0}, {1, 0, 0}}));
    int code = 0;
    EXPECT_TRUE(repeated.isDegenerate(code, gDnGeDefaultTol));
    EXPECT_EQ(code, 40);

    // An interval that has shrunk to a point gives a position.
    DnGeImpPolyline3d shrunk(pointsOf({{0, 0, 0}, {10, 0, 0}}));
    // Parameter 4 on a segment 10 long is the point (4, 0, 0), so that is where the position must
    // lie.
    shrunk.setInterval(DnGeImpInterval(4.0, 4.0), false);
    ASSERT_TRUE(shrunk.isDegenerate(e, gDnGeDefaultTol));
    EXPECT_EQ(e->type(false), 5);
    EXPECT_TRUE(e->isOn(DnGePoint3d(4, 0, 0), gDnGeDefaultTol));
    delete e;

    const DnGeImpPolyline3d fine(pointsOf({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}));
    // The pointer still holds the address deleted above, so null afterwards shows that the call
    // clears it when the curve is not degenerate.
    EXPECT_FALSE(fine.isDegenerate(e, gDnGeDefaultTol));
    EXPECT_EQ(e, nullptr);
}

TEST(SplineEntity, ClosedWhenTheEndsMeet)
{
    // The first vertex is repeated at the end; without it the outline would count as open.
    const DnGeImpPolyline3d square(pointsOf({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 0}}));
    EXPECT_TRUE(square.isClosed());
    const DnGeImpPolyline3d open(pointsOf({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}));
    EXPECT_FALSE(open.isClosed());
}

TEST(SplineEntity, DegreeOneSamplesStayWithinTheRange)
{
    const DnGeImpPolyline3d p(pointsOf({{0, 0, 0}, {3, 0, 0}, {3, 4, 0}, {0, 4, 0}})); // knots 0 3 7 10
    DnGeImpPointOnCurve3d poc;
    DnGeArray<DnGePoint3d> points;
    DnGeArray<double> params;
    DnGeArray<DnGeVector3d> d1;
    DnGeArray<DnGeVector3d> d2;
    // A straight span needs no samples inside it, so the result is the two ends of the range and
    // the vertex at knot 3 between them.
    p.getSamplePoints(1.0, 5.0, 0.01, poc, points, params, &d1, &d2);
    ASSERT_EQ(points.length(), 3);
    EXPECT_EQ(params[0], 1.0);
    EXPECT_EQ(params[1], 3.0);
    EXPECT_EQ(params[2], 5.0);
    EXPECT_TRUE(points[2].isEqualTo(DnGePoint3d(3, 2, 0)));
    // At a vertex the derivative is that of the segment that begins there, which runs along y.
    EXPECT_TRUE(d1[1].isEqualTo(DnGeVector3d(0, 1, 0)));
    EXPECT_EQ(d2.length(), 3);

    // Over the full range the ends coincide with the first and last knots and must not be listed
    // twice. Null derivative arrays mean that none are wanted.
    p.getSamplePoints(0.0, 10.0, 0.01, poc, points, params, nullptr, nullptr);
    ASSERT_EQ(points.length(), 4);
    EXPECT_EQ(params[3], 10.0);
    EXPECT_TRUE(points[3].isEqualTo(DnGePoint3d(0, 4, 0)));
}
