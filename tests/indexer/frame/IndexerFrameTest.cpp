/*
 * Runs the point cloud indexer on small made-up scans in temporary folders and checks what it
 * leaves behind: the scan's status, the progress stage, the error log and the files on disk. The
 * usual path is to build a scan setup, stage points into it, hand both to the indexer with
 * setInput, attach a progress updater where one is wanted, and call start, which blocks until the
 * scan has ended. Cancels come from before start, from the progress callback inside it, or from a
 * second thread. The remaining tests call getters and setters without a run.
 */
#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "indexer/input/RangeImageTempFile.h"
#include "tests/support/indexer/IndexerTestSupport.h"
#include "platform/data/XVRangeImageStatus.h"
#include "platform/devtools/XVTimer.h"
#include "platform/engine/panorama/PanoRangeImage.h"
#include "xvc/TestXvcWriter.h"

namespace {

using namespace IndexerTest;
using ie::BasicOctreeImportPoint;
using Indexer = ie::PointCloudIndexer<BasicOctreeImportPoint>;

// A progress record where only one stage (reading the staged points unless told otherwise)
// weighs anything. The stopwatch starts at ten seconds so that every update adopts an
// estimate and reaches the callback.
struct Progress {
    // Members are destroyed in reverse order, so the updater goes before the info and timer it was
    // built from. Keep it declared last.
    ie::ConvertProgressInfo info;
    fd::XVTimer timer;
    std::unique_ptr<ie::ConvertProgressUpdater> updater;

    explicit Progress(ie::ConvertProgressUpdater::Callback callback = {},
                      ie::IMPORT_STAGE weighted = ie::IMPORT_STAGE_READ_TEMP_POINTS)
    {
        // One slot per stage value. With a single non-zero weight of 100, progress in that stage
        // is the progress of the whole run, and the other stages add nothing.
        double w[22] = {};
        w[weighted] = 100.0;
        // Slot 20 is passed over, so 21 weights are handed on. A weighted stage with the value 20
        // would leave the whole record at zero.
        info.initializePercent(w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7], w[8], w[9], w[10], w[11], w[12], w[13],
                               w[14], w[15], w[16], w[17], w[18], w[19], w[21]);
        // The remaining-time figures in ProgressQueriesFollowTheUpdater are worked out from these
        // ten seconds.
        timer.reset(10.0);
        updater = std::make_unique<ie::ConvertProgressUpdater>(info, timer, std::move(callback));
    }
};

// Spaces the points evenly along x from -9 up to, but not including, 9, which keeps them inside
// the -10 to 10 cube most tests use. A count of 10 gives steps of 1.8: -9, -7.2 and so on up to
// 7.2. A count of zero gives an empty list, since the division sits inside the loop.
std::vector<BasicOctreeImportPoint> linePoints(std::size_t count)
{
    std::vector<BasicOctreeImportPoint> points;
    points.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        points.push_back(makePoint<BasicOctreeImportPoint>(-9.0 + 18.0 * static_cast<double>(i) / count, 1.0, 2.0));
    return points;
}

TEST(IndexerFrame, StagedRecordOfAnotherSizeFailsWithoutStageChange)
{
    TempDir root;
    // The last argument is the record size. The other tests that stage points for this indexer
    // type pass 40, so 48 is the mismatch that must be refused.
    ScanSetup setup(root, L"scan", cubeBox(-10.0, 10.0), 48);
    setup.stage(linePoints(10));
    Progress progress;
    Indexer indexer;
    indexer.setInput(setup.status, setup.scan);
    indexer.setConvertProgressUpdater(progress.updater.get());
    indexer.start();
    EXPECT_EQ(setup.status->status.load(), fd::StatusImportFailed);
    // The stage still reads NONE, which shows the refusal came before any stage was entered;
    // cancelled runs end at COMPLETE instead. The temporary folder is removed all the same.
    EXPECT_EQ(progress.info.currentStage(), ie::IMPORT_STAGE_NONE);
    EXPECT_FALSE(fd::XVFileSystem::exists(setup.status->tempFolder));
}

