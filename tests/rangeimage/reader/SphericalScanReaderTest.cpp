/*
 * Tests the scan reader and the emitter that walks its tiles, using files produced by a separate
 * test writer. Each test writes a small scan, sometimes damages chosen bytes, opens it and
 * compares the pixels with hand-computed values. Opening reads the header, the tile table and, on
 * request, the colour image; tile pixels are decoded when first fetched and kept in a bounded
 * cache. Damage to colour, a tile or the side file costs only that part, while a bad header or
 * table leaves a reader with no tiles.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "rangeimage/reader/OptimizedEmitter.h"
#include "rangeimage/reader/SphericalScanReader.h"
#include "tests/support/xvc/TestXvcWriter.h"
#include "TempFolder.h"

using namespace Velmora::Oravex;
using Data::OptimizedEmitter;
using Data::SphericalScanReader;
using XvcTest::TestImage;

namespace {

using TempDir = xvtest::TempFolder;

// 100 x 50 grid (azimuth 0.5 .. -0.5, elevation 0.25 .. -0.25, step 0.01): two tiles.
TestImage referenceImage()
{
    TestImage image;
    // One offset unit is 0.0001 rad, so an offset of 100 equals one full grid step of 0.01.
    image.angleUnit = 1e-4;
    image.resize();
    // The range unit is 0.0001 m, which makes 100000 a range of 10 m.
    image.setPixel(3, 7, 100000, 0, 0, 32767);
    image.setPixel(60, 20, 25000, 100, 50, 1000);
    image.setPixel(4, 7, 0, 9, 9, 40000); // no range: no point, whatever the intensity
    image.fillColor(200, 100, 50);
    return image;
}

// 120 x 70 grid: 3 tile columns of 2 tile rows, the right and bottom ones partly outside.
TestImage edgeImage()
{
    TestImage image;
    // Columns and rows must agree with the angles: 1.2 / 0.01 = 120 and 0.7 / 0.01 = 70.
    image.azimuth[0] = 0.6;
    image.azimuth[1] = -0.6;
    image.elevation[0] = 0.35;
    image.elevation[1] = -0.35;
    image.columns = 120;
    image.rows = 70;
    image.resize();
    // The first and last cells of the grid and one more cell in the last tile, each with its own
    // range, so that a mix-up between tiles shows.
    image.setPixel(0, 0, 1000, 0, 0, 1);
    image.setPixel(119, 69, 2000, 0, 0, 2);
    image.setPixel(110, 60, 3000, 0, 0, 3);
    image.fillColor(10, 20, 30);
    return image;
}

Foundation::XVString xv(const std::string& path) { return Foundation::XVString(path); }

} // namespace

TEST(SphericalScanReader, ReadsHeaderFieldsOfIndependentlyWrittenFile)
{
    TempDir dir;
    const auto path = dir.file("scan.xvc");
    auto image = referenceImage();
    image.version = 7; // not checked by readers
    // The writer returns the offsets and sizes it used, which gives the checks below a source
    // independent of the reader.
    const auto layout = XvcTest::writeXvc(path, image);

    EXPECT_EQ(SphericalScanReader::validateFile(xv(path)), 0);
    // The second argument is the number of decoded tiles the cache may hold, the third asks for
    // the colour image.
    SphericalScanReader reader(xv(path), 250, true);
    ASSERT_TRUE(reader.isValid());
    EXPECT_EQ(reader.version, 7u);
    EXPECT_EQ(reader.tileSize, 50u);
    EXPECT_EQ(reader.rangeUnit, 1e-4);
    EXPECT_EQ(reader.angleUnit, 1e-4);
    EXPECT_EQ(reader.columnCount(), 100u);
    EXPECT_EQ(reader.rowCount(), 50u);
    EXPECT_EQ(reader.getTilesAcross(), 2u);
    EXPECT_EQ(reader.getTilesDown(), 1u);
    EXPECT_EQ(reader.getColorBlockSize(), layout.colorBlockSize);
    EXPECT_GT(reader.getColorBlockSize(), 0u);
    ASSERT_EQ(reader.tiles.size(), 2u);
    EXPECT_EQ(reader.tiles[1].compressedSize, layout.tileSizes[1]);
    EXPECT_EQ(std::streamoff(reader.tiles[0].filePosition), std::streamoff(layout.tileOffsets[0]));
    EXPECT_EQ(std::streamoff(reader.tiles[1].filePosition), std::streamoff(layout.tileOffsets[1]));
    // A full tile has 50 * 50 pixels.
    EXPECT_EQ(reader.tiles[0].pixelCount, 2500u);
    const auto az = reader.model.getAzimuthParameters();
    EXPECT_DOUBLE_EQ(az.first, 0.5);
    EXPECT_DOUBLE_EQ(az.second, -0.5);
    // Negative because the azimuth falls from 0.5 to -0.5.
    EXPECT_DOUBLE_EQ(az.increment, -0.01);
    EXPECT_EQ(reader.colorImage.size(), 50u);
    // Opening the file decodes no tile; that waits for the first fetch.
    EXPECT_TRUE(reader.getCachedTiles().empty());
    EXPECT_FALSE(reader.isTileDataTruncated());
    EXPECT_EQ(reader.getDamagedTileCount(), 0u);
    // No .diff file: no side points, the reader stays valid.
    EXPECT_EQ(reader.getDiffPointCount(), 0u);
    EXPECT_TRUE(reader.getStatusText().isEmpty());
}

TEST(SphericalScanReader, DecodesPixelsToHandComputedPointsAndColours)
{
    TempDir dir;
    const auto path = dir.file("scan.xvc");
    XvcTest::writeXvc(path, referenceImage());
    SphericalScanReader reader(xv(path), 250, true);
    ASSERT_TRUE(reader.isValid());

    // Cell (3, 7): reference angles (0.46, 0.17), 10 m.
    auto p = reader.getRawPixel(3, 7);
    // The cell's angle is taken at its far border: 0.5 - 4 * 0.01 = 0.46 and 0.25 - 8 * 0.01 =
    // 0.17. Then x = 10 * cos(0.17) * cos(0.46), y uses sin(0.46), and z = 10 * sin(0.17).
    EXPECT_NEAR(p.x, 8.831356919, 1e-9);
    EXPECT_NEAR(p.y, 4.375484915, 1e-9);
    EXPECT_NEAR(p.z, 1.691823491, 1e-9);
    // The colour passed through JPEG, hence the tolerance of 3.
    EXPECT_NEAR(p.color.x, 200, 3);
    EXPECT_NEAR(p.color.y, 100, 3);
    EXPECT_NEAR(p.color.z, 50, 3);
    EXPECT_EQ(p.color.w, 127); // trunc(32767 * 255 / 65535)
    EXPECT_EQ(p.intensity, 32767);

    // Cell (60, 20) in the second tile, with offsets: az -0.61 + 100 units, el 0.04 + 50.
    p = reader.getRawPixel(60, 20);
    // Azimuth is 0.5 - 61 * 0.01 + 100 * 0.0001 = -0.10, elevation 0.25 - 21 * 0.01 + 50 * 0.0001
    // = 0.045, and the range 2.5 m.
    EXPECT_NEAR(p.x, 2.484992234, 1e-9);
    EXPECT_NEAR(p.y, -0.249330881, 1e-9);
    EXPECT_NEAR(p.z, 0.112462035, 1e-9);
    EXPECT_EQ(p.azimuthOffset, 100);
    EXPECT_EQ(p.elevationOffset, 50);
    // 1000 * 255 / 65535 = 3.89, truncated.
    EXPECT_EQ(p.color.w, 3);

    // A cell without range is the origin with a zero intensity byte, even with intensity.
    p = reader.getRawPixel(4, 7);
    EXPECT_EQ(p.x, 0.0);
    EXPECT_EQ(p.y, 0.0);
    EXPECT_EQ(p.z, 0.0);
    EXPECT_EQ(p.color.w, 0);
    // The raw intensity is still delivered; only the byte derived from it, which would be 155, is
    // forced to zero.
    EXPECT_EQ(p.intensity, 40000);
    EXPECT_NEAR(p.color.x, 200, 3);

    // Outside the grid and outside every tile: all zero.
    p = reader.getRawPixel(5000, 7);
    // The fourth byte is zero too, so an outside pixel differs from a black one that has
    // intensity.
    EXPECT_EQ(p.color, (Foundation::XVVector4T<std::uint8_t>{0, 0, 0, 0}));
    EXPECT_EQ(p.x, 0.0);
}

TEST(SphericalScanReader, FileWithoutColourDecodesBlackPixels)
{
    TempDir dir;
    const auto path = dir.file("scan.xvc");
    auto image = referenceImage();
    // Without RGB data the file carries a colour block of size zero, which is a valid file and not
    // a damaged one.
    image.rgb.clear();
    XvcTest::writeXvc(path, image);
    EXPECT_EQ(SphericalScanReader::validateFile(xv(path)), 0);
    SphericalScanReader reader(xv(path), 250, true);
    EXPECT_TRUE(reader.isValid());
    EXPECT_EQ(reader.getColorBlockSize(), 0u);
    const auto p = reader.getRawPixel(3, 7);
    // Intensity is stored with the tiles, so its byte survives without colour.
    EXPECT_EQ(p.color, (Foundation::XVVector4T<std::uint8_t>{0, 0, 0, 127}));
    EXPECT_NEAR(p.x, 8.831356919, 1e-9);
}

TEST(SphericalScanReader, ColourLoadingCanBeSkipped)
{
    TempDir dir;
    const auto path = dir.file("scan.xvc");
    const auto layout = XvcTest::writeXvc(path, referenceImage());
    SphericalScanReader reader(xv(path), 250, false);
    // The block size is read from the file even when the image is not decoded.
    EXPECT_EQ(reader.getColorBlockSize(), layout.colorBlockSize);
    EXPECT_TRUE(reader.colorImage.empty());
    EXPECT_NEAR(reader.getRawPixel(3, 7).x, 8.831356919, 1e-9);
}

TEST(SphericalScanReader, CorruptColourBlockDropsColourButKeepsTiles)
{
    TempDir dir;
    const auto path = dir.file("scan.xvc");
    const auto layout = XvcTest::writeXvc(path, referenceImage());
    // Wipe the JPEG's start-of-image marker and header.
    XvcTest::overwriteBytes(path, layout.colorSizeOffset + 4, std::vector<std::uint8_t>(40, 0x11));
    SphericalScanReader reader(xv(path), 250, true);
    EXPECT_TRUE(reader.isValid());
    // The file still states the old size; the reader resets it to zero once decoding fails, so
    // callers see the same state as for a file without colour.
    EXPECT_EQ(reader.getColorBlockSize(), 0u);
    EXPECT_TRUE(reader.colorImage.empty());
    const auto p = reader.getRawPixel(3, 7);
    EXPECT_EQ(p.color.x, 0);
    EXPECT_NEAR(p.x, 8.831356919, 1e-9);
}

TEST(OptimizedEmitter, WalksTilesInFileOrderIncludingEdgePixels)
{
    TempDir dir;
    const auto path = dir.file("edge.xvc");
    XvcTest::writeXvc(path, edgeImage());
    SphericalScanReader reader(xv(path), 250, true);
    ASSERT_TRUE(reader.isValid());
    OptimizedEmitter emitter(reader);
    // Partly filled tiles count in full: 120 / 50 rounds up to 3 across, 70 / 50 to 2 down.
    EXPECT_EQ(emitter.getTileCount(), 6u);
    EXPECT_EQ(emitter.getPixelsPerTile(), 2500u);

    std::vector<std::pair<std::uint64_t, std::uint64_t>> tileStarts;
    std::vector<std::uint64_t> pixelsPerTile;
    std::uint64_t measured = 0, outsideWithRange = 0;
    double rangeAt110x60 = 0;
    bool firstOfTile = true;
    auto onPixel = [&](const SphericalScanReader::RawPixel& pixel, std::uint64_t column, std::uint64_t row) {
        // The flag is raised again after each tile, so the first pixel of a tile records its start
        // and opens a new counter. This has to happen before the increment below.
        if (firstOfTile) {
            tileStarts.emplace_back(column, row);
            pixelsPerTile.push_back(0);
            firstOfTile = false;
        }
        ++pixelsPerTile.back();
        const bool hasRange = pixel.x != 0 || pixel.y != 0 || pixel.z != 0;
        if (hasRange)
            ++measured;
        // The last tile covers columns 100 to 149 and rows 50 to 99, so the emitter also reports
        // pixels beyond the grid. They must carry no range.
        if ((column >= 120 || row >= 70) && hasRange)
            ++outsideWithRange;
        // The distance from the origin gives the range without any angles: 3000 * 0.0001 = 0.3.
        if (column == 110 && row == 60)
            rangeAt110x60 = std::sqrt(pixel.x * pixel.x + pixel.y * pixel.y + pixel.z * pixel.z);
    };
    // The emitter returns true after a tile has been delivered and false once none is left.
    while (emitter.emitNextTile(onPixel))
        firstOfTile = true;
    // Tiles run down a column first and then to the next one, so the index is tile column * tiles
    // down + tile row.
    EXPECT_EQ(tileStarts, (std::vector<std::pair<std::uint64_t, std::uint64_t>>{
                              {0, 0}, {0, 50}, {50, 0}, {50, 50}, {100, 0}, {100, 50}}));
    // That makes 15000 callbacks for a grid of 8400 cells; a consumer has to skip the cells
    // outside by itself.
    EXPECT_EQ(pixelsPerTile, std::vector<std::uint64_t>(6, 2500));
    EXPECT_EQ(measured, 3u);
    EXPECT_EQ(outsideWithRange, 0u);
    EXPECT_NEAR(rangeAt110x60, 0.3, 1e-12);
    EXPECT_EQ(emitter.getNextTileIndex(), 6u);
    EXPECT_FALSE(emitter.emitNextTile(onPixel));
}

TEST(SphericalScanReader, CacheMovesHitsToFrontAndEvictsTheOldest)
{
    TempDir dir;
    const auto path = dir.file("edge.xvc");
    XvcTest::writeXvc(path, edgeImage());
    SphericalScanReader reader(xv(path), 2, true);
    ASSERT_EQ(reader.getTilesDown(), 2u);
    using List = std::list<std::uint64_t>;

    reader.getRawPixel(0, 0);
    // Column 60 lies in tile column 1, so the index is 1 * 2 + 0 = 2.
    reader.getRawPixel(60, 0); // tile tilesDown
    // The most recently used tile is at the front.
    EXPECT_EQ(reader.getCachedTiles(), (List{2, 0}));

    reader.getRawPixel(0, 55); // tile 1: a miss beyond capacity evicts tile 0
    EXPECT_EQ(reader.getCachedTiles(), (List{1, 2}));
    // Eviction frees the decoded pixels, not only the list entry.
    EXPECT_TRUE(reader.tiles[0].pixels.empty());
    EXPECT_EQ(reader.tiles[1].pixels.size(), 2500u);
    // The hit matters for what follows: tile 1 is now the older one and goes next.
    reader.getRawPixel(60, 0); // hit: tile 2 to the front
    EXPECT_EQ(reader.getCachedTiles(), (List{2, 1}));
    // An evicted tile decodes again on the next fetch.
    EXPECT_NEAR(reader.getRawPixel(0, 0).x, 0.1 * std::cos(0.34) * std::cos(0.59), 1e-12);
    // Fetching tile 0 again has pushed out tile 1, not tile 2.
    EXPECT_EQ(reader.getCachedTiles(), (List{0, 2}));
}

TEST(SphericalScanReader, ReadsSidePointsInChunks)
{
    TempDir dir;
    const auto path = dir.file("scan.xvc");
    XvcTest::writeXvc(path, referenceImage());

    struct Case {
        std::size_t records;
        std::size_t chunks;
    };
    // Chunks hold up to 10000 records, so 10001 needs two and 25000 three. A file with no records
    // still yields one empty chunk.
    for (const Case c : {Case{0, 1}, Case{1500, 1}, Case{10000, 1}, Case{10001, 2}, Case{25000, 3}}) {
        std::vector<XvcTest::DiffRecord> records(c.records);
        for (std::size_t i = 0; i < c.records; ++i) {
            records[i].x = double(i);
            records[i].y = -1.5;
            records[i].z = 0.25 * double(i);
            // The value wraps at 256, and the comparison below uses the same cast.
            records[i].rgba[0] = std::uint8_t(i);
            records[i].rgba[3] = 77;
        }
        // The side file is found by its name next to the scan, with the ending changed to .diff.
        // Each round replaces it before a new reader opens.
        XvcTest::writeDiff(dir.file("scan.diff"), records);
        SphericalScanReader reader(xv(path), 250, true);
        EXPECT_FALSE(reader.isDiffFileInvalid());
        EXPECT_EQ(reader.getDiffPointCount(), c.records) << c.records;
        EXPECT_EQ(reader.diffPoints.size(), c.chunks) << c.records;
        // The status text holds the scan's path once a side file was read, even an empty one;
        // without a side file it stays empty.
        EXPECT_EQ(reader.getStatusText(), xv(path));
        for (std::size_t i : {std::size_t(0), c.records / 2, c.records - 1}) {
            // With no records, records - 1 wraps to a huge number, so the loop must end before any
            // index is used.
            if (c.records == 0)
                break;
            // A copy: the record is packed to 28 bytes, so its doubles are not 8-aligned.
            const Data::DiffPoint point = reader.diffPoints[i / 10000][i % 10000];
            // EXPECT_EQ takes its arguments by reference, so the doubles are first copied out of
            // the packed record into aligned locals.
            const double x = point.x, y = point.y, z = point.z;
            EXPECT_EQ(x, double(i));
            EXPECT_EQ(y, -1.5);
            EXPECT_EQ(z, 0.25 * double(i));
            EXPECT_EQ(point.color.x, std::uint8_t(i));
            EXPECT_EQ(point.color.w, 77);
            // getDiffPoint takes the flat index and must find the same record as the chunk and
            // remainder computed above.
            const double viaIndex = reader.getDiffPoint(i).x;
            EXPECT_EQ(viaIndex, double(i));
        }
    }
}

TEST(SphericalScanReader, SideFileWithOversizedCountIsRefused)
{
    TempDir dir;
    const auto path = dir.file("scan.xvc");
    XvcTest::writeXvc(path, referenceImage());
    XvcTest::writeDiff(dir.file("scan.diff"), std::vector<XvcTest::DiffRecord>(10));
    // The count comes first, in little-endian order: these bytes claim 2147483647 records where
    // ten are present.
    XvcTest::overwriteBytes(dir.file("scan.diff"), 0, {0xFF, 0xFF, 0xFF, 0x7F});
    SphericalScanReader reader(xv(path), 250, true);
    // A refused side file does not make the scan itself invalid.
    EXPECT_TRUE(reader.isValid());
    EXPECT_TRUE(reader.isDiffFileInvalid());
    EXPECT_EQ(reader.getDiffPointCount(), 0u);
}

TEST(SphericalScanReader, TruncatedFileKeepsTheTilesThatAreComplete)
{
    TempDir dir;
    const auto path = dir.file("scan.xvc");
    const auto layout = XvcTest::writeXvc(path, referenceImage());
    // The last tile's data ends the file, so losing ten bytes damages tile 1 and leaves tile 0
    // whole.
    XvcTest::truncateFile(path, layout.fileSize - 10);

    EXPECT_EQ(SphericalScanReader::validateFile(xv(path)), 3);
    SphericalScanReader reader(xv(path), 250, true);
    EXPECT_TRUE(reader.isValid());
    EXPECT_TRUE(reader.isTileDataTruncated());
    // Missing bytes are noticed when the file is opened, before any tile is fetched.
    EXPECT_FALSE(reader.isTileDamaged(0));
    EXPECT_TRUE(reader.isTileDamaged(1));
    EXPECT_NEAR(reader.getRawPixel(3, 7).x, 8.831356919, 1e-9);
    const auto lost = reader.getRawPixel(60, 20);
    EXPECT_EQ(lost.x, 0.0);
    // The written offset was 100; a damaged tile gives zeros for every field, not only for the
    // range.
    EXPECT_EQ(lost.azimuthOffset, 0);
}

TEST(SphericalScanReader, CorruptTileReadsEmptyAndLeavesOthersIntact)
{
    TempDir dir;
    const auto path = dir.file("scan.xvc");
    const auto layout = XvcTest::writeXvc(path, referenceImage());
    // Garble the range stream of tile 0 behind its zlib header.
    XvcTest::overwriteBytes(path, layout.tileOffsets[0] + 2, std::vector<std::uint8_t>(6, 0xFF));

    // Garbling changed no size or position, so the checks made on opening still pass.
    SphericalScanReader reader(xv(path), 250, true);
    ASSERT_TRUE(reader.isValid());
    EXPECT_FALSE(reader.isTileDamaged(0)); // found only when the tile is fetched
    const auto broken = reader.getRawPixel(3, 7);
    EXPECT_EQ(broken.x, 0.0);
    EXPECT_EQ(broken.intensity, 0);
    EXPECT_TRUE(reader.isTileDamaged(0));
    EXPECT_EQ(reader.getDamagedTileCount(), 1u);
    // Stays empty on later hits; the other tile decodes.
    EXPECT_EQ(reader.getRawPixel(3, 7).x, 0.0);
    // The damage to tile 0 must not spoil reading of the next tile from the same file.
    EXPECT_NEAR(reader.getRawPixel(60, 20).x, 2.484992234, 1e-9);
    EXPECT_FALSE(reader.isTileDamaged(1));
}

TEST(SphericalScanReader, InvalidFilesDeliverNothing)
{
    TempDir dir;
    struct Case {
        const char* name;
        std::function<void(const std::string&)> make;
        // Expected result of validateFile. In these tests 0 means accepted, 1 a bad header or tile
        // table, 2 a bad colour block, and 3 incomplete tile data.
        std::int32_t probe;
    };
    const auto fixedHeaderOnly = [](const std::string& p) {
        const auto layout = XvcTest::writeXvc(p, referenceImage());
        (void)layout;
        // The fixed header is 220 bytes long, so this keeps all of it and cuts off everything that
        // follows.
        XvcTest::truncateFile(p, 220);
    };
    const std::vector<Case> cases = {
        {"missing file", [](const std::string&) {}, 1},
        {"empty file", [](const std::string& p) { XvcTest::writeFile(p, {}); }, 1},
        {"wrong magic",
         [](const std::string& p) {
             XvcTest::writeXvc(p, referenceImage());
             // Byte 7 is the last one before the version field, so a check that compares only the
             // first few bytes would miss this.
             XvcTest::overwriteBytes(p, 7, {'X'});
         },
         1},
        {"zero increment",
         [](const std::string& p) {
             auto image = referenceImage();
             // Index 2 is the increment, which the number of columns is divided by.
             image.azimuth[2] = 0.0;
             XvcTest::writeXvc(p, image);
         },
         1},
        {"not a number in the grid",
         [](const std::string& p) {
             auto image = referenceImage();
             // Comparisons with a NaN are false, so an ordinary limit check can let it through; it
             // has to be refused explicitly.
             image.elevation[0] = std::nan("");
             XvcTest::writeXvc(p, image);
         },
         1},
        {"range unit not a number",
         [](const std::string& p) {
             auto image = referenceImage();
             image.rangeUnit = std::nan("");
             XvcTest::writeXvc(p, image);
         },
         1},
        {"tile size zero",
         [](const std::string& p) {
             XvcTest::writeXvc(p, referenceImage());
             // The tile size is a four-byte field at offset 68. Zero would be a divisor when the
             // tiles are counted.
             XvcTest::overwriteBytes(p, 68, {0, 0, 0, 0});
         },
         1},
        {"tile larger than a descriptor can count",
         [](const std::string& p) {
             XvcTest::writeXvc(p, referenceImage());
             // In little-endian order these bytes read 256, which would mean 65536 pixels in a
             // tile.
             XvcTest::overwriteBytes(p, 68, {0x00, 0x01, 0, 0}); // 256
         },
         1},
        {"grid of a million columns",
         [](const std::string& p) {
             auto image = referenceImage();
             // The azimuth span of 1.0 divided by 0.000001 gives the million columns.
             image.azimuth[2] = -1e-6;
             image.columns = 1; // planes unused: the header is refused first
             image.rows = 1;
             image.resize();
             image.rgb.clear();
             auto layout = XvcTest::writeXvc(p, image);
             (void)layout;
         },
         1},
        {"tile table past the end", fixedHeaderOnly, 1},
        {"colour block larger than the file",
         [](const std::string& p) {
             const auto layout = XvcTest::writeXvc(p, referenceImage());
             // Claims 268435455 bytes of colour. The header and tile table are still good, which
             // is why the result differs from the cases above.
             XvcTest::overwriteBytes(p, layout.colorSizeOffset, {0xFF, 0xFF, 0xFF, 0x0F});
         },
         2},
    };
    for (const auto& c : cases) {
        const auto path = dir.file("bad.xvc");
        // All cases share one file name, so the old file must go first; otherwise the missing-file
        // case would find the previous one.
        std::filesystem::remove(path);
        c.make(path);
        EXPECT_EQ(SphericalScanReader::validateFile(xv(path)), c.probe) << c.name;
        SphericalScanReader reader(xv(path), 250, true);
        EXPECT_FALSE(reader.isValid() && reader.getColorBlockSize() > 0) << c.name;
        // No tiles are left to index, which is what makes the emitter and pixel calls below
        // harmless on a refused file.
        EXPECT_EQ(reader.getTilesAcross() * reader.getTilesDown(), 0u) << c.name;
        EXPECT_EQ(reader.getColorBlockSize(), 0u) << c.name;
        OptimizedEmitter emitter(reader);
        EXPECT_FALSE(emitter.emitNextTile([](const auto&, std::uint64_t, std::uint64_t) {})) << c.name;
        EXPECT_EQ(reader.getRawPixel(0, 0).x, 0.0) << c.name;
    }
}

TEST(SphericalScanReader, FillsPanoramaCellsWithRangesAndOffsets)
{
    TempDir dir;
    const auto path = dir.file("scan.xvc");
    XvcTest::writeXvc(path, referenceImage());
    SphericalScanReader reader(xv(path), 250, true);
    // The outer index is the row, so cells[7][3] is what getRawPixel calls (3, 7).
    std::vector<std::vector<Data::PanoramicPoint>> cells(50, std::vector<Data::PanoramicPoint>(100));
    cells[7][3].normalIndex = 9; // not the reader's to write
    reader.copyToPanoramicPoints(cells);
    // Ranges are delivered in metres: 100000 * 0.0001 = 10.
    EXPECT_FLOAT_EQ(cells[7][3].range, 10.0f);
    EXPECT_EQ(cells[7][3].normalIndex, 9);
    EXPECT_FLOAT_EQ(cells[20][60].range, 2.5f);
    EXPECT_EQ(cells[20][60].azimuthOffset, 100);
    EXPECT_EQ(cells[20][60].elevationOffset, 50);
    EXPECT_EQ(cells[7][4].range, 0.0f);
    // Offsets are copied even where there is no range.
    EXPECT_EQ(cells[7][4].azimuthOffset, 9);

    // A smaller grid than the image is filled where it reaches, never beyond.
    std::vector<std::vector<Data::PanoramicPoint>> small(8, std::vector<Data::PanoramicPoint>(4));
    // With 8 rows and 4 columns the ranged cell (3, 7) is the very last one, so both limits are
    // tested at their edge.
    reader.copyToPanoramicPoints(small);
    EXPECT_FLOAT_EQ(small[7][3].range, 10.0f);
}

TEST(SphericalScanReader, IgnoredFieldsDoNotChangeWhatIsDelivered)
{
    TempDir dir;
    const auto original = dir.file("a.xvc");
    const auto altered = dir.file("b.xvc");
    const auto layout = XvcTest::writeXvc(original, edgeImage());
    // Copying before patching makes the overwritten bytes the only difference between the two
    // files.
    std::filesystem::copy_file(original, altered);
    XvcTest::overwriteBytes(altered, 8, {9, 9, 9, 9, 1, 2, 3, 4, 5, 6, 7, 8});                // version, reserved
    // 88 + 132 = 220, so this reaches exactly to the end of the fixed header.
    XvcTest::overwriteBytes(altered, 88, std::vector<std::uint8_t>(132, 0x3F));               // matrix, reserved
    // One flag byte per tile follows the header.
    XvcTest::overwriteBytes(altered, 220, std::vector<std::uint8_t>(layout.tileCount, 0xFF)); // flags
    // Descriptors are 58 bytes apart. The first 10 bytes are kept because the reader needs them;
    // the 48 bytes of the box are overwritten with a different value for each tile.
    for (std::uint64_t i = 0; i < layout.tileCount; ++i)                                      // boxes
        XvcTest::overwriteBytes(altered, layout.descriptorOffset + i * 58 + 10,
                                std::vector<std::uint8_t>(48, std::uint8_t(i)));

    // The cache has room for all six tiles, so each is decoded once during the walk.
    SphericalScanReader a(xv(original), 250, true);
    SphericalScanReader b(xv(altered), 250, true);
    ASSERT_TRUE(b.isValid());
    EXPECT_EQ(SphericalScanReader::validateFile(xv(altered)), 0);
    std::uint64_t compared = 0;
    for (std::uint64_t column = 0; column < 120; ++column) {
        for (std::uint64_t row = 0; row < 70; ++row) {
            const auto pa = a.getRawPixel(column, row);
            const auto pb = b.getRawPixel(column, row);
            ASSERT_EQ(pa.x, pb.x);
            ASSERT_EQ(pa.y, pb.y);
            ASSERT_EQ(pa.z, pb.z);
            ASSERT_EQ(pa.color, pb.color);
            ASSERT_EQ(pa.intensity, pb.intensity);
            ++compared;
        }
    }
    // 120 * 70 cells, which shows that the loops really covered the whole grid.
    EXPECT_EQ(compared, 8400u);
}
