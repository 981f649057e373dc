/*
 * Checks what a point cloud indexer takes in, from the staged point files and the small index
 * files to a range image with its panorama. The tests put files into a temporary folder, describe
 * them in a status record, hand that record to the indexer with setInput and then run a single
 * step through the test access class. What comes out is judged by the step's return value, the
 * point counts of the tree and the records in the leaf files. The index file tests need no
 * indexer: they write the pair of files as raw bytes or through the stage's own writer and compare
 * the record that is read back.
 */
#include <cstring>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "import/processing/RangeImageIndexFiles.h"
#include "indexer/input/RangeImageTempFile.h"
#include "tests/support/indexer/IndexerTestSupport.h"
#include "platform/data/XVRangeImageStatus.h"
#include "platform/engine/panorama/PanoRangeImage.h"
#include "xvc/TestXvcWriter.h"

namespace {

using namespace IndexerTest;
namespace Data = Velmora::Oravex::Data;
namespace Engine = Velmora::Oravex::Engine;
using ie::BasicOctreeImportPoint;
using ie::StructuredOctreeImportPoint;
using Indexer = ie::PointCloudIndexer<BasicOctreeImportPoint>;
using Access = ie::PointCloudIndexerTestAccess<BasicOctreeImportPoint>;

// Copies records straight into memory, so PointT must have the same byte layout as the records on
// disk. A file that cannot be opened gives an empty vector, not an error, so callers need a
// separate check on the number of points.
template <typename PointT>
std::vector<PointT> readNodeFile(const std::wstring& path)
{
    std::vector<PointT> points;
    std::ifstream file(fd::toUtf8(path), std::ios::binary);
    PointT point;
    // A partial record at the end sets the stream's fail state, which ends the loop before the
    // half-filled point is stored.
    while (file.read(reinterpret_cast<char*>(&point), sizeof(PointT)))
        points.push_back(point);
    return points;
}

// Adds up the counts held in the leaves, not the records in their files. The leaf list is nested,
// chunks of leaf pointers, hence the two loops. Compared with the root's count, the sum shows that
// no point was lost or counted twice on the way down.
template <typename PointT>
std::uint64_t leafPointSum(const ie::PointCloudIndexer<PointT>& indexer)
{
    std::uint64_t sum = 0;
    for (const auto& chunk : indexer.getUmbrellaLeafList())
        for (const auto* leaf : chunk)
            sum += leaf->pointCount;
    return sum;
}

struct AlphaCase {
    const char* name;
    bool colour;
    bool intensity;
    // When true, alpha is the intensity's position between the two limits. When false, the
    // intensity is multiplied by a factor that depends on the upper limit.
    bool normalize;
    float minIntensity;
    float maxIntensity;
    // The height range becomes the z extent of the scan's box. It decides alpha only in the rows
    // without intensity.
    double zmin;
    double zmax;
    float pointIntensity;
    double pointZ;
    std::uint8_t alpha;
};

class StagedAlpha : public ::testing::TestWithParam<AlphaCase> {};

// Runs a single point through the preparation step, with no staged file and no tree, so that each
// row tests the alpha rule alone.
TEST_P(StagedAlpha, FollowsIntensityOrHeightAndIsClamped)
{
    const AlphaCase& c = GetParam();
    TempDir root;
    ScanSetup setup(root, L"scan", fd::XVBox({-1.0, -1.0, c.zmin}, {1.0, 1.0, c.zmax}), 40);
    // The flags stand for colour, normals and intensity, in that order. The colour and intensity
    // flags pick the branch under test.
    setup.status->scanFormat = fd::XVScanFormat(c.colour, false, c.intensity);
    setup.status->normalizeIntensity = c.normalize;
    setup.status->minIntensity = c.minIntensity;
    setup.status->maxIntensity = c.maxIntensity;
    Indexer indexer;
    indexer.setInput(setup.status, setup.scan);
    BasicOctreeImportPoint point = makePoint<BasicOctreeImportPoint>(0.0, 0.0, c.pointZ, c.pointIntensity);
    // The staged alpha of 99 differs from every computed result in the table, so a 99 afterwards
    // proves that the step left alpha alone.
    point.color = {10, 20, 30, 99};
    Access::prepare(indexer, point);
    EXPECT_EQ(point.color.w, c.alpha) << c.name;
    // With colour, the staged channels must survive and only alpha changes. Without colour, the
    // point turns grey: all three channels take the alpha value.
    if (c.colour) {
        EXPECT_EQ(point.color.x, 10) << c.name;
        EXPECT_EQ(point.color.z, 30) << c.name;
    } else {
        EXPECT_EQ(point.color.x, c.alpha) << c.name;
        EXPECT_EQ(point.color.y, c.alpha) << c.name;
        EXPECT_EQ(point.color.z, c.alpha) << c.name;
    }
}

// Results are cut off, not rounded: intensity 4 between 2 and 6 gives 0.5 * 255 = 127.5, stored as
// 127, and height 0 between -2 and 2 gives the same. Without normalizing, 0.5 becomes 127 for an
// upper limit of 1, 100 stays 100 for a limit of 200, and 510 becomes 2 for a limit of 1000.
// Ranges of zero width have their own outcome instead of a division by zero: equal intensity
// limits keep the staged 99, and a flat box gives 255.
INSTANTIATE_TEST_SUITE_P(
    IndexerInput, StagedAlpha,
    ::testing::Values(AlphaCase{"at_minimum", true, true, true, 2.0f, 6.0f, 0, 1, 2.0f, 0.5, 0},
                      AlphaCase{"at_maximum", true, true, true, 2.0f, 6.0f, 0, 1, 6.0f, 0.5, 255},
                      AlphaCase{"midway", true, true, true, 2.0f, 6.0f, 0, 1, 4.0f, 0.5, 127},
                      AlphaCase{"below_minimum", true, true, true, 2.0f, 6.0f, 0, 1, 1.0f, 0.5, 0},
                      AlphaCase{"above_maximum_clamped", true, true, true, 2.0f, 6.0f, 0, 1, 9.0f, 0.5, 255},
                      AlphaCase{"equal_limits_keep_staged", true, true, true, 3.0f, 3.0f, 0, 1, 9.0f, 0.5, 99},
                      AlphaCase{"scaled_unit_range", true, true, false, 0.0f, 1.0f, 0, 1, 0.5f, 0.5, 127},
                      AlphaCase{"scaled_byte_range", true, true, false, 0.0f, 200.0f, 0, 1, 100.0f, 0.5, 100},
                      AlphaCase{"scaled_wide_range", true, true, false, 0.0f, 1000.0f, 0, 1, 510.0f, 0.5, 2},
                      AlphaCase{"scaled_product_clamped", true, true, false, 0.0f, 200.0f, 0, 1, 300.0f, 0.5, 255},
                      AlphaCase{"height_bottom", true, false, true, 0.0f, 1.0f, -2, 2, 0.5f, -2.0, 0},
                      AlphaCase{"height_top", true, false, true, 0.0f, 1.0f, -2, 2, 0.5f, 2.0, 255},
                      AlphaCase{"height_middle", true, false, true, 0.0f, 1.0f, -2, 2, 0.5f, 0.0, 127},
                      AlphaCase{"height_flat", true, false, true, 0.0f, 1.0f, 1, 1, 0.5f, 1.0, 255},
                      AlphaCase{"no_colour_takes_alpha", false, true, true, 0.0f, 1.0f, 0, 1, 1.0f, 0.5, 255}),
    [](const auto& info) { return std::string(info.param.name); });

// The scan keeps intensities of 50 % and more; alpha runs 0..255 over intensity 0..1.
TEST(IndexerInput, FirstFileFilteredOutDoesNotFailLaterFiles)
{
    // The second pass has no later file, so no point is left at all and the fill has to fail.
    // Together the passes show that an empty result counts for the whole scan and not for a single
    // file.
    for (const bool withLaterFile : {true, false}) {
        TempDir root;
        ScanSetup setup(root, L"scan", cubeBox(-10.0, 10.0), 40);
        setup.scan.minIntensity = 50.0f;
        setup.scan.maxIntensity = 100.0f;
        // An intensity of 0.1 is 10 %, below the limit of 50 %, so all 100 points drop out. The
        // 0.9 of the later file is 90 % and passes.
        const std::wstring first = setup.stage(
            std::vector<BasicOctreeImportPoint>(100, makePoint<BasicOctreeImportPoint>(1.0, 1.0, 1.0, 0.1f)));
        if (withLaterFile)
            setup.stage(
                std::vector<BasicOctreeImportPoint>(30, makePoint<BasicOctreeImportPoint>(2.0, 2.0, 2.0, 0.9f)));
        Indexer indexer;
        indexer.setInput(setup.status, setup.scan);
        std::wstring log;
        EXPECT_EQ(Access::generate(indexer, log), withLaterFile);
        // The first file is used up in both passes, even though none of its points was kept.
        EXPECT_FALSE(fd::XVFileSystem::exists(first));
        if (withLaterFile) {
            // The leaves and the root must both report 30. A count taken before the filter would
            // show 130.
            EXPECT_EQ(leafPointSum(indexer), 30u);
            EXPECT_EQ(indexer.getRootNode()->pointCount, 30u);
        }
    }
}

// Each kind of damage starts from a freshly staged, intact file of 50 points, so a failure can
// come only from the one change made in the switch.
TEST(IndexerInput, DamagedOrMissingStagedFilesFailTheFill)
{
    enum class Damage { Truncated, HugeCount, Missing, EmptyList, NoCount };
    for (const Damage damage :
         {Damage::Truncated, Damage::HugeCount, Damage::Missing, Damage::EmptyList, Damage::NoCount}) {
        TempDir root;
        ScanSetup setup(root, L"scan", cubeBox(-10.0, 10.0), 40);
        const std::wstring path =
            setup.stage(std::vector<BasicOctreeImportPoint>(50, makePoint<BasicOctreeImportPoint>(1.0, 1.0, 1.0)));
        // A staged file begins with its point count in 8 bytes, followed by records of 40 bytes: 8
        // + 50 * 40 = 2008 bytes here.
        std::vector<std::uint8_t> bytes = XvcTest::readFile(fd::toUtf8(path));
        switch (damage) {
            case Damage::Truncated:
                // Keeps the count of 50 but only 49 whole records and 13 bytes of the last one,
                // 1981 bytes in all. The fill must not settle for the 49 points that are still
                // complete.
                bytes.resize(8 + 40 * 49 + 13);
                XvcTest::writeFile(fd::toUtf8(path), bytes);
                break;
            case Damage::HugeCount: {
                // 2^60 records of 40 bytes come to more bytes than 64 bits can hold, so this count
                // also tests size calculations that could wrap around.
                const std::uint64_t huge = std::uint64_t(1) << 60;
                std::memcpy(bytes.data(), &huge, sizeof(huge));
                XvcTest::writeFile(fd::toUtf8(path), bytes);
                break;
            }
            case Damage::Missing:
                fd::XVFileSystem::remove(path);
                break;
            case Damage::EmptyList:
                // The list of files and the number of files are separate fields. This case empties
                // the list, and NoCount below sets only the number to zero; either one alone must
                // stop the fill.
                setup.status->tempPointFiles.clear();
                break;
            case Damage::NoCount:
                setup.status->tempPointFileCount = 0;
                break;
        }
        Indexer indexer;
        indexer.setInput(setup.status, setup.scan);
        std::wstring log;
        EXPECT_FALSE(Access::generate(indexer, log)) << static_cast<int>(damage);
    }
}

// The scan summary as the import stage writes it: 155 bytes.
std::vector<std::uint8_t> summaryBytes(std::uint64_t pointCount)
{
    std::vector<std::uint8_t> bytes;
    // Appends the raw memory of a value, so fields follow each other without padding and in the
    // byte order of the machine.
    const auto put = [&](const void* data, std::size_t size) {
        const auto* p = static_cast<const std::uint8_t*>(data);
        bytes.insert(bytes.end(), p, p + size);
    };
    const std::uint8_t normalize = 1;
    const float minimum = 0.25f;
    const float maximum = 0.75f;
    const fd::XVBox bound({-1.0, -2.0, -3.0}, {4.0, 5.0, 6.0});
    const std::int32_t width = 1000;
    const std::int32_t height = 400;
    // The reader takes the first angle as azimuthMax and the last as elevationMin, so each maximum
    // comes before its minimum.
    const double angles[4] = {3.0, -3.0, 1.5, -1.0};
    const double translation[3] = {7.0, 8.0, 9.0};
    const double rotation[3] = {0.1, 0.2, 0.3};
    // Colour on and intensity off is the reverse of what the reading test puts into its status
    // record beforehand, so both flags must really come from the file.
    const std::uint8_t colour = 1;
    const std::uint8_t intensity = 0;
    // The order and sizes of these calls are the file format: 1 + 4 + 4 + 48 + 8 + 4 + 4 + 32 + 24
    // + 24 + 1 + 1 = 155. The point count therefore starts at byte 57. A field added or moved here
    // must change in the reader and writer as well.
    put(&normalize, 1);
    put(&minimum, 4);
    put(&maximum, 4);
    put(&bound, 48);
    put(&pointCount, 8);
    put(&width, 4);
    put(&height, 4);
    put(angles, 32);
    put(translation, 24);
    put(rotation, 24);
    put(&colour, 1);
    put(&intensity, 1);
    return bytes;
}

struct IndexFileCase {
    const char* name;
    std::string list;
    // Below 155 the summary is cut at its end; 154 loses just the intensity flag.
    std::size_t summarySize;
    std::uint64_t pointCount;
    bool ok;
    std::size_t names;
    // Kept apart from ok because the two checks differ: a summary with zero points can be read but
    // does not count as valid.
    bool valid;
};

class RangeImageIndexFiles : public ::testing::TestWithParam<IndexFileCase> {};

// The reader gets only the name of the output file and finds both index files from it. Their names
// are spelled out here, so a change of the naming rule shows up as a failure.
TEST_P(RangeImageIndexFiles, ReadBackIntoTheStatusRecord)
{
    const IndexFileCase& c = GetParam();
    TempDir root;
    const std::wstring output = root.file(L"scan.xvs");
    XvcTest::writeFile(fd::toUtf8(root.file(L"scan_inter29_0.temp27")),
                       std::vector<std::uint8_t>(c.list.begin(), c.list.end()));
    std::vector<std::uint8_t> summary = summaryBytes(c.pointCount);
    summary.resize(c.summarySize);
    XvcTest::writeFile(fd::toUtf8(root.file(L"scan_inter18_0.temp16")), summary);

    ie::ImportStatusData status;
    // Normals are switched on beforehand because the summary has no field for them; the last check
    // shows that reading leaves that flag as it was.
    status.scanFormat = fd::XVScanFormat(false, true, true);
    std::uint64_t count = 0;
    std::vector<std::wstring> names;
    EXPECT_EQ(ie::readRangeImageTempFile(output, count, names, status), c.ok) << c.name;
    EXPECT_EQ(ie::PointCloudIndexerInterface::validateXVCTempFiles(output), c.valid) << c.name;
    if (!c.ok)
        return;
    EXPECT_EQ(count, 2u);
    // Stops the test on a wrong size, since the next line reads the first element.
    ASSERT_EQ(names.size(), c.names);
    EXPECT_EQ(names[0], L"/tmp/a.temp05");
    EXPECT_TRUE(status.normalizeIntensity);
    EXPECT_EQ(status.minIntensity, 0.25f);
    EXPECT_EQ(status.maxIntensity, 0.75f);
    EXPECT_EQ(status.bound, fd::XVBox({-1.0, -2.0, -3.0}, {4.0, 5.0, 6.0}));
    EXPECT_EQ(status.pointCount, c.pointCount);
    EXPECT_EQ(status.gridWidth, 1000);
    EXPECT_EQ(status.gridHeight, 400);
    EXPECT_EQ(status.azimuthMax, 3.0);
    EXPECT_EQ(status.elevationMin, -1.0);
    EXPECT_EQ(status.translation[2], 9.0);
    EXPECT_EQ(status.rotation[1], 0.2);
    EXPECT_TRUE(status.scanFormat.hasColor());
    EXPECT_FALSE(status.scanFormat.hasIntensity());
    EXPECT_TRUE(status.scanFormat.hasNormals());
}

// The first row mixes in Windows line ends and a blank line: the carriage returns must not become
// part of a name, and the blank line must not count as one. A count of zero fails even though a
// name follows it, and a line of 3000 characters is refused instead of being split or cut short.
INSTANTIATE_TEST_SUITE_P(
    IndexerInput, RangeImageIndexFiles,
    ::testing::Values(IndexFileCase{"complete", "2\r\n/tmp/a.temp05\r\n\r\n/tmp/b.temp05\r\n", 155, 77, true, 2, true},
                      IndexFileCase{"no_points", "2\n/tmp/a.temp05\n/tmp/b.temp05\n", 155, 0, true, 2, false},
                      IndexFileCase{"zero_count", "0\n/tmp/a.temp05\n", 155, 77, false, 0, false},
                      IndexFileCase{"no_number", "x\n/tmp/a.temp05\n", 155, 77, false, 0, false},
                      IndexFileCase{"long_line", "2\n/tmp/a.temp05\n" + std::string(3000, 'a') + "\n", 155, 77, false,
                                    0, false},
                      IndexFileCase{"short_summary", "2\n/tmp/a.temp05\n", 154, 77, false, 0, false}),
    [](const auto& info) { return std::string(info.param.name); });

// The files that the range-image stage writes read back field for field.
TEST(IndexerInput, IndexFilesOfTheRangeImageStageReadBack)
{
    TempDir root;
    ie::ImportStatusData written;
    written.scanFormat = fd::XVScanFormat(true, false, true);
    written.minIntensity = 0.125f;
    written.maxIntensity = 0.875f;
    written.bound = fd::XVBox({-1.5, -2.5, -3.5}, {4.5, 5.5, 6.5});
    written.pointCount = 123456;
    written.gridWidth = 2048;
    written.gridHeight = 1024;
    written.azimuthMax = 3.1;
    written.azimuthMin = -3.1;
    written.elevationMax = 1.2;
    written.elevationMin = -0.9;
    written.translation[0] = 11.0;
    written.rotation[2] = 0.7;
    const std::vector<std::wstring> files = {L"/t/scan_0.temp05", L"/t/scan_1.temp05", L"/t/scan_2.temp05"};
    // The writers get a folder and a base name, while the reader below gets the output path
    // scan.xvs in that folder. Both ways must lead to the same two files.
    ASSERT_TRUE(ie::RangeImageIndexFiles::writeScanSummary(
        ie::RangeImageIndexFiles::scanSummaryFileName(root.path(), L"scan"), written));
    ASSERT_TRUE(ie::RangeImageIndexFiles::writeTempFileList(
        ie::RangeImageIndexFiles::tempFileListName(root.path(), L"scan"), files));

    ie::ImportStatusData read;
    std::uint64_t count = 0;
    std::vector<std::wstring> names;
    ASSERT_TRUE(ie::readRangeImageTempFile(root.file(L"scan.xvs"), count, names, read));
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(names, files);
    EXPECT_TRUE(read.normalizeIntensity);
    EXPECT_EQ(read.minIntensity, written.minIntensity);
    EXPECT_EQ(read.maxIntensity, written.maxIntensity);
    EXPECT_EQ(read.bound, written.bound);
    EXPECT_EQ(read.pointCount, written.pointCount);
    EXPECT_EQ(read.gridWidth, written.gridWidth);
    EXPECT_EQ(read.gridHeight, written.gridHeight);
    // These two angles are the ones the byte-level test above does not compare, so between them
    // the tests cover all four and would notice a swap.
    EXPECT_EQ(read.azimuthMin, written.azimuthMin);
    EXPECT_EQ(read.elevationMax, written.elevationMax);
    EXPECT_EQ(read.translation[0], 11.0);
    EXPECT_EQ(read.rotation[2], 0.7);
    EXPECT_EQ(read.scanFormat, fd::XVScanFormat(true, false, true));
    EXPECT_TRUE(ie::PointCloudIndexerInterface::validateXVCTempFiles(root.file(L"scan.xvs")));
}

// Two runs converting scans of one name into one folder: each reads the pair it placed in its
// own temporary folder, whatever the other put beside the output or removed from there.
TEST(IndexerInput, ARunReadsTheIndexFilesOfItsOwnTemporaryFolder)
{
    TempDir out;
    TempDir own;
    ie::ImportStatusData mine;
    mine.tempFolder = own.path();
    mine.pointCount = 4242;
    mine.gridWidth = 60;
    mine.tempPointFiles = {own.file(L"scan_0.temp05")};
    // A full copy, so it also names the first run's temporary folder. What keeps the pairs apart
    // is the folder passed to placeIndexFiles.
    ie::ImportStatusData theirs = mine;
    theirs.pointCount = 99;
    theirs.gridWidth = 7;
    ASSERT_TRUE(ie::RangeImageIndexFiles::placeIndexFiles(own.path(), L"scan", mine));
    ASSERT_TRUE(ie::RangeImageIndexFiles::placeIndexFiles(out.path(), L"scan", theirs));
    // Placing leaves the two final names only, no part file.
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(fd::toUtf8(out.path())))
        ++entries;
    EXPECT_EQ(entries, 2u);

