#pragma once
// Deflates the range and offset planes of tile columns early: the range-image generation makes
// one per scan beside its grid planes, says before placing each block of records which grid
// columns the block reaches, and after it which columns the next block reaches; the tile columns
// that earlier blocks reached and neither of these does are deflated on low-priority workers
// while the gridding goes on. finish stops the work before the writer takes the streams of the
// tiles no record reached after they were gathered; every other tile is compressed whole as
// before. A stream is the same bytes whenever its plane is deflated, so the file does not change.

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include <tbb/enumerable_thread_specific.h>
#include <tbb/task_arena.h>
#include <tbb/task_group.h>

namespace Velmora::Oravex::Data {

class TileDeflater;

class EarlyTileStreams {
public:
    // The range, azimuth-offset and elevation-offset streams of one tile, back to back.
    struct Tile {
        std::vector<std::uint8_t> data;
        std::uint16_t rangeSize = 0;
        std::uint16_t azimuthSize = 0;
        std::uint16_t elevationSize = 0;
        bool done = false;
    };

    // The planes are row-major over columns x rows cells and outlive this object.
    EarlyTileStreams(std::uint64_t columns, std::uint64_t rows, std::uint32_t tileSize, const std::uint32_t* range,
                     const std::uint8_t* azimuth, const std::uint8_t* elevation);
    ~EarlyTileStreams();
    EarlyTileStreams(const EarlyTileStreams&) = delete;
    EarlyTileStreams& operator=(const EarlyTileStreams&) = delete;

    // Called before a block's records are placed: they reach grid columns [first, last] (nothing
    // when first > last). A tile column still waiting is taken back; one being gathered is
    // waited for, so no gather reads a cell while a placement writes it.
    void reach(std::uint64_t first, std::uint64_t last);
    // Called after a block is placed, with the columns the next block reaches ([first, last],
    // empty when first > last): starts every tile column that a block reached, that neither
    // the block just placed nor the next one reaches, and that is not started already. With
    // allPlaced (no block follows), the columns the block just placed reached are started too.
    void startSettled(std::uint64_t nextFirst, std::uint64_t nextLast, bool allPlaced = false);
    // Waits for the work started so far to end, without stopping it.
    void waitForStarted();
    // Stops the work (a tile being deflated is finished) and waits for it. Placing stops here.
    void finish();
    // True when the tiles are those of a writer of this grid and tile size.
    bool covers(std::uint64_t columns, std::uint64_t rows, std::uint32_t tileSize) const
    {
        return columns == mColumns && rows == mRows && tileSize == mTileSize;
    }
    // After finish: the tile's streams when they were deflated from the planes as they are now.
    const Tile* tile(std::uint64_t tileColumn, std::uint64_t tileRow) const;

private:
    enum State : int { kIdle, kQueued, kCancelled, kGathering, kDeflating, kFinished };
    struct Column {
        std::atomic<int> state{kIdle};
        // Blocks that reached the column so far, and as many when its work was started.
        std::uint32_t reached = 0;
        std::uint32_t reachedAtStart = 0;
        std::uint32_t starts = 0;
        // The last block that reached it, counted from 1.
        std::uint64_t lastBlock = 0;
        // Tiles of the started work still to deflate.
        std::atomic<std::uint64_t> remaining{0};
        std::vector<Tile> tiles;
    };
    // A tile column's planes as gathered, tile after tile.
    struct Gathered {
        std::vector<std::uint32_t> range;
        std::vector<std::uint8_t> offsets;
    };

    void run(std::uint64_t tileColumn);
    void deflateTile(const Gathered& gathered, std::uint64_t tileColumn, std::uint64_t tileRow);
    bool startable(const Column& column, std::uint64_t tileColumn, std::uint64_t nextFirst, std::uint64_t nextLast,
                   bool allPlaced) const;

    std::uint64_t mColumns;
    std::uint64_t mRows;
    std::uint32_t mTileSize;
    std::uint64_t mTilesDown;
    const std::uint32_t* mRange;
    const std::uint8_t* mAzimuth;
    const std::uint8_t* mElevation;
    std::unique_ptr<Column[]> mTileColumns;
    std::uint64_t mTilesAcross;
    // Blocks announced so far.
    std::uint64_t mBlocks = 0;
    std::atomic<bool> mStop{false};
    bool mFinished = false;
    bool mStarted = false;
    tbb::task_arena mArena;
    tbb::task_group mGroup;
    // A deflate stream per thread that works here.
    tbb::enumerable_thread_specific<std::unique_ptr<TileDeflater>> mDeflaters;
};

} // namespace Velmora::Oravex::Data
