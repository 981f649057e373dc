// Throughput of the range-image write side on a 10,000 x 5,000 grid (50 M cells, 20,000
// tiles, 400 MB of raw pixel planes): tile compression alone, and the whole generation pass
// (gridding 50 M points, compression, colour panorama, files, previews), each at 1 to 8
// threads, and the previews with black-pixel filling alone. Bytes are raw pixel-plane bytes (8 per cell); items are
// cells or points.

#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <random>
#include <vector>

#include <tbb/global_control.h>

#include "platform/foundation/IXVStructuredDataSource.h"
#include "platform/foundation/XVAngle.h"
#include "rangeimage/generation/RangeImageGeneration.h"
#include "rangeimage/preview/RangeImagePreviews.h"
#include "rangeimage/writer/SphericalScanWriter.h"

namespace {

using namespace Velmora::Oravex;
using Foundation::XVAngle;
using Foundation::XVSphericalModel;

// Times the writing of range images from one synthetic scene that is built once and shared. The
// tile benchmark hands the scene's raw planes straight to the writer, and the preview benchmark
// works on a copy of the colours. The generation benchmark instead wraps the scene in a point
// source that turns cells back into Cartesian points, which the generator must grid again. Scene,
// source and output folder are set up before timing starts, and the folders are removed after it
// ends.
constexpr std::uint64_t kColumns = 10000;
constexpr std::uint64_t kRows = 5000;

XVSphericalModel benchModel()
{
    const auto a = XVAngle::createFromRadians;
    const double step = 2.0 * 3.141592653589793 / double(kColumns);
    // With half as many rows as columns, the elevation limits are 2,500 steps either side of zero,
    // which is pi/2, so the grid is a full sphere. Changing one count alone changes the elevation
    // span.
    return XVSphericalModel(a(step), a(step), a(3.141592653589793), a(3.141592653589793 - step * kColumns),
                            a(step * kRows / 2.0), a(-step * kRows / 2.0));
}

// Scrambles a cell index into repeatable pseudo-random bits, so runs see the same scene. The
// second shift folds the well-mixed high half into the low 32 bits that are returned. Index 0 maps
// to 0.
std::uint32_t hash(std::uint64_t x)
{
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdull;
    x ^= x >> 33;
    return std::uint32_t(x);
}

// A scanner-like scene: ranges that vary smoothly with some noise, noisy offsets and
// intensities, a colour panorama with gradients.
struct Scene {
    std::vector<std::uint8_t> colour;
    // Distance in counts of 1e-4; getPosition multiplies by the same factor. Zero puts the cell's
    // point at the origin.
    std::vector<std::uint32_t> range;
    std::vector<std::uint8_t> azimuth, elevation;
    std::vector<std::uint16_t> intensity;

    Scene()
    {
        const std::uint64_t n = kColumns * kRows;
        colour.resize(n * 3);
        range.resize(n);
        azimuth.resize(n);
        elevation.resize(n);
        intensity.resize(n);
        for (std::uint64_t r = 0; r < kRows; ++r)
            for (std::uint64_t c = 0; c < kColumns; ++c) {
                const std::uint64_t i = r * kColumns + c;
                const std::uint32_t h = hash(i);
                // Stays between 3 and 13, so the counts below fit easily in 32 bits.
                const double metres = 8.0 + 3.0 * std::sin(double(c) / 300.0) + 2.0 * std::cos(double(r) / 170.0);
                // About one cell in 97 gets no range, cell 0 among them because its hash is 0.
                // Elsewhere a distance of 10 becomes about 100,000 counts plus 0 to 63 of noise.
                range[i] = (h % 97 == 0) ? 0 : std::uint32_t(metres / 1e-4) + (h & 0x3F);
                azimuth[i] = std::uint8_t(h >> 8);
                elevation[i] = std::uint8_t(h >> 16);
                // Thirteen hash bits give 20,000 to 28,191, within 16 bits.
                intensity[i] = std::uint16_t(20000 + ((h >> 4) & 0x1FFF));
                // The divisors keep both gradients within a byte: column 9,999 gives 249, and so
                // does row 4,999.
                colour[i * 3] = std::uint8_t(c / 40);
                colour[i * 3 + 1] = std::uint8_t(r / 20);
                // The shift binds before the mask, giving 0 to 31. A pixel is fully black only in
                // the first 40 columns of the first 20 rows, and there for roughly one hash in 32.
                colour[i * 3 + 2] = std::uint8_t(h >> 24 & 0x1F);
            }
    }
};

const Scene& scene()
{
    static const Scene s;
    return s;
}

void BM_CompressTiles(benchmark::State& state)
{
    const Scene& s = scene();
    const XVSphericalModel model = benchModel();
    // The limit holds while this object lives, so it must stay in scope across the whole loop.
    tbb::global_control threads(tbb::global_control::max_allowed_parallelism, std::size_t(state.range(0)));
    for (auto _ : state) {
        // A new writer per iteration starts without the tiles of the previous pass.
        Data::SphericalScanWriter writer(model, 1e-4);
        writer.compressTiles(s.range.data(), s.azimuth.data(), s.elevation.data(), s.intensity.data());
        benchmark::DoNotOptimize(writer.compressedTiles().data());
        state.counters["tiles"] = double(writer.compressedTiles().size());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(kColumns * kRows * 8));
    state.SetItemsProcessed(std::int64_t(state.iterations()) * std::int64_t(kColumns * kRows));
}
// Wall-clock time is used because the work is spread over TBB workers, whose CPU time the main
// thread's clock would miss.
BENCHMARK(BM_CompressTiles)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2);

