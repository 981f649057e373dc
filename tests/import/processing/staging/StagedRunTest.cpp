// A run of points staged at once (stagePoints) leaves what staging the same points one by one
// leaves: staged records, counts, bounds, intensity limits, progress reports at the same counts,
// the same flush, and a cancel that stops after the same point; with and without range limits,
// up axis and a status-record filter. Files written while their records are staged end as the
// files written after: a file that cannot be written ends the pass at the same point, with the
// same reason and the same files listed.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>

#include "import/processing/ProcessingConstants.h"
#include "import/processing/TempFilePointCloudProcessor.h"
#include "tests/support/processing/ProcessingTestSupport.h"

namespace {

using namespace proctest;
using namespace Velmora::Oravex::ImportExport;
using Point = StructuredOctreeImportPoint;

template <typename PointT>
class RunProbe : public TempFilePointCloudProcessor<PointT> {
public:
    using PointCloudProcessorImplBase<PointT>::addPointToTempFile;
    using PointCloudProcessorImplBase<PointT>::stagePoints;
    using PointCloudProcessorImplBase<PointT>::finishStaging;
    using PointCloudProcessorImplBase<PointT>::setExpectedPointCount;
    using PointCloudProcessorImplBase<PointT>::getBufferedCount;
    using StagedRun = typename PointCloudProcessorImplBase<PointT>::StagedRun;
};

// Keeps points with y >= 0 and lifts them by 1 in z.
class UpperHalfFilter : public IPointCloudFilter {
public:
    bool applyFilter(const BasicOctreeImportPoint& in, BasicOctreeImportPoint& out) const override
    {
        if (!(in.position.y >= 0.0))
            return false;
        out = in;
        out.position.z += 1.0;
        return true;
    }
    std::wstring getFilterName() const override { return L"upper"; }
};

// Points of every kind staging tells apart: inside and outside the range limits, a NaN
// position, the origin, near-duplicates of the point before, intensities up and down.
Point mixedPoint(std::uint64_t i)
{
    Point p{};
    const double t = static_cast<double>(i);
    p.position = {2.0 + std::sin(t) * (1.0 + t * 1e-4), std::cos(0.5 * t) * 3.0, 0.001 * static_cast<double>(i % 500)};
    if (i % 41 == 7)
        p.position = {0.2, 0.1, 0.0}; // inside the minimum range
    if (i % 53 == 11)
        p.position = {400.0, 0.0, 0.0}; // past the maximum range
    if (i % 97 == 13)
        p.position.x = std::numeric_limits<double>::quiet_NaN();
    if (i % 101 == 17)
        p.position = {0.0, 0.0, 0.0};
    p.color = {static_cast<unsigned char>(i), static_cast<unsigned char>(i / 3), 7, 255};
    p.intensity = static_cast<float>((i * 37) % 1000) / 1000.0f;
    p.azEl = {static_cast<float>(t * 1e-3), -0.25f};
    return p;
}

std::vector<Point> mixedPoints(std::uint64_t n)
{
    std::vector<Point> points;
    points.reserve(n);
    for (std::uint64_t i = 0; i < n; ++i) {
        points.push_back(mixedPoint(i));
        if (i % 29 == 3) {
            Point twin = points.back();
            twin.position.x += 1e-4; // a near-duplicate
            points.push_back(twin);
        }
    }
    return points;
}

struct Setting {
    const char* what;
    bool structured;
    std::int32_t upAxis;
    bool filter;
};

struct Outcome {
    std::vector<std::vector<Point>> files;
    std::vector<std::uint64_t> reports; // pointCount at each progress report
    std::uint64_t pointCount = 0;
    std::uint64_t buffered = 0;
    Foundation::XVBox bound;
    float minIntensity = 0.0f, maxIntensity = 0.0f;
    bool cancelled = false;
};

// Stages the points one by one (run 0) or in runs of the given size, as a pass does: a cancel
// check after every point; cancels from inside the progress report at `cancelAt` points.
Outcome stage(const Setting& setting, const std::vector<Point>& points, std::size_t run, std::uint64_t cancelAt)
{
    TempFolder dir;
    RunProbe<Point> probe;
    const auto status = attachStagingScan(probe, dir, L"R");
    status->isStructured = setting.structured;
    status->applyRangeFilter = true;
    status->upAxis = setting.upAxis;
    status->minIntensity = 1e9f;
    status->maxIntensity = -1e9f;
    if (setting.filter)
        status->pointFilter = std::make_shared<UpperHalfFilter>();
    ScanImportData scan;
    scan.scanName = L"R";
    scan.minRange = 0.5;
    scan.maxRange = 300.0;
    probe.setInput(scan);

    Outcome out;
    ConvertProgressInfo info;
    // Staging is the whole run: every report moves the whole percent, so each one is seen.
    info.initializePercent(0, 100, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    Foundation::XVTimer timer;
    ConvertProgressUpdater updater(info, timer, [&](Data::XVIOStatus&) {
        out.reports.push_back(status->pointCount);
        if (status->pointCount == cancelAt)
            probe.setCancelled(true);
    });
    updater.setCurrentStage(IMPORT_STAGE_PARSE_POINTS);
    out.reports.clear();
    probe.setConvertProgressUpdater(&updater);
    probe.setExpectedPointCount(points.size());

    if (run == 0) {
        for (const Point& p : points) {
            EXPECT_NE(probe.addPointToTempFile(p), AddPointWriteFailed);
            if (probe.isCancelled()) {
                out.cancelled = true;
                break;
            }
        }
    } else {
        for (std::size_t at = 0; at < points.size() && !out.cancelled; at += run) {
            const std::size_t n = std::min(run, points.size() - at);
            const auto result = probe.stagePoints(points.data() + at, n);
            EXPECT_NE(result, RunProbe<Point>::StagedRun::WriteFailed);
            out.cancelled = result == RunProbe<Point>::StagedRun::Cancelled;
        }
    }
    out.buffered = probe.getBufferedCount();
    EXPECT_TRUE(probe.finishStaging());
    probe.setConvertProgressUpdater(nullptr);
    for (const std::wstring& file : status->tempPointFiles)
        out.files.push_back(readStagedFile<Point>(file));
    out.pointCount = status->pointCount;
    out.bound = status->bound;
    out.minIntensity = status->minIntensity;
    out.maxIntensity = status->maxIntensity;
    return out;
}

void expectSame(const Outcome& one, const Outcome& runs)
{
    ASSERT_EQ(runs.files.size(), one.files.size());
    for (std::size_t f = 0; f < one.files.size(); ++f) {
        ASSERT_EQ(runs.files[f].size(), one.files[f].size()) << "file " << f;
        EXPECT_EQ(std::memcmp(runs.files[f].data(), one.files[f].data(), one.files[f].size() * sizeof(Point)), 0)
            << "file " << f;
    }
    EXPECT_EQ(runs.reports, one.reports);
    EXPECT_EQ(runs.pointCount, one.pointCount);
    EXPECT_EQ(runs.buffered, one.buffered);
    EXPECT_EQ(runs.bound.getMin(), one.bound.getMin());
    EXPECT_EQ(runs.bound.getMax(), one.bound.getMax());
    EXPECT_EQ(runs.minIntensity, one.minIntensity);
    EXPECT_EQ(runs.maxIntensity, one.maxIntensity);
    EXPECT_EQ(runs.cancelled, one.cancelled);
}

const Setting kSettings[] = {
    {"structured, range limits", true, UpAxisUnchanged, false},
    {"structured, x up", true, 0, false},
    {"unstructured, y up", false, 1, false},
    {"structured, status-record filter", true, UpAxisUnchanged, true},
};

TEST(StagedRun, StagesWhatPointByPointStagingStages)
{
    const std::vector<Point> points = mixedPoints(20000);
    for (const Setting& setting : kSettings) {
        SCOPED_TRACE(setting.what);
        const Outcome one = stage(setting, points, 0, UINT64_MAX);
        ASSERT_GE(one.reports.size(), 2u);
        ASSERT_LT(one.pointCount, points.size()) << "some points are rejected";
        for (const std::size_t run : {std::size_t{1}, std::size_t{333}, std::size_t{4096}, points.size()}) {
            SCOPED_TRACE(run);
            expectSame(one, stage(setting, points, run, UINT64_MAX));
        }
    }
}

TEST(StagedRun, ACancelStopsAfterTheSamePoint)
{
    const std::vector<Point> points = mixedPoints(20000);
    for (const Setting& setting : kSettings) {
        SCOPED_TRACE(setting.what);
        const Outcome one = stage(setting, points, 0, 8192);
        ASSERT_TRUE(one.cancelled);
        for (const std::size_t run : {std::size_t{1}, std::size_t{1000}, points.size()}) {
            SCOPED_TRACE(run);
            expectSame(one, stage(setting, points, run, 8192));
        }
    }
}

TEST(StagedRun, AFullBufferFlushesAtTheSamePoint)
{
    constexpr std::uint64_t Full = ProcessingConstants::kStagingBufferRecords;
    std::vector<Point> points(Full + 5);
    for (std::uint64_t i = 0; i < points.size(); ++i) {
        points[i].position = {1.0 + 0.001 * static_cast<double>(i % 100000), 0.001 * static_cast<double>(i / 100000),
                              1.0};
        points[i].intensity = 0.5f;
    }
    const Setting setting = kSettings[0];
    const Outcome one = stage(setting, points, 0, UINT64_MAX);
    ASSERT_EQ(one.files.size(), 2u);
    ASSERT_EQ(one.files[1].size(), 5u);
    expectSame(one, stage(setting, points, 4096, UINT64_MAX));
}

struct WriteOutcome {
    bool failed = false; // a write failed while staging, or at the end of the pass
    std::vector<std::wstring> listed;
    std::wstring reason;
    std::vector<std::string> leftInFolder;
};

// Stages `points` line points into a folder where the staged file `blocked` cannot be created,
// one by one or in runs, then ends the pass.
WriteOutcome stageBlocked(std::uint64_t points, std::size_t blocked, bool runs)
{
    TempFolder dir;
    RunProbe<Point> probe;
    const auto status = attachStagingScan(probe, dir, L"S");
    const std::filesystem::path folder(status->tempFolder);
    const std::filesystem::path blocker = folder / ("S_inter7_0" + std::to_string(blocked) + ".temp05");
    std::filesystem::create_directories(blocker);
    WriteOutcome out;
    std::vector<Point> run(4096);
    for (std::uint64_t at = 0; at < points && !out.failed;) {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(run.size(), points - at));
        for (std::size_t k = 0; k < n; ++k) {
            const BasicOctreeImportPoint basic = linePoint(at + k);
            run[k] = Point{};
            run[k].position = basic.position;
        }
        if (runs) {
            out.failed = probe.stagePoints(run.data(), n) == RunProbe<Point>::StagedRun::WriteFailed;
        } else {
            for (std::size_t k = 0; k < n && !out.failed; ++k)
                out.failed = probe.addPointToTempFile(run[k]) == AddPointWriteFailed;
        }
        at += n;
    }
    if (!out.failed)
        out.failed = !probe.finishStaging();
    out.listed = status->tempPointFiles;
    out.reason = status->failureReason;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.is_regular_file())
            out.leftInFolder.push_back(entry.path().filename().string());
    std::sort(out.leftInFolder.begin(), out.leftInFolder.end());
    return out;
}

