// The batched fill (points located and summed up on the workers, parts of the tree filled side
// by side) must build the same tree and the same node files as the plain descent point by
// point: for shallow trees, whose groups are single leaves, and deep ones, whose groups are
// subtrees; for points in runs along surfaces and in random order; with the intensity filter
// breaking the runs; with points on faces, outside the cube, NaN and signed zeros; and over
// batches of uneven sizes.

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/indexer/IndexerTestSupport.h"

namespace {

using namespace IndexerTest;
using ie::BasicOctreeImportPoint;
using Point = BasicOctreeImportPoint;
using Indexer = ie::PointCloudIndexer<Point>;
using Access = ie::PointCloudIndexerTestAccess<Point>;
using Node = ie::OctreeIntermediateNode<Point>;

std::wstring relativeTo(const std::wstring& path, const std::wstring& folder)
{
    return path.compare(0, folder.size(), folder) == 0 ? path.substr(folder.size()) : path;
}

// Compares two trees node by node; the leaves' node files are compared after a flush.
void expectSameTree(Node* expected, Node* actual, const std::wstring& expectedFolder, const std::wstring& actualFolder,
                    std::size_t& nodes)
{
    ASSERT_NE(actual, nullptr);
    ++nodes;
    ASSERT_EQ(actual->depth, expected->depth);
    ASSERT_EQ(actual->isLeaf, expected->isLeaf);
    EXPECT_EQ(actual->pointCount, expected->pointCount);
    EXPECT_EQ(std::memcmp(&actual->color, &expected->color, sizeof(actual->color)), 0);
    EXPECT_EQ(actual->normalIndex, expected->normalIndex);
    EXPECT_EQ(actual->classWord, expected->classWord);
    EXPECT_EQ(std::memcmp(&actual->bounds, &expected->bounds, sizeof(fd::XVBox)), 0);
    EXPECT_EQ(std::memcmp(&actual->cube, &expected->cube, sizeof(fd::XVBox)), 0);
    EXPECT_EQ(relativeTo(actual->nodeFileName, actualFolder), relativeTo(expected->nodeFileName, expectedFolder));
    if (expected->isLeaf) {
        ASSERT_TRUE(expected->flushPoints());
        ASSERT_TRUE(actual->flushPoints());
        EXPECT_EQ(fileBytes(actual->nodeFileName), fileBytes(expected->nodeFileName));
        EXPECT_EQ(fileBytes(expected->nodeFileName).size(), expected->pointCount * sizeof(Point));
    }
    for (int i = 0; i < 8; ++i) {
        ASSERT_EQ(actual->children[i] != nullptr, expected->children[i] != nullptr) << "octant " << i;
        if (expected->children[i] != nullptr)
            expectSameTree(expected->children[i], actual->children[i], expectedFolder, actualFolder, nodes);
    }
}

enum class Order { Runs, Random };

struct FillCase {
    const char* name;
    bool terrestrial; // a terrestrial scan gets deep trees (small leaves)
    Order order;
    float minIntensity; // percent; above 0 the filter drops points
    bool oddValues;     // faces, outside the cube, NaN, infinities, signed zeros
    std::vector<std::size_t> batches;
};

std::ostream& operator<<(std::ostream& out, const FillCase& c) { return out << c.name; }

class BatchFill : public testing::TestWithParam<FillCase> {};

// Points along the walls of a box (long runs in one leaf) or spread at random.
std::vector<Point> makePoints(const FillCase& c, UniformSource& random, double half)
{
    std::vector<Point> points;
    const auto colour = [&](Point& p) {
        p.color = fd::XVVector4T<unsigned char>(
            static_cast<unsigned char>(random.next() * 256.0), static_cast<unsigned char>(random.next() * 256.0),
            static_cast<unsigned char>(random.next() * 256.0), static_cast<unsigned char>(random.next() * 256.0));
        p.normalIndex = static_cast<std::uint16_t>(random.next() * 65536.0);
        p.classification = static_cast<std::uint8_t>(random.next() * 256.0);
        p.primitiveClassification = static_cast<std::uint8_t>(random.next() * 256.0);
    };
    if (c.order == Order::Runs) {
        // Scan lines across the walls: neighbours share their leaf for long stretches.
        for (int line = 0; line < 300; ++line) {
            const double height = -half + 2.0 * half * line / 300.0;
            for (int step = 0; step < 400; ++step) {
                Point p{};
                const double t = -half + 2.0 * half * step / 400.0;
                p.position = line % 2 == 0 ? fd::XVVector3T<double>(t, -half * 0.9, height)
                                           : fd::XVVector3T<double>(half * 0.9, t, height);
                colour(p);
                points.push_back(p);
            }
        }
    } else {
        // Deep trees get a leaf for almost every point: fewer of them.
        const int count = c.terrestrial ? 20000 : 120000;
        for (int i = 0; i < count; ++i) {
            Point p{};
            p.position = fd::XVVector3T<double>((2.0 * random.next() - 1.0) * half, (2.0 * random.next() - 1.0) * half,
                                                (2.0 * random.next() - 1.0) * half);
            colour(p);
            points.push_back(p);
        }
    }
    if (c.oddValues) {
        const double inf = std::numeric_limits<double>::infinity();
        const double nan = std::nan("");
        const std::vector<fd::XVVector3T<double>> odd = {{0.0, 0.0, 0.0},    {-0.0, -0.0, -0.0}, {nan, 0.0, 0.0},
                                                         {0.0, nan, nan},    {inf, -inf, inf},   {-inf, inf, 0.0},
                                                         {1e300, -1e300, 0}, {half, half, half}, {-half, -half, -half},
                                                         {3 * half, 0, 0},   {-0.0, 1.0, -0.0},  {0.0, -1.0, 0.0}};
        for (std::size_t k = 0; k < odd.size() * 40; ++k) {
            Point p{};
            p.position = odd[k % odd.size()];
            colour(p);
            points.insert(points.begin() + static_cast<std::ptrdiff_t>(random.next() * points.size()), p);
        }
    }
    return points;
}

TEST_P(BatchFill, BuildsTheTreeAndNodeFilesOfThePointByPointDescent)
{
    const FillCase& c = GetParam();
    const double half = 60.0;
    TempDir rootA;
    TempDir rootB;
    ScanSetup setupA(rootA, L"scan", cubeBox(-half, half), sizeof(Point));
    ScanSetup setupB(rootB, L"scan", cubeBox(-half, half), sizeof(Point));
    for (ScanSetup* setup : {&setupA, &setupB}) {
        setup->status->isTerrestrial = c.terrestrial;
        setup->status->normalizeIntensity = true;
        setup->scan.minIntensity = c.minIntensity;
        setup->stage(std::vector<Point>{makePoint<Point>(0.0, 0.0, 0.0, 0.9f)});
    }
    // Both trees start from the fill of one staged point.
    Indexer batched;
    Indexer plain;
    batched.setInput(setupA.status, setupA.scan);
    plain.setInput(setupB.status, setupB.scan);
    std::wstring log;
    ASSERT_TRUE(Access::generate(batched, log));
    ASSERT_TRUE(Access::generate(plain, log));
    ASSERT_TRUE(Access::hasCellLocator(batched));
    const std::uint32_t leafDepth = batched.getUmbrellaLeafList().front().front()->depth;
    if (c.terrestrial)
        EXPECT_GT(leafDepth, 4u) << "deep tree: groups are subtrees";
    else
        EXPECT_LE(leafDepth, 4u) << "shallow tree: groups are leaves";

    UniformSource random(4711);
    const std::vector<Point> points = makePoints(c, random, half);
    ASSERT_TRUE(Access::batchFill(batched, points, c.batches));
    ASSERT_TRUE(Access::descentFill(plain, points));
    EXPECT_EQ(batched.getUmbrellaLeafCount(), plain.getUmbrellaLeafCount());

    std::size_t nodes = 0;
    expectSameTree(plain.getRootNode(), batched.getRootNode(), setupB.status->tempFolder, setupA.status->tempFolder,
                   nodes);
    EXPECT_GT(nodes, 20u);
    // Leaf order (the order of the scan file's leaf records).
    std::vector<std::wstring> namesA;
    std::vector<std::wstring> namesB;
    for (const auto& chunk : batched.getUmbrellaLeafList())
        for (const Node* leaf : chunk)
            namesA.push_back(relativeTo(leaf->nodeFileName, setupA.status->tempFolder));
    for (const auto& chunk : plain.getUmbrellaLeafList())
        for (const Node* leaf : chunk)
            namesB.push_back(relativeTo(leaf->nodeFileName, setupB.status->tempFolder));
    EXPECT_EQ(namesA, namesB);
}

INSTANTIATE_TEST_SUITE_P(
    Fills, BatchFill,
    testing::Values(FillCase{"ShallowRuns", false, Order::Runs, 0.0f, false, {262144}},
                    FillCase{
                        "ShallowRandomOddValuesUnevenBatches", false, Order::Random, 0.0f, true, {1, 7, 5000, 70001}},
                    FillCase{"ShallowFilteredRuns", false, Order::Runs, 30.0f, true, {16384, 3}},
                    FillCase{"DeepRuns", true, Order::Runs, 0.0f, false, {100000}},
                    FillCase{"DeepRandomOddValues", true, Order::Random, 0.0f, true, {65536}},
                    FillCase{"DeepFilteredRandom", true, Order::Random, 45.0f, true, {9999, 1, 40000}}),
    [](const testing::TestParamInfo<FillCase>& info) { return std::string(info.param.name); });

} // namespace
