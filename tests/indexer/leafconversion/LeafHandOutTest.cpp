#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "indexer/leafconversion/LeafHandOut.h"

namespace {

using Velmora::Oravex::ImportExport::LeafHandOut;

struct Leaf {
    std::uint64_t pointCount;
};

std::vector<Leaf*> pointersTo(std::vector<Leaf>& leaves)
{
    std::vector<Leaf*> pointers;
    for (Leaf& leaf : leaves)
        pointers.push_back(&leaf);
    return pointers;
}

TEST(LeafHandOut, GivesTheLargestFirstWhileThePointsInHandFitTheBudget)
{
    std::vector<Leaf> leaves{{10}, {500}, {30}, {400}, {20}, {400}};
    LeafHandOut<Leaf> handOut(pointersTo(leaves), 1000);
    // 500, then 400 (900 in hand), then the next 400 would pass 1000: the smallest instead.
    EXPECT_EQ(handOut.take(), &leaves[1]);
    EXPECT_EQ(handOut.take(), &leaves[3]);
    EXPECT_EQ(handOut.take(), &leaves[0]);
    EXPECT_EQ(handOut.take(), &leaves[4]);
    // 930 in hand; once the 500 is done the second 400 fits again (equal sizes keep list order).
    handOut.done(&leaves[1]);
    EXPECT_EQ(handOut.take(), &leaves[5]);
    EXPECT_EQ(handOut.take(), &leaves[2]);
    EXPECT_EQ(handOut.take(), nullptr);
}

TEST(LeafHandOut, AWorkerWithNothingInHandGetsALeafLargerThanTheBudget)
{
    std::vector<Leaf> leaves{{5000}, {7}};
    LeafHandOut<Leaf> handOut(pointersTo(leaves), 100);
    EXPECT_EQ(handOut.take(), &leaves[0]);
    EXPECT_EQ(handOut.take(), &leaves[1]);
    EXPECT_EQ(handOut.take(), nullptr);
    LeafHandOut<Leaf> none(std::vector<Leaf*>{}, 100);
    EXPECT_EQ(none.take(), nullptr);
}

} // namespace