TEST(StagedRun, AFileThatCannotBeWrittenEndsThePassAsPointByPoint)
{
    constexpr std::uint64_t Full = ProcessingConstants::kStagingBufferRecords;
    const struct {
        const char* what;
        std::uint64_t points;
        std::size_t blocked;
    } cases[] = {
        {"the only file, partly filled", 1000, 0},
        {"first of two full files", 2 * Full, 0},
        {"second full file, a rest after", 2 * Full + 5, 1},
        {"the rest after a full file", Full + 5, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const WriteOutcome one = stageBlocked(c.points, c.blocked, false);
        const WriteOutcome runs = stageBlocked(c.points, c.blocked, true);
        EXPECT_TRUE(one.failed);
        EXPECT_EQ(runs.failed, one.failed);
        EXPECT_EQ(runs.listed.size(), one.listed.size());
        for (std::size_t f = 0; f < std::min(runs.listed.size(), one.listed.size()); ++f)
            EXPECT_EQ(std::filesystem::path(runs.listed[f]).filename(),
                      std::filesystem::path(one.listed[f]).filename());
        EXPECT_NE(one.reason.find(L"cannot write the temporary point file "), std::wstring::npos);
        EXPECT_EQ(runs.reason.substr(runs.reason.find(L"S_inter7")), one.reason.substr(one.reason.find(L"S_inter7")));
        EXPECT_EQ(runs.leftInFolder, one.leftInFolder) << "no file of a stream stays behind";
    }
}

TEST(StagedRun, APassEndedEarlyLeavesNoFileOfItsStream)
{
    TempFolder dir;
    {
        RunProbe<Point> probe;
        const auto status = attachStagingScan(probe, dir, L"S");
        std::vector<Point> run(5000);
        for (std::size_t k = 0; k < run.size(); ++k)
            run[k].position = linePoint(k).position;
        ASSERT_EQ(probe.stagePoints(run.data(), run.size()), RunProbe<Point>::StagedRun::Done);
        // The pass ends here without its end (a cancel, a failed source): nothing is listed.
        EXPECT_TRUE(status->tempPointFiles.empty());
    }
    EXPECT_TRUE(std::filesystem::is_empty(dir / "temp"));
}

} // namespace
