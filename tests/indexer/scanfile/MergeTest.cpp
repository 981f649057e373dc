/*
 * Stages random points as octree leaves in a temporary folder, converts the leaves, merges the
 * results into one scan file, and checks that file or what is left on disk. Staging writes node
 * files (.temp11), convert turns them into node data (.temp07) and segment ids (.temp06) per leaf,
 * and merge joins these into numbered blocks and deletes the node data it has copied. Faults are
 * therefore injected between these calls, and intermediate files are read before merge removes
 * them. Scan status and settings are filled in before convert, which can itself change the status.
 */
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <tbb/global_control.h>

#include "indexer/leafconversion/MultiThreadBuildOctreeFunctor.h"
#include "indexer/scanfile/XVSWriter.h"
#include "platform/analytics/XVAnalytics.h"
#include "tests/support/indexer/ScanFileTestHelpers.h"

namespace {

using namespace ScanFileTest;
using Basic = ie::BasicOctreeImportPoint;
using Extended = ie::ExtendedOctreeImportPoint;

// Offset of the first block, so the expected offsets below are this value plus the lengths of the
// blocks before it.
constexpr std::uint64_t kHeader = 98605;

// 20,000 points in [-3.9, 3.9]^3 below a root over [-4, 4]^3; leaves at depth 2 (64 leaves of
// edge 2).
template <typename PointT>
void stageCube(StagedScan<PointT>& scan, std::size_t count = 20000, std::size_t chunkSize = ie::UmbrellaLeafChunkSize)
{
    // Depth 2 cuts the root into 4 parts per axis, so the edge is 8 / 4 = 2 and there are 4 x 4 x
    // 4 = 64 leaves. The fixed last argument has to give the same points for the same count,
    // because the comparison of one and eight workers stages its input twice.
    scan.stageLeaves(IndexerTest::cubeBox(-4, 4), 2, randomPoints<PointT>(count, -3.9, 3.9, 1), chunkSize);
}

TEST(ScanFileMerge, UnstructuredScanHasTheFourRequiredBlocks)
{
    // The scan's box is the range the points are drawn from, while the octree root staged below is
    // slightly larger, so no point lies on the root's faces.
    StagedScan<Basic> scan(IndexerTest::cubeBox(-3.9, 3.9));
    stageCube(scan);
    ASSERT_EQ(scan.leaves.size(), 64u);
    std::wstring log;
    ASSERT_TRUE(scan.convert(log)) << narrow(log);
    ASSERT_TRUE(scan.merge(log));
    EXPECT_TRUE(log.empty());
    EXPECT_FALSE(fd::XVFileSystem::exists(scan.tempOutput()));

    xvs_test::XvsFile file;
    ASSERT_TRUE(xvs_test::readXvsFile(narrow(scan.output()), file));
    ASSERT_TRUE(file.problems.empty()) << firstProblem(file);
    EXPECT_EQ(file.blockCount, 4u);
    // Block kinds in file order: 2 is the leaf table, 3 the tree, 1 the node data and 11 the
    // additional entries. The directory indices used below depend on this order.
    EXPECT_EQ(blockKinds(file), (std::vector<std::uint32_t>{2, 3, 1, 11}));
    // Each leaf takes 368 bytes after an 8-byte start: 8 + 368 x 64 = 23560. The tree has 1 root,
    // 8 inner nodes and 64 leaves, which gives 128 + 72 x 73 = 5384. The node data thus starts at
    // 98605 + 23560 + 5384 = 127549.
    const std::uint64_t leafBlock = 8 + 368 * 64;
    const std::uint64_t treeBlock = 128 + 72 * (1 + 8 + 64);
    EXPECT_EQ(file.directory[0].offset, kHeader);
    EXPECT_EQ(file.directory[0].length, leafBlock);
    EXPECT_EQ(file.directory[1].offset, kHeader + leafBlock);
    EXPECT_EQ(file.directory[1].length, treeBlock);
    EXPECT_EQ(file.directory[2].offset, kHeader + leafBlock + treeBlock);
    EXPECT_EQ(file.directory[3].length, 398u); // not terrestrial: class flags included
    EXPECT_EQ(file.octreeFlags, 0x0Bu);
    EXPECT_EQ(file.hasColor, 1);
    EXPECT_EQ(file.hasNormals, 0);
    EXPECT_EQ(file.hasIntensity, 1);
    // The header counts the staged points, whereas the kept total is summed from what the leaves
    // store, so the two need not be equal.
    EXPECT_EQ(file.pointCount, 20000u);
    EXPECT_GT(file.keptPointTotal(), 0u);
    // Classes 0, 1 and 2 occur in the node data and nowhere else.
    for (int c = 0; c < 256; ++c)
        EXPECT_EQ(file.otherInfo[10].value[c], c < 3 ? 1 : 0);
    // Both kinds are used up by now: convert removes the node files and merge removes the node
    // data.
    EXPECT_TRUE(IndexerTest::filesWithExtension(scan.tempFolder(), L".temp07").empty());
    EXPECT_TRUE(IndexerTest::filesWithExtension(scan.tempFolder(), L".temp11").empty());
    // Without segment information the segment-id files are not merged; they go with the folder.
    EXPECT_EQ(IndexerTest::filesWithExtension(scan.tempFolder(), L".temp06").size(), 64u);
}

// Checks the flags without converting or merging, by asking the indexer for a file header
// directly.
TEST(ScanFileMerge, OctreeFlagsFollowTheScanKind)
{
    struct Case {
        bool terrestrial, structured, timestamps;
        std::uint32_t flags;
    };
    // The flags add up from independent bits: structured adds 0x20 and timestamps add 0x100, while
    // terrestrial scans have 0x80 where others have 0x08. A terrestrial scan with timestamps gives
    // 0x83 + 0x100 = 0x183.
    const Case cases[] = {
        {true, false, false, 0x83}, {true, true, false, 0xA3},  {false, false, false, 0x0B},
        {false, true, false, 0x2B}, {true, false, true, 0x183}, {false, false, true, 0x10B},
    };
    for (const Case& c : cases) {
        StagedScan<Basic> scan(IndexerTest::cubeBox(-1, 1));
        scan.setup.status->isTerrestrial = c.terrestrial;
        scan.setup.status->isStructured = c.structured;
        scan.setup.status->scanFormat.set(fd::XVScanFormat::Timestamps, c.timestamps);
        // The order matters: the input is handed over after the status has been changed, the flags
        // are then derived from it, and the header receives them last.
        scan.indexer->setInput(scan.setup.status, scan.setup.scan);
        scan.indexer->updateOctreeFlags();
        Velmora::Oravex::Engine::OctreeFileHeader header;
        scan.indexer->setOctreeFileHead(header);
        EXPECT_EQ(header.getOctreeFlags(), c.flags);
    }
}

// Supplies a source for each optional block at once, which fixes the order of the full set of
// blocks and lets the stored points be traced back to the input.
TEST(ScanFileMerge, FullScanCarriesSegmentsRangeImageStatusPanoramaAndTimestamps)
{
    StagedScan<Extended> scan(IndexerTest::cubeBox(-3.9, 3.9));
    auto& status = *scan.setup.status;
    status.isTerrestrial = true;
    status.isStructured = true;
    status.scanFormat.set(fd::XVScanFormat::Timestamps);
    status.coordinateSystem = L"EPSG:25832 with a name far longer than its field";
    status.rangeImageStatus = std::make_shared<Velmora::Oravex::Data::XVRangeImageStatus>();
    auto& rangeImage = *status.rangeImageStatus;
    rangeImage.status = fd::StatusSuccess;
    // This count is independent of the number of records in the segment-information file: the file
    // below holds 2 records, and both values are read back separately.
    rangeImage.segmentCount = 5;
    rangeImage.segmentInfoPath = scan.root.file(L"segments.bin");
    rangeImage.statusFilePath = scan.root.file(L"status.temp10");
    status.panoramaTempPath = scan.root.file(L"pano.jpg");
    // 160 bytes are two segment records of 80 bytes each, which is where the expected
    // segmentInfoCount of 2 comes from.
    std::vector<std::uint8_t> segments(160), statusBytes(25000), pano(10000);
    for (std::size_t i = 0; i < segments.size(); ++i)
        segments[i] = static_cast<std::uint8_t>(i);
    // The status and panorama bytes use different multipliers, so swapped blocks would not compare
    // equal. The values wrap at 256.
    for (std::size_t i = 0; i < statusBytes.size(); ++i)
        statusBytes[i] = static_cast<std::uint8_t>(i * 7);
    for (std::size_t i = 0; i < pano.size(); ++i)
        pano[i] = static_cast<std::uint8_t>(i * 13);
    writeBytes(rangeImage.segmentInfoPath, segments);
    writeBytes(rangeImage.statusFilePath, statusBytes);
    writeBytes(status.panoramaTempPath, pano);

    const std::vector<Extended> input = randomPoints<Extended>(20000, -3.9, 3.9, 1);
    scan.stageLeaves(IndexerTest::cubeBox(-4, 4), 2, input);
    std::wstring log;
    ASSERT_TRUE(scan.convert(log));
    ASSERT_TRUE(scan.merge(log));

    xvs_test::XvsFile file;
    ASSERT_TRUE(xvs_test::readXvsFile(narrow(scan.output()), file));
    ASSERT_TRUE(file.problems.empty()) << firstProblem(file);
    // Compared with the plain scan, the optional blocks stand between the node data (1) and the
    // closing block (11): segment information (6), segment ids (7), range-image status (4),
    // panorama (9) and timestamps (13).
    EXPECT_EQ(blockKinds(file), (std::vector<std::uint32_t>{2, 3, 1, 6, 7, 4, 9, 13, 11}));
    // Terrestrial, structured and with timestamps: 0x83 + 0x20 + 0x100 = 0x1A3.
    EXPECT_EQ(file.octreeFlags, 0x1A3u);
    // The non-terrestrial scan needs 398 bytes here. The difference of 264 covers the entry with
    // its 256 class flags, which is also why the list below ends at index 9 instead of 10.
    EXPECT_EQ(file.directory[8].length, 134u); // terrestrial: no class flags
    EXPECT_EQ(file.otherInfo.size(), 10u);
    EXPECT_EQ(file.otherInfo[9].value, (std::vector<std::uint8_t>{0}));
    EXPECT_EQ(file.segmentInfoCount, 2u);
    EXPECT_EQ(file.segmentCount, 5u);
    EXPECT_EQ(file.timeStampValue, 20000u);
    // The name is cut to its first 32 characters.
    EXPECT_EQ(file.coordinateSystem, "EPSG:25832 with a name far longe");

    const std::vector<std::uint8_t> bytes = readBytes(scan.output());
    // Copies a block's raw bytes by its directory entry, so the content is compared independently
    // of how the test reader interprets it.
    const auto blockBytes = [&](std::size_t i) {
        return std::vector<std::uint8_t>(bytes.begin() + file.directory[i].offset,
                                         bytes.begin() + file.directory[i].offset + file.directory[i].length);
    };
    // The block starts with the record count as a 32-bit little-endian number, followed by the
    // source file unchanged.
    std::vector<std::uint8_t> segmentBlock = {2, 0, 0, 0};
    segmentBlock.insert(segmentBlock.end(), segments.begin(), segments.end());
    EXPECT_EQ(blockBytes(3), segmentBlock);
    EXPECT_EQ(blockBytes(5), statusBytes);
    EXPECT_EQ(blockBytes(6), pano);
    // Merge deletes the source files it has copied, including those outside the scan's temp
    // folder, so a caller cannot use them afterwards.
    for (const std::wstring& gone : {rangeImage.segmentInfoPath, rangeImage.statusFilePath, status.panoramaTempPath})
        EXPECT_FALSE(fd::XVFileSystem::exists(gone));

    // The i-th leaf record, segment id and timestamp of the file describe the same input point.
    ASSERT_EQ(file.timeStamps.size(), file.keptPointTotal());
    // k indexes both arrays without a bounds check in the loop, so their sizes must be known to
    // match the kept points first.
    ASSERT_EQ(file.segmentIds.size(), file.keptPointTotal());
    std::size_t k = 0;
    for (const auto& octree : file.leafOctrees) {
        for (const auto& point : octree.points) {
            // The input timestamps equal the point's index in the input, so a stored timestamp
            // leads back to its source point even though the octree has reordered the points and
            // dropped some.
            const std::size_t source = static_cast<std::size_t>(file.timeStamps[k]);
            ASSERT_LT(source, input.size());
            EXPECT_EQ(file.segmentIds[k], input[source].segmentId);
            // Positions are stored in steps of 1/8192, so rounding moves a coordinate by about
            // 1/16384 = 0.00006, which is below the tolerance.
            for (int axis = 0; axis < 3; ++axis)
                EXPECT_NEAR(point.position[axis], input[source].position[axis], 1e-4);
            ++k;
        }
    }
}

TEST(ScanFileMerge, MissingNodeDataFileStopsTheMergeBeforeTheRename)
{
    StagedScan<Basic> scan(IndexerTest::cubeBox(-3.9, 3.9));
    stageCube(scan);
    std::wstring log;
    ASSERT_TRUE(scan.convert(log));
    const auto files = IndexerTest::filesWithExtension(scan.tempFolder(), L".temp07");
    // Guards the fixed index used to pick the file to remove.
    ASSERT_EQ(files.size(), 64u);
    ASSERT_TRUE(fd::XVFileSystem::remove(files[17]));
    EXPECT_FALSE(scan.merge(log));
    // The merge's own temporary scan file goes with the failure; nothing reaches the output name.
    EXPECT_FALSE(fd::XVFileSystem::exists(scan.tempOutput()));
    // Searches the whole output folder by extension, so a temporary scan file under another name
    // would be found too.
    EXPECT_TRUE(IndexerTest::filesWithExtension(fd::XVFileSystem::parentPath(scan.output()).getWString(), L".xvs_temp")
                    .empty());
    EXPECT_FALSE(fd::XVFileSystem::exists(scan.output()));
    // Node data is deleted as it is merged, so a merge that stops early leaves files behind. It
    // cannot simply be repeated, because the leaves already merged have lost theirs.
    EXPECT_FALSE(IndexerTest::filesWithExtension(scan.tempFolder(), L".temp07").empty());
}

// With more leaves than one read-ahead group holds, block 1 is still every leaf's node data in
// leaf order; a missing file in a later group stops the merge with exactly the files of the
// leaves after it left, as leaf by leaf.
TEST(ScanFileMerge, NodeDataOfManyLeavesFollowsLeafOrderAcrossReadAheadGroups)
{
    // The same scan is merged once whole and once with a file missing. Depth 3 gives 8 parts per
    // axis and so 8 x 8 x 8 = 512 leaves.
    for (const bool missing : {false, true}) {
        StagedScan<Basic> scan(IndexerTest::cubeBox(-3.9, 3.9));
        scan.stageLeaves(IndexerTest::cubeBox(-4, 4), 3, randomPoints<Basic>(40000, -3.9, 3.9, 7));
        ASSERT_EQ(scan.leaves.size(), 512u);
        std::wstring log;
        ASSERT_TRUE(scan.convert(log)) << narrow(log);
        const auto nodeData = [&](std::size_t leaf) {
            return scan.tempFolder() + L"/" + fd::XVFileSystem::basename(scan.leaves[leaf]->nodeFileName).getWString() +
                   L".temp07";
        };
        // Must be gathered before merge, which deletes these files as it goes.
        std::vector<std::uint8_t> expected;
        for (std::size_t leaf = 0; leaf < scan.leaves.size(); ++leaf) {
            const std::vector<std::uint8_t> bytes = readBytes(nodeData(leaf));
            ASSERT_FALSE(bytes.empty()) << leaf;
            expected.insert(expected.end(), bytes.begin(), bytes.end());
        }
        constexpr std::size_t lost = 300;
        if (missing) {
            ASSERT_TRUE(fd::XVFileSystem::remove(nodeData(lost)));
        }
        EXPECT_EQ(scan.merge(log), !missing);
        // With leaf 300 lost, leaves 0 to 299 were merged and deleted, 300 was removed by the
        // test, and the 211 files of leaves 301 to 511 remain. After a complete merge none remain.
        for (std::size_t leaf = 0; leaf < scan.leaves.size(); ++leaf)
            EXPECT_EQ(fd::XVFileSystem::exists(nodeData(leaf)), missing && leaf > lost) << leaf;
        if (missing)
            continue;
        xvs_test::XvsFile file;
        ASSERT_TRUE(xvs_test::readXvsFile(narrow(scan.output()), file));
        ASSERT_EQ(blockKinds(file), (std::vector<std::uint32_t>{2, 3, 1, 11}));
        const std::vector<std::uint8_t> bytes = readBytes(scan.output());
        // Both size checks come before the comparison, because std::equal is given no end for the
        // output bytes and would read past them.
        ASSERT_EQ(file.directory[2].length, expected.size());
        ASSERT_LE(file.directory[2].offset + expected.size(), bytes.size());
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), bytes.begin() + file.directory[2].offset));
    }
}