// The colour work after the tiles: black-pixel filling and both previews (files included).
void BM_PreviewsAndFill(benchmark::State& state)
{
    // The fill writes into its buffer, and the shared scene is const, so it gets a copy, made
    // before timing.
    std::vector<std::uint8_t> colour = scene().colour;
    const XVSphericalModel model = benchModel();
    const auto dir =
        std::filesystem::temp_directory_path() / ("xv-bench-prev-" + std::to_string(std::random_device()()));
    std::filesystem::create_directories(dir);
    const Foundation::XVString llt((dir / "s.llt").wstring().c_str());
    const Foundation::XVString thumbnail((dir / "s.thumbnail").wstring().c_str());
    for (auto _ : state) {
        Data::fillBlackPixels(colour.data(), kColumns, kRows);
        Data::writeLltImage(model, colour.data(), llt);
        Data::writeThumbnail(model, colour.data(), thumbnail);
    }
    std::filesystem::remove_all(dir);
    state.SetItemsProcessed(std::int64_t(state.iterations()) * std::int64_t(kColumns * kRows));
}
BENCHMARK(BM_PreviewsAndFill)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// One point per cell at the cell centre, with the range, colour and intensity of the scene.
class SceneSource : public Foundation::IXVStructuredDataSource {
public:
    // Tabulates cosine and sine for 10,000 columns and 5,000 rows, so that producing a point takes
    // a few multiplications and adds little to the measured generation time. The 0.5 moves the
    // angle from the cell's edge to its centre.
    SceneSource(const XVSphericalModel& model) : mModel(model)
    {
        double as, ai, es, ei;
        model.getAngleInformation(as, ai, es, ei);
        mColumnAngles.resize(kColumns);
        mRowAngles.resize(kRows);
        for (std::uint64_t c = 0; c < kColumns; ++c)
            mColumnAngles[c] = {std::cos(as + (double(c) + 0.5) * ai), std::sin(as + (double(c) + 0.5) * ai)};
        for (std::uint64_t r = 0; r < kRows; ++r)
            mRowAngles[r] = {std::cos(es + (double(r) + 0.5) * ei), std::sin(es + (double(r) + 0.5) * ei)};
    }
    std::uint64_t getPointCt() const override { return kColumns * kRows; }
    double getStatusProgress() const override { return 0.0; }
    void getStatusMessage(std::wstring& m) const override { m.clear(); }
    bool open() override
    {
        // Rewinding here lets one source object serve several passes.
        mNext = 0;
        return true;
    }
    bool close() override { return true; }
    bool advancePoint() override
    {
        if (mNext >= kColumns * kRows)
            return false;
        // mCurrent is the cell the getters read and mNext the one to follow, so a caller advances
        // before reading. At the end mCurrent stays on the last cell.
        mCurrent = mNext++;
        return true;
    }
    void getPosition(Foundation::XVVector3T<double>& p) const override
    {
        const Scene& s = scene();
        // Cells are numbered row by row: cell 25,003 is row 2, column 5,003.
        const std::uint64_t c = mCurrent % kColumns, r = mCurrent / kColumns;
        // A cell without range is still delivered, as a point at the origin, so the number of
        // points matches getPointCt.
        const double d = s.range[mCurrent] == 0 ? 0.0 : double(s.range[mCurrent]) * 1e-4;
        p = {d * mRowAngles[r].x * mColumnAngles[c].x, d * mRowAngles[r].x * mColumnAngles[c].y, d * mRowAngles[r].y};
    }
    void getColor(Foundation::XVVector4T<unsigned char>& color) const override
    {
        const std::uint8_t* px = &scene().colour[mCurrent * 3];
        color = {px[0], px[1], px[2], 255};
    }
    void getIntensity(float& i) const override { i = float(scene().intensity[mCurrent]); }
    const Foundation::XVScanMetaData& getMetaData() const override { return mMeta; }
    const Foundation::XVStructuredScanInfo& getStructuredScanInfo() const override { return mInfo; }
    void getAzEl(Foundation::XVVector2T<float>& azEl) const override { azEl = {0.0f, 0.0f}; }

private:
    XVSphericalModel mModel;
    std::vector<Foundation::XVVector2T<double>> mColumnAngles, mRowAngles;
    std::uint64_t mNext = 0, mCurrent = 0;
    Foundation::XVScanMetaData mMeta;
    Foundation::XVStructuredScanInfo mInfo;
};

void BM_GenerationPass(benchmark::State& state)
{
    // Builds the scene now; otherwise the source's first getter call would build it inside the
    // timed pass.
    scene();
    const XVSphericalModel model = benchModel();
    const auto dir =
        std::filesystem::temp_directory_path() / ("xv-bench-riw-" + std::to_string(std::random_device()()));
    std::filesystem::create_directories(dir);
    tbb::global_control threads(tbb::global_control::max_allowed_parallelism, std::size_t(state.range(0)));
    SceneSource source(model);
    for (auto _ : state) {
        Foundation::XVBox bound;
        std::uint64_t count = 0;
        const bool ok = Data::generateRangeImageFile(source, model, (dir / "scan.xvs").wstring(), true, bound, count,
                                                     nullptr, nullptr);
        if (!ok)
            state.SkipWithError("generation failed");
        // The call is given the .xvs path, and the .xvc file measured here lies beside it. Sizes
        // are in units of 1,000,000 bytes.
        state.counters["xvcMB"] = double(std::filesystem::file_size(dir / "scan.xvc")) / 1e6;
    }
    std::filesystem::remove_all(dir);
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(kColumns * kRows * 8));
    state.SetItemsProcessed(std::int64_t(state.iterations()) * std::int64_t(kColumns * kRows));
}
BENCHMARK(BM_GenerationPass)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace
