// Per-point cost of the point filters: the two band filters run for every staged or indexed
// point; the coordinate-system filter re-projects every point of a scan that names systems.

#include <cstdint>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "scanrecords/filters/CoordinateReferenceSystemFilter.h"
#include "scanrecords/filters/IntensityFilter.h"
#include "scanrecords/filters/RangeFilter.h"

namespace {

using namespace Velmora::Oravex::ImportExport;

// A seeded point cloud and one configured filter go into a shared loop that calls the filter
// through its interface. One iteration passes over the whole cloud, and the item count turns the
// time into a rate per point. The fixed seed gives the same cloud in every run, which keeps
// results comparable; clouds and filters are set up outside the timing.
std::vector<BasicOctreeImportPoint> scanPoints(std::size_t count, double spread)
{
    std::mt19937_64 random(12345);
    std::uniform_real_distribution<double> coordinate(-spread, spread);
    std::uniform_int_distribution<int> byte(0, 255);
    std::vector<BasicOctreeImportPoint> points(count);
    for (auto& p : points) {
        p.position = {coordinate(random), coordinate(random), coordinate(random)};
        p.color = {static_cast<unsigned char>(byte(random)), 0, 0, static_cast<unsigned char>(byte(random))};
    }
    return points;
}

void runFilter(benchmark::State& state, const IPointCloudFilter& filter,
               const std::vector<BasicOctreeImportPoint>& points)
{
    BasicOctreeImportPoint out;
    // Summing the results and consuming the sum after the loop keeps the compiler from dropping
    // the filter calls.
    std::uint64_t kept = 0;
    for (auto _ : state) {
        for (const auto& p : points)
            kept += filter.applyFilter(p, out) ? 1 : 0;
        benchmark::DoNotOptimize(out);
    }
    benchmark::DoNotOptimize(kept);
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(points.size()));
}

void BM_RangeFilter(benchmark::State& state)
{
    const auto points = scanPoints(1 << 16, 50.0);
    const RangeFilter filter(2.0, 40.0);
    runFilter(state, filter, points);
}
BENCHMARK(BM_RangeFilter);

void BM_IntensityFilter(benchmark::State& state)
{
    const auto points = scanPoints(1 << 16, 50.0);
    const IntensityFilter filter(10.0, 90.0);
    runFilter(state, filter, points);
}
BENCHMARK(BM_IntensityFilter);

void BM_CoordinateSystemFilter(benchmark::State& state)
{
    // Longitudes and latitudes around zone 33 on the equator.
    auto points = scanPoints(1 << 12, 2.0);
    // The shift moves x from [-2, 2] to [13, 17] degrees, centred on the zone's meridian at 15
    // degrees east and inside its span of 12 to 18. y stays within 2 degrees of the equator.
    for (auto& p : points)
        p.position.x += 15.0;
    CoordinateReferenceSystemFilter filter;
    // Done once ahead of the loop, so only the work per point is timed; a false result skips the
    // benchmark.
    if (!filter.setCoordinateSystem(L"EPSG:4326", L"EPSG:32633")) {
        state.SkipWithError("coordinate systems not available");
        return;
    }
    runFilter(state, filter, points);
}
BENCHMARK(BM_CoordinateSystemFilter);

} // namespace
