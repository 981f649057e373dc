// A run of points summed up once and added to a node must leave the node exactly as adding the
// points one by one does: count, colour blend (for every start colour, short runs and long
// ones), the last point's normal and class, and bounds including NaN, infinities and the sign
// of zero.

#include <cmath>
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
            // Every start colour, on a node that already has points.
            for (unsigned start = 0; start < 256; ++start) {
                Node expected;
                Node actual;
                BasicOctreeImportPoint seed = randomPoint(random, 0.0);
                seed.color = fd::XVVector4T<unsigned char>(static_cast<unsigned char>(start),
                                                           static_cast<unsigned char>(255 - start),
                                                           static_cast<unsigned char>(start), 128);
                expected.addPoint(seed);
                actual.addPoint(seed);
                for (const auto& p : run)
                    expected.addPoint(p);
                summary.addTo(actual);
                expectSameNode(expected, actual);
                if (HasFailure())
                    return;
            }
            // A new node takes the first point's own colour.
            Node expected;
            Node actual;
            for (const auto& p : run)
                expected.addPoint(p);
            summary.addTo(actual);
            expectSameNode(expected, actual);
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
            }
        }
    }
}

} // namespace