// Segment blocks are optional: a fault in their sources leaves both out, and the scan file is
// written with every other block intact.
TEST(ScanFileMerge, SegmentSourceFaultsLeaveOutExactlyTheSegmentBlocks)
{
    // The first three faults concern the segment-information file and are set up before convert.
    // The last two concern the id file of one leaf, which exists only once convert has run.
    enum class Fault {
        None,
        MissingSegmentFile,
        SegmentPathIsAFolder,
        PartialSegmentRecord,
        MissingLeafIds,
        ShortLeafIds
    };
    struct Case {
        const char* name;
        Fault fault;
    };
    const Case cases[] = {
        {"whole sources", Fault::None},
        {"no segment-information file", Fault::MissingSegmentFile},
        {"segment-information path names a folder", Fault::SegmentPathIsAFolder},
        {"segment information of 161 bytes", Fault::PartialSegmentRecord},
        {"one leaf's segment ids missing", Fault::MissingLeafIds},
        {"one leaf's segment ids cut short", Fault::ShortLeafIds},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StagedScan<Basic> scan(IndexerTest::cubeBox(-3.9, 3.9));
        auto& status = *scan.setup.status;
        status.rangeImageStatus = std::make_shared<Velmora::Oravex::Data::XVRangeImageStatus>();
        auto& rangeImage = *status.rangeImageStatus;
        rangeImage.status = fd::StatusSuccess;
        rangeImage.segmentCount = 3;
        rangeImage.segmentInfoPath = scan.root.file(L"segments.bin");
        rangeImage.statusFilePath = scan.root.file(L"status.temp10");
        status.panoramaTempPath = scan.root.file(L"pano.jpg");
        std::vector<std::uint8_t> statusBytes(3000), pano(12000);
        for (std::size_t i = 0; i < statusBytes.size(); ++i)
            statusBytes[i] = static_cast<std::uint8_t>(i * 7);
        for (std::size_t i = 0; i < pano.size(); ++i)
            pano[i] = static_cast<std::uint8_t>(i * 13);
        writeBytes(rangeImage.statusFilePath, statusBytes);
        writeBytes(status.panoramaTempPath, pano);
        // A folder at the path passes a plain existence test, so this case also needs the failed
        // read to be handled.
        if (c.fault == Fault::SegmentPathIsAFolder) {
            ASSERT_TRUE(fd::XVFileSystem::createDirectory(rangeImage.segmentInfoPath, false));
        } else if (c.fault != Fault::MissingSegmentFile) {
            // Records are 80 bytes long: 240 bytes are 3 whole records, while 161 are 2 records
            // and one spare byte. The leaf-id faults also get the whole file, so that the ids are
            // the sole cause.
            const std::size_t size = c.fault == Fault::PartialSegmentRecord ? 161 : 240;
            writeBytes(rangeImage.segmentInfoPath, std::vector<std::uint8_t>(size, 5));
        }

        stageCube(scan);
        std::wstring log;
        ASSERT_TRUE(scan.convert(log));
        const auto idFiles = IndexerTest::filesWithExtension(scan.tempFolder(), L".temp06");
        ASSERT_EQ(idFiles.size(), 64u);
        if (c.fault == Fault::MissingLeafIds) {
            ASSERT_TRUE(fd::XVFileSystem::remove(idFiles[41]));
        }
        if (c.fault == Fault::ShortLeafIds) {
            // Dropping one byte leaves a file that exists and is not empty but no longer fits the
            // leaf's points. The size check ensures that something remains.
            std::vector<std::uint8_t> ids = readBytes(idFiles[41]);
            ASSERT_GE(ids.size(), 2u);
            ids.pop_back();
            writeBytes(idFiles[41], ids);
        }
        // Left-out segment blocks are reported neither by the result nor by the log, so a caller
        // learns of them only from the scan file itself.
        ASSERT_TRUE(scan.merge(log));
        EXPECT_TRUE(log.empty());
        EXPECT_FALSE(fd::XVFileSystem::exists(scan.tempOutput()));

        xvs_test::XvsFile file;
        ASSERT_TRUE(xvs_test::readXvsFile(narrow(scan.output()), file));
        ASSERT_TRUE(file.problems.empty()) << firstProblem(file);
        const bool segments = c.fault == Fault::None;
        const std::vector<std::uint32_t> withSegments = {2, 3, 1, 6, 7, 4, 9, 11};
        // Kinds 6 and 7 go together: if one source is faulty, the block of the intact source is
        // left out as well.
        const std::vector<std::uint32_t> withoutSegments = {2, 3, 1, 4, 9, 11};
        EXPECT_EQ(blockKinds(file), segments ? withSegments : withoutSegments);
        EXPECT_EQ(file.hasSegments, segments);
        EXPECT_EQ(file.segmentIds.size(), segments ? file.keptPointTotal() : 0u);
        EXPECT_EQ(file.leaves.size(), 64u);
        EXPECT_EQ(file.pointCount, 20000u);
        // The blocks after the left-out ones are whole.
        const std::vector<std::uint8_t> bytes = readBytes(scan.output());
        // Looks a block up by kind, since its index shifts when the segment blocks are absent:
        // kind 4 is entry 5 with them and entry 3 without. An absent kind gives an empty vector,
        // which fails the comparisons below.
        const auto block = [&](std::uint32_t kind) {
            for (const auto& entry : file.directory)
                if (entry.kind == kind)
                    return std::vector<std::uint8_t>(bytes.begin() + entry.offset,
                                                     bytes.begin() + entry.offset + entry.length);
            return std::vector<std::uint8_t>();
        };
        EXPECT_EQ(block(4), statusBytes);
        EXPECT_EQ(block(9), pano);
    }
}

