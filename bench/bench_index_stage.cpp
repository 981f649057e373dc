// Speed of the index stage: staged point files (".temp05", 2,000,000 records each) turned into
// an indexed scan file by PointCloudIndexer::start, on 20,000,000 points of a room-like scene
// (floor, ceiling and four walls with a little noise), with and without computed normals, on
// 1 and on 8 workers. Reported per run: points per second of the whole stage; the seconds of
// the umbrella octree, the parallel leaf conversion and the merge (from their analytics
// events); the speed-up of the 8-worker run over the 1-worker run with the same normals
// setting (whole stage and leaf conversion); the peak resident memory of the process so far.
//
// The staged files are written once and copied into a fresh scan folder before every
// iteration (outside the timing), since the stage consumes them.
//
// BM_VoxelLeaf builds the voxel octree of one umbrella leaf of the same scene on the calling
// thread (run and write), the unit of work of the leaf conversion and a target for profilers:
//   valgrind --tool=callgrind bench_index_stage --benchmark_filter=BM_VoxelLeaf/normals:1

#include <sys/resource.h>

#include <cstdint>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <tbb/global_control.h>

#include "scanrecords/ScanImportData.h"
#include "scanrecords/points/ImportPoints.h"
#include "scanrecords/status/ImportStatusData.h"
#include "scanrecords/filters/NullFilter.h"
#include "indexer/OctreeIntermediateNode.h"
#include "indexer/PointCloudIndexer.h"
#include "indexer/voxel/VoxelOctreeCreator.h"
#include "platform/analytics/XVAnalytics.h"
#include "platform/filesystem/XVFileSystem.h"

