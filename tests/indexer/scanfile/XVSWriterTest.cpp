/*
 * Drives an XVSWriter against real files and checks what it leaves behind: return values, the
 * in-memory block directory and the raw bytes read back at fixed offsets. The shared fixture
 * writes a header first, so the first block begins at OctreeFileHeader::kSize. A block is either
 * written whole from a file or buffer, or begun first and then filled leaf by leaf. Leaf sources
 * are looked up from the leaf's .temp11 name and a temp folder, with .temp06 holding segment ids
 * and .temp07 node data.
 */
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "indexer/scanfile/XVSWriter.h"
#include "tests/support/indexer/ScanFileTestHelpers.h"
#include "platform/engine/OctreeFileHeader.h"

namespace {

using namespace ScanFileTest;
using Writer = ie::XVSWriter<ie::BasicOctreeImportPoint>;
using Velmora::Oravex::Engine::OctreeFileHeader;

// The step of 31 is odd, so the bytes run through 256 different values before repeating, and a
// misplaced or repeated piece shows up in a comparison. Seed 3 gives 3, 34, 65 and so on; other
// seeds keep the blocks of one test distinguishable.
std::vector<std::uint8_t> pattern(std::size_t size, int seed)
{
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 31 + seed);
    return bytes;
}

template <typename T>
T valueAt(const std::vector<std::uint8_t>& bytes, std::size_t offset)
{
    // Copied with memcpy because fields in the file are packed at odd offsets such as 297, where
    // reading through a cast pointer would be undefined. The caller must keep offset + sizeof(T)
    // within bytes.
    T value{};
    std::memcpy(&value, bytes.data() + offset, sizeof(T));
    return value;
}

// The member order matters: path is built from folder and writer from path, and destruction runs
// in reverse, so the writer goes before its folder does.
struct WriterFixture {
    TempDir folder;
    std::wstring path = folder.file(L"scan.xvs_temp");
    Writer writer{path};
    WriterFixture() { EXPECT_TRUE(writer.writeHeader(OctreeFileHeader())); }
};

// Whole-file blocks: copied byte for byte in pieces, the source removed on success; a source
// that is empty, missing or refused stays and adds no block.
TEST(XVSWriter, WholeFileBlocksCopyTheirSourceOrRefuseIt)
{
    struct Case {
        const char* name;
        long size; // -1: no file
        bool accepted;
    };
    const Case cases[] = {
        {"empty", 0, false},
        {"missing", -1, false},
        {"one byte", 1, true},
        {"one piece", 10000, true},
        {"two pieces and a rest", 25000, true},
    };
    for (const Case& c : cases) {
        WriterFixture f;
        const std::wstring source = f.folder.file(L"source.bin");
        // The missing case carries -1, which would become a huge size if cast directly, so it is
        // mapped to an empty pattern first.
        const std::vector<std::uint8_t> content = pattern(c.size < 0 ? 0 : std::size_t(c.size), 3);
        if (c.size >= 0)
            writeBytes(source, content);
        EXPECT_EQ(f.writer.appendFile(source, ie::XVSBlockPanorama), c.accepted) << c.name;
        // A source remains just when it was there and was refused: true for the empty file, false
        // for the missing one and for the accepted ones.
        EXPECT_EQ(fd::XVFileSystem::exists(source), !c.accepted && c.size >= 0) << c.name;
        if (!c.accepted) {
            EXPECT_TRUE(f.writer.getDirectory().empty()) << c.name;
            continue;
        }
        ASSERT_EQ(f.writer.getDirectory().size(), 1u);
        const ie::XVSBlockEntry& entry = f.writer.getDirectory()[0];
        // The number is spelled out rather than taken from XVSBlockPanorama, so that changing the
        // enum value, and with it the file format, fails here.
        EXPECT_EQ(entry.kind, 9u);
        EXPECT_EQ(entry.offset, OctreeFileHeader::kSize);
        EXPECT_EQ(entry.length, content.size());
        const std::vector<std::uint8_t> bytes = readBytes(f.path);
        EXPECT_TRUE(std::equal(content.begin(), content.end(), bytes.begin() + OctreeFileHeader::kSize)) << c.name;
    }
}

