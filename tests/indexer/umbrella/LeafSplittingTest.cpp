#include <algorithm>

#include <gtest/gtest.h>

#include "tests/support/indexer/IndexerTestSupport.h"

namespace {

using namespace IndexerTest;
using ie::BasicOctreeImportPoint;
using ie::StructuredOctreeImportPoint;
using Indexer = ie::PointCloudIndexer<BasicOctreeImportPoint>;
using Access = ie::PointCloudIndexerTestAccess<BasicOctreeImportPoint>;
using Node = ie::OctreeIntermediateNode<BasicOctreeImportPoint>;

template <typename PointT>
std::vector<ie::OctreeIntermediateNode<PointT>*> allLeaves(const ie::PointCloudIndexer<PointT>& indexer)
{
    std::vector<ie::OctreeIntermediateNode<PointT>*> leaves;
    for (const auto& chunk : indexer.getUmbrellaLeafList())
        leaves.insert(leaves.end(), chunk.begin(), chunk.end());
    return leaves;
}

template <typename PointT>
std::uint32_t deepestDepth(const ie::OctreeIntermediateNode<PointT>* node)
{
    std::uint32_t deepest = node->depth;
    for (const auto* child : node->children) {
        if (child != nullptr)
            deepest = std::max(deepest, deepestDepth(child));
    }
    return deepest;
}

// Bounds +-49.99 give E = 50, L = 10 and leaves 9 wide at depth 4; the leaf [0, 9]^3 takes
// points alternately from its octants 0 (x near 1.5) and 1 (x near 6.5).
std::vector<BasicOctreeImportPoint> twoOctantPoints(std::size_t count)
{
    std::vector<BasicOctreeImportPoint> points;
    points.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const double t = static_cast<double>(i % 1000) * 0.001;
        points.push_back(makePoint<BasicOctreeImportPoint>((i % 2 == 0 ? 1.0 : 6.0) + t, 1.0 + t, 2.0 - t));
    }
    return points;
}

struct LimitCase {
    std::size_t points;
    bool split;
};

class SplitLimit : public ::testing::TestWithParam<LimitCase> {};

TEST_P(SplitLimit, LeafIsSplitFromTheLimitOn)
{
    const LimitCase c = GetParam();
    TempDir root;
    ScanSetup setup(root, L"scan", cubeBox(-49.99, 49.99), 40);
    setup.stage(twoOctantPoints(c.points));
    Indexer indexer;
    indexer.setInput(setup.status, setup.scan);
    std::wstring log;
    ASSERT_TRUE(Access::generate(indexer, log));

    const auto leaves = allLeaves(indexer);
    const std::vector<std::wstring> files = filesWithExtension(setup.status->tempFolder, L".temp11");
    if (!c.split) {
        ASSERT_EQ(leaves.size(), 1u);
        EXPECT_EQ(leaves[0]->depth, 4u);
        EXPECT_EQ(leaves[0]->pointCount, c.points);
        EXPECT_EQ(files.size(), 1u);
        return;
    }
    // The split node leaves the list and loses its file; its two children follow at the end.
    ASSERT_EQ(leaves.size(), 2u);
    EXPECT_EQ(files.size(), 2u);
    const Node* parent = leaves[0]->parent;
    ASSERT_NE(parent, nullptr);
    EXPECT_FALSE(parent->isLeaf);
    EXPECT_TRUE(parent->nodeFileName.empty());
    EXPECT_EQ(parent->pointCount, c.points);
    int children = 0;
    for (const Node* child : parent->children)
        children += child != nullptr;
    EXPECT_EQ(children, 2);
    EXPECT_EQ(parent->children[0], leaves[0]);
    EXPECT_EQ(parent->children[1], leaves[1]);
    EXPECT_EQ(leaves[0]->nodeFileName, setup.status->tempFolder + L"/scan_inter5_00.temp11");
    EXPECT_EQ(leaves[1]->nodeFileName, setup.status->tempFolder + L"/scan_inter5_01.temp11");
    EXPECT_EQ(leaves[0]->pointCount, (c.points + 1) / 2);
    EXPECT_EQ(leaves[1]->pointCount, c.points / 2);
    for (const Node* leaf : leaves) {
        EXPECT_TRUE(leaf->isLeaf);
        EXPECT_EQ(leaf->depth, 5u);
        EXPECT_EQ(fd::XVFileSystem::fileSize(leaf->nodeFileName), static_cast<std::int64_t>(leaf->pointCount * 40));
    }
}

