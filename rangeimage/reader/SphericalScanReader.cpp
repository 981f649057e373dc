/*
 * Decodes a spherical range image into points, colours and raw cell values. Opening reads the
 * header and descriptor table, then the colour block, and derives each tile's file position by
 * adding up compressed sizes; side points come from a separate file. A pixel request goes from
 * grid cell to tile and in-tile index, through getTile, which inflates a tile on a miss, and ends
 * in decodePixel. The split path, readTileBytes then inflateTile, bypasses the cache but shares
 * the same source and damaged flags. Most failures on the way become flags, false or zero pixels.
 */
#include "rangeimage/reader/SphericalScanReader.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "platform/filesystem/XVFileSystem.h"
#include "rangeimage/RangeImageConstants.h"
#include "rangeimage/codec/BinaryFileSource.h"
#include "rangeimage/codec/Compression.h"
#include "rangeimage/codec/JpegCodec.h"
#include "rangeimage/reader/SphericalColourStore.h"

namespace Velmora::Oravex::Data {

namespace C = RangeImageConstants;
using Foundation::XVAngle;
using Foundation::XVIOSource;
using Foundation::XVString;

// Header fields, descriptors and side points are copied byte for byte into native values with no
// swapping, so another byte order would misread them all.
static_assert(std::endian::native == std::endian::little, "the range-image format is little-endian");

namespace {

// Does not report failure itself: callers read a run of fields and then test source.failed() once
// before using them.
template <typename T>
T readValue(XVIOSource& source)
{
    T value{};
    source.read(reinterpret_cast<char*>(&value), sizeof(T));
    return value;
}

// Copies instead of casting the pointer, because a field inside the packed descriptor table need
// not be aligned for T. The caller guarantees that sizeof(T) bytes are there.
template <typename T>
T takeValue(const std::uint8_t* bytes)
{
    T value;
    std::memcpy(&value, bytes, sizeof(T));
    return value;
}

// Rounds up, so a partly filled last tile counts: 1000 cells in tiles of 128 give 1127 / 128 = 8.
// A zero divisor gives 0, which lets the tile counts be asked of a header with no tile size.
std::uint64_t ceilDiv(std::uint64_t value, std::uint64_t divisor)
{
    return divisor == 0 ? 0 : (value + divisor - 1) / divisor;
}

// Bytes from the source's position to its end; 0 when the position is unknown.
std::uint64_t remainingBytes(XVIOSource& source)
{
    const std::streamoff position = source.tell();
    const std::streamoff size = source.size();
    return position < 0 || position > size ? 0 : std::uint64_t(size - position);
}

// Swapping with an empty vector gives the memory back; clear() would keep the capacity, and tiles
// leaving the cache would go on occupying it.
template <typename T>
void release(std::vector<T>& values)
{
    std::vector<T>().swap(values);
}

} // namespace

// Starts with default units and an identity transform: i % 5 == 0 picks elements 0, 5, 10 and 15,
// the diagonal of a 4 x 4 matrix. The list of side points starts with one empty chunk, which
// readDiffFile fills first.
SphericalScanHeader::SphericalScanHeader()
    : version(C::kFormatVersion),
      reserved1(C::kReservedWord),
      reserved2(C::kReservedWord),
      tileSize(C::kDefaultTileSize),
      rangeUnit(C::kDefaultRangeUnit),
      angleUnit(C::kDefaultAngleUnit),
      reserved3(C::kTrailingReservedWord),
      diffPoints(1),
      diffChunkSize(C::kDiffChunkSize)
{
    std::memcpy(magic, C::kMagic, C::kMagicSize);
    for (std::size_t i = 0; i < C::kTransformValueCount; ++i)
        transform[i] = (i % 5 == 0) ? 1.0 : 0.0;
}

std::uint64_t SphericalScanHeader::columnCount() const { return model.getColumnCount(); }

std::uint64_t SphericalScanHeader::rowCount() const { return model.getRowCount(); }

std::uint64_t SphericalScanHeader::computeTilesAcross() const { return ceilDiv(columnCount(), tileSize); }

std::uint64_t SphericalScanHeader::computeTilesDown() const { return ceilDiv(rowCount(), tileSize); }

// Guards all later arithmetic on the grid: no division by a zero tile size, and no grid without
// cells. The tile size is widened to 64 bits before squaring, since a 32-bit product could wrap
// and pass the limit.
bool SphericalScanHeader::isValid() const
{
    if (std::memcmp(magic, C::kMagic, C::kMagicSize) != 0)
        return false;
    const std::uint64_t rows = rowCount();
    const std::uint64_t columns = columnCount();
    if (rows == 0 || columns == 0 || tileSize == 0)
        return false;
    if (double(rows) >= C::kMaxGridExtent || double(columns) >= C::kMaxGridExtent ||
        double(tileSize) >= C::kMaxGridExtent)
        return false;
    // A descriptor counts a tile's pixels in 16 bits: a larger tile cannot be stored.
    if (std::uint64_t(tileSize) * tileSize > C::kMaxTilePixels)
        return false;
    // Units that would turn every pixel into a non-finite or mirrored point.
    return std::isfinite(rangeUnit) && rangeUnit > 0.0 && std::isfinite(angleUnit) && angleUnit >= 0.0;
}

// The file holds increments with the opposite sign to the model's, so both are negated here while
// the limits pass unchanged: a stored increment of -0.001 becomes a step of +0.001 radians.
Foundation::XVSphericalModel SphericalScanHeader::modelFromStoredParameters(
    const Foundation::XVSphericalModel::AngularParameters& azimuth,
    const Foundation::XVSphericalModel::AngularParameters& elevation)
{
    return Foundation::XVSphericalModel(
        XVAngle::createFromRadians(-azimuth.increment), XVAngle::createFromRadians(-elevation.increment),
        XVAngle::createFromRadians(azimuth.first), XVAngle::createFromRadians(azimuth.second),
        XVAngle::createFromRadians(elevation.first), XVAngle::createFromRadians(elevation.second));
}

// The order of the reads is the file layout. Fields are overwritten as they arrive, so after a
// false return the header may be partly changed and must not be used; the reader records success
// separately in m_headerRead.
bool SphericalScanHeader::read(XVIOSource& source)
{
    source.read(magic, C::kMagicSize);
    if (source.failed() || std::memcmp(magic, C::kMagic, C::kMagicSize) != 0)
        return false;
    version = readValue<std::uint32_t>(source);
    reserved1 = readValue<std::uint32_t>(source);
    reserved2 = readValue<std::uint32_t>(source);
    // Each triple is first limit, second limit, increment. They stay in locals until the whole
    // fixed part has been read, as the model can only be built from complete values.
    double azimuth[3];
    double elevation[3];
    for (double& value : azimuth)
        value = readValue<double>(source);
    for (double& value : elevation)
        value = readValue<double>(source);
    tileSize = readValue<std::uint32_t>(source);
    rangeUnit = readValue<double>(source);
    angleUnit = readValue<double>(source);
    for (double& value : transform)
        value = readValue<double>(source);
    reserved3 = readValue<std::uint32_t>(source);
    if (source.failed())
        return false;
    model = modelFromStoredParameters({azimuth[0], azimuth[1], azimuth[2]}, {elevation[0], elevation[1], elevation[2]});
    if (!isValid())
        return false;

    // The flags and descriptors must be in the file before they size anything.
    const std::uint64_t tileCount = computeTilesAcross() * computeTilesDown();
    const std::uint64_t tableBytes = tileCount * (C::kTileFlagSize + C::kTileDescriptorSize);
    if (tableBytes > remainingBytes(source))
        return false;

    // All flags come before all descriptors, so two bulk reads fetch the table. The flags are kept
    // as read and do not affect decoding here.
    tileFlags.assign(tileCount, 0);
    source.read(reinterpret_cast<char*>(tileFlags.data()), std::int64_t(tileCount));
    std::vector<std::uint8_t> descriptors(tileCount * C::kTileDescriptorSize);
    source.read(reinterpret_cast<char*>(descriptors.data()), std::int64_t(descriptors.size()));
    if (source.failed())
        return false;

    // Clearing first keeps a second read() on the same header from appending to the old tiles.
    tiles.clear();
    tiles.reserve(tileCount);
    // A descriptor is five 16-bit values at offsets 0 to 8, followed by the box at 10. There is no
    // size for the intensity plane: inflateTile takes it as what the other three leave of
    // compressedSize.
    for (std::uint64_t i = 0; i < tileCount; ++i) {
        const std::uint8_t* d = descriptors.data() + i * C::kTileDescriptorSize;
        SphericalScanTile tile;
        tile.compressedSize = takeValue<std::uint16_t>(d + 0);
        tile.rangeSize = takeValue<std::uint16_t>(d + 2);
        tile.azimuthSize = takeValue<std::uint16_t>(d + 4);
        tile.elevationSize = takeValue<std::uint16_t>(d + 6);
        tile.pixelCount = takeValue<std::uint16_t>(d + 8);
        std::memcpy(&tile.box, d + 10, C::kTileBoxSize);
        // The narrowing loses nothing, because isValid() has already limited the square of the
        // tile size to what a 16-bit pixel count allows.
        tile.edge = std::uint16_t(tileSize);
        tiles.push_back(std::move(tile));
    }
    return true;
}

// The side file is read whatever init() found, so side points can be present although the image
// itself is invalid.
SphericalScanReader::SphericalScanReader(const XVString& path, std::uint64_t cacheCapacity, bool loadColour)
    : m_source(std::make_unique<Foundation::BinaryFileSource>(path.getWString())),
      // A cache must hold the tile it has just fetched.
      m_cacheCapacity(std::max<std::uint64_t>(cacheCapacity, 1)),
      m_path(path)
{
    init(loadColour);
    readDiffFile(path);
}

SphericalScanReader::~SphericalScanReader() = default;

// After the header come a 32-bit colour size, the colour block, and the tiles back to back. If the
// header fails, the tile counts stay 0 and pixel requests return zeros.
void SphericalScanReader::init(bool loadColour)
{
    if (!read(*m_source))
        return;
    m_headerRead = true;
    buildAngleTables();
    m_tilesAcross = computeTilesAcross();
    m_tilesDown = computeTilesDown();

    const auto colorSize = readValue<std::uint32_t>(*m_source);
    const std::uint64_t remaining = m_source->failed() ? 0 : remainingBytes(*m_source);
    // The tiles start after the colour block, so with an impossible colour size none of them can
    // be located. Zero tile counts make storedPixel and copyToPanoramicPoints deliver nothing,
    // while isValid() still reports the good header.
    if (m_source->failed() || colorSize > remaining) {
        m_colorBlockSize = 0;
        m_cache.clear();
        m_tilesAcross = 0;
        m_tilesDown = 0;
        return;
    }
    m_colorBlockSize = colorSize;
    const std::streamoff colorStart = m_source->tell();
    // Kept so that colourBlockDecodes can find the block again through its own file handle.
    m_colorBlockOffset = std::uint64_t(colorStart);
    if (loadColour && colorSize > 0) {
        std::vector<std::uint8_t> block(colorSize);
        m_source->read(reinterpret_cast<char*>(block.data()), colorSize);
        if (m_source->failed())
            m_colorBlockSize = 0;
        else
            decodeColor(block);
    }
    m_cache.clear();

    // Uses the size stored in the file, not m_colorBlockSize, which may have been set to 0 by a
    // failed decode; the tiles lie behind the block either way.
    const std::uint64_t tileStart = std::uint64_t(colorStart) + colorSize;
    const std::uint64_t fileSize = std::uint64_t(std::streamoff(m_source->size()));
    // Running sum: with tiles starting at 1000 and sizes 100 and 50, the second tile is at 1100
    // and ends at 1150. In a file of 1120 bytes it is marked damaged, and so is every tile after
    // it, since the position never goes back.
    std::uint64_t position = tileStart;
    for (auto& tile : tiles) {
        tile.filePosition = std::streamoff(position);
        position += tile.compressedSize;
        // Located past the end: reads as empty, never reads beyond the file.
        if (position > fileSize) {
            tile.damaged = true;
            m_tileDataTruncated = true;
        }
    }
}

// Needs the model and angle unit from the header, so it runs after read() and before the first
// decodePixel.
void SphericalScanReader::buildAngleTables() { m_angles.build(model, angleUnit); }

// On failure the image is dropped and the block size becomes 0, which is how callers learn that
// there is no usable colour. Tile reading goes on without it.
void SphericalScanReader::decodeColor(const std::vector<std::uint8_t>& block)
{
    // The same bytes decode to the same image for the same grid.
    if (SphericalColourStore::take(rowCount(), columnCount(), block.data(), block.size(), colorImage))
        return;
    if (!decodeJpegFromMemory(block.data(), block.size(), rowCount(), columnCount(), colorImage)) {
        release(colorImage);
        m_colorBlockSize = 0;
    }
}

bool SphericalScanReader::colourBlockDecodes() const
{
    if (!isValid() || m_colorBlockSize == 0)
        return false;
    Foundation::BinaryFileSource source(m_path.getWString());
    if (!source.isOpen())
        return false;
    source.seek(std::streamoff(m_colorBlockOffset));
    // The allocation is bounded: init() kept this size only after checking it against the bytes
    // left in the file.
    std::vector<std::uint8_t> block(m_colorBlockSize);
    source.read(reinterpret_cast<char*>(block.data()), std::int64_t(m_colorBlockSize));
    if (source.failed())
        return false;
    // Decoded into a local image, so this reader's own colorImage does not change and concurrent
    // pixel decoding is not disturbed.
    std::vector<std::vector<std::uint8_t>> image;
    if (!decodeJpegFromMemory(block.data(), block.size(), rowCount(), columnCount(), image))
        return false;
    // A reader that loads colour is usually opened on this image next: it takes the decoded
    // image instead of decoding the same bytes again.
    SphericalColourStore::keep(rowCount(), columnCount(), std::move(block), std::move(image));
    return true;
}

void SphericalScanReader::readDiffFile(const XVString& path)
{
    const XVString diffPath = Foundation::XVFileSystem::replaceExtension(path, C::kDiffExtension);
    if (!Foundation::XVFileSystem::isFile(diffPath))
        return;
    Foundation::BinaryFileSource source(diffPath.getWString());
    if (!source.isOpen())
        return;
    // The count is widened before multiplying, since 28 bytes times a large 32-bit count would
    // wrap. Extra bytes after the records are accepted.
    const auto count = readValue<std::uint32_t>(source);
    if (source.failed() || std::uint64_t(count) * C::kDiffRecordSize > remainingBytes(source)) {
        m_diffFileInvalid = true;
        return;
    }
    m_statusText = path;

    // Reading in batches keeps the raw buffer at a fixed size however many records the file has.
    std::vector<std::uint8_t> batch(C::kDiffReadBatch * C::kDiffRecordSize);
    std::uint64_t left = count;
    while (left > 0) {
        const std::uint64_t records = std::min<std::uint64_t>(left, C::kDiffReadBatch);
        source.read(reinterpret_cast<char*>(batch.data()), std::int64_t(records * C::kDiffRecordSize));
        if (source.failed()) {
            m_diffFileInvalid = true;
            return;
        }
        for (std::uint64_t i = 0; i < records; ++i) {
            // A new chunk is opened only when the last one is full, so all chunks but the last
            // hold exactly diffChunkSize points. getDiffPointCount and getDiffPoint depend on
            // this.
            if (diffPoints.empty() || diffPoints.back().size() >= diffChunkSize) {
                diffPoints.emplace_back();
                diffPoints.back().reserve(diffChunkSize);
            }
            DiffPoint point;
            // Works as a plain byte copy because DiffPoint is trivially copyable and packed to the
            // size of the file record.
            std::memcpy(&point, batch.data() + i * C::kDiffRecordSize, C::kDiffRecordSize);
            diffPoints.back().push_back(point);
        }
        left -= records;
    }
}

std::uint64_t SphericalScanReader::getDiffPointCount() const
{
    if (diffPoints.empty())
        return 0;
    if (diffPoints.size() == 1)
        return diffPoints.back().size();
    // Only the last chunk can be partly filled: with a chunk size of 4 and chunks of 4, 4 and 2
    // points this gives 2 * 4 + 2 = 10.
    return (diffPoints.size() - 1) * diffChunkSize + diffPoints.back().size();
}

// With a chunk size of 4, index 9 is entry 1 of chunk 2. An index past the end returns a shared
// all-zero point, so a caller that must tell it from a real point compares with
// getDiffPointCount() first.
const DiffPoint& SphericalScanReader::getDiffPoint(std::uint64_t index) const
{
    static const DiffPoint none{};
    const std::uint64_t chunk = index / diffChunkSize;
    const std::uint64_t entry = index % diffChunkSize;
    if (chunk >= diffPoints.size() || entry >= diffPoints[chunk].size())
        return none;
    return diffPoints[chunk][entry];
}

bool SphericalScanReader::isTileDamaged(std::uint64_t tileIndex) const
{
    return tileIndex < tiles.size() && tiles[tileIndex].damaged;
}

std::uint64_t SphericalScanReader::getDamagedTileCount() const
{
    return std::uint64_t(std::count_if(tiles.begin(), tiles.end(), [](const Tile& tile) { return tile.damaged; }));
}

// Moves the position of the shared source, which is why it belongs to the reader's thread. A
// failed read does not set the damaged flag; that is left to getTile or the caller.
bool SphericalScanReader::readTileBytes(std::uint64_t tileIndex, std::vector<std::uint8_t>& bytes)
{
    bytes.clear();
    if (tileIndex >= tiles.size() || tiles[tileIndex].damaged)
        return false;
    const Tile& tile = tiles[tileIndex];
    m_source->seek(tile.filePosition);
    bytes.resize(tile.compressedSize);
    m_source->read(reinterpret_cast<char*>(bytes.data()), tile.compressedSize);
    if (m_source->failed()) {
        bytes.clear();
        return false;
    }
    return true;
}

// The bytes are four compressed planes in a row: range, azimuth offsets, elevation offsets,
// intensity. With compressedSize 100 and plane sizes 60, 15 and 10, intensity is the 15 bytes from
// offset 85. Only the tile's descriptor values are read and only the arguments written, so threads
// with their own buffers do not interfere.
bool SphericalScanReader::inflateTile(std::uint64_t tileIndex, const std::vector<std::uint8_t>& bytes,
                                      std::vector<TilePixel>& pixels, InflateScratch& scratch) const
{
    pixels.clear();
    if (tileIndex >= tiles.size())
        return false;
    const Tile& tile = tiles[tileIndex];
    const std::uint32_t planes = std::uint32_t(tile.rangeSize) + tile.azimuthSize + tile.elevationSize;
    // Keeps the subtraction for the intensity size from wrapping below zero, and makes sure the
    // buffer really has the bytes that the plane sizes point into.
    if (planes > tile.compressedSize || bytes.size() != tile.compressedSize)
        return false;
    const std::size_t count = tile.pixelCount;
    scratch.range.resize(count);
    scratch.azimuth.resize(count);
    scratch.elevation.resize(count);
    scratch.intensity.resize(count);
    // Any exception from a plane turns into false, with pixels still empty, so no half-decoded
    // tile gets out.
    try {
        const std::uint8_t* at = bytes.data();
        decompressBuffer(at, tile.rangeSize, scratch.range.data(), count * sizeof(std::uint32_t));
        at += tile.rangeSize;
        decompressBuffer(at, tile.azimuthSize, scratch.azimuth.data(), count);
        at += tile.azimuthSize;
        decompressBuffer(at, tile.elevationSize, scratch.elevation.data(), count);
        at += tile.elevationSize;
        decompressBuffer(at, tile.compressedSize - planes, scratch.intensity.data(), count * sizeof(std::uint16_t));
    } catch (...) {
        return false;
    }
    pixels.resize(count);
    for (std::size_t k = 0; k < count; ++k)
        pixels[k] = TilePixel{scratch.range[k], scratch.azimuth[k], scratch.elevation[k], scratch.intensity[k]};
    return true;
}

// A marked tile that is not cached is not tried again: readTileBytes refuses it and getTile
// returns it empty without touching the file.
void SphericalScanReader::markTileDamaged(std::uint64_t tileIndex)
{
    if (tileIndex < tiles.size())
        tiles[tileIndex].damaged = true;
}

// The index comes from the tile's address, so the argument must be an element of tiles, not a
// copy. The throw is caught in getTile, which marks the tile damaged.
void SphericalScanReader::decompressTile(Tile& tile)
{
    const std::uint64_t index = std::uint64_t(&tile - tiles.data());
    InflateScratch scratch;
    if (!readTileBytes(index, tile.compressed) || !inflateTile(index, tile.compressed, tile.pixels, scratch))
        throw C::kInflateError;
    release(tile.compressed);
}

// The index must be in range; both callers derive it from the tile counts. The returned tile stays
// in place, but a later getTile may evict it and free its pixels, so do not hold on to them across
// calls.
SphericalScanReader::Tile& SphericalScanReader::getTile(std::uint64_t tileIndex)
{
    for (auto it = m_cache.begin(); it != m_cache.end(); ++it) {
        if (*it == tileIndex) {
            std::iter_swap(it, m_cache.begin());
            return tiles[tileIndex];
        }
    }
    m_cache.push_front(tileIndex);
    Tile& tile = tiles[tileIndex];
    if (tile.damaged)
        return tile;
    try {
        decompressTile(tile);
    } catch (...) {
        // A corrupt tile reads as empty; the other tiles are unaffected.
        release(tile.pixels);
        release(tile.compressed);
        tile.damaged = true;
        return tile;
    }
    // The new tile is at the front and the capacity is at least 1, so the entry at the back is
    // always a different tile from the one returned.
    if (m_cache.size() > m_cacheCapacity) {
        Tile& evicted = tiles[m_cache.back()];
        release(evicted.pixels);
        release(evicted.compressed);
        m_cache.pop_back();
    }
    return tile;
}

// Tiles, and cells within a tile, are numbered down each column first. With tile size 128 and 5
// tiles down, column 300, row 600 is tile 2 * 5 + 4 = 14, and in it cell 44 * 128 + 88 = 5720.
SphericalScanReader::TilePixel SphericalScanReader::storedPixel(std::uint64_t column, std::uint64_t row)
{
    if (m_tilesDown == 0 || tileSize == 0)
        return {};
    const std::uint64_t tileColumn = column / tileSize;
    const std::uint64_t tileRow = row / tileSize;
    if (tileColumn >= m_tilesAcross || tileRow >= m_tilesDown)
        return {};
    const Tile& tile = getTile(tileColumn * m_tilesDown + tileRow);
    const std::uint64_t k = (column % tileSize) * tile.edge + (row % tileSize);
    // A damaged tile has no pixels, and a tile may hold fewer than a full square; both read as
    // zero here.
    return k < tile.pixels.size() ? tile.pixels[k] : TilePixel{};
}

SphericalScanReader::TilePixel SphericalScanReader::getTilePixel(std::uint64_t column, std::uint64_t row)
{
    return storedPixel(column, row);
}

SphericalScanReader::RawPixel SphericalScanReader::getRawPixel(std::uint64_t column, std::uint64_t row)
{
    return decodePixel(storedPixel(column, row), column, row);
}

SphericalScanReader::RawPixel SphericalScanReader::decodePixel(const TilePixel& stored, std::uint64_t column,
                                                               std::uint64_t row) const
{
    RawPixel pixel;
    // A cell without range is the origin, whatever the angles (also of an unreadable file).
    if (stored.range != 0 && m_angles.covers(column, row)) {
        m_angles.point(stored, column, row, rangeUnit, pixel.x, pixel.y, pixel.z);
    } else if (stored.range != 0) {
        // Cells outside the angle tables are computed from the model. Offsets count upwards from
        // the cell's reference angles, and elevation is measured from the xy plane: range 10 at
        // azimuth 0 and elevation 30 degrees gives x = 8.66, y = 0, z = 5.
        double azimuth = 0.0;
        double elevation = 0.0;
        model.polarFromImage(column, row, azimuth, elevation);
        azimuth += stored.azimuthOffset * angleUnit;
        elevation += stored.elevationOffset * angleUnit;
        const double range = stored.range * rangeUnit;
        pixel.x = range * std::cos(elevation) * std::cos(azimuth);
        pixel.y = range * std::cos(elevation) * std::sin(azimuth);
        pixel.z = range * std::sin(elevation);
    }

    // The column check matters as much as the row check, because a colour row holds just three
    // bytes per grid column. A cell without range still gets its panorama colour.
    if (row < colorImage.size() && column < columnCount()) {
        const std::uint8_t* rgb = colorImage[row].data() + 3 * column;
        pixel.color = {rgb[0], rgb[1], rgb[2], 255};
    }
    // Replaces the fourth byte, whether or not there is colour. The scaling cuts off rather than
    // rounds: 65535 gives 255, but 65534 already gives 254.
    pixel.color.w = stored.range == 0 ? std::uint8_t(0) : std::uint8_t(std::trunc(stored.intensity * 255.0 / 65535.0));
    pixel.intensity = stored.intensity;
    pixel.azimuthOffset = stored.azimuthOffset;
    pixel.elevationOffset = stored.elevationOffset;
    return pixel;
}

// Goes tile by tile, so each tile is fetched once even with a cache of one; going row by row could
// inflate the same tile many times.
void SphericalScanReader::copyToPanoramicPoints(std::vector<std::vector<PanoramicPoint>>& cells)
{
    const std::uint64_t edge = tileSize;
    const std::uint64_t columns = columnCount();
    const std::uint64_t rows = rowCount();
    for (std::uint64_t tc = 0; tc < m_tilesAcross; ++tc) {
        for (std::uint64_t tr = 0; tr < m_tilesDown; ++tr) {
            const Tile& tile = getTile(tc * m_tilesDown + tr);
            for (std::uint64_t dc = 0; dc < edge; ++dc) {
                const std::uint64_t column = tc * edge + dc;
                for (std::uint64_t dr = 0; dr < edge; ++dr) {
                    const std::uint64_t row = tr * edge + dr;
                    // Tiles at the right and bottom edges may reach beyond the grid, so their
                    // surplus cells are skipped.
                    if (column >= columns || row >= rows || row >= cells.size() || column >= cells[row].size())
                        continue;
                    const std::uint64_t k = dc * tile.edge + dr;
                    // Cells of a damaged tile are overwritten with zeros, not left as the caller
                    // had them.
                    const TilePixel stored = k < tile.pixels.size() ? tile.pixels[k] : TilePixel{};
                    PanoramicPoint& cell = cells[row][column];
                    cell.range = float(double(stored.range) * rangeUnit);
                    cell.azimuthOffset = stored.azimuthOffset;
                    cell.elevationOffset = stored.elevationOffset;
                }
            }
        }
    }
}

// Checks sizes only: neither the colour block nor any tile is decoded, so 0 does not promise that
// they decompress. The first failing check decides the code.
std::int32_t SphericalScanReader::validateSource(XVIOSource& source)
{
    Header header;
    if (!header.read(source))
        return 1;
    const auto colorSize = readValue<std::uint32_t>(source);
    if (source.failed())
        return 1;
    const std::uint64_t remaining = remainingBytes(source);
    if (colorSize > remaining)
        return 2;
    std::uint64_t tileBytes = 0;
    for (const auto& tile : header.tiles)
        tileBytes += tile.compressedSize;
    // The subtraction cannot wrap, since a larger colour size has already returned 2. With 1000
    // bytes remaining and 400 of colour, tiles adding up to 700 exceed the 600 left and give 3.
    return tileBytes > remaining - colorSize ? 3 : 0;
}

std::int32_t SphericalScanReader::validateFile(const XVString& path)
{
    Foundation::BinaryFileSource source(path.getWString());
    return validateSource(source);
}

} // namespace Velmora::Oravex::Data
