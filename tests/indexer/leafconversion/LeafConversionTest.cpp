// The leaf conversion's file hand-over: an umbrella leaf's node file is read and then either
// removed or renamed to the tree's node file, and a conversion of leaves of very different sizes
// (handed out largest first) leaves exactly the per-leaf files the merge reads.

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "indexer/leafconversion/MultiThreadBuildOctreeFunctor.h"
#include "indexer/voxel/VoxelOctreeCreator.h"
#include "tests/support/indexer/ScanFileTestHelpers.h"

namespace {

using namespace ScanFileTest;
using Basic = ie::BasicOctreeImportPoint;

std::vector<std::uint8_t> recordBytes(const std::vector<Basic>& points)
{
    const auto* first = reinterpret_cast<const std::uint8_t*>(points.data());
    return std::vector<std::uint8_t>(first, first + points.size() * sizeof(Basic));
}

TEST(LeafNodeFile, RenamedToTheTreesNodeFileAfterReadingAndReplacesWhatWasThere)
{
    TempDir dir;
    const std::vector<Basic> written = randomPoints<Basic>(100, 0.0, 1.0, 3);
    const std::wstring source = dir.file(L"leaf.temp11");
    const std::wstring target = dir.file(L"leaf.temp07");
    writeBytes(source, recordBytes(written));
    writeBytes(target, std::vector<std::uint8_t>(7, 0xAB));

    std::vector<Basic> read;
    EXPECT_EQ(ie::loadTempPointFileChecked(source, written.size(), read, target), ie::TempPointFileLoad::Loaded);
    EXPECT_EQ(recordBytes(read), recordBytes(written));
    EXPECT_FALSE(fd::XVFileSystem::exists(source));
    // The caller overwrites the renamed file; until then it holds the records.
    EXPECT_EQ(readBytes(target), recordBytes(written));
}

TEST(LeafNodeFile, AShortFileIsNeitherReadNorRenamed)
{
    TempDir dir;
    const std::vector<Basic> written = randomPoints<Basic>(10, 0.0, 1.0, 4);
    const std::wstring source = dir.file(L"leaf.temp11");
    const std::wstring target = dir.file(L"leaf.temp07");
    writeBytes(source, recordBytes(written));

    std::vector<Basic> read;
    EXPECT_EQ(ie::loadTempPointFileChecked(source, written.size() + 1, read, target), ie::TempPointFileLoad::Short);
    EXPECT_TRUE(read.empty());
    EXPECT_TRUE(fd::XVFileSystem::exists(source));
    EXPECT_FALSE(fd::XVFileSystem::exists(target));
    // Without a name to take, a read file is removed.
    EXPECT_EQ(ie::loadTempPointFileChecked(source, written.size(), read), ie::TempPointFileLoad::Loaded);
    EXPECT_FALSE(fd::XVFileSystem::exists(source));
}

TEST(LeafConversion, LeavesOfEverySizeLeaveTheirTreeFilesAndNoNodeFile)
{
    // Most points in one leaf (large enough to be built as subtrees side by side), a few in the
    // others, one leaf without points.
    std::vector<Basic> points = randomPoints<Basic>(90000, 0.0, 3.9, 5);
    for (const Basic& p : randomPoints<Basic>(3000, 4.1, 7.9, 6))
        points.push_back(p);
    points.push_back(IndexerTest::makePoint<Basic>(0.5, 7.5, 0.5));
    StagedScan<Basic> scan(fd::XVBox(fd::XVVector3T<double>(0, 0, 0), fd::XVVector3T<double>(8, 8, 8)));
    scan.stageLeaves(IndexerTest::cubeBox(0.0, 8.0), 1, points);
    ASSERT_GE(scan.leaves.size(), 3u);

    std::wstring log;
    ASSERT_TRUE(scan.convert(log)) << narrow(log);
    EXPECT_TRUE(log.empty()) << narrow(log);
    std::uint64_t kept = 0;
    for (const auto* leaf : scan.leaves) {
        EXPECT_FALSE(fd::XVFileSystem::exists(leaf->nodeFileName)) << narrow(leaf->nodeFileName);
        const std::wstring base =
            scan.indexer->getTempFolder() + fd::XVFileSystem::basename(leaf->nodeFileName).getWString();
        const std::int64_t nodeBytes = fd::XVFileSystem::fileSize(base + ie::VoxelNodeFileExtension);
        EXPECT_EQ(nodeBytes, static_cast<std::int64_t>(leaf->nodeDataSize)) << narrow(base);
        EXPECT_EQ(fd::XVFileSystem::fileSize(base + ie::VoxelSegmentFileExtension),
                  static_cast<std::int64_t>(2 * leaf->keptPointCount));
        kept += leaf->keptPointCount;
    }
    EXPECT_GT(kept, 0u);
    EXPECT_TRUE(scan.merge(log)) << narrow(log);
}

} // namespace
