// A run of points summed up once and added to a node must leave the node exactly as adding the
// points one by one does: count, colour blend (for every start colour, short runs and long
// ones), the last point's normal and class, and bounds including NaN, infinities and the sign
// of zero; whether the run is summed up point by point or assigned a row of points at once.

#include <cmath>
#include <cstdio>
#include <string>
#include <cstring>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/indexer/IndexerTestSupport.h"

namespace {

using namespace IndexerTest;
using ie::BasicOctreeImportPoint;
using Node = ie::OctreeIntermediateNode<BasicOctreeImportPoint>;
using Summary = Node::PointRun;

BasicOctreeImportPoint randomPoint(UniformSource& random, double special)
{
    BasicOctreeImportPoint p{};
    p.position = fd::XVVector3T<double>(random.next() * 10.0 - 5.0, random.next() * 10.0 - 5.0, special);
    p.color = fd::XVVector4T<unsigned char>(
        static_cast<unsigned char>(random.next() * 256.0), static_cast<unsigned char>(random.next() * 256.0),
        static_cast<unsigned char>(random.next() < 0.5 ? 255 : 0), static_cast<unsigned char>(random.next() * 256.0));
    p.normalIndex = static_cast<std::uint16_t>(random.next() * 65536.0);
    p.classification = static_cast<std::uint8_t>(random.next() * 256.0);
    p.reserved[0] = static_cast<std::uint8_t>(random.next() * 256.0);
    p.primitiveClassification = static_cast<std::uint8_t>(random.next() * 256.0);
    return p;
}

void expectSameNode(const Node& expected, const Node& actual)
{
    EXPECT_EQ(actual.pointCount, expected.pointCount);
    EXPECT_EQ(actual.color.x, expected.color.x);
    EXPECT_EQ(actual.color.y, expected.color.y);
    EXPECT_EQ(actual.color.z, expected.color.z);
    EXPECT_EQ(actual.color.w, expected.color.w);
    EXPECT_EQ(actual.normalIndex, expected.normalIndex);
    EXPECT_EQ(actual.classWord, expected.classWord);
    // Byte for byte: the sign of a zero corner is part of the stored bounds.
    EXPECT_EQ(std::memcmp(&actual.bounds, &expected.bounds, sizeof(fd::XVBox)), 0);
}

TEST(PointRun, AddedRunEqualsPointByPointForEveryStartColourAndLength)
{
    UniformSource random(77);
    for (std::size_t length = 1; length <= 40; ++length) {
        for (int trial = 0; trial < 24; ++trial) {
            std::vector<BasicOctreeImportPoint> run;
            for (std::size_t i = 0; i < length; ++i)
                run.push_back(randomPoint(random, random.next() * 4.0 - 2.0));
            Summary summary;
            summary.start(run.front());
            for (std::size_t i = 1; i < length; ++i)
                summary.add(run[i]);
            ASSERT_EQ(summary.count(), length);
            Summary assigned;
            assigned.assign(run.data(), run.size());
            ASSERT_EQ(assigned.count(), length);
            // Every start colour, on a node that already has points.
            for (unsigned start = 0; start < 256; ++start) {
                Node expected;
                Node actual;
                Node actualAssigned;
                BasicOctreeImportPoint seed = randomPoint(random, 0.0);
                seed.color = fd::XVVector4T<unsigned char>(static_cast<unsigned char>(start),
                                                           static_cast<unsigned char>(255 - start),
                                                           static_cast<unsigned char>(start), 128);
                expected.addPoint(seed);
                actual.addPoint(seed);
                actualAssigned.addPoint(seed);
                for (const auto& p : run)
                    expected.addPoint(p);
                summary.addTo(actual);
                assigned.addTo(actualAssigned);
                expectSameNode(expected, actual);
                expectSameNode(expected, actualAssigned);
                if (HasFailure())
                    return;
            }
            // A new node takes the first point's own colour.
            Node expected;
            Node actual;
            Node actualAssigned;
            for (const auto& p : run)
                expected.addPoint(p);
            summary.addTo(actual);
            assigned.addTo(actualAssigned);
            expectSameNode(expected, actual);
            expectSameNode(expected, actualAssigned);
        }
    }
}

TEST(PointRun, BoundsKeepTheFirstOfEqualCornersAndSkipNaNAndBeyondLargest)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::nan("");
    const double max = std::numeric_limits<double>::max();
    // Runs of z values added to a node that holds a point at z = 0.
    const std::vector<std::vector<double>> runs = {{-0.0, 0.0}, {0.0, -0.0}, {nan, nan}, {nan, -0.0, 1.0},
                                                   {inf, -inf}, {max, -max}, {inf},      {-inf},
                                                   {max},       {5.0, nan},  {-0.0},     {3.0, -0.0, 0.0, -0.0}};
    for (const double first : {0.0, -0.0, nan}) {
        for (const auto& values : runs) {
            std::vector<BasicOctreeImportPoint> points;
            for (double z : values) {
                BasicOctreeImportPoint p{};
                p.position = fd::XVVector3T<double>(z, -z, z);
                points.push_back(p);
            }
            BasicOctreeImportPoint seed{};
            seed.position = fd::XVVector3T<double>(first, first, first);
            for (const bool seeded : {false, true}) {
                Node expected;
                Node actual;
                if (seeded) {
                    expected.addPoint(seed);
                    actual.addPoint(seed);
                }
                Summary summary;
                summary.start(points.front());
                for (std::size_t i = 1; i < points.size(); ++i)
                    summary.add(points[i]);
                for (const auto& p : points)
                    expected.addPoint(p);
                summary.addTo(actual);
                SCOPED_TRACE(testing::Message()
                             << "first " << first << ", seeded " << seeded << ", run of " << values.size());
                expectSameNode(expected, actual);
                Node actualAssigned;
                if (seeded)
                    actualAssigned.addPoint(seed);
                Summary assigned;
                assigned.assign(points.data(), points.size());
                assigned.addTo(actualAssigned);
                expectSameNode(expected, actualAssigned);
            }
        }
    }
}