// A cancel that comes before start is honoured: nothing is converted, the scan ends cancelled
// and its temporary files are gone.
TEST(IndexerFrame, CancelBeforeStartEndsTheScanCancelled)
{
    TempDir root;
    ScanSetup setup(root, L"scan", cubeBox(-10.0, 10.0), 40);
    setup.stage(linePoints(10));
    Progress progress;
    Indexer indexer;
    indexer.setInput(setup.status, setup.scan);
    indexer.setConvertProgressUpdater(progress.updater.get());
    // start must not clear a cancel that is already set, or the scan would be converted after all.
    indexer.cancel();
    indexer.start();
    EXPECT_EQ(setup.status->status.load(), fd::StatusCancelled);
    EXPECT_TRUE(indexer.isCancelled());
    // A cancel at this point is not reported as an error, unlike one during the fill, which leaves
    // the generating text in the log.
    EXPECT_TRUE(indexer.getErrorLog().empty());
    EXPECT_EQ(progress.info.currentStage(), ie::IMPORT_STAGE_COMPLETE);
    EXPECT_FALSE(fd::XVFileSystem::exists(setup.status->tempFolder));
    EXPECT_TRUE(setup.status->rangeImageStatus == nullptr || setup.status->rangeImageStatus->panoManager.isCleanedUp());
}

// The cancel arrives from the progress callback while the first points are being sorted in.
TEST(IndexerFrame, CancelDuringFillEndsCancelledAndRemovesTempFiles)
{
    TempDir root;
    ScanSetup setup(root, L"scan", cubeBox(-10.0, 10.0), 40);
    // Created here so that the clean-up of its panorama manager can be checked after the run.
    setup.status->rangeImageStatus = std::make_shared<Velmora::Oravex::Data::XVRangeImageStatus>();
    setup.stage(linePoints(300000));
    // Declared before the progress record because the callback captures it by reference.
    Indexer indexer;
    int calls = 0;
    // The first report cancels and later ones are merely counted. cancel is therefore called from
    // inside start, so it must not wait for the run to end.
    Progress progress([&](auto&) {
        if (calls++ == 0)
            indexer.cancel();
    });
    indexer.setInput(setup.status, setup.scan);
    indexer.setConvertProgressUpdater(progress.updater.get());
    indexer.start();
    // Without at least one report no cancel was sent, and the checks below would be judging an
    // ordinary run.
    EXPECT_GE(calls, 1);
    EXPECT_EQ(setup.status->status.load(), fd::StatusCancelled);
    EXPECT_EQ(indexer.getErrorLog(), ie::ErrorTextGenerating);
    EXPECT_EQ(progress.info.currentStage(), ie::IMPORT_STAGE_COMPLETE);
    EXPECT_TRUE(setup.status->rangeImageStatus->panoManager.isCleanedUp());
    EXPECT_FALSE(fd::XVFileSystem::exists(setup.status->tempFolder));
    EXPECT_TRUE(filesWithExtension(root.path(), L".temp11").empty());
    EXPECT_FALSE(fd::XVFileSystem::exists(indexer.getOutputFileName()));
    EXPECT_FALSE(fd::XVFileSystem::exists(indexer.getTempOutputFileName()));
}

// A cancel while the leaves are converted: the conversion stops, nothing is merged, the scan
// ends cancelled with its temporary files gone.
TEST(IndexerFrame, CancelDuringLeafConversionSkipsTheMerge)
{
    TempDir root;
    ScanSetup setup(root, L"scan", cubeBox(0.0, 100.0), 40);
    std::vector<BasicOctreeImportPoint> points;
    // The fixed seed repeats the same draws on each run. The order in which the three arguments
    // below are evaluated is left to the compiler, so the axis a draw lands on may differ between
    // builds; the test does not depend on it.
    UniformSource source(5);
    for (int i = 0; i < 20000; ++i)
        points.push_back(
            makePoint<BasicOctreeImportPoint>(100.0 * source.next(), 100.0 * source.next(), 100.0 * source.next()));
    setup.stage(points);
    Indexer indexer;
    // Atomic so that callbacks from several threads at once would still be counted correctly, with
    // exactly one of them seeing zero and sending the cancel.
    std::atomic<int> calls{0};
    // The weight is moved from the default reading stage to leaf building, which aims the first
    // report, and with it the cancel, at the conversion of the leaves.
    Progress progress(
        [&](auto&) {
            if (calls++ == 0)
                indexer.cancel();
        },
        ie::IMPORT_STAGE_BUILD_LEAF_OCTREES);
    indexer.setInput(setup.status, setup.scan);
    indexer.setConvertProgressUpdater(progress.updater.get());
    indexer.start();
    EXPECT_GE(calls.load(), 1);
    EXPECT_EQ(setup.status->status.load(), fd::StatusCancelled);
    EXPECT_TRUE(indexer.getErrorLog().empty());
    // Both names are checked: the final one shows that no scan file was published, the temporary
    // one that no half-written file stayed behind.
    EXPECT_FALSE(fd::XVFileSystem::exists(indexer.getOutputFileName()));
    EXPECT_FALSE(fd::XVFileSystem::exists(indexer.getTempOutputFileName()));
    EXPECT_EQ(progress.info.currentStage(), ie::IMPORT_STAGE_COMPLETE);
    EXPECT_FALSE(fd::XVFileSystem::exists(setup.status->tempFolder));
}