    ie::ImportStatusData read;
    // The temporary folder must be set before reading, because the reader looks there before it
    // looks beside the output.
    read.tempFolder = own.path();
    std::uint64_t count = 0;
    std::vector<std::wstring> names;
    ASSERT_TRUE(ie::readRangeImageTempFile(out.file(L"scan.xvs"), count, names, read));
    EXPECT_EQ(read.pointCount, 4242u);
    EXPECT_EQ(read.gridWidth, 60);

    // Gone from beside the output (the other run finished): the own pair still reads.
    std::filesystem::remove(fd::toUtf8(ie::RangeImageIndexFiles::scanSummaryFileName(out.path(), L"scan")));
    // A new record, so the expected 4242 cannot be left over from the read before.
    ie::ImportStatusData again;
    again.tempFolder = own.path();
    EXPECT_TRUE(ie::readRangeImageTempFile(out.file(L"scan.xvs"), count, names, again));
    EXPECT_EQ(again.pointCount, 4242u);

    // A run with nothing of its own (a reused range image) reads the pair beside the output.
    ASSERT_TRUE(ie::RangeImageIndexFiles::placeIndexFiles(out.path(), L"scan", theirs));
    // This folder exists but is empty, which sends the reader on to the pair beside the output.
    // That pair had to be placed again because its summary was removed above.
    TempDir fresh;
    ie::ImportStatusData reuse;
    reuse.tempFolder = fresh.path();
    ASSERT_TRUE(ie::readRangeImageTempFile(out.file(L"scan.xvs"), count, names, reuse));
    EXPECT_EQ(reuse.pointCount, 99u);
}