TEST(XVSWriter, SegmentInfoMustBeWholeRecords)
{
    struct Case {
        std::size_t size;
        bool accepted;
        std::uint64_t length;
    };
    // Records are 80 bytes and the block puts a 4-byte record count before them: 160 bytes give 4
    // + 160 = 164 with a count of 2. An empty file is valid and leaves just the count, whereas 79
    // and 81 are no multiple of 80.
    for (const Case& c : {Case{81, false, 0}, Case{0, true, 4}, Case{160, true, 164}, Case{79, false, 0}}) {
        WriterFixture f;
        const std::wstring source = f.folder.file(L"segments.bin");
        writeBytes(source, pattern(c.size, 1));
        EXPECT_EQ(f.writer.writeSegmentInfoFile(source), c.accepted) << c.size;
        EXPECT_EQ(fd::XVFileSystem::exists(source), !c.accepted) << c.size;
        if (!c.accepted) {
            EXPECT_TRUE(f.writer.getDirectory().empty());
            continue;
        }
        ASSERT_EQ(f.writer.getDirectory().size(), 1u);
        EXPECT_EQ(f.writer.getDirectory()[0].kind, 6u);
        EXPECT_EQ(f.writer.getDirectory()[0].length, c.length);
        EXPECT_EQ(valueAt<std::uint32_t>(readBytes(f.path), OctreeFileHeader::kSize), c.size / 80);
    }
}

// A segment source that fails is told apart from a failed write of the scan file: the first
// leaves the optional blocks out, the second fails the scan.
TEST(XVSWriter, SegmentSourceFaultsAreToldApartFromFailedWrites)
{
    WriterFixture f;
    const std::wstring temp = f.folder.path() + L"/";
    bool unreadable = false;
    EXPECT_FALSE(f.writer.writeSegmentInfoFile(f.folder.file(L"absent.bin"), &unreadable));
    EXPECT_TRUE(unreadable);
    writeBytes(f.folder.file(L"odd.bin"), pattern(81, 2));
    EXPECT_FALSE(f.writer.writeSegmentInfoFile(f.folder.file(L"odd.bin"), &unreadable));
    EXPECT_TRUE(unreadable);
    // The segment id block has to be begun before leaves are appended, so the failure below comes
    // from the absent leaf file.
    ASSERT_TRUE(f.writer.beginSegmentIdBlock(2));
    ie::OctreeLeafSaveData record{};
    record.pointCount = 3;
    EXPECT_FALSE(f.writer.hasSegmentIdFile(record, L"leaf.temp11", temp));
    EXPECT_FALSE(f.writer.appendSegmentIdFile(record, L"leaf.temp11", temp, &unreadable));
    EXPECT_TRUE(unreadable);
    // Segment ids take 2 bytes per point, so 3 points need 6 bytes.
    writeBytes(temp + L"leaf.temp06", pattern(6, 4));
    EXPECT_TRUE(f.writer.hasSegmentIdFile(record, L"leaf.temp11", temp));
    EXPECT_TRUE(f.writer.appendSegmentIdFile(record, L"leaf.temp11", temp, &unreadable));
    // The flag was still true from the failed append, so this also shows that a successful call
    // clears it.
    EXPECT_FALSE(unreadable);

    // A scan file that cannot take the bytes: the source was fine, the write failed.
    if (!fd::XVFileSystem::exists(L"/dev/full"))
        GTEST_SKIP() << "no /dev/full to fail writes";
    // On Linux this device opens normally but refuses written data as if the disk were full.
    Writer full(L"/dev/full");
    writeBytes(f.folder.file(L"segments.bin"), pattern(160, 1));
    // Set to true beforehand, so that false afterwards proves the call reported a write failure
    // and did not merely leave the flag alone.
    unreadable = true;
    EXPECT_FALSE(full.writeSegmentInfoFile(f.folder.file(L"segments.bin"), &unreadable));
    EXPECT_FALSE(unreadable);
    EXPECT_TRUE(fd::XVFileSystem::exists(f.folder.file(L"segments.bin"))) << "kept for a later attempt";
    ASSERT_FALSE(full.beginSegmentIdBlock(2));
}

