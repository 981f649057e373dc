// Throughput of the umbrella octree fill on one thread: staged points read back, given their
// alpha, sorted into their leaves and appended to the leaves' node files. Reported in points
// per second; staging the input file is not timed.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include <benchmark/benchmark.h>

#include "scanrecords/filters/NullFilter.h"
#include "indexer/PointCloudIndexer.h"
#include "platform/filesystem/XVFileSystem.h"
#include "platform/foundation/XVUnicode.h"

namespace Velmora::Oravex::ImportExport {

template <typename PointT>
struct PointCloudIndexerTestAccess {
    static bool generate(PointCloudIndexer<PointT>& indexer, std::wstring& log)
    {
        return indexer.generateUmbrellaOctree(log);
    }
};

} // namespace Velmora::Oravex::ImportExport

namespace {

using namespace Velmora::Oravex;
using namespace Velmora::Oravex::ImportExport;
using Foundation::XVFileSystem;

std::vector<BasicOctreeImportPoint> cubePoints(std::size_t count, double edge)
{
    std::vector<BasicOctreeImportPoint> points(count);
    std::uint64_t state = 7;
    const auto next = [&] {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<double>(state >> 11) * (1.0 / 9007199254740992.0);
    };
    for (auto& p : points) {
        p.position = {edge * next(), edge * next(), edge * next()};
        p.intensity = static_cast<float>(next());
        p.color = {100, 120, 140, 0};
    }
    return points;
}

void stage(const std::wstring& path, const std::vector<BasicOctreeImportPoint>& points)
{
    std::FILE* file = std::fopen(Foundation::toUtf8(path).c_str(), "wb");
    const std::uint64_t count = points.size();
    std::fwrite(&count, sizeof(count), 1, file);
    std::fwrite(points.data(), sizeof(BasicOctreeImportPoint), points.size(), file);
    std::fclose(file);
}

// Points in the order a scanner delivers them: neighbours follow one another, so consecutive
// points mostly share their leaf.
void orderLikeAScan(std::vector<BasicOctreeImportPoint>& points)
{
    const auto key = [](const BasicOctreeImportPoint& p) {
        return std::make_tuple(std::floor(p.position.x / 5.0), std::floor(p.position.y / 5.0), p.position.z);
    };
    std::sort(points.begin(), points.end(), [&](const auto& a, const auto& b) { return key(a) < key(b); });
}

// Arguments: number of points, cube edge (which sets the number of leaves), intensity filter,
// scan order (else uniformly random order, the worst case for the caches).
void BM_UmbrellaFill(benchmark::State& state)
{
    const std::size_t count = static_cast<std::size_t>(state.range(0));
    const double edge = static_cast<double>(state.range(1));
    const bool filtered = state.range(2) != 0;
    auto points = cubePoints(count, edge);
    if (state.range(3) != 0)
        orderLikeAScan(points);
    Foundation::XVString root;
    XVFileSystem::createTempDirectory(root, L"xv_bench_umbrella");
    ScanImportData scan;
    scan.scanName = L"bench";
    if (filtered)
        scan.minIntensity = 10.0f;
    std::uint64_t leaves = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto status = std::make_shared<ImportStatusData>();
        status->setTempFolder(root.getWString());
        status->setOutputFolder(root.getWString());
        status->bound = Foundation::XVBox({0.0, 0.0, 0.0}, {edge, edge, edge});
        status->pointRecordSize = 40;
        status->scanFormat = Foundation::XVScanFormat(true, false, true);
        status->maxIntensity = 1.0f;
        status->pointFilter = std::make_shared<NullFilter>();
        const std::wstring path = XVFileSystem::combine(status->tempFolder, L"bench_0.temp05").getWString();
        stage(path, points);
        status->tempPointFiles = {path};
        status->tempPointFileCount = 1;
        auto indexer = std::make_unique<PointCloudIndexer<BasicOctreeImportPoint>>();
        indexer->setInput(status, scan);
        std::wstring log;
        state.ResumeTiming();

        const bool ok = PointCloudIndexerTestAccess<BasicOctreeImportPoint>::generate(*indexer, log);

        state.PauseTiming();
        if (!ok)
            state.SkipWithError("fill failed");
        leaves = indexer->getUmbrellaLeafCount();
        indexer.reset();
        status->removeTempFiles();
        state.ResumeTiming();
    }
    XVFileSystem::removeAll(root);
    state.counters["leaves"] = static_cast<double>(leaves);
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(count));
}

BENCHMARK(BM_UmbrellaFill)
    ->Args({2000000, 100, 0, 0})
    ->Args({2000000, 100, 1, 0})
    ->Args({2000000, 1000, 0, 0})
    ->Args({2000000, 100, 0, 1})
    ->Args({2000000, 100, 1, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