// The cancel arrives once the scan file is under its final name, while the temporary files are
// removed: the scan ends cancelled and takes its scan file with it.
TEST(IndexerFrame, CancelAfterTheMergeLeavesNoScanFile)
{
    TempDir root;
    ScanSetup setup(root, L"scan", cubeBox(-10.0, 10.0), 40);
    setup.stage(linePoints(2000));
    Indexer indexer;
    // The callback needs the progress record that is still being constructed with it, so it goes
    // through this pointer. It is filled in right after construction and must be set before start,
    // because the callback dereferences it without a check.
    ie::ConvertProgressInfo* info = nullptr;
    bool sent = false;
    Progress progress(
        [&](auto&) {
            // The stage test picks the moment after the merge; the flag keeps later reports in the
            // same stage from cancelling again.
            if (!sent && info->currentStage() == ie::IMPORT_STAGE_REMOVE_TEMP_FILES) {
                sent = true;
                indexer.cancel();
            }
        },
        ie::IMPORT_STAGE_APPEND_PANORAMA);
    info = &progress.info;
    indexer.setInput(setup.status, setup.scan);
    indexer.setConvertProgressUpdater(progress.updater.get());
    indexer.start();
    // Stops here if the removal stage was never reported, since without a cancel the scan file
    // would rightly exist.
    ASSERT_TRUE(sent);
    EXPECT_EQ(setup.status->status.load(), fd::StatusCancelled);
    EXPECT_FALSE(fd::XVFileSystem::exists(indexer.getOutputFileName()));
    EXPECT_FALSE(fd::XVFileSystem::exists(setup.status->tempFolder));
}

// A scan that another stage already marked cancelled is not converted.
TEST(IndexerFrame, ScanCancelledBeforeIndexingIsNotConverted)
{
    TempDir root;
    ScanSetup setup(root, L"scan", cubeBox(-10.0, 10.0), 40);
    setup.stage(linePoints(100));
    // Only the status is set and cancel is not called, yet isCancelled must be true afterwards, so
    // the indexer has to take the cancel over from the status. No updater is attached either, so
    // start has to cope without one.
    setup.status->status = fd::StatusCancelled;
    Indexer indexer;
    indexer.setInput(setup.status, setup.scan);
    indexer.start();
    EXPECT_EQ(setup.status->status.load(), fd::StatusCancelled);
    EXPECT_TRUE(indexer.isCancelled());
    EXPECT_FALSE(fd::XVFileSystem::exists(indexer.getOutputFileName()));
    EXPECT_FALSE(fd::XVFileSystem::exists(setup.status->tempFolder));
}

// Another stage failed while the structured scan waited for its inputs: the wait ends at the
// next poll and the scan fails.
TEST(IndexerFrame, WaitForStructuredInputsEndsWhenAnotherStageFails)
{
    TempDir root;
    ScanSetup setup(root, L"scan", cubeBox(-10.0, 10.0), 40);
    setup.scan.isStructured = true;
    // The failure is in place before start, so the wait has something to find at its first look.
    // The final status then becomes StatusImportFailed in place of the parse failure.
    setup.status->status = fd::StatusParseFailed;
    Progress progress;
    Indexer indexer;
    indexer.setInput(setup.status, setup.scan);
    indexer.setConvertProgressUpdater(progress.updater.get());
    indexer.start();
    EXPECT_EQ(setup.status->status.load(), fd::StatusImportFailed);
    EXPECT_EQ(progress.info.currentStage(), ie::IMPORT_STAGE_COMPLETE);
    EXPECT_TRUE(setup.status->convertedFilePath.empty());
}

