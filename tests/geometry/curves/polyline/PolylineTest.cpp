/*
 * Checks a polyline's own geometry on small shapes whose answers can be worked out by hand. Most
 * tests start from the same corner of two segments, whose knots are the running chord lengths, so
 * a parameter there is also the distance travelled along the curve. Evaluation, point lookup,
 * splitting, projection and bounds are all judged against that scale. Shapes with repeated, single
 * or no vertices, or with no knots yet, must still give finite answers.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <memory>

#include "geometry/curves/polyline/DnGeImpPolyline3d.h"
#include "geometry/kernel/DnGeImpBoundBlock3d.h"
#include "geometry/kernel/DnGeImpPlanarEnt.h"
#include "geometry/kernel/DnGeImpPointOnCurve3d.h"
#include "geometry/kernel/DnGeMatrix3d.h"

namespace {

DnGeArray<DnGePoint3d> pointsOf(std::initializer_list<DnGePoint3d> points)
{
    DnGeArray<DnGePoint3d> out;
    for (const DnGePoint3d& p : points)
        out.append(p);
    return out;
}

// (0,0,0), (3,0,0), (3,4,0): knots 0, 3, 7.
DnGeImpPolyline3d corner() { return DnGeImpPolyline3d(pointsOf({{0, 0, 0}, {3, 0, 0}, {3, 4, 0}})); }

// The assertions return only from this helper, so a calling test carries on after a failure. The
// type is checked before the cast because the cast itself checks nothing.
void expectVertices(const DnGeImpCurve3d* curve, std::initializer_list<DnGePoint3d> expected)
{
    ASSERT_NE(curve, nullptr);
    ASSERT_TRUE(curve->isKindOf(40, false));
    const auto* p = static_cast<const DnGeImpPolyline3d*>(curve);
    ASSERT_EQ(p->numControlPoints(), static_cast<int>(expected.size()));
    int i = 0;
    for (const DnGePoint3d& q : expected)
        EXPECT_TRUE(p->controlPointAt(i++).isEqualTo(q)) << "vertex " << i - 1;
}

} // namespace

// The segments are 3 and 4 long, so the knots are 0, 3 and 3 + 4 = 7.
TEST(Polyline, ChordLengthKnotsAndLinearEvaluation)
{
    const DnGeImpPolyline3d p = corner();
    ASSERT_EQ(p.numKnots(), 3);
    EXPECT_EQ(p.knotAt(0), 0.0);
    EXPECT_EQ(p.knotAt(1), 3.0);
    EXPECT_EQ(p.knotAt(2), 7.0);
    DnGeArray<DnGeVector3d> derivs;
    // Parameter 5 lies in the span [3, 7], halfway along the second segment, hence (3, 2, 0).
    // Dividing the chord by its own length makes the first derivative a unit vector.
    const DnGePoint3d at5 = p.evalPoint(5.0, 3, derivs);
    EXPECT_TRUE(at5.isEqualTo(DnGePoint3d(3, 2, 0)));
    // The list starts with the first derivative, not with the point, and holds as many entries as
    // were asked for. Those above the first are zero on a straight span.
    ASSERT_EQ(derivs.length(), 3);
    EXPECT_TRUE(derivs[0].isEqualTo(DnGeVector3d(0, 1, 0)));
    EXPECT_TRUE(derivs[1].isZeroLength());
    // Through a point on the curve, as every generic body evaluates.
    DnGeImpPointOnCurve3d poc(&p, 1.5);
    EXPECT_TRUE(poc.point().isEqualTo(DnGePoint3d(1.5, 0, 0)));
    EXPECT_TRUE(poc.deriv(1).isEqualTo(DnGeVector3d(1, 0, 0)));
    EXPECT_EQ(p.degree(), 1);
    // The order here equals the degree, unlike that of a general spline, where a quadratic answers
    // 3.
    EXPECT_EQ(p.order(), 1);
    // Only position is continuous across a vertex.
    EXPECT_EQ(p.continuityAtKnot(1, gDnGeDefaultTol), 0);
}

// A point off the polyline is answered with -1, which cannot be confused with a parameter because
// the knots start at 0.
TEST(Polyline, ParameterOfPointsOnAndOffThePolyline)
{
    const DnGeImpPolyline3d p = corner();
    struct Case {
        DnGePoint3d point;
        double param;
    };
    // The cases include the vertex (3, 0, 0), shared by both segments; a point just past the end,
    // which is not pulled back onto it; and a point 1e-11 off the line, which the tolerance still
    // accepts.
    const Case cases[] = {
        {{3, 2, 0}, 5.0}, {{1, 1, 0}, -1.0},   {{3, 0, 0}, 3.0},       {{0, 0, 0}, 0.0},
        {{3, 4, 0}, 7.0}, {{3, 4.1, 0}, -1.0}, {{1.5, 0, 1e-11}, 1.5},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(p.paramOf(c.point, gDnGeDefaultTol), c.param);
    EXPECT_TRUE(p.isOn(DnGePoint3d(3, 2, 0), gDnGeDefaultTol));
    EXPECT_FALSE(p.isOn(DnGePoint3d(1, 1, 0), gDnGeDefaultTol));
}

TEST(Polyline, ParameterIsOnOnlyWithinTheKnotsAndTolerance)
{
    const DnGeImpPolyline3d p = corner();
    // One tolerance beyond either end is still on the curve; three tolerances are not.
    const double e = gDnGeDefaultTol.equalPoint();
    EXPECT_TRUE(p.isOn(-e, gDnGeDefaultTol));
    EXPECT_TRUE(p.isOn(7.0 + e, gDnGeDefaultTol));
    EXPECT_FALSE(p.isOn(-3 * e, gDnGeDefaultTol));
    EXPECT_FALSE(p.isOn(7.0 + 1e-6, gDnGeDefaultTol));
}

// Trimming to [1, 2] does not move the end points: they come from the vertices, not from
// evaluating at the interval's bounds.
TEST(Polyline, EndPointsAreTheEndVerticesWhateverTheInterval)
{
    DnGeImpPolyline3d p = corner();
    p.setInterval(DnGeImpInterval(1.0, 2.0), true);
    EXPECT_TRUE(p.startPoint().isEqualTo(DnGePoint3d(0, 0, 0)));
    EXPECT_TRUE(p.endPoint().isEqualTo(DnGePoint3d(3, 4, 0)));
}

TEST(Polyline, SplitGivesTwoPolylinesMeetingAtTheSplitPoint)
{
    const DnGeImpPolyline3d p = corner();
    DnGeImpCurve3d* a = nullptr;
    DnGeImpCurve3d* b = nullptr;
    p.getSplitCurves(5.0, a, b);
    // The pieces are new objects that the caller has to delete.
    std::unique_ptr<DnGeImpCurve3d> first(a), second(b);
    expectVertices(a, {{0, 0, 0}, {3, 0, 0}, {3, 2, 0}});
    expectVertices(b, {{3, 2, 0}, {3, 4, 0}});
    // The pieces keep this polyline's parameters, so they evaluate where it does.
    DnGeArray<DnGeVector3d> d;
    // The first piece has knots 0, 3, 5 and the second 5, 7. Restarting the second at 0 would
    // shift each of its points against the whole curve.
    for (double t : {0.0, 2.0, 4.0, 5.0})
        EXPECT_TRUE(a->evalPoint(t, 0, d).isEqualTo(p.evalPoint(t, 0, d))) << t;
    for (double t : {5.0, 6.0, 7.0})
        EXPECT_TRUE(b->evalPoint(t, 0, d).isEqualTo(p.evalPoint(t, 0, d))) << t;
    DnGeImpInterval ia;
    DnGeImpInterval ib;
    a->getExtendedInterval(ia, false, false);
    b->getExtendedInterval(ib, false, false);
    EXPECT_EQ(ia.upperBound(), 5.0);
    EXPECT_EQ(ib.lowerBound(), 5.0);
    EXPECT_EQ(ib.upperBound(), 7.0);
}

// Adding the split point as well as the vertex would leave one piece with a zero-length span.
TEST(Polyline, SplitAtAVertexDoesNotRepeatIt)
{
    const DnGeImpPolyline3d p = corner();
    DnGeImpCurve3d* a = nullptr;
    DnGeImpCurve3d* b = nullptr;
    p.getSplitCurves(3.0, a, b);
    std::unique_ptr<DnGeImpCurve3d> first(a), second(b);
    expectVertices(a, {{0, 0, 0}, {3, 0, 0}});
    expectVertices(b, {{3, 0, 0}, {3, 4, 0}});
}

TEST(Polyline, SplitOutsideTheKnotsOrOfAPolylineWithoutASegmentGivesNothing)
{
    // The outputs start as non-null junk that is never dereferenced, so finding null after the
    // first call proves that a failed split writes both.
    DnGeImpCurve3d* a = reinterpret_cast<DnGeImpCurve3d*>(1);
    DnGeImpCurve3d* b = a;
    corner().getSplitCurves(9.0, a, b);
    EXPECT_EQ(a, nullptr);
    EXPECT_EQ(b, nullptr);
    DnGeImpPolyline3d single(pointsOf({{1, 1, 1}}));
    single.getSplitCurves(0.0, a, b);
    EXPECT_EQ(a, nullptr);
    DnGeImpPolyline3d().getSplitCurves(0.0, a, b);
    EXPECT_EQ(b, nullptr);
}

// The knots of the first shape are 0, 0, 1. Parameter 0 touches the empty span, where
// interpolating would divide zero by zero.
TEST(Polyline, DegenerateShapesEvaluateToFiniteValues)
{
    DnGeArray<DnGeVector3d> d;
    // Repeated vertex: a zero-length span.
    const DnGeImpPolyline3d repeated(pointsOf({{1, 0, 0}, {1, 0, 0}, {2, 0, 0}}));
    const DnGePoint3d p = repeated.evalPoint(0.0, 1, d);
    EXPECT_TRUE(p.isEqualTo(DnGePoint3d(1, 0, 0)));
    EXPECT_TRUE(std::isfinite(d[0].x));
    // With a single vertex the parameter does not matter: the vertex is the answer and the
    // derivative is zero.
    const DnGeImpPolyline3d single(pointsOf({{4, 5, 6}}));
    EXPECT_TRUE(single.evalPoint(3.0, 1, d).isEqualTo(DnGePoint3d(4, 5, 6)));
    EXPECT_TRUE(d[0].isZeroLength());
    // Vertices without knots (before rebuildKnots).
    DnGeImpPolyline3d bare;
    // appendVertex adds no knot, so there is no span to look up yet and the first vertex answers.
    // With no vertices at all the origin does.
    bare.appendVertex(DnGePoint3d(1, 2, 3));
    bare.appendVertex(DnGePoint3d(2, 2, 3));
    EXPECT_TRUE(bare.evalPoint(0.5, 1, d).isEqualTo(DnGePoint3d(1, 2, 3)));
    EXPECT_TRUE(DnGeImpPolyline3d().evalPoint(0.5, 1, d).isEqualTo(DnGePoint3d::kOrigin));
}

TEST(Polyline, ProjectedClosestPointAcrossTheViewingDirection)
{
    const DnGeImpPolyline3d p = corner();
    DnGeImpPointOnCurve3d poc;
    // Seen along z, the point is (5, 2) and the nearest place is (3, 2) on the second segment, at
    // 3 + 2 = 5. The height of 9 plays no part, and the result stays on the curve.
    p.getProjClosestPointTo(DnGePoint3d(5, 2, 9), DnGeVector3d(0, 0, 1), poc, gDnGeDefaultTol);
    EXPECT_EQ(poc.curve(), &p);
    EXPECT_DOUBLE_EQ(poc.parameter(), 5.0);
    EXPECT_TRUE(poc.point().isEqualTo(DnGePoint3d(3, 2, 0)));
    // A segment along the viewing direction is judged by its vertices, not by 0/0.
    const DnGeImpPolyline3d upright(pointsOf({{0, 0, 0}, {0, 0, 5}, {4, 0, 5}}));
    // The first segment shrinks to a point in this view. The second runs along x at height 5 and
    // passes the point at x = 0.1, nearer than either end of the upright one.
    upright.getProjClosestPointTo(DnGePoint3d(0.1, 3, 1), DnGeVector3d(0, 0, 1), poc, gDnGeDefaultTol);
    EXPECT_TRUE(std::isfinite(poc.parameter()));
    EXPECT_NEAR(poc.point().x, 0.1, 1e-12);
    EXPECT_NEAR(poc.point().z, 5.0, 1e-12);
    const DnGeImpPolyline3d single(pointsOf({{4, 5, 6}}));
    single.getProjClosestPointTo(DnGePoint3d(0, 0, 0), DnGeVector3d(0, 0, 1), poc, gDnGeDefaultTol);
    EXPECT_TRUE(poc.point().isEqualTo(DnGePoint3d(4, 5, 6)));
    EXPECT_EQ(poc.parameter(), 0.0);
}

// The last argument chooses between a box along the axes and a block oriented to the vertices.
TEST(Polyline, BoundBlockBoxOrPrincipalBlockEnlargedBy1e8)
{
    const DnGeImpPolyline3d p = corner();
    DnGeImpBoundBlock3d block;
    p.boundBlock(block, 3, DnGeImpInterval(), false);
    EXPECT_EQ(block.mode(), DnGeImpBoundBlock3d::kBox);
    DnGePoint3d lo;
    DnGePoint3d hi;
    block.getMinMaxPoints(lo, hi);
    // The padding goes outwards on all sides, so the flat polyline still gets a box with some
    // thickness in z.
    EXPECT_NEAR(lo.x, -1e-8, 1e-15);
    EXPECT_NEAR(lo.z, -1e-8, 1e-15);
    EXPECT_NEAR(hi.x, 3 + 1e-8, 1e-15);
    EXPECT_NEAR(hi.y, 4 + 1e-8, 1e-15);
    DnGeImpBoundBlock3d oriented;
    p.boundBlock(oriented, 3, DnGeImpInterval(), true);
    EXPECT_EQ(oriented.mode(), DnGeImpBoundBlock3d::kParallelepiped);
    // The oriented block's corners depend on the directions chosen for it, so the test asks only
    // that it contain the vertices.
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(oriented.isOn(p.controlPointAt(i), gDnGeDefaultTol));
}

TEST(Polyline, ProjectionFlattensAndRebuildsKnots)
{
    const DnGeImpPolyline3d p(pointsOf({{0, 0, 1}, {3, 0, 2}, {3, 4, 5}}));
    // The projected curve is a new object owned by the caller.
    std::unique_ptr<DnGeImpEntity3d> projected(p.project(DnGeImpPlanarEnt(), DnGeVector3d(0, 0, 1), gDnGeDefaultTol));
    ASSERT_NE(projected, nullptr);
    const auto* q = static_cast<const DnGeImpPolyline3d*>(projected.get());
    expectVertices(q, {{0, 0, 0}, {3, 0, 0}, {3, 4, 0}});
    // The tilted segments are about 3.16 and 5 long, so keeping the old knots would end near 8.16.
    // Ending at 7 shows they were rebuilt from the flattened vertices.
    EXPECT_EQ(q->knotAt(2), 7.0);
    EXPECT_EQ(q->endParam(), 7.0);
}

// The second polyline is built by appending vertices and has no knots, yet it equals the first.
TEST(Polyline, EqualityComparesVerticesNotKnots)
{
    const DnGeImpPolyline3d a = corner();
    DnGeImpPolyline3d b;
    for (int i = 0; i < 3; ++i)
        b.appendVertex(a.controlPointAt(i));
    EXPECT_EQ(b.numKnots(), 0);
    EXPECT_TRUE(a.isEqualTo(b, gDnGeDefaultTol));
    // The vertex moves by 1e-6, more than the default tolerance but less than the 1e-5 given
    // below.
    b.setControlPointAt(2, DnGePoint3d(3, 4, 1e-6));
    EXPECT_FALSE(a.isEqualTo(b, gDnGeDefaultTol));
    EXPECT_TRUE(a.isEqualTo(b, DnGeTol(1e-5, 1e-12)));
    // A polyline answers to its own type number and also to 39, which the spline base answers to.
    EXPECT_TRUE(a.isKindOf(40, false));
    EXPECT_TRUE(a.isKindOf(39, false));
    EXPECT_TRUE(a.isKindOf(40, true));
    EXPECT_EQ(a.type(false), 40);
    std::unique_ptr<DnGeImpPolyline3d> c(a.copy());
    EXPECT_TRUE(c->isEqualTo(a, gDnGeDefaultTol));
    EXPECT_EQ(c->createExternalObject(), nullptr);
}