INSTANTIATE_TEST_SUITE_P(LeafSplitting, SplitLimit,
                         ::testing::Values(LimitCase{524286, false}, LimitCase{524287, true}));

// A terrestrial scan E = 200.01 whose first staged points coincide keeps L = 2.5: the root
// half-size 2.25 doubles 7 times to 288, so leaves are 2.25 wide at depth 8.
ScanSetup deepLeafScan(const TempDir& root)
{
    ScanSetup setup(root, L"deep", cubeBox(-200.0, 200.0), 40);
    setup.status->isTerrestrial = true;
    return setup;
}

// 600,000 copies of one point all go to one child of the depth-8 leaf; every batch of 1,000
// keeps its first record, so the child ends with 600 points.
TEST(LeafSplitting, RepeatedPointInDeepLeafIsThinnedToOnePerBatch)
{
    TempDir root;
    ScanSetup setup = deepLeafScan(root);
    setup.stage(std::vector<BasicOctreeImportPoint>(600000, makePoint<BasicOctreeImportPoint>(1.1, 1.1, 1.1)));
    Indexer indexer;
    indexer.setInput(setup.status, setup.scan);
    std::wstring log;
    ASSERT_TRUE(Access::generate(indexer, log));

    const auto leaves = allLeaves(indexer);
    ASSERT_EQ(leaves.size(), 1u);
    const Node* child = leaves[0];
    EXPECT_EQ(child->depth, 9u);
    EXPECT_EQ(child->parent->depth, 8u);
    EXPECT_EQ(child->pointCount, 600u);
    EXPECT_EQ(child->nodeFileName, setup.status->tempFolder + L"/deep_inter5_00.temp11");
    EXPECT_EQ(fd::XVFileSystem::fileSize(child->nodeFileName), 600 * 40);
    EXPECT_EQ(child->parent->pointCount, 600000u);
    const auto files = filesWithExtension(setup.status->tempFolder, L".temp11");
    EXPECT_EQ(files.size(), 1u);
}

// 600,000 distinct points (0.0129 apart) in one octant of the depth-8 leaf: the first batch
// has no near-duplicate, so the child keeps all of them and the next pass splits it into its
// eight octants.
TEST(LeafSplitting, SpreadPointsInOneOctantAreKeptAndSplitAgain)
{
    TempDir root;
    ScanSetup setup = deepLeafScan(root);
    std::vector<BasicOctreeImportPoint> points;
    points.reserve(600000);
    const double step = 1.1 / 85.0;
    for (int i = 0; i < 85 && points.size() < 600000; ++i)
        for (int j = 0; j < 85 && points.size() < 600000; ++j)
            for (int k = 0; k < 85 && points.size() < 600000; ++k)
                points.push_back(makePoint<BasicOctreeImportPoint>(0.01 + step * k, 0.01 + step * j, 0.01 + step * i));
    setup.stage(points);
    Indexer indexer;
    indexer.setInput(setup.status, setup.scan);
    std::wstring log;
    ASSERT_TRUE(Access::generate(indexer, log));

    const auto leaves = allLeaves(indexer);
    ASSERT_EQ(leaves.size(), 8u);
    std::uint64_t sum = 0;
    for (const Node* leaf : leaves) {
        EXPECT_EQ(leaf->depth, 10u);
        EXPECT_EQ(fd::XVFileSystem::fileSize(leaf->nodeFileName), static_cast<std::int64_t>(leaf->pointCount * 40));
        sum += leaf->pointCount;
    }
    EXPECT_EQ(sum, 600000u);
    EXPECT_EQ(leaves[0]->parent->pointCount, 600000u);
    EXPECT_EQ(leaves[0]->parent->depth, 9u);
    EXPECT_EQ(leaves[0]->nodeFileName, setup.status->tempFolder + L"/deep_inter5_01.temp11");
}