// Whether the cancel lands before start or during its wait, the scan ends cancelled, never
// failed.
TEST(IndexerFrame, CancelWhileWaitingForInputsEndsCancelled)
{
    TempDir root;
    ScanSetup setup(root, L"scan", cubeBox(-10.0, 10.0), 40);
    setup.scan.isStructured = true;
    Indexer indexer;
    indexer.setInput(setup.status, setup.scan);
    // Nothing in this test marks the import as finished, so the cancel is what ends the wait; if
    // it were lost, join would hang. The two threads race on purpose, and both orders must give
    // the same result.
    std::thread worker([&] { indexer.start(); });
    indexer.cancel();
    // The status is final only once the worker has returned, so the join has to come before the
    // check.
    worker.join();
    EXPECT_EQ(setup.status->status.load(), fd::StatusCancelled);
}

TEST(IndexerFrame, OutputNamesComeFromScanNameOrSourceFile)
{
    TempDir root;
    ScanSetup setup(root, L"", cubeBox(-10.0, 10.0), 40);
    // The scan name is empty, so the name comes from this path without its extension: "station 4".
    // The folder does not come from it; output goes to the root folder, not to /data/site.
    setup.scan.filePath = L"/data/site/station 4.e57";
    Indexer indexer;
    indexer.setInput(setup.status, setup.scan);
    EXPECT_EQ(indexer.getOutputFileName(), root.path() + L"/station 4.xvs");
    EXPECT_EQ(indexer.getTempOutputFileName(), root.path() + L"/station 4.xvs_temp");
    EXPECT_EQ(indexer.getTempFolder(), setup.status->tempFolder + L"/");
    // Changed after setInput and still picked up, so the names are worked out at each call from
    // the caller's scan object. That object must therefore stay alive as long as the indexer uses
    // it.
    setup.scan.scanName = L"north";
    EXPECT_EQ(indexer.getOutputFileName(), root.path() + L"/north.xvs");
    EXPECT_EQ(indexer.getOutputFolder(), root.path());
}

TEST(IndexerFrame, ProgressQueriesFollowTheUpdater)
{
    // With no updater attached the queries must answer with zeros and an empty title instead of
    // failing.
    Indexer indexer;
    EXPECT_EQ(indexer.getProgress(), 0);
    EXPECT_EQ(indexer.getTotalProgress(), 0);
    EXPECT_EQ(indexer.getRemainingTime(), 0u);
    EXPECT_EQ(indexer.getTotalRemainingTime(), 0u);
    EXPECT_EQ(indexer.getProgressString(), L"0%");
    EXPECT_TRUE(indexer.getDialogTitle().empty());

    Progress progress;
    indexer.setConvertProgressUpdater(progress.updater.get());
    // With an updater but no progress yet there is nothing to extrapolate from, and the answer is
    // 1 rather than 0.
    EXPECT_EQ(indexer.getTotalRemainingTime(), 1u);
    // The fraction is cut off, not rounded: 37.9 is shown as 37.
    progress.info.setProgress(37.9);
    EXPECT_EQ(indexer.getProgress(), 37);
    EXPECT_EQ(indexer.getProgressString(), L"37%");
    // Ten seconds for a quarter of the work leave thirty.
    progress.info.setProgress(25.0);
    EXPECT_EQ(indexer.getTotalRemainingTime(), 30u);
    progress.info.setProgress(100.0);
    EXPECT_EQ(indexer.getTotalRemainingTime(), 0u);
}