TEST(IndexerInput, MissingIndexFilesAreNotValid)
{
    TempDir root;
    ie::ImportStatusData status;
    std::uint64_t count = 0;
    std::vector<std::wstring> names;
    EXPECT_FALSE(ie::readRangeImageTempFile(root.file(L"scan.xvs"), count, names, status));
    EXPECT_FALSE(ie::PointCloudIndexerInterface::validateXVCTempFiles(root.file(L"scan.xvs")));
}

// A structured scan of a 100 x 50 range image: pixels with a position and a panorama cell of
// positive range enter the tree, with the cell's normal, segment and class; side points are
// projected onto the grid and kept the same way.
class RangeImageFill : public ::testing::Test {
protected:
    void SetUp() override
    {
        setup = std::make_unique<ScanSetup>(root, L"grid", cubeBox(-10.0, 10.0), 48);
        setup->status->isStructured = true;
        setup->scan.isStructured = true;
        setup->status->gridWidth = 100;
        setup->status->gridHeight = 50;
        // Holds the manager through which the indexer gets the panorama. It starts without one,
        // and each test decides whether to set it.
        setup->status->rangeImageStatus = std::make_shared<Data::XVRangeImageStatus>();

        // The image's red value of 100 is how the tests later tell pixels from side points, whose
        // red value is 1.
        image.fillColor(100, 150, 200);
        for (const auto& [column, row] : kPixels)
            image.setPixel(column, row, 50000, 0, 0, 40000);
        image.setPixel(30, 5, 50000, 0, 0, 40000); // its panorama cell is empty
        XvcTest::writeXvc(fd::toUtf8(root.file(L"grid.xvc")), image);

        pano = std::make_shared<Engine::PanoRangeImage>();
        Engine::PanoRangeGrid& grid = pano->getGrid();
        grid.columns = 100;
        grid.rows = 50;
        // Rows are the outer index and columns the inner one. The new cells have no positive
        // range, so they count as empty until setCell fills them.
        grid.cells.assign(50, std::vector<Data::PanoramicPoint>(100));
    }

