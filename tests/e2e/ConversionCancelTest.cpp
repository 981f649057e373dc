// Cancelling a conversion anywhere: at each progress report of every stage, at chosen staged
// points, and from a host thread when the real converter reaches a stage. A cancelled scan ends
// with status 102, leaves no scan file (.xvs) and no range image (.xvc) under its final name,
// and its temporary folder is gone once the status records are.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <set>
#include <thread>

#include "E2ETestSupport.h"
#include "conversion/PointCloudConverter.h"

namespace Velmora::Oravex::ImportExport::E2E {
namespace {

enum class Input { Text, GriddedE57 };

std::string inputName(const testing::TestParamInfo<Input>& info)
{
    return info.param == Input::Text ? "Text" : "GriddedE57";
}

fs::path writeInput(const RunFolders& folders, Input input)
{
    return input == Input::Text ? writeRoomText(folders.in(), "room") : writeGriddedE57(folders.in(), "scans");
}

std::string describe(const DirectScanResult& r)
{
    return "status " + std::to_string(static_cast<int>(r.status)) + ", cancelled in stage " +
           std::to_string(static_cast<int>(r.cancelStage));
}

// What a cancelled scan may leave: nothing under a final name, no temporary folder.
void expectCleanCancel(const RunFolders& folders, const DirectScanResult& r)
{
    EXPECT_EQ(static_cast<int>(r.status), 102) << describe(r);
    EXPECT_TRUE(filesWithExtension(folders.out(), ".xvs").empty()) << joined(filesWithExtension(folders.out(), ".xvs"));
    // A cancel in the import stage leaves no range image; after it, the range image is the
    // finished product of that stage.
    for (const std::string& name : filesWithExtension(folders.out(), ".xvc")) {
        EXPECT_TRUE(r.indexed) << describe(r) << ": range image " << name << " after a cancelled import";
        EXPECT_TRUE(isCompleteRangeImage(folders.out() / name)) << name;
    }
    EXPECT_TRUE(listTree(folders.tmp()).empty()) << "left in the temporary folder: " << joined(listTree(folders.tmp()));
}

class CancelTest : public testing::TestWithParam<Input> {};

TEST_P(CancelTest, CancelAtEveryProgressReportLeavesNoFinalFileAndStatus102)
{
    RunFolders folders;
    const ScanImportData scan = scanRecordFor(writeInput(folders, GetParam()));

    const auto dry = convertDirect(scan, folders.out(), folders.tmp(), {});
    ASSERT_EQ(dry.size(), 1u);
    ASSERT_EQ(static_cast<int>(dry[0].status), 100);
    ASSERT_EQ(filesWithExtension(folders.out(), ".xvs").size(), 1u);
    ASSERT_TRUE(listTree(folders.tmp()).empty()) << joined(listTree(folders.tmp()));
    const std::vector<IMPORT_STAGE>& reports = dry[0].reports;
    ASSERT_GE(reports.size(), 3u);

    bool landedInImport = false, landedInIndex = false;
    for (std::size_t pick = 1; pick <= reports.size(); ++pick) {
        if (reports[pick - 1] >= IMPORT_STAGE_COMPLETE)
            continue; // the scan is finished by then: nothing left to cancel
        SCOPED_TRACE("cancel at report " + std::to_string(pick) + " of " + std::to_string(reports.size()));
        folders.resetOutputs();
        DirectOptions options;
        options.hook = [&](const HookPoint& point) {
            if (point.report >= static_cast<int>(pick))
                point.cancel();
        };
        const auto run = convertDirect(scan, folders.out(), folders.tmp(), options);
        ASSERT_EQ(run.size(), 1u);
        if (!run[0].cancelled) {
            // Fewer reports than in the dry run (the leaf workers report in any order): the
            // scan finished, and then it must be complete.
            EXPECT_EQ(static_cast<int>(run[0].status), 100);
            EXPECT_EQ(filesWithExtension(folders.out(), ".xvs").size(), 1u);
            continue;
        }
        (run[0].indexed ? landedInIndex : landedInImport) = true;
        expectCleanCancel(folders, run[0]);
    }
    EXPECT_TRUE(landedInImport);
    EXPECT_TRUE(landedInIndex);
}

TEST_P(CancelTest, CancelAtChosenStagedPointsLeavesNoFinalFileAndStatus102)
{
    RunFolders folders;
    const ScanImportData scan = scanRecordFor(writeInput(folders, GetParam()));
    std::uint64_t total = 0;
    DirectOptions counting;
    counting.onStagedPoint = [&](std::uint64_t n, const std::function<void()>&) { total = n; };
    const auto dry = convertDirect(scan, folders.out(), folders.tmp(), counting);
    ASSERT_EQ(static_cast<int>(dry.at(0).status), 100);
    ASSERT_GT(total, 1000u);

    for (const std::uint64_t at :
         {std::uint64_t{1}, std::uint64_t{2}, std::uint64_t{777}, total / 2, total - 1, total}) {
        SCOPED_TRACE("cancel at staged point " + std::to_string(at) + " of " + std::to_string(total));
        folders.resetOutputs();
        DirectOptions options;
        options.onStagedPoint = [&](std::uint64_t n, const std::function<void()>& cancel) {
            if (n == at)
                cancel();
        };
        const auto run = convertDirect(scan, folders.out(), folders.tmp(), options);
        ASSERT_EQ(run.size(), 1u);
        ASSERT_TRUE(run[0].cancelled);
        EXPECT_FALSE(run[0].indexed);
        expectCleanCancel(folders, run[0]);
    }
}

// The real converter on a host worker thread; a host thread cancels (or removes the scan) as
// soon as the trigger, asked with the scan's current stage and the seconds since the start,
// says so.
struct ConverterRun {
    std::wstring scanName;
    Foundation::XVCode status = static_cast<Foundation::XVCode>(0);
    IMPORT_STAGE stageAtCancel = IMPORT_STAGE_NONE;
    bool cancelSent = false;
    double seconds = 0.0;
};

using Trigger = std::function<bool(IMPORT_STAGE stage, double seconds)>;

ConverterRun runConverter(const RunFolders& folders, const ScanImportData& scan, const Trigger& trigger,
                          bool removeInstead = false)
{
    ConverterRun run;
    ImportStatusManager registry;
    {
        PointCloudConverter converter(registry);
        converter.setOutputDirectory(folders.out().wstring());
        converter.setTempDirectory(folders.tmp().wstring());
        converter.addUnconvertedScan(scan);
        if (converter.getScans().empty())
            return run;
        run.scanName = converter.getScans().front().scanName;
        std::atomic<bool> finished{false};
        const auto begin = std::chrono::steady_clock::now();
        const auto elapsed = [&] {
            return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        };
        std::thread worker([&] {
            converter.start();
            finished = true;
        });
        const ConvertProgressInfo* info = converter.getProgressManager().getProgressForScan(run.scanName);
        while (trigger && !finished.load() && info) {
            const IMPORT_STAGE stage = info->currentStage();
            if (stage < IMPORT_STAGE_COMPLETE && trigger(stage, elapsed())) {
                run.stageAtCancel = stage;
                if (removeInstead)
                    converter.removeScan(0);
                else
                    converter.cancel();
                run.cancelSent = true;
                break;
            }
            std::this_thread::yield();
        }
        worker.join();
        run.seconds = elapsed();
        run.status = registry.getImportStatus(run.scanName);
    }
    return run;
}

// Either the cancel came before the scan began (no status, nothing written), or it stopped the
// scan (102, nothing under a final name), or the scan had finished first and is whole (100 with
// its scan file). In every case no temporary folder is left.
void expectConverterOutcome(const RunFolders& folders, const ConverterRun& run, int& cancelled)
{
    SCOPED_TRACE("cancel sent in stage " + std::to_string(run.stageAtCancel) + ", status " +
                 std::to_string(static_cast<int>(run.status)));
    const auto scanFiles = filesWithExtension(folders.out(), ".xvs");
    if (static_cast<int>(run.status) == 0) {
        // Cancelled before the converter began the scan: it was never touched.
        EXPECT_TRUE(listTree(folders.out()).empty()) << joined(listTree(folders.out()));
    } else if (static_cast<int>(run.status) == 102) {
        ++cancelled;
        EXPECT_TRUE(scanFiles.empty()) << "a cancelled scan left " << joined(scanFiles);
        // A cancel sent while the points are read leaves no range image. One sent once the
        // range image is being written may reach the processor only after its last poll, and
        // then the image is whole (the direct runs above pin the exact points).
        for (const std::string& name : filesWithExtension(folders.out(), ".xvc")) {
            EXPECT_GE(run.stageAtCancel, IMPORT_STAGE_GENERATE_RANGE_IMAGE) << "range image " << name;
            EXPECT_TRUE(isCompleteRangeImage(folders.out() / name)) << name;
        }
    } else {
        EXPECT_EQ(static_cast<int>(run.status), 100);
        EXPECT_EQ(scanFiles.size(), 1u) << "a scan that reports success has its scan file";
    }
    EXPECT_TRUE(listTree(folders.tmp()).empty()) << joined(listTree(folders.tmp()));
}

TEST_P(CancelTest, ConverterCancelledWhenAStageBeginsLeavesNoFinalFile)
{
    RunFolders folders;
    const ScanImportData scan = scanRecordFor(writeInput(folders, GetParam()));
    int cancelled = 0;
    for (const IMPORT_STAGE target :
         {IMPORT_STAGE_PARSE_POINTS, IMPORT_STAGE_GENERATE_RANGE_IMAGE, IMPORT_STAGE_POST_PARSE,
          IMPORT_STAGE_READ_TEMP_POINTS, IMPORT_STAGE_BUILD_LEAF_OCTREES, IMPORT_STAGE_MERGE_NODE_DATA,
          IMPORT_STAGE_APPEND_PANORAMA, IMPORT_STAGE_REMOVE_TEMP_FILES}) {
        for (const bool removeInstead : {false, true}) {
            if (removeInstead && target != IMPORT_STAGE_PARSE_POINTS && target != IMPORT_STAGE_BUILD_LEAF_OCTREES)
                continue;
            SCOPED_TRACE(std::string(removeInstead ? "remove" : "cancel") + " at stage " + std::to_string(target));
            folders.resetOutputs();
            const ConverterRun run = runConverter(
                folders, scan, [&](IMPORT_STAGE stage, double) { return stage >= target; }, removeInstead);
            expectConverterOutcome(folders, run, cancelled);
        }
    }
    EXPECT_GT(cancelled, 0);
}

TEST_P(CancelTest, ConverterCancelledAtTimesSpreadOverTheRunLeavesNoFinalFile)
{
    RunFolders folders;
    const ScanImportData scan = scanRecordFor(writeInput(folders, GetParam()));
    const ConverterRun full = runConverter(folders, scan, nullptr);
    ASSERT_EQ(static_cast<int>(full.status), 100);
    int cancelled = 0;
    constexpr int Steps = 12;
    for (int i = 0; i < Steps; ++i) {
        const double at = full.seconds * i / Steps;
        SCOPED_TRACE("cancel after " + std::to_string(at) + " s of " + std::to_string(full.seconds));
        folders.resetOutputs();
        const ConverterRun run =
            runConverter(folders, scan, [&](IMPORT_STAGE, double seconds) { return seconds >= at; });
        expectConverterOutcome(folders, run, cancelled);
    }
    EXPECT_GT(cancelled, 0);
}

INSTANTIATE_TEST_SUITE_P(Inputs, CancelTest, testing::Values(Input::Text, Input::GriddedE57), inputName);

TEST(ConverterCancel, CancelBeforeStartConvertsNothing)
{
    RunFolders folders;
    const ScanImportData scan = scanRecordFor(writeRoomText(folders.in(), "room"));
    ImportStatusManager registry;
    {
        PointCloudConverter converter(registry);
        converter.setOutputDirectory(folders.out().wstring());
        converter.setTempDirectory(folders.tmp().wstring());
        converter.addUnconvertedScan(scan);
        converter.cancel();
        converter.start();
        EXPECT_NE(static_cast<int>(registry.getImportStatus(L"room")), 100);
    }
    EXPECT_TRUE(listTree(folders.out()).empty()) << joined(listTree(folders.out()));
    EXPECT_TRUE(listTree(folders.tmp()).empty()) << joined(listTree(folders.tmp()));
}

} // namespace
} // namespace Velmora::Oravex::ImportExport::E2E