TEST(IndexerFrame, DensityIsClampedPerMille)
{
    // The input is held to 0 to 1000 and divided by 1000, so -5 gives 0, 500 gives 0.5 and 5000
    // gives 1. The default density checked below equals a setting of 10.
    const std::pair<int, double> cases[] = {{-5, 0.0}, {0, 0.0}, {10, 0.01}, {500, 0.5}, {1000, 1.0}, {5000, 1.0}};
    Indexer indexer;
    EXPECT_EQ(indexer.getDensity(), 0.01);
    EXPECT_EQ(indexer.getMinDistanceBetweenPoints(), 0.003);
    EXPECT_EQ(indexer.getMaxPointsPerUmbrellaLeaf(), 524287);
    for (const auto& [perMille, density] : cases) {
        indexer.setDensity(perMille);
        EXPECT_DOUBLE_EQ(indexer.getDensity(), density) << perMille;
    }
}

TEST(IndexerFrame, SegmentInfoGoesToTheRangeImageState)
{
    TempDir root;
    ScanSetup setup(root, L"scan", cubeBox(-10.0, 10.0), 40);
    setup.status->rangeImageStatus = std::make_shared<Velmora::Oravex::Data::XVRangeImageStatus>();
    Indexer indexer;
    indexer.setInput(setup.status, setup.scan);
    // The values land in the range image state of the scan given to setInput, so that call, and
    // the creation of the state, must come first.
    indexer.setSegmentInfo(12, L"/tmp/segments.bin");
    EXPECT_EQ(setup.status->rangeImageStatus->segmentCount, 12u);
    EXPECT_EQ(setup.status->rangeImageStatus->segmentInfoPath, L"/tmp/segments.bin");
}

// The scan summary of a 100 x 50 structured scan within +-10.
std::vector<std::uint8_t> gridSummary()
{
    std::vector<std::uint8_t> bytes;
    // Appends the raw bytes of a value in the machine's own byte order. The fields follow each
    // other without padding, so their order and sizes are the file format: 1 + 8 + 48 + 8 + 8 + 32
    // + 48 + 2 = 155 bytes.
    const auto put = [&](const void* data, std::size_t size) {
        const auto* p = static_cast<const std::uint8_t*>(data);
        bytes.insert(bytes.end(), p, p + size);
    };
    const std::uint8_t normalize = 1;
    const float intensityRange[2] = {0.0f, 1.0f};
    const fd::XVBox bound = cubeBox(-10.0, 10.0);
    const std::uint64_t pointCount = 4;
    const std::int32_t grid[2] = {100, 50};
    const double angles[4] = {0.5, -0.5, 0.25, -0.25};
    const double transforms[6] = {0, 0, 0, 0, 0, 0};
    const std::uint8_t flags[2] = {1, 1};
    put(&normalize, 1);
    put(intensityRange, 8);
    // Copies the box as it lies in memory; 48 bytes are six doubles, so this relies on the box
    // holding its two corners and nothing else.
    put(&bound, 48);
    put(&pointCount, 8);
    put(grid, 8);
    put(angles, 32);
    put(transforms, 48);
    put(flags, 2);
    return bytes;
}

