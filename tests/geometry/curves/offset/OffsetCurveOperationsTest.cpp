/*
 * Checks curves defined by a base curve, a plane normal and a signed distance. With the normal
 * along +z a positive distance moves points to the left of the running direction, which is inwards
 * for the counterclockwise ellipses used here. Most cases build an offset on a local base, read
 * points back through a fresh evaluator and compare them with closed-form values or with a second
 * offset built directly. The offset refers to its base by a link, so some cases release or delete
 * the base to pin down who frees what.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "geometry/curves/TestCurves.h"
#include "geometry/curves/arc/DnGeImpEllipArc3d.h"
#include "geometry/curves/base/DnGeCurveFactories.h"
#include "geometry/curves/intersection/DnGeCurveCurveIntResults.h"
#include "geometry/curves/offset/DnGeImpOffsetCurve3d.h"
#include "geometry/kernel/DnGeImpLinearEnt3d.h"
#include "geometry/kernel/DnGeImpPointOnCurve3d.h"
#include "geometry/kernel/DnGeKernelConstants.h"
#include "geometry/kernel/DnGeMatrix3d.h"

namespace {

const DnGeVector3d kZ(0, 0, 1);

// Centred at the origin and running the full turn from 0 to 2 pi; equal radii give a circle.
DnGeImpEllipArc3d ellipse(double a, double b)
{
    return DnGeImpEllipArc3d(DnGePoint3d::kOrigin, DnGeVector3d(1, 0, 0), DnGeVector3d(0, 1, 0), a, b);
}

DnGePoint3d pointOf(const DnGeImpCurve3d& c, double t)
{
    DnGeImpPointOnCurve3d poc(&c, t);
    return poc.point();
}

// Flattens the ranges to start, end, start, end. The order inside a pair is kept as reported, so a
// reversed curve can show start > end.
std::vector<double> rangesOf(const DnGeImpOffsetCurve3d& c)
{
    DnGeArray<double> starts;
    DnGeArray<double> ends;
    c.getInvalidRanges(starts, ends, 21);
    EXPECT_EQ(starts.length(), ends.length());
    std::vector<double> out;
    for (int i = 0; i < starts.length(); ++i) {
        out.push_back(starts[i]);
        out.push_back(ends[i]);
    }
    return out;
}

} // namespace

TEST(OffsetCurveOperations, InvalidRangesOfTheEllipseOffsetInwards)
{
    const DnGeImpEllipArc3d e = ellipse(2, 1);
    // The radius of curvature is (4 sin^2 t + cos^2 t)^1.5 / 2, which runs from 0.5 at t = 0 to 4
    // at pi/2. It equals 0.8 where sin^2 t = 0.12266, so at t = 0.357815; the other limits follow
    // by symmetry about pi and 2 pi.
    const DnGeImpOffsetCurve3d inwards(e, kZ, 0.8, false);
    // Where the radius of curvature is below 0.8: around t = 0 (split by the seam) and pi.
    const std::vector<double> expected = {0.0, 0.357815, 2.783777, 3.499408, 5.925370, 2 * M_PI};
    const std::vector<double> got = rangesOf(inwards);
    // Stops the test on a different count, since the loop indexes both vectors.
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i)
        EXPECT_NEAR(got[i], expected[i], 1e-6) << i;
    // Outwards nothing runs backwards.
    EXPECT_TRUE(rangesOf(DnGeImpOffsetCurve3d(e, kZ, -0.8, false)).empty());
}

TEST(OffsetCurveOperations, InvalidRangesOfAReversedCurveAreInItsOwnParameters)
{
    const DnGeImpEllipArc3d e = ellipse(2, 1);
    DnGeImpOffsetCurve3d reversed(e, kZ, 0.8, false);
    // [2, 4] contains the whole range around pi and nothing of the two parts near the seam, so one
    // pair is left.
    reversed.setInterval(DnGeImpInterval(2.0, 4.0), false);
    reversed.reverseParam(); // interval [2 pi - 4, 2 pi - 2]
    const std::vector<double> got = rangesOf(reversed);
    ASSERT_EQ(got.size(), 2u);
    // The range around pi, reported from the curve's side (start > end).
    EXPECT_NEAR(got[0], 2 * M_PI - 2.783777, 1e-6);
    // The range is symmetric about pi, so mirroring swaps its ends: the pair comes out as
    // 3.499408, 2.783777.
    EXPECT_NEAR(got[1], 2 * M_PI - 3.499408, 1e-6);
}

TEST(OffsetCurveOperations, WholeCircleInsideOutAndStraightBase)
{
    const DnGeImpEllipArc3d circle = ellipse(1, 1);
    // Offsetting a unit circle inwards by 2 carries every point through the centre to the far
    // side, so the whole turn runs backwards and comes back as one range.
    const std::vector<double> whole = rangesOf(DnGeImpOffsetCurve3d(circle, kZ, 2.0, false));
    ASSERT_EQ(whole.size(), 2u);
    EXPECT_EQ(whole[0], 0.0);
    EXPECT_DOUBLE_EQ(whole[1], 2 * M_PI);
    const DnGeImpLinearEnt3d segment(DnGePoint3d(0, 0, 0), DnGePoint3d(5, 1, 0), true, true);
    // A straight base has no finite radius of curvature, so no distance on either side, however
    // large, turns it back.
    for (double d : {-100.0, 3.0, 1e6})
        EXPECT_TRUE(rangesOf(DnGeImpOffsetCurve3d(segment, kZ, d, false)).empty());
    // Through the factory, as the generic bodies ask.
    DnGeArray<double> starts;
    DnGeArray<double> ends;
    EXPECT_TRUE(
        DnGeCurveFactories::offsetInvalidRanges(DnGeImpOffsetCurve3d(circle, kZ, 2.0, false), starts, ends, 21));
    EXPECT_EQ(starts.length(), 1);
    // The result tells whether the curve was an offset curve at all; a plain ellipse gives false.
    EXPECT_FALSE(DnGeCurveFactories::offsetInvalidRanges(circle, starts, ends, 21));
}

TEST(OffsetCurveOperations, FactoryMakesALinkedOffsetCurve)
{
    // On the heap because the base is to be freed through the offset curve's link, not by this
    // test.
    auto* base = new TestCircle(1.0, 0.0, 1.0);
    DnGeImpCurve3d* offset = DnGeCurveFactories::makeOffsetCurve(nullptr, *base, kZ, 0.5, false);
    ASSERT_NE(offset, nullptr);
    EXPECT_TRUE(offset->isKindOf(64, false));
    EXPECT_EQ(offset->exactOffsetBaseCurve(), nullptr); // TestCircle is no offset of anything
    EXPECT_FALSE(base->release());                      // the offset curve's link keeps the base now
    EXPECT_TRUE(pointOf(*offset, 0.0).isEqualTo(DnGePoint3d(0.5, 0, 0)));
    delete offset; // takes the base with it (ASan checks)
}

TEST(OffsetCurveOperations, SplitGivesTwoCurvesMeetingAtTheParameter)
{
    const DnGeImpEllipArc3d e = ellipse(2, 1);
    const DnGeImpOffsetCurve3d offset(e, kZ, 0.3, false);
    DnGeImpCurve3d* a = nullptr;
    DnGeImpCurve3d* b = nullptr;
    offset.getSplitCurves(1.2, a, b);
    // Both pieces belong to the caller. Taking them over before the assertions frees them even if
    // one of these ends the test.
    std::unique_ptr<DnGeImpCurve3d> first(a), second(b);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    DnGeImpInterval ia;
    DnGeImpInterval ib;
    a->getExtendedInterval(ia, false, false);
    b->getExtendedInterval(ib, false, false);
    EXPECT_EQ(ia.lowerBound(), 0.0);
    EXPECT_EQ(ia.upperBound(), 1.2);
    EXPECT_EQ(ib.lowerBound(), 1.2);
    // The pieces keep the parameters of the whole curve, so both are evaluated at 1.2 and not at a
    // rescaled value.
    EXPECT_TRUE(pointOf(*a, 1.2).isEqualTo(pointOf(offset, 1.2)));
    EXPECT_TRUE(pointOf(*b, 1.2).isEqualTo(pointOf(offset, 1.2)));
    // A non-null filler that is not dereferenced: the nulls checked below can then only have been
    // written by the call.
    DnGeImpCurve3d* c = reinterpret_cast<DnGeImpCurve3d*>(1);
    DnGeImpCurve3d* d = c;
    // 7.0 lies beyond the end of the interval at 2 pi, so there is nothing to split.
    offset.getSplitCurves(7.0, c, d);
    EXPECT_EQ(c, nullptr);
    EXPECT_EQ(d, nullptr);
}

TEST(OffsetCurveOperations, ExtendedIntervalComesFromTheInnermostBase)
{
    // The ellipse arc covers only [1, 2], so extending it gives limits that differ from those of
    // the narrowed outer curve.
    DnGeImpEllipArc3d e(DnGePoint3d::kOrigin, DnGeVector3d(1, 0, 0), DnGeVector3d(0, 1, 0), 2, 1, 1.0, 2.0);
    DnGeImpOffsetCurve3d inner(e, kZ, 0.3, true);
    DnGeImpOffsetCurve3d outer(inner, kZ, 0.1, true);
    // Narrower than the base on both sides, so a limit taken from the wrong curve shows up.
    outer.setInterval(DnGeImpInterval(1.2, 1.5), false);
    for (bool back : {false, true}) {
        for (bool forward : {false, true}) {
            // Without any extension the curve answers with its own interval, which is checked
            // after the loops.
            if (!back && !forward)
                continue;
            DnGeImpInterval expected;
            e.getExtendedInterval(expected, back, forward);
            DnGeImpInterval got;
            outer.getExtendedInterval(got, back, forward);
            if (back && forward) {
                EXPECT_EQ(got.lowerBound(), expected.lowerBound());
                EXPECT_EQ(got.upperBound(), expected.upperBound());
            } else if (back) {
                // Only the side asked for is extended to the base's limit; the other stays at this
                // curve's own.
                EXPECT_EQ(got.lowerBound(), expected.lowerBound());
                EXPECT_EQ(got.upperBound(), 1.5);
            } else {
                EXPECT_EQ(got.lowerBound(), 1.2);
                EXPECT_EQ(got.upperBound(), expected.upperBound());
            }
        }
    }
    DnGeImpInterval own;
    outer.getExtendedInterval(own, false, false);
    EXPECT_EQ(own.lowerBound(), 1.2);
    EXPECT_EQ(own.upperBound(), 1.5);
}

TEST(OffsetCurveOperations, EqualityIgnoresIntervalsButNotShape)
{
    const DnGeImpEllipArc3d e = ellipse(2, 1);
    DnGeImpOffsetCurve3d a(e, kZ, 0.3, false);
    DnGeImpOffsetCurve3d b(e, kZ, 0.3, false);
    b.setInterval(DnGeImpInterval(1, 2), false);
    EXPECT_TRUE(a.isEqualTo(b, gDnGeDefaultTol));
    EXPECT_FALSE(a.isEqualTo(DnGeImpOffsetCurve3d(e, kZ, 0.31, false), gDnGeDefaultTol));
    // Flipping both the normal and the sign traces the same points, yet the curves count as
    // different: equality compares how the offset is defined, not only where it lies.
    EXPECT_FALSE(a.isEqualTo(DnGeImpOffsetCurve3d(e, -kZ, -0.3, false), gDnGeDefaultTol));
    EXPECT_FALSE(a.isEqualTo(e, gDnGeDefaultTol));
    b.transformBy(DnGeMatrix3d::translation(DnGeVector3d(1, 0, 0)));
    EXPECT_FALSE(a.isEqualTo(b, gDnGeDefaultTol));
    // Reversing and then undoing the shift leaves the direction as the only difference from a, and
    // that is enough to make them unequal.
    b.reverseParam();
    b.transformBy(DnGeMatrix3d::translation(DnGeVector3d(-1, 0, 0)));
    EXPECT_FALSE(a.isEqualTo(b, gDnGeDefaultTol));
}

TEST(OffsetCurveOperations, TransformMovesTheOffsetNotTheBase)
{
    const DnGeImpEllipArc3d e = ellipse(2, 1);
    DnGeImpOffsetCurve3d offset(e, kZ, 0.3, false);
    // The right-hand factor acts first: a turn about z, then a lift by 5.
    const DnGeMatrix3d m = DnGeMatrix3d::translation(DnGeVector3d(0, 0, 5)) * DnGeMatrix3d::rotation(1.0, kZ);
    const DnGePoint3d before = pointOf(offset, 0.8);
    offset.transformBy(m);
    // The parameter of a point does not change under the transform, so the same 0.8 gives the
    // moved point.
    EXPECT_TRUE(pointOf(offset, 0.8).isEqualTo(m * before));
    EXPECT_TRUE(pointOf(e, 0.8).isEqualTo(pointOf(DnGeImpOffsetCurve3d(e, kZ, 0.0, false), 0.8)));
    ASSERT_NE(offset.transform(), nullptr);
    // The copy has to carry the stored transform along, or it would fall back to the untransformed
    // position.
    std::unique_ptr<DnGeImpOffsetCurve3d> copy(offset.copy());
    EXPECT_TRUE(pointOf(*copy, 0.8).isEqualTo(m * before));
}

TEST(OffsetCurveOperations, PredicatesOfTheOffsetOfALine)
{
    const DnGeImpLinearEnt3d segment(DnGePoint3d(0, 0, 0), DnGePoint3d(4, 0, 0), true, true);
    const DnGeImpOffsetCurve3d offset(segment, kZ, 1.0, false);
    DnGeImpLinearEnt3d line;
    ASSERT_TRUE(offset.isLinear(line, gDnGeDefaultTol));
    // The line returned is unbounded: x = 7 lies past the segment's end at 4 but still on y = 1.
    // The point on y = 0 shows that the offset line is returned and not the base.
    EXPECT_TRUE(line.isOn(DnGePoint3d(7, 1, 0), gDnGeDefaultTol));
    EXPECT_FALSE(line.isOn(DnGePoint3d(7, 0, 0), gDnGeDefaultTol));
    // The segment runs from 0 to 1 over a length of 4, so x = 2 is parameter 0.5.
    EXPECT_NEAR(offset.paramOf(DnGePoint3d(2, 1, 0), gDnGeDefaultTol), 0.5, 1e-12);
    EXPECT_FALSE(offset.isClosed());
    double period = 0.0;
    EXPECT_FALSE(offset.isPeriodic(period, true));
    const DnGeImpEllipArc3d e = ellipse(2, 1);
    EXPECT_TRUE(DnGeImpOffsetCurve3d(e, kZ, 0.5, false).isClosed());
}

TEST(OffsetCurveOperations, ZeroDistanceIntersectionRunsOnTheBaseOverThisInterval)
{
    DnGeImpLinearEnt3d base(DnGePoint3d(0, 0, 0), DnGePoint3d(4, 0, 0), true, true);
    DnGeImpOffsetCurve3d view(base, kZ, 0.0, false);
    // The view covers x from 0 to 2. The line at x = 1 meets it at 1/4 = 0.25, while the one at x
    // = 3 would meet the base at 0.75, outside the view.
    view.setInterval(DnGeImpInterval(0.0, 0.5), false);
    const DnGeImpLinearEnt3d near(DnGePoint3d(1, -1, 0), DnGePoint3d(1, 1, 0), true, true);
    const DnGeImpLinearEnt3d far(DnGePoint3d(3, -1, 0), DnGePoint3d(3, 1, 0), true, true);
    DnGeCurveCurveIntResults results;
    EXPECT_TRUE(view.intersectWith(near, kZ, results, gDnGeDefaultTol));
    ASSERT_EQ(results.numIntersections(), 1);
    double p1 = 0.0;
    double p2 = 0.0;
    results.getParams(0, p1, p2);
    EXPECT_NEAR(p1, 0.25, 1e-12);
    EXPECT_NEAR(p2, 0.5, 1e-12);
    DnGeCurveCurveIntResults none;
    view.intersectWith(far, kZ, none, gDnGeDefaultTol);
    EXPECT_EQ(none.numIntersections(), 0);
    // The base's own interval is back afterwards.
    DnGeImpInterval after;
    // The base serves the intersection with the view's interval in place of its own, so its upper
    // limit must read 1 again and not 0.5.
    base.getExtendedInterval(after, false, false);
    EXPECT_EQ(after.upperBound(), 1.0);
}

TEST(OffsetCurveOperations, BaseDeletedByItsOwnerLeavesNoDanglingBase)
{
    auto* base = new DnGeImpLinearEnt3d(DnGePoint3d(0, 0, 0), DnGePoint3d(1, 0, 0), true, true);
    DnGeImpOffsetCurve3d offset(*base, kZ, 1.0, false);
    DnGeImpPointOnCurve3d poc(&offset, 0.5);
    EXPECT_TRUE(poc.point().isEqualTo(DnGePoint3d(0.5, 1, 0)));
    // Deletes the base although the offset still links to it, unlike release(), which leaves a
    // linked curve alive. The offset must drop its pointer at this moment.
    delete base;
    EXPECT_EQ(offset.baseCurve(), nullptr);
    // Nothing left to evaluate: no point, no answers, no crash.
    EXPECT_TRUE(poc.point(0.25).isEqualTo(DnGePoint3d::kOrigin));
    DnGeArray<double> starts;
    DnGeArray<double> ends;
    offset.getInvalidRanges(starts, ends, 21);
    EXPECT_TRUE(starts.isEmpty());
    DnGeImpInterval i;
    // The interval itself is not checked; the call only has to return without a base.
    offset.getExtendedInterval(i, true, true);
    EXPECT_FALSE(offset.isClosed());
    DnGeImpLinearEnt3d line;
    EXPECT_FALSE(offset.isLinear(line, gDnGeDefaultTol));
}

TEST(OffsetCurveOperations, SelfIntersectionsOfTheEllipseOffsetInwards)
{
    const DnGeImpEllipArc3d e = ellipse(2, 1);
    const DnGeImpOffsetCurve3d inwards(e, kZ, 0.8, false);
    // Through the base's own answer at the accumulated distance: the offset is asked with 0.
    DnGeCurveCurveIntResults results;
    inwards.getOffsetSelfIntersections(results, kZ, 0.0, gDnGeDefaultTol);
    ASSERT_EQ(results.numIntersections(), 2);
    // The order of the two points is not part of the contract, so they are compared as smallest
    // and largest.
    double xs[2];
    for (int i = 0; i < 2; ++i) {
        const DnGePoint3d p = results.pointAt(i);
        EXPECT_NEAR(p.y, 0.0, 1e-9);
        xs[i] = p.x;
        double t1 = 0.0;
        double t2 = 0.0;
        results.getParams(i, t1, t2);
        // Both parameters of a self-intersection must give the same point on the offset curve
        // itself, not on the base.
        EXPECT_TRUE(pointOf(inwards, t1).isEqualTo(p, DnGeTol(1e-9, 1e-9)));
        EXPECT_TRUE(pointOf(inwards, t2).isEqualTo(p, DnGeTol(1e-9, 1e-9)));
    }
    // By symmetry the crossing lies on the x axis. There the speed sqrt(4 sin^2 t + cos^2 t)
    // equals 2 * 0.8 = 1.6, so sin^2 t = 0.52 and x = (2 - 0.8 / 1.6) cos t = 1.5 sqrt(0.48) =
    // 1.03923.
    EXPECT_NEAR(std::max(xs[0], xs[1]), 1.039230484541326, 1e-9);
    EXPECT_NEAR(std::min(xs[0], xs[1]), -1.039230484541326, 1e-9);
    // The same from the offset at distance 0.5 asked for a further 0.3.
    const DnGeImpOffsetCurve3d half(e, kZ, 0.5, false);
    DnGeCurveCurveIntResults more;
    // 0.5 from the curve and 0.3 from the argument add up to the same 0.8, so the same two
    // crossings are expected.
    half.getOffsetSelfIntersections(more, kZ, 0.3, gDnGeDefaultTol);
    EXPECT_EQ(more.numIntersections(), 2);
    // The base's interval is its own again afterwards.
    DnGeImpInterval after;
    e.getExtendedInterval(after, false, false);
    EXPECT_DOUBLE_EQ(after.upperBound(), 2 * M_PI);
}

TEST(OffsetCurveOperations, OffsetOfACircleShrunkToItsCentreIsDegenerate)
{
    const DnGeImpEllipArc3d circle(DnGePoint3d(1, 2, 0), DnGeVector3d(1, 0, 0), DnGeVector3d(0, 1, 0), 1, 1);
    // Distance and radius are both 1, so every point falls on the centre (1, 2, 0); the shift then
    // takes it to (1, 2, 3).
    DnGeImpOffsetCurve3d collapsed(circle, kZ, 1.0, false);
    collapsed.transformBy(DnGeMatrix3d::translation(DnGeVector3d(0, 0, 3)));
    DnGeImpEntity3d* entity = nullptr;
    // On success the caller receives a new entity for the point and has to delete it.
    ASSERT_TRUE(collapsed.isDegenerate(entity, gDnGeDefaultTol));
    ASSERT_NE(entity, nullptr);
    EXPECT_TRUE(entity->isOn(DnGePoint3d(1, 2, 3), gDnGeDefaultTol));
    delete entity;
    int code = 0;
    EXPECT_TRUE(collapsed.isDegenerate(code, gDnGeDefaultTol));
    EXPECT_EQ(code, 5);
    // The pointer still holds the address just deleted, so the null checked next shows that a
    // negative answer clears it.
    EXPECT_FALSE(DnGeImpOffsetCurve3d(circle, kZ, 0.5, false).isDegenerate(entity, gDnGeDefaultTol));
    EXPECT_EQ(entity, nullptr);
    const DnGeImpLinearEnt3d segment(DnGePoint3d(0, 0, 0), DnGePoint3d(1, 0, 0), true, true);
    EXPECT_FALSE(DnGeImpOffsetCurve3d(segment, kZ, 1.0, false).isDegenerate(code, gDnGeDefaultTol));
}

TEST(OffsetCurveOperations, OffsetOfAnOffsetAddsTheDistanceAndReportsItsRanges)
{
    const DnGeImpEllipArc3d e = ellipse(2, 1);
    const DnGeImpOffsetCurve3d first(e, kZ, 0.3, false);
    DnGeArray<double> starts;
    DnGeArray<double> ends;
    // The result belongs to the caller. The two arrays are optional, as the call with null
    // pointers further down shows.
    std::unique_ptr<DnGeImpCurve3d> second(first.offset(0.5, kZ, &starts, &ends, 0, gDnGeDefaultTol));
    ASSERT_NE(second, nullptr);
    // The ellipse offset inwards by 0.8 in all: the same backward-running ranges.
    ASSERT_EQ(starts.length(), 3);
    EXPECT_NEAR(ends[0], 0.357815, 1e-6);
    EXPECT_NEAR(starts[1], 2.783777, 1e-6);
    for (double t : {0.9, 2.0}) {
        EXPECT_TRUE(pointOf(*second, t).isEqualTo(pointOf(DnGeImpOffsetCurve3d(e, kZ, 0.8, false), t)));
    }
    // Asked along the opposite normal the distance counts the other way.
    std::unique_ptr<DnGeImpCurve3d> back(first.offset(0.5, -kZ, nullptr, nullptr, 0, gDnGeDefaultTol));
    ASSERT_NE(back, nullptr);
    // 0.3 - 0.5 = -0.2: the curve ends up outside the ellipse.
    EXPECT_TRUE(pointOf(*back, 1.0).isEqualTo(pointOf(DnGeImpOffsetCurve3d(e, kZ, -0.2, false), 1.0)));
}

namespace {

// A straight curve over [0, 2] that explodes into its halves [0, 1] and [1, 2] (or the part
// of them within the range asked), handed to the caller to own.
class HalvingStraight : public TestStraight {
public:
    HalvingStraight() : TestStraight(DnGePoint3d(0, 0, 0), DnGeVector3d(1, 0, 0), 0.0, 2.0) {}
    bool explode(DnGeArray<DnGeImpCurve3d*>& curves, DnGeArray<int>& flags, const DnGeImpInterval* range) const override
    {
        // Clears what the caller left in the arrays, so that curves and flags stay of equal length
        // and match by index.
        curves.setLogicalLength(0);
        flags.setLogicalLength(0);
        // A null range means the full [0, 2].
        const double lo = range != nullptr ? range->lowerBound() : 0.0;
        const double hi = range != nullptr ? range->upperBound() : 2.0;
        for (double a : {0.0, 1.0}) {
            const double s = std::max(a, lo);
            const double e = std::min(a + 1.0, hi);
            // Drops a half that the range does not reach or only touches: [0, 1] gives one piece,
            // while [0.5, 1.5] gives [0.5, 1] and [1, 1.5].
            if (e <= s)
                continue;
            auto* piece = new TestStraight(DnGePoint3d(0, 0, 0), DnGeVector3d(1, 0, 0), s, e);
            curves.append(piece);
            flags.append(1);
        }
        return true;
    }
};

} // namespace

TEST(OffsetCurveOperations, ExplodeWrapsTheBasePiecesInThisCurvesDirection)
{
    const HalvingStraight base;
    DnGeImpOffsetCurve3d offset(base, kZ, 1.0, false);
    for (bool reversed : {false, true}) {
        // The reversal stays in force for the second pass. The base still hands out its pieces
        // from 0 to 2, so the offset has to reverse each one and also swap their order to start at
        // x = 2.
        if (reversed)
            offset.reverseParam();
        DnGeArray<DnGeImpCurve3d*> curves;
        DnGeArray<int> flags;
        ASSERT_TRUE(offset.explode(curves, flags, nullptr));
        ASSERT_EQ(curves.length(), 2);
        // The pieces run one after the other the way this curve runs.
        DnGeImpInterval first;
        DnGeImpInterval second;
        curves[0]->getExtendedInterval(first, false, false);
        curves[1]->getExtendedInterval(second, false, false);
        EXPECT_TRUE(pointOf(*curves[0], first.lowerBound()).isEqualTo(pointOf(offset, offset.interval().lowerBound())));
        // The end of one piece must be the start of the next; pieces reversed singly but left in
        // the base's order would fail here.
        EXPECT_TRUE(pointOf(*curves[0], first.upperBound()).isEqualTo(pointOf(*curves[1], second.lowerBound())));
        EXPECT_TRUE(
            pointOf(*curves[1], second.upperBound()).isEqualTo(pointOf(offset, offset.interval().upperBound())));
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(flags[i], 1);
            EXPECT_TRUE(curves[i]->isKindOf(64, false));
            delete curves[i]; // frees the wrapped piece too (ASan checks)
        }
    }
}

TEST(OffsetCurveOperations, OffsetOfAnEllipseIsNoPointAndAnswersAtOnce)
{
    // The ellipse has no closed-form offset: asking its offset whether it collapsed must not
    // lead back to the same question.
    const DnGeImpEllipArc3d e = ellipse(2, 1);
    const DnGeImpOffsetCurve3d off(e, kZ, 0.3, false);
    int code = 0;
    // Both forms of the question are asked, the one that returns a code and the one that returns
    // an entity, since each could lead back to itself.
    EXPECT_FALSE(off.isDegenerate(code, gDnGeDefaultTol));
    DnGeImpEntity3d* point = nullptr;
    EXPECT_FALSE(off.isDegenerate(point, gDnGeDefaultTol));
    EXPECT_EQ(point, nullptr);
}

TEST(OffsetCurveOperations, OffsetOfAnEllipseIsNeverDegenerate)
{
    // The ellipse's own offset is an offset curve again; asking it must not go round in circles.
    const DnGeImpEllipArc3d e = ellipse(2, 1);
    DnGeImpEntity3d* entity = nullptr;
    // The radius of curvature varies along the ellipse from 0.5 to 4, so no single distance can
    // bring all points together. The list includes the smallest radius and both half axes, where
    // only single points reach a centre.
    for (double d : {0.0, 0.5, 1.0, 2.0}) {
        EXPECT_FALSE(DnGeImpOffsetCurve3d(e, kZ, d, false).isDegenerate(entity, gDnGeDefaultTol)) << d;
        EXPECT_EQ(entity, nullptr);
    }
}