// Spans appended to a leaf leave the node file and buffer as appending each span in turn does:
// buffered while they fit one block, written out with the buffered points when they do not
// (many small spans in one gathered write), and nothing is lost when the file cannot be opened.
TEST(LeafNodeFile, AppendedSpansWriteWhatSpanBySpanAppendsWrite)
{
    TempDir dir;
    UniformSource random(5);
    std::vector<BasicOctreeImportPoint> points;
    for (int i = 0; i < 40000; ++i)
        points.push_back(randomPoint(random, random.next()));
    // Span lengths: a few large, then thousands of single points (more than one gathered write
    // takes at once), then one that fits the buffer.
    std::vector<std::size_t> lengths = {3, 9000, 2500, 12000};
    for (int i = 0; i < 3000; ++i)
        lengths.push_back(1);
    lengths.push_back(400);
    Node bySpan;
    Node gathered;
    bySpan.nodeFileName = dir.file(L"span.temp11");
    gathered.nodeFileName = dir.file(L"gathered.temp11");
    std::size_t at = 0;
    std::vector<Node::PointSpan> pending;
    const auto flushPending = [&] {
        ASSERT_TRUE(gathered.appendSpans(pending.data(), pending.size()));
        pending.clear();
    };
    for (std::size_t i = 0; i < lengths.size(); ++i) {
        ASSERT_TRUE(bySpan.appendPoints(points.data() + at, lengths[i]));
        pending.push_back({points.data() + at, lengths[i]});
        at += lengths[i];
        // Gathered in groups of uneven sizes, as batches hand them over.
        if (i % 7 == 3 || i + 1 == lengths.size())
            flushPending();
        EXPECT_LE(gathered.getBufferedPointCount(), ie::NodePointBlockSize);
    }
    ASSERT_TRUE(bySpan.flushPoints());
    ASSERT_TRUE(gathered.flushPoints());
    const std::vector<char> expected = fileBytes(bySpan.nodeFileName);
    EXPECT_EQ(expected.size(), at * sizeof(BasicOctreeImportPoint));
    EXPECT_EQ(fileBytes(gathered.nodeFileName), expected);

    // A file that cannot be opened keeps the buffered points.
    Node refused;
    refused.nodeFileName = dir.file(L"missing-folder/leaf.temp11");
    ASSERT_TRUE(refused.appendPoints(points.data(), 10));
    const Node::PointSpan span{points.data() + 10, 20000};
    EXPECT_FALSE(refused.appendSpans(&span, 1));
    EXPECT_EQ(refused.getBufferedPointCount(), 10u);
}

} // namespace