// A structured scan waits for the import stage, reads the range-image index files back into
// its status record and fills the umbrella octree from the range image beside its output.
TEST(IndexerFrame, StructuredScanReadsIndexFilesAndRangeImage)
{
    TempDir root;
    // The box is left empty on purpose: the bound checked after the run has to come from the
    // summary file.
    ScanSetup setup(root, L"grid", fd::XVBox(), 48);
    setup.scan.isStructured = true;
    setup.status->isStructured = true;
    // Set before start, so the wait for the import stage can end at once.
    setup.status->importFinished = true;
    // A value other than 1, so that the check for 1.0 after the run proves the scale was reset.
    setup.status->scale[0] = 0.5;
    setup.status->scanFormat = fd::XVScanFormat(true, false, true, true, true);
    setup.status->rangeImageStatus = std::make_shared<Velmora::Oravex::Data::XVRangeImageStatus>();

    XvcTest::TestImage image;
    image.fillColor(100, 150, 200);
    auto pano = std::make_shared<Velmora::Oravex::Engine::PanoRangeImage>();
    auto& grid = pano->getGrid();
    // The grid size must agree with the 100 and 50 written by gridSummary. Cells are stored by
    // row, then column.
    grid.columns = 100;
    grid.rows = 50;
    grid.cells.assign(50, std::vector<Velmora::Oravex::Data::PanoramicPoint>(100));
    // Places four hits, matching the point count in the summary, at columns 10, 30, 50, 70 and
    // rows 5, 15, 25, 35. Note the swapped order: the image takes column then row, the grid row
    // then column.
    for (std::uint32_t i = 0; i < 4; ++i) {
        image.setPixel(10 + 20 * i, 5 + 10 * i, 50000, 0, 0, 30000);
        grid.cells[5 + 10 * i][10 + 20 * i].range = 5.0f;
    }
    setup.status->rangeImageStatus->panoManager.setSegmentedPano(pano);
    XvcTest::writeXvc(fd::toUtf8(root.file(L"grid.xvc")), image);
    // The file count comes first, then one path per line. The test does not create the named file,
    // so the points have to come from the range image.
    const std::string list = "1\n/staged/grid_0.temp05\n";
    const std::wstring listPath = root.file(L"grid_inter29_0.temp27");
    const std::wstring summaryPath = root.file(L"grid_inter18_0.temp16");
    XvcTest::writeFile(fd::toUtf8(listPath), std::vector<std::uint8_t>(list.begin(), list.end()));
    XvcTest::writeFile(fd::toUtf8(summaryPath), gridSummary());

    ie::PointCloudIndexer<ie::StructuredOctreeImportPoint> indexer;
    indexer.setInput(setup.status, setup.scan);
    indexer.start();

    // Other text in the log is tolerated here; just the generating error is ruled out.
    EXPECT_EQ(indexer.getErrorLog().find(ie::ErrorTextGenerating), std::wstring::npos);
    EXPECT_EQ(setup.status->gridWidth, 100);
    EXPECT_EQ(setup.status->bound, cubeBox(-10.0, 10.0));
    EXPECT_EQ(setup.status->tempPointFileCount, 1u);
    // Must hold before the first element is read below.
    ASSERT_EQ(setup.status->tempPointFiles.size(), 1u);
    EXPECT_EQ(setup.status->tempPointFiles[0], L"/staged/grid_0.temp05");
    EXPECT_EQ(setup.status->scale[0], 1.0);
    EXPECT_FALSE(setup.status->scanFormat.hasTimestamps());
    EXPECT_FALSE(setup.status->scanFormat.hasClassification());
    EXPECT_TRUE(setup.status->scanFormat.hasNormals());
    EXPECT_EQ(setup.status->convertedFilePath, root.file(L"grid.xvs"));
    // A successful run leaves the scan file and takes the index files with it.
    EXPECT_EQ(setup.status->status.load(), fd::StatusSuccess);
    EXPECT_TRUE(fd::XVFileSystem::exists(root.file(L"grid.xvs")));
    EXPECT_FALSE(fd::XVFileSystem::exists(listPath));
    EXPECT_FALSE(fd::XVFileSystem::exists(summaryPath));
    EXPECT_FALSE(fd::XVFileSystem::exists(setup.status->tempFolder));
}

// An unstructured scan from its staged file to its scan file: the importing status becomes
// success, the staged file and the temporary folder are gone, no ".xvs_temp" is left.
TEST(IndexerFrame, StagedScanEndsConvertedWithTempFilesRemoved)
{
    TempDir root;
    ScanSetup setup(root, L"room", cubeBox(-10.0, 10.0), 40);
    // Staging returns the path of the file it wrote, kept to check that a successful run deletes
    // its own input.
    const std::wstring staged = setup.stage(linePoints(5000));
    Progress progress;
    Indexer indexer;
    indexer.setInput(setup.status, setup.scan);
    indexer.setConvertProgressUpdater(progress.updater.get());
    indexer.start();
    EXPECT_EQ(setup.status->status.load(), fd::StatusSuccess) << fd::toUtf8(indexer.getErrorLog());
    EXPECT_TRUE(indexer.getErrorLog().empty());
    EXPECT_EQ(setup.status->convertedFilePath, root.file(L"room.xvs"));
    EXPECT_TRUE(fd::XVFileSystem::exists(root.file(L"room.xvs")));
    EXPECT_FALSE(fd::XVFileSystem::exists(root.file(L"room.xvs_temp")));
    EXPECT_FALSE(fd::XVFileSystem::exists(staged));
    EXPECT_FALSE(fd::XVFileSystem::exists(setup.status->tempFolder));
    EXPECT_EQ(progress.info.currentStage(), ie::IMPORT_STAGE_COMPLETE);
}

} // namespace
