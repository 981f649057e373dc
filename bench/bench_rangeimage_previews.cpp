// The two previews of a range image: the polar thumbnail (rendering alone and the whole PNG
// file) and the latitude-longitude image, for a small grid (what a short scan or the fuzzer
// gives), a medium one and a 50-million-cell panorama.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <numbers>
#include <unistd.h>
#include <vector>

#include "platform/foundation/XVAngle.h"
#include "platform/foundation/XVSphericalModel.h"
#include "rangeimage/preview/RangeImagePreviews.h"

namespace {

using namespace Velmora::Oravex;

constexpr double kPi = std::numbers::pi;

struct Panorama {
    Foundation::XVSphericalModel model;
    std::vector<std::uint8_t> rgb;
};

// A full-sphere grid of the given rows, columns twice the rows, with a colour gradient.
const Panorama& panorama(std::uint64_t rows)
{
    static std::vector<std::pair<std::uint64_t, Panorama>> made;
    for (const auto& [r, p] : made)
        if (r == rows)
            return p;
    const auto a = Foundation::XVAngle::createFromRadians;
    const double step = kPi / double(rows);
    Panorama p{Foundation::XVSphericalModel(a(step), a(step), a(kPi), a(-kPi), a(kPi / 2), a(-kPi / 2)), {}};
    const std::uint64_t columns = p.model.getColumnCount();
    p.rgb.resize(p.model.getRowCount() * columns * 3);
    for (std::size_t i = 0; i < p.rgb.size(); ++i)
        p.rgb[i] = std::uint8_t((i / 3) % columns + i % 3 * 40);
    made.emplace_back(rows, std::move(p));
    return made.back().second;
}

std::filesystem::path scratch(const char* name)
{
    static const auto folder = [] {
        auto path = std::filesystem::temp_directory_path() / ("xv_bench_previews_" + std::to_string(::getpid()));
        std::filesystem::create_directories(path);
        return path;
    }();
    return folder / name;
}

void BM_RenderPolarThumbnail(benchmark::State& state)
{
    const Panorama& p = panorama(std::uint64_t(state.range(0)));
    std::vector<std::uint8_t> out(512 * 512 * 4);
    for (auto _ : state) {
        std::fill(out.begin(), out.end(), 0);
        Data::renderPolarThumbnail(p.model.getRowCount(), p.model.getColumnCount(), p.rgb.data(), out.data());
        benchmark::DoNotOptimize(out.data());
    }
}

void BM_WriteThumbnail(benchmark::State& state)
{
    const Panorama& p = panorama(std::uint64_t(state.range(0)));
    const Foundation::XVString path(scratch("p.thumbnail").wstring());
    for (auto _ : state)
        benchmark::DoNotOptimize(Data::writeThumbnail(p.model, p.rgb.data(), path));
}

void BM_WriteLltImage(benchmark::State& state)
{
    const Panorama& p = panorama(std::uint64_t(state.range(0)));
    const Foundation::XVString path(scratch("p.llt").wstring());
    for (auto _ : state)
        benchmark::DoNotOptimize(Data::writeLltImage(p.model, p.rgb.data(), path));
}

} // namespace

BENCHMARK(BM_RenderPolarThumbnail)->Arg(32)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteThumbnail)->Arg(32)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteLltImage)->Arg(32)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);
