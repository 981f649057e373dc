/*
 * Follows a curve from samples to bounding boxes. sampleInterval() fills a linked list of records,
 * fitSampleBox() turns the chain into a box or refuses, and after a refusal another
 * sampleInterval() call halves the spacing before the next try; fitSampleBoxRefining() runs that
 * loop itself. The remaining tests check the box in its aligned, oblique and point forms, and its
 * conversion to a bound block.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "TestCurves.h"
#include "geometry/curves/numerics/NmVector.h"
#include "geometry/curves/sampling/DnGeSampleBox.h"
#include "geometry/curves/sampling/DnGeSampleNodeList.h"
#include "geometry/kernel/DnGeImpBoundBlock3d.h"
#include "geometry/kernel/DnGeImpPointOnCurve3d.h"

namespace {

NmVector vec(double x, double y, double z)
{
    const double v[3] = {x, y, z};
    return NmVector(3, v);
}
NmVector vec2(double x, double y)
{
    const double v[2] = {x, y};
    return NmVector(2, v);
}

TEST(SampleInterval, UniformSamplesThenMidpointRefinement)
{
    TestStraight line({0, 0, 0}, {1, 0, 0}, 0.0, 8.0);
    DnGeImpPointOnCurve3d poc(&line);
    // A record holds the n coordinates followed by the n tangent components, so it needs 2n
    // values: 6 in space and 4 in the plane.
    DnGeSampleNodeList list(6);
    int first = -1, last = -1, middle = -1;
    sampleInterval(poc, 0.0, 8.0, 3, list, first, last, middle);
    ASSERT_EQ(list.count(), 9);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(last, 8);
    EXPECT_EQ(middle, 4);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(list.recordAt(i)[0], i);
    EXPECT_EQ(list.recordAt(3)[3], 1.0); // tangent x

    sampleInterval(poc, 0.0, 8.0, 3, list, first, last, middle);
    // A call on a filled chain adds one midpoint to each of the 8 gaps, 9 + 8 = 17. The ends keep
    // indices 0 and 8, so from here on index order is no longer order along the curve.
    ASSERT_EQ(list.count(), 17);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(last, 8);
    EXPECT_EQ(list.recordAt(middle)[0], 4.0);
    double expected = 0.0;
    // Following nextOf() visits the records in curve order; a negative index ends the chain.
    for (int i = first; i >= 0; i = list.nextOf(i)) {
        EXPECT_EQ(list.recordAt(i)[0], expected);
        expected += 0.5;
    }
    // The last sample is 8.0, so 8.5 after the loop shows that all 17 records were reached.
    EXPECT_EQ(expected, 8.5);
}

TEST(SampleInterval, StationaryPointsGetTheXAxisAsTangent)
{
    TestStraight still({1, 2, 3}, {0, 0, 0}, 0.0, 1.0);
    DnGeImpPointOnCurve3d poc(&still);
    DnGeSampleNodeList list(4);
    int first = -1, last = -1, middle = -1;
    // With n = 2 the record is x, y, tangent x, tangent y. A zero derivative has no direction to
    // normalise, and (1, 0) takes its place.
    sampleInterval(poc, 0.0, 1.0, 2, list, first, last, middle);
    const double* r = list.recordAt(2);
    EXPECT_EQ(r[0], 1.0);
    EXPECT_EQ(r[1], 2.0);
    EXPECT_EQ(r[2], 1.0);
    EXPECT_EQ(r[3], 0.0);
}

TEST(FitSampleBox, SamplesAlongAnAxisGiveOneGrownEdge)
{
    TestStraight line({0, 0, 0}, {1, 0, 0}, 0.0, 8.0);
    DnGeImpPointOnCurve3d poc(&line);
    DnGeSampleNodeList list(6);
    int first = -1, last = -1, middle = -1;
    sampleInterval(poc, 0.0, 8.0, 3, list, first, last, middle);
    DnGeSampleBox box;
    // The 1.0 is the parameter step between neighbouring samples, 8 divided by 8 gaps, and 0.01 is
    // the inflation.
    ASSERT_TRUE(fitSampleBox(list, 3, first, last, 1.0, box, 0.01));
    ASSERT_EQ(box.numAxes(), 1);
    // 1 percent margin at either end, then the inflation of the edge at either end.
    const double edge = 8.16 * 1.02;
    EXPECT_NEAR(std::fabs(box.axis(0)[0]), edge, 1e-12);
    EXPECT_NEAR(std::fabs(box.axis(0)[1]) + std::fabs(box.axis(0)[2]), 0.0, 1e-15);
    // The axis may point either way along x, so lower() can be the right-hand end and the smaller
    // end has to be picked.
    const double lowest = std::fmin(box.lower()[0], box.lower()[0] + box.axis(0)[0]);
    EXPECT_NEAR(lowest, -0.08 - 8.16 * 0.01, 1e-12);
}

TEST(FitSampleBox, CoincidentSamplesGiveAPointBox)
{
    TestStraight still({1, 2, 3}, {0, 0, 0}, 0.0, 1.0);
    DnGeImpPointOnCurve3d poc(&still);
    DnGeSampleNodeList list(6);
    int first = -1, last = -1, middle = -1;
    sampleInterval(poc, 0.0, 1.0, 3, list, first, last, middle);
    DnGeSampleBox box;
    ASSERT_TRUE(fitSampleBox(list, 3, first, last, 0.125, box, 0.0));
    EXPECT_TRUE(box.isPoint());
    EXPECT_EQ(box.lower()[2], 3.0);
}

// Fitted boxes, refined until they are accepted, contain every sample and every curve point
// between the samples.
struct FitCase {
    double radius;
    double pitch;
    double t0;
    double t1;
    // The number of coordinates fitted: 2 leaves z out, 3 includes it.
    int n;
};

class FittedBoxes : public ::testing::TestWithParam<FitCase> {};

TEST_P(FittedBoxes, ContainAllTheirSamples)
{
    const FitCase c = GetParam();
    TestCircle curve(c.radius, c.t0, c.t1, c.pitch);
    DnGeImpPointOnCurve3d poc(&curve);
    DnGeSampleNodeList list(static_cast<std::uint32_t>(2 * c.n));
    int first = -1, last = -1, middle = -1;
    sampleInterval(poc, c.t0, c.t1, c.n, list, first, last, middle);
    DnGeSampleBox box;
    int rounds = 0;
    // h has to match the sampling: it starts at an eighth of the range and is halved with every
    // refinement, as the gaps are. Over a range of 1 it goes 0.125, 0.0625 and so on.
    double h = (c.t1 - c.t0) / 8.0;
    while (!fitSampleBox(list, c.n, first, last, h, box, 1e-7)) {
        // Ends the test at the twelfth refusal, so a fit that never succeeds cannot loop forever.
        ASSERT_LT(++rounds, 12);
        sampleInterval(poc, c.t0, c.t1, c.n, list, first, last, middle);
        h *= 0.5;
    }
    for (int i = first; i >= 0; i = list.nextOf(i)) {
        NmVector p(c.n, list.recordAt(i));
        EXPECT_TRUE(box.contains(p, 1e-9)) << "sample " << i;
    }
    // 200 steps over the 8 starting gaps give 25 per gap, so most of these points fall between
    // samples, where the fit had no direct data.
    for (int k = 0; k <= 200; ++k) {
        const DnGePoint3d q = curve.at(c.t0 + (c.t1 - c.t0) * k / 200.0);
        // Reads n values starting at x, which relies on the point storing its coordinates one
        // after another.
        NmVector p(c.n, &q.x);
        EXPECT_TRUE(box.contains(p, 1e-9)) << "curve point " << k;
    }
}

INSTANTIATE_TEST_SUITE_P(Arcs, FittedBoxes,
                         ::testing::Values(FitCase{1.0, 0.0, 0.0, 1.0, 3}, FitCase{1.0, 0.0, 0.0, 3.0, 2},
                                           FitCase{5.0, 0.0, -0.5, 0.5, 2}, FitCase{2.0, 0.5, 0.0, 2.0, 3},
                                           FitCase{1.0, 0.0, 0.0, 6.0, 3}));

TEST(SampleBox, ContainmentOfTheThreeForms)
{
    DnGeSampleBox aligned;
    // The corners are given in mixed order; set() sorts each coordinate, giving 0 to 2 in x and 1
    // to 3 in y.
    aligned.set(2, vec2(2, 3), vec2(0, 1));
    EXPECT_TRUE(aligned.contains(vec2(2, 1), 0.0));
    EXPECT_FALSE(aligned.contains(vec2(2.0000001, 1), 1.0)); // faces are exact
    // Below refers to the first coordinate only: x may be any distance under the box, but y must
    // still lie within it, so y = 4 fails next.
    EXPECT_TRUE(aligned.containsOrBelow(vec2(-50, 2), 0.0));
    EXPECT_FALSE(aligned.containsOrBelow(vec2(-50, 4), 0.0));

    const NmVector axes[2] = {vec2(2, 0), vec2(1, 1)};
    DnGeSampleBox rhomb;
    // A point is inside if its coefficients along the two axes lie in 0 to 1. (1.5, 0.5) has 0.5
    // and 0.5, and (3, 1) is the far corner with 1 and 1. (0.5, 0.9) needs -0.2 of the first axis
    // and (3.2, 1) needs 1.1, so both are outside.
    rhomb.set(2, vec2(0, 0), 2, axes);
    EXPECT_TRUE(rhomb.contains(vec2(1.5, 0.5), 1e-12));
    EXPECT_TRUE(rhomb.contains(vec2(3, 1), 1e-12));
    EXPECT_FALSE(rhomb.contains(vec2(0.5, 0.9), 1e-12));
    EXPECT_FALSE(rhomb.contains(vec2(3.2, 1), 1e-12));
    EXPECT_TRUE(rhomb.containsOrBelow(vec2(-7, 0.5), 1e-12));
    EXPECT_FALSE(rhomb.containsOrBelow(vec2(9, 0.5), 1e-12));

    DnGeSampleBox point;
    point.set(2, vec2(1, 1));
    EXPECT_TRUE(point.isPoint());
    EXPECT_TRUE(point.contains(vec2(1, 1), 1e-12));
    EXPECT_FALSE(point.contains(vec2(1, 1.1), 1e-12));
}

TEST(SampleBox, DisjointnessAcrossForms)
{
    DnGeSampleBox a, b, touching;
    a.set(2, vec2(0, 0), vec2(1, 1));
    b.set(2, vec2(2, 0), vec2(3, 1));
    touching.set(2, vec2(1, 0), vec2(2, 1));
    EXPECT_TRUE(DnGeSampleBox::isDisjoint(a, b, 1e-12));
    // The boxes share the edge x = 1, and contact counts as overlap.
    EXPECT_FALSE(DnGeSampleBox::isDisjoint(a, touching, 1e-12));

    const NmVector diagonal[1] = {vec2(1, 1)};
    DnGeSampleBox segment;
    segment.set(2, vec2(1.5, -0.5), 1, diagonal); // from (1.5, -0.5) to (2.5, 0.5)
    EXPECT_TRUE(DnGeSampleBox::isDisjoint(a, segment, 1e-12));
    // The segment meets b at its corner (2, 0) and runs on inside it.
    EXPECT_FALSE(DnGeSampleBox::isDisjoint(b, segment, 1e-12));
    DnGeSampleBox p, q;
    p.set(2, vec2(0.5, 0.5));
    q.set(2, vec2(0.5, 0.5 + 1e-9));
    EXPECT_FALSE(DnGeSampleBox::isDisjoint(p, a, 1e-12));
    EXPECT_TRUE(DnGeSampleBox::isDisjoint(p, q, 1e-12));
    EXPECT_FALSE(DnGeSampleBox::isDisjoint(p, q, 1e-6));
}

TEST(SampleBox, TransformOrdersTheCornersOfAnAlignedBox)
{
    DnGeSampleBox box;
    box.set(2, vec2(1, 2), vec2(3, 5));
    NmMatrix flip(2, 2);
    flip(0, 0) = -1;
    flip(1, 1) = 1;
    // Negating x sends 1 to -1 and 3 to -3, so the old lower corner now has the larger x and the
    // two must be exchanged to keep lower below upper.
    box.transform(flip);
    EXPECT_EQ(box.lower()[0], -3.0);
    EXPECT_EQ(box.upper()[0], -1.0);
    box.translate(vec2(10, 10));
    EXPECT_EQ(box.lower()[1], 12.0);
    EXPECT_EQ(box.upper()[1], 15.0);
}

TEST(BoundBlockFromSampleBox, KeepsTheFormAndGrowsOnEverySide)
{
    DnGeSampleBox aligned;
    aligned.set(3, vec(1, 5, 2), vec(3, 0, 4));
    DnGeImpBoundBlock3d block;
    block.set(aligned);
    EXPECT_EQ(block.mode(), DnGeImpBoundBlock3d::kBox);
    EXPECT_TRUE(block.base().isEqualTo({1, 0, 2}));
    EXPECT_TRUE(block.edge(0).isEqualTo({2, 0, 0}));
    EXPECT_TRUE(block.edge(1).isEqualTo({0, 5, 0}));
    EXPECT_TRUE(block.edge(2).isEqualTo({0, 0, 2}));
    block.expandBy(0.5);
    // Only the base is checked after the growth: each coordinate moves down by 0.5.
    EXPECT_TRUE(block.base().isEqualTo({0.5, -0.5, 1.5}));

    const NmVector axes[2] = {vec(1, 1, 0), vec(0, 0, 2)};
    DnGeSampleBox slab;
    slab.set(3, vec(1, 2, 3), 2, axes);
    block.set(slab);
    EXPECT_EQ(block.mode(), DnGeImpBoundBlock3d::kParallelepiped);
    EXPECT_TRUE(block.edge(0).isEqualTo({1, 1, 0}));
    EXPECT_TRUE(block.edge(1).isEqualTo({0, 0, 2}));
    // Two axes in space describe a flat piece, so the third edge is zero, not an invented
    // thickness.
    EXPECT_TRUE(block.edge(2).isZeroLength());

    DnGeSampleBox flat;
    flat.set(2, vec2(1, 2), vec2(4, 3));
    block.set(flat);
    // A planar box is placed at z = 0 and also gets a zero third edge.
    EXPECT_TRUE(block.base().isEqualTo({1, 2, 0}));
    EXPECT_TRUE(block.edge(0).isEqualTo({3, 0, 0}));
    EXPECT_TRUE(block.edge(2).isZeroLength());
}

} // namespace

namespace {

TEST(FitSampleBoxRefining, RefinesUntilTheFitHolds)
{
    TestCircle arc(1.0, 0.0, 3.0);
    DnGeImpPointOnCurve3d poc(&arc);
    DnGeSampleNodeList list(4);
    int first = -1, last = -1, middle = -1;
    sampleInterval(poc, 0.0, 3.0, 2, list, first, last, middle);
    DnGeSampleBox box;
    // The caller's sampling is the starting point, and the list and its three indices are passed
    // on because refinement adds records. The loop below walks the refined chain.
    ASSERT_TRUE(fitSampleBoxRefining(poc, 0.0, 3.0, 2, list, first, last, middle, box, 0.0));
    for (int i = first; i >= 0; i = list.nextOf(i))
        EXPECT_TRUE(box.contains(NmVector(2, list.recordAt(i)), 1e-9));
}

TEST(FitSampleBoxRefining, NonFiniteSamplesEndAfterTheBound)
{
    TestCircle broken(std::nan(""), 0.0, 1.0);
    DnGeImpPointOnCurve3d poc(&broken);
    DnGeSampleNodeList list(6);
    int first = -1, last = -1, middle = -1;
    sampleInterval(poc, 0.0, 1.0, 3, list, first, last, middle);
    DnGeSampleBox box;
    // A recognisable value, to show further down that a failed fit leaves the caller's box as it
    // was.
    box.set(3, vec(7, 7, 7));
    // The last argument bounds the refinements. NaN samples give no extent to accept, so this
    // bound is what ends the loop.
    EXPECT_FALSE(fitSampleBoxRefining(poc, 0.0, 1.0, 3, list, first, last, middle, box, 1e-7, 4));
    // Each refinement doubles the 8 gaps, so four give 128 gaps and 129 samples.
    EXPECT_EQ(list.count(), 8 * 16 + 1); // four refinements of nine samples
    EXPECT_TRUE(box.isPoint());
    EXPECT_EQ(box.lower()[0], 7.0);
}

} // namespace