// Structured points are never thinned by a split, so identical ones go one level deeper per
// pass; at the last level only exact copies are dropped, batch by batch, until the leaf is
// below the limit.
TEST(LeafSplitting, StructuredLeafOfIdenticalPointsStopsAtDepthCap)
{
    using SIndexer = ie::PointCloudIndexer<StructuredOctreeImportPoint>;
    using SAccess = ie::PointCloudIndexerTestAccess<StructuredOctreeImportPoint>;
    TempDir root;
    ScanSetup setup(root, L"grid", cubeBox(-64.0, 64.0), 48);
    setup.status->isStructured = true;
    SIndexer indexer;
    indexer.setInput(setup.status, setup.scan);
    std::vector<StructuredOctreeImportPoint> points(600000, makePoint<StructuredOctreeImportPoint>(1.0, 1.0, 1.0));
    SAccess::makeLeafAtDepth(indexer, cubeBox(-64.0, 64.0), 28, points);
    std::wstring log;
    ASSERT_TRUE(SAccess::splitCrowded(indexer, log));

    const auto leaves = allLeaves(indexer);
    ASSERT_EQ(leaves.size(), 1u);
    EXPECT_EQ(leaves[0]->depth, ie::MaxUmbrellaDepth);
    EXPECT_EQ(leaves[0]->pointCount, 600u);
    EXPECT_EQ(fd::XVFileSystem::fileSize(leaves[0]->nodeFileName), 600 * 48);
    EXPECT_EQ(deepestDepth(indexer.getRootNode()), ie::MaxUmbrellaDepth);
}

// Distinct points at the last level cannot be thinned below the limit: the scan is refused
// with its reason instead of holding an over-full leaf.
TEST(LeafSplitting, DistinctPointsOverTheLimitAtDepthCapAreRefused)
{
    TempDir root;
    ScanSetup setup(root, L"wide", cubeBox(-1e9, 1e9), 40);
    Indexer indexer;
    indexer.setInput(setup.status, setup.scan);
    std::vector<BasicOctreeImportPoint> points;
    points.reserve(524287);
    for (int i = 0; i < 81 && points.size() < 524287; ++i)
        for (int j = 0; j < 81 && points.size() < 524287; ++j)
            for (int k = 0; k < 81 && points.size() < 524287; ++k)
                points.push_back(makePoint<BasicOctreeImportPoint>(0.01 * k, 0.01 * j, 0.01 * i));
    const double half = 1099511627776.0; // 2^40: a depth-31 cell is 1,024 wide
    Access::makeLeafAtDepth(indexer, cubeBox(-half, half), ie::MaxUmbrellaDepth, points);
    std::wstring log;
    EXPECT_FALSE(Access::splitCrowded(indexer, log));
    EXPECT_NE(log.find(ie::ErrorTextDepthLimit), std::wstring::npos);
}

TEST(LeafSplitting, MissingOrShortNodeFileFailsTheSplit)
{
    TempDir root;
    ScanSetup setup(root, L"scan", cubeBox(-10.0, 10.0), 40);
    Indexer indexer;
    indexer.setInput(setup.status, setup.scan);
    std::vector<BasicOctreeImportPoint> points(10, makePoint<BasicOctreeImportPoint>(1.0, 1.0, 1.0));

    Node* leaf = Access::makeLeafAtDepth(indexer, cubeBox(-16.0, 16.0), 3, points);
    leaf->pointCount = 11; // one more than the file holds
    EXPECT_FALSE(indexer.splitUmbrellaLeafNode(leaf));

    leaf = Access::makeLeafAtDepth(indexer, cubeBox(-16.0, 16.0), 3, points);
    ASSERT_TRUE(fd::XVFileSystem::remove(leaf->nodeFileName));
    EXPECT_FALSE(indexer.splitUmbrellaLeafNode(leaf));
}

} // namespace