    // Takes column before row like setPixel, but the grid is indexed the other way round.
    void setCell(std::uint32_t column, std::uint32_t row)
    {
        Data::PanoramicPoint& cell = pano->getGrid().cells[row][column];
        // The positive range is what makes the cell count; without it the pixel at this position
        // is dropped whatever the other fields hold.
        cell.range = 5.0f;
        cell.normalIndex = 77;
        cell.segmentId = 3;
        cell.azimuthOffset = 2; // classification byte of the class word
    }

    static constexpr std::pair<std::uint32_t, std::uint32_t> kPixels[] = {{10, 10}, {20, 20}, {60, 30}, {70, 40}};
    // Declared before setup, so the folder is destroyed after the objects that use its files.
    TempDir root;
    std::unique_ptr<ScanSetup> setup;
    XvcTest::TestImage image;
    std::shared_ptr<Engine::PanoRangeImage> pano;
};

// Expects five points: the four pixels with a filled cell and one of the three side points. The
// pixel at (30, 5) has a position but an empty cell and must be missing.
TEST_F(RangeImageFill, PixelsAndSidePointsJoinTheSegmentedPanorama)
{
    for (const auto& [column, row] : kPixels)
        setCell(column, row);
    setCell(50, 25); // where the side point (5, 0, 0) projects
    XvcTest::writeDiff(fd::toUtf8(root.file(L"grid.diff")),
                       {XvcTest::DiffRecord{5.0, 0.0, 0.0, {1, 2, 3, 40}},
                        XvcTest::DiffRecord{-5.0, 0.0, 0.0, {1, 2, 3, 40}},  // outside the grid
                        XvcTest::DiffRecord{0.0, 0.0, 0.0, {1, 2, 3, 40}}}); // no position
    // From here the record shares ownership of the panorama with the fixture; the use count at the
    // end checks that this share is given up.
    setup->status->rangeImageStatus->panoManager.setSegmentedPano(pano);

    ie::PointCloudIndexer<StructuredOctreeImportPoint> indexer;
    indexer.setInput(setup->status, setup->scan);
    std::wstring log;
    ASSERT_TRUE(ie::PointCloudIndexerTestAccess<StructuredOctreeImportPoint>::generate(indexer, log));
    EXPECT_EQ(indexer.getRootNode()->pointCount, 5u);
    EXPECT_EQ(leafPointSum(indexer), 5u);
    EXPECT_TRUE(setup->status->scanFormat.hasNormals());
    // The box runs from -10 to 10 on each axis, so its centre, and with it the offset, is zero.
    EXPECT_EQ(setup->status->octreeOffset[0], 0.0);

    std::size_t sidePoints = 0;
    for (const auto& chunk : indexer.getUmbrellaLeafList()) {
        for (const auto* leaf : chunk) {
            for (const auto& point : readNodeFile<StructuredOctreeImportPoint>(leaf->nodeFileName)) {
                EXPECT_EQ(point.normalIndex, 77);
                EXPECT_EQ(point.segmentId, 3);
                EXPECT_EQ(point.classification, 2);
                // The intensity repeats the alpha byte as a number, 40 for the side point, and is
                // not scaled to 0..1.
                EXPECT_EQ(point.intensity, static_cast<float>(point.color.w));
                EXPECT_NEAR(point.position.length(), 5.0, 1e-3);
                // The side point carries its own colour from the diff file, while the pixels take
                // theirs from the image.
                if (point.color.x == 1) {
                    ++sidePoints;
                    EXPECT_EQ(point.color.w, 40);
                } else {
                    EXPECT_EQ(point.color.x, 100);
                }
            }
        }
    }
    EXPECT_EQ(sidePoints, 1u);
    // The fill was the grid's last reader: the record holds no grid any more, so only the
    // test's own copy keeps it.
    EXPECT_TRUE(setup->status->rangeImageStatus->panoManager.getSegmentedPano()->isEmpty());
    EXPECT_EQ(pano.use_count(), 1);
}

