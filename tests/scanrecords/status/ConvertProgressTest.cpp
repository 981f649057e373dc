/*
 * Checks how import progress and remaining time are computed, from one stage of one scan up to the
 * total over several scans. A manager gives each scan a record with stage weights that sum to 100
 * and a share of the total work; an updater moves a record through its stages and reports to a
 * callback. Progress is the weight of the stages passed plus the finished fraction of the current
 * one. The remaining tests cover the status object handed to the callback and an independent set
 * of step percentages.
 */
#include <cmath>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "scanrecords/status/ConvertProgressManager.h"
#include "scanrecords/status/ConvertProgressUpdater.h"
#include "scanrecords/status/FileImportingProgressInfo.h"
#include "scanrecords/status/XVIOStatus.h"
#include "TempFolder.h"

namespace {

using namespace Velmora::Oravex::ImportExport;
using Velmora::Oravex::Data::XVIOScanStatus;
using Velmora::Oravex::Data::XVIOStatus;
using Velmora::Oravex::Foundation::XVBuffer;
using Velmora::Oravex::Foundation::XVString;
using Velmora::Oravex::Foundation::XVTimer;
namespace fs = std::filesystem;

class TempDir : public xvtest::TempFolder {
public:
    TempDir() : xvtest::TempFolder("progress") {}
    // A file of the given size in the folder, by its wide path.
    std::wstring file(const std::string& name, std::size_t bytes) const
    {
        write(name, std::string(bytes, 'x'));
        return wfile(name);
    }
};

// Only the fields that matter for weights and work estimates are set; the rest keep their
// defaults.
ScanImportData scan(const std::wstring& name, const std::wstring& path, bool rangeImage, bool indexed)
{
    ScanImportData s;
    s.scanName = name;
    s.filePath = path;
    s.createRangeImage = rangeImage;
    s.createIndexedScan = indexed;
    return s;
}

// Stages 0, 1 and 2 weigh 5, 25 and 40, stages 3 to 9 together 28, and stages 10 and 21 one each.
// The progress figures in the tests below follow from these numbers.
ConvertProgressInfo rangeImageOnlyRecord()
{
    ConvertProgressInfo info;
    ConvertProgressManager::applyStageWeights(info, scan(L"s", L"s.e57", true, false));
    return info;
}

TEST(ConvertProgressWeights, RowsFollowFlagsAndLowerCaseExtension)
{
    using W = std::vector<std::pair<int, double>>;
    // Each weight is a pair of stage number and percent. A row need not list every stage, because
    // the sum check below covers those left out.
    const struct {
        const char* name;
        ScanImportData scan;
        W weights;
        double secondsPerByte;
    } rows[] = {
        {"range image only",
         scan(L"a", L"a.e57", true, false),
         {{0, 5}, {1, 25}, {2, 40}, {3, 4}, {9, 4}, {10, 1}, {21, 1}},
         1e-7},
        {"indexed only",
         scan(L"a", L"a.e57", false, true),
         {{0, 1}, {1, 44}, {11, 5}, {12, 5}, {13, 5}, {14, 5}, {15, 10}, {16, 9}, {17, 5}, {18, 5}, {19, 5}, {21, 1}},
         3e-6},
        {"neither",
         scan(L"a", L"a.e57", false, false),
         {{14, 19}, {15, 20}, {16, 15}, {17, 15}, {18, 15}, {19, 15}, {21, 1}},
         3e-6},
        {"both, .laz",
         scan(L"a", L"/d/a.laz", true, true),
         {{1, 10}, {11, 32}, {12, 2}, {13, 36}, {14, 10}, {15, 5}, {21, 5}},
         1e-6},
        {"both, .LAS upper case",
         scan(L"a", L"/d/a.LAS", true, true),
         {{1, 10}, {11, 32}, {12, 2}, {13, 36}, {14, 10}, {15, 5}, {21, 5}},
         1e-6},
        {"both, .e57",
         scan(L"a", L"/d/a.e57", true, true),
         {{0, 1}, {1, 26}, {11, 17}, {13, 43}, {14, 5}, {15, 5}, {21, 3}},
         2e-6},
        {"both, .PTS upper case",
         scan(L"a", L"/d/a.PTS", true, true),
         {{1, 35}, {11, 16}, {13, 31}, {14, 7}, {15, 6}, {21, 5}},
         3e-6},
        {"both, .xyz",
         scan(L"a", L"/d/a.xyz", true, true),
         {{1, 35}, {11, 16}, {13, 31}, {14, 7}, {15, 6}, {21, 5}},
         3e-6},
        {"both, .e57x is another extension",
         scan(L"a", L"/d/a.e57x", true, true),
         {{1, 16}, {11, 15}, {13, 50}, {14, 9}, {15, 5}, {21, 5}},
         3e-6},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ConvertProgressInfo info;
        ConvertProgressManager::applyStageWeights(info, row.scan);
        double sum = 0;
        for (int s = 0; s < ImportStageWeightCount; ++s)
            sum += info.stageWeight(static_cast<IMPORT_STAGE>(s));
        // Without a sum of 100, a scan would end short of full progress or run past it.
        EXPECT_DOUBLE_EQ(sum, 100.0);
        for (const auto& [stage, weight] : row.weights)
            EXPECT_EQ(info.stageWeight(static_cast<IMPORT_STAGE>(stage)), weight) << "stage " << stage;
        EXPECT_EQ(info.stageWeight(IMPORT_STAGE_FINALIZE), 0.0);
        // Stage 21 ends at 100.
        EXPECT_DOUBLE_EQ(info.cumulativeStagePercent(IMPORT_STAGE_REMOVE_TEMP_FILES) +
                             info.stageWeight(IMPORT_STAGE_REMOVE_TEMP_FILES),
                         100.0);
        // For 100,000,000 bytes the rates give 10 seconds for a range image alone and 100 to 300
        // for the other rows.
        EXPECT_DOUBLE_EQ(ConvertProgressManager::estimateWork(row.scan, 100000000),
                         std::max(1.0, 1e8 * row.secondsPerByte));
    }
}

// Remaining time starts as bytes times seconds per byte, with a floor of one second: 2,000,000
// bytes of .pts at 3e-6 make 6 s, while 1000 bytes of .e57 would make 0.002 s and are raised to 1.
// Each share is the scan's part of the summed work.
TEST(ConvertProgressManager, WorkComesFromFileSizesAndExistingRangeImages)
{
    TempDir dir;
    const std::wstring empty = dir.file("empty.txt", 0);
    const std::wstring small = dir.file("small.e57", 1000);
    const std::wstring big = dir.file("big.pts", 2000000);
    // Named after the scan "reused", not after its source file. Its size replaces that of the
    // source: 3 x 1,000,000 bytes at 2e-6 make 6 s, although small.e57 itself has only 1000 bytes.
    dir.file("reused.xvc", 1000000);

    ConvertProgressManager manager;
    ASSERT_TRUE(manager.addScans(
        {scan(L"empty", empty, true, true), scan(L"missing", dir.wpath() + L"/none.txt", true, true),
         scan(L"small", small, true, true), scan(L"big", big, true, true), scan(L"reused", small, true, true)},
        dir.wpath()));
    // Unreadable or empty sizes count as 10,000,000 bytes: 30 s for a text file.
    EXPECT_EQ(manager.getProgressForScan(L"empty")->remainingTime(), 30u);
    EXPECT_EQ(manager.getProgressForScan(L"missing")->remainingTime(), 30u);
    EXPECT_EQ(manager.getProgressForScan(L"small")->remainingTime(), 1u) << "at least one second";
    EXPECT_EQ(manager.getProgressForScan(L"big")->remainingTime(), 6u);
    EXPECT_EQ(manager.getProgressForScan(L"reused")->remainingTime(), 6u) << "three times the .xvc";
    // 30 + 30 + 1 + 6 + 6.
    EXPECT_EQ(manager.getTotalRemainingTime(), 73u);
    EXPECT_NEAR(manager.getProgressForScan(L"empty")->percentageOfTotal(), 30.0 * 100 / 73, 1e-9);
    EXPECT_EQ(manager.getProgressForScan(L"big")->fileName(), big);
    EXPECT_EQ(manager.getProgressForScan(L"nothing"), nullptr);
}

TEST(ConvertProgressManager, AddingKnownScansChangesNoShare)
{
    TempDir dir;
    ConvertProgressManager manager;
    const auto a = scan(L"A", dir.wpath() + L"/a.txt", true, true);
    // The scan is passed twice in one call, so duplicates must be recognised within a list as well
    // as against earlier calls. The return value says whether something new was added.
    ASSERT_TRUE(manager.addScans({a, a}, dir.wpath()));
    EXPECT_EQ(manager.size(), 1u);
    ConvertProgressInfo* record = manager.getProgressForScan(L"A");
    EXPECT_DOUBLE_EQ(record->percentageOfTotal(), 100.0);
    EXPECT_FALSE(manager.addScans({a}, dir.wpath()));

    ASSERT_TRUE(manager.addScans({scan(L"B", dir.wpath() + L"/b.txt", true, true)}, dir.wpath()));
    EXPECT_EQ(manager.getProgressForScan(L"A"), record) << "records never move";
    // Neither file exists, so both scans get the same assumed size and split the total evenly.
    EXPECT_DOUBLE_EQ(record->percentageOfTotal(), 50.0);
    EXPECT_FALSE(manager.addScans({}, dir.wpath()));
}

// Parsing starts at 5, the weight of stage 0, and half of its 25 gives 17.5. Fractions outside 0
// to 1 are clamped, so a stage can neither exceed its weight nor eat into an earlier one.
TEST(ConvertProgressUpdater, StageProgressFollowsTheWeights)
{
    ConvertProgressInfo info = rangeImageOnlyRecord();
    XVTimer timer;
    ConvertProgressUpdater updater(info, timer, nullptr);

    updater.setCurrentStage(IMPORT_STAGE_PARSE_POINTS);
    EXPECT_DOUBLE_EQ(updater.getProgress(), 5.0);
    updater.setStageProgress(0.5);
    EXPECT_DOUBLE_EQ(updater.getProgress(), 17.5);
    updater.setStageProgress(2.0);
    EXPECT_DOUBLE_EQ(updater.getProgress(), 30.0) << "clamped to the stage's weight";
    updater.setStageProgress(-1.0);
    EXPECT_DOUBLE_EQ(updater.getProgress(), 5.0);

    updater.setCurrentStage(IMPORT_STAGE_GENERATE_RANGE_IMAGE);
    EXPECT_DOUBLE_EQ(updater.getProgress(), 30.0);
    // Four steps of 0.25 add up to exactly 1 in binary, so the stage is full without rounding
    // error: 30 + 40.
    for (int i = 0; i < 4; ++i)
        updater.incrementStageProgress(0.25);
    EXPECT_DOUBLE_EQ(updater.getProgress(), 70.0);
    updater.incrementStageProgress(0.25);
    EXPECT_DOUBLE_EQ(updater.getProgress(), 70.0) << "further increments change nothing";

    updater.setCurrentStage(IMPORT_STAGE_PARSE_POINTS);
    EXPECT_EQ(updater.getCurrentStage(), IMPORT_STAGE_GENERATE_RANGE_IMAGE) << "stages never go back";
    EXPECT_DOUBLE_EQ(updater.getProgress(), 70.0);

    // Stages 3 to 9 are never entered: the post-parse stage starts after all of them.
    updater.setCurrentStage(IMPORT_STAGE_POST_PARSE);
    EXPECT_DOUBLE_EQ(updater.getProgress(), 98.0);
    updater.finishStageProgress();
    EXPECT_DOUBLE_EQ(updater.getProgress(), 99.0);

    updater.setCurrentStage(IMPORT_STAGE_COMPLETE);
    EXPECT_DOUBLE_EQ(updater.getProgress(), 100.0);
    // Sets the overall figure directly, bypassing stages and weights, and may lower it even after
    // completion.
    updater.setProgress(42.0);
    EXPECT_DOUBLE_EQ(info.progress(), 42.0);
}

// A stage below the weighted range reads as 0 and one above it as 100, so an unexpected number
// never indexes the weights. The number is still stored as the current stage, as the check for 30
// shows.
TEST(ConvertProgressInfo, StagesOutsideTheWeightedRange)
{
    ConvertProgressInfo info = rangeImageOnlyRecord();
    info.setCurrentStage(IMPORT_STAGE_PARSE_POINTS);
    info.setCurrentStage(IMPORT_STAGE_NONE);
    EXPECT_EQ(info.progress(), 0.0);
    info.finishStageProgress(static_cast<IMPORT_STAGE>(30), 0);
    EXPECT_EQ(info.progress(), 100.0);
    EXPECT_EQ(info.currentStage(), 30);
    info.setStageProgress(static_cast<IMPORT_STAGE>(-4), 0.5, 0);
    EXPECT_EQ(info.progress(), 0.0);
    info.finishStageProgress(IMPORT_STAGE_START, 0);
    EXPECT_EQ(info.progress(), 5.0);
    EXPECT_EQ(info.currentStage(), IMPORT_STAGE_START);
}

// The raw estimate is elapsed x (100 - percent) / percent: 10 s at 1 percent give 990 s. Each call
// builds on the estimate and elapsed time left by the one before, so the order of these steps
// cannot change. The result tells whether the new estimate was adopted.
TEST(ConvertProgressInfo, EstimatorAdoptsFallingOrWindowedEstimatesAndOtherwiseCountsDown)
{
    ConvertProgressInfo info;
    // One stage of weight 100 makes progress equal to the fraction in percent.
    info.initializePercent(100, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    const auto at = [&](double percent, std::uint64_t elapsed) {
        return info.setStageProgress(IMPORT_STAGE_START, percent / 100.0, elapsed);
    };
    EXPECT_FALSE(at(0.0, 10)) << "no progress, no estimate";
    EXPECT_FALSE(at(5.0, 0)) << "no elapsed time, no estimate";

    EXPECT_TRUE(at(1.0, 10)) << "early estimates are adopted";
    EXPECT_EQ(info.remainingTime(), 990u);

    // 200 x 89.5 / 10.5 is 1704.8, stored as 1704. It is adopted although it is higher than 990,
    // because 10.5 lies just past a multiple of ten.
    EXPECT_TRUE(at(10.5, 200)) << "a higher estimate inside a ten-percent window";
    EXPECT_EQ(info.remainingTime(), 1704u);

    // The raw estimate would be 2200 s. Since it is not adopted, the 100 s that passed are taken
    // off the old value: 1704 - 100.
    EXPECT_FALSE(at(12.0, 300)) << "higher, at least 60 s, outside a window: counted down";
    EXPECT_EQ(info.remainingTime(), 1604u);
    EXPECT_EQ(info.lastEstimate(), 1604u);

    EXPECT_TRUE(at(25.0, 310)) << "a falling estimate";
    EXPECT_EQ(info.remainingTime(), 930u);

    // The elapsed time falls from 310 to 305. The remaining time must not grow or wrap around from
    // the negative difference, so it stays as it is while the new time is stored.
    EXPECT_FALSE(at(25.1, 305)) << "too little progress for an estimate; the clock went back";
    EXPECT_EQ(info.remainingTime(), 930u);
    EXPECT_EQ(info.elapsedTime(), 305u);

    // Counts down from the stored 305, not from the earlier 310: 930 - 15.
    EXPECT_FALSE(at(25.15, 320));
    EXPECT_EQ(info.remainingTime(), 915u);

    EXPECT_TRUE(at(99.5, 400)) << "short estimates are adopted";
    EXPECT_EQ(info.remainingTime(), 2u);

    // The estimate of about 0.004 s is cut to 0, and progress of 99.999 then reads as exactly 100.
    info.setStageProgress(IMPORT_STAGE_START, 0.99999, 401);
    EXPECT_EQ(info.remainingTime(), 0u);
    EXPECT_EQ(info.progress(), 100.0);
}

// The total weighs each scan's progress by its share: 60 percent of 50 plus 40 percent of 100 is
// 70. Once all scans are complete it jumps to 200, which sets "everything finished" apart from an
// ordinary 100. Anyone displaying this value has to expect that.
TEST(ConvertProgressManager, TotalsOverSeveralScans)
{
    TempDir dir;
    ConvertProgressManager manager;
    EXPECT_EQ(manager.getTotalProgress(), 0.0);
    // An empty path has no readable size, so these scans use the assumed one. The shares are then
    // set by hand to make the sums easy to follow.
    ASSERT_TRUE(manager.addScans(
        {scan(L"A", L"", true, true), scan(L"B", L"", true, true), scan(L"C", L"", true, true)}, dir.wpath()));
    ConvertProgressInfo* a = manager.getProgressForScan(L"A");
    ConvertProgressInfo* b = manager.getProgressForScan(L"B");
    ConvertProgressInfo* c = manager.getProgressForScan(L"C");
    a->setPercentageOfTotal(60);
    b->setPercentageOfTotal(40);
    c->setPercentageOfTotal(0);
    a->setProgress(50);
    b->setProgress(100);
    EXPECT_DOUBLE_EQ(manager.getTotalProgress(), 70.0);
    a->setProgress(100);
    c->setCurrentStage(IMPORT_STAGE_COMPLETE);
    EXPECT_EQ(manager.getTotalProgress(), 200.0);

    // Shares that do not add up exactly still finish at 200 once every scan is complete.
    for (ConvertProgressInfo* r : {a, b, c})
        r->setPercentageOfTotal(33.3);
    EXPECT_EQ(manager.getTotalProgress(), 200.0);
    // On the record itself, setCurrentStage can leave the complete stage again, unlike the
    // updater, which ignores a step back.
    c->setCurrentStage(IMPORT_STAGE_READ_TEMP_POINTS);
    EXPECT_LT(manager.getTotalProgress(), 100.0);

    a->setRemainingTime(5);
    b->setRemainingTime(7);
    c->setRemainingTime(11);
    EXPECT_EQ(manager.getTotalRemainingTime(), 23u);
}

// The pace of the current scan sets the times of those after it. Scan A needed 10 s for 25
// percent, so 40 s for its share of 50, or 0.8 s per point of share. B with 30 gets 24 s and C
// with 20 gets 16 s. A itself is left alone.
TEST(ConvertProgressManager, UpdateProgressRescalesLaterScans)
{
    TempDir dir;
    ConvertProgressManager manager;
    ASSERT_TRUE(manager.addScans(
        {scan(L"A", L"", true, true), scan(L"B", L"", true, true), scan(L"C", L"", true, true)}, dir.wpath()));
    ConvertProgressInfo* a = manager.getProgressForScan(L"A");
    ConvertProgressInfo* b = manager.getProgressForScan(L"B");
    ConvertProgressInfo* c = manager.getProgressForScan(L"C");
    a->setPercentageOfTotal(50);
    b->setPercentageOfTotal(30);
    c->setPercentageOfTotal(20);
    a->setElapsedTime(10);
    a->setRemainingTime(99);
    b->setRemainingTime(99);
    c->setRemainingTime(99);

    manager.updateProgress(0);
    EXPECT_EQ(b->remainingTime(), 99u) << "nothing while the current scan has no progress";
    a->setProgress(25);
    manager.updateProgress(0);
    EXPECT_EQ(a->remainingTime(), 99u);
    EXPECT_EQ(b->remainingTime(), 24u);
    EXPECT_EQ(c->remainingTime(), 16u);

    // B now has a much faster pace than A, so C would change if it were rescaled from B. Index 2
    // is the last scan and 7 does not exist; neither may touch C.
    b->setProgress(50);
    b->setElapsedTime(1);
    manager.updateProgress(2);
    manager.updateProgress(7);
    EXPECT_EQ(c->remainingTime(), 16u) << "the last scan or beyond changes nothing";
}

// A lost update between reading and writing the fraction would leave the sum below 40. The threads
// work on copies of the updater that refer to the same record, so the protection has to lie with
// what the copies share.
TEST(ConvertProgressUpdater, EightThreadsIncrementingOneRecordLoseNothing)
{
    ConvertProgressInfo info;
    info.initializePercent(0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 50, 0, 0, 0, 0, 0, 0, 40);
    XVTimer timer;
    timer.start();
    ConvertProgressUpdater updater(info, timer, nullptr);
    updater.setCurrentStage(IMPORT_STAGE_BUILD_LEAF_OCTREES);
    constexpr int kThreads = 8;
    constexpr int kIncrements = 20000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([updater]() mutable {
            for (int i = 0; i < kIncrements; ++i)
                updater.incrementStageProgress(1.0 / 200000.0);
        });
    for (auto& thread : threads)
        thread.join();
    // 160,000 of 200,000 steps: 80 percent of the stage's weight of 50.
    EXPECT_NEAR(info.stageProgress(IMPORT_STAGE_BUILD_LEAF_OCTREES), 40.0, 1e-6);
    EXPECT_NEAR(info.progress(), 50.0, 1e-6);
}

// The callback fires only when the truncated percent rises: 5 to 5.25 is silent, 7.5 reports 7,
// and 7.9 is silent again. This keeps frequent small steps from flooding the host. The reported
// state is 1 while running and 2 on completion.
TEST(ConvertProgressUpdater, CallbackRunsWhenTheWholePercentGrows)
{
    ConvertProgressInfo info = rangeImageOnlyRecord();
    info.setScanName(L"North");
    XVTimer timer;
    std::vector<XVIOStatus> seen;
    // The status arrives by reference, so it is copied into the list to keep each report as it was
    // at that moment.
    ConvertProgressUpdater updater(info, timer, [&](XVIOStatus& status) { seen.push_back(status); });

    updater.setCurrentStage(IMPORT_STAGE_PARSE_POINTS);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].getTotalProgress(), 5);
    EXPECT_EQ(seen[0].getIOState(), 1);
    EXPECT_EQ(seen[0][XVString(L"North")], 5);

