#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/indexer/ScanFileTestHelpers.h"

namespace {

using namespace ScanFileTest;
using Basic = ie::BasicOctreeImportPoint;

// The million-point cube of the umbrella tests, staged once and indexed by start(): 1,000,000
// uniform points in [0, 100]^3 and the two corners, not terrestrial, no filters. The umbrella
// leaf bound is 10.002 and the root half-size 72.0144, so the leaves (edge 9.0018, depth 4)
// fill 12 of the 16 cells per axis: 1,728 leaves, and 1 + 8 + 64 + 216 + 1,728 = 2,017
// umbrella nodes (the points meet 2, 4, 6 and 12 cells per axis at depths 1 to 4).
TEST(ScanFileEndToEnd, MillionPointCubeBecomesAConsistentScanFile)
{
    TempDir root;
    IndexerTest::ScanSetup setup(root, L"cube", IndexerTest::cubeBox(0.0, 100.0), sizeof(Basic));
    {
        std::vector<Basic> points;
        points.reserve(1000002);
        IndexerTest::UniformSource source(42);
        for (int i = 0; i < 1000000; ++i) {
            points.push_back(IndexerTest::makePoint<Basic>(100.0 * source.next(), 100.0 * source.next(),
                                                           100.0 * source.next(), 0.5f));
            points.back().classification = static_cast<std::uint8_t>(i % 4 == 0 ? 2 : 6);
        }
        points.push_back(IndexerTest::makePoint<Basic>(0.0, 0.0, 0.0));
        points.push_back(IndexerTest::makePoint<Basic>(100.0, 100.0, 100.0));
        setup.stage(points);
    }
    setup.scan.computeNormals = true;

    ie::PointCloudIndexer<Basic> indexer;
    indexer.setInput(setup.status, setup.scan);
    indexer.start();
    ASSERT_EQ(setup.status->status.load(), fd::StatusSuccess) << narrow(indexer.getErrorLog());
    const std::wstring output = indexer.getOutputFileName();
    EXPECT_EQ(output, fd::XVFileSystem::combine(root.path(), L"cube.xvs").getWString());
    EXPECT_FALSE(fd::XVFileSystem::exists(indexer.getTempOutputFileName()));
    EXPECT_FALSE(fd::XVFileSystem::exists(setup.status->tempFolder));

    xvs_test::XvsFile file;
    ASSERT_TRUE(xvs_test::readXvsFile(narrow(output), file));
    ASSERT_TRUE(file.problems.empty()) << firstProblem(file);

    // Directory: the four required blocks, each starting where the one before ends.
    const std::uint64_t leafBlock = 8 + 368 * 1728;  // 635,912
    const std::uint64_t treeBlock = 128 + 72 * 2017; // 145,352
    ASSERT_EQ(file.blockCount, 4u);
    EXPECT_EQ(blockKinds(file), (std::vector<std::uint32_t>{2, 3, 1, 11}));
    EXPECT_EQ(file.directory[0].offset, 98605u);
    EXPECT_EQ(file.directory[0].length, leafBlock);
    EXPECT_EQ(file.directory[1].offset, 734517u);
    EXPECT_EQ(file.directory[1].length, treeBlock);
    EXPECT_EQ(file.directory[2].offset, 879869u);
    std::uint64_t nodeData = 0;
    for (const auto& leaf : file.leaves)
        nodeData += leaf.nodeDataSize;
    EXPECT_EQ(file.directory[2].length, nodeData);
    EXPECT_EQ(file.directory[3].offset, 879869u + nodeData);
    EXPECT_EQ(file.directory[3].length, 398u); // 10 items plus the 256 class flags
    EXPECT_EQ(file.fileSize, 879869u + nodeData + 398u);

    // Header: not terrestrial, unstructured, no timestamps; colour and intensity as staged,
    // normals computed by the leaf conversion.
    EXPECT_EQ(file.octreeFlags, 0x0Bu);
    EXPECT_EQ(file.hasColor, 1);
    EXPECT_EQ(file.hasNormals, 1);
    EXPECT_EQ(file.hasIntensity, 1);
    EXPECT_EQ(file.pointCount, 1000002u);
    EXPECT_EQ(file.scanSourceType, 2);
    for (int axis = 0; axis < 3; ++axis) {
        EXPECT_EQ(file.octreeOffset[axis], 50.0);
        EXPECT_EQ(file.translation[axis], 50.0);
        EXPECT_NEAR(file.rootCube.max[axis], 72.0144, 1e-9);
        EXPECT_EQ(file.rootBounds.min[axis], -50.0);
        EXPECT_EQ(file.rootBounds.max[axis], 50.0);
    }
    ASSERT_EQ(file.identifier.size(), 38u);
    EXPECT_EQ(file.identifier.front(), '{');
    EXPECT_EQ(file.identifier.back(), '}');

    // Umbrella tree and leaves.
    EXPECT_EQ(file.umbrellaCounts[0], 1u);
    EXPECT_EQ(file.umbrellaCounts[1], 8u);
    EXPECT_EQ(file.umbrellaCounts[2], 64u);
    EXPECT_EQ(file.umbrellaCounts[3], 216u);
    EXPECT_EQ(file.umbrellaCounts[4], 1728u);
    ASSERT_EQ(file.leaves.size(), 1728u);
    // Points this sparse (about 580 per leaf of edge 9) almost never share a voxel of 0.01.
    EXPECT_LE(file.keptPointTotal(), 1000002u);
    EXPECT_GT(file.keptPointTotal(), 999000u);
    for (int c = 0; c < 256; ++c)
        EXPECT_EQ(file.otherInfo[10].value[c], (c == 0 || c == 2 || c == 6) ? 1 : 0) << c;
}

} // namespace