// Only the cell of the side point is filled, so all image pixels are dropped. The side point alone
// would be a usable point, yet the fill must still report failure.
TEST_F(RangeImageFill, TilesWithoutValidPointFailEvenWithSidePoints)
{
    setCell(50, 25);
    XvcTest::writeDiff(fd::toUtf8(root.file(L"grid.diff")), {XvcTest::DiffRecord{5.0, 0.0, 0.0, {1, 2, 3, 40}}});
    setup->status->rangeImageStatus->panoManager.setSegmentedPano(pano);
    ie::PointCloudIndexer<StructuredOctreeImportPoint> indexer;
    indexer.setInput(setup->status, setup->scan);
    std::wstring log;
    EXPECT_FALSE(ie::PointCloudIndexerTestAccess<StructuredOctreeImportPoint>::generate(indexer, log));
}

TEST_F(RangeImageFill, MissingImageOrPanoramaFails)
{
    for (int variant = 0; variant < 3; ++variant) {
        for (const auto& [column, row] : kPixels)
            setCell(column, row);
        if (variant == 0)
            fd::XVFileSystem::remove(root.file(L"grid.xvc"));
        if (variant != 1)
            setup->status->rangeImageStatus->panoManager.setSegmentedPano(pano);
        // Has to come after the panorama is set, because that call goes through this pointer.
        if (variant == 2)
            setup->status->rangeImageStatus.reset();
        ie::PointCloudIndexer<StructuredOctreeImportPoint> indexer;
        indexer.setInput(setup->status, setup->scan);
        std::wstring log;
        EXPECT_FALSE(ie::PointCloudIndexerTestAccess<StructuredOctreeImportPoint>::generate(indexer, log)) << variant;
        // Gives the next pass a record without a panorama; variant 1 depends on this, as variant 0
        // has set one.
        setup->status->rangeImageStatus = std::make_shared<Data::XVRangeImageStatus>();
    }
}

// Cells are looked up within both the scan's grid size and the panorama's own size.
TEST_F(RangeImageFill, PanoramaCellOutsideEitherGridIsNone)
{
    ie::PointCloudIndexer<StructuredOctreeImportPoint> indexer;
    indexer.setInput(setup->status, setup->scan);
    using SAccess = ie::PointCloudIndexerTestAccess<StructuredOctreeImportPoint>;
    // Column 99 and row 49 are the last valid ones of the 100 x 50 grid. The next two checks go
    // one step past each edge.
    EXPECT_NE(SAccess::panoPoint(indexer, pano, 99, 49), nullptr);
    EXPECT_EQ(SAccess::panoPoint(indexer, pano, 100, 0), nullptr);
    EXPECT_EQ(SAccess::panoPoint(indexer, pano, 0, 50), nullptr);
    setup->status->gridWidth = 200; // larger than the panorama
    // Column 150 fits the scan's width of 200 but not the panorama's 100 columns, so the smaller
    // size decides. A missing panorama, checked next, also gives null and not a crash.
    EXPECT_EQ(SAccess::panoPoint(indexer, pano, 150, 0), nullptr);
    EXPECT_EQ(SAccess::panoPoint(indexer, nullptr, 0, 0), nullptr);
}

} // namespace
