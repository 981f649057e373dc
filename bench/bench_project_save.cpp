// Saving a project of 10, 100 and 1,000 scans: header-only scan files (written once by the
// test helper), then the whole assembly per iteration: loading the headers, the preview, the
// document, the re-print, the archive and the move into place. Runs on one thread.
#include "project/ProjectAssembly.h"

#include "xvs/ScanHeaderFixture.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct ScanSet {
    fs::path folder;
    std::vector<std::wstring> paths;
};

const ScanSet& scanSet(int count)
{
    static std::map<int, ScanSet> sets;
    auto it = sets.find(count);
    if (it != sets.end())
        return it->second;
    ScanSet set;
    set.folder = fs::temp_directory_path() / ("xv-bench-project-" + std::to_string(count));
    fs::remove_all(set.folder);
    fs::create_directories(set.folder);
    for (int i = 0; i < count; ++i) {
        xvs_test::ScanHeaderSpec spec;
        spec.id = xvs_test::freshScanId();
        spec.boundsMin[0] = 20.0 * (i % 40);
        spec.boundsMin[1] = 20.0 * (i / 40);
        spec.boundsMax[0] = spec.boundsMin[0] + 15.0;
        spec.boundsMax[1] = spec.boundsMin[1] + 15.0;
        const fs::path p = set.folder / ("scan" + std::to_string(i) + ".xvs");
        xvs_test::writeScanFile(p.string(), spec);
        set.paths.push_back(p.wstring());
    }
    return sets.emplace(count, std::move(set)).first->second;
}

void BM_SaveProject(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    const ScanSet& set = scanSet(count);
    const std::wstring project = (set.folder / "bench.xvp").wstring();
    for (auto _ : state) {
        const auto result = Velmora::Oravex::Data::assembleProject(set.paths, project, state.range(1) != 0);
        if (result.code != 100) {
            state.SkipWithError("the project save failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * count);
    state.counters["scans"] = count;
    fs::remove_all(set.folder / "bench Support");
}

BENCHMARK(BM_SaveProject)
    ->ArgsProduct({{10, 100, 1000}, {0, 1}})
    ->ArgNames({"scans", "assets"})
    ->Unit(benchmark::kMillisecond);

} // namespace