    updater.setStageProgress(0.01); // 5.25: same whole percent
    EXPECT_EQ(seen.size(), 1u);
    updater.setStageProgress(0.1); // 7.5
    EXPECT_EQ(seen.size(), 2u);
    updater.setProgress(7.9);
    EXPECT_EQ(seen.size(), 2u);

    updater.setCurrentStage(IMPORT_STAGE_COMPLETE);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[2].getIOState(), 2);
    EXPECT_EQ(seen[2].getTotalProgress(), 100);

    // Copies share the record and the callback.
    ConvertProgressUpdater copy(updater);
    EXPECT_EQ(&copy.getProgressInfo(), &info);
}

// Names are unique: the second A replaces the first value, 10 becoming 30, and does not add an
// entry. A failed getItem leaves its output alone, so 77 survives, and operator[] returns 0 for an
// unknown name without inserting it, unlike std::map.
TEST(XVIOStatus, ItemsAreOrderedAndLookupsNeverAdd)
{
    XVIOStatus status;
    XVBuffer<XVIOScanStatus> items;
    items.append({XVString(L"A"), 10});
    items.append({XVString(L"B"), 20});
    items.append({XVString(L"A"), 30});
    status.setAllProgress(items);
    ASSERT_EQ(status.size(), 2u);
    const auto all = status.getAllProgress();
    EXPECT_EQ(all[0].name, XVString(L"A"));
    EXPECT_EQ(all[0].progress, 30);
    EXPECT_EQ(all[1].progress, 20);

    std::uint8_t progress = 77;
    EXPECT_FALSE(status.getItem(XVString(L"C"), progress));
    EXPECT_EQ(progress, 77);
    EXPECT_EQ(status[XVString(L"C")], 0);
    EXPECT_EQ(status.size(), 2u);
    status.addItem(XVString(L"C"), 5);
    EXPECT_TRUE(status.getItem(XVString(L"C"), progress));
    EXPECT_EQ(progress, 5);

    XVIOStatus copy;
    copy = status;
    // An empty list clears the status. The copy keeps its three items, so the two do not share
    // storage.
    status.setAllProgress({});
    EXPECT_EQ(copy.size(), 3u);
    EXPECT_EQ(status.size(), 0u);
}