// Separates two failures that look alike: an unusable source drops the segment blocks and merging
// goes on, but a write error must be reported, or a damaged scan file would pass as complete.
TEST(ScanFileMerge, FailedWriteOfASegmentBlockStaysFatal)
{
    // Linux provides this device, on which writes fail as on a full disk. Elsewhere the test is
    // skipped.
    if (!fd::XVFileSystem::exists(L"/dev/full"))
        GTEST_SKIP() << "no /dev/full to fail writes";
    for (const bool sourcesWhole : {true, false}) {
        StagedScan<Basic> scan(IndexerTest::cubeBox(-3.9, 3.9));
        auto& status = *scan.setup.status;
        status.rangeImageStatus = std::make_shared<Velmora::Oravex::Data::XVRangeImageStatus>();
        status.rangeImageStatus->status = fd::StatusSuccess;
        status.rangeImageStatus->segmentInfoPath = scan.root.file(L"segments.bin");
        if (sourcesWhole)
            writeBytes(status.rangeImageStatus->segmentInfoPath, std::vector<std::uint8_t>(80));
        stageCube(scan, 3000);
        std::wstring log;
        ASSERT_TRUE(scan.convert(log));
        // A scan file that takes no bytes: with whole sources the blocks are written and fail;
        // without them nothing is written and nothing fails.
        ie::XVSWriter<Basic> full(L"/dev/full");
        // Called directly instead of through merge, so that the result depends on the segment
        // blocks alone and not on earlier blocks failing on the same device.
        EXPECT_EQ(scan.indexer->mergeSegmentFiles(full), !sourcesWhole) << sourcesWhole;
    }
}

