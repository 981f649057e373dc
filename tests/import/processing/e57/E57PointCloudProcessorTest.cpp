/*
 * Runs E57 scans through the staging step, which filters the points, writes them as binary records
 * to temporary files and describes the result in a shared status record. A test prepares a run in
 * its own folder, hands status and scan to a processor, starts it, and then reads both the status
 * and the staged files back. Two routes are compared: a generic processor fed by an E57 data
 * source, and the processor that reads the E57 file itself. The file manager is one shared
 * instance, and a path must be added to it before its sub-scans can be looked up.
 */
#include "import/processing/e57/E57PointCloudProcessor.h"

#include "import/processing/DataSourceProcessor.h"
#include "scanrecords/points/ImportPoints.h"
#include "import/processing/StructuredDataSourceProcessor.h"
#include "import/sources/e57/E57StructuredDataSource.h"
#include "import/sources/e57/E57FileManager.h"
#include "import/sources/e57/E57UnstructuredDataSource.h"
#include "platform/e57/E57Reader.h"
#include "platform/foundation/XVCode.h"

#include "import/sources/e57/E57TestFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <numbers>

namespace Velmora::Oravex::ImportExport {
namespace {

using namespace Foundation;
using E57::TestSupport::TestField;
using E57::TestSupport::TestFile;
using E57::TestSupport::TestScan;
using TestSupport::cartesianScan;
using TestSupport::e57Fixture;
using TestSupport::E57TestFolder;

// Records of one staged point file; empty when the file is not a well-formed one.
std::vector<BasicOctreeImportPoint> readStagedFile(const std::wstring& path)
{
    std::ifstream in(toString(path), std::ios::binary);
    uint64_t n = 0;
    // A staged file is an 8-byte record count followed by the records as they lie in memory, so a
    // change to the point struct changes the format.
    in.read(reinterpret_cast<char*>(&n), 8);
    std::vector<BasicOctreeImportPoint> records(static_cast<size_t>(n));
    in.read(reinterpret_cast<char*>(records.data()), std::streamsize(n * sizeof(BasicOctreeImportPoint)));
    // A short read sets the stream's fail state, and a byte left after the last record means the
    // count is too small. The state has to be tested first: peek also returns eof on a failed
    // stream, so a truncated file would otherwise look complete.
    if (!in || in.peek() != std::char_traits<char>::eof())
        return {};
    return records;
}

std::vector<BasicOctreeImportPoint> readStaged(const std::vector<std::wstring>& files)
{
    std::vector<BasicOctreeImportPoint> all;
    for (const std::wstring& f : files) {
        const auto part = readStagedFile(f);
        // An unreadable file and one with zero records both come back empty, and both count as a
        // failure. The loop goes on, so further bad files are reported in the same run.
        EXPECT_FALSE(part.empty()) << toString(f);
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

// The positions staging keeps of a scan, read straight from the file: valid records, less
// consecutive near-duplicates.
uint64_t expectedStagedCount(const std::wstring& path)
{
    E57::Reader reader(toString(path));
    int64_t rows = 0, cols = 0, points = 0, groups = 0, largest = 0;
    bool byColumn = false;
    // Index 0 is the first scan; the count therefore fits files that hold a single scan, as the
    // fixtures compared with it do.
    reader.GetData3DSizes(0, rows, cols, points, groups, largest, byColumn);
    const auto count = static_cast<size_t>(points);
    std::vector<double> x(count), y(count), z(count);
    // Zero stands for a valid point, so entries the reader leaves untouched count as valid.
    std::vector<int8_t> invalid(count, 0);
    E57::Data3DPointsData_d buffers;
    buffers.cartesianX = x.data();
    buffers.cartesianY = y.data();
    buffers.cartesianZ = z.data();
    buffers.cartesianInvalidState = invalid.data();
    // The buffers hold bare pointers into the vectors above, which are sized for the whole scan so
    // that a single read can deliver all points.
    auto block = reader.SetUpData3DPointsData(0, size_t(points), buffers);
    EXPECT_EQ(block.read(), size_t(points));
    uint64_t staged = 0;
    XVVector3T<double> last;
    for (size_t i = 0; i < size_t(points); ++i) {
        if (invalid[i] != 0)
            continue;
        const XVVector3T<double> p(x[i], y[i], z[i]);
        // The first valid point has no predecessor, so staged == 0 is tested before last is used.
        // Comparison is with the last point kept, not the last one read: if B is dropped as too
        // close to A, the next point C is measured against A.
        if (staged == 0 || isDistinctPoint(p, last)) {
            ++staged;
            last = p;
        }
    }
    return staged;
}

// The status is held by a shared pointer because the processor fills it in while the test keeps
// its own hold on it to check the outcome.
struct StagingRun {
    std::shared_ptr<ImportStatusData> status = std::make_shared<ImportStatusData>();
    ScanImportData scan;
};

// Fills in paths and flags but creates neither directory. Range image and grid are switched off
// here; a test that wants them sets the flags on the returned run.
StagingRun prepare(const E57TestFolder& folder, const std::wstring& file, const std::wstring& scanName)
{
    StagingRun run;
    run.status->tempFolder = toWString((folder.path() / "tmp").string());
    run.status->outputFolder = toWString((folder.path() / "out").string());
    run.scan.scanName = scanName;
    run.scan.filePath = file;
    run.scan.createRangeImage = false;
    run.scan.isStructured = false;
    return run;
}

// The processor is passed in rather than created here, so that a test can still ask it for its
// groups and input after the run. Status and scan must both be set before processScan.
PointCloudProcessor::ErrorCode processWithE57Processor(StagingRun& run, E57PointCloudProcessor& processor)
{
    processor.setImportData(run.status);
    processor.setInput(run.scan);
    return processor.processScan();
}

TEST(E57Staging, FixturesAreRegisteredSplitAndStagedByBothE57Readers)
{
    struct Case {
        const char* file;
        const wchar_t* subScan;
        XVVector3T<double> lo, hi;
        bool colour;
    };
    const Case cases[] = {
        {"bunnyDouble.e57", L"bunny", {-0.094689, 0.040011, -0.061873}, {0.061009, 0.187321, 0.058799}, false},
        {"ColouredCubeFloat.e57", L"ColouredCubeFloat", {-0.5, -0.5, -0.5}, {0.5, 0.5, 0.5}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::wstring path = e57Fixture(c.file);
        E57FileManager& files = E57FileManager::instance();
        files.addParentFile(path);
        ASSERT_EQ(files.getSubFiles(path), std::vector<std::wstring>{c.subScan});
        EXPECT_FALSE(files.isStructured(path, c.subScan));
        // Computed without either processor, so the two routes are held to an outside figure and
        // not merely to each other.
        const uint64_t expected = expectedStagedCount(path);
        EXPECT_GT(expected, 0u);

        for (int reader = 0; reader < 2; ++reader) {
            SCOPED_TRACE(reader == 0 ? "E57 point source" : "E57 processor");
            // A new folder for each route keeps their output apart; both produce the same
            // temporary file name.
            E57TestFolder folder;
            StagingRun run = prepare(folder, path, c.subScan);
            // Declared before the processor, so it is destroyed after the processor that was built
            // on it.
            E57UnstructuredDataSource source(path, c.subScan);
            std::unique_ptr<PointCloudProcessor> processor;
            if (reader == 0)
                processor = std::make_unique<DataSourceProcessor<BasicOctreeImportPoint>>(source, c.subScan, true);
            else
                processor = std::make_unique<E57PointCloudProcessor>();
            processor->setImportData(run.status);
            processor->setInput(run.scan);
            ASSERT_EQ(processor->processScan(), IXVUserDataSource::ErrorNone);

            const ImportStatusData& s = *run.status;
            EXPECT_EQ(s.scanSourceType, 134);
            EXPECT_TRUE(s.isTerrestrial);
            EXPECT_EQ(s.pointRecordSize, 40u);
            EXPECT_EQ(s.pointCount, expected);
            EXPECT_EQ(s.scanFormat.hasColor(), c.colour);
            EXPECT_FALSE(s.scanFormat.hasIntensity());
            ASSERT_EQ(s.tempPointFiles.size(), 1u);
            EXPECT_EQ(std::filesystem::path(toString(s.tempPointFiles[0])).filename().string(),
                      toString(c.subScan) + "_inter7_00.temp05");
            const auto records = readStaged(s.tempPointFiles);
            ASSERT_EQ(records.size(), expected);
            // The corners start inside out, so the first record replaces all six values.
            XVVector3T<double> lo(1e9, 1e9, 1e9), hi(-1e9, -1e9, -1e9);
            for (const auto& r : records) {
                lo = {std::min(lo.x, r.position.x), std::min(lo.y, r.position.y), std::min(lo.z, r.position.z)};
                hi = {std::max(hi.x, r.position.x), std::max(hi.y, r.position.y), std::max(hi.z, r.position.z)};
            }
            // Two results are held against the known corners: the extent of the records read back
            // from disk, and the bound the processor reported in the status. A bound that was not
            // updated with the points would fail although the records are right.
            for (const auto& [got, want] : {std::pair{lo, c.lo}, std::pair{hi, c.hi}, std::pair{s.bound.getMin(), c.lo},
                                            std::pair{s.bound.getMax(), c.hi}}) {
                EXPECT_NEAR(got.x, want.x, 5e-4);
                EXPECT_NEAR(got.y, want.y, 5e-4);
                EXPECT_NEAR(got.z, want.z, 5e-4);
            }
        }
    }
}

TEST(E57Staging, GriddedScanIsStagedWithItsGridAndRangeImage)
{
    using E57::TestSupport::GridValues;
    // 12 rows by 36 columns make 432 points, and the count below expects all of them to be staged.
    constexpr int64_t rows = 12, cols = 36;
    E57TestFolder folder;
    TestFile file;
    file.scans.push_back(E57::TestSupport::makeGriddedSphericalScan("{grid}", rows, cols));
    file.scans.back().name = "grid";
    const std::wstring path = folder.write("grid.e57", file);
    E57FileManager::instance().addParentFile(path);
    ASSERT_TRUE(E57FileManager::instance().isStructured(path, L"grid"));

    StagingRun run = prepare(folder, path, L"grid");
    // prepare switched these off; grid limits and the range image are what this case is about, so
    // they are switched on before the scan is handed over.
    run.scan.isStructured = true;
    run.scan.createRangeImage = true;
    run.scan.processRangeImage = false;
    E57StructuredDataSource source(path, L"grid");
    StructuredDataSourceProcessor<StructuredOctreeImportPoint> processor(source, L"grid");
    processor.setImportData(run.status);
    processor.setInput(run.scan);
    ASSERT_EQ(processor.processScan(), IXVUserDataSource::ErrorNone);

    const ImportStatusData& s = *run.status;
    EXPECT_EQ(s.pointCount, uint64_t(rows * cols));
    EXPECT_EQ(s.gridWidth, cols);
    EXPECT_EQ(s.gridHeight, rows);
    // The reported limits lie 1e-6 outside the outermost columns and rows. The 1e-9 tolerance is
    // finer than that margin, so a missing or doubled margin fails.
    EXPECT_NEAR(s.azimuthMax, GridValues::azimuth(cols - 1, cols) + 1e-6, 1e-9);
    EXPECT_NEAR(s.azimuthMin, GridValues::azimuth(0, cols) - 1e-6, 1e-9);
    // Elevations are expected after a pass through float. For an angle just below 1 that rounding
    // can move the value by about 3e-8, more than the tolerance, so the expected value has to be
    // rounded in the same way.
    EXPECT_NEAR(s.elevationMax, double(float(GridValues::elevation(rows - 1, rows))) + 1e-6, 1e-9);
    EXPECT_NEAR(s.elevationMin, double(float(GridValues::elevation(0, rows))) - 1e-6, 1e-9);
    EXPECT_TRUE(s.scanFormat.hasColor());
    EXPECT_TRUE(s.scanFormat.hasIntensity());
    EXPECT_TRUE(std::filesystem::exists(folder.path() / "out" / "grid.xvc"));
}

TEST(E57Staging, BrokenFixturesEndWithAFailureStatus)
{
    struct Case {
        const char* file;
        const wchar_t* subScan; // for the point source; the processor reads the file as a whole
        // The status is what the run leaves in the shared record, the result is what processScan
        // returns. They are listed separately because one result can go with different statuses:
        // ErrorInternal comes with StatusFailed for one file and StatusImportFailed for another.
        XVCode sourceStatus;
        IXVUserDataSource::ErrorCode sourceResult;
        XVCode processorStatus;
        IXVUserDataSource::ErrorCode processorResult;
    };
    const Case cases[] = {
        // Not registered (unreadable): the source cannot open; the processor cannot read it.
        {"bad-crc.e57", L"bad-crc", StatusFailed, IXVUserDataSource::ErrorInternal, StatusFailed,
         IXVUserDataSource::ErrorInternal},
        // The binary section is damaged: the source's reader throws; the header claims no points.
        {"InvalidCVHeader.e57", L"InvalidCVHeader", StatusImportFailed, IXVUserDataSource::ErrorInternal,
         StatusEmptyScan, IXVUserDataSource::ErrorNoPoints},
        {"ZeroPoints.e57", nullptr, StatusEmptyScan, IXVUserDataSource::ErrorNoPoints, StatusEmptyScan,
         IXVUserDataSource::ErrorNoPoints},
        {"empty.e57", L"empty", StatusFailed, IXVUserDataSource::ErrorInternal, StatusEmptyScan,
         IXVUserDataSource::ErrorNoPoints},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::wstring path = e57Fixture(c.file);
        E57FileManager::instance().addParentFile(path);
        // Where no name is given, the manager's first sub-scan is used. at(0) throws when the file
        // was not registered, which ends the test instead of running it with a made-up name.
        std::wstring subScan = c.subScan ? c.subScan : E57FileManager::instance().getSubFiles(path).at(0);
        {
            E57TestFolder folder;
            StagingRun run = prepare(folder, path, subScan);
            // Starts the record in the running state, so the status checked afterwards must have
            // been set by the run itself.
            run.status->status = StatusImporting;
            E57UnstructuredDataSource source(path, subScan);
            DataSourceProcessor<BasicOctreeImportPoint> processor(source, subScan, true);
            processor.setImportData(run.status);
            processor.setInput(run.scan);
            EXPECT_EQ(processor.processScan(), c.sourceResult);
            EXPECT_EQ(XVCode(run.status->status), c.sourceStatus);
            // An exception ends the import stage without the finished mark.
            EXPECT_EQ(bool(run.status->importFinished), c.sourceStatus != StatusImportFailed);
        }
        {
            E57TestFolder folder;
            StagingRun run = prepare(folder, path, subScan);
            run.status->status = StatusImporting;
            E57PointCloudProcessor processor;
            EXPECT_EQ(processWithE57Processor(run, processor), c.processorResult);
            EXPECT_EQ(XVCode(run.status->status), c.processorStatus);
            // A failed run must not list point files, or a later stage could pick up incomplete
            // data.
            EXPECT_TRUE(run.status->tempPointFiles.empty());
        }
    }
}

TEST(E57PointCloudProcessor, GroupsScansByOriginAndKeepsEveryGroupsFiles)
{
    // Three scans, the first and the third at one origin (within 1e-5); the second scan is
    // turned 90 degrees about z.
    const double h = std::sqrt(0.5);
    TestFile file;
    file.scans.push_back(cartesianScan("{a}", {1.0, 2.0}, {0.0, 0.0}, {0.0, 0.0}));
    file.scans.back().pose = std::array<double, 7>{1, 0, 0, 0, 0, 0, 0};
    file.scans.push_back(cartesianScan("{b}", {1.0, 3.0, 4.0}, {0.0, 0.0, 0.0}, {0.0, 0.0, 0.0}));
    // A pose is a quaternion (w, x, y, z) followed by a translation. w = z = sqrt(0.5) are the
    // cosine and sine of 45 degrees, half the turn, which gives 90 degrees about z; the origin
    // moves to (5, 0, 0).
    file.scans.back().pose = std::array<double, 7>{h, 0, 0, h, 5, 0, 0};
    file.scans.push_back(cartesianScan("{c}", {7.0}, {7.0}, {7.0}));
    file.scans.back().pose = std::array<double, 7>{1, 0, 0, 0, 0.000005, 0, 0};
    E57TestFolder folder;
    const std::wstring path = folder.write("three.e57", file);
    StagingRun run = prepare(folder, path, L"site");
    E57PointCloudProcessor processor;
    ASSERT_EQ(processWithE57Processor(run, processor), IXVUserDataSource::ErrorNone);

    // Groups hold zero-based scan indices and appear in the order in which their origins are first
    // met, so the third scan joins the first although another lies between them.
    EXPECT_EQ(processor.getOriginGroups(), (std::vector<std::vector<int>>{{0, 2}, {1}}));
    const auto& groups = processor.getOriginGroupResults();
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].scanIndices, (std::vector<int>{0, 2}));
    EXPECT_EQ(groups[0].pointCount, 3u);
    EXPECT_EQ(groups[1].pointCount, 3u);
    const std::wstring out = toWString((folder.path() / "out").string());
    // Output names count the groups from 1, while the scan indices count from 0.
    EXPECT_EQ(groups[0].outputFileName, out + L"/site_1.xvs");
    EXPECT_EQ(groups[1].outputFileName, out + L"/site_2.xvs");

    // Each group's files are its own: nothing of the first group was overwritten.
    ASSERT_EQ(groups[0].tempPointFiles.size(), 1u);
    ASSERT_EQ(groups[1].tempPointFiles.size(), 1u);
    EXPECT_NE(groups[0].tempPointFiles[0], groups[1].tempPointFiles[0]);
    const auto first = readStaged(groups[0].tempPointFiles);
    // Two points of the first scan are followed by the single point of the third, which is why
    // index 2 is checked for (7, 7, 7).
    ASSERT_EQ(first.size(), 3u);
    EXPECT_EQ(first[0].position, XVVector3T<double>(1, 0, 0));
    EXPECT_EQ(first[2].position, XVVector3T<double>(7, 7, 7)); // translation not applied
    const auto second = readStaged(groups[1].tempPointFiles);
    ASSERT_EQ(second.size(), 3u);
    // The point (3, 0, 0) turned by 90 degrees about z is (0, 3, 0); had the translation been
    // added, x would be 5.
    EXPECT_NEAR(second[1].position.x, 0.0, 1e-12); // rotated, not translated
    EXPECT_NEAR(second[1].position.y, 3.0, 1e-12);

    // The status record describes the last group.
    EXPECT_EQ(run.status->tempPointFiles, groups[1].tempPointFiles);
    EXPECT_EQ(run.status->tempPointFileCount, 1u);
    EXPECT_EQ(run.status->pointCount, 3u);
    EXPECT_EQ(run.status->translation[0], 5.0);
    // The group suffixes go into the output names alone; the input keeps the scan name it was
    // given.
    EXPECT_EQ(processor.getInput().scanName, L"site");
}

TEST(E57PointCloudProcessor, StagesPositionsColourAndIntensityAsTheScanDescribesThem)
{
    struct Case {
        const char* what;
        TestScan scan;
        XVVector3T<double> position;
        XVVector4T<unsigned char> colour;
        float intensity;
        bool rangeFilter;
    };
    // Both helpers take the scan by value and return the changed copy, so the shared base scan
    // stays as it is for the other cases.
    auto withIntensity = [](TestScan s, double lo, double hi, double v) {
        s.intensityLimits = std::array<double, 2>{lo, hi};
        s.fields.push_back(TestField::real("intensity", false, {v}));
        return s;
    };
    auto withColour = [](TestScan s, std::array<double, 6> limits, int64_t r, int64_t g, int64_t b) {
        s.colorLimits = limits;
        // The field range 0..1023 is deliberately wider than the colour limits in the table.
        // Scaling goes by the limits: 255 with limits 0..255 stays 255, whereas by the field range
        // it would come out near 63.
        s.fields.push_back(TestField::integer("colorRed", 0, 1023, {r}));
        s.fields.push_back(TestField::integer("colorGreen", 0, 1023, {g}));
        s.fields.push_back(TestField::integer("colorBlue", 0, 1023, {b}));
        return s;
    };
    const TestScan one = cartesianScan("{p}", {1.0}, {2.0}, {3.0});
    TestScan spherical;
    // Range 2 with both angles zero lies on the x axis, so the expected position is (2, 0, 0).
    spherical.fields = {TestField::real("sphericalRange", false, {2.0}),
                        TestField::real("sphericalAzimuth", false, {0.0}),
                        TestField::real("sphericalElevation", false, {0.0})};
    TestScan vendor = one;
    vendor.sensorVendor = "maker";
    TestScan posed = one;
    posed.pose = std::array<double, 7>{1, 0, 0, 0, 10, 20, 30};
    // Intensity is scaled from its limits to 0..255, clamped and cut to a whole number: 0.5 gives
    // 127.5 and so 127, 1024 of 2047 gives 127.56 and so 127, 4000 of 2047 stops at 255, and equal
    // limits give 0. Without an intensity field the mean of the scaled colours is used: (255 + 0 +
    // 0) / 3 = 85. In the second colour case red 300 is clamped to 255, green 511 of 511 is 255
    // and blue with equal limits is 0, so the mean is 170.
    const Case cases[] = {
        {"unit intensity", withIntensity(one, 0, 1, 0.5), {1, 2, 3}, {0, 0, 0, 0}, 127.0f, false},
        {"wide intensity", withIntensity(one, 0, 2047, 1024), {1, 2, 3}, {0, 0, 0, 0}, 127.0f, false},
        {"intensity past its limits", withIntensity(one, 0, 2047, 4000), {1, 2, 3}, {0, 0, 0, 0}, 255.0f, false},
        {"flat intensity", withIntensity(one, 5, 5, 5), {1, 2, 3}, {0, 0, 0, 0}, 0.0f, false},
        {"grey from colour",
         withColour(one, {0, 255, 0, 255, 0, 255}, 255, 0, 0),
         {1, 2, 3},
         {255, 0, 0, 0},
         85.0f,
         false},
        {"colour past its limits",
         withColour(one, {0, 255, 0, 511, 9, 9}, 300, 511, 9),
         {1, 2, 3},
         {255, 255, 0, 0},
         170.0f,
         false},
        {"spherical", spherical, {2, 0, 0}, {0, 0, 0, 0}, 0.0f, false},
        {"sensor vendor", vendor, {1, 2, 3}, {0, 0, 0, 0}, 0.0f, true},
        {"pose translation", posed, {1, 2, 3}, {0, 0, 0, 0}, 0.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        E57TestFolder folder;
        const std::wstring path = folder.write("one.e57", TestFile{"{f}", "", {c.scan}, std::nullopt});
        StagingRun run = prepare(folder, path, L"one");
        E57PointCloudProcessor processor;
        processor.setImportData(run.status);
        processor.setInput(run.scan);
        std::wstring message;
        ASSERT_EQ(processor.preParse(message), IXVUserDataSource::ErrorNone);
        // The two passes are called directly instead of through processScan, so the test has to
        // create the temporary directory before points are written to it.
        std::filesystem::create_directories(folder.path() / "tmp");
        ASSERT_EQ(processor.parsePoints(message), IXVUserDataSource::ErrorNone);
        EXPECT_TRUE(message.empty());
        const auto records = readStaged(run.status->tempPointFiles);
        ASSERT_EQ(records.size(), 1u);
        EXPECT_NEAR(records[0].position.x, c.position.x, 1e-12);
        EXPECT_NEAR(records[0].position.y, c.position.y, 1e-12);
        EXPECT_NEAR(records[0].position.z, c.position.z, 1e-12);
        EXPECT_EQ(records[0].color, c.colour);
        // Exact comparison is possible because the stored intensities are whole numbers, which
        // float represents without error.
        EXPECT_EQ(records[0].intensity, c.intensity);
        EXPECT_EQ(run.status->applyRangeFilter, c.rangeFilter);
        const XVVector3T<double> t(run.status->translation[0], run.status->translation[1], run.status->translation[2]);
        // A pose in this table carries the translation (10, 20, 30). It belongs in the status,
        // while the staged position stays at (1, 2, 3).
        EXPECT_EQ(t, c.scan.pose ? XVVector3T<double>(10, 20, 30) : XVVector3T<double>(0, 0, 0));
    }
}

TEST(E57PointCloudProcessor, CancelWriteFailureAndForgedSizesEndThePass)
{
    E57TestFolder folder;
    TestScan good = cartesianScan("{g}", {1.0, 2.0, 3.0}, {0.0, 0.0, 0.0}, {0.0, 0.0, 0.0});
    const std::wstring path = folder.write("good.e57", TestFile{"{f}", "", {good}, std::nullopt});
    {
        StagingRun run = prepare(folder, path, L"good");
        E57PointCloudProcessor processor;
        processor.setImportData(run.status);
        processor.setInput(run.scan);
        // Set before the first pass: preParse still succeeds, and it is parsePoints that notices
        // the request, names itself in the message and sets the status.
        processor.setCancelled(true);
        std::wstring message;
        ASSERT_EQ(processor.preParse(message), IXVUserDataSource::ErrorNone);
        std::filesystem::create_directories(folder.path() / "tmp");
        EXPECT_EQ(processor.parsePoints(message), IXVUserDataSource::ErrorCancelled);
        EXPECT_EQ(message, L"E57PointCloudProcessor::parsePoints() --> Cancelled");
        EXPECT_EQ(XVCode(run.status->status), StatusCancelled);
    }
    {
        // The temporary "folder" is a file: the last points cannot be written, and that is
        // a failure, not a silent loss.
        StagingRun run = prepare(folder, path, L"good");
        // Reuses the scan file itself as the directory, so that a path below it cannot be opened
        // for writing.
        run.status->tempFolder = toWString((folder.path() / "good.e57").string());
        run.status->status = StatusImporting;
        E57PointCloudProcessor processor;
        EXPECT_EQ(processWithE57Processor(run, processor), IXVUserDataSource::ErrorInternal);
        EXPECT_EQ(XVCode(run.status->status), StatusParseFailed);
    }
    {
        TestScan forged = good;
        // The header now claims 2^40 records, about 1.1e12, for a scan that holds three. The run
        // must end with a parse failure and not act on that number.
        forged.recordCountOverride = uint64_t(1) << 40;
        const std::wstring forgedPath = folder.write("forged.e57", TestFile{"{f}", "", {forged}, std::nullopt});
        StagingRun run = prepare(folder, forgedPath, L"forged");
        run.status->status = StatusImporting;
        E57PointCloudProcessor processor;
        EXPECT_EQ(processWithE57Processor(run, processor), IXVUserDataSource::ErrorInternal);
        EXPECT_EQ(XVCode(run.status->status), StatusParseFailed);
    }
}

// The range is 300 for readable, unreadable and absent files alike. The scanner name is the part
// that varies: it is emptied for the first file and keeps its old text for the other three, so a
// caller should not rely on it being reset.
TEST(E57PointCloudProcessor, MaximumRangeIsFixed)
{
    struct Case {
        std::wstring file;
        bool cleared;
    };
    const Case cases[] = {
        {e57Fixture("bunnyDouble.e57"), true},
        {e57Fixture("empty.e57"), false},
        {e57Fixture("bad-crc.e57"), false},
        {L"/no/such/file.e57", false},
    };
    for (const Case& c : cases) {
        std::wstring file = c.file;
        // A starting text that is not empty makes a cleared name distinguishable from an untouched
        // one.
        std::wstring scanner = L"before";
        EXPECT_EQ(E57PointCloudProcessor::getMaxRange(file, scanner), 300.0);
        EXPECT_EQ(scanner, c.cleared ? L"" : L"before");
    }
}

} // namespace
} // namespace Velmora::Oravex::ImportExport