namespace {

using namespace Velmora::Oravex::ImportExport;
namespace fd = Velmora::Oravex::Foundation;
using Point = BasicOctreeImportPoint;

constexpr std::uint64_t kPointCount = 20000000;
constexpr std::uint64_t kRecordsPerFile = 2000000;

struct StagedInput {
    std::wstring folder;
    std::vector<std::wstring> files;
    fd::XVBox bound;
};

// Room of 100 x 100 x 30 units: the six faces get points in proportion to their area.
const StagedInput& stagedInput()
{
    static const StagedInput input = [] {
        StagedInput staged;
        fd::XVString created;
        fd::XVFileSystem::createTempDirectory(created, L"xv_bench_index_master");
        staged.folder = created.getWString();
        std::mt19937_64 random(2024);
        std::uniform_real_distribution<double> unit(0.0, 1.0);
        std::normal_distribution<double> noise(0.0, 0.002);
        const double size[3] = {100.0, 100.0, 30.0};
        const double areas[3] = {size[1] * size[2], size[0] * size[2], size[0] * size[1]};
        const double total = 2 * (areas[0] + areas[1] + areas[2]);
        std::vector<Point> block;
        block.reserve(kRecordsPerFile);
        for (std::uint64_t written = 0; written < kPointCount;) {
            block.clear();
            const std::uint64_t count = std::min(kRecordsPerFile, kPointCount - written);
            for (std::uint64_t i = 0; i < count; ++i) {
                double pick = unit(random) * total;
                int axis = 0;
                while (axis < 2 && pick >= 2 * areas[axis]) {
                    pick -= 2 * areas[axis];
                    ++axis;
                }
                double p[3] = {unit(random) * size[0], unit(random) * size[1], unit(random) * size[2]};
                p[axis] = (pick < areas[axis] ? 0.0 : size[axis]) + noise(random);
                Point point{};
                point.position = {p[0], p[1], p[2]};
                point.color = {static_cast<unsigned char>(p[0]), static_cast<unsigned char>(p[1]),
                               static_cast<unsigned char>(p[2] * 8), 255};
                point.intensity = static_cast<float>(unit(random));
                point.classification = static_cast<std::uint8_t>(axis);
                block.push_back(point);
                staged.bound.updateBounds(point.position);
            }
            const std::wstring path = staged.folder + L"/room_" + std::to_wstring(staged.files.size()) + L".temp05";
            std::FILE* file = std::fopen(fd::XVString(path).getString().c_str(), "wb");
            const std::uint64_t n = block.size();
            std::fwrite(&n, sizeof(n), 1, file);
            std::fwrite(block.data(), sizeof(Point), block.size(), file);
            std::fclose(file);
            staged.files.push_back(path);
            written += count;
        }
        return staged;
    }();
    return input;
}

double peakResidentMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// Milliseconds of the three steps of the last run, from their analytics events: the umbrella
// octree (fill and splits), the leaf conversion and the merge.
struct StepTimes {
    double fill = 0.0, conversion = 0.0, merge = 0.0;
};

StepTimes takeStepTimes()
{
    StepTimes times;
    auto* sink = dynamic_cast<fd::XVAnalyticsRecorder*>(fd::getAnalyticsInstance());
    if (sink == nullptr)
        return times;
    for (const auto& event : sink->getEvents()) {
        const auto name = event.properties.find(fd::XVString("waypointName"));
        const auto taken = event.properties.find(fd::XVString("timeTaken"));
        if (name == event.properties.end() || taken == event.properties.end())
            continue;
        const double ms = std::stod(taken->second.getString());
        if (name->second == fd::XVString("generateOctree"))
            times.fill = ms;
        else if (name->second == fd::XVString("convertOctreeLeaves"))
            times.conversion = ms;
        else if (name->second == fd::XVString("mergeIntermediateFiles"))
            times.merge = ms;
    }
    sink->clearEvents();
    return times;
}

// Seconds per iteration of the 1-worker runs, by normals setting: whole stage, leaf conversion.
std::map<bool, std::pair<double, double>> singleWorkerSeconds;

void BM_IndexStage(benchmark::State& state)
{
    const int workers = static_cast<int>(state.range(0));
    const bool normals = state.range(1) != 0;
    const StagedInput& input = stagedInput();
    tbb::global_control limit(tbb::global_control::max_allowed_parallelism, workers);

    double stageSeconds = 0.0, conversionSeconds = 0.0, fillSeconds = 0.0, mergeSeconds = 0.0;
    bool ok = true;
    for (auto _ : state) {
        state.PauseTiming();
        fd::XVString root;
        fd::XVFileSystem::createTempDirectory(root, L"xv_bench_index_run");
        auto status = std::make_shared<ImportStatusData>();
        status->setTempFolder(root.getWString());
        status->setOutputFolder(root.getWString());
        for (std::size_t i = 0; i < input.files.size(); ++i) {
            const std::wstring copy = status->tempFolder + L"/room_" + std::to_wstring(i) + L".temp05";
            fd::XVFileSystem::copyFile(input.files[i], copy, true);
            status->tempPointFiles.push_back(copy);
        }
        status->tempPointFileCount = status->tempPointFiles.size();
        status->pointCount = kPointCount;
        status->bound = input.bound;
        status->pointRecordSize = sizeof(Point);
        status->status = fd::StatusImporting;
        status->pointFilter = std::make_shared<NullFilter>();
        status->scanFormat = fd::XVScanFormat(true, false, true);
        status->minIntensity = 0.0f;
        status->maxIntensity = 1.0f;
        status->scanSourceType = 2;
        ScanImportData scan;
        scan.scanName = L"room";
        scan.computeNormals = normals;
        takeStepTimes();
        state.ResumeTiming();

        const auto started = std::chrono::steady_clock::now();
        PointCloudIndexer<Point> indexer;
        indexer.setInput(status, scan);
        indexer.start();
        stageSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

        state.PauseTiming();
        ok = ok && status->status.load() == fd::StatusSuccess;
        const StepTimes steps = takeStepTimes();
        fillSeconds += steps.fill / 1000.0;
        conversionSeconds += steps.conversion / 1000.0;
        mergeSeconds += steps.merge / 1000.0;
        fd::XVFileSystem::removeAll(root);
        state.ResumeTiming();
    }
    if (!ok)
        state.SkipWithError("the index stage failed");
    const double iterations = static_cast<double>(state.iterations());
    stageSeconds /= iterations;
    conversionSeconds /= iterations;
    fillSeconds /= iterations;
    mergeSeconds /= iterations;
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kPointCount));
    state.counters["points_per_s"] = static_cast<double>(kPointCount) / stageSeconds;
    state.counters["umbrella_s"] = fillSeconds;
    state.counters["leaf_conversion_s"] = conversionSeconds;
    state.counters["merge_s"] = mergeSeconds;
    state.counters["peak_rss_MB"] = peakResidentMegabytes();
    if (workers == 1) {
        singleWorkerSeconds[normals] = {stageSeconds, conversionSeconds};
    } else if (singleWorkerSeconds.count(normals)) {
        state.counters["speedup_stage"] = singleWorkerSeconds[normals].first / stageSeconds;
        state.counters["speedup_leaf_conversion"] = singleWorkerSeconds[normals].second / conversionSeconds;
    }
}

