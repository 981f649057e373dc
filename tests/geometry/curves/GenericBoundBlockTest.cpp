/*
 * Tests the bounding blocks that a curve computes for itself over a parameter interval. Blocks are
 * checked against a dense walk along the curve, against exact sizes for a segment and a single
 * point, and against the fixed answer for a curve of NaN values. The evaluation counter of the
 * test curves shows whether an answer was computed afresh or came from the cache, so those cases
 * depend on the order of the queries.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "GenericTestCurves.h"
#include "geometry/kernel/DnGeImpBoundBlock3d.h"

namespace {

DnGeImpInterval intervalOf(const DnGeImpCurve3d& c)
{
    DnGeImpInterval i;
    c.getExtendedInterval(i, false, false);
    return i;
}

// Every point of a dense walk over the interval lies in the block.
void expectContainsDenseSamples(const GenericTestCurve& c, const DnGeImpBoundBlock3d& block)
{
    const DnGeImpInterval i = intervalOf(c);
    const int n = 5000;
    for (int k = 0; k <= n; ++k) {
        const double t = i.lowerBound() + (i.upperBound() - i.lowerBound()) * k / n;
        // ASSERT_TRUE returns from this helper only; the calling test carries on with its next
        // curve or check.
        ASSERT_TRUE(block.isOn(c.at(t), gDnGeDefaultTol)) << "t = " << t << " type " << c.type(false);
    }
}

} // namespace

TEST(GenericBoundBlock, EnclosesDenseSamplesOfEachTestCurve)
{
    // The second ellipse runs from -1 to 12, more than two full turns, and its pitch of 0.3 lifts
    // it out of the plane. The polygon leaves the plane at (1, 1, 1).
    std::unique_ptr<GenericTestCurve> curves[] = {
        std::make_unique<TestEllipse>(2.0, 1.0),
        std::make_unique<TestEllipse>(1.0, 1.0, -1.0, 12.0, 0.3),
        std::make_unique<TestEllipse>(3.0, 0.2, 0.5, 2.0),
        std::make_unique<TestPolygon>(std::vector<DnGePoint3d>{{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {1, 1, 1}, {0, 2, 0}}),
        std::make_unique<TestLine>(DnGePoint3d(1, 2, 3), DnGeVector3d(3, 4, 0), -1.0, 2.0),
    };
    for (auto& c : curves) {
        // The oriented query comes first, so the plain box is then asked for on an interval that
        // already has an answer.
        for (bool oriented : {true, false}) {
            DnGeImpBoundBlock3d block;
            c->boundBlock(block, 3, intervalOf(*c), oriented);
            expectContainsDenseSamples(*c, block);
            if (!oriented) {
                EXPECT_EQ(block.mode(), DnGeImpBoundBlock3d::kBox);
            }
        }
    }
}

TEST(GenericBoundBlock, SegmentBlockRunsAlongTheSegment)
{
    // The oriented block of (0, 0, 0) -> (3, 4, 0) has one edge along the segment, 1% longer
    // at each end (5.1), plus the margin at both ends; the other edges are the margin alone.
    TestLine segment(DnGePoint3d(0, 0, 0), DnGeVector3d(3, 4, 0), 0.0, 1.0);
    DnGeImpBoundBlock3d block;
    segment.boundBlock(block, 3, intervalOf(segment), true);
    DnGePoint3d base;
    DnGeVector3d e[3];
    block.get(base, e[0], e[1], e[2]);
    // The position of the long edge among the three is not assumed, so it is looked up by length.
    int longest = 0;
    for (int i = 1; i < 3; ++i) {
        if (e[i].length() > e[longest].length())
            longest = i;
    }
    EXPECT_NEAR(e[longest].length(), 5.1 + 2e-8, 1e-9);
    EXPECT_TRUE(e[longest].isParallelTo(DnGeVector3d(0.6, 0.8, 0.0), DnGeTol(1e-10, 1e-9)));
    for (int i = 0; i < 3; ++i) {
        if (i != longest) {
            // 1e-8 of margin on each side of a segment that has no width.
            EXPECT_NEAR(e[i].length(), 2e-8, 1e-12);
        }
    }
}

TEST(GenericBoundBlock, SecondQueryIsAnsweredFromTheCacheUntilTheCurveChanges)
{
    TestEllipse ellipse(2.0, 1.0);
    DnGeImpBoundBlock3d first, second, third;
    ellipse.boundBlock(first, 3, intervalOf(ellipse), true);
    const long afterFirst = ellipse.evaluations;
    EXPECT_GT(afterFirst, 0);
    // The entry made by the oriented query also serves the unoriented one: no new evaluation, and
    // the result is still a plain box.
    ellipse.boundBlock(second, 3, intervalOf(ellipse), false);
    EXPECT_EQ(ellipse.evaluations, afterFirst);
    EXPECT_EQ(second.mode(), DnGeImpBoundBlock3d::kBox);
    // Another interval is another entry.
    DnGeImpBoundBlock3d half;
    ellipse.boundBlock(half, 3, DnGeImpInterval(0.0, M_PI), true);
    EXPECT_GT(ellipse.evaluations, afterFirst);
    const long afterHalf = ellipse.evaluations;
    // The full interval was cached by the first query, so a rise in the count after this call
    // shows that the notification dropped that entry.
    ellipse.notifyModified();
    ellipse.boundBlock(third, 3, intervalOf(ellipse), true);
    EXPECT_GT(ellipse.evaluations, afterHalf);
}

TEST(GenericBoundBlock, CachedBlockFollowsATransformedCurve)
{
    TestEllipse ellipse(2.0, 1.0);
    DnGeImpBoundBlock3d block;
    ellipse.boundBlock(block, 3, intervalOf(ellipse), true);
    DnGeMatrix3d move = DnGeMatrix3d::translation(DnGeVector3d(10.0, -5.0, 2.0));
    ellipse.transformBy(move);
    // Read after the transform, so evaluations made by transformBy itself would not count against
    // the query.
    const long before = ellipse.evaluations;
    ellipse.boundBlock(block, 3, intervalOf(ellipse), true);
    // An unchanged count means the cached block was moved along with the curve rather than
    // rebuilt; the dense walk then checks that it was moved to the right place.
    EXPECT_EQ(ellipse.evaluations, before);
    expectContainsDenseSamples(ellipse, block);
}

TEST(GenericBoundBlock, EveryAnswerCarriesTheMargin)
{
    // A zero direction keeps the curve at (1, 1, 1), so the block's whole extent is the margin: 1
    // - 1e-8 to 1 + 1e-8 on each axis.
    TestLine point(DnGePoint3d(1, 1, 1), DnGeVector3d(0, 0, 0), 0.0, 1.0);
    DnGeImpBoundBlock3d block;
    point.boundBlock(block, 3, intervalOf(point), false);
    DnGePoint3d lo, hi;
    block.getMinMaxPoints(lo, hi);
    for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR(hi[c] - lo[c], 2e-8, 1e-12);
        EXPECT_NEAR(lo[c], 1.0 - 1e-8, 1e-12);
    }
}

TEST(GenericBoundBlock, CurveThatIsNotANumberGetsTheFixedBlockUncached)
{
    TestNanCurve nan;
    DnGeImpBoundBlock3d block;
    nan.boundBlock(block, 3, intervalOf(nan), true);
    DnGePoint3d lo, hi;
    block.getMinMaxPoints(lo, hi);
    // The block does not depend on the curve here: its lower x is exactly 0 and its upper z
    // exactly 1e7.
    EXPECT_EQ(lo.x, 0.0);
    EXPECT_EQ(hi.z, 1e7);
    // The cache entry hangs on the curve as a link of this name, so a null result shows that
    // nothing was stored.
    EXPECT_EQ(nan.findLink("Curve_IntervalBoundBlock"), nullptr);
}