// With percentages 1 to 7, the base of 3 is 1 + 2, and 25 is the sum of the other five. Reading
// treats step 1 of 2 as half done, while tree building already counts step 0 of 2 as half, so
// there the given step is taken as completed.
TEST(FileImportingProgressInfo, InterpolatesStepsAndSurvivesZeroSteps)
{
    FileImportingProgressInfo info;
    info.setPercent(1, 2, 3, 4, 5, 6, 7);
    EXPECT_DOUBLE_EQ(info.getToReadTempPercent(1, 2), 1 + 2 + 25 * 0.5);
    EXPECT_DOUBLE_EQ(info.getToBuildTreeAlternatePercent(0, 2), 3 + 7 * 0.5);
    // Two parts advance at different rates here: step 1 of 4 counts as 2/4 for the first and 1/4
    // for the second.
    EXPECT_DOUBLE_EQ(info.getToCompressV3Percent(1, 4), 3 + 12 * 0.5 + 13 * 0.25);
    EXPECT_DOUBLE_EQ(info.getToWriteLeftSlicePercentPercent(1, 2), 3 + 18 + 7 * 0.5);
    EXPECT_DOUBLE_EQ(info.getToWriteNodePercent(0, 1), 3 + 3);
    EXPECT_DOUBLE_EQ(info.getToCalcuNormalPercent(), 1);
    // With zero steps the fraction is dropped and the base of 3 remains, so no division by zero
    // reaches the result.
    EXPECT_DOUBLE_EQ(info.getToReadTempPercent(3, 0), 3.0);
    info.setProgress(L"scan", 1, 2, 3, 4.5);
    EXPECT_EQ(info.name, L"scan");
    EXPECT_EQ(info.value4, 4.5);
}

} // namespace