// Leaves are converted in parallel, so neither the order in which they finish nor the number of
// threads may influence the bytes written.
TEST(ScanFileMerge, OneWorkerAndEightWorkersWriteTheSameFile)
{
    std::vector<std::vector<std::uint8_t>> outputs;
    for (const int workers : {1, 8}) {
        // The limit holds while this object lives, which is one pass of the loop. Being declared
        // before the scan, it also outlives it.
        tbb::global_control limit(tbb::global_control::max_allowed_parallelism, workers);
        StagedScan<Basic> scan(IndexerTest::cubeBox(-3.9, 3.9));
        // Brings the fitted normals into the comparison as well.
        scan.setup.scan.computeNormals = true;
        stageCube(scan, 60000);
        std::wstring log;
        ASSERT_TRUE(scan.convert(log));
        ASSERT_TRUE(scan.merge(log));
        outputs.push_back(readBytes(scan.output()));
    }
    // Equal sizes beyond the header length keep the fixed offsets below within both buffers.
    ASSERT_EQ(outputs[0].size(), outputs[1].size());
    ASSERT_GT(outputs[0].size(), kHeader);
    // Only the scan-file identifier differs.
    EXPECT_NE(std::memcmp(outputs[0].data() + 227, outputs[1].data() + 227, 38), 0);
    // Blanks the identifier, bytes 227 to 264 (227 + 38 = 265 is the end), so that the rest can be
    // compared as a whole.
    std::fill(outputs[0].begin() + 227, outputs[0].begin() + 265, 0);
    std::fill(outputs[1].begin() + 227, outputs[1].begin() + 265, 0);
    EXPECT_TRUE(outputs[0] == outputs[1]);
    EXPECT_EQ(outputs[0][225], 1); // normals were computed
}

