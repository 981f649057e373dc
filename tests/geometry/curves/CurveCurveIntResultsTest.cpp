/*
 * Checks how the result list of a curve-curve intersection keeps the order of its two curves when
 * its swapped flag changes between storing and reading. Values are appended under one flag state
 * and read under the same or the other; equal states give them back as stored, different ones
 * exchange them. The remaining tests cover overlaps and intersections held side by side, clearing,
 * and copies that outlive their source.
 */
#include <gtest/gtest.h>

#include "geometry/curves/intersection/DnGeCurveCurveIntResults.h"

namespace {

struct SwapCase {
    bool swappedWhenStored;
    bool swappedWhenRead;
    bool firstIsA; // the reader sees curve A's value first
};

class SwappedOrder : public ::testing::TestWithParam<SwapCase> {};

// The order depends only on whether the two flag states agree. Stored swapped and read unswapped,
// 0.25 and 0.75 come back as 0.75 and 0.25; swapped both times, they come back unchanged.
TEST_P(SwappedOrder, ReadersUndoTheStoredOrderWithTheFlagTheySee)
{
    const SwapCase c = GetParam();
    DnGeCurveCurveIntResults results;
    if (c.swappedWhenStored)
        results.toggleSwapped();
    results.appendIntersection({1, 2, 3}, 0.25, 0.75, 4, 8, 1e-9);
    // The flag can only be flipped, not set, so it is toggled just when the reader's state differs
    // from the stored one.
    if (c.swappedWhenRead != c.swappedWhenStored)
        results.toggleSwapped();
    double p1 = 0, p2 = 0;
    int k1 = 0, k2 = 0;
    results.getParams(0, p1, p2);
    results.getKinds(0, k1, k2);
    EXPECT_EQ(p1, c.firstIsA ? 0.25 : 0.75);
    EXPECT_EQ(p2, c.firstIsA ? 0.75 : 0.25);
    EXPECT_EQ(k1, c.firstIsA ? 4 : 8);
    EXPECT_EQ(k2, c.firstIsA ? 8 : 4);
    // Tolerance and point belong to both curves alike, so no flag state may alter them.
    EXPECT_EQ(results.tolerance(0), 1e-9);
    EXPECT_TRUE(results.pointAt(0).isEqualTo({1, 2, 3}));
}

// All four combinations of the two flags.
INSTANTIATE_TEST_SUITE_P(Flags, SwappedOrder,
                         ::testing::Values(SwapCase{false, false, true}, SwapCase{true, true, true},
                                           SwapCase{true, false, false}, SwapCase{false, true, false}));

DnGeImpInterval range(double lo, double hi) { return DnGeImpInterval(lo, hi); }

// The intervals change places in both cases, but the two points do so only when the curves run in
// opposite directions. Points stored with x 1 and 2 are then read as 2 and 1.
TEST(CurveCurveIntResults, OverlapReadUnderTheOtherFlagExchangesIntervalsAndOppositePoints)
{
    struct Case {
        bool sameDirection;
        bool pointsExchanged;
    };
    for (const Case c : {Case{false, true}, Case{true, false}}) {
        DnGeCurveCurveIntResults results;
        results.toggleSwapped();
        results.appendOverlap(range(0, 1), range(5, 6), {1, 0, 0}, {2, 0, 0}, c.sameDirection);
        results.toggleSwapped();
        DnGeImpInterval a, b;
        DnGePoint3d p, q;
        // Starts as the opposite of the expected value, so a getOverlap that never wrote it would
        // fail the test.
        bool same = !c.sameDirection;
        results.getOverlap(0, a, b, p, q, same);
        EXPECT_EQ(same, c.sameDirection);
        EXPECT_EQ(a.lowerBound(), 5.0);
        EXPECT_EQ(b.lowerBound(), 0.0);
        EXPECT_EQ(p.x, c.pointsExchanged ? 2.0 : 1.0);
        EXPECT_EQ(q.x, c.pointsExchanged ? 1.0 : 2.0);
        EXPECT_TRUE(a.isBounded());
    }
}

// Intersections and overlaps are numbered separately, each from 0. An intersection added after an
// overlap must not be given the overlap's point, nor shift the points the overlap reads.
TEST(CurveCurveIntResults, IntersectionAfterAnOverlapKeepsOverlapPointsBehind)
{
    DnGeCurveCurveIntResults results;
    results.appendOverlap(range(0, 1), range(2, 3), {10, 0, 0}, {11, 0, 0}, true);
    results.appendIntersection({5, 5, 5}, 0.5, 0.6, 1, 2, 0.0);
    ASSERT_EQ(results.numIntersections(), 1);
    ASSERT_EQ(results.numOverlaps(), 1);
    EXPECT_TRUE(results.pointAt(0).isEqualTo({5, 5, 5}));
    DnGeImpInterval a, b;
    DnGePoint3d p, q;
    bool same = false;
    results.getOverlap(0, a, b, p, q, same);
    EXPECT_TRUE(p.isEqualTo({10, 0, 0}));
    EXPECT_TRUE(q.isEqualTo({11, 0, 0}));

    // Removing the intersection must take away its own point only; the overlap still has to find
    // 10 and 11.
    results.removeIntersection(0);
    EXPECT_EQ(results.numIntersections(), 0);
    results.getOverlap(0, a, b, p, q, same);
    EXPECT_TRUE(p.isEqualTo({10, 0, 0}));
    EXPECT_TRUE(q.isEqualTo({11, 0, 0}));
}

TEST(CurveCurveIntResults, ClearEmptiesTheListButKeepsTheFlag)
{
    DnGeCurveCurveIntResults results;
    results.toggleSwapped();
    results.appendIntersection({0, 0, 0}, 1, 2, 3, 4, 0);
    results.appendOverlap(range(0, 1), range(0, 1), {}, {}, true);
    results.clear();
    EXPECT_EQ(results.numIntersections(), 0);
    EXPECT_EQ(results.numOverlaps(), 0);
    EXPECT_TRUE(results.isSwapped());
}

TEST(CurveCurveIntResults, CopiesOwnTheirOverlapIntervals)
{
    // Made on the heap so that it can be destroyed before the copy is read.
    auto* original = new DnGeCurveCurveIntResults;
    original->appendOverlap(range(0, 1), range(4, 5), {1, 1, 1}, {2, 2, 2}, false);
    original->appendIntersection({3, 3, 3}, 0.1, 0.2, 7, 9, 1e-6);
    DnGeCurveCurveIntResults copy;
    copy.appendOverlap(range(8, 9), range(8, 9), {}, {}, true); // released by the copy
    copy.copyFrom(*original);
    delete original; // the copy's intervals must survive (checked under the address sanitiser)
    // One overlap, not two: copyFrom replaces what the copy held before and does not add to it.
    ASSERT_EQ(copy.numOverlaps(), 1);
    ASSERT_EQ(copy.numIntersections(), 1);
    DnGeImpInterval a, b;
    DnGePoint3d p, q;
    bool same = true;
    copy.getOverlap(0, a, b, p, q, same);
    EXPECT_FALSE(same);
    EXPECT_EQ(a.upperBound(), 1.0);
    EXPECT_EQ(b.lowerBound(), 4.0);
    EXPECT_TRUE(p.isEqualTo({1, 1, 1}));
    // The copy constructor has to carry the overlap over too.
    DnGeCurveCurveIntResults second(copy);
    EXPECT_EQ(second.numOverlaps(), 1);
}

} // namespace
