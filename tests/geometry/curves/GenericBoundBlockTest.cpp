#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "GenericTestCurves.h"
#include "geometry/kernel/DnGeImpBoundBlock3d.h"

namespace {

DnGeImpInterval intervalOf(const DnGeImpCurve3d& c) {
    DnGeImpInterval i;
    c.getExtendedInterval(i, false, false);
    return i;
}

// Every point of a dense walk over the interval lies in the block.
void expectContainsDenseSamples(const GenericTestCurve& c, const DnGeImpBoundBlock3d& block) {
    const DnGeImpInterval i = intervalOf(c);
    const int n = 5000;
    for (int k = 0; k <= n; ++k) {
        const double t = i.lowerBound() + (i.upperBound() - i.lowerBound()) * k / n;
        ASSERT_TRUE(block.isOn(c.at(t), gDnGeDefaultTol)) << "t = " << t << " type " << c.type(false);
    }
}

}  // namespace

TEST(GenericBoundBlock, EnclosesDenseSamplesOfEachTestCurve) {
    std::unique_ptr<GenericTestCurve> curves[] = {
        std::make_unique<TestEllipse>(2.0, 1.0),
        std::make_unique<TestEllipse>(1.0, 1.0, -1.0, 12.0, 0.3),
        std::make_unique<TestEllipse>(3.0, 0.2, 0.5, 2.0),
        std::make_unique<TestPolygon>(std::vector<DnGePoint3d>{{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {1, 1, 1}, {0, 2, 0}}),
        std::make_unique<TestLine>(DnGePoint3d(1, 2, 3), DnGeVector3d(3, 4, 0), -1.0, 2.0),
    };
    for (auto& c : curves) {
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

TEST(GenericBoundBlock, SegmentBlockRunsAlongTheSegment) {
    TestLine segment(DnGePoint3d(0, 0, 0), DnGeVector3d(3, 4, 0), 0.0, 1.0);
    DnGeImpBoundBlock3d block;
    segment.boundBlock(block, 3, intervalOf(segment), true);
    DnGePoint3d lo, hi;
    block.getMinMaxPoints(lo, hi);
    // Never far beyond the segment's own box: a tight fit, not a loose envelope.
    EXPECT_GT(lo.x, -0.2);
    EXPECT_GT(lo.y, -0.2);
    EXPECT_LT(hi.x, 3.2);
    EXPECT_LT(hi.y, 4.2);
    EXPECT_LT(hi.z - lo.z, 1e-6);
}

TEST(GenericBoundBlock, SecondQueryIsAnsweredFromTheCacheUntilTheCurveChanges) {
    TestEllipse ellipse(2.0, 1.0);
    DnGeImpBoundBlock3d first, second, third;
    ellipse.boundBlock(first, 3, intervalOf(ellipse), true);
    const long afterFirst = ellipse.evaluations;
    EXPECT_GT(afterFirst, 0);
    ellipse.boundBlock(second, 3, intervalOf(ellipse), false);
    EXPECT_EQ(ellipse.evaluations, afterFirst);
    EXPECT_EQ(second.mode(), DnGeImpBoundBlock3d::kBox);
    // Another interval is another entry.
    DnGeImpBoundBlock3d half;
    ellipse.boundBlock(half, 3, DnGeImpInterval(0.0, M_PI), true);
    EXPECT_GT(ellipse.evaluations, afterFirst);
    const long afterHalf = ellipse.evaluations;
    ellipse.notifyModified();
    ellipse.boundBlock(third, 3, intervalOf(ellipse), true);
    EXPECT_GT(ellipse.evaluations, afterHalf);
}

TEST(GenericBoundBlock, CachedBlockFollowsATransformedCurve) {
    TestEllipse ellipse(2.0, 1.0);
    DnGeImpBoundBlock3d block;
    ellipse.boundBlock(block, 3, intervalOf(ellipse), true);
    DnGeMatrix3d move = DnGeMatrix3d::translation(DnGeVector3d(10.0, -5.0, 2.0));
    ellipse.transformBy(move);
    const long before = ellipse.evaluations;
    ellipse.boundBlock(block, 3, intervalOf(ellipse), true);
    EXPECT_EQ(ellipse.evaluations, before);
    expectContainsDenseSamples(ellipse, block);
}

TEST(GenericBoundBlock, EveryAnswerCarriesTheMargin) {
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

TEST(GenericBoundBlock, CurveThatIsNotANumberGetsTheFixedBlockUncached) {
    TestNanCurve nan;
    DnGeImpBoundBlock3d block;
    nan.boundBlock(block, 3, intervalOf(nan), true);
    DnGePoint3d lo, hi;
    block.getMinMaxPoints(lo, hi);
    EXPECT_EQ(lo.x, 0.0);
    EXPECT_EQ(hi.z, 1e7);
    EXPECT_EQ(nan.findLink("Curve_IntervalBoundBlock"), nullptr);
}