TEST(ScanFileConversion, EveryLeafIsConvertedOnceAcrossShortenedChunks)
{
    // Chunks of 5 leaves: the loop runs over (chunks - 1) x 10,000 + last chunk indices and
    // skips the gaps.
    StagedScan<Basic> scan(IndexerTest::cubeBox(-3.9, 3.9));
    stageCube(scan, 20000, 5);
    // 64 leaves in chunks of 5 make 12 full chunks and one of 4. The loop thus runs over 12 x
    // 10,000 + 4 = 120,004 indices, of which 64 name a leaf.
    ASSERT_EQ(scan.indexer->getUmbrellaLeafList().size(), 13u);
    std::wstring log;
    ASSERT_TRUE(scan.convert(log));
    EXPECT_EQ(IndexerTest::filesWithExtension(scan.tempFolder(), L".temp07").size(), 64u);
    EXPECT_TRUE(IndexerTest::filesWithExtension(scan.tempFolder(), L".temp11").empty());
    for (const auto* leaf : scan.leaves)
        EXPECT_GE(leaf->levelCount, 1u);
}

// A leaf that cannot be loaded makes the result false but does not stop the loop.
TEST(ScanFileConversion, MissingNodeFilesAreLoggedAndFailTheConversion)
{
    StagedScan<Basic> scan(IndexerTest::cubeBox(-3.9, 3.9));
    stageCube(scan);
    ASSERT_TRUE(fd::XVFileSystem::remove(scan.leaves[3]->nodeFileName));
    ASSERT_TRUE(fd::XVFileSystem::remove(scan.leaves[40]->nodeFileName));
    std::wstring log;
    EXPECT_FALSE(scan.convert(log));
    // One text per missing file, joined without a separator. As the texts are identical, the order
    // in which the leaves fail does not matter.
    EXPECT_EQ(log, std::wstring(ie::ErrorTextCannotLoadPoints) + ie::ErrorTextCannotLoadPoints);
    // The other leaves were converted all the same.
    EXPECT_EQ(IndexerTest::filesWithExtension(scan.tempFolder(), L".temp07").size(), 62u);
}