// One umbrella leaf of the same room at the same density, converted on the calling thread:
// the corner cube of edge 12.5 with the floor and two walls, about 290,000 points. The
// creator's run and write, per point, with and without normals (profiling target).
const std::vector<Point>& cornerLeaf()
{
    static const std::vector<Point> points = [] {
        std::mt19937_64 random(7);
        std::uniform_real_distribution<double> unit(0.0, 1.0);
        std::normal_distribution<double> noise(0.0, 0.002);
        constexpr double edge = 12.5;
        // 20,000,000 points over the room's 32,000 square units.
        const std::size_t perFace = static_cast<std::size_t>(edge * edge * 625.0);
        std::vector<Point> list;
        for (int axis = 0; axis < 3; ++axis)
            for (std::size_t i = 0; i < perFace; ++i) {
                double p[3] = {unit(random) * edge, unit(random) * edge, unit(random) * edge};
                p[axis] = std::abs(noise(random));
                Point point{};
                point.position = {p[0], p[1], p[2]};
                point.classification = static_cast<std::uint8_t>(axis);
                list.push_back(point);
            }
        return list;
    }();
    return points;
}

void BM_VoxelLeaf(benchmark::State& state)
{
    const bool normals = state.range(0) != 0;
    const std::vector<Point>& leafPoints = cornerLeaf();
    fd::XVString folder;
    fd::XVFileSystem::createTempDirectory(folder, L"xv_bench_voxel_leaf");
    const fd::XVBox cube(fd::XVVector3T<double>(0.0, 0.0, 0.0), fd::XVVector3T<double>(12.5, 12.5, 12.5));
    VoxelWorkspace workspace;
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<Point> points = leafPoints;
        state.ResumeTiming();
        VoxelOctreeCreator<Point> creator(
            points, L"leaf", folder.getWString() + L"/", cube, VoxelInsertionDepth, DefaultDensity,
            DefaultMinDistanceBetweenPoints, false, false, false, [] { return false; }, &workspace);
        creator.setComputeNormals(normals);
        OctreeIntermediateNode<Point> leaf;
        if (!creator.run() || !creator.write(leaf))
            state.SkipWithError("the leaf conversion failed");
    }
    fd::XVFileSystem::removeAll(folder);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * leafPoints.size()));
    state.counters["us_per_point"] =
        benchmark::Counter(static_cast<double>(state.iterations() * leafPoints.size()) * 1e-6,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_VoxelLeaf)->ArgNames({"normals"})->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Each 8-worker run follows the 1-worker run of the same normals setting.
BENCHMARK(BM_IndexStage)
    ->ArgNames({"workers", "normals"})
    ->Args({1, 0})
    ->Args({8, 0})
    ->Args({1, 1})
    ->Args({8, 1})
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->UseRealTime();

} // namespace
