#include "rangeimage/writer/EarlyTileStreams.h"

#include <algorithm>
#include <new>
#include <string>
#include <thread>

#include <tbb/global_control.h>

#include "rangeimage/writer/TileDeflater.h"

namespace Velmora::Oravex::Data {

namespace {

// A tile column is started at most this often: a source that keeps coming back to columns it
// left would otherwise have them deflated again and again.
constexpr std::uint32_t kMaxStarts = 2;

// Half the threads the conversion may use (asking for more workers than a global limit allows
// makes TBB print a warning), at least the calling thread.
int earlyThreads()
{
    const auto allowed = tbb::global_control::active_value(tbb::global_control::max_allowed_parallelism);
    const int threads = int(std::min<std::size_t>(std::size_t(std::max(1, tbb::this_task_arena::max_concurrency())),
                                                  std::max<std::size_t>(1, allowed)));
    return std::max(1, threads / 2);
}

} // namespace

EarlyTileStreams::EarlyTileStreams(std::uint64_t columns, std::uint64_t rows, std::uint32_t tileSize,
                                   const std::uint32_t* range, const std::uint8_t* azimuth,
                                   const std::uint8_t* elevation)
    : mColumns(columns),
      mRows(rows),
      mTileSize(tileSize),
      mTilesDown(tileSize > 0 ? (rows + tileSize - 1) / tileSize : 0),
      mRange(range),
      mAzimuth(azimuth),
      mElevation(elevation),
      mTilesAcross(tileSize > 0 ? (columns + tileSize - 1) / tileSize : 0),
      // Low priority and half the threads: a worker leaves a deflate for the gridding only when
      // its tile is done, so the gridding, which decides the stage's length, keeps the rest.
      mArena(earlyThreads(), 1, tbb::task_arena::priority::low)
{
    if (mTilesAcross > 0 && mTilesDown > 0 && range && azimuth && elevation)
        mTileColumns.reset(new Column[mTilesAcross]);
    else
        mTilesAcross = 0;
}

EarlyTileStreams::~EarlyTileStreams() { finish(); }

void EarlyTileStreams::reach(std::uint64_t first, std::uint64_t last)
{
    ++mBlocks;
    if (mFinished || first > last || mTilesAcross == 0)
        return;
    const std::uint64_t from = first / mTileSize;
    const std::uint64_t to = std::min(last / mTileSize, mTilesAcross - 1);
    for (std::uint64_t tc = from; tc <= to; ++tc) {
        Column& column = mTileColumns[tc];
        ++column.reached;
        column.lastBlock = mBlocks;
        int expected = kQueued;
        if (column.state.compare_exchange_strong(expected, kCancelled, std::memory_order_acq_rel))
            continue;
        // Gathering takes microseconds on a thread that is running it.
        while (column.state.load(std::memory_order_acquire) == kGathering)
            std::this_thread::yield();
    }
}

bool EarlyTileStreams::startable(const Column& column, std::uint64_t tileColumn, std::uint64_t nextFirst,
                                 std::uint64_t nextLast, bool allPlaced) const
{
    if (((column.reached == 0 || column.lastBlock == mBlocks) && !allPlaced) || column.starts >= kMaxStarts)
        return false;
    if (nextFirst <= nextLast && tileColumn >= nextFirst / mTileSize && tileColumn <= nextLast / mTileSize)
        return false;
    const int state = column.state.load(std::memory_order_acquire);
    if (state == kIdle)
        return true;
    // Finished on cells that a later block changed.
    return state == kFinished && column.reached != column.reachedAtStart;
}

void EarlyTileStreams::startSettled(std::uint64_t nextFirst, std::uint64_t nextLast, bool allPlaced)
{
    if (mFinished || mTilesAcross == 0)
        return;
    for (std::uint64_t tc = 0; tc < mTilesAcross; ++tc) {
        Column& column = mTileColumns[tc];
        if (!startable(column, tc, nextFirst, nextLast, allPlaced))
            continue;
        // No work holds the column here: what an earlier start left is dropped.
        for (Tile& tile : column.tiles)
            tile.done = false;
        column.reachedAtStart = column.reached;
        ++column.starts;
        column.state.store(kQueued, std::memory_order_release);
        mStarted = true;
        mArena.execute([&, tc] { mGroup.run([this, tc] { run(tc); }); });
    }
}

void EarlyTileStreams::run(std::uint64_t tileColumn)
{
    Column& column = mTileColumns[tileColumn];
    int expected = kQueued;
    if (mStop.load(std::memory_order_acquire) ||
        !column.state.compare_exchange_strong(expected, kGathering, std::memory_order_acq_rel)) {
        // Taken back (or stopped) before it began: the column may be started again.
        column.state.store(kIdle, std::memory_order_release);
        return;
    }
    const std::uint32_t t = mTileSize;
    const std::size_t pixels = std::size_t(t) * t;
    const std::uint64_t firstColumn = tileColumn * t;
    const auto width = std::uint32_t(std::min<std::uint64_t>(t, mColumns - firstColumn));
    // The column's three planes per tile in in-tile order (k = column * T + row), cells beyond
    // the grid zero, as the writer lays a tile out: range, then both offsets.
    std::shared_ptr<Gathered> gathered;
    try {
        gathered = std::make_shared<Gathered>();
        gathered->range.assign(pixels * mTilesDown, 0u);
        gathered->offsets.assign(pixels * mTilesDown * 2, 0);
        if (column.tiles.size() != mTilesDown)
            column.tiles.resize(mTilesDown);
    } catch (const std::bad_alloc&) {
        column.state.store(kFinished, std::memory_order_release);
        return;
    }
    for (std::uint64_t row = 0; row < mRows; ++row) {
        const std::uint64_t tr = row / t;
        const auto dr = std::uint32_t(row % t);
        const std::uint64_t base = row * mColumns + firstColumn;
        std::uint32_t* const rangeTile = gathered->range.data() + tr * pixels;
        std::uint8_t* const azimuthTile = gathered->offsets.data() + tr * pixels * 2;
        std::uint8_t* const elevationTile = azimuthTile + pixels;
        for (std::uint32_t dc = 0; dc < width; ++dc) {
            const std::size_t k = std::size_t(dc) * t + dr;
            rangeTile[k] = mRange[base + dc];
            azimuthTile[k] = mAzimuth[base + dc];
            elevationTile[k] = mElevation[base + dc];
        }
    }
    column.remaining.store(mTilesDown, std::memory_order_relaxed);
    column.state.store(kDeflating, std::memory_order_release);
    // One task per tile: the workers come back to the gridding between tiles.
    for (std::uint64_t tr = 1; tr < mTilesDown; ++tr)
        mGroup.run([this, gathered, tileColumn, tr] { deflateTile(*gathered, tileColumn, tr); });
    deflateTile(*gathered, tileColumn, 0);
}

void EarlyTileStreams::deflateTile(const Gathered& gathered, std::uint64_t tileColumn, std::uint64_t tileRow)
{
    Column& column = mTileColumns[tileColumn];
    if (!mStop.load(std::memory_order_relaxed)) {
        try {
            std::unique_ptr<TileDeflater>& deflater = mDeflaters.local();
            if (!deflater)
                deflater = std::make_unique<TileDeflater>();
            const std::size_t pixels = std::size_t(mTileSize) * mTileSize;
            const std::uint8_t* const azimuthTile = gathered.offsets.data() + tileRow * pixels * 2;
            Tile& tile = column.tiles[tileRow];
            std::vector<std::uint8_t>& data = tile.data;
            data.clear();
            const std::uint64_t rangeSize =
                deflater->deflateAppend(gathered.range.data() + tileRow * pixels, std::uint32_t(pixels * 4), data);
            const std::uint64_t azimuthSize = deflater->deflateAppend(azimuthTile, std::uint32_t(pixels), data);
            const std::uint64_t elevationSize =
                deflater->deflateAppend(azimuthTile + pixels, std::uint32_t(pixels), data);
            // Too large for the tile's 16-bit sizes: the writer compresses it whole and reports it.
            if (data.size() <= 0xFFFF) {
                data.shrink_to_fit();
                tile.rangeSize = std::uint16_t(rangeSize);
                tile.azimuthSize = std::uint16_t(azimuthSize);
                tile.elevationSize = std::uint16_t(elevationSize);
                tile.done = true;
            }
        } catch (...) {
            // A deflate that fails here fails again, and is reported, when the writer
            // compresses the tile whole.
        }
    }
    if (column.remaining.fetch_sub(1, std::memory_order_acq_rel) == 1)
        column.state.store(kFinished, std::memory_order_release);
}

void EarlyTileStreams::waitForStarted()
{
    if (mStarted)
        mArena.execute([&] { mGroup.wait(); });
}

void EarlyTileStreams::finish()
{
    if (mFinished)
        return;
    mFinished = true;
    mStop.store(true, std::memory_order_release);
    if (mStarted)
        mArena.execute([&] { mGroup.wait(); });
}

const EarlyTileStreams::Tile* EarlyTileStreams::tile(std::uint64_t tileColumn, std::uint64_t tileRow) const
{
    if (!mFinished || tileColumn >= mTilesAcross || tileRow >= mTilesDown)
        return nullptr;
    const Column& column = mTileColumns[tileColumn];
    if (column.state.load(std::memory_order_acquire) != kFinished || column.reached != column.reachedAtStart ||
        tileRow >= column.tiles.size())
        return nullptr;
    const Tile& tile = column.tiles[tileRow];
    return tile.done ? &tile : nullptr;
}

} // namespace Velmora::Oravex::Data