// A node file that opens but ends too early must count as a load failure. Otherwise the leaf would
// be built from records that were never filled from the file.
TEST(ScanFileConversion, TruncatedNodeFileIsNotConvertedFromUnreadRecords)
{
    StagedScan<Basic> scan(IndexerTest::cubeBox(-3.9, 3.9));
    stageCube(scan);
    std::vector<std::uint8_t> bytes = readBytes(scan.leaves[5]->nodeFileName);
    ASSERT_GT(bytes.size(), 20u);
    bytes.erase(bytes.end() - 20, bytes.end());
    writeBytes(scan.leaves[5]->nodeFileName, bytes);
    std::wstring log;
    EXPECT_FALSE(scan.convert(log));
    EXPECT_EQ(log, ie::ErrorTextCannotLoadPoints);
}

TEST(ScanFileConversion, LeafWithoutPointsGivesAnEmptyVoxelOctree)
{
    // Points in two root octants; a third leaf without points (and without a node file) is
    // added in an empty octant.
    StagedScan<Basic> scan(IndexerTest::cubeBox(-3.9, 3.9));
    // The root splits at 0 into octants of edge 4, and both point ranges keep 0.5 away from the
    // planes, so each range falls into a single octant.
    std::vector<Basic> points = randomPoints<Basic>(500, 0.5, 3.5, 4);
    for (Basic& p : randomPoints<Basic>(500, -3.5, -0.5, 5))
        points.push_back(p);
    scan.stageLeaves(IndexerTest::cubeBox(-4, 4), 1, points);
    ASSERT_EQ(scan.leaves.size(), 2u);
    auto* root = scan.indexer->getRootNode();
    // Slot 2 is the octant with x and z in the lower half and y in the upper half, as the cube set
    // below shows. It must be free before a node is put there.
    ASSERT_EQ(root->children[2], nullptr);
    auto* empty = new ie::OctreeIntermediateNode<Basic>(root);
    root->children[2] = empty;
    empty->cube = fd::XVBox(fd::XVVector3T<double>(-4, 0, -4), fd::XVVector3T<double>(0, 4, 0));
    empty->isLeaf = true;
    // No file is created under this name. For a leaf with points that would be a load failure, but
    // here it must not be one.
    empty->nodeFileName = scan.indexer->getTempFolder() + L"scan_inter2_02.temp11";
    // The node has to be entered twice: as a child of the root, so that it belongs to the tree,
    // and in the last leaf chunk, so that it is converted and becomes the third leaf of the file.
    scan.indexer->getUmbrellaLeafList().back().push_back(empty);

    std::wstring log;
    ASSERT_TRUE(scan.convert(log)) << narrow(log);
    ASSERT_TRUE(scan.merge(log));
    xvs_test::XvsFile file;
    ASSERT_TRUE(xvs_test::readXvsFile(narrow(scan.output()), file));
    ASSERT_TRUE(file.problems.empty()) << firstProblem(file);
    ASSERT_EQ(file.leaves.size(), 3u);
    EXPECT_EQ(file.leaves[2].pointCount, 0u);
    // An empty leaf still has one level and one node word of value 0, which makes 4 bytes.
    EXPECT_EQ(file.leaves[2].nodeDataSize, 4u);
    EXPECT_EQ(file.leaves[2].levelCount, 1u);
    EXPECT_EQ(file.leafOctrees[2].nodeWords, (std::vector<std::uint32_t>{0}));
}

