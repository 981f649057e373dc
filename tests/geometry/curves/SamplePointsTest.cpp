/*
 * Checks adaptive curve sampling, the generic answers of the curve base, and the sample data a
 * curve can carry as a link. The sampling tests run getSamplePoints() on TestCircle and
 * TestStraight and compare the result with points and derivatives known in closed form. The sample
 * data tests build nodes and a box tree over a parameter interval, then modify or transform the
 * curve and look at what became of the linked data. Once linked and released by its creator, such
 * data is held by the link, so raw pointers to it are good only while the link stands.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "TestCurves.h"
#include "geometry/curves/base/DnGeImpCurve3d.h"
#include "geometry/curves/numerics/NmVector.h"
#include "geometry/curves/sampling/DnGeCurveSampleData.h"
#include "geometry/kernel/DnGeImpPointOnCurve3d.h"
#include "geometry/kernel/DnGeKernelConstants.h"

namespace {

// Projects p onto the line through a and b and clamps the foot to the segment. When a and b
// coincide there is no direction to project on, so s stays 0 and the distance to a is returned.
double distanceToSegment(const DnGePoint3d& p, const DnGePoint3d& a, const DnGePoint3d& b)
{
    const DnGeVector3d ab = b - a;
    const double len2 = ab.dotProduct(ab);
    double s = len2 > 0.0 ? (p - a).dotProduct(ab) / len2 : 0.0;
    s = s < 0.0 ? 0.0 : (s > 1.0 ? 1.0 : s);
    return p.distanceTo(a + ab * s);
}

// One curve and one tolerance: the arc runs from one parameter to the other, and a pitch other
// than zero turns the circle into a helix.
struct ChordCase {
    double radius;
    double pitch;
    double from;
    double to;
    double tol;
};

class ChordTolerance : public ::testing::TestWithParam<ChordCase> {};

TEST_P(ChordTolerance, EveryChordStaysWithinTheToleranceOfTheCurve)
{
    const ChordCase c = GetParam();
    TestCircle curve(c.radius, c.from, c.to, c.pitch);
    DnGeImpPointOnCurve3d poc;
    DnGeArray<DnGePoint3d> points;
    DnGeArray<double> params;
    curve.getSamplePoints(c.from, c.to, c.tol, poc, points, params, nullptr, nullptr);
    ASSERT_EQ(points.length(), params.length());
    // Three points mean at least one split. On the full turns both ends fall on the same place, so
    // their chord has almost no length and must not pass for a good fit.
    ASSERT_GE(points.length(), 3);
    EXPECT_EQ(params[0], c.from);
    EXPECT_EQ(params[params.length() - 1], c.to);
    double worst = 0.0;
    for (int i = 0; i + 1 < points.length(); ++i) {
        // Strictly rising parameters rule out repeated nodes, and the next check ties each point
        // to the parameter at the same index.
        ASSERT_LT(params[i], params[i + 1]);
        EXPECT_TRUE(points[i].isEqualTo(curve.at(params[i]), DnGeTol(1e-12, 1e-12)));
        // Looks at 63 inner positions of each span, so a curve that strays away from the middle of
        // its chord is noticed too.
        for (int k = 1; k < 64; ++k) {
            const double s = params[i] + (params[i + 1] - params[i]) * k / 64.0;
            worst = std::fmax(worst, distanceToSegment(curve.at(s), points[i], points[i + 1]));
        }
    }
    EXPECT_LE(worst, c.tol);
    // Not oversampled either: a span exists only because its parent (twice as wide) failed
    // the chord test.
    double coarsest = 0.0;
    for (int i = 0; i + 1 < points.length(); ++i)
        coarsest = std::fmax(coarsest, params[i + 1] - params[i]);
    // A parent of width 2w has a sagitta of r (1 - cos w), and the pitch adds nothing because z is
    // linear in t. With r = 1 and a tolerance of 1e-2, a full turn cut into 32 spans has w = 0.196
    // and a parent sagitta of about 0.019, so that parent had to be split.
    const double parentSagitta = c.radius * (1.0 - std::cos(coarsest));
    EXPECT_GE(parentSagitta, c.tol);
}

INSTANTIATE_TEST_SUITE_P(Circles, ChordTolerance,
                         ::testing::Values(ChordCase{1.0, 0.0, 0.0, 2.0 * M_PI, 1e-2},
                                           ChordCase{1.0, 0.0, 0.0, 2.0 * M_PI, 1e-5},
                                           ChordCase{50.0, 0.0, -1.0, 2.5, 1e-3}, ChordCase{2.0, 0.3, 0.0, 6.0, 1e-4}));

TEST(SamplePoints, StraightSegmentGivesOnlyItsEnds)
{
    TestStraight line({1, 2, 3}, {3, 4, 0}, 0.0, 1.0);
    DnGeImpPointOnCurve3d poc;
    DnGeArray<DnGePoint3d> points;
    DnGeArray<double> params;
    line.getSamplePoints(0.0, 1.0, 1e-6, poc, points, params, nullptr, nullptr);
    ASSERT_EQ(points.length(), 2);
    // The end is (1, 2, 3) + 1 * (3, 4, 0).
    EXPECT_TRUE(points[1].isEqualTo({4, 6, 3}));
}

TEST(SamplePoints, DegenerateAndReversedRangesGiveTheTwoEnds)
{
    TestCircle circle(1.0, 0.0, 2.0 * M_PI);
    DnGeImpPointOnCurve3d poc;
    DnGeArray<DnGePoint3d> points;
    DnGeArray<double> params;
    // fromParam above toParam: the span is negative and never split.
    circle.getSamplePoints(3.0, 1.0, 1e-6, poc, points, params, nullptr, nullptr);
    ASSERT_EQ(params.length(), 2);
    EXPECT_EQ(params[0], 3.0);
    EXPECT_EQ(params[1], 1.0);
    // The arrays still hold the two entries of the call before; a length of 2 afterwards shows
    // that a call replaces the contents and does not append.
    circle.getSamplePoints(1.0, 1.0, 1e-6, poc, points, params, nullptr, nullptr);
    ASSERT_EQ(points.length(), 2);
    EXPECT_TRUE(points[0].isEqualTo(points[1]));
    // A span narrower than 1e-9 is never split, however far the chord strays.
    circle.getSamplePoints(0.0, 5e-10, -1.0, poc, points, params, nullptr, nullptr);
    EXPECT_EQ(points.length(), 2);
    // Non-finite ends give the two end nodes, not a full-depth split.
    circle.getSamplePoints(0.0, std::nan(""), 1e-3, poc, points, params, nullptr, nullptr);
    EXPECT_EQ(points.length(), 2);
    circle.getSamplePoints(-INFINITY, INFINITY, 1e-3, poc, points, params, nullptr, nullptr);
    EXPECT_EQ(points.length(), 2);
}

TEST(SamplePoints, HopelessToleranceStopsAtTheDepthLimit)
{
    TestStraight line({0, 0, 0}, {1, 0, 0}, 0.0, 1.0);
    DnGeImpPointOnCurve3d poc;
    DnGeArray<DnGePoint3d> points;
    DnGeArray<double> params;
    // No chord can be within a negative tolerance: every span splits down to 20 levels.
    line.getSamplePoints(0.0, 1.0, -1.0, poc, points, params, nullptr, nullptr);
    // Twenty halvings give 1048576 spans and one more point. The final spans are about 9.5e-7
    // wide, still well above the 1e-9 width limit, so it is the depth that ends the run.
    EXPECT_EQ(points.length(), (1 << 20) + 1);
    EXPECT_DOUBLE_EQ(params[1], 1.0 / (1 << 20));
}

TEST(SamplePoints, DerivativesAreFilledOnlyWhenAskedFor)
{
    TestCircle circle(2.0, 0.0, M_PI);
    DnGeImpPointOnCurve3d poc;
    DnGeArray<DnGePoint3d> points;
    DnGeArray<double> params;
    DnGeArray<DnGeVector3d> first;
    DnGeArray<DnGeVector3d> second;
    // A leftover entry that the call has to drop; otherwise the lengths compared below would
    // differ by one.
    first.append(DnGeVector3d(9, 9, 9));
    circle.getSamplePoints(0.0, M_PI, 1e-3, poc, points, params, &first, nullptr);
    ASSERT_EQ(first.length(), params.length());
    EXPECT_EQ(second.length(), 0);
    circle.getSamplePoints(0.0, M_PI, 1e-3, poc, points, params, &first, &second);
    ASSERT_EQ(second.length(), params.length());
    for (int i = 0; i < params.length(); ++i) {
        const double t = params[i];
        // First and second derivatives of (2 cos t, 2 sin t, 0), taken at the parameter with the
        // same index.
        EXPECT_TRUE(first[i].isEqualTo({-2 * std::sin(t), 2 * std::cos(t), 0}, DnGeTol(1e-12, 1e-12)));
        EXPECT_TRUE(second[i].isEqualTo({-2 * std::cos(t), -2 * std::sin(t), 0}, DnGeTol(1e-12, 1e-12)));
    }
    // The caller's point-on-curve starts without a curve and comes back attached to the sampled
    // one.
    EXPECT_EQ(poc.curve(), &circle);
}

TEST(CurveBase, KindOfAnswersTheTwoDimensionalCodeOnlyForNegativeStoredCodes)
{
    TestCircle circle(1.0, 0.0, 1.0);
    EXPECT_TRUE(circle.isKindOf(DnGeEntityId::kCurve3d, false));
    EXPECT_TRUE(circle.isKindOf(DnGeEntityId::kCurve3d, true));
    EXPECT_FALSE(circle.isKindOf(DnGeEntityId::kCurve2d, true));
    EXPECT_TRUE(circle.isKindOf(DnGeEntityId::kEntity3d, false));
    // The sign of the stored code changes only the answers given with the flag set: the 2d code is
    // then accepted in place of the 3d one, while the unflagged answer stays the same.
    circle.setStoredCode(-DnGeEntityId::kCurve3d);
    EXPECT_TRUE(circle.isKindOf(DnGeEntityId::kCurve2d, true));
    EXPECT_TRUE(circle.isKindOf(DnGeEntityId::kCurve3d, false));
    EXPECT_FALSE(circle.isKindOf(DnGeEntityId::kCurve3d, true));
}

TEST(CurveBase, GenericBodiesAnswerThroughEvaluationAlone)
{
    // The arc covers parameters 0 to 1 only. The point nearest to (2, 0, 0) is therefore its
    // start, and (0, 1, 0), which sits at pi / 2 on the full circle, is not on it.
    TestCircle circle(1.0, 0.0, 1.0);
    const DnGePoint3d p = circle.closestPointTo(DnGePoint3d(2, 0, 0), gDnGeDefaultTol);
    EXPECT_NEAR(p.x, 1.0, 1e-12);
    EXPECT_NEAR(p.y, 0.0, 1e-12);
    EXPECT_NEAR(circle.distanceTo(DnGePoint3d(2, 0, 0), gDnGeDefaultTol), 1.0, 1e-12);
    EXPECT_TRUE(circle.isOn(DnGePoint3d(1, 0, 0), gDnGeDefaultTol));
    EXPECT_FALSE(circle.isOn(DnGePoint3d(0, 1, 0), gDnGeDefaultTol));
    EXPECT_EQ(circle.exactOffsetBaseCurve(), nullptr);
    // Input that is not a number finds nothing.
    EXPECT_TRUE(std::isnan(circle.closestPointTo(DnGePoint3d(NAN, 0, 0), gDnGeDefaultTol).x));
}

// Sample data -----------------------------------------------------------------------------

DnGeCurveSampleData* linkedSampleData(TestCircle& curve, DnGeImpPointOnCurve3d& poc)
{
    DnGeSampleBoxNode record;
    record.interval.set(0.0, M_PI);
    auto* data = new DnGeCurveSampleData(record, 3, poc, DnGeMatrix3d::kIdentity, 0.0);
    EXPECT_TRUE(curve.addLink(data, kDnGeLinkCurveSampleData));
    EXPECT_FALSE(data->release()); // the link holds it now
    return data;
}

TEST(CurveSampleData, SamplesTheRecordIntervalIntoTheTreeRoot)
{
    TestCircle curve(1.0, 0.0, M_PI);
    DnGeImpPointOnCurve3d poc(&curve);
    DnGeSampleBoxNode record;
    record.interval.set(0.0, M_PI);
    DnGeCurveSampleData data(record, 3, poc, DnGeMatrix3d::kIdentity, 0.0);
    ASSERT_NE(data.boxTree().root(), nullptr);
    EXPECT_EQ(data.nodes().count(), 9);
    // Three coordinates of the point followed by three of the tangent.
    EXPECT_EQ(data.nodes().width(), 6u);
    EXPECT_EQ(data.boxTree().root()->firstNode, 0);
    EXPECT_EQ(data.boxTree().root()->lastNode, 8);
    // Nine nodes, 0 to 8, have node 4 in the middle.
    EXPECT_EQ(data.boxTree().root()->middleNode, 4);
    EXPECT_EQ(data.type(false), DnGeEntityId::kCurveSampleData);
    EXPECT_EQ(data.copy(), nullptr);
}

TEST(CurveSampleData, ModifyingTheCurveDeletesLinkedSamples)
{
    TestCircle curve(1.0, 0.0, M_PI);
    DnGeImpPointOnCurve3d poc(&curve);
    // The returned pointer is dropped on purpose, because notifyModified() below ends the life of
    // the data; the test asks the curve for the link instead.
    linkedSampleData(curve, poc);
    ASSERT_NE(curve.findLink(kDnGeLinkCurveSampleData), nullptr);
    curve.notifyModified();
    EXPECT_EQ(curve.findLink(kDnGeLinkCurveSampleData), nullptr);
}

TEST(CurveSampleData, TransformingTheCurveMovesTheSamplesWithIt)
{
    TestCircle curve(1.0, 0.0, M_PI);
    DnGeImpPointOnCurve3d poc(&curve);
    DnGeCurveSampleData* data = linkedSampleData(curve, poc);
    NmVector before;
    data->nodes().getAt(2, before);
    // The right-hand factor acts first: the quarter turn takes (x, y) to (-y, x), and the shift by
    // (1, 2, 3) follows.
    const DnGeMatrix3d move = DnGeMatrix3d::product(DnGeMatrix3d::translation({1, 2, 3}),
                                                    DnGeMatrix3d::rotation(M_PI / 2, DnGeVector3d::kZAxis));
    curve.transformBy(move);
    ASSERT_NE(curve.findLink(kDnGeLinkCurveSampleData), nullptr);
    NmVector after;
    data->nodes().getAt(2, after);
    // Point rotated a quarter turn and moved; tangent only rotated.
    EXPECT_NEAR(after[0], -before[1] + 1, 1e-12);
    EXPECT_NEAR(after[1], before[0] + 2, 1e-12);
    EXPECT_NEAR(after[2], before[2] + 3, 1e-12);
    EXPECT_NEAR(after[3], -before[4], 1e-12);
    EXPECT_NEAR(after[4], before[3], 1e-12);
    EXPECT_NEAR(after[5], before[5], 1e-12);
    // The data started from the identity, so its matrix now equals the one move applied.
    EXPECT_TRUE(data->matrix().isEqualTo(move));
}

TEST(CurveSampleData, PlaneSamplesCarryTheirLevelThroughATransform)
{
    TestCircle curve(1.0, 0.0, M_PI);
    DnGeImpPointOnCurve3d poc(&curve);
    DnGeSampleBoxNode record;
    record.interval.set(0.0, M_PI);
    auto* data = new DnGeCurveSampleData(record, 2, poc, DnGeMatrix3d::kIdentity, 5.0);
    ASSERT_TRUE(curve.addLink(data, kDnGeLinkCurveSampleData));
    data->release();
    NmVector before;
    data->nodes().getAt(4, before);
    // In two dimensions a record holds x and y of the point, then x and y of the tangent; the
    // height is kept once, as the level.
    ASSERT_EQ(before.size(), 4);
    curve.transformBy(DnGeMatrix3d::translation({1, 0, 2}));
    // The shift of 2 along z goes into the level, 5 + 2, and leaves the records alone; the shift
    // along x shows up in the points but not in the tangents.
    EXPECT_DOUBLE_EQ(data->level(), 7.0);
    EXPECT_EQ(data->dimension(), 2);
    NmVector after;
    data->nodes().getAt(4, after);
    EXPECT_NEAR(after[0], before[0] + 1, 1e-12);
    EXPECT_NEAR(after[1], before[1], 1e-12);
    EXPECT_NEAR(after[2], before[2], 1e-12);
    EXPECT_NEAR(after[3], before[3], 1e-12);
}

} // namespace
