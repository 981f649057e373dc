// The import stage of one scan: its order, its outcomes and the range-image stage.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "import/processing/AsciiPointCloudProcessor.h"
#include "import/processing/DataSourceProcessor.h"
#include "import/processing/RangeImageIndexFiles.h"
#include "import/processing/StructuredDataSourceProcessor.h"
#include "import/processing/TempFilePointCloudProcessor.h"
#include "platform/analytics/XVAnalytics.h"
#include "rangeimage/reader/SphericalScanReader.h"
#include "tests/support/processing/ProcessingTestSupport.h"

namespace {

using namespace proctest;
using namespace Velmora::Oravex::ImportExport;
using ErrorCode = PointCloudProcessor::ErrorCode;
using Foundation::XVCode;

// Leaves every field but the name at its default, so a test spells out just the settings its case
// depends on.
ScanImportData scanNamed(const std::wstring& name)
{
    ScanImportData scan;
    scan.scanName = name;
    return scan;
}

// Causes one fault per case and checks the return code and the status separately, because one code
// can go with different statuses: ErrorInternal comes with StatusFailed when the source does not
// open, but with StatusParseFailed when the temporary folder cannot be made.
TEST(ProcessScan, OutcomeByCause)
{
    enum class Cause { Success, EmptySource, OpenFails, ParseFails, CloseFails, TempFolderBlocked };
    struct Case {
        Cause cause;
        ErrorCode result;
        XVCode status;
    };
    const std::vector<Case> cases = {
        {Cause::Success, ErrorCode::ErrorNone, Foundation::StatusImporting},
        {Cause::EmptySource, ErrorCode::ErrorNoPoints, Foundation::StatusEmptyScan},
        {Cause::OpenFails, ErrorCode::ErrorInternal, Foundation::StatusFailed},
        {Cause::ParseFails, ErrorCode::ErrorParse, Foundation::StatusParseFailed},
        {Cause::CloseFails, ErrorCode::ErrorFile, Foundation::StatusImportFailed},
        {Cause::TempFolderBlocked, ErrorCode::ErrorInternal, Foundation::StatusParseFailed},
    };
    for (const Case& c : cases) {
        // Failure messages show the cause as its position in the enum: 0 is Success, 3 is
        // ParseFails, 5 is TempFolderBlocked.
        const int label = static_cast<int>(c.cause);
        TempFolder dir;
        // With 20 points in the source, failAfter = 3 falls inside the pass, so ParseFails hits a
        // scan that has already begun to deliver points.
        GeneratedSource source(c.cause == Cause::EmptySource ? 0 : 20, linePoint);
        source.openFails = c.cause == Cause::OpenFails;
        source.closeFails = c.cause == Cause::CloseFails;
        if (c.cause == Cause::ParseFails)
            source.failAfter = 3;
        DataSourceProcessor<BasicOctreeImportPoint> processor(source, L"S", false);
        const auto status = makeStatus(dir);
        if (c.cause == Cause::TempFolderBlocked) {
            // A regular file takes the place of the parent folder. No directory can be created
            // beneath a file, so making the temporary folder fails on any file system and under
            // any user rights.
            writeText(dir / "blocker", "x");
            status->tempFolder = (dir / "blocker" / "temp").wstring();
        }
        processor.setImportData(status);
        ScanImportData scan = scanNamed(L"S");
        scan.createIndexedScan = false;
        processor.setInput(scan);
        // A fresh updater for each case keeps the stage reached by the previous case out of the
        // check below.
        ProgressRig rig;
        processor.setConvertProgressUpdater(&rig.updater);

        EXPECT_EQ(processor.processScan(), c.result) << label;
        EXPECT_EQ(status->status.load(), c.status) << label;
        // The finished flag is set on failure as well as on success, so it tells that the stage
        // has ended and not that it went well; the status carries the outcome.
        EXPECT_TRUE(status->importFinished.load()) << label;
        // Without an indexed scan the import stage is the last one, whatever happened.
        EXPECT_EQ(rig.updater.getCurrentStage(), IMPORT_STAGE_COMPLETE) << label;
        // The source is closed once in every case, even when opening it failed, and a close that
        // fails is not tried again.
        EXPECT_EQ(source.closeCalls, 1) << label;
    }
}

// Records the stage each hook runs in.
class StageProbe : public DataSourceProcessor<BasicOctreeImportPoint> {
public:
    // Keeps a reference to the updater, which must outlive the probe. The same updater has to be
    // passed to setConvertProgressUpdater, or the recorded stages would come from an object the
    // processor does not advance.
    StageProbe(Foundation::IXVUserDataSource& source, ConvertProgressUpdater& updater)
        : DataSourceProcessor<BasicOctreeImportPoint>(source, L"S", false), mUpdater(updater)
    {
    }
    // One entry per finished hook, in the order the hooks returned, paired with the stage the
    // updater showed at that moment.
    std::vector<std::pair<std::string, IMPORT_STAGE>> calls;
    // The qualified call turns off virtual dispatch, so the base version runs. An unqualified call
    // would enter this override again without end. The other hooks follow the same pattern.
    ErrorCode preParse(std::wstring& m) override { return record("pre", DataSourceProcessor::preParse(m)); }
    ErrorCode parsePoints(std::wstring& m) override { return record("parse", DataSourceProcessor::parsePoints(m)); }
    ErrorCode generateRangeImage(std::wstring& m) override
    {
        return record("generate", DataSourceProcessor::generateRangeImage(m));
    }
    ErrorCode processRangeImage(std::wstring& m) override
    {
        return record("process", DataSourceProcessor::processRangeImage(m));
    }
    ErrorCode postParse(std::wstring& m) override { return record("post", DataSourceProcessor::postParse(m)); }

private:
    // The base hook is called in the argument list, so it has already returned when the stage is
    // read here. The result passes through unchanged, and a failing hook leaves an entry too.
    ErrorCode record(const char* name, ErrorCode result)
    {
        calls.emplace_back(name, mUpdater.getCurrentStage());
        return result;
    }
    ConvertProgressUpdater& mUpdater;
};

// Runs a scan with no grid and without the structured flag, and expects the stage to pass over
// both range-image hooks.
TEST(ProcessScan, UnstructuredScanWalksStartParseRangeImageAndPostParse)
{
    TempFolder dir;
    GeneratedSource source(10, linePoint);
    source.announced = 10;
    ProgressRig rig;
    StageProbe processor(source, rig.updater);
    const auto status = makeStatus(dir);
    processor.setImportData(status);
    processor.setInput(scanNamed(L"S"));
    processor.setConvertProgressUpdater(&rig.updater);
    ASSERT_EQ(processor.processScan(), ErrorCode::ErrorNone);
    using Call = std::pair<std::string, IMPORT_STAGE>;
    // Comparing the whole list also proves absence: a call of the generate or process hook would
    // add a fourth entry and fail the test.
    EXPECT_EQ(processor.calls, (std::vector<Call>{{"pre", IMPORT_STAGE_START},
                                                  {"parse", IMPORT_STAGE_PARSE_POINTS},
                                                  {"post", IMPORT_STAGE_POST_PARSE}}));
    // The indexed scan is not switched off here, so the updater stays at post-parse.
    // OutcomeByCause switches it off and ends at the complete stage instead.
    EXPECT_EQ(rig.updater.getCurrentStage(), IMPORT_STAGE_POST_PARSE);
    EXPECT_TRUE(status->applyRangeFilter);
    EXPECT_FALSE(fs::exists(dir / "out")) << "an unstructured scan writes no range image";
    EXPECT_GT(processor.getProgress(), 0.0);
}

// The path alone makes this scan structured: the test sets no flag and creates no S.XVC. The
// capital letters in the extension show that its case does not matter.
TEST(ProcessScan, RangeImageInputCountsAsStructuredWithoutTheFlag)
{
    TempFolder dir;
    GeneratedSource source(10, linePoint);
    ProgressRig rig;
    StageProbe processor(source, rig.updater);
    const auto status = makeStatus(dir);
    processor.setImportData(status);
    ScanImportData scan = scanNamed(L"S");
    scan.filePath = (dir / "S.XVC").wstring();
    processor.setInput(scan);
    processor.setConvertProgressUpdater(&rig.updater);
    // Structured, but the source gave no grid: no range image can be made.
    EXPECT_EQ(processor.processScan(), ErrorCode::ErrorNoPoints);
    // Stops the test if a hook is missing, since reading the third entry of a shorter list would
    // be undefined behaviour.
    ASSERT_GE(processor.calls.size(), 3u);
    EXPECT_EQ(processor.calls[2],
              (std::pair<std::string, IMPORT_STAGE>{"generate", IMPORT_STAGE_GENERATE_RANGE_IMAGE}));
    // The same ErrorNoPoints gives StatusEmptyScan in OutcomeByCause, where the source holds no
    // points. Here the source has ten and it is the image that is missing, so the status is
    // StatusFailed.
    EXPECT_EQ(status->status.load(), Foundation::StatusFailed);
}

// Cancels from inside the source's own callback, on the thread that runs the pass, so the cancel
// comes at the same point in every run and needs no timing.
TEST(ProcessScan, CancelDuringThePassEndsCancelled)
{
    TempFolder dir;
    GeneratedSource source(1000, linePoint);
    DataSourceProcessor<BasicOctreeImportPoint> processor(source, L"S", false);
    // Set after the processor is constructed because the callback captures it by reference. The
    // source therefore has to exist first and gets its hook later.
    source.beforePoint = [&](std::uint64_t i) {
        if (i == 5)
            processor.setCancelled(true);
    };
    const auto status = makeStatus(dir);
    processor.setImportData(status);
    processor.setInput(scanNamed(L"S"));
    EXPECT_EQ(processor.processScan(), ErrorCode::ErrorCancelled);
    EXPECT_EQ(status->status.load(), Foundation::StatusCancelled);
    EXPECT_TRUE(status->rangeImageStatus->panoManager.isCleanedUp());

    // The pass itself names the cancel in its message.
    processor.setCancelled(false);
    EXPECT_EQ(status->status.load(), Foundation::StatusCancelled) << "clearing the flag leaves the status";
    // parsePoints is called directly this time, without processScan around it, so the test opens
    // the source itself. The callback is still installed and can raise the flag again during this
    // pass.
    source.open();
    std::wstring message;
    EXPECT_EQ(processor.parsePoints(message), ErrorCode::ErrorCancelled);
    EXPECT_EQ(message, L"DataSourceProcessor::parsePoints() --> Cancelled");
}

// Covers the case where the cancel arrives from a second thread while the pass is running, as
// opposed to a flag raised by the pass's own callback.
TEST(ProcessScan, CancelFromAnotherThreadStopsThePass)
{
    TempFolder dir;
    std::atomic<bool> started{false};
    GeneratedSource source(1'000'000'000, linePoint); // far more than a test could read
    // Marks that the pass has begun. The flag is atomic because the pass writes it while the other
    // thread reads it.
    source.beforePoint = [&](std::uint64_t) { started.store(true); };
    DataSourceProcessor<BasicOctreeImportPoint> processor(source, L"S", false);
    const auto status = makeStatus(dir);
    processor.setImportData(status);
    processor.setInput(scanNamed(L"S"));
    std::thread canceller([&] {
        // Waits for the first point, so that the cancel lands within the pass and not before
        // processScan starts. The loop ends once the source has delivered at least one point.
        while (!started.load())
            std::this_thread::yield();
        processor.setCancelled(true);
    });
    const ErrorCode result = processor.processScan();
    // Joined before any check, because destroying a thread that is still joinable ends the whole
    // program.
    canceller.join();
    EXPECT_EQ(result, ErrorCode::ErrorCancelled);
    EXPECT_EQ(status->status.load(), Foundation::StatusCancelled);
    EXPECT_TRUE(status->importFinished.load());
}

// Without setImportData the working calls return ErrorInternal, while the queries give neutral
// answers: not empty, not bad, an empty box and zero progress.
TEST(ProcessScan, WithoutStatusRecordNothingRuns)
{
    GeneratedSource source(10, linePoint);
    DataSourceProcessor<BasicOctreeImportPoint> processor(source, L"S", false);
    EXPECT_EQ(processor.getImportData(), nullptr);
    std::wstring message;
    EXPECT_EQ(processor.processScan(), ErrorCode::ErrorInternal);
    EXPECT_EQ(processor.parsePoints(message), ErrorCode::ErrorInternal);
    EXPECT_EQ(processor.processRangeImage(message), ErrorCode::ErrorInternal);
    EXPECT_FALSE(processor.isEmptyScan());
    EXPECT_FALSE(processor.isBadBounds());
    EXPECT_TRUE(processor.getBoundingBox().isEmpty());
    // The cancel flag can be set and read with no status record, so it does not depend on that
    // record being there.
    processor.setCancelled(true);
    EXPECT_TRUE(processor.isCancelled());
    EXPECT_EQ(processor.getProgress(), 0.0);
}

// An empty box and a box around a single point count as good. A box is bad once its diagonal is no
// longer a finite number, even if all its corners are finite: a side of 2e300 squares to 4e600,
// beyond the largest double of about 1.8e308.
TEST(ProcessScan, BadBoundsAreOnlyInfiniteOrNaNDiagonals)
{
    using V = Foundation::XVVector3T<double>;
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        Foundation::XVBox box;
        bool bad;
    };
    const std::vector<Case> cases = {
        {Foundation::XVBox(), false},
        {Foundation::XVBox(V{1, 2, 3}, V{1, 2, 3}), false},
        {Foundation::XVBox(V{-1e300, 0, 0}, V{1e300, 0, 0}), true}, // the square overflows
        {Foundation::XVBox(V{0, 0, 0}, V{inf, 0, 0}), true},
        {Foundation::XVBox(V{-5, -5, -5}, V{5, 5, 5}), false},
    };
    for (std::size_t k = 0; k < cases.size(); ++k) {
        TempFilePointCloudProcessor<BasicOctreeImportPoint> processor;
        auto status = std::make_shared<ImportStatusData>();
        // A known starting status makes it visible whether the query below changes it.
        status->status = Foundation::StatusImporting;
        status->bound = cases[k].box;
        processor.setImportData(status);
        // isBadBounds is more than a query: for a bad box it also sets the status to
        // StatusImportFailed. The status check therefore has to come after this call.
        EXPECT_EQ(processor.isBadBounds(), cases[k].bad) << k;
        EXPECT_EQ(status->status.load(), cases[k].bad ? Foundation::StatusImportFailed : Foundation::StatusImporting);
    }
}

// A gridded scan through the whole import stage: staged, turned into a range image, index files
// written beside it and read back.
TEST(ProcessScan, StructuredScanWritesRangeImageAndIndexFilesAndReadsThemBack)
{
    TempFolder dir;
    // 36 columns by 18 rows give 648 points, the number expected below in the status, the summary
    // and the analytics event.
    GridSource source(36, 18);
    StructuredDataSourceProcessor<StructuredOctreeImportPoint> processor(source, L"G");
    const auto status = makeStatus(dir);
    status->isStructured = true;
    processor.setImportData(status);
    ScanImportData scan = scanNamed(L"G");
    scan.rangeImageSetting = 7;
    scan.hasTransform = true;
    // The three components differ, as do those of the translation, so a mixed-up axis would show
    // in the checks of single components below.
    scan.rotation = {0.1, 0.2, 0.3};
    scan.translation = {10, 20, 30};
    scan.scale = {2, 2, 2};
    processor.setInput(scan);
    ProgressRig rig;
    processor.setConvertProgressUpdater(&rig.updater);
    // The recorder is reached through a global function and may hold events from earlier tests,
    // which could otherwise satisfy the search at the end.
    Foundation::getAnalyticsRecorder().clearEvents();

    ASSERT_EQ(processor.processScan(), ErrorCode::ErrorNone);
    EXPECT_EQ(status->gridWidth, 36);
    EXPECT_EQ(status->gridHeight, 18);
    EXPECT_EQ(status->pointRecordSize, 48u);
    EXPECT_TRUE(status->isTerrestrial);

    const fs::path xvc = dir / "out" / "G.xvc";
    ASSERT_TRUE(fs::exists(xvc));
    EXPECT_EQ(Data::SphericalScanReader::validateFile(Foundation::XVString(xvc.wstring())), 0);
    EXPECT_EQ(status->rangeImageStatus->panoManager.getRangeImagePath(), xvc.wstring());
    EXPECT_EQ(status->pointCount, 36u * 18u);
    EXPECT_GT(status->orientedBound.volume(), 0.0);

    // The staged file was read by the range image and deleted; the list still names it.
    ASSERT_EQ(status->tempPointFiles.size(), 1u);
    EXPECT_FALSE(fs::exists(status->tempPointFiles[0]));

    // Scan summary, read by its layout.
    const auto summary = readBytes(dir / "out" / "G_inter18_0.temp16");
    // The fixed offsets below reach up to byte 154, so a shorter file has to stop the test here.
    ASSERT_EQ(summary.size(), 155u);
    EXPECT_EQ(summary[0], 1); // intensity
    float minI = 0, maxI = 0;
    // The fields are packed without padding, so a float can start at byte 1. Copying the bytes
    // avoids reading through a misaligned pointer.
    std::memcpy(&minI, &summary[1], 4);
    std::memcpy(&maxI, &summary[5], 4);
    EXPECT_EQ(minI, 0.5f);
    EXPECT_EQ(maxI, 0.5f);
    std::uint64_t count = 0;
    // The count fills bytes 57 to 64; the width follows at 65, the height at 69 and the azimuth
    // limit at 73.
    std::memcpy(&count, &summary[57], 8);
    EXPECT_EQ(count, 36u * 18u);
    std::int32_t width = 0, height = 0;
    std::memcpy(&width, &summary[65], 4);
    std::memcpy(&height, &summary[69], 4);
    EXPECT_EQ(width, 36);
    EXPECT_EQ(height, 18);
    double azMax = 0;
    std::memcpy(&azMax, &summary[73], 8);
    EXPECT_DOUBLE_EQ(azMax, 3.14159265358979323846);
    double minX = 0;
    std::memcpy(&minX, &summary[9], 8);
    EXPECT_EQ(minX, status->bound.getMin().x);
    EXPECT_EQ(summary[153], 1); // colour
    EXPECT_EQ(summary[154], 1);

    // Temporary-file list: count line, then the paths.
    std::ifstream list(dir / "out" / "G_inter29_0.temp27");
    std::string line;
    ASSERT_TRUE(std::getline(list, line));
    EXPECT_EQ(line, "1");
    ASSERT_TRUE(std::getline(list, line));
    EXPECT_EQ(Foundation::XVString(line).getWString(), status->tempPointFiles[0]);

    // Read back: the side files are named inside the temporary folder.
    EXPECT_EQ(status->panoramaTempPath, (dir / "temp" / "G.temp08").wstring());
    EXPECT_EQ(status->rangeImageStatus->statusFilePath, (dir / "temp" / "G.temp10").wstring());
    EXPECT_EQ(status->rangeImageStatus->rangeImageSetting, 7);
    EXPECT_TRUE(status->scanFormat.hasColor());
    // The scan record's transform is the scan's, also in the summary.
    EXPECT_EQ(status->rotation[1], 0.2);
    EXPECT_EQ(status->translation[2], 30.0);
    EXPECT_EQ(status->scale[0], 2.0);
    double rotationY = 0;
    std::memcpy(&rotationY, &summary[137], 8);
    EXPECT_EQ(rotationY, 0.2);

    // The checks sit inside a loop that skips events without a hasColor property, so with no
    // matching event they would all be passed over. This flag makes that a failure.
    bool sawEvent = false;
    for (const auto& event : Foundation::getAnalyticsRecorder().getEvents()) {
        if (event.kind != Foundation::XVAnalyticsEventKind::Properties)
            continue;
        const auto hasColor = event.properties.find(Foundation::XVString(L"hasColor"));
        if (hasColor == event.properties.end())
            continue;
        sawEvent = true;
        EXPECT_EQ(hasColor->second, Foundation::XVString(L"1"));
        EXPECT_EQ(event.properties.at(Foundation::XVString(L"width")), Foundation::XVString(L"36"));
        EXPECT_EQ(event.properties.at(Foundation::XVString(L"pointCount")), Foundation::XVString(L"648"));
        EXPECT_EQ(event.properties.at(Foundation::XVString(L"minIntensity")), Foundation::XVString(L"0.500000"));
        const std::wstring bounds = event.properties.at(Foundation::XVString(L"bounds")).getWString();
        EXPECT_EQ(bounds.substr(0, 3), L"{ (");
        // Two corners of three coordinates have two commas each, and one more stands between the
        // corners: 2 + 2 + 1 = 5.
        EXPECT_EQ(std::count(bounds.begin(), bounds.end(), L','), 5);
    }
    EXPECT_TRUE(sawEvent);
    EXPECT_GE(rig.updater.getCurrentStage(), IMPORT_STAGE_POST_PARSE);
}

TEST(ProcessScan, StructuredScanWithoutRangeImageWritesNothing)
{
    // The read-back is off in both rounds, so the scan summary found in the second round comes
    // from making the image and not from reading it back.
    for (const bool createRangeImage : {false, true}) {
        TempFolder dir;
        GridSource source(36, 18);
        StructuredDataSourceProcessor<StructuredOctreeImportPoint> processor(source, L"G");
        const auto status = makeStatus(dir);
        status->isStructured = true;
        processor.setImportData(status);
        ScanImportData scan = scanNamed(L"G");
        scan.createRangeImage = createRangeImage;
        scan.processRangeImage = false;
        processor.setInput(scan);
        ASSERT_EQ(processor.processScan(), ErrorCode::ErrorNone);
        EXPECT_EQ(fs::exists(dir / "out" / "G.xvc"), createRangeImage);
        EXPECT_EQ(fs::exists(dir / "out" / "G_inter18_0.temp16"), createRangeImage);
        // Without the read-back the side-file paths stay unset.
        EXPECT_TRUE(status->panoramaTempPath.empty());
    }
}

TEST(ProcessScan, RangeImageStageFailures)
{
    // Grid unknown: nothing generated.
    {
        TempFolder dir;
        TempFilePointCloudProcessor<BasicOctreeImportPoint> processor;
        const auto status = makeStatus(dir);
        processor.setImportData(status);
        processor.setInput(scanNamed(L"S"));
        std::wstring message;
        EXPECT_EQ(processor.generateRangeImage(message), ErrorCode::ErrorNoPoints);
        EXPECT_EQ(message, L"PointCloudIndexer::generateRangeImage() No Image generated");
        // The same processor, still without a grid, now reports the cancel instead of the missing
        // points, so the cancel takes precedence over the grid check.
        processor.setCancelled(true);
        EXPECT_EQ(processor.generateRangeImage(message), ErrorCode::ErrorCancelled);
    }
    // A grid but no staged points: the generated file is no valid range image.
    {
        TempFolder dir;
        TempFilePointCloudProcessor<BasicOctreeImportPoint> processor;
        const auto status = makeStatus(dir);
        // The range-image step is called on its own here, without the stages before it, so the
        // test makes the output folder itself.
        fs::create_directories(status->outputFolder);
        status->gridWidth = 10;
        status->gridHeight = 5;
        status->azimuthMax = 3.0;
        status->azimuthMin = -3.0;
        status->elevationMax = 1.5;
        status->elevationMin = -1.5;
        processor.setImportData(status);
        processor.setInput(scanNamed(L"S"));
        std::wstring message;
        EXPECT_EQ(processor.generateRangeImage(message), ErrorCode::ErrorParse);
        EXPECT_EQ(message, L"PointCloudIndexer::generateRangeImage() Fail to generate range image");
        EXPECT_EQ(status->status.load(), Foundation::StatusInvalidRangeImage);
        // The rejected image is not left in the output folder, where a later step could take it
        // for a finished one.
        EXPECT_FALSE(fs::exists(dir / "out" / "S.xvc"));
    }
}

// Writes a valid summary, cuts it to the length of the case and puts a list file beside it, then
// checks what the read-back takes from the two.
TEST(ProcessScan, IndexFilesReadBackCases)
{
    struct Case {
        // 155 is the full length, so cutting to it changes nothing; 100 ends the file partway
        // through its fields, and 0 stands for no summary file at all.
        std::size_t summaryBytes;
        std::string list;
        ErrorCode result;
        // The list is read even when the summary is too short: the 100-byte case fails with
        // ErrorParse and still yields its one path.
        std::vector<std::wstring> files;
    };
    // The count line acts as an upper limit on the paths taken. A count of 2 takes both lines, a
    // blank or negative count takes none, and 1000000000 takes the single line that is there.
    const std::vector<Case> cases = {
        {155, "2\n/t/a.temp05\n/t/b.temp05\n", ErrorCode::ErrorNone, {L"/t/a.temp05", L"/t/b.temp05"}},
        {155, "\n/t/a.temp05\n", ErrorCode::ErrorNone, {}},
        {155, "2\r\n/t/a.temp05\r\n/t/b.temp05\r\n", ErrorCode::ErrorNone, {L"/t/a.temp05", L"/t/b.temp05"}},
        // A damaged count never invents entries past the end of the list.
        {155, "1000000000\n/t/a.temp05\n", ErrorCode::ErrorNone, {L"/t/a.temp05"}},
        {155, "-3\n/t/a.temp05\n", ErrorCode::ErrorNone, {}},
        {155, "1\n/t/" + std::string(1000, 'x') + "\n", ErrorCode::ErrorNone, {L"/t/" + std::wstring(1000, L'x')}},
        {100, "1\n/t/a.temp05\n", ErrorCode::ErrorParse, {L"/t/a.temp05"}},
        {0, "", ErrorCode::ErrorParse, {}},
    };
    for (std::size_t k = 0; k < cases.size(); ++k) {
        TempFolder dir;
        fs::create_directories(dir / "out");
        // These values are what the read-back should bring into the other record, which starts
        // with a different scan format so that a skipped field would be noticed.
        ImportStatusData written;
        written.pointCount = 12345;
        written.gridWidth = 40;
        written.scanFormat = Foundation::XVScanFormat(true, false, false);
        written.normalizeIntensity = false;
        written.translation[2] = 9.5;
        const std::wstring summaryPath = RangeImageIndexFiles::scanSummaryFileName((dir / "out").wstring(), L"S");
        ASSERT_TRUE(RangeImageIndexFiles::writeScanSummary(summaryPath, written));
        if (cases[k].summaryBytes == 0)
            fs::remove(summaryPath);
        else
            fs::resize_file(summaryPath, cases[k].summaryBytes);
        writeText(dir / "out" / "S_inter29_0.temp27", cases[k].list);

        TempFilePointCloudProcessor<BasicOctreeImportPoint> processor;
        const auto status = makeStatus(dir);
        status->scanFormat = Foundation::XVScanFormat(false, false, true);
        // A leftover entry that has to be gone afterwards in every case, including the one where
        // the list is empty and the summary is missing.
        status->tempPointFiles = {L"old"};
        processor.setImportData(status);
        processor.setInput(scanNamed(L"S"));
        std::wstring message;
        EXPECT_EQ(processor.processRangeImage(message), cases[k].result) << k;
        EXPECT_EQ(status->tempPointFiles, cases[k].files) << k;
        // The stored count follows the paths actually read and not the number in the file: a
        // declared 1000000000 with one path gives 1.
        EXPECT_EQ(status->tempPointFileCount, cases[k].files.size()) << k;
        // The point count ends at byte 65 (57 + 8), so it is complete in the 100-byte file too,
        // although that case ends in an error.
        if (cases[k].summaryBytes >= 65) {
            EXPECT_EQ(status->pointCount, 12345u) << k << ": fields before the end are read";
            EXPECT_FALSE(status->normalizeIntensity) << k;
        }
        if (cases[k].result == ErrorCode::ErrorNone) {
            EXPECT_EQ(status->gridWidth, 40) << k;
            EXPECT_EQ(status->translation[2], 9.5) << k;
            EXPECT_TRUE(status->scanFormat.hasColor()) << k;
            EXPECT_FALSE(status->scanFormat.hasIntensity()) << k;
        } else {
            EXPECT_EQ(status->status.load(), Foundation::StatusImportFailed) << k;
        }
    }
}

TEST(ProcessScan, RawStructuredProcessorTakesGridAndBoundsWithoutStaging)
{
    TempFolder dir;
    GridSource source(36, 18);
    RawStructuredDataSourceProcessor<StructuredOctreeImportPoint> processor(source, L"G");
    const auto status = makeStatus(dir);
    // A value set beforehand that has to survive: this processor takes over the grid and the
    // bounds but counts no points, so 77 is still there after the call.
    status->pointCount = 77;
    processor.setImportData(status);
    std::wstring message;
    EXPECT_EQ(processor.parsePoints(message), ErrorCode::ErrorNone);
    EXPECT_EQ(status->pointCount, 77u);
    EXPECT_EQ(status->gridWidth, 36);
    EXPECT_EQ(status->gridHeight, 18);
    EXPECT_TRUE(status->bound.isEmpty()); // the source's default bound
    EXPECT_TRUE(status->tempPointFiles.empty());
    EXPECT_EQ(status->scanSourceType, 134);
}

TEST(ProcessScan, TextProcessorStagesItsOwnSource)
{
    struct Case {
        std::string content; // empty: no file
        ErrorCode result;
        std::uint64_t points;
    };
    const std::vector<Case> cases = {
        {"x y z i\n1 2 3 40\n4 5 6 50\n", ErrorCode::ErrorNone, 2},
        {"just a header\n", ErrorCode::ErrorNoPoints, 0},
        {"", ErrorCode::ErrorInternal, 0}, // a file that cannot be opened is no empty scan
    };
    for (std::size_t k = 0; k < cases.size(); ++k) {
        TempFolder dir;
        // Empty content means that no file is created, which tests a failed open. A file without
        // usable lines is the separate case before it, with ErrorNoPoints.
        if (!cases[k].content.empty())
            writeText(dir / "a.xyz", cases[k].content);
        TextScanProperties properties;
        properties.separators = L" ";
        properties.columns = {0, 1, 2, 3};
        AsciiPointCloudProcessor processor(properties);
        const auto status = makeStatus(dir);
        // parsePoints is called directly, so the folder for the staged file is made here
        // beforehand.
        fs::create_directories(status->tempFolder);
        processor.setImportData(status);
        ScanImportData scan = scanNamed(L"A");
        scan.filePath = (dir / "a.xyz").wstring();
        processor.setInput(scan);
        std::wstring message;
        EXPECT_EQ(processor.parsePoints(message), cases[k].result) << k;
        EXPECT_EQ(status->pointCount, cases[k].points) << k;
        EXPECT_EQ(status->scanSourceType, 2);
        if (cases[k].points > 0) {
            EXPECT_EQ(status->minIntensity, 40.0f);
            EXPECT_EQ(status->maxIntensity, 50.0f);
            EXPECT_TRUE(status->scanFormat.hasIntensity());
            ASSERT_EQ(status->tempPointFiles.size(), 1u);
            // The file is read as BasicOctreeImportPoint records, so this type has to match the
            // one the processor stages.
            const auto records = readStagedFile<BasicOctreeImportPoint>(status->tempPointFiles[0]);
            ASSERT_EQ(records.size(), 2u);
            EXPECT_EQ(records[1].position, (Foundation::XVVector3T<double>{4, 5, 6}));
            // The text has no colour column, so the colour is a grey made from the intensity: 50
            // gives 50, 50, 50 with a full alpha of 255.
            EXPECT_EQ(records[1].color, (Foundation::XVVector4T<unsigned char>{50, 50, 50, 255}));
        }
    }
}

} // namespace