// Discarded blocks leave no trace: the file is cut back and the directory forgets them, so the
// blocks written afterwards follow on as if they had never been begun.
TEST(XVSWriter, DiscardedBlocksLeaveNoTrace)
{
    WriterFixture f;
    const std::wstring temp = f.folder.path() + L"/";
    ASSERT_TRUE(f.writer.writeSegmentInfoBlock(pattern(160, 1)));
    // Index of the first entry to drop: the block above stays, and the two begun next are
    // discarded together.
    const std::size_t firstEntry = f.writer.getDirectory().size();
    const std::uint64_t sizeBefore = readBytes(f.path).size();
    ASSERT_TRUE(f.writer.writeSegmentInfoBlock(pattern(240, 2)));
    ASSERT_TRUE(f.writer.beginSegmentIdBlock(7));
    ie::OctreeLeafSaveData record{};
    record.pointCount = 4;
    writeBytes(temp + L"leaf.temp06", pattern(8, 3));
    ASSERT_TRUE(f.writer.appendSegmentIdFile(record, L"leaf.temp11", temp));
    ASSERT_EQ(f.writer.getDirectory().size(), firstEntry + 2);

    ASSERT_TRUE(f.writer.discardBlocksFrom(firstEntry));
    EXPECT_EQ(f.writer.getDirectory().size(), firstEntry);
    EXPECT_EQ(readBytes(f.path).size(), sizeBefore);
    writeBytes(temp + L"next.temp06", pattern(8, 3));
    // The source file exists and has the right 8 bytes for 4 points, so the refusal comes from the
    // segment id block no longer being open.
    EXPECT_FALSE(f.writer.appendSegmentIdFile(record, L"next.temp11", temp)) << "the discarded block takes no more";
    EXPECT_TRUE(f.writer.discardBlocksFrom(firstEntry + 5)); // nothing to discard

    const std::vector<std::uint8_t> pano = pattern(500, 9);
    writeBytes(temp + L"pano.jpg", pano);
    ASSERT_TRUE(f.writer.appendFile(temp + L"pano.jpg", ie::XVSBlockPanorama));
    ASSERT_TRUE(f.writer.close());
    const std::vector<std::uint8_t> bytes = readBytes(f.path);
    ASSERT_EQ(bytes.size(), sizeBefore + pano.size());
    // The two blocks counted are the segment info written first and the panorama; the discarded
    // pair must not be included in the header.
    EXPECT_EQ(valueAt<std::uint32_t>(bytes, OctreeFileHeader::kBlockCountOffset), 2u);
    const ie::XVSBlockEntry& last = f.writer.getDirectory().back();
    EXPECT_EQ(last.kind, 9u);
    // The panorama starts where the discarded blocks did, which fails if the write position is not
    // moved back along with the file's end.
    EXPECT_EQ(last.offset, sizeBefore);
    EXPECT_TRUE(std::equal(pano.begin(), pano.end(), bytes.begin() + static_cast<std::ptrdiff_t>(sizeBefore)));
}

TEST(XVSWriter, OtherScanInfoCarriesClassFlagsOnlyForScansThatAreNotTerrestrial)
{
    for (const bool notTerrestrial : {false, true}) {
        WriterFixture f;
        Velmora::Oravex::Engine::OtherScanInfoStruct info;
        info.notTerrestrial = notTerrestrial;
        info.normalizeIntensity = true;
        info.maxIntensity = 2.5f;
        info.minIntensity = -1.0f;
        info.gridWidth = 640;
        info.gridHeight = 480;
        info.azimuthMax = 3.0;
        info.azimuthMin = -3.0;
        info.elevationMax = 1.5;
        info.elevationMin = -1.0;
        // Set in both runs, so the terrestrial one shows that the flags are left out even when a
        // class was seen.
        info.classesSeen[7] = true;
        ASSERT_TRUE(f.writer.writeOtherScanInfo(info));
        const auto bytes = readBytes(f.path);
        const std::size_t at = OctreeFileHeader::kSize;
        // A 4-byte field count is followed by fields of 4-byte tag, 4-byte length and value. Ten
        // fields give 4 + 10 * 8 + 50 value bytes = 134; the class flags add 8 + 256 = 264, making
        // 398.
        ASSERT_EQ(bytes.size(), at + (notTerrestrial ? 398 : 134));
        EXPECT_EQ(f.writer.getDirectory()[0].length, bytes.size() - at);
        EXPECT_EQ(valueAt<std::uint32_t>(bytes, at), notTerrestrial ? 11u : 10u);
        // tag, length, value: 100/1, 101/4, 102/4, 201/4, 202/4, 203-206/8, 301/1 [, 302/256]
        EXPECT_EQ(valueAt<std::uint32_t>(bytes, at + 4), 100u);
        EXPECT_EQ(bytes[at + 12], 1);
        // The first field spans 4 to 12, so the second starts at 13 and its value at 13 + 8 = 21.
        // The later offsets follow in the same way.
        EXPECT_EQ(valueAt<float>(bytes, at + 21), 2.5f);
        EXPECT_EQ(valueAt<float>(bytes, at + 33), -1.0f);
        EXPECT_EQ(valueAt<std::uint32_t>(bytes, at + 45), 640u);
        EXPECT_EQ(valueAt<std::uint32_t>(bytes, at + 57), 480u);
        EXPECT_EQ(valueAt<double>(bytes, at + 69), 3.0);
        EXPECT_EQ(valueAt<double>(bytes, at + 117), -1.0);
        EXPECT_EQ(valueAt<std::uint32_t>(bytes, at + 125), 301u);
        EXPECT_EQ(bytes[at + 133], notTerrestrial ? 1 : 0);
        if (notTerrestrial) {
            EXPECT_EQ(valueAt<std::uint32_t>(bytes, at + 134), 302u);
            EXPECT_EQ(valueAt<std::uint32_t>(bytes, at + 138), 256u);
            for (int c = 0; c < 256; ++c)
                EXPECT_EQ(bytes[at + 142 + c], c == 7 ? 1 : 0);
        }
    }
}

