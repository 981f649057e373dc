#pragma once
// Decodes the tiles of a range image on the TBB workers, in batches taken in file tile order:
// the compressed bytes of a batch are read on the calling thread, then every tile of the batch
// is inflated and handed to a function on some worker, with its pixels in in-tile order. A
// tile that cannot be read or inflated is marked damaged on the reader and handed over with no
// pixels, as the reader's own cache treats it. Built over a reader that outlives it; one
// thread drives it.

#include <cstdint>
#include <functional>
#include <vector>

#include "rangeimage/reader/SphericalScanReader.h"

namespace Velmora::Oravex::Data {

class ParallelTileDecoder {
public:
    // Runs on a worker, once per tile of a batch; slot is the tile's place in its batch.
    // Pixels past the tile's pixel count (or all, for a damaged tile) read as empty.
    using TileFunction = std::function<void(std::size_t slot, std::uint64_t tileIndex,
                                            const std::vector<SphericalScanReader::TilePixel>& pixels)>;

    static constexpr std::size_t kDefaultBatchTiles = 256;

    explicit ParallelTileDecoder(SphericalScanReader& reader, std::size_t batchTiles = kDefaultBatchTiles);

    // Decodes the next batch; returns its first tile index and tile count (0 when no tile is
    // left). Every function call of the batch has returned when this returns.
    std::size_t decodeNextBatch(const TileFunction& function, std::uint64_t& firstTile);

    // Every tile at once: decodeNextBatch until no tile is left.
    void decodeAll(const TileFunction& function);

    std::size_t getBatchTiles() const { return mBatchTiles; }
    std::uint64_t getTileCount() const { return mTileCount; }

    // The tile that holds the pixel at in-tile position k (k = column offset * edge + row
    // offset), and the grid position of that pixel.
    void pixelPosition(std::uint64_t tileIndex, std::size_t k, std::uint64_t& column, std::uint64_t& row) const
    {
        const std::uint64_t edge = mReader.tileSize;
        column = (tileIndex / mTilesDown) * edge + k / edge;
        row = (tileIndex % mTilesDown) * edge + k % edge;
    }

private:
    SphericalScanReader& mReader;
    std::size_t mBatchTiles;
    std::uint64_t mTileCount = 0;
    std::uint64_t mTilesDown = 0;
    std::uint64_t mNextTile = 0;
    std::vector<std::vector<std::uint8_t>> mBytes;
    std::vector<std::vector<SphericalScanReader::TilePixel>> mPixels;
    std::vector<char> mFailed;
};

} // namespace Velmora::Oravex::Data
