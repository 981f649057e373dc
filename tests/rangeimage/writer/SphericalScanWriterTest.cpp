// Checks the written ".xvc" and ".diff" bytes with an independent parser (zlib directly), so a
// fault shared by the writer and the reader cannot hide.

#include <gtest/gtest.h>

#include <atomic>
#include <cfloat>
#include <cstring>
#include <filesystem>
#include <random>

#include <tbb/global_control.h>
#include <zlib.h>

#include "rangeimage/writer/SphericalScanWriter.h"
#include "rangeimage/writer/TileDeflater.h"
#include "rangeimage/codec/Compression.h"
#include "tests/support/rangeimage/TestFiles.h"
#include "tests/support/rangeimage/WriterPlanes.h"

namespace {

using namespace Velmora::Oravex;
using Data::DiffPoint;
using Data::SphericalScanWriter;
using Foundation::XVSphericalModel;
using Foundation::XVString;

// The step defaults to 0.01. The 1030-column test passes 0.001 and then asserts the column count,
// because the planes are laid out by that count.
XVSphericalModel gridModel(std::uint64_t columns, std::uint64_t rows, double step = 0.01)
{
    return xvtest::writerGridModel(columns, rows, step);
}

using Planes = xvtest::WriterPlanes;

// Every cell gets values that name its column and row, so a misplaced pixel shows.
Planes patternPlanes(std::uint64_t columns, std::uint64_t rows)
{
    // Elevation and intensity scale with the row and column, so swapped axes show as well as
    // shifted cells. In a grid 100 columns wide, column 3 of row 2 is cell 203 and gets range 204,
    // azimuth 10, elevation 12 and intensity 408. The byte values wrap: azimuth is 0 again at
    // column 85.
    Planes p;
    const std::uint64_t n = columns * rows;
    p.colour.resize(n * 3);
    p.range.resize(n);
    p.azimuth.resize(n);
    p.elevation.resize(n);
    p.intensity.resize(n);
    for (std::uint64_t r = 0; r < rows; ++r)
        for (std::uint64_t c = 0; c < columns; ++c) {
            // The planes are row by row, while the tiles in the file run down the columns. The
            // layout test has to convert between the two.
            const std::uint64_t i = r * columns + c;
            // Starting at 1 keeps a real cell's range apart from the zeros that pad a tile.
            p.range[i] = std::uint32_t(i + 1);
            p.azimuth[i] = std::uint8_t(c * 3 + 1);
            p.elevation[i] = std::uint8_t(r * 5 + 2);
            p.intensity[i] = std::uint16_t(c * 131 + r * 7 + 1);
            p.colour[i * 3] = std::uint8_t(c);
            p.colour[i * 3 + 1] = std::uint8_t(r);
            p.colour[i * 3 + 2] = 77;
        }
    return p;
}

Planes randomPlanes(std::uint64_t columns, std::uint64_t rows, unsigned seed)
{
    // Elevation and colour keep the pattern; only range, azimuth and intensity are replaced. The
    // seeded generator gives the same planes on every run.
    Planes p = patternPlanes(columns, rows);
    std::mt19937 rng(seed);
    for (auto& v : p.range)
        v = rng() % 400000;
    for (auto& v : p.azimuth)
        v = std::uint8_t(rng());
    for (auto& v : p.intensity)
        v = std::uint16_t(rng());
    return p;
}

bool writePlanes(SphericalScanWriter& writer, const std::filesystem::path& path, const Planes& p,
                 const std::vector<DiffPoint>& side = {})
{
    // With the default empty list the side count is 0, and the pointer passed with it may be null.
    return writer.write(XVString(path.wstring().c_str()), p.colour.data(), p.range.data(), p.azimuth.data(),
                        p.elevation.data(), p.intensity.data(), side.data(), side.size());
}

// Inflates exactly one zlib stream of `size` bytes into `out` and requires it to fill out.
bool inflateExactly(const std::uint8_t* data, std::size_t size, void* out, std::size_t outSize)
{
    // Both lengths go in as limits and come back as the bytes really produced and consumed.
    // Comparing them afterwards rejects a stream that inflates to too little and one that ends
    // before `size` bytes, which the return code alone would accept.
    uLongf destLen = uLongf(outSize);
    uLong srcLen = uLong(size);
    const int rc = uncompress2(static_cast<Bytef*>(out), &destLen, data, &srcLen);
    return rc == Z_OK && destLen == outSize && srcLen == size;
}

struct LayoutCase {
    std::uint64_t columns, rows;
    // Written out by hand rather than computed, so the expected count does not rest on the same
    // rounding as the parser below: 120 by 70 cells take 3 by 2 tiles.
    std::uint64_t tiles;
};

class WriterTileLayout : public ::testing::TestWithParam<LayoutCase> {};

// Walks the file once with `pos`, in file order: fixed header of 220 bytes, one flag byte per
// tile, one descriptor per tile, the colour block behind its length, then the tile data. Each
// section's start depends on the sizes read before it.
TEST_P(WriterTileLayout, TilesFollowFileOrderWithZeroPaddingAndExactDescriptors)
{
    const LayoutCase lc = GetParam();
    const XVSphericalModel model = gridModel(lc.columns, lc.rows);
    // The writer is handed bare plane pointers without sizes, so a model with other counts than
    // the planes would make it read the wrong cells.
    ASSERT_EQ(model.getColumnCount(), lc.columns);
    ASSERT_EQ(model.getRowCount(), lc.rows);
    xvtest::TempFolder dir;
    const Planes planes = patternPlanes(lc.columns, lc.rows);
    SphericalScanWriter writer(model, 1e-4);
    ASSERT_TRUE(writePlanes(writer, dir / "s.xvc", planes));
    EXPECT_TRUE(writer.compressedTiles().empty()) << "tile bytes are released once written";

    const auto bytes = xvtest::readFileBytes(dir / "s.xvc");
    // readAt does no bounds check, so the fixed offsets below may be read only once the header is
    // known to be there.
    ASSERT_GE(bytes.size(), 220u);
    EXPECT_EQ(std::memcmp(bytes.data(), "VELMXVSS", 8), 0);
    EXPECT_EQ(xvtest::readAt<std::uint32_t>(bytes, 8), 1u);
    EXPECT_EQ(xvtest::readAt<std::uint32_t>(bytes, 12), 0u);
    EXPECT_EQ(xvtest::readAt<std::uint32_t>(bytes, 16), 0u);
    EXPECT_DOUBLE_EQ(xvtest::readAt<double>(bytes, 20), model.getAzimuthParameters().first);
    EXPECT_DOUBLE_EQ(xvtest::readAt<double>(bytes, 28), model.getAzimuthParameters().second);
    EXPECT_DOUBLE_EQ(xvtest::readAt<double>(bytes, 36), model.getAzimuthParameters().increment);
    EXPECT_DOUBLE_EQ(xvtest::readAt<double>(bytes, 60), model.getElevationParameters().increment);
    EXPECT_EQ(xvtest::readAt<std::uint32_t>(bytes, 68), 50u);
    EXPECT_EQ(xvtest::readAt<double>(bytes, 72), 1e-4);
    EXPECT_EQ(xvtest::readAt<double>(bytes, 80), model.computeTargetPrecision(8));
    // A 4 by 4 identity matrix: every fifth value, at 0, 5, 10 and 15, lies on the diagonal. Its
    // 128 bytes end at offset 216.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(xvtest::readAt<double>(bytes, 88 + 8 * i), i % 5 == 0 ? 1.0 : 0.0);
    EXPECT_EQ(xvtest::readAt<std::uint32_t>(bytes, 216), 1u);

    const std::uint64_t n = lc.tiles;
    // Rounded up, so a partly filled last tile counts: 70 rows give (70 + 49) / 50 = 2.
    const std::uint64_t tilesDown = (lc.rows + 49) / 50;
    std::size_t pos = 220;
    for (std::uint64_t i = 0; i < n; ++i)
        EXPECT_EQ(bytes[pos + i], 0) << "tile flag " << i;
    pos += n;
    struct Descriptor {
        // `s` is the byte count of the whole tile, and the next three are the sizes of its first
        // three streams. The intensity stream has no field of its own; its size is what remains of
        // `s`.
        std::uint16_t s, range, az, el, p;
    };
    std::vector<Descriptor> descriptors;
    // A descriptor takes 58 bytes: five 16-bit values, then a box of six doubles, the minimum at
    // offset 10 and the maximum at offset 34.
    for (std::uint64_t i = 0; i < n; ++i, pos += 58) {
        Descriptor d{xvtest::readAt<std::uint16_t>(bytes, pos), xvtest::readAt<std::uint16_t>(bytes, pos + 2),
                     xvtest::readAt<std::uint16_t>(bytes, pos + 4), xvtest::readAt<std::uint16_t>(bytes, pos + 6),
                     xvtest::readAt<std::uint16_t>(bytes, pos + 8)};
        // The count includes padding, so even the 7 by 3 grid has 2500 pixels in its tile.
        EXPECT_EQ(d.p, 2500);
        EXPECT_EQ(xvtest::readAt<double>(bytes, pos + 10), DBL_MAX) << "empty box minimum";
        EXPECT_EQ(xvtest::readAt<double>(bytes, pos + 34), -DBL_MAX) << "empty box maximum";
        descriptors.push_back(d);
    }
    const std::uint32_t c = xvtest::readAt<std::uint32_t>(bytes, pos);
    pos += 4;
    ASSERT_GT(c, 0u);
    EXPECT_EQ(bytes[pos], 0xFF);
    EXPECT_EQ(bytes[pos + 1], 0xD8) << "colour block is a JPEG";
    pos += c;
    std::uint64_t total = 0;
    for (const auto& d : descriptors)
        total += d.s;
    // Per tile, one flag byte and 58 descriptor bytes make 59. The exact sum rules out gaps and
    // trailing bytes, and keeps the tile reads below inside the buffer.
    ASSERT_EQ(bytes.size(), 220 + 59 * n + 4 + c + total);

    for (std::uint64_t i = 0; i < n; ++i) {
        const Descriptor& d = descriptors[i];
        // Strictly greater, so that the remainder used as the intensity size is above zero and
        // cannot turn into a huge unsigned length.
        ASSERT_GT(d.s, d.range + d.az + d.el);
        std::vector<std::uint32_t> range(2500);
        std::vector<std::uint8_t> az(2500), el(2500);
        std::vector<std::uint16_t> in(2500);
        const std::uint8_t* t = bytes.data() + pos;
        // The 2500 pixels inflate to 10000 bytes of range, 2500 each of azimuth and elevation, and
        // 5000 of intensity, stored back to back in that order.
        ASSERT_TRUE(inflateExactly(t, d.range, range.data(), 10000)) << "tile " << i;
        ASSERT_TRUE(inflateExactly(t + d.range, d.az, az.data(), 2500));
        ASSERT_TRUE(inflateExactly(t + d.range + d.az, d.el, el.data(), 2500));
        ASSERT_TRUE(inflateExactly(t + d.range + d.az + d.el, d.s - d.range - d.az - d.el, in.data(), 5000));
        pos += d.s;

        // Tiles are numbered down each tile column first. With 120 by 70 cells and two tiles down,
        // tile 3 is tile column 1, tile row 1.
        const std::uint64_t tc = i / tilesDown, tr = i % tilesDown;
        for (std::uint64_t k = 0; k < 2500; ++k) {
            // Pixels inside a tile also run downwards: k = 51 is the second column and second row
            // of the tile.
            const std::uint64_t column = tc * 50 + k / 50, row = tr * 50 + k % 50;
            if (column >= lc.columns || row >= lc.rows) {
                // For the 30 by 120 grid, tile 2 starts at row 100, so its rows from 20 on and its
                // columns from 30 on must be zero in all four planes.
                ASSERT_EQ(range[k] | az[k] | el[k] | in[k], 0u) << "padding of tile " << i;
                continue;
            }
            const std::uint64_t cell = row * lc.columns + column;
            ASSERT_EQ(range[k], planes.range[cell]) << "tile " << i << " pixel " << k;
            ASSERT_EQ(az[k], planes.azimuth[cell]);
            ASSERT_EQ(el[k], planes.elevation[cell]);
            ASSERT_EQ(in[k], planes.intensity[cell]);
        }
    }
    EXPECT_EQ(pos, bytes.size());
    // The side file is written even without side points and then holds just its 32-bit count.
    EXPECT_EQ(std::filesystem::file_size(dir / "s.diff"), 4u);
}

// The grids cover exact multiples of the tile size, a partial last tile in one or both directions,
// and a grid smaller than one tile.
INSTANTIATE_TEST_SUITE_P(Grids, WriterTileLayout,
                         ::testing::Values(LayoutCase{100, 100, 4}, LayoutCase{30, 120, 3}, LayoutCase{120, 30, 3},
                                           LayoutCase{120, 70, 6}, LayoutCase{50, 50, 1}, LayoutCase{7, 3, 1}));

TEST(SphericalScanWriter, SideFileHoldsEveryRecordAfterItsCount)
{
    xvtest::TempFolder dir;
    const XVSphericalModel model = gridModel(20, 20);
    const Planes planes = patternPlanes(20, 20);
    std::vector<DiffPoint> side(3);
    for (int i = 0; i < 3; ++i) {
        side[i].x = 1.5 * i;
        side[i].y = -2.25 * i;
        side[i].z = 1e-3 * i;
        side[i].color = {std::uint8_t(i), 2, 3, std::uint8_t(200 + i)};
    }
    SphericalScanWriter writer(model, 1e-4);
    // The side file's name comes from replacing the whole extension, so "a.xvc_temp" also gives
    // "a.diff".
    ASSERT_TRUE(writePlanes(writer, dir / "a.xvc_temp", planes, side));
    const auto bytes = xvtest::readFileBytes(dir / "a.diff");
    // A record is packed to 28 bytes, three doubles and four colour bytes, behind the 4-byte
    // count.
    ASSERT_EQ(bytes.size(), 4u + 3 * 28);
    EXPECT_EQ(xvtest::readAt<std::uint32_t>(bytes, 0), 3u);
    for (int i = 0; i < 3; ++i) {
        const std::size_t o = 4 + 28 * i;
        EXPECT_EQ(xvtest::readAt<double>(bytes, o), 1.5 * i);
        EXPECT_EQ(xvtest::readAt<double>(bytes, o + 8), -2.25 * i);
        EXPECT_EQ(xvtest::readAt<double>(bytes, o + 16), 1e-3 * i);
        EXPECT_EQ(bytes[o + 24], i);
        EXPECT_EQ(bytes[o + 27], 200 + i);
    }
}

// The grid makes 21 by 6 tiles, 126 in all, so eight threads have tiles to share and may finish
// them out of order.
TEST(SphericalScanWriter, ParallelCompressionGivesTheSameFileWithOneOrEightThreads)
{
    xvtest::TempFolder dir;
    const XVSphericalModel model = gridModel(1030, 260, 0.001);
    ASSERT_EQ(model.getColumnCount(), 1030u);
    const Planes planes = randomPlanes(1030, 260, 7);
    {
        // The limit lasts as long as this object. While several limits are alive the smallest one
        // applies, so this scope must close before the run with eight threads.
        tbb::global_control one(tbb::global_control::max_allowed_parallelism, 1);
        SphericalScanWriter writer(model, 1e-4);
        ASSERT_TRUE(writePlanes(writer, dir / "one.xvc", planes));
    }
    {
        tbb::global_control eight(tbb::global_control::max_allowed_parallelism, 8);
        SphericalScanWriter writer(model, 1e-4);
        ASSERT_TRUE(writePlanes(writer, dir / "eight.xvc", planes));
    }
    const auto a = xvtest::readFileBytes(dir / "one.xvc");
    const auto b = xvtest::readFileBytes(dir / "eight.xvc");
    ASSERT_GT(a.size(), 220u);
    EXPECT_TRUE(a == b);
}

// Counters for failingCompressor, which has no state of its own. They are atomic because the
// compressor may run on several worker threads at once.
std::atomic<int> gCompressCalls{0};
std::atomic<int> gFailAfter{0};

bool failingCompressor(const void* source, std::uint32_t size, void* destination, std::uint64_t& outSize)
{
    // A null destination only asks for a size bound and is not counted. fetch_add returns the
    // count before this call, so with 37 the first 37 real calls succeed, and the 38th and all
    // later ones throw. The thrown value is no std::exception, so a handler for that type alone
    // would miss it.
    if (destination && gCompressCalls.fetch_add(1) >= gFailAfter.load())
        throw "injected deflate failure";
    return Data::compressBuffer(source, size, destination, outSize);
}

TEST(SphericalScanWriter, DeflateFailureInAWorkerReachesTheCallerAndWritesNoFile)
{
    xvtest::TempFolder dir;
    const XVSphericalModel model = gridModel(400, 120);
    const Planes planes = patternPlanes(400, 120);
    // 0 fails at the very first stream. The grid has 24 tiles with 96 streams, so 37 fails after
    // part of the work has succeeded.
    for (int failAfter : {0, 37}) {
        // Both values must be reset before the writer runs, or the calls counted in the previous
        // round would bring the failure forward.
        gCompressCalls = 0;
        gFailAfter = failAfter;
        SphericalScanWriter writer(model, 1e-4);
        writer.setPlaneCompressor(&failingCompressor);
        EXPECT_ANY_THROW(writePlanes(writer, dir / "f.xvc", planes));
        EXPECT_FALSE(std::filesystem::exists(dir / "f.xvc"));
        EXPECT_FALSE(std::filesystem::exists(dir / "f.diff"));
    }
}

TEST(SphericalScanWriter, UnwritableTargetFailsAndLeavesNoFile)
{
    xvtest::TempFolder dir;
    const XVSphericalModel model = gridModel(60, 60);
    const Planes planes = patternPlanes(60, 60);
    SphericalScanWriter writer(model, 1e-4);
    // The folder "missing" does not exist, so the file cannot be opened. The caller gets false
    // here, not an exception as for a failed compressor.
    EXPECT_FALSE(writePlanes(writer, dir / "missing" / "x.xvc", planes));

    // A full device: the open succeeds, the writes fail.
    if (std::filesystem::exists("/dev/full")) {
        std::filesystem::create_symlink("/dev/full", dir / "full.xvc_temp");
        SphericalScanWriter second(model, 1e-4);
        EXPECT_FALSE(writePlanes(second, dir / "full.xvc_temp", planes));
        // The link is not a file the write made: it stays, and so does what it points at.
        EXPECT_TRUE(std::filesystem::is_symlink(dir / "full.xvc_temp"));
        EXPECT_TRUE(std::filesystem::exists("/dev/full"));
        // A side file left behind here would have no range image to belong to.
        EXPECT_FALSE(std::filesystem::exists(dir / "full.diff"));
    }
}

TEST(SphericalScanWriter, SideCountBeyondTheCountFieldIsRefused)
{
    xvtest::TempFolder dir;
    const XVSphericalModel model = gridModel(20, 20);
    const Planes planes = patternPlanes(20, 20);
    SphericalScanWriter writer(model, 1e-4);
    DiffPoint one;
    // The count is 2 to the power 32, one more than the 32-bit field can hold; cut to 32 bits it
    // would read as 0. Just one record stands behind the pointer, so the refusal must come before
    // the records are read.
    EXPECT_FALSE(writer.write(XVString((dir / "c.xvc").wstring().c_str()), planes.colour.data(), planes.range.data(),
                              planes.azimuth.data(), planes.elevation.data(), planes.intensity.data(), &one,
                              0x100000000ull));
    EXPECT_FALSE(std::filesystem::exists(dir / "c.xvc"));
}

} // namespace