TEST(XVSWriter, DirectoryRefusesBlocksBeyondItsSize)
{
    WriterFixture f;
    // One piece of a single byte, so that block i lies exactly i bytes after the header.
    const std::vector<std::vector<std::uint8_t>> piece{{1}};
    for (std::size_t i = 0; i < OctreeFileHeader::kMaxBlocks; ++i)
        ASSERT_TRUE(f.writer.writeBlock(piece, 4)) << i;
    EXPECT_FALSE(f.writer.writeBlock(piece, 4));
    EXPECT_FALSE(f.writer.writeOtherScanInfo({}));
    ASSERT_TRUE(f.writer.close());
    const auto bytes = readBytes(f.path);
    // The two refused blocks must not have left bytes behind either.
    EXPECT_EQ(bytes.size(), OctreeFileHeader::kSize + OctreeFileHeader::kMaxBlocks);
    EXPECT_EQ(valueAt<std::uint32_t>(bytes, 297), 4096u);
    // The block count sits at 297 and the directory of 24-byte entries follows at 301. Within an
    // entry the kind is at 0, the offset at 8 and the length at 16.
    const std::size_t last = 301 + 24 * 4095;
    EXPECT_EQ(valueAt<std::uint32_t>(bytes, last), 4u);
    EXPECT_EQ(valueAt<std::uint64_t>(bytes, last + 8), OctreeFileHeader::kSize + 4095);
    EXPECT_EQ(valueAt<std::uint64_t>(bytes, last + 16), 1u);
}

TEST(XVSWriter, LeafFilesAreRemovedOnlyAfterTheirBytesWereAppended)
{
    WriterFixture f;
    const std::wstring temp = f.folder.path() + L"/";
    ie::OctreeLeafSaveData record;
    record.levelCount = 1;
    record.interiorNodeCounts[0] = 1;
    record.pointCount = 0;
    writeBytes(temp + L"leaf.temp07", {0, 0, 0, 0});
    f.writer.beginNodeDataBlock();
    bool classes[256] = {};
    // The folder in the leaf name does not exist here: the file name is taken from it, and the
    // data is found in temp as leaf.temp07. One interior node and no points account for its 4
    // bytes.
    EXPECT_TRUE(f.writer.appendNodeDataFile(record, L"/elsewhere/leaf.temp11", classes, true, temp));
    EXPECT_FALSE(fd::XVFileSystem::exists(temp + L"leaf.temp07"));
    EXPECT_EQ(f.writer.getDirectory()[0].length, 4u);

    // A leaf file shorter than its counts describe is refused and kept.
    record.pointCount = 2;
    // 20 bytes cover the interior node's 4 but fall short of what two points need.
    writeBytes(temp + L"short.temp07", std::vector<std::uint8_t>(4 + 16));
    EXPECT_FALSE(f.writer.appendNodeDataFile(record, L"short.temp11", classes, true, temp));
    EXPECT_TRUE(fd::XVFileSystem::exists(temp + L"short.temp07"));
    // Segment ids of a leaf with no kept points add nothing.
    record.pointCount = 0;
    writeBytes(temp + L"leaf.temp06", {});
    ASSERT_TRUE(f.writer.beginSegmentIdBlock(3));
    EXPECT_TRUE(f.writer.appendSegmentIdFile(record, L"leaf.temp11", temp));
    // These 4 bytes come from beginning the block, as the empty leaf file contributes none.
    EXPECT_EQ(f.writer.getDirectory().back().length, 4u);
    EXPECT_FALSE(f.writer.appendTimeStampFile(record, L"leaf.temp11", temp)); // no timestamp block begun
}

} // namespace