namespace {

// Leaves split in one pass side by side must come out as if split one after the other: the
// split leaves leave the list, their children follow in the pass's leaf order and each leaf's
// children in the order their first points came, numbered on from the first split file, and
// every child's node file holds its octant's points in file order.
TEST(LeafSplitting, LeavesOfOnePassGetTheirChildrenInLeafOrderAndPointOrder)
{
    TempDir root;
    ScanSetup setup(root, L"scan", cubeBox(-49.99, 49.99), 40);
    // Leaves 9.0018 wide at depth 4 with faces at multiples of 9.0018 from 0; a leaf's octants
    // meet at its centre. Three crowded leaves and one small one, whose first point comes first.
    struct Source {
        std::vector<fd::XVVector3T<double>> spots; // taken in turn
    };
    const std::vector<Source> crowded = {{{{1.0, 1.0, 2.0}, {6.0, 1.0, 2.0}}},                      // octants 0, 1
                                         {{{-2.0, -7.0, -2.0}, {-2.0, -7.0, -7.0}}},                // octants 5, 1
                                         {{{16.0, 7.0, 2.0}, {11.0, 2.0, 2.0}, {11.0, 7.0, 2.0}}}}; // octants 3, 0, 2
    const std::size_t perLeaf = 524287 + 3;
    std::vector<BasicOctreeImportPoint> points;
    points.push_back(makePoint<BasicOctreeImportPoint>(-12.0, 1.0, 1.0));
    for (std::size_t i = 0; i < perLeaf; ++i) {
        const double t = static_cast<double>(i % 997) * 0.001;
        for (const Source& source : crowded) {
            const auto& spot = source.spots[i % source.spots.size()];
            points.push_back(makePoint<BasicOctreeImportPoint>(spot.x + t, spot.y + t, spot.z - t));
        }
        if (i % 5000 == 0)
            points.push_back(makePoint<BasicOctreeImportPoint>(-12.0, 1.0 + t, 1.0));
    }
    setup.stage(points);
    Indexer indexer;
    indexer.setInput(setup.status, setup.scan);
    std::wstring log;
    ASSERT_TRUE(Access::generate(indexer, log)) << fd::toUtf8(log);

    const auto leaves = allLeaves(indexer);
    ASSERT_EQ(leaves.size(), 8u);
    const std::wstring prefix = setup.status->tempFolder + L"/scan_inter";
    EXPECT_EQ(leaves[0]->nodeFileName, prefix + L"2_00.temp11");
    EXPECT_EQ(leaves[0]->depth, 4u);
    const int octants[7] = {0, 1, 5, 1, 3, 0, 2};
    const std::size_t owner[7] = {0, 0, 1, 1, 2, 2, 2};
    for (std::size_t k = 0; k < 7; ++k) {
        const Node* leaf = leaves[k + 1];
        SCOPED_TRACE("child " + std::to_string(k));
        EXPECT_EQ(leaf->nodeFileName, prefix + L"5_0" + std::to_wstring(k) + L".temp11");
        EXPECT_EQ(leaf->depth, 5u);
        ASSERT_NE(leaf->parent, nullptr);
        EXPECT_EQ(leaf->parent->children[octants[k]], leaf);
        // The octant's points in file order.
        const Source& source = crowded[owner[k]];
        std::size_t spot = 0;
        while (!(leaf->cube.contains(source.spots[spot])))
            ++spot;
        std::vector<fd::XVVector3T<double>> expected;
        for (std::size_t i = spot; i < perLeaf; i += source.spots.size()) {
            const double t = static_cast<double>(i % 997) * 0.001;
            expected.emplace_back(source.spots[spot].x + t, source.spots[spot].y + t, source.spots[spot].z - t);
        }
        ASSERT_EQ(leaf->pointCount, expected.size());
        std::vector<BasicOctreeImportPoint> stored(expected.size());
        std::FILE* file = std::fopen(fd::toUtf8(leaf->nodeFileName).c_str(), "rb");
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(std::fread(stored.data(), sizeof(BasicOctreeImportPoint), stored.size() + 1, file), stored.size());
        std::fclose(file);
        std::size_t mismatches = 0;
        for (std::size_t i = 0; i < expected.size(); ++i)
            mismatches += stored[i].position.x != expected[i].x || stored[i].position.y != expected[i].y ||
                          stored[i].position.z != expected[i].z;
        EXPECT_EQ(mismatches, 0u);
    }
    // The split leaves' own files are gone.
    EXPECT_EQ(filesWithExtension(setup.status->tempFolder, L".temp11").size(), 8u);
}

} // namespace