namespace {

TEST(TileDeflater, GivesTheBytesOfOneShotCompressionPlaneAfterPlane)
{
    // One deflater serves all the planes, so state left from one plane would change the bytes of
    // the next. The sizes shrink, repeat and grow again to bring that out.
    Data::TileDeflater deflater;
    std::mt19937 rng(3);
    std::vector<std::uint8_t> appended;
    std::vector<std::uint8_t> expected;
    for (std::uint32_t size : {10000u, 2500u, 2500u, 5000u, 1u, 0u, 10000u}) {
        std::vector<std::uint8_t> plane(size);
        // Runs of 50 equal bytes, broken by a random byte at every seventh place, give the
        // compressor both matches and literals to code.
        for (std::size_t i = 0; i < plane.size(); ++i)
            plane[i] = std::uint8_t(i % 7 == 0 ? rng() : i / 50);
        std::uint64_t bound = 0;
        // The first call, without a destination, yields the buffer size needed; the second yields
        // the bytes really produced, which may be fewer.
        Data::compressBuffer(plane.data(), size, nullptr, bound);
        std::vector<std::uint8_t> oneShot(bound);
        std::uint64_t produced = 0;
        Data::compressBuffer(plane.data(), size, oneShot.data(), produced);
        expected.insert(expected.end(), oneShot.begin(), oneShot.begin() + std::ptrdiff_t(produced));
        // The return value counts the bytes of this plane alone, not the length of `appended` so
        // far.
        EXPECT_EQ(deflater.deflateAppend(plane.data(), size, appended), produced);
    }
    EXPECT_TRUE(appended == expected);
}

} // namespace
