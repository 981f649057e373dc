/*
 * Decodes small range images tile by tile in batches and compares what the callback receives with
 * what the reader gives for single cells. A patterned image is written to a temporary file, opened
 * by a reader and drained through a decoder until a batch comes back with no tiles. The callback
 * stores its results by tile index under a lock, so the order of delivery within a batch does not
 * matter. Further cases cover a tile with corrupt data and a reader whose file does not exist.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "rangeimage/grid/ParallelTileDecoder.h"
#include "rangeimage/reader/SphericalScanReader.h"
#include "tests/support/xvc/TestXvcWriter.h"
#include "TempFolder.h"

using namespace Velmora::Oravex;
using Data::ParallelTileDecoder;
using Data::SphericalScanReader;

namespace {

// 170 x 120 grid: 4 tile columns of 3 tile rows, the right and bottom ones partly outside,
// every cell with its own range, offsets and intensity.
XvcTest::TestImage patternedImage()
{
    XvcTest::TestImage image;
    // With 170 columns and 120 rows these limits give a step of 0.01 radians on both axes.
    image.azimuth[0] = 0.85;
    image.azimuth[1] = -0.85;
    image.elevation[0] = 0.6;
    image.elevation[1] = -0.6;
    image.columns = 170;
    image.rows = 120;
    // The loop below leaves about one cell in eleven as resize made it, starting with column 0 of
    // row 0. The offsets wrap at 256: column 60 of row 0 stores 300 as 44.
    image.resize();
    for (std::uint32_t c = 0; c < image.columns; ++c)
        for (std::uint32_t r = 0; r < image.rows; ++r)
            if ((c * 7 + r * 3) % 11 != 0)
                image.setPixel(c, r, 1000 + c * 131 + r * 17, std::uint8_t(c * 5 + r), std::uint8_t(r * 3 + c),
                               std::uint16_t(c * 300 + r * 7));
    image.fillColor(30, 60, 90);
    return image;
}

// One callback's arguments, with the pixels copied so they can be examined after the batch is
// over. An empty pixel list stands for a tile that could not be decoded.
struct Delivered {
    std::uint64_t tile = 0;
    std::size_t slot = 0;
    std::vector<SphericalScanReader::TilePixel> pixels;
};

// Every tile as the decoder hands it over, by tile index, and the batches' first tiles.
std::vector<Delivered> decodeEveryTile(SphericalScanReader& reader, std::size_t batchTiles,
                                       std::vector<std::uint64_t>& batchStarts)
{
    ParallelTileDecoder decoder(reader, batchTiles);
    std::vector<Delivered> tiles(decoder.getTileCount());
    std::mutex lock;
    std::uint64_t first = 0;
    for (;;) {
        // The return value is the number of tiles in the batch, and zero ends the loop. The index
        // of the batch's first tile comes back through the last argument, so it is recorded only
        // after the zero check.
        const std::size_t count = decoder.decodeNextBatch(
            [&](std::size_t slot, std::uint64_t tile, const std::vector<SphericalScanReader::TilePixel>& pixels) {
                // The lock lets callbacks arrive from several threads, and at() throws on a tile
                // index outside the grid.
                std::lock_guard<std::mutex> guard(lock);
                tiles.at(tile) = Delivered{tile, slot, pixels};
            },
            first);
        if (count == 0)
            break;
        batchStarts.push_back(first);
    }
    return tiles;
}

bool samePixel(const SphericalScanReader::TilePixel& a, const SphericalScanReader::TilePixel& b)
{
    return a.range == b.range && a.azimuthOffset == b.azimuthOffset && a.elevationOffset == b.elevationOffset &&
           a.intensity == b.intensity;
}

} // namespace

// Twelve tiles in batches of five start at 0, 5 and 10, so the last batch is short with two tiles.
TEST(ParallelTileDecoder, HandsOverEveryTileAsTheReaderDecodesItBatchByBatch)
{
    xvtest::TempFolder dir;
    const std::string path = dir.file("pattern.xvc");
    XvcTest::writeXvc(path, patternedImage());
    SphericalScanReader reader(Foundation::XVString(path), 4, true);
    ASSERT_TRUE(reader.isValid());
    std::vector<std::uint64_t> batchStarts;
    const std::vector<Delivered> tiles = decodeEveryTile(reader, 5, batchStarts);
    ASSERT_EQ(tiles.size(), 12u);
    EXPECT_EQ(batchStarts, (std::vector<std::uint64_t>{0, 5, 10}));

    // A second reader supplies the expected values from its own decoding. The decoder built on it
    // only translates tile and pixel index into column and row.
    SphericalScanReader reference(Foundation::XVString(path), 4, true);
    ParallelTileDecoder positions(reference);
    std::uint64_t measured = 0;
    for (const Delivered& tile : tiles) {
        // Slots count from zero again in each batch: tile 7 is the third of its batch and has slot
        // 2.
        EXPECT_EQ(tile.slot, tile.tile % 5);
        // Tiles partly outside the grid also carry all 50 x 50 pixels.
        ASSERT_EQ(tile.pixels.size(), 2500u) << tile.tile;
        for (std::size_t k = 0; k < tile.pixels.size(); ++k) {
            std::uint64_t column = 0, row = 0;
            positions.pixelPosition(tile.tile, k, column, row);
            ASSERT_TRUE(samePixel(tile.pixels[k], reference.getTilePixel(column, row)))
                << "tile " << tile.tile << " pixel " << k;
            // The decoded point is the reader's, bit for bit.
            const auto expected = reference.getRawPixel(column, row);
            const auto got = reader.decodePixel(tile.pixels[k], column, row);
            ASSERT_EQ(got.x, expected.x);
            ASSERT_EQ(got.y, expected.y);
            ASSERT_EQ(got.z, expected.z);
            ASSERT_EQ(got.color, expected.color);
            measured += tile.pixels[k].range != 0 ? 1 : 0;
        }
    }
    // Comparing zeros with zeros would pass too, so at least 80 percent of the 20400 cells, 16320,
    // must hold a range. The pattern fills about 18500.
    EXPECT_GT(measured, 170u * 120u * 8 / 10);
    EXPECT_EQ(reader.getDamagedTileCount(), 0u);
}

TEST(ParallelTileDecoder, TileThatDoesNotInflateComesEmptyAndCountsAsDamaged)
{
    xvtest::TempFolder dir;
    const std::string path = dir.file("broken.xvc");
    const XvcTest::XvcLayout layout = XvcTest::writeXvc(path, patternedImage());
    {
        // Garbage over the middle of tile 6's range stream.
        std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
        // Opening for both input and output keeps the existing content, and twelve bytes are
        // replaced in place, so the offsets of the other tiles stay valid.
        file.seekp(std::streamoff(layout.tileOffsets.at(6) + 2));
        const std::string garbage(12, '\xA5');
        file.write(garbage.data(), std::streamsize(garbage.size()));
    }
    // The stream has been closed by its scope, so the garbage is in the file before the reader
    // opens it.
    SphericalScanReader reader(Foundation::XVString(path), 4, true);
    ASSERT_TRUE(reader.isValid());
    std::vector<std::uint64_t> batchStarts;
    const std::vector<Delivered> tiles = decodeEveryTile(reader, 4, batchStarts);
    ASSERT_EQ(tiles.size(), 12u);
    // A tile that was never handed over would keep index 0 and no pixels and fail here. Tile 6
    // must therefore be delivered empty, not skipped.
    for (const Delivered& tile : tiles)
        EXPECT_EQ(tile.pixels.size(), tile.tile == 6 ? 0u : 2500u) << tile.tile;
    EXPECT_TRUE(reader.isTileDamaged(6));
    EXPECT_EQ(reader.getDamagedTileCount(), 1u);
}

// Nothing is written at this path, so the reader is invalid. The decoder can still be built on it,
// reports no tiles and ends at the first call without invoking the callback.
TEST(ParallelTileDecoder, InvalidReaderHasNoTiles)
{
    xvtest::TempFolder dir;
    const std::string path = dir.file("missing.xvc");
    SphericalScanReader reader(Foundation::XVString(path), 4, true);
    ParallelTileDecoder decoder(reader);
    EXPECT_EQ(decoder.getTileCount(), 0u);
    std::uint64_t first = 7;
    bool called = false;
    EXPECT_EQ(decoder.decodeNextBatch([&](std::size_t, std::uint64_t, const auto&) { called = true; }, first), 0u);
    EXPECT_FALSE(called);
}
