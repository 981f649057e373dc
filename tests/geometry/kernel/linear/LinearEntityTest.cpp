/*
 * Checks one linear entity class that stands for a segment, a ray or an unbounded line, depending
 * on which sides of its parameter interval are bounded. A point is start + t * raw direction, so t
 * counts in direction lengths and a segment ends at t = 1. The tests build an entity, call one
 * group of operations such as closest point, split, intersection or projection, and compare with
 * values worked out by hand. Calls that return an entity through a pointer hand it to the caller,
 * so those tests delete it. The last test covers the public line handles that own such an entity.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "geometry/curves/intersection/DnGeCurveCurveIntResults.h"
#include "geometry/kernel/DnGeCurveEvalRecord.h"
#include "geometry/kernel/DnGeImpBoundBlock3d.h"
#include "geometry/kernel/DnGeImpLinearEnt3d.h"
#include "geometry/kernel/DnGeImpPlanarEnt.h"
#include "geometry/kernel/DnGeImpPointEnt3d.h"
#include "geometry/kernel/DnGeImpPointOnCurve3d.h"
#include "geometry/kernel/DnGeKernelConstants.h"
#include "geometry/kernel/DnGeLine3d.h"
#include "geometry/kernel/DnGeMatrix3d.h"

namespace {

const DnGePoint3d kO{0, 0, 0};
const DnGeVector3d kX{1, 0, 0};

enum class Shape { Segment, RayForward, RayBackward, Line };

// The two flags say whether the interval is bounded below and above. With a start point and a
// direction the lower bound is t = 0 and the upper bound is t = 1, so RayBackward runs from p + d
// away against d, not from p.
DnGeImpLinearEnt3d make(Shape shape, const DnGePoint3d& p, const DnGeVector3d& d)
{
    switch (shape) {
        case Shape::Segment:
            return DnGeImpLinearEnt3d(p, d, true, true);
        case Shape::RayForward:
            return DnGeImpLinearEnt3d(p, d, true, false);
        case Shape::RayBackward:
            return DnGeImpLinearEnt3d(p, d, false, true);
        // Falls out to the return after the switch, so the function also has a result for a value
        // outside the enumerators.
        case Shape::Line:
            break;
    }
    return DnGeImpLinearEnt3d(p, d, false, false);
}

struct ClosestCase {
    Shape shape;
    DnGePoint3d query;
    DnGePoint3d expected;
    // In units of the raw direction, not of length: the line under test has direction (10, 0, 0),
    // so x = 4 is parameter 0.4.
    double param;
};

class ClosestPointToPoint : public ::testing::TestWithParam<ClosestCase> {};

// The foot parameter is (query - start) . d / d . d, then clamped to the bounds that exist. For
// (4, -2, 7) that is 40 / 100 = 0.4. For (-5, 3, 0) it is -0.5, which the segment and the forward
// ray raise to 0 while the line keeps it.
TEST_P(ClosestPointToPoint, FootOfThePerpendicularClampedToTheEnds)
{
    const ClosestCase c = GetParam();
    const DnGeImpLinearEnt3d line = make(c.shape, kO, {10, 0, 0});
    EXPECT_TRUE(line.closestPointTo(c.query, gDnGeDefaultTol).isEqualTo(c.expected));
    DnGePoint3d foot;
    EXPECT_DOUBLE_EQ(line.closestParam(c.query, foot), c.param);
    DnGeImpPointOnCurve3d record;
    line.getClosestPointTo(c.query, record, gDnGeDefaultTol);
    // The record refers to the very entity that was asked, not to a copy, so the entity has to
    // outlive any use of the record's curve.
    EXPECT_EQ(record.curve(), &line);
    EXPECT_DOUBLE_EQ(record.parameter(), c.param);
    EXPECT_TRUE(record.point().isEqualTo(c.expected));
    EXPECT_NEAR(line.distanceTo(c.query, gDnGeDefaultTol), c.query.distanceTo(c.expected), 1e-12);
}

// The same query is repeated with different shapes so that only the clamping differs: (25, 1, 1)
// has raw parameter 2.5, which both the segment and the backward ray cut to 1.
INSTANTIATE_TEST_SUITE_P(Shapes, ClosestPointToPoint,
                         ::testing::Values(ClosestCase{Shape::Segment, {-5, 3, 0}, {0, 0, 0}, 0.0},
                                           ClosestCase{Shape::RayForward, {-5, 3, 0}, {0, 0, 0}, 0.0},
                                           ClosestCase{Shape::Line, {-5, 3, 0}, {-5, 0, 0}, -0.5},
                                           ClosestCase{Shape::Segment, {4, -2, 7}, {4, 0, 0}, 0.4},
                                           ClosestCase{Shape::Segment, {25, 1, 1}, {10, 0, 0}, 1.0},
                                           ClosestCase{Shape::RayBackward, {25, 1, 1}, {10, 0, 0}, 1.0},
                                           ClosestCase{Shape::RayBackward, {-25, 1, 1}, {-25, 0, 0}, -2.5}));

// The exact type code follows from the number of bounded sides. Both kinds of ray share code 27,
// so the interval has to be read to learn which way a ray is open.
TEST(LinearEntity, ConstructorsGiveShapesAndCodes)
{
    struct Case {
        bool below, above;
        int code;
        bool lowerBounded, upperBounded;
    };
    for (const Case c : {Case{true, true, 23, true, true}, Case{true, false, 27, true, false},
                         Case{false, true, 27, false, true}, Case{false, false, 19, false, false}}) {
        // With two points the raw direction is end minus start, here (3, 4, 0). It keeps its
        // length of 5, and direction() divides by that to give (0.6, 0.8, 0).
        const DnGeImpLinearEnt3d line({1, 2, 3}, DnGePoint3d(4, 6, 3), c.below, c.above);
        EXPECT_EQ(line.type(true), c.code);
        // With false the call answers the common family code whatever the shape, while true
        // answers the exact one.
        EXPECT_EQ(line.type(false), DnGeEntityId::kLinearEnt3d);
        EXPECT_EQ(line.interval().isBoundedBelow(), c.lowerBounded);
        EXPECT_EQ(line.interval().isBoundedAbove(), c.upperBounded);
        EXPECT_TRUE(line.rawDirection().isEqualTo({3, 4, 0}));
        EXPECT_TRUE(line.direction().isEqualTo({0.6, 0.8, 0}));
        EXPECT_TRUE(line.isKindOf(DnGeEntityId::kCurve3d, false));
        EXPECT_TRUE(line.isKindOf(c.code, true));
        EXPECT_TRUE(line.isKindOf(DnGeEntityId::kLinearEnt3d, true));
    }
    // Built from flags alone, a ray bounded above ends at 0. This differs from the form with a
    // point and a direction, where the upper bound is 1.
    const DnGeImpLinearEnt3d backward(false, true);
    EXPECT_EQ(backward.interval().upperBound(), 0.0);
    EXPECT_FALSE(backward.interval().isBoundedBelow());
}

TEST(LinearEntity, ReverseParamAndResetInterval)
{
    DnGeImpLinearEnt3d segment(kO, DnGePoint3d(10, 0, 0), true, true);
    // Reversing a segment moves the start to the old end and negates the direction, so the
    // interval can stay [0, 1]. Parameter 0.25 then gives 10 - 2.5 = 7.5.
    segment.reverseParam();
    EXPECT_TRUE(segment.point3d().isEqualTo({10, 0, 0}));
    EXPECT_TRUE(segment.rawDirection().isEqualTo({-10, 0, 0}));
    EXPECT_EQ(segment.interval().lowerBound(), 0.0);
    EXPECT_EQ(segment.interval().upperBound(), 1.0);
    EXPECT_TRUE(segment.evalPoint(0.25).isEqualTo({7.5, 0, 0}));

    DnGeImpLinearEnt3d ray(kO, kX, true, false);
    // A ray has no far end to move the start to. The start stays, the direction is negated and [0,
    // inf) becomes (-inf, 0], so old parameter t is now -t.
    ray.reverseParam();
    EXPECT_FALSE(ray.interval().isBoundedBelow());
    EXPECT_EQ(ray.interval().upperBound(), 0.0);
    EXPECT_TRUE(ray.rawDirection().isEqualTo({-1, 0, 0}));
    // The same points, reached the other way round.
    EXPECT_TRUE(ray.evalPoint(-3).isEqualTo({3, 0, 0}));
    // Resetting keeps which sides are bounded. A reversed ray must not turn back into a forward
    // one, as that would cover the opposite half of the line.
    ray.resetInterval();
    EXPECT_FALSE(ray.interval().isBoundedBelow());
    EXPECT_TRUE(ray.interval().isBoundedAbove());
    EXPECT_EQ(ray.type(true), DnGeEntityId::kRay3d);

    // An interval of [2, 5] stands in for any range other than the normal one, and the reset
    // brings the upper bound back to 1.
    DnGeImpInterval odd(2.0, 5.0);
    segment.setInterval(odd, true);
    segment.resetInterval();
    EXPECT_EQ(segment.interval().upperBound(), 1.0);
}

TEST(LinearEntity, SplittingASegment)
{
    const DnGeImpLinearEnt3d segment(kO, DnGePoint3d(10, 0, 0), true, true);
    DnGeImpCurve3d* a = nullptr;
    DnGeImpCurve3d* b = nullptr;
    // A split at an end would leave a piece of zero length, and one outside the interval has
    // nothing to cut. Both outputs are then null, so callers must test them before use.
    for (double t : {0.0, 1.0, -0.5, 1.5}) {
        segment.getSplitCurves(t, a, b);
        EXPECT_EQ(a, nullptr) << t;
        EXPECT_EQ(b, nullptr) << t;
    }
    segment.getSplitCurves(0.5, a, b);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    auto* first = static_cast<DnGeImpLinearEnt3d*>(a);
    auto* second = static_cast<DnGeImpLinearEnt3d*>(b);
    EXPECT_EQ(first->type(true), DnGeEntityId::kLineSeg3d);
    // Each piece gets its own parameters from 0 to 1: the cut at x = 5 is parameter 1 of the first
    // piece and parameter 0 of the second.
    EXPECT_TRUE(first->evalPoint(1.0).isEqualTo({5, 0, 0}));
    EXPECT_TRUE(second->evalPoint(0.0).isEqualTo({5, 0, 0}));
    EXPECT_TRUE(second->evalPoint(1.0).isEqualTo({10, 0, 0}));
    // The pieces are new objects owned by the caller. They are deleted here because the next split
    // writes over both pointers.
    delete a;
    delete b;

    const DnGeImpLinearEnt3d line(kO, kX, false, false);
    // Cutting an unbounded line gives two rays that meet at x = 2. The first keeps the part below
    // the cut and the second the part above it.
    line.getSplitCurves(2.0, a, b);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(a->type(true), DnGeEntityId::kRay3d);
    EXPECT_TRUE(a->isOn(DnGePoint3d(-100, 0, 0), gDnGeDefaultTol));
    EXPECT_FALSE(a->isOn(DnGePoint3d(3, 0, 0), gDnGeDefaultTol));
    EXPECT_TRUE(b->isOn(DnGePoint3d(100, 0, 0), gDnGeDefaultTol));
    EXPECT_FALSE(b->isOn(DnGePoint3d(1, 0, 0), gDnGeDefaultTol));
    delete a;
    delete b;
}

TEST(LinearEntity, ClosestPointsOfTwoLines)
{
    const DnGeImpLinearEnt3d xAxis(kO, kX, false, false);
    const DnGeImpLinearEnt3d vertical(DnGePoint3d(0, 1, 1), DnGeVector3d(0, 0, 1), false, false);
    DnGePoint3d onVertical;
    // The returned point lies on the entity that is asked and the output argument on the other
    // one. The vertical line passes x = 0, y = 1, so its nearest point is at z = 0, which is
    // parameter -1.
    EXPECT_TRUE(xAxis.closestPointTo(vertical, onVertical, gDnGeDefaultTol).isEqualTo({0, 0, 0}));
    EXPECT_TRUE(onVertical.isEqualTo({0, 1, 0}));
    EXPECT_NEAR(xAxis.distanceTo(vertical, gDnGeDefaultTol), 1.0, 1e-15);

    // Skew lines (3, 0, 5) + s (1, 1, 0) against the x axis: the common normal is along z.
    const DnGeImpLinearEnt3d skew(DnGePoint3d(3, 0, 5), DnGeVector3d(1, 1, 0), false, false);
    // The gap is along z alone, so both feet share x and y. The skew line has y = 0 only at s = 0,
    // which fixes x = 3 on both lines, 5 apart.
    DnGeImpPointOnCurve3d onX, onSkew;
    xAxis.getClosestPointTo(skew, onX, onSkew, gDnGeDefaultTol);
    EXPECT_TRUE(onX.point().isEqualTo({3, 0, 0}));
    EXPECT_TRUE(onSkew.point().isEqualTo({3, 0, 5}));
    EXPECT_NEAR(onX.parameter(), 3.0, 1e-15);
    EXPECT_NEAR(onSkew.parameter(), 0.0, 1e-15);
    EXPECT_EQ(onSkew.curve(), &skew);
}

TEST(LinearEntity, CrossingSkewAndParallelLines)
{
    // The two diagonals of a 4 by 4 square: they cross in the middle, at parameter 0.5 on each.
    const DnGeImpLinearEnt3d a(DnGePoint3d(0, 0, 0), DnGePoint3d(4, 4, 0), true, true);
    const DnGeImpLinearEnt3d b(DnGePoint3d(0, 4, 0), DnGePoint3d(4, 0, 0), true, true);
    DnGePoint3d x;
    ASSERT_TRUE(a.intersectWith(b, x));
    EXPECT_TRUE(x.isEqualTo({2, 2, 0}));

    // The segments stop short of each other.
    const DnGeImpLinearEnt3d shortB(DnGePoint3d(0, 4, 0), DnGePoint3d(1, 3, 0), true, true);
    // The crossing at (2, 2, 0) would be parameter 2 on the short segment, outside its [0, 1]. An
    // intersection has to lie within the bounds of both entities.
    EXPECT_FALSE(a.intersectWith(shortB, x));
    // Skew in space: the projection crosses, the lines do not meet.
    const DnGeImpLinearEnt3d lifted(DnGePoint3d(0, 4, 1), DnGePoint3d(4, 0, 1), true, true);
    EXPECT_FALSE(a.intersectWith(lifted, x));
    // Crossing in space, off the XY plane.
    const DnGeImpLinearEnt3d c(DnGePoint3d(1, 1, 1), DnGeVector3d(1, 0, 2), false, false);
    const DnGeImpLinearEnt3d d(DnGePoint3d(2, 0, 3), DnGeVector3d(0, 1, 0), false, false);
    // Both lines reach (2, 1, 3) at parameter 1: (1, 1, 1) + (1, 0, 2) and (2, 0, 3) + (0, 1, 0).
    ASSERT_TRUE(c.intersectWith(d, x));
    EXPECT_TRUE(x.isEqualTo({2, 1, 3}));

    DnGeCurveCurveIntResults results;
    ASSERT_TRUE(a.intersectWith(b, DnGeVector3d::kZAxis, results, gDnGeDefaultTol));
    ASSERT_EQ(results.numIntersections(), 1);
    double s = 0, t = 0;
    results.getParams(0, s, t);
    EXPECT_NEAR(s, 0.5, 1e-15);
    EXPECT_NEAR(t, 0.5, 1e-15);
    int k1 = 0, k2 = 0;
    results.getKinds(0, k1, k2);
    // a x b points down: a crosses b to the right about +z.
    EXPECT_EQ(k1, 8);
    EXPECT_EQ(k2, 4);
    // The kinds depend on the side the crossing is seen from. Reversing the normal turns right
    // into left, so the two values change places while the geometry stays the same.
    ASSERT_TRUE(a.intersectWith(b, -DnGeVector3d::kZAxis, results, gDnGeDefaultTol));
    results.getKinds(0, k1, k2);
    EXPECT_EQ(k1, 4);
    EXPECT_EQ(k2, 8);
    // The results object still holds the crossing found before. A failed call must empty it, or a
    // caller would read stale intersections.
    EXPECT_FALSE(a.intersectWith(lifted, DnGeVector3d::kZAxis, results, gDnGeDefaultTol));
    EXPECT_EQ(results.numIntersections(), 0);
}

TEST(LinearEntity, CoincidenceColinearityAndEquality)
{
    const DnGeImpLinearEnt3d segment(kO, DnGePoint3d(10, 0, 0), true, true);
    const DnGeImpLinearEnt3d line(kO, DnGeVector3d(10, 0, 0), false, false);
    // Runs from x = 20 to x = 17, so it does not overlap the segment on [0, 10]. Colinearity and
    // coincidence compare the carrying lines and ignore the bounds.
    const DnGeImpLinearEnt3d farther(DnGePoint3d(20, 0, 0), DnGeVector3d(-3, 0, 0), true, true);
    // Point and direction agree here, and the shape alone makes the two unequal.
    EXPECT_FALSE(segment.isEqualTo(line, gDnGeDefaultTol));
    DnGeImpLinearEnt3d otherRange(segment);
    // Both sides remain bounded, only at other values. Equality ignores those values, so two equal
    // entities can still cover different stretches of the line.
    otherRange.setInterval(DnGeImpInterval(3.0, 4.0), false);
    EXPECT_TRUE(segment.isEqualTo(otherRange, gDnGeDefaultTol));
    EXPECT_TRUE(segment.isColinearTo(farther));
    // Starts as true so that the false below proves the call wrote it. It reports whether the
    // directions agree, and here (10, 0, 0) and (-3, 0, 0) are opposed.
    bool same = true;
    EXPECT_TRUE(segment.isCoincidentWith(farther, same, gDnGeDefaultTol));
    EXPECT_FALSE(same);
    const DnGeImpLinearEnt3d offAxis(DnGePoint3d(0, 1, 0), kX, false, false);
    EXPECT_FALSE(segment.isColinearTo(offAxis));
    EXPECT_FALSE(segment.isCoincidentWith(offAxis, same, gDnGeDefaultTol));
}

TEST(LinearEntity, OnParamWithinIntervalAndLengths)
{
    const DnGeImpLinearEnt3d segment(kO, DnGePoint3d(10, 0, 0), true, true);
    EXPECT_TRUE(segment.isOn(0.5, gDnGeDefaultTol));
    EXPECT_FALSE(segment.isOn(1.5, gDnGeDefaultTol));
    // The bounds are widened by the tolerance, so rounding just past an end does not push a
    // parameter off the curve.
    EXPECT_TRUE(segment.isOn(1.0 + 1e-12, gDnGeDefaultTol));
    double t = -1;
    EXPECT_TRUE(segment.isOn(DnGePoint3d(7, 0, 0), t, gDnGeDefaultTol));
    EXPECT_DOUBLE_EQ(t, 0.7);
    EXPECT_FALSE(segment.isOn(DnGePoint3d(11, 0, 0), t, gDnGeDefaultTol));
    // Only the foot's parameter counts, not the distance from the line. (-1, 0, 0) is on the
    // carrying line but at t = -0.1, while (3, 9, 0) is 9 away with its foot at 0.3.
    EXPECT_FALSE(segment.isWithinInterval(DnGePoint3d(-1, 0, 0), gDnGeDefaultTol));
    EXPECT_TRUE(segment.isWithinInterval(DnGePoint3d(3, 9, 0), gDnGeDefaultTol));
    // Unlike closestParam, paramOf does not clamp: the same query gives 0 there for a segment and
    // -0.5 here.
    EXPECT_DOUBLE_EQ(segment.paramOf({-5, 3, 0}, gDnGeDefaultTol), -0.5);
    // Lengths are the parameter difference times the direction length: (0.4 - 0.1) * 10 = 3. In
    // reverse, a length of 2 is a step of 0.2 up or down from 0.5, as the flag says.
    EXPECT_DOUBLE_EQ(segment.length(0.1, 0.4, 1e-9), 3.0);
    EXPECT_DOUBLE_EQ(segment.paramAtLength(0.5, 2.0, true, 1e-9), 0.7);
    EXPECT_DOUBLE_EQ(segment.paramAtLength(0.5, 2.0, false, 1e-9), 0.3);
    double area = -1;
    EXPECT_TRUE(segment.area(0, 1, area, gDnGeDefaultTol));
    EXPECT_EQ(area, 0.0);
    double period = 0;
    EXPECT_FALSE(segment.isPeriodic(period, true));
    EXPECT_FALSE(segment.isClosed());
}

TEST(LinearEntity, DegenerateLinesStayFinite)
{
    // A zero direction makes d . d zero, and dividing by it would give NaN or infinity. The
    // parameter queries answer a finite value instead.
    const DnGeImpLinearEnt3d dot(DnGePoint3d(1, 2, 3), DnGeVector3d::kZero, true, true);
    DnGePoint3d foot(9, 9, 9);
    EXPECT_EQ(dot.closestParam({5, 5, 5}, foot), 0.0);
    EXPECT_TRUE(foot.isEqualTo({1, 2, 3}));
    EXPECT_EQ(dot.paramOf({5, 5, 5}, gDnGeDefaultTol), 0.0);
    // No step along a zero direction can cover a length of 3, so the start parameter comes back
    // unchanged.
    EXPECT_EQ(dot.paramAtLength(0.5, 3.0, true, 1e-9), 0.5);
    int code = 0;
    EXPECT_TRUE(dot.isDegenerate(code, gDnGeDefaultTol));
    EXPECT_EQ(code, DnGeEntityId::kPosition3d);
    DnGeImpEntity3d* entity = nullptr;
    // This overload creates the simpler entity, here a position at the start point, and the caller
    // has to delete it.
    ASSERT_TRUE(dot.isDegenerate(entity, gDnGeDefaultTol));
    ASSERT_NE(entity, nullptr);
    EXPECT_EQ(entity->type(true), DnGeEntityId::kPosition3d);
    EXPECT_TRUE(static_cast<DnGeImpPosition3d*>(entity)->point3d().isEqualTo({1, 2, 3}));
    delete entity;
    const DnGeImpLinearEnt3d proper(kO, kX, true, true);
    // The pointer still holds the deleted position. A proper line has to reset it to null as well
    // as answer false.
    EXPECT_FALSE(proper.isDegenerate(entity, gDnGeDefaultTol));
    EXPECT_EQ(entity, nullptr);
}

TEST(LinearEntity, BoundBlocksOfBoundedAndUnboundedLines)
{
    const DnGeImpLinearEnt3d line(kO, kX, false, false);
    DnGeImpBoundBlock3d block;
    line.boundBlock(block, 3, line.interval(), false);
    DnGePoint3d lo, hi;
    block.getMinMaxPoints(lo, hi);
    // Infinite ends are replaced by parameters of -1e12 and 1e12, then padded by 1e-8. Doubles
    // near 1e12 are about 1.2e-4 apart, so the padding is lost along x and shows only in y and z.
    EXPECT_DOUBLE_EQ(lo.x, -1e12 - 1e-8);
    EXPECT_DOUBLE_EQ(hi.x, 1e12 + 1e-8);
    EXPECT_NEAR(lo.y, -1e-8, 1e-20);
    EXPECT_NEAR(hi.z, 1e-8, 1e-20);

    const DnGeImpLinearEnt3d segment({1, 1, 1}, DnGePoint3d(4, 5, 1), true, true);
    // The last argument asks for a block aligned with the segment instead of the axes. Its first
    // edge follows (3, 4, 0) and is 5 long plus 1e-8 of padding at each end.
    segment.boundBlock(block, 3, segment.interval(), true);
    EXPECT_EQ(block.mode(), DnGeImpBoundBlock3d::kParallelepiped);
    EXPECT_NEAR(block.edge(0).length(), 5.0 + 2e-8, 1e-12);
    EXPECT_TRUE(block.edge(0).isParallelTo({3, 4, 0}));
    EXPECT_TRUE(block.isOn({2.5, 3, 1}, gDnGeDefaultTol));

    DnGeImpInterval range;
    // The padding would be 1e-8 / 5 = 2e-9 in parameter, far more than the 1e-12 allowed below, so
    // the range must come back without it.
    segment.getParamRange(block, range);
    EXPECT_NEAR(range.lowerBound(), 0.0, 1e-12);
    EXPECT_NEAR(range.upperBound(), 1.0, 1e-12);
}

TEST(LinearEntity, EvaluationFollowsTheRecordTransform)
{
    const DnGeImpLinearEnt3d line(DnGePoint3d(1, 0, 0), DnGeVector3d(0, 2, 0), false, false);
    DnGeCurveEvalRecord record;
    record.setParameter(1.5);
    record.accumulateTransform(DnGeMatrix3d::translation({0, 0, 7}));
    // The line gives (1, 0, 0) + 1.5 * (0, 2, 0) = (1, 3, 0), and the record's transform then
    // lifts it by 7. A translation does not act on vectors, so the derivative stays (0, 2, 0).
    line.evaluate(0, record);
    EXPECT_TRUE(record.point().isEqualTo({1, 3, 7}));
    EXPECT_TRUE(record.derivative(1).isEqualTo({0, 2, 0}));
    // Order 0 was asked for, yet higher orders are present too: a line's derivatives are its
    // direction and then zeros, so they cost nothing to fill in.
    EXPECT_TRUE(record.hasOrder(3));
    EXPECT_TRUE(record.derivative(2).isZeroLength());
    DnGeArray<DnGeVector3d> derivs;
    // Evaluates without a record, so no transform applies and z is 0. The array leaves out the
    // point, which puts the first derivative at index 0.
    EXPECT_TRUE(line.evalPoint(2.0, 2, derivs).isEqualTo({1, 4, 0}));
    ASSERT_EQ(derivs.length(), 2);
    EXPECT_TRUE(derivs[0].isEqualTo({0, 2, 0}));
    EXPECT_TRUE(derivs[1].isZeroLength());
}

TEST(LinearEntity, OffsetIsALinkedCopyThatTheCallerOwns)
{
    const DnGeImpLinearEnt3d base(kO, DnGePoint3d(4, 0, 0), true, true);
    DnGeArray<double> a, b;
    // Puts one value in the array so that the length of 0 checked below proves the call cleared
    // it.
    a.append(1.0);
    DnGeImpCurve3d* offset = base.offset(2.0, DnGeVector3d::kZAxis, &a, &b, 0, gDnGeDefaultTol);
    ASSERT_NE(offset, nullptr);
    EXPECT_EQ(a.length(), 0);
    // The offset goes along normal x direction. With z as the normal and x as the direction that
    // is +y, so the midpoint (2, 0, 0) moves to (2, 2, 0).
    EXPECT_TRUE(offset->evalPoint(0.5).isEqualTo({2, 2, 0}));
    // The link is read from the offset back to its base, and the base does not count as an offset
    // itself. Deleting the offset must remove the link, or the base would keep a dangling
    // reference.
    EXPECT_EQ(offset->exactOffsetBaseCurve(), &base);
    EXPECT_EQ(base.exactOffsetBaseCurve(), nullptr);
    delete offset;
    EXPECT_EQ(base.findLink(kDnGeLinkExactOffsetCurve), nullptr);
}

TEST(LinearEntity, SetKeepsTheCodeOfAnUnchangedShape)
{
    DnGeImpLinearEnt3d line(kO, kX, true, true);
    // A negative code marks an entity that is attached as 2d. Setting new geometry of the same
    // shape must keep that mark.
    line.setStoredCode(-DnGeEntityId::kLineSeg2d);
    line.set(kO, DnGeVector3d(0, 1, 0), true, true);
    EXPECT_EQ(line.storedCode(), -DnGeEntityId::kLineSeg2d);
    // A changed shape gets a fresh 3d code, so the 2d mark is gone after this call. The form with
    // two points follows the same rule.
    line.set(kO, DnGeVector3d(0, 1, 0), true, false);
    EXPECT_EQ(line.storedCode(), DnGeEntityId::kRay3d);
    line.set(kO, DnGePoint3d(0, 1, 0), false, false);
    EXPECT_EQ(line.storedCode(), DnGeEntityId::kLine3d);
}

TEST(LinearEntity, AttachingKeepsTheShapeOfRays)
{
    DnGeImpLinearEnt3d ray(DnGePoint3d(1, 2, 3), DnGeVector3d(1, 1, 1), true, false);
    DnGeEntity2d handle;
    // Attaching as 2d flattens the entity by zeroing z in both start and direction, and stores the
    // negated 2d code of the same shape. Type queries then answer with 2d kinds.
    ray.attachAs2d(&handle);
    EXPECT_EQ(ray.storedCode(), -DnGeEntityId::kRay2d);
    EXPECT_EQ(ray.point3d().z, 0.0);
    EXPECT_EQ(ray.rawDirection().z, 0.0);
    EXPECT_TRUE(ray.isKindOf(DnGeEntityId::kLinearEnt2d, true));
    EXPECT_TRUE(ray.isKindOf(DnGeEntityId::kCurve2d, true));
    // A null handle is accepted: the code changes even when there is no handle to attach.
    ray.attachAs3d(nullptr);
    EXPECT_EQ(ray.storedCode(), DnGeEntityId::kRay3d);
    DnGeImpLinearEnt3d line(kO, kX, false, false);
    line.attachAs2d(nullptr);
    EXPECT_EQ(line.storedCode(), -DnGeEntityId::kLine2d);
}

TEST(LinearEntity, ProjectionOntoAPlane)
{
    const DnGeImpPlanarEnt floor;
    const DnGeImpLinearEnt3d slanted(DnGePoint3d(1, 1, 4), DnGeVector3d(1, 0, 1), true, true);
    // Projects along z onto the default plane, which is z = 0. The ends (1, 1, 4) and (2, 1, 5)
    // drop to (1, 1, 0) and (2, 1, 0), so bounds and parameters carry over.
    DnGeImpEntity3d* shadow = slanted.project(floor, DnGeVector3d::kZAxis, gDnGeDefaultTol);
    ASSERT_NE(shadow, nullptr);
    ASSERT_TRUE(shadow->isKindOf(DnGeEntityId::kLinearEnt3d, false));
    auto* line = static_cast<DnGeImpLinearEnt3d*>(shadow);
    EXPECT_TRUE(line->evalPoint(0).isEqualTo({1, 1, 0}));
    EXPECT_TRUE(line->evalPoint(1).isEqualTo({2, 1, 0}));
    EXPECT_EQ(line->type(true), DnGeEntityId::kLineSeg3d);
    delete shadow;
    const DnGeImpLinearEnt3d upright(DnGePoint3d(1, 1, 4), DnGeVector3d(0, 0, 3), true, true);
    // A direction parallel to the projection collapses to a single point, so the result is a
    // position instead of a line. Callers must look at the type before they cast.
    shadow = upright.project(floor, DnGeVector3d::kZAxis, gDnGeDefaultTol);
    ASSERT_NE(shadow, nullptr);
    EXPECT_EQ(shadow->type(true), DnGeEntityId::kPosition3d);
    EXPECT_TRUE(static_cast<DnGeImpPointEnt3d*>(shadow)->point3d().isEqualTo({1, 1, 0}));
    delete shadow;
}

TEST(LinearEntity, NormalPointAndProjectedClosestPoint)
{
    const DnGeImpLinearEnt3d segment(kO, DnGePoint3d(10, 0, 0), true, true);
    DnGeImpPointOnCurve3d record;
    EXPECT_TRUE(segment.getNormalPoint({4, 5, 0}, record, gDnGeDefaultTol));
    EXPECT_TRUE(record.point().isEqualTo({4, 0, 0}));
    // The foot is at t = -0.4, off the segment. The call fails instead of clamping, because from
    // an end point the connection would no longer be perpendicular.
    EXPECT_FALSE(segment.getNormalPoint({-4, 5, 0}, record, gDnGeDefaultTol));
    // Seen along z, the point (3, 0, 9) lies over the segment.
    const DnGePoint3d seen = segment.projClosestPointTo(DnGePoint3d(3, 0, 9), DnGeVector3d::kZAxis, gDnGeDefaultTol);
    EXPECT_TRUE(seen.isEqualTo({3, 0, 0}));
    // A zero direction gives nothing to project along, so the call answers the ordinary closest
    // point.
    const DnGePoint3d plain = segment.projClosestPointTo(DnGePoint3d(3, 2, 9), DnGeVector3d::kZero, gDnGeDefaultTol);
    EXPECT_TRUE(plain.isEqualTo({3, 0, 0}));
}

TEST(LineHandles, PublicLinesOwnTheirImplementation)
{
    DnGeLine3d line({1, 2, 3}, {0, 0, 2});
    ASSERT_NE(line.linearImpl(), nullptr);
    EXPECT_EQ(line.linearImpl()->type(true), DnGeEntityId::kLine3d);
    // The implementation points back to the handle that owns it.
    EXPECT_EQ(line.linearImpl()->wrapper(false), &line);
    line.set({0, 0, 0}, {1, 1, 0});
    EXPECT_TRUE(line.linearImpl()->rawDirection().isEqualTo({1, 1, 0}));
    const DnGeLine2d flat(DnGePoint2d(1, 2), DnGeVector2d(0, 1));
    ASSERT_NE(flat.linearImpl(), nullptr);
    EXPECT_EQ(flat.linearImpl()->storedCode(), -DnGeEntityId::kLine2d);
    EXPECT_TRUE(DnGeLine3d::kZAxis.linearImpl()->rawDirection().isEqualTo({0, 0, 1}));
    // Copying a handle duplicates the implementation, so each handle can change or delete its own
    // without touching the other.
    DnGeLine3d copy(line);
    EXPECT_NE(copy.linearImpl(), line.linearImpl());
    EXPECT_TRUE(copy.linearImpl()->isEqualTo(*line.linearImpl(), gDnGeDefaultTol));
}

} // namespace
