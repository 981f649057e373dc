/*
 * Writes a spherical range image as a header, a JPEG colour block and square tiles of four
 * deflated planes, plus a side file of diff points. Each tile is gathered from the row-major grid
 * planes into scratch planes, deflated there, and described by a fixed-size record in the header.
 * A grid with cells takes the streamed path: several threads compress tiles while the calling
 * thread writes the finished ones in file order and fills in the header last, when the tile sizes
 * are known. A grid without cells goes through the sequential path, which compresses first and
 * then writes from front to back. Both paths end by writing the side file, and remove both files
 * if that or the image has failed.
 */
#include "rangeimage/writer/SphericalScanWriter.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <sstream>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <exception>

#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>
#include <tbb/task_arena.h>
#include <tbb/task_group.h>

#include "platform/filesystem/XVFileSystem.h"
#include "rangeimage/RangeImageConstants.h"
#include "rangeimage/codec/Compression.h"
#include "rangeimage/codec/JpegCodec.h"
#include "rangeimage/writer/EarlyTileStreams.h"
#include "rangeimage/writer/MultiThreadCompressChunk.h"

namespace Velmora::Oravex::Data {

namespace {

namespace K = RangeImageConstants;

// The number of bytes written is the size of T, so the argument's type fixes the field's width in
// the file. Callers cast wherever the source type could differ from the stored one.
template <typename T>
void putValue(std::ostream& out, T value)
{
    // The file is little-endian, as is every target of this library.
    out.write(reinterpret_cast<const char*>(&value), sizeof(T));
}

// Six doubles, 48 bytes in all: the minimum corner, then the maximum corner. A tile descriptor
// therefore has the same length whatever its box holds.
void putBox(std::ostream& out, const Foundation::XVBox& box)
{
    const auto lo = box.getMin();
    const auto hi = box.getMax();
    putValue(out, double(lo.x));
    putValue(out, double(lo.y));
    putValue(out, double(lo.z));
    putValue(out, double(hi.x));
    putValue(out, double(hi.y));
    putValue(out, double(hi.z));
}

// Only a file this write made: a folder of the same name is not ours to take.
void removeQuietly(const Foundation::XVString& path) { Foundation::XVFileSystem::removeRegularFile(path); }

// 1 MiB, so that many small tiles go to the file system in few large writes.
constexpr std::size_t kStreamBufferSize = 1 << 20;

} // namespace

// What the threads of a streamed write share: the tiles in file order, which of them are
// finished (under the mutex), the next tile to hand out, and the colour block's state.
struct SphericalScanWriter::StreamedTiles {
    // Sized before a thread starts and not resized while they run, so each thread can move its
    // result into its own slot.
    std::vector<CompressedTile> tiles;
    // Entry i becomes 1 after tiles[i] is filled, under the same lock, and does not go back to 0.
    std::vector<std::uint8_t> ready;
    std::mutex mutex;
    // Notified after a tile is stored, after the colour encoding ends and after a failure; the
    // writing thread is the one that waits on it.
    std::condition_variable changed;
    // Holds the first exception only; the calling thread rethrows it once the tasks have ended.
    std::exception_ptr failure;
    // May run past the number of tiles, because each thread that finds none left has still
    // advanced it.
    std::atomic<std::uint64_t> nextTile{0};
    std::atomic<bool> stop{false};
    // Set by whoever encodes the panorama, so that it is encoded once at most.
    std::atomic<bool> colourClaimed{false};
    // True once the encoding has ended, well or badly; colourEncoded tells which. A waiter tests
    // this one, or a failed encoding would leave it waiting.
    bool colourDone = false;
    bool colourEncoded = false;
};

// Working memory for one tile at a time. Each thread or task needs its own, since gathering and
// deflating overwrite it.
SphericalScanWriter::TileScratch::TileScratch(std::uint32_t tileSize)
    : range(std::size_t(tileSize) * tileSize),
      azimuth(std::size_t(tileSize) * tileSize),
      elevation(std::size_t(tileSize) * tileSize),
      intensity(std::size_t(tileSize) * tileSize),
      deflater(std::make_unique<TileDeflater>())
{
    // A cell takes 4 + 1 + 1 + 2 = 8 bytes over the four planes, so this holds a whole tile
    // uncompressed with some room to spare, and appending streams seldom reallocates.
    tileBytes.reserve(std::size_t(tileSize) * tileSize * 8 + 1024);
}

// The tile counts used in the body depend on the columns, rows and tile size, which are therefore
// set first.
SphericalScanWriter::SphericalScanWriter(const Foundation::XVSphericalModel& model, double rangeUnit)
    : mModel(model),
      mColumns(model.getColumnCount()),
      mRows(model.getRowCount()),
      mTileSize(K::kDefaultTileSize),
      mRangeUnit(rangeUnit),
      mAngleUnit(model.computeTargetPrecision(K::kAngleOffsetBits))
{
    // Indices 0, 5, 10 and 15 are the diagonal of a 4 x 4 matrix, so the transform starts as the
    // identity.
    for (int i = 0; i < 4; ++i)
        mTransform[i * 5] = 1.0;
    mTileFlags.assign(tilesAcross() * tilesDown(), 0);
}

// Rounds up, so a narrower last column counts as a tile. With 130 columns and tiles of 64, (130 +
// 63) / 64 gives 3, and with 128 columns it gives 2.
std::uint64_t SphericalScanWriter::tilesAcross() const { return (mColumns + mTileSize - 1) / mTileSize; }

std::uint64_t SphericalScanWriter::tilesDown() const { return (mRows + mTileSize - 1) / mTileSize; }

// Copies one tile's cells from the four grid planes into the scratch. The limits are the tile's
// real width and height, smaller than the tile size at the right and bottom edges, and they keep
// the reads inside the grid.
void SphericalScanWriter::gatherTile(TileScratch& scratch, std::uint64_t tileColumn, std::uint64_t tileRow,
                                     std::uint32_t columnLimit, std::uint32_t rowLimit, const std::uint32_t* range,
                                     const std::uint8_t* azimuth, const std::uint8_t* elevation,
                                     const std::uint16_t* intensity) const
{
    const std::uint32_t t = mTileSize;
    // The scratch still holds the previous tile. Clearing it makes the cells of an edge tile that
    // lie outside the grid zero; otherwise they would carry old values, and the file would depend
    // on which thread took which tile.
    std::fill(scratch.range.begin(), scratch.range.end(), 0u);
    std::fill(scratch.azimuth.begin(), scratch.azimuth.end(), std::uint8_t(0));
    std::fill(scratch.elevation.begin(), scratch.elevation.end(), std::uint8_t(0));
    std::fill(scratch.intensity.begin(), scratch.intensity.end(), std::uint16_t(0));

    // Rows outer so the row-major planes are read contiguously; the in-tile order is
    // column-major (k = dc * T + dr), which only the small scratch planes see.
    const std::uint64_t firstColumn = tileColumn * t;
    for (std::uint32_t dr = 0; dr < rowLimit; ++dr) {
        // Index of the first cell of this tile row in the grid. With 200 columns, tiles of 64,
        // tile column 1, tile row 2 and dr 3, it is (128 + 3) * 200 + 64 = 26264.
        const std::uint64_t base = (tileRow * t + dr) * mColumns + firstColumn;
        for (std::uint32_t dc = 0; dc < columnLimit; ++dc) {
            // With tiles of 64, dc 2 and dr 5 give 133. The stride is the full tile size even in a
            // clipped tile, so a cell's place does not depend on the tile's width or height.
            const std::size_t k = std::size_t(dc) * t + dr;
            const std::uint64_t cell = base + dc;
            scratch.range[k] = range[cell];
            scratch.azimuth[k] = azimuth[cell];
            scratch.elevation[k] = elevation[cell];
            scratch.intensity[k] = intensity[cell];
        }
    }
}

// The intensity part of gatherTile, for a tile whose other three planes are already deflated. It
// must keep the same zero fill and the same column-major order, so that both routes give the same
// intensity plane.
void SphericalScanWriter::gatherIntensity(TileScratch& scratch, std::uint64_t tileColumn, std::uint64_t tileRow,
                                          std::uint32_t columnLimit, std::uint32_t rowLimit,
                                          const std::uint16_t* intensity) const
{
    const std::uint32_t t = mTileSize;
    std::fill(scratch.intensity.begin(), scratch.intensity.end(), std::uint16_t(0));
    const std::uint64_t firstColumn = tileColumn * t;
    for (std::uint32_t dr = 0; dr < rowLimit; ++dr) {
        const std::uint16_t* const line = intensity + (tileRow * t + dr) * mColumns + firstColumn;
        for (std::uint32_t dc = 0; dc < columnLimit; ++dc)
            scratch.intensity[std::size_t(dc) * t + dr] = line[dc];
    }
}

// Appends the deflated plane to out and returns the number of bytes added, which the callers
// record as the stream's size. Without a compressor set, the scratch's own deflater does the work.
std::uint64_t SphericalScanWriter::deflatePlane(TileScratch& scratch, const void* plane, std::uint32_t bytes,
                                                std::vector<std::uint8_t>& out) const
{
    if (!mCompressor)
        return scratch.deflater->deflateAppend(plane, bytes, out);
    // A set compressor is called twice: with a null target it reports the room it needs, and then
    // it writes into the buffer and reports what it produced.
    std::uint64_t bound = 0;
    mCompressor(plane, bytes, nullptr, bound);
    // The buffer only grows, so after the largest plane it is reused without allocation.
    if (scratch.deflated.size() < bound)
        scratch.deflated.resize(bound);
    std::uint64_t produced = 0;
    mCompressor(plane, bytes, scratch.deflated.data(), produced);
    if (produced > bound)
        throw std::length_error("deflated plane larger than its bound");
    out.insert(out.end(), scratch.deflated.begin(), scratch.deflated.begin() + std::ptrdiff_t(produced));
    return produced;
}

// Deflates the gathered planes back to back in the order range, azimuth, elevation, intensity. The
// first three are in the same order as the early streams, which lets finishTile serve both routes.
SphericalScanWriter::CompressedTile SphericalScanWriter::compressTilePlanes(TileScratch& scratch) const
{
    const std::uint32_t pixels = mTileSize * mTileSize;
    std::vector<std::uint8_t>& data = scratch.tileBytes;
    data.clear();
    // The sizes are in bytes: four per cell for range, one for each offset plane. The whole square
    // is deflated, zero fill included.
    const std::uint64_t rangeSize = deflatePlane(scratch, scratch.range.data(), pixels * 4, data);
    const std::uint64_t azimuthSize = deflatePlane(scratch, scratch.azimuth.data(), pixels, data);
    const std::uint64_t elevationSize = deflatePlane(scratch, scratch.elevation.data(), pixels, data);
    return finishTile(scratch, rangeSize, azimuthSize, elevationSize);
}

// Starts the tile from streams deflated earlier instead of the scratch's range and offset planes,
// which are not read here. Only the intensity plane must have been gathered before.
SphericalScanWriter::CompressedTile SphericalScanWriter::compressTileIntensity(TileScratch& scratch,
                                                                               const std::vector<std::uint8_t>& leading,
                                                                               std::uint16_t rangeSize,
                                                                               std::uint16_t azimuthSize,
                                                                               std::uint16_t elevationSize) const
{
    scratch.tileBytes.assign(leading.begin(), leading.end());
    return finishTile(scratch, rangeSize, azimuthSize, elevationSize);
}

// Appends the intensity stream to the three already in tileBytes and builds the tile with its
// sizes. A tile whose streams exceed 65535 bytes together throws, which ends the write.
SphericalScanWriter::CompressedTile SphericalScanWriter::finishTile(TileScratch& scratch, std::uint64_t rangeSize,
                                                                    std::uint64_t azimuthSize,
                                                                    std::uint64_t elevationSize) const
{
    const std::uint32_t pixels = mTileSize * mTileSize;
    std::vector<std::uint8_t>& data = scratch.tileBytes;
    // Its size is not kept, since it is what remains: with 5000 bytes in all and 3000, 500 and 400
    // for the first three, intensity takes 1100.
    deflatePlane(scratch, scratch.intensity.data(), pixels * 2, data);
    // The descriptor keeps every size in 16 bits.
    if (data.size() > 0xFFFF)
        throw std::length_error("compressed tile exceeds its 16-bit size field");
    CompressedTile tile;
    tile.compressedSize = std::uint16_t(data.size());
    // Counts the full square, also for a tile clipped at the grid's edge, because the planes are
    // deflated at full size.
    tile.pixelCount = std::uint16_t(pixels);
    // These three casts lose nothing: each stream is part of the total that was just checked
    // against 16 bits.
    tile.rangeSize = std::uint16_t(rangeSize);
    tile.azimuthSize = std::uint16_t(azimuthSize);
    tile.elevationSize = std::uint16_t(elevationSize);
    // An exact-size copy: the scratch keeps its capacity for the next tile.
    tile.data.assign(data.begin(), data.end());
    return tile;
}

// Fills mCompressedTiles with each tile in file order and returns when they are done. The tiles
// stay in memory until the caller has written them.
void SphericalScanWriter::compressTiles(const std::uint32_t* range, const std::uint8_t* azimuth,
                                        const std::uint8_t* elevation, const std::uint16_t* intensity)
{
    const std::uint32_t t = mTileSize;
    const std::uint64_t fullAcross = mColumns / t;
    const std::uint64_t fullDown = mRows / t;
    const std::uint32_t partialWidth = std::uint32_t(mColumns % t);
    const std::uint32_t partialHeight = std::uint32_t(mRows % t);

    mCompressedTiles.clear();
    mCompressedTiles.reserve(tilesAcross() * tilesDown());
    // Tile by tile on the workers, the narrower last column and row included; every tile has
    // its slot, and the slots are collected in order, so the tiles keep the file's order.
    const std::uint64_t across = fullAcross + (partialWidth > 0 ? 1 : 0);
    mTileColumns.clear();
    mTileColumns.resize(across);

    const std::uint64_t down = fullDown + (partialHeight > 0 ? 1 : 0);
    if (across > 0 && down > 0) {
        // The slots must exist before the parallel loop, since its body assigns to them without a
        // lock and a vector that grew would move them.
        for (auto& column : mTileColumns)
            column.resize(down);
        MultiThreadCompressChunk body(fullAcross, fullDown, t, mColumns, mRows, range, azimuth, elevation, intensity,
                                      partialHeight > 0, partialHeight, partialWidth, this);
        tbb::task_group_context context;
        // The grain of 1 lets a range shrink to a single tile, so uneven tiles can be spread over
        // the workers.
        tbb::parallel_for(tbb::blocked_range<std::uint64_t>(0, across * down, 1), body, tbb::auto_partitioner(),
                          context);
    }

    // Column after column, each from top to bottom: the same numbering the tiles had in the loop.
    for (auto& column : mTileColumns)
        for (auto& tile : column)
            mCompressedTiles.push_back(std::move(tile));
    mTileColumns.clear();
}

MultiThreadCompressChunk::MultiThreadCompressChunk(std::uint64_t fullTileColumns, std::uint64_t fullTileRows,
                                                   std::uint32_t tileSize, std::uint64_t columns, std::uint64_t rows,
                                                   const std::uint32_t* range, const std::uint8_t* azimuth,
                                                   const std::uint8_t* elevation, const std::uint16_t* intensity,
                                                   bool hasPartialRow, std::uint32_t partialRowHeight,
                                                   std::uint32_t partialColumnWidth, SphericalScanWriter* writer)
    : mFullTileColumns(fullTileColumns),
      mFullTileRows(fullTileRows),
      mTileSize(tileSize),
      mColumns(columns),
      mRows(rows),
      mRange(range),
      mAzimuth(azimuth),
      mElevation(elevation),
      mIntensity(intensity),
      mHasPartialRow(hasPartialRow),
      mPartialRowHeight(partialRowHeight),
      mPartialColumnWidth(partialColumnWidth),
      mWriter(writer)
{
}

// The caller starts the loop only with at least one tile row, so the division by down is defined.
void MultiThreadCompressChunk::operator()(const tbb::blocked_range<std::uint64_t>& tiles) const
{
    // Tiles are numbered column after column, each column top to bottom, as the file keeps them.
    const std::uint64_t down = mFullTileRows + (mHasPartialRow ? 1 : 0);
    // One scratch per call, shared by the tiles of the range, so concurrent calls do not touch
    // each other's planes.
    SphericalScanWriter::TileScratch scratch(mTileSize);
    for (std::uint64_t tile = tiles.begin(); tile != tiles.end(); ++tile) {
        // With 3 tiles down, tile 7 is column 2, row 1.
        const std::uint64_t tc = tile / down;
        const std::uint64_t tr = tile % down;
        // Only the index just past the full columns or rows takes the partial size, and it occurs
        // only when there is a remainder.
        const std::uint32_t width = tc < mFullTileColumns ? mTileSize : mPartialColumnWidth;
        const std::uint32_t height = tr < mFullTileRows ? mTileSize : mPartialRowHeight;
        mWriter->gatherTile(scratch, tc, tr, width, height, mRange, mAzimuth, mElevation, mIntensity);
        mWriter->mTileColumns[tc][tr] = mWriter->compressTilePlanes(scratch);
    }
}

// Writes the fixed fields, one flag per tile and one descriptor per tile of mCompressedTiles. The
// streamed write calls it twice, once to measure the length and once for real, so the length must
// depend on the number of tiles alone, never on their contents.
bool SphericalScanWriter::writeHeader(std::ostream& out)
{
    out.write(K::kMagic, std::streamsize(K::kMagicSize));
    putValue(out, K::kFormatVersion);
    putValue(out, K::kReservedWord);
    putValue(out, K::kReservedWord);
    const auto az = mModel.getAzimuthParameters();
    const auto el = mModel.getElevationParameters();
    putValue(out, double(az.first));
    putValue(out, double(az.second));
    putValue(out, double(az.increment));
    putValue(out, double(el.first));
    putValue(out, double(el.second));
    putValue(out, double(el.increment));
    putValue(out, mTileSize);
    putValue(out, mRangeUnit);
    putValue(out, mAngleUnit);
    for (double v : mTransform)
        putValue(out, v);
    putValue(out, K::kTrailingReservedWord);

    // Keeps the flags already set and adds zeros if there are too few, so their number matches the
    // grid's tiles.
    mTileFlags.resize(tilesAcross() * tilesDown(), 0);
    out.write(reinterpret_cast<const char*>(mTileFlags.data()), std::streamsize(mTileFlags.size()));
    for (const CompressedTile& tile : mCompressedTiles) {
        putValue(out, tile.compressedSize);
        putValue(out, tile.rangeSize);
        putValue(out, tile.azimuthSize);
        putValue(out, tile.elevationSize);
        putValue(out, tile.pixelCount);
        putBox(out, tile.box);
    }
    return bool(out);
}

// The last step of both write paths. The side file is attempted only if the image succeeded; on
// failure both paths are removed, so an image is not left without its side file.
bool SphericalScanWriter::finishWithDiffFile(const Foundation::XVString& path, bool ok, const DiffPoint* sidePoints,
                                             std::uint64_t sideCount) const
{
    // The image and its side file stand or fall together.
    const Foundation::XVString diffPath = Foundation::XVFileSystem::replaceExtension(path, K::kDiffExtension);
    if (ok)
        ok = writeDiffFile(diffPath, sidePoints, sideCount);
    if (!ok) {
        removeQuietly(path);
        removeQuietly(diffPath);
    }
    return ok;
}

bool SphericalScanWriter::writeDiffFile(const Foundation::XVString& path, const DiffPoint* sidePoints,
                                        std::uint64_t sideCount) const
{
    // Declared before the stream so that it outlives it, since the stream may still flush from it
    // when destroyed. It is handed over before the file is opened, because some standard libraries
    // ignore a buffer set later.
    std::unique_ptr<char[]> buffer(new char[kStreamBufferSize]);
    std::ofstream out;
    out.rdbuf()->pubsetbuf(buffer.get(), std::streamsize(kStreamBufferSize));
    out.open(path.getString(), std::ios::binary | std::ios::trunc);
    if (!out)
        return false;
    // The count comes first, in 32 bits; write has already refused larger counts. Without points
    // the file is just these four bytes holding zero.
    putValue(out, std::uint32_t(sideCount));
    if (sideCount > 0) {
        // The records are written straight from memory, so the struct must be exactly as long as a
        // record in the file.
        static_assert(sizeof(DiffPoint) == K::kDiffRecordSize);
        out.write(reinterpret_cast<const char*>(sidePoints), std::streamsize(sideCount * K::kDiffRecordSize));
    }
    // Closing flushes what is still buffered, so a full disk may show only here; the state is
    // tested afterwards for that reason.
    out.close();
    return !out.fail();
}

// Returns false for unusable arguments, a panorama that cannot be encoded or a file error, and
// rethrows an exception from compression or encoding after the tasks have ended. If early is
// given, its work must have been finished before, as its streams are read here without waiting.
bool SphericalScanWriter::write(const Foundation::XVString& path, const std::uint8_t* colour,
                                const std::uint32_t* range, const std::uint8_t* azimuth, const std::uint8_t* elevation,
                                const std::uint16_t* intensity, const DiffPoint* sidePoints, std::uint64_t sideCount,
                                const EarlyTileStreams* early)
{
    if (sideCount > 0xFFFFFFFFull || (sideCount > 0 && !sidePoints))
        return false;
    // Without cells there are no tiles to stream and the planes may be null, so the null checks
    // come after this case.
    const bool hasCells = mColumns > 0 && mRows > 0;
    if (!hasCells)
        return writeAfterCompression(path, colour, range, azimuth, elevation, intensity, sidePoints, sideCount);
    if (!colour || !range || !azimuth || !elevation || !intensity)
        return false;

    const std::uint32_t t = mTileSize;
    const std::uint64_t down = tilesDown();
    const std::uint64_t total = tilesAcross() * down;
    const std::uint64_t fullAcross = mColumns / t;
    const std::uint64_t fullDown = mRows / t;
    const std::uint32_t partialWidth = std::uint32_t(mColumns % t);
    const std::uint32_t partialHeight = std::uint32_t(mRows % t);
    // The header's size depends only on the number of tiles: the colour block and the tiles
    // are written after it while the tiles are still being compressed, the header last.
    std::uint64_t headerBytes = 0;
    {
        // Blank descriptors, one per tile, are enough to measure the header, because each has a
        // fixed length.
        mCompressedTiles.assign(total, CompressedTile{});
        std::ostringstream header;
        writeHeader(header);
        headerBytes = std::uint64_t(header.tellp());
        mCompressedTiles.clear();
    }

    // The early streams come from the default deflate stream, so a plane compressor set in
    // their place (or another tiling) leaves them out.
    if (early && (mCompressor || !early->covers(mColumns, mRows, mTileSize)))
        early = nullptr;
    // Tiles are handed out in file order to the workers and to this thread, which also writes
    // each finished tile as soon as every tile before it is written. This thread waits only for
    // work that another thread is running.
    StreamedTiles state;
    state.tiles.resize(total);
    state.ready.assign(total, 0);
    // Records the error under the lock, so the waiting thread cannot miss it between its test and
    // its sleep. Setting stop keeps other threads from taking further tiles; those under way are
    // completed.
    const auto fail = [&](std::exception_ptr error) {
        {
            const std::lock_guard<std::mutex> lock(state.mutex);
            if (!state.failure)
                state.failure = error;
        }
        state.stop = true;
        state.changed.notify_all();
    };
    // Compresses the next free tile and returns true, or returns false if the work is stopped or
    // no tile is left. The helpers and the writing thread run the same code, so both loops end on
    // false.
    const auto compressOne = [&](TileScratch& scratch) {
        if (state.stop.load())
            return false;
        // The atomic step gives each number to a single thread, without taking the lock.
        const std::uint64_t tile = state.nextTile.fetch_add(1);
        if (tile >= total)
            return false;
        const std::uint64_t tc = tile / down;
        const std::uint64_t tr = tile % down;
        const std::uint32_t width = tc < fullAcross ? t : partialWidth;
        const std::uint32_t height = tr < fullDown ? t : partialHeight;
        // Null when this tile has no usable early streams; then its four planes are gathered and
        // deflated here.
        const EarlyTileStreams::Tile* const leading = early ? early->tile(tc, tr) : nullptr;
        CompressedTile done;
        if (leading) {
            gatherIntensity(scratch, tc, tr, width, height, intensity);
            done = compressTileIntensity(scratch, leading->data, leading->rangeSize, leading->azimuthSize,
                                         leading->elevationSize);
        } else {
            gatherTile(scratch, tc, tr, width, height, range, azimuth, elevation, intensity);
            done = compressTilePlanes(scratch);
        }
        {
            // Storing the tile and marking it ready under one lock lets the writing thread, once
            // it has seen the mark, read the data without the lock.
            const std::lock_guard<std::mutex> lock(state.mutex);
            state.tiles[tile] = std::move(done);
            state.ready[tile] = 1;
        }
        state.changed.notify_all();
        return true;
    };
    // Filled by the thread that encodes and read by this one only after it has seen colourDone
    // under the lock. The memory is released with delete[], after it is written or at the end.
    std::uint8_t* jpeg = nullptr;
    std::uint64_t jpegSize = 0;
    const auto encodeColour = [&] {
        // Whoever comes first encodes the panorama: a worker, or this thread when it has
        // nothing else left to do.
        if (state.colourClaimed.exchange(true))
            return;
        // Stays false if the encoder throws, and colourDone is set even then, so a waiter wakes in
        // every case.
        bool encoded = false;
        try {
            encoded = encodeJpegToMemory(colour, mRows, mColumns, jpeg, jpegSize);
        } catch (...) {
            fail(std::current_exception());
        }
        {
            const std::lock_guard<std::mutex> lock(state.mutex);
            state.colourEncoded = encoded;
            state.colourDone = true;
        }
        state.changed.notify_all();
    };

    bool ok = true;
    bool opened = false;
    std::uint64_t written = 0;
    std::unique_ptr<char[]> buffer(new char[kStreamBufferSize]);
    std::ofstream out;
    {
        // The tasks refer to locals of this function, so the wait at the end of this scope must be
        // reached on every way out; the catch below sees to that.
        tbb::task_group group;
        group.run(encodeColour);
        // One less than the arena's threads, because this thread compresses too: 8 give 7 helpers.
        // With 1 there are none, and this thread does the tiles and the panorama itself.
        const int helpers = std::max(0, tbb::this_task_arena::max_concurrency() - 1);
        for (int h = 0; h < helpers; ++h)
            group.run([&] {
                try {
                    TileScratch scratch(mTileSize);
                    while (compressOne(scratch)) {
                    }
                } catch (...) {
                    fail(std::current_exception());
                }
            });
        try {
            TileScratch scratch(mTileSize);
            // Each pass looks at the shared state, writes what can be written, then compresses one
            // tile, and sleeps only when none is left. Writing comes first so that finished tiles
            // do not pile up in memory.
            while (written < total) {
                bool colourDone = false;
                bool colourEncoded = false;
                std::uint64_t readyEnd = written;
                {
                    const std::lock_guard<std::mutex> lock(state.mutex);
                    if (state.failure)
                        break;
                    colourDone = state.colourDone;
                    colourEncoded = state.colourEncoded;
                    // Finds the unbroken run of finished tiles. With 4 written and tiles 4, 5 and
                    // 7 ready, it stops at 6, and tile 7 waits until 6 is there.
                    while (readyEnd < total && state.ready[readyEnd])
                        ++readyEnd;
                }
                // A panorama that cannot be encoded would leave a range image that every colour
                // reader refuses, so it fails the write instead of being stored as "no colour".
                if (colourDone && (!colourEncoded || jpegSize == 0 || jpegSize > 0xFFFFFFFFull))
                    break;
                // The file is opened only once the panorama is known to be good, so an encoding
                // failure leaves the path untouched. Tiles finished before that wait in memory.
                if (colourDone && !opened) {
                    out.rdbuf()->pubsetbuf(buffer.get(), std::streamsize(kStreamBufferSize));
                    // A file that is there and still empty (the generator creates its file
                    // exclusively) is written in place: truncating it would make the file
                    // system flush all its data when it is closed, on this thread.
                    const bool empty =
                        Foundation::XVFileSystem::isFile(path) && Foundation::XVFileSystem::fileSize(path) == 0;
                    out.open(path.getString(), empty ? std::ios::binary | std::ios::in | std::ios::out
                                                     : std::ios::binary | std::ios::trunc);
                    if (!out) {
                        ok = false;
                        break;
                    }
                    opened = true;
                    // Leaves room for the header, which is written over the gap at the end. The
                    // colour size, the JPEG and the tiles follow in this order.
                    out.seekp(std::streamoff(headerBytes));
                    putValue(out, std::uint32_t(jpegSize));
                    out.write(reinterpret_cast<const char*>(jpeg), std::streamsize(jpegSize));
                    delete[] jpeg;
                    // Cleared so that the delete after the tasks have ended does not free it
                    // again.
                    jpeg = nullptr;
                }
                if (opened) {
                    // Only this thread touches a tile once it is marked ready.
                    for (; written < readyEnd && out; ++written) {
                        std::vector<std::uint8_t>& data = state.tiles[written].data;
                        out.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
                        // Swapping with an empty vector gives the memory back at once, where clear
                        // would keep it. The tile's sizes remain for the header.
                        std::vector<std::uint8_t>().swap(data);
                    }
                    if (!out) {
                        ok = false;
                        break;
                    }
                    if (written == total)
                        break;
                }
                // After one tile it goes back to writing, as others may have finished meanwhile.
                if (compressOne(scratch))
                    continue;
                // This is the value read at the start of the pass and may be out of date. That
                // does no harm: encodeColour returns at once if the work is taken, and the wait
                // ends at once if it is done.
                if (!colourDone) {
                    // Encoded here, or being encoded by the worker that took it.
                    encodeColour();
                    std::unique_lock<std::mutex> lock(state.mutex);
                    state.changed.wait(lock, [&] { return state.failure || state.colourDone; });
                    continue;
                }
                // Every tile is handed out and the next one to write is still being compressed.
                std::unique_lock<std::mutex> lock(state.mutex);
                // The file is open and at least one tile is unwritten here, so written is a valid
                // index. A failure must wake it too, since the awaited tile may then never become
                // ready.
                state.changed.wait(lock, [&] { return state.failure || state.ready[written]; });
            }
        } catch (...) {
            fail(std::current_exception());
        }
        // After an early break the helpers would otherwise go on compressing tiles nobody writes.
        state.stop = true;
        group.wait();
    }
    // Frees a panorama that was encoded but not written, for instance after a failure; otherwise
    // the pointer is null and this does nothing.
    delete[] jpeg;
    // Read without the lock, since the tasks have ended. The file is closed before it is removed,
    // and only if this write had opened it.
    if (state.failure) {
        if (opened) {
            out.close();
            removeQuietly(path);
        }
        std::rethrow_exception(state.failure);
    }
    if (!opened && ok) {
        // The panorama could not be encoded: nothing was written.
        return false;
    }
    if (ok) {
        // The tiles' data is gone by now, but the header needs only their sizes and boxes. There
        // are as many as in the measured header, so it ends exactly where the colour block begins.
        mCompressedTiles = std::move(state.tiles);
        out.seekp(0);
        ok = writeHeader(out);
        mCompressedTiles.clear();
    }
    if (opened)
        out.close();
    // Tested after closing, so that an error in the last flush counts.
    ok = ok && opened && !out.fail();

    return finishWithDiffFile(path, ok, sidePoints, sideCount);
}

// Holds the compressed tiles in memory until the file is opened, so the header is already complete
// when it is written and no seek is needed. With an empty grid the result is a header and a colour
// size of zero or an encoded panorama.
bool SphericalScanWriter::writeAfterCompression(const Foundation::XVString& path, const std::uint8_t* colour,
                                                const std::uint32_t* range, const std::uint8_t* azimuth,
                                                const std::uint8_t* elevation, const std::uint16_t* intensity,
                                                const DiffPoint* sidePoints, std::uint64_t sideCount)
{
    const bool hasCells = mColumns > 0 && mRows > 0;

    // The colour panorama is independent of the tiles, so it is encoded beside them.
    std::uint8_t* jpeg = nullptr;
    std::uint64_t jpegSize = 0;
    bool jpegOk = false;
    {
        // The task fills locals of this function, so both the normal way and the catch wait for it
        // before they use or free the panorama.
        tbb::task_group encoder;
        encoder.run([&] { jpegOk = encodeJpegToMemory(colour, mRows, mColumns, jpeg, jpegSize); });
        try {
            compressTiles(range, azimuth, elevation, intensity);
        } catch (...) {
            encoder.wait();
            delete[] jpeg;
            throw;
        }
        encoder.wait();
    }
    // Takes over the encoder's array, so the returns below release it.
    std::unique_ptr<std::uint8_t[]> jpegHolder(jpeg);
    // A panorama that cannot be encoded would leave a range image that every colour reader
    // refuses, so it fails the write instead of being stored as "no colour".
    if (hasCells && (!jpegOk || jpegSize == 0 || jpegSize > 0xFFFFFFFFull)) {
        mCompressedTiles.clear();
        return false;
    }

    bool ok = true;
    {
        std::unique_ptr<char[]> buffer(new char[kStreamBufferSize]);
        std::ofstream out;
        out.rdbuf()->pubsetbuf(buffer.get(), std::streamsize(kStreamBufferSize));
        // A file that is there and still empty (the generator creates its file exclusively)
        // is written in place: truncating it would make the file system flush all its data
        // when it is closed, on this thread.
        const bool empty = Foundation::XVFileSystem::isFile(path) && Foundation::XVFileSystem::fileSize(path) == 0;
        out.open(path.getString(),
                 empty ? std::ios::binary | std::ios::in | std::ios::out : std::ios::binary | std::ios::trunc);
        if (!out) {
            mCompressedTiles.clear();
            return false;
        }
        ok = writeHeader(out);
        // Only an empty grid gets here without a panorama; its size is stored as 0 and no bytes
        // follow.
        putValue(out, std::uint32_t(jpegOk ? jpegSize : 0));
        if (jpegOk && jpegSize > 0)
            out.write(reinterpret_cast<const char*>(jpegHolder.get()), std::streamsize(jpegSize));
        jpegHolder.reset();
        // The tiles follow in the order of their descriptors, each freed once written. A stream
        // error ends the loop, and the test after closing turns it into a failure.
        for (CompressedTile& tile : mCompressedTiles) {
            if (!out)
                break;
            out.write(reinterpret_cast<const char*>(tile.data.data()), std::streamsize(tile.data.size()));
            std::vector<std::uint8_t>().swap(tile.data);
        }
        mCompressedTiles.clear();
        out.close();
        ok = ok && !out.fail();
    }

    return finishWithDiffFile(path, ok, sidePoints, sideCount);
}

} // namespace Velmora::Oravex::Data
