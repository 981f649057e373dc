// Throughput of the range-image read side: the tile walk of a 4,000 x 2,000 image (8 M
// pixels, 3,200 tiles) through the emitter with the reader's cache of 250 tiles, the same
// image through the spherical point source, and the temporary point file source over two
// files of 1 M records. Items are pixels or points.

#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <vector>

#include "scanrecords/points/ImportPoints.h"
#include "import/sources/tempfile/SphericalDataSource.h"
#include "import/sources/tempfile/TempFileUnstructuredDataSource.h"
#include "platform/foundation/XVAngle.h"
#include "rangeimage/reader/OptimizedEmitter.h"
#include "rangeimage/reader/SphericalScanReader.h"
#include "rangeimage/writer/SphericalScanWriter.h"

namespace {

using namespace Velmora::Oravex;

// Writes synthetic input files and times how fast their contents come back through the reading
// classes. Both image benchmarks share one file, made on first use and kept by a function-local
// static, while the point files are rewritten whenever their benchmark function is called. Input
// is written before the timed loops, but readers and sources are constructed inside them, so
// construction and opening count towards the figures. Passing values that were read to
// DoNotOptimize keeps the compiler from discarding the reads.
constexpr std::uint64_t kColumns = 4000;
constexpr std::uint64_t kRows = 2000;

const std::filesystem::path& benchFolder()
{
    static const std::filesystem::path folder = [] {
        auto path = std::filesystem::temp_directory_path() / "xv_bench_rangeimage_read";
        std::filesystem::create_directories(path);
        return path;
    }();
    return folder;
}

const Foundation::XVString& benchImage()
{
    // The framework may call a benchmark function several times while it settles the iteration
    // count; the static spares rebuilding 8 million cells on those calls.
    static const Foundation::XVString path = [] {
        const auto a = Foundation::XVAngle::createFromRadians;
        const double step = 2.0 * std::numbers::pi / double(kColumns);
        // Azimuth goes from pi to pi minus 4,000 steps, which is -pi, and elevation from 1,000
        // steps, pi/2, to -pi/2, so square cells cover the full sphere.
        const Foundation::XVSphericalModel model(a(step), a(step), a(std::numbers::pi),
                                                 a(std::numbers::pi - step * kColumns), a(step * kRows / 2.0),
                                                 a(-step * kRows / 2.0));
        const std::size_t cells = kColumns * kRows;
        std::vector<std::uint8_t> colour(cells * 3, 120);
        std::vector<std::uint32_t> range(cells);
        std::vector<std::uint8_t> azimuth(cells), elevation(cells);
        std::vector<std::uint16_t> intensity(cells);
        for (std::size_t i = 0; i < cells; ++i) {
            // Yields 20,000 to 419,999, so no range is zero. Cell 50 gives 415,950, and cell 51
            // wraps to 23,869.
            range[i] = std::uint32_t(20000 + (i * 7919) % 400000);
            // The offsets wrap at 256: cell 20 gives 260, stored as 4.
            azimuth[i] = std::uint8_t(i * 13);
            elevation[i] = std::uint8_t(i * 29);
            intensity[i] = std::uint16_t(i * 31);
        }
        Data::SphericalScanWriter writer(model, 1e-4);
        const Foundation::XVString file((benchFolder() / "bench.xvc").string());
        writer.write(file, colour.data(), range.data(), azimuth.data(), elevation.data(), intensity.data(), nullptr, 0);
        return file;
    }();
    return path;
}

void BM_EmitterTileWalk(benchmark::State& state)
{
    const auto& path = benchImage();
    for (auto _ : state) {
        Data::SphericalScanReader reader(path, 250, true);
        Data::OptimizedEmitter emitter(reader);
        double sum = 0;
        // The callback does the work for a tile's pixels; the loop body stays empty and ends when
        // emitNextTile returns false.
        while (emitter.emitNextTile(
            [&](const Data::SphericalScanReader::RawPixel& p, std::uint64_t, std::uint64_t) { sum += p.x; })) {
        }
        benchmark::DoNotOptimize(sum);
    }
    // Counts grid cells, 8,000,000 per iteration, not callback calls.
    state.SetItemsProcessed(std::int64_t(state.iterations() * kColumns * kRows));
}
BENCHMARK(BM_EmitterTileWalk)->Unit(benchmark::kMillisecond);

void BM_SphericalSourcePass(benchmark::State& state)
{
    const auto& path = benchImage();
    std::int64_t points = 0;
    for (auto _ : state) {
        Data::SphericalDataSource source(path, 250, 1);
        source.open();
        Foundation::XVVector3T<double> p;
        Foundation::XVVector2T<float> azEl;
        while (source.advancePoint()) {
            source.getPosition(p);
            source.getAzEl(azEl);
            // Accumulates over all iterations, so the total is reported below without multiplying
            // by the iteration count.
            ++points;
        }
        benchmark::DoNotOptimize(p);
    }
    state.SetItemsProcessed(points);
}
BENCHMARK(BM_SphericalSourcePass)->Unit(benchmark::kMillisecond);

void BM_TempFileSourcePass(benchmark::State& state)
{
    constexpr std::uint64_t kRecords = 1000000;
    std::vector<std::wstring> files;
    for (int f = 0; f < 2; ++f) {
        const auto path = benchFolder() / ("bench_inter7_0" + std::to_string(f) + ".temp05");
        std::vector<ImportExport::BasicOctreeImportPoint> records(kRecords);
        for (std::uint64_t i = 0; i < kRecords; ++i)
            records[i].position = {double(i), 1.0, 2.0};
        // The stream closes at the end of this loop body, so the data is flushed before a source
        // opens the file.
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(&kRecords), 8);
        // The literal 40 must equal the size of the record type. With the 8-byte count in front, a
        // file is 40,000,008 bytes.
        out.write(reinterpret_cast<const char*>(records.data()), std::streamsize(records.size() * 40));
        files.push_back(path.wstring());
    }
    for (auto _ : state) {
        ImportExport::TempFileUnstructuredDataSource<ImportExport::BasicOctreeImportPoint> source(files, false);
        source.open();
        Foundation::XVVector3T<double> p;
        double sum = 0;
        while (source.advancePoint()) {
            source.getPosition(p);
            sum += p.x;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(std::int64_t(state.iterations() * 2 * kRecords));
}
BENCHMARK(BM_TempFileSourcePass)->Unit(benchmark::kMillisecond);

} // namespace