TEST(ScanFileConversion, EmptyLeafListFailsWithoutRunningTheLoop)
{
    StagedScan<Basic> scan(IndexerTest::cubeBox(-3.9, 3.9));
    scan.stageLeaves(IndexerTest::cubeBox(-4, 4), 2, {});
    std::wstring log;
    // Having nothing to convert is a failure without a log text, so an empty log does not mean
    // success.
    EXPECT_FALSE(scan.convert(log));
    EXPECT_TRUE(log.empty());
}

TEST(ScanFileConversion, CancelledScanConvertsNothingAndIsNotAFailure)
{
    StagedScan<Basic> scan(IndexerTest::cubeBox(-3.9, 3.9));
    stageCube(scan);
    scan.indexer->cancel();
    std::wstring log;
    // A cancelled conversion returns true although no node data was written. A caller must ask
    // about cancellation separately before relying on the files.
    EXPECT_TRUE(scan.convert(log));
    EXPECT_TRUE(IndexerTest::filesWithExtension(scan.tempFolder(), L".temp07").empty());
}

TEST(ScanFileConversion, ComputedNormalsMarkTheScanAndStructuredScansGetNone)
{
    for (const bool structured : {false, true}) {
        StagedScan<Basic> scan(IndexerTest::cubeBox(-3.9, 3.9));
        scan.setup.scan.computeNormals = true;
        scan.setup.status->isStructured = structured;
        stageCube(scan, 3000);
        std::wstring log;
        ASSERT_TRUE(scan.convert(log));
        // Convert records in the shared status whether normals were computed. The request alone is
        // not enough, since a structured scan keeps the flag unset.
        EXPECT_EQ(scan.setup.status->scanFormat.hasNormals(), !structured);
    }
}

