/*
 * The tests stage small binary point files in a temporary folder and read them back through the
 * temp file sources, one point at a time or in blocks. Records are numbered in x, so the list of x
 * values shows which records came, in what order and where the reading stopped. A source has to be
 * opened first; it then walks its files in list order, and the error code is checked afterwards,
 * because the end of the points and a failure both look like a refused advance. With the deletion
 * flag set, the tests also look at the disk to see when a file goes and which files have to stay.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "scanrecords/points/ImportPoints.h"
#include "import/sources/tempfile/TempFileStructuredDataSource.h"
#include "import/sources/tempfile/TempFileUnstructuredDataSource.h"
#include "TempFolder.h"

using namespace Velmora::Oravex;
using Foundation::IXVUserDataSource;
using ImportExport::BasicOctreeImportPoint;
using ImportExport::ExtendedOctreeImportPoint;
using ImportExport::StructuredOctreeImportPoint;

namespace {

using TempDir = xvtest::TempFolder;

// A staged point file as the staging code writes it: the u64 count, then the records.
template <typename PointT>
std::wstring writeTemp05(const std::filesystem::path& path, const std::vector<PointT>& records,
                         std::uint64_t storedCount)
{
    std::ofstream out(path, std::ios::binary);
    // The count is written on its own and not taken from the records, so a test can store one that
    // doesn't match: a count of 5 before three records makes a file that promises more than it
    // holds.
    out.write(reinterpret_cast<const char*>(&storedCount), 8);
    // Records go out as their raw memory, so the layout on disk is that of PointT in this build.
    // Three 40-byte records make a file of 8 + 120 = 128 bytes. The stream closes when the
    // function returns, so the file is complete before a source opens it.
    out.write(reinterpret_cast<const char*>(records.data()), std::streamsize(records.size() * sizeof(PointT)));
    return path.wstring();
}

template <typename PointT>
std::wstring writeTemp05(const std::filesystem::path& path, const std::vector<PointT>& records)
{
    return writeTemp05(path, records, records.size());
}

// Records whose x numbers them from `first`, so order is visible.
template <typename PointT>
std::vector<PointT> numberedRecords(int first, int count)
{
    std::vector<PointT> records(count);
    for (int i = 0; i < count; ++i) {
        // With first = 3 the second record (i = 1) gets x = 4, y = 2.0 and z = -1. Consecutive
        // calls can continue the numbering over several files.
        records[i].position = {double(first + i), 0.5 * (first + i), -1.0};
        records[i].color = {std::uint8_t(first + i), 20, 30, 40};
        // Ten times x is exact in float for these small numbers, so the tests compare intensities
        // with plain equality.
        records[i].intensity = float(first + i) * 10.0f;
    }
    return records;
}

// Drains the source from wherever it stands, so points already taken are not repeated. It stops at
// the first refused advance, which is the end or an error; callers must look at errorCode to tell
// the two apart.
template <typename Source>
std::vector<double> readAllX(Source& source)
{
    std::vector<double> xs;
    while (source.advancePoint()) {
        Foundation::XVVector3T<double> p;
        source.getPosition(p);
        xs.push_back(p.x);
    }
    return xs;
}

} // namespace

TEST(TempFileSource, DeliversFilesInOrderWithMessageAndProgress)
{
    TempDir dir;
    std::vector<std::wstring> files = {
        writeTemp05(dir.path() / "S_inter7_00.temp05", numberedRecords<BasicOctreeImportPoint>(1, 2)),
        writeTemp05(dir.path() / "S_inter7_01.temp05", numberedRecords<BasicOctreeImportPoint>(3, 2)),
    };
    ImportExport::TempFileUnstructuredDataSource<BasicOctreeImportPoint> source(files, false);
    ASSERT_TRUE(source.open());
    EXPECT_EQ(source.errorCode, IXVUserDataSource::ErrorNone);
    // The total is known right after open, before a single record is delivered: 2 + 2 from the
    // counts at the head of the files.
    EXPECT_EQ(source.getPointCt(), 4u);
    EXPECT_EQ(source.getStatusProgress(), 0.0);

    std::vector<double> xs;
    // Three advances cross the file boundary: records 1 and 2 come from the first file, record 3
    // from the second.
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(source.advancePoint());
        Foundation::XVVector3T<double> p;
        source.getPosition(p);
        xs.push_back(p.x);
    }
    std::wstring message;
    source.getStatusMessage(message);
    // The message carries a null character as part of its text. It has to be appended as a
    // character, because a wide literal converted to a string ends before its terminator.
    EXPECT_EQ(message, std::wstring(L"point 3 of 4") + L'\0');
    EXPECT_DOUBLE_EQ(source.getStatusProgress(), 0.75);

    Foundation::XVVector4T<unsigned char> color;
    source.getColor(color);
    EXPECT_EQ(color, (Foundation::XVVector4T<unsigned char>{3, 20, 30, 40}));
    float intensity = 0;
    source.getIntensity(intensity);
    EXPECT_EQ(intensity, 30.0f);

    // Continues after the third point, so only record 4 is left; a restart or a repeated record
    // would show up in the joined list.
    const auto rest = readAllX(source);
    xs.insert(xs.end(), rest.begin(), rest.end());
    EXPECT_EQ(xs, (std::vector<double>{1, 2, 3, 4}));
    EXPECT_EQ(source.errorCode, IXVUserDataSource::ErrorNone);
    EXPECT_DOUBLE_EQ(source.getStatusProgress(), 1.0);
    EXPECT_TRUE(source.close());

    // The metadata can still be read after close.
    const auto& meta = source.getMetaData();
    EXPECT_TRUE(meta.structured);
    EXPECT_EQ(meta.scanFormat, Foundation::XVScanFormat(true, false, true));
    // Without deletion the files stay.
    EXPECT_TRUE(std::filesystem::exists(files[0]));
    EXPECT_TRUE(std::filesystem::exists(files[1]));
}

TEST(TempFileSource, FileWithoutRecordsEndsThePoints)
{
    TempDir dir;
    std::vector<std::wstring> files = {
        writeTemp05(dir.path() / "a.temp05", numberedRecords<BasicOctreeImportPoint>(1, 3)),
        writeTemp05(dir.path() / "b.temp05", std::vector<BasicOctreeImportPoint>{}),
        writeTemp05(dir.path() / "c.temp05", numberedRecords<BasicOctreeImportPoint>(4, 5)),
    };
    ImportExport::TempFileUnstructuredDataSource<BasicOctreeImportPoint> source(files, false);
    ASSERT_TRUE(source.open());
    // The total adds all three counts, 3 + 0 + 5 = 8, though the empty file in the middle stops
    // the walk after 3 points. Reaching fewer points than announced is no error here.
    EXPECT_EQ(source.getPointCt(), 8u);
    EXPECT_EQ(readAllX(source), (std::vector<double>{1, 2, 3}));
    EXPECT_EQ(source.errorCode, IXVUserDataSource::ErrorNone);
}

TEST(TempFileSource, DeletesEachFileOnceItsRecordsAreLoaded)
{
    TempDir dir;
    std::vector<std::wstring> files = {
        writeTemp05(dir.path() / "a.temp05", numberedRecords<ExtendedOctreeImportPoint>(1, 2)),
        writeTemp05(dir.path() / "b.temp05", numberedRecords<ExtendedOctreeImportPoint>(3, 1)),
    };
    ImportExport::TempFileUnstructuredDataSource<ExtendedOctreeImportPoint> source(files, true);
    ASSERT_TRUE(source.open());
    // Open alone removes nothing, even with the deletion flag set.
    EXPECT_TRUE(std::filesystem::exists(files[0]));
    // The first advance loads both records of a.temp05 and deletes the file at once, while its
    // second record has still to be delivered. That record then comes from memory, which is why
    // the next advance leaves b.temp05 untouched.
    ASSERT_TRUE(source.advancePoint());
    EXPECT_FALSE(std::filesystem::exists(files[0]));
    EXPECT_TRUE(std::filesystem::exists(files[1]));
    ASSERT_TRUE(source.advancePoint());
    EXPECT_TRUE(std::filesystem::exists(files[1]));
    ASSERT_TRUE(source.advancePoint());
    EXPECT_FALSE(std::filesystem::exists(files[1]));
    // The file behind this point is already gone; the position comes from the loaded records.
    Foundation::XVVector3T<double> p;
    source.getPosition(p);
    EXPECT_EQ(p.x, 3.0);
    EXPECT_FALSE(source.advancePoint());
    EXPECT_EQ(source.errorCode, IXVUserDataSource::ErrorNone);
}

TEST(TempFileSource, DamagedFilesAreReportedAndKept)
{
    TempDir dir;
    const auto good = numberedRecords<BasicOctreeImportPoint>(1, 2);
    auto truncatedRecords = numberedRecords<BasicOctreeImportPoint>(10, 3);

    // Each case builds its second file through a function, because the files have to be made anew
    // in every round. It returns the path even if it writes nothing, which is how the missing file
    // is expressed.
    struct Case {
        const char* name;
        std::function<std::wstring(const std::filesystem::path&)> make;
    };
    // The absurd count is 2^61 - 1. Multiplied by a record size of 40 bytes it no longer fits in
    // 64 bits, so a size check built on that product could wrap and let the file pass.
    const std::vector<Case> cases = {
        {"count larger than the records present", [&](const auto& p) { return writeTemp05(p, truncatedRecords, 5); }},
        {"absurd count", [&](const auto& p) { return writeTemp05(p, truncatedRecords, ~0ull >> 3); }},
        {"shorter than its count field",
         [&](const auto& p) {
             // The temporary stream is destroyed at the end of this statement, so the three bytes
             // are on disk before the path is returned.
             std::ofstream(p, std::ios::binary).write("abc", 3);
             return p.wstring();
         }},
        {"missing file", [&](const auto& p) { return p.wstring(); }},
    };
    for (const auto& c : cases) {
        // The good file is written again in each round, since the source deletes it after loading
        // its records.
        const auto first = writeTemp05(dir.path() / "good.temp05", good);
        const auto damaged = c.make(dir.path() / "damaged.temp05");
        ImportExport::TempFileUnstructuredDataSource<BasicOctreeImportPoint> source({first, damaged}, true);
        // Open succeeds although the second file can't be used. The failure only comes out when
        // the walk reaches that file, after the points of the good one.
        ASSERT_TRUE(source.open()) << c.name;
        // The damaged file's count is not trusted.
        EXPECT_EQ(source.getPointCt(), 2u) << c.name;
        EXPECT_EQ(readAllX(source), (std::vector<double>{1, 2})) << c.name;
        EXPECT_EQ(source.errorCode, IXVUserDataSource::ErrorFile) << c.name;
        // A file that was not read completely is never deleted.
        EXPECT_EQ(std::filesystem::exists(damaged), c.name != std::string("missing file")) << c.name;
        // Clears the path for the next case; the last one depends on it, as its file has to be
        // absent. Removing a file that doesn't exist is no error for this call.
        std::filesystem::remove(damaged);
    }
}

TEST(TempFileSource, RecordSizeOfTheSourceDecidesTheCheck)
{
    TempDir dir;
    // Three Basic records (120 bytes) are only two and a half Extended records.
    const auto file = writeTemp05(dir.path() / "a.temp05", numberedRecords<BasicOctreeImportPoint>(1, 3));
    // The stored count is 3, and 120 bytes being two and a half records makes one Extended record
    // 48 bytes. The source would need 3 * 48 = 144 bytes, so the file fails although it is intact
    // for the type that wrote it.
    ImportExport::TempFileUnstructuredDataSource<ExtendedOctreeImportPoint> source({file}, false);
    ASSERT_TRUE(source.open());
    EXPECT_EQ(source.getPointCt(), 0u);
    // With a total of zero the progress stays at 0 instead of becoming a division by zero.
    EXPECT_EQ(source.getStatusProgress(), 0.0);
    EXPECT_FALSE(source.advancePoint());
    EXPECT_EQ(source.errorCode, IXVUserDataSource::ErrorFile);
}

TEST(TempFileSource, EmptyListAndMovedFromSourceFailToOpen)
{
    ImportExport::TempFileUnstructuredDataSource<BasicOctreeImportPoint> empty({}, false);
    EXPECT_FALSE(empty.open());
    EXPECT_EQ(empty.errorCode, IXVUserDataSource::ErrorInternal);
    // Advancing after a failed open is allowed and simply gives no point.
    EXPECT_FALSE(empty.advancePoint());

    TempDir dir;
    const auto file = writeTemp05(dir.path() / "a.temp05", numberedRecords<BasicOctreeImportPoint>(1, 2));
    ImportExport::TempFileUnstructuredDataSource<BasicOctreeImportPoint> original({file}, false);
    // Not opened yet: nothing is delivered.
    EXPECT_FALSE(original.advancePoint());
    ImportExport::TempFileUnstructuredDataSource<BasicOctreeImportPoint> moved(std::move(original));
    // The file list went with the move, so the old source fails to open like one made from an
    // empty list, while the new one opens and reads everything.
    EXPECT_FALSE(original.open());
    ASSERT_TRUE(moved.open());
    EXPECT_EQ(readAllX(moved), (std::vector<double>{1, 2}));
}

TEST(TempFileStructuredSource, DeliversGridAnglesFoldedIntoHalfTurn)
{
    TempDir dir;
    auto records = numberedRecords<StructuredOctreeImportPoint>(1, 2);
    records[0].azEl = {0.5f, -0.25f};
    records[1].azEl = {4.0f, 1.0f}; // beyond pi: folded to 4 - 2 pi
    const auto file = writeTemp05(dir.path() / "s.temp05", records);
    ImportExport::TempFileStructuredDataSource source({file}, true);
    ASSERT_TRUE(source.open());
    EXPECT_EQ(source.getPointCt(), 2u);

    Foundation::XVVector2T<float> azEl;
    ASSERT_TRUE(source.advancePoint());
    source.getAzEl(azEl);
    EXPECT_FLOAT_EQ(azEl.x, 0.5f);
    EXPECT_FLOAT_EQ(azEl.y, -0.25f);
    ASSERT_TRUE(source.advancePoint());
    source.getAzEl(azEl);
    // 4.0 - 6.283185 is about -2.283185. The angle is stored as a float, hence the tolerance.
    EXPECT_NEAR(azEl.x, 4.0 - 2 * std::numbers::pi, 1e-6);
    EXPECT_FLOAT_EQ(azEl.y, 1.0f);
    float intensity = 0;
    source.getIntensity(intensity);
    EXPECT_EQ(intensity, 20.0f);
    EXPECT_FALSE(source.advancePoint());
    EXPECT_EQ(source.errorCode, IXVUserDataSource::ErrorNone);
    EXPECT_FALSE(std::filesystem::exists(file));

    // The grid description stays at zero even after every point has been read, so callers can't
    // take the number of columns or rows from it.
    const auto& info = source.getStructuredScanInfo();
    EXPECT_EQ(info.columns, 0);
    EXPECT_EQ(info.rows, 0);
    EXPECT_EQ(info.azimuthMax, 0.0);
    // The refused advance at the end doesn't move the counter: it stays at 2 of 2.
    std::wstring message;
    source.getStatusMessage(message);
    EXPECT_EQ(message, std::wstring(L"point 2 of 2") + L'\0');
}

namespace {

// Everything a structured source hands out in blocks of `block` records.
std::vector<StructuredOctreeImportPoint> readAllInBlocks(ImportExport::TempFileStructuredDataSource& source,
                                                         std::size_t block)
{
    std::vector<StructuredOctreeImportPoint> all;
    std::vector<StructuredOctreeImportPoint> buffer(block);
    // Bounded: every call that returns records moves on by at least one.
    for (int calls = 0; calls < 1000; ++calls) {
        // A block shorter than asked for doesn't end the loop, only an empty one does. The buffer
        // is reused, so just its first n entries belong to this call and the rest may be left from
        // the one before.
        const std::size_t n = source.readRecords(buffer.data(), block);
        if (n == 0)
            break;
        all.insert(all.end(), buffer.begin(), buffer.begin() + std::ptrdiff_t(n));
    }
    return all;
}

} // namespace

TEST(TempFileStructuredSource, BlockReadsGiveTheRecordsOfThePointWalkAcrossFiles)
{
    TempDir dir;
    const std::vector<std::vector<StructuredOctreeImportPoint>> parts = {
        numberedRecords<StructuredOctreeImportPoint>(1, 5), numberedRecords<StructuredOctreeImportPoint>(6, 1),
        numberedRecords<StructuredOctreeImportPoint>(7, 9)};
    std::vector<std::wstring> files;
    for (std::size_t i = 0; i < parts.size(); ++i)
        files.push_back(writeTemp05(dir.path() / ("S_" + std::to_string(i) + ".temp05"), parts[i]));

    // Deletion is off, because the same files are read again for each block size.
    ImportExport::TempFileStructuredDataSource walked(files, false);
    ASSERT_TRUE(walked.open());
    const std::vector<double> expected = readAllX(walked);
    ASSERT_EQ(expected.size(), 15u);
    // Blocks smaller than, equal to and larger than the files, so they end inside and on file ends.
    for (std::size_t block : {std::size_t(1), std::size_t(4), std::size_t(5), std::size_t(64)}) {
        ImportExport::TempFileStructuredDataSource source(files, false);
        ASSERT_TRUE(source.open());
        const auto records = readAllInBlocks(source, block);
        EXPECT_EQ(source.errorCode, IXVUserDataSource::ErrorNone) << block;
        // This has to stop the test on a mismatch, as the loop below indexes the expected values
        // by record number.
        ASSERT_EQ(records.size(), expected.size()) << block;
        for (std::size_t i = 0; i < records.size(); ++i) {
            EXPECT_EQ(records[i].position.x, expected[i]) << block;
            EXPECT_EQ(records[i].color.x, std::uint8_t(expected[i])) << block;
            EXPECT_EQ(records[i].intensity, float(expected[i]) * 10.0f) << block;
        }
        EXPECT_DOUBLE_EQ(source.getStatusProgress(), 1.0) << block;
    }
}

TEST(TempFileStructuredSource, BlockReadsStopAtAFileWithoutRecordsAndDeleteWhatTheyRead)
{
    TempDir dir;
    const std::vector<std::wstring> files = {
        writeTemp05(dir.path() / "S_0.temp05", numberedRecords<StructuredOctreeImportPoint>(1, 3)),
        writeTemp05(dir.path() / "S_1.temp05", std::vector<StructuredOctreeImportPoint>{}),
        writeTemp05(dir.path() / "S_2.temp05", numberedRecords<StructuredOctreeImportPoint>(4, 2))};
    ImportExport::TempFileStructuredDataSource source(files, true);
    ASSERT_TRUE(source.open());
    std::vector<StructuredOctreeImportPoint> buffer(2);
    EXPECT_EQ(source.readRecords(buffer.data(), 2), 2u);
    // Part of the first file is still to come: it stays until its last record is read.
    EXPECT_TRUE(std::filesystem::exists(files[0]));
    // One record is left in the first file and the next file is empty, so the call returns less
    // than the block size instead of going on to the third file.
    EXPECT_EQ(source.readRecords(buffer.data(), 2), 1u);
    EXPECT_EQ(buffer[0].position.x, 3.0);
    EXPECT_EQ(source.readRecords(buffer.data(), 2), 0u);
    EXPECT_EQ(source.errorCode, IXVUserDataSource::ErrorNone);
    // The records have ended: the file after the empty one is neither read nor removed.
    EXPECT_EQ(source.readRecords(buffer.data(), 2), 0u);
    // The files that were read are removed on a worker: gone once the source is closed.
    EXPECT_TRUE(source.close());
    EXPECT_FALSE(std::filesystem::exists(files[0]));
    // The empty file counts as read and is removed too.
    EXPECT_FALSE(std::filesystem::exists(files[1]));
    EXPECT_TRUE(std::filesystem::exists(files[2]));
}

TEST(TempFileStructuredSource, BlockReadsReportAFileThatCannotHoldItsCountAndKeepIt)
{
    TempDir dir;
    const std::vector<std::wstring> files = {
        writeTemp05(dir.path() / "S_0.temp05", numberedRecords<StructuredOctreeImportPoint>(1, 2)),
        writeTemp05(dir.path() / "S_1.temp05", numberedRecords<StructuredOctreeImportPoint>(3, 2), 7)};
    ImportExport::TempFileStructuredDataSource walked(files, false);
    ASSERT_TRUE(walked.open());
    EXPECT_EQ(readAllX(walked).size(), 2u);
    // The stored count of 7 is more than the two records in the second file, so none of them is
    // delivered, not even the two that are there.
    EXPECT_EQ(walked.errorCode, IXVUserDataSource::ErrorFile);

    ImportExport::TempFileStructuredDataSource source(files, true);
    ASSERT_TRUE(source.open());
    EXPECT_EQ(source.getPointCt(), 2u);
    std::vector<StructuredOctreeImportPoint> buffer(2);
    // As the point walk: the first file's records, then the failure of the file after them.
    EXPECT_EQ(source.readRecords(buffer.data(), 2), 2u);
    // A block that ends exactly at the end of the good file doesn't report the bad one yet. The
    // error appears with the next call, which returns 0.
    EXPECT_EQ(source.errorCode, IXVUserDataSource::ErrorNone);
    EXPECT_EQ(source.readRecords(buffer.data(), 2), 0u);
    EXPECT_EQ(source.errorCode, IXVUserDataSource::ErrorFile);
    EXPECT_TRUE(std::filesystem::exists(files[1]));
    // Asking again after the failure still gives nothing and doesn't skip to later data.
    EXPECT_EQ(source.readRecords(buffer.data(), 2), 0u);
}
