/*
 * Checks bounding blocks and curve evaluation records through their public calls. The block tests
 * build a block from two corners, from a base and three edges, or from a point cloud, then expand,
 * transform or query it and compare base, edges and containment with values worked out by hand.
 * Two modes matter throughout: a box stays aligned to the axes, while a parallelepiped keeps
 * whatever edges it is given. The last test follows an evaluation record as setters fill it,
 * copies duplicate it and a reset empties it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "geometry/kernel/DnGeCurveEvalRecord.h"
#include "geometry/kernel/DnGeImpBoundBlock3d.h"
#include "geometry/kernel/DnGeMath.h"
#include "geometry/kernel/DnGeMatrix3d.h"

namespace {

// A tolerance of 0 demands exact equality, since EXPECT_NEAR accepts a difference up to and
// including the bound.
void expectVector(const DnGeVector3d& actual, const DnGeVector3d& expected, double tol = 1e-15)
{
    EXPECT_NEAR(actual.x, expected.x, tol);
    EXPECT_NEAR(actual.y, expected.y, tol);
    EXPECT_NEAR(actual.z, expected.z, tol);
}

void expectPoint(const DnGePoint3d& actual, const DnGePoint3d& expected, double tol = 1e-12)
{
    EXPECT_NEAR(actual.x, expected.x, tol);
    EXPECT_NEAR(actual.y, expected.y, tol);
    EXPECT_NEAR(actual.z, expected.z, tol);
}

TEST(GeometryBoundBlock, BoxFromTwoCornersAndExpand)
{
    // The corners are not sorted: y runs from 5 down to 0. The base must take the smaller value on
    // each axis, (1, 0, 2), and the edges the spans 2, 5 and 2.
    DnGeImpBoundBlock3d block(DnGePoint3d(1, 5, 2), DnGePoint3d(3, 0, 4));
    EXPECT_EQ(block.mode(), DnGeImpBoundBlock3d::kBox);
    EXPECT_EQ(block.type(true), 62);
    expectPoint(block.base(), {1, 0, 2}, 0);
    expectVector(block.edge(0), {2, 0, 0}, 0);
    expectVector(block.edge(1), {0, 5, 0}, 0);
    expectVector(block.edge(2), {0, 0, 2}, 0);
    // Each face moves out by 0.5, so the base drops by 0.5 on every axis and each edge grows by
    // twice that: 2 becomes 3, 5 becomes 6.
    block.expandBy(0.5);
    expectPoint(block.base(), {0.5, -0.5, 1.5});
    expectVector(block.edge(0), {3, 0, 0});
    expectVector(block.edge(1), {0, 6, 0});
    expectVector(block.edge(2), {0, 0, 3});
}

TEST(GeometryBoundBlock, ExpandGivesDegenerateEdgesAThickness)
{
    struct Case {
        DnGeVector3d e1, e2, e3;
        DnGeVector3d x1, x2, x3; // expected edges after expandBy(0.25)
        // Every case starts at the origin, so the expected base after expansion equals this shift.
        DnGeVector3d baseShift;
    };
    const double d = 0.25;
    const Case cases[] = {
        // flat: the missing edge becomes the normal of the other two
        {{1, 0, 0}, {0, 1, 0}, {0, 0, 0}, {1 + 2 * d, 0, 0}, {0, 1 + 2 * d, 0}, {0, 0, 2 * d}, {-d, -d, -d}},
        // a segment: the middle axis (here the last) is the perpendicular of the longest,
        // the smallest completes the frame
        {{0, 0, 2}, {0, 0, 0}, {0, 0, 0}, {0, 0, 2 + 2 * d}, {0, 2 * d, 0}, {2 * d, 0, 0}, {-d, -d, -d}},
        // a point: the coordinate axes
        {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {2 * d, 0, 0}, {0, 2 * d, 0}, {0, 0, 2 * d}, {-d, -d, -d}},
    };
    for (const Case& c : cases) {
        DnGeImpBoundBlock3d block;
        // Setting explicit edges selects the parallelepiped mode, and expansion must not change
        // that even when all the edges were zero.
        block.set(DnGePoint3d(0, 0, 0), c.e1, c.e2, c.e3);
        block.expandBy(d);
        expectVector(block.edge(0), c.x1);
        expectVector(block.edge(1), c.x2);
        expectVector(block.edge(2), c.x3);
        expectPoint(block.base(), c.baseShift.asPoint());
        EXPECT_EQ(block.mode(), DnGeImpBoundBlock3d::kParallelepiped);
    }
}

TEST(GeometryBoundBlock, ExpandedFlatBoxKeepsPositiveEdgesAndHoldsItsPoints)
{
    // Flat along each axis in turn, with the other two edges of different lengths, so that a
    // completing axis built from the other two could come out reversed.
    const DnGePoint3d corners[][2] = {
        {{0, 0, 0}, {0, 1, 2}},
        {{0, 0, 0}, {1, 0, 2}},
        {{0, 0, 0}, {2, 1, 0}},
        {{0, 0, 0}, {0, 0, 3}},
    };
    const double d = 0.25;
    for (const auto& c : corners) {
        DnGeImpBoundBlock3d block(c[0], c[1]);
        block.expandBy(d);
        EXPECT_EQ(block.mode(), DnGeImpBoundBlock3d::kBox);
        for (int i = 0; i < 3; ++i) {
            // Reads the signed component rather than the length, so a reversed edge fails. For the
            // first pair the x span is 0 and edge 0 must be +0.5; a flipped axis would give -0.5.
            EXPECT_NEAR(block.edge(i)[i], std::fabs(c[1][i] - c[0][i]) + 2 * d, 1e-15) << i;
            EXPECT_NEAR(block.base()[i], std::min(c[0][i], c[1][i]) - d, 1e-15) << i;
        }
        const DnGePoint3d mid((c[0].x + c[1].x) / 2, (c[0].y + c[1].y) / 2, (c[0].z + c[1].z) / 2);
        EXPECT_TRUE(block.isOn(mid, gDnGeDefaultTol));
        EXPECT_TRUE(block.isOn(c[1], gDnGeDefaultTol));
        // The second corner has the largest z in every pair. The expanded top lies 0.25 above it
        // and this probe 0.5 above it, hence outside.
        EXPECT_FALSE(block.isOn(c[1] + DnGeVector3d(0, 0, 2 * d), gDnGeDefaultTol));
    }
}

TEST(GeometryBoundBlock, TransformedBoxEnclosesAllRotatedCorners)
{
    DnGeImpBoundBlock3d block(DnGePoint3d(0, 0, 0), DnGePoint3d(2, 1, 1));
    const DnGeMatrix3d r = DnGeMatrix3d::rotation(kDnGePi / 4, {0, 0, 1});
    // Taken before the rotation, because transformBy changes the block in place and the
    // perspective check below needs the untouched box.
    DnGeImpBoundBlock3d original(block);
    block.transformBy(r);
    for (int corner = 0; corner < 8; ++corner) {
        // The three bits of the index pick the far or near side on x, y and z: corner 5 is binary
        // 101, giving (2, 0, 1).
        DnGePoint3d p(corner & 1 ? 2 : 0, corner & 2 ? 1 : 0, corner & 4 ? 1 : 0);
        EXPECT_TRUE(block.isOn(r * p, gDnGeDefaultTol)) << corner;
    }
    DnGePoint3d lo, hi;
    block.getMinMaxPoints(lo, hi);
    // With a 45 degree turn, (0, 1) lands at x = -0.707, (2, 0) at x = 1.414 and (2, 1) at y = 3 *
    // 0.707 = 2.121. The new box spans these extremes.
    expectPoint(lo, {-std::sqrt(0.5), 0, 0});
    expectPoint(hi, {std::sqrt(2.0), 3 * std::sqrt(0.5), 1});
    // A parallelepiped follows the matrix exactly.
    DnGeImpBoundBlock3d skew;
    skew.set(DnGePoint3d(1, 0, 0), {1, 0, 0}, {0, 1, 0}, {0, 0, 1});
    skew.transformBy(r);
    expectVector(skew.edge(0), {std::sqrt(0.5), std::sqrt(0.5), 0});
    // A perspective matrix leaves any block unchanged.
    DnGeMatrix3d perspective;
    // A nonzero entry in the bottom row, outside the last column, makes the matrix non-affine.
    perspective.entry[3][2] = 1.0;
    block = original;
    block.transformBy(perspective);
    EXPECT_TRUE(block.isEqualTo(original, DnGeTol(0, 0)));
}

TEST(GeometryBoundBlock, ContainmentOfBoxesAndParallelepipeds)
{
    DnGeImpBoundBlock3d box(DnGePoint3d(0, 0, 0), DnGePoint3d(1, 1, 1));
    DnGeImpBoundBlock3d slab;
    // The zero third edge makes a flat diamond in z = 0 with vertices (0, 0), (1, 1), (0, 2) and
    // (-1, 1). The point (1, 0, 0) is within its axis-aligned extents yet outside the diamond, so
    // edge directions must count.
    slab.set(DnGePoint3d(0, 0, 0), {1, 1, 0}, {-1, 1, 0}, {0, 0, 0});
    DnGeImpBoundBlock3d dot;
    dot.set(DnGePoint3d(1, 2, 3), {0, 0, 0}, {0, 0, 0}, {0, 0, 0});
    struct Case {
        const DnGeImpBoundBlock3d* block;
        DnGePoint3d p;
        bool inside;
    };
    // The box refuses a point only 1e-12 beyond its face, while the slab accepts 1e-11 off its
    // plane and refuses 1e-9. Tolerance therefore applies to the parallelepiped test but not to
    // the box test.
    const Case cases[] = {
        {&box, {0.5, 0.5, 0.5}, true}, {&box, {1, 1, 1}, true},      {&box, {1 + 1e-12, 0, 0}, false},
        {&slab, {0, 1, 0}, true},      {&slab, {0, 1, 1e-11}, true}, {&slab, {0, 1, 1e-9}, false},
        {&slab, {1, 0, 0}, false},     {&slab, {0, 2, 0}, true},     {&slab, {0, 2.001, 0}, false},
        {&dot, {1, 2, 3}, true},       {&dot, {1, 2, 3.001}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.block->isOn(c.p, gDnGeDefaultTol), c.inside) << c.p.x << "," << c.p.y << "," << c.p.z;
    }
}

TEST(GeometryBoundBlock, PrincipalBoxContainsItsPoints)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> along(-5, 5), across(-0.5, 0.5);
    // The dot product of (1, 2, 2) and (2, -1, 0) is 0, so the directions are perpendicular. The
    // points fill a flat strip at most 10 long and 1 wide.
    const DnGeVector3d a = DnGeVector3d(1, 2, 2).normal(), b = DnGeVector3d(2, -1, 0).normal();
    DnGeArray<DnGePoint3d> points(0, 64);
    for (int i = 0; i < 200; ++i)
        points.append(DnGePoint3d(3, 1, -2) + a * along(rng) + b * across(rng));
    DnGeImpBoundBlock3d block;
    ASSERT_TRUE(block.setToPrincipalBox(points, 1e-9));
    EXPECT_EQ(block.mode(), DnGeImpBoundBlock3d::kParallelepiped);
    for (int i = 0; i < points.length(); ++i)
        EXPECT_TRUE(block.isOn(points[i], DnGeTol(1e-9, 1e-12)));
    // The flat direction was dropped and the two real edges packed first.
    const double l0 = block.edge(0).length(), l1 = block.edge(1).length();
    // The limits sit below the full spans of 10 and 1, as random samples need not reach the ends.
    // Taking max and min leaves the order of the two edges open.
    EXPECT_GT(std::max(l0, l1), 9.0);
    EXPECT_GT(std::min(l0, l1), 0.5);
    EXPECT_NEAR(block.edge(0).dotProduct(block.edge(1)), 0.0, 1e-9);
    EXPECT_EQ(block.edge(2).length(), 0.0);
    EXPECT_FALSE(block.setToPrincipalBox(DnGeArray<DnGePoint3d>(), 0.0));
}

TEST(GeometryCurveEvalRecord, MaskFollowsSettersAndCopiesOwnTheirTransform)
{
    DnGeCurveEvalRecord record;
    record.setEvaluatorData(new DnGeEvaluatorDataCurve);
    record.setPoint({1, 2, 3});
    record.setDerivative(2, {0, 1, 0});
    record.setDerivative(4, {9, 9, 9}); // no storage beyond order 3
    EXPECT_TRUE(record.hasPoint());
    EXPECT_FALSE(record.hasOrder(1));
    EXPECT_TRUE(record.hasOrder(2));
    EXPECT_FALSE(record.hasOrder(4));
    // Bit n stands for order n: the point sets 1 and the second derivative sets 4, which makes 5.
    // The evaluator data's validity mirrors the same bits.
    EXPECT_EQ(record.mask(), 0x5);
    EXPECT_EQ(record.evaluatorData()->validity, 0x5u);
    expectVector(record.derivative(4), {0, 0, 0}, 0);
    ASSERT_TRUE(record.accumulateTransform(DnGeMatrix3d::translation({1, 0, 0})));
    ASSERT_TRUE(record.accumulateTransform(DnGeMatrix3d::scaling(2.0)));
    // The later matrix applies last: the origin moves to (1, 0, 0) and is then doubled to (2, 0,
    // 0). The other order would give (1, 0, 0).
    expectPoint(*record.transform() * DnGePoint3d(0, 0, 0), {2, 0, 0});
    DnGeCurveEvalRecord copy(record);
    EXPECT_NE(copy.transform(), record.transform());
    EXPECT_EQ(copy.evaluatorData(), nullptr);
    EXPECT_EQ(copy.mask(), record.mask());
    copy = record;
    EXPECT_NE(copy.transform(), record.transform());
    // Results belong to one parameter value, so a new one clears the mask and the validity bits
    // but keeps the evaluator data attached; only reset detaches it.
    record.setParameter(0.5);
    EXPECT_EQ(record.mask(), 0);
    EXPECT_EQ(record.evaluatorData()->validity, 0u);
    record.reset();
    EXPECT_EQ(record.transform(), nullptr);
    EXPECT_EQ(record.evaluatorData(), nullptr);
}

} // namespace