TEST(ScanFileConversion, AnalyticsWaypointsNameTheirSteps)
{
    auto* sink = dynamic_cast<fd::XVAnalyticsRecorder*>(fd::getAnalyticsInstance());
    ASSERT_NE(sink, nullptr);
    // The recorder is shared by the whole process, so events from earlier tests must be cleared
    // before the exact list of names can be compared.
    sink->clearEvents();
    StagedScan<Basic> scan(IndexerTest::cubeBox(-3.9, 3.9));
    scan.setup.status->scanSourceType = 134;
    stageCube(scan, 2000);
    std::wstring log;
    ASSERT_TRUE(scan.convert(log));
    ASSERT_TRUE(scan.merge(log));
    std::vector<std::wstring> names;
    for (const auto& event : sink->getEvents()) {
        EXPECT_EQ(event.category, fd::XVString("pointCloudIndexer"));
        // The provider is the scan source type written as text. A missing property makes at()
        // throw, which fails the test.
        EXPECT_EQ(event.properties.at(fd::XVString("pointCloudProvider")), fd::XVString("134"));
        EXPECT_TRUE(event.properties.count(fd::XVString("timeTaken")));
        names.push_back(event.properties.at(fd::XVString("waypointName")).getWString());
    }
    // One waypoint for each of the two calls, in the order they ran. Staging must add none.
    EXPECT_EQ(names, (std::vector<std::wstring>{L"convertOctreeLeaves", L"mergeIntermediateFiles"}));
}

} // namespace
