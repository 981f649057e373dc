/*
 * Checks a linked list of numeric records stored by index: appending, inserting, growth, finding a
 * middle and transforming. Nodes keep the index they were created with, so the order of the list
 * lives in its links alone, and chain() reads it back by following nextOf() from node 0. The tests
 * steer insertion through the current node and look at the tail separately, since the two part
 * ways once something is inserted in the middle.
 */
#include <gtest/gtest.h>

#include <vector>

#include "geometry/curves/numerics/NmMatrix.h"
#include "geometry/curves/numerics/NmVector.h"
#include "geometry/curves/sampling/DnGeSampleNodeList.h"

namespace {

NmVector record(double a, double b = 0.0, double c = 0.0)
{
    const double v[3] = {a, b, c};
    return NmVector(3, v);
}

// Gives the node indices in link order, or nothing for an empty list. The size test ends the walk
// if the links form a loop: the result then has count() + 1 entries, so a comparison fails instead
// of hanging.
std::vector<int> chain(const DnGeSampleNodeList& list)
{
    std::vector<int> order;
    for (int i = list.count() > 0 ? 0 : -1; i >= 0 && static_cast<int>(order.size()) <= list.count();
         i = list.nextOf(i)) {
        order.push_back(i);
    }
    return order;
}

TEST(SampleNodeList, AppendOnAnEmptyListMakesNodeZeroCurrentAndTail)
{
    DnGeSampleNodeList list;
    ASSERT_TRUE(list.append(record(1, 2, 3)));
    EXPECT_EQ(list.width(), 3u);
    EXPECT_EQ(list.count(), 1);
    EXPECT_EQ(list.tail(), 0);
    EXPECT_EQ(list.current(), 0);
    NmVector out;
    list.getCurrent(out);
    ASSERT_EQ(out.size(), 3);
    EXPECT_EQ(out[2], 3.0);
}

TEST(SampleNodeList, InsertionKeepsIndicesAndLinksTheNewNodeAfterTheCurrent)
{
    DnGeSampleNodeList list(3);
    for (int i = 0; i < 9; ++i)
        list.append(record(i));
    list.setCurrent(0);
    list.insertAfterCurrent(record(0.5));
    // The new node takes the next free index, 9, although it comes second in the chain; the tail
    // stays at 8 because the insertion was not after it.
    EXPECT_EQ(list.current(), 9);
    EXPECT_EQ(list.tail(), 8);
    EXPECT_EQ(chain(list), (std::vector<int>{0, 9, 1, 2, 3, 4, 5, 6, 7, 8}));
    list.advance();
    EXPECT_EQ(list.current(), 1);
    EXPECT_TRUE(list.isSuccessorOf(9));
    // After the tail, the tail moves.
    list.setCurrent(8);
    list.insertAfterCurrent(record(9));
    EXPECT_EQ(list.tail(), 10);
    // Both ends count: 0, 9, 1 to 8 and 10 make eleven nodes.
    EXPECT_EQ(list.countBetween(0, 10), 11);
}

TEST(SampleNodeList, GrowthKeepsEveryRecordAndLink)
{
    DnGeSampleNodeList list(3);
    for (int i = 0; i < 256; ++i)
        list.append(record(i, -i));
    EXPECT_EQ(list.capacity(), 256u);
    list.setCurrent(100);
    list.insertAfterCurrent(record(100.5));
    // The 257th record no longer fits in 256 places, so the store doubles; the loop below reads
    // the old records back from it.
    EXPECT_EQ(list.capacity(), 512u);
    NmVector out;
    for (int i = 0; i < 256; ++i) {
        list.getAt(i, out);
        ASSERT_EQ(out[0], i);
        ASSERT_EQ(out[1], -i);
    }
    EXPECT_EQ(list.nextOf(100), 256);
    EXPECT_EQ(list.nextOf(256), 101);
    // Long runs grow geometrically.
    for (int i = 0; i < 5000; ++i)
        list.append(record(i));
    // 256 appended, one inserted and 5000 more appended.
    EXPECT_EQ(list.count(), 5257);
    EXPECT_GE(list.capacity(), 5257u);
    EXPECT_LE(list.capacity(), 2u * 5257u);
}

TEST(SampleNodeList, MiddleOfARun)
{
    DnGeSampleNodeList list(3);
    for (int i = 0; i < 9; ++i)
        list.append(record(i));
    // The middle lies (n - 1) / 2 links past the first node, rounded down, with both ends counted
    // in n.
    EXPECT_EQ(list.middleBetween(0, 8), 4); // the fifth of nine
    EXPECT_EQ(list.middleBetween(3, 4), 3); // the first of two
    EXPECT_EQ(list.middleBetween(3, 5), 4); // the second of three
    EXPECT_EQ(list.middleBetween(6, 6), 6);
    EXPECT_EQ(list.countBetween(2, 2), 1);
}

TEST(SampleNodeList, TransformAllChangesTheWidthAndKeepsTheLinks)
{
    DnGeSampleNodeList list(3);
    for (int i = 0; i < 4; ++i)
        list.append(record(i, 1, 2));
    list.setCurrent(1);
    list.insertAfterCurrent(record(7, 7, 7));
    NmMatrix m(2, 3);
    m(0, 0) = 1;
    m(0, 2) = 1; // row 0: x + z
    m(1, 1) = 2; // row 1: 2 y
    list.transformAll(m);
    EXPECT_EQ(list.width(), 2u);
    EXPECT_EQ(chain(list), (std::vector<int>{0, 1, 4, 2, 3}));
    NmVector out;
    list.getAt(3, out);
    ASSERT_EQ(out.size(), 2);
    // Node 3 held (3, 1, 2): x + z gives 5 and 2 y gives 2. The matrix entries not set above have
    // to be zero for this.
    EXPECT_EQ(out[0], 5.0);
    EXPECT_EQ(out[1], 2.0);
    list.translateAll(NmVector(2, 1.0));
    list.getAt(4, out);
    // Node 4 held (7, 7, 7), which became (14, 14) and then moved by 1.
    EXPECT_EQ(out[0], 15.0);
    EXPECT_EQ(out[1], 15.0);
}

} // namespace
