/*
 * Decodes a range image batch by batch, keeping file reads and damage marks on the calling thread
 * and leaving only inflation and the caller's function to the workers. Each tile of a batch owns
 * one slot of the byte, pixel and failure buffers, so the workers share no slot.
 */
#include "rangeimage/grid/ParallelTileDecoder.h"

#include <algorithm>

#include <tbb/blocked_range.h>
#include <tbb/enumerable_thread_specific.h>
#include <tbb/parallel_for.h>

namespace Velmora::Oravex::Data {

// A batch size of 0 is raised to 1, since an empty batch would look like the end of the tiles.
ParallelTileDecoder::ParallelTileDecoder(SphericalScanReader& reader, std::size_t batchTiles)
    : mReader(reader),
      mBatchTiles(std::max<std::size_t>(batchTiles, 1)),
      mTileCount(reader.isValid()
                     ? std::min<std::uint64_t>(reader.getTilesAcross() * reader.getTilesDown(), reader.tiles.size())
                     : 0),
      mTilesDown(reader.getTilesDown())
{
}

// With 600 tiles and batches of 256, successive calls return 256, 256, 88 and then 0.
std::size_t ParallelTileDecoder::decodeNextBatch(const TileFunction& function, std::uint64_t& firstTile)
{
    firstTile = mNextTile;
    if (mNextTile >= mTileCount || mTilesDown == 0)
        return 0;
    const std::size_t count = std::size_t(std::min<std::uint64_t>(mBatchTiles, mTileCount - mNextTile));
    mNextTile += count;
    // The buffers only grow, so later batches reuse their memory.
    if (mBytes.size() < count) {
        mBytes.resize(count);
        mPixels.resize(count);
    }
    // One char per tile, not packed bits, lets workers set neighbouring flags without a data race.
    mFailed.assign(count, 0);
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint64_t tile = firstTile + i;
        // A tile already known as damaged (located past the end) stays so without a read.
        if (mReader.isTileDamaged(tile) || !mReader.readTileBytes(tile, mBytes[i]))
            mFailed[i] = 1;
    }

    tbb::enumerable_thread_specific<SphericalScanReader::InflateScratch> scratches;
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, count, 1), [&](const tbb::blocked_range<std::size_t>& r) {
        SphericalScanReader::InflateScratch& scratch = scratches.local();
        for (std::size_t i = r.begin(); i != r.end(); ++i) {
            const std::uint64_t tile = firstTile + i;
            if (mFailed[i] == 0 && !mReader.inflateTile(tile, mBytes[i], mPixels[i], scratch))
                mFailed[i] = 1;
            // Drops what an earlier batch or a partial inflate left in this slot.
            if (mFailed[i] != 0)
                mPixels[i].clear();
            function(i, tile, mPixels[i]);
        }
    });
    for (std::size_t i = 0; i < count; ++i)
        if (mFailed[i] != 0)
            mReader.markTileDamaged(firstTile + i);
    return count;
}

void ParallelTileDecoder::decodeAll(const TileFunction& function)
{
    std::uint64_t first = 0;
    while (decodeNextBatch(function, first) > 0) {
    }
}

} // namespace Velmora::Oravex::Data
