// The two inputs of the umbrella octree: the staged point files of an unstructured scan, and
// the range image (with its side points) of a structured scan joined with the segmented
// panorama. Progress is reported in batches; the cancelled flag is read per point.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/task_group.h>

#include "scanrecords/filters/IntensityFilter.h"
#include "indexer/PointCloudIndexer.h"
#include "platform/filesystem/XVFileSystem.h"
#include "platform/foundation/XVUnicode.h"
#include "rangeimage/grid/ParallelTileDecoder.h"
#include "rangeimage/reader/SphericalScanReader.h"

namespace Velmora::Oravex::ImportExport {

using Foundation::XVFileSystem;
using Foundation::XVScanFormat;
using Foundation::XVVector3T;

namespace {

// Points (or pixels) between two progress reports.
constexpr std::size_t ProgressReportInterval = 65536;
// Staged records between two progress reports of the fill.
constexpr std::size_t StagedReadBatchSize = 65536;
// Staged records read, prepared and added as one batch (a whole number of report pieces), and
// the records a worker prepares at once.
constexpr std::size_t StagedFillBatchSize = 4 * StagedReadBatchSize;
constexpr std::size_t StagedPrepareGrain = 8192;
// Range-image tiles decoded and prepared together before their points are added.
constexpr std::size_t XvcFillBatchTiles = 64;

// t x 255 truncated into a byte: 0 below 0 (and for NaN), 255 from 1 on.
std::uint8_t unitToByte(float t)
{
    if (!(t > 0.0f))
        return 0;
    const float scaled = t * 255.0f;
    if (scaled >= 255.0f)
        return 255;
    return static_cast<std::uint8_t>(scaled);
}

std::uint8_t clampToByte(float value)
{
    if (!(value > 0.0f))
        return 0;
    if (value >= 255.0f)
        return 255;
    return static_cast<std::uint8_t>(value);
}

// Reports stage progress in batches so the progress record's lock is not taken per point.
class ProgressBatch {
public:
    explicit ProgressBatch(ConvertProgressUpdater* updater) : mUpdater(updater) {}
    ~ProgressBatch() { flush(); }
    ProgressBatch(const ProgressBatch&) = delete;
    ProgressBatch& operator=(const ProgressBatch&) = delete;

    void add(double fraction)
    {
        mPending += fraction;
        if (++mCount == ProgressReportInterval)
            flush();
    }
    // add(fraction) count times, with the same reports: a whole interval from an empty batch
    // always sums to the same value, so it is summed once and then reported as it stands.
    void addRepeated(double fraction, std::uint64_t count)
    {
        while (count > 0) {
            if (mCount == 0 && count >= ProgressReportInterval) {
                if (!mIntervalKnown || !(mIntervalFraction == fraction)) {
                    double sum = 0.0;
                    for (std::size_t k = 0; k < ProgressReportInterval; ++k)
                        sum += fraction;
                    mIntervalSum = sum;
                    mIntervalFraction = fraction;
                    mIntervalKnown = true;
                }
                mPending = mIntervalSum;
                flush();
                count -= ProgressReportInterval;
                continue;
            }
            const std::uint64_t step = std::min<std::uint64_t>(count, ProgressReportInterval - mCount);
            double pending = mPending;
            for (std::uint64_t k = 0; k < step; ++k)
                pending += fraction;
            mPending = pending;
            mCount += static_cast<std::uint32_t>(step);
            count -= step;
            if (mCount == ProgressReportInterval)
                flush();
        }
    }
    void flush()
    {
        if (mUpdater != nullptr && mPending != 0.0)
            mUpdater->incrementStageProgress(mPending);
        mPending = 0.0;
        mCount = 0;
    }

private:
    ConvertProgressUpdater* mUpdater;
    double mPending = 0.0;
    std::uint32_t mCount = 0;
    // The sum of one whole interval of mIntervalFraction, once known.
    bool mIntervalKnown = false;
    double mIntervalFraction = 0.0;
    double mIntervalSum = 0.0;
};

// One batch of staged records, in file order, with the cell key of each and their runs (per
// piece of StagedPrepareGrain records).
template <typename PointT>
struct StagedBatch {
    using Run = typename UmbrellaFillGroups<OctreeIntermediateNode<PointT>, PointT>::Run;
    using RunSpan = typename UmbrellaFillGroups<OctreeIntermediateNode<PointT>, PointT>::RunSpan;
    std::vector<PointT> points;
    std::vector<std::uint64_t> keys;
    std::vector<std::vector<Run>> runs;
    std::vector<RunSpan> spans;
    std::size_t count = 0;
    // The file the records come from, its record count, and whether they are its last.
    std::size_t fileIndex = 0;
    std::uint64_t fileRecords = 0;
    bool lastOfFile = false;
    // A file could not be opened or read, or its count does not fit its size.
    bool failed = false;
    // Every file has been read.
    bool end = false;
};

// Reads the staged files one after the other in batches; a file with no records still gives
// one (empty) batch, so that its end is seen.
template <typename PointT>
class StagedFileReader {
public:
    StagedFileReader(const std::vector<std::wstring>& files, std::size_t batchSize)
        : mFiles(files), mBatchSize(batchSize)
    {
    }
    ~StagedFileReader() { close(); }
    StagedFileReader(const StagedFileReader&) = delete;
    StagedFileReader& operator=(const StagedFileReader&) = delete;

    void next(StagedBatch<PointT>& batch)
    {
        batch.count = 0;
        batch.lastOfFile = false;
        batch.failed = false;
        batch.end = false;
        if (mFile == nullptr) {
            if (mIndex >= mFiles.size()) {
                batch.end = true;
                return;
            }
            const std::wstring& path = mFiles[mIndex];
            mFile = std::fopen(Foundation::toUtf8(path).c_str(), "rb");
            if (mFile == nullptr) {
                batch.failed = true;
                return;
            }
            std::uint64_t count = 0;
            const std::int64_t fileSize = XVFileSystem::fileSize(path);
            // The count sizes the reads: it must fit the file.
            if (std::fread(&count, sizeof(count), 1, mFile) != 1 || fileSize < 8 ||
                count > (static_cast<std::uint64_t>(fileSize) - 8) / sizeof(PointT)) {
                close();
                batch.failed = true;
                return;
            }
            mRecords = count;
            mRemaining = count;
        }
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(mRemaining, mBatchSize));
        if (batch.points.size() < n)
            batch.points.resize(n);
        if (n > 0 && std::fread(batch.points.data(), sizeof(PointT), n, mFile) != n) {
            close();
            batch.failed = true;
            return;
        }
        mRemaining -= n;
        batch.count = n;
        batch.fileIndex = mIndex;
        batch.fileRecords = mRecords;
        if (mRemaining == 0) {
            close();
            batch.lastOfFile = true;
            ++mIndex;
        }
    }

private:
    void close()
    {
        if (mFile != nullptr)
            std::fclose(mFile);
        mFile = nullptr;
    }

    const std::vector<std::wstring>& mFiles;
    const std::size_t mBatchSize;
    std::FILE* mFile = nullptr;
    std::size_t mIndex = 0;
    std::uint64_t mRecords = 0;
    std::uint64_t mRemaining = 0;
};

template <typename PointT>
void setClassWord(PointT& point, std::uint32_t classWord)
{
    point.classification = static_cast<std::uint8_t>(classWord & 0xFF);
    point.reserved[0] = static_cast<std::uint8_t>((classWord >> 8) & 0xFF);
    point.reserved[1] = static_cast<std::uint8_t>((classWord >> 16) & 0xFF);
    point.primitiveClassification = static_cast<std::uint8_t>((classWord >> 24) & 0xFF);
}

} // namespace

template <typename PointT>
void PointCloudIndexer<PointT>::prepareStagedPoint(PointT& point) const
{
    const ImportStatusData& status = *mStatus;
    const float minimum = status.minIntensity;
    const float maximum = status.maxIntensity;
    if (maximum - minimum > 0.0f) {
        if (status.normalizeIntensity) {
            point.color.w = unitToByte((point.intensity - minimum) / (maximum - minimum));
        } else {
            const float scale = maximum <= 1.0f ? 255.0f : (maximum <= 255.0f ? 1.0f : 1.0f / 255.0f);
            point.color.w = clampToByte(point.intensity * scale);
        }
    }
    if (!status.scanFormat.has(XVScanFormat::Intensity)) {
        const float zmin = static_cast<float>(status.bound.getMin().z);
        const float zmax = static_cast<float>(status.bound.getMax().z);
        if (zmax == zmin)
            point.color.w = 255;
        else
            point.color.w = unitToByte((static_cast<float>(point.position.z) - zmin) / (zmax - zmin));
    }
    if (!status.scanFormat.has(XVScanFormat::Color))
        point.color.x = point.color.y = point.color.z = point.color.w;
}

template <typename PointT>
bool PointCloudIndexer<PointT>::addStagedPoint(const PointT& point, std::uint64_t key, Node* leaf,
                                               StagedFillState& fast)
{
    // As addPointToUmbrellaTree, with the filter's verdict from its table and the leaf found
    // by its cell; the descent only runs for a cell not seen yet (and creates its leaf).
    if (fast.filtered && !fast.accepted[point.color.w] && !isCancelled())
        return true;
    if (!fast.locator.isValid() || mRoot == nullptr)
        return addPointToUmbrellaTree(point);
    if (leaf == nullptr)
        leaf = fast.leaves.find(key);
    if (leaf == nullptr) {
        const std::uint64_t before = mLeafCount;
        if (!addPointToUmbrellaTree(point))
            return false;
        if (mLeafCount == before + 1 && !mLeafList.empty() && !mLeafList.back().empty())
            fast.leaves.insert(key, mLeafList.back().back());
        return true;
    }
    // Every node on the path counts the point; the order among the nodes does not matter.
    for (Node* node = leaf; node != nullptr; node = node->parent)
        node->addPoint(point);
    leaf->bufferPoint(point);
    return true;
}

template <typename PointT>
void PointCloudIndexer<PointT>::prepareFillState(StagedFillState& fast) const
{
    if (fast.locator.reset(mRoot->cube, mUmbrellaLeafBound, MaxUmbrellaDepth))
        fast.groups.reset(fast.locator.getDepth());
    if (mIntensityFilter) {
        // The filter decides on the alpha byte alone: ask it once per value.
        fast.filtered = true;
        BasicOctreeImportPoint probe{};
        for (unsigned alpha = 0; alpha < 256; ++alpha) {
            probe.color.w = static_cast<std::uint8_t>(alpha);
            BasicOctreeImportPoint out = probe;
            fast.accepted[alpha] = mIntensityFilter->applyFilter(probe, out);
        }
    }
}

template <typename PointT>
bool PointCloudIndexer<PointT>::generateUmbrellaOctreeFromUnstructuredData()
{
    ImportStatusData& status = *mStatus;
    if (status.tempPointFileCount == 0)
        return false;
    if (mProgressUpdater != nullptr)
        mProgressUpdater->setCurrentStage(IMPORT_STAGE_READ_TEMP_POINTS);
    // A scan that staged points must list its files; an empty list would give an empty scan.
    if (status.tempPointFiles.empty())
        return false;

    const double fileCount =
        static_cast<double>(std::max<std::uint64_t>(status.tempPointFileCount, status.tempPointFiles.size()));
    const double offset[3] = {status.octreeOffset[0], status.octreeOffset[1], status.octreeOffset[2]};
    StagedFillState fast;
    prepareFillState(fast);

    // The staged files are read and their records prepared and located on the workers, one
    // batch ahead of the batch being added on this thread.
    StagedFileReader<PointT> reader(status.tempPointFiles, StagedFillBatchSize);
    using Groups = UmbrellaFillGroups<Node, PointT>;
    const bool located = fast.locator.isValid();
    const auto prepareBatch = [&](StagedBatch<PointT>& batch) {
        reader.next(batch);
        batch.spans.clear();
        if (batch.failed || batch.count == 0)
            return;
        batch.keys.resize(batch.count);
        const std::size_t pieces = (batch.count + StagedPrepareGrain - 1) / StagedPrepareGrain;
        if (batch.runs.size() < pieces)
            batch.runs.resize(pieces);
        tbb::parallel_for(std::size_t{0}, pieces, [&](std::size_t piece) {
            const std::size_t begin = piece * StagedPrepareGrain;
            const std::size_t end = std::min(batch.count, begin + StagedPrepareGrain);
            for (std::size_t i = begin; i != end; ++i) {
                PointT& record = batch.points[i];
                prepareStagedPoint(record);
                record.position.x -= offset[0];
                record.position.y -= offset[1];
                record.position.z -= offset[2];
                batch.keys[i] = located ? fast.locator.cellKey(record.position) : 0;
            }
            batch.runs[piece].clear();
            if (located)
                Groups::summarize(batch.points.data() + begin, batch.keys.data() + begin, end - begin, fast.filtered,
                                  fast.accepted, batch.runs[piece]);
        });
        for (std::size_t piece = 0; piece < pieces; ++piece)
            batch.spans.push_back({batch.runs[piece].data(), batch.runs[piece].size()});
    };
    StagedBatch<PointT> batches[2];
    std::exception_ptr aheadFailure;
    struct Ahead {
        tbb::task_group group;
        ~Ahead() { group.wait(); }
    } ahead;
    prepareBatch(batches[0]);
    int current = 0;
    for (;;) {
        StagedBatch<PointT>& batch = batches[current];
        if (batch.failed)
            return false;
        if (batch.end)
            break;
        StagedBatch<PointT>& following = batches[1 - current];
        ahead.group.run([&] {
            try {
                prepareBatch(following);
            } catch (...) {
                aheadFailure = std::current_exception();
            }
        });
        const bool added = located && mRoot != nullptr
                               ? addLocatedRuns(batch.spans.data(), batch.spans.size(), fast)
                               : addLocatedBatch(batch.points.data(), batch.keys.data(), batch.count, fast);
        if (!added)
            return false;
        // Reported per read piece of the file, as a point-by-point fill does.
        const double perPoint =
            batch.fileRecords > 0 ? 0.5 / (fileCount * static_cast<double>(batch.fileRecords)) : 0.0;
        for (std::size_t done = 0; done < batch.count; done += StagedReadBatchSize) {
            incrementStageProgress(perPoint * static_cast<double>(std::min(StagedReadBatchSize, batch.count - done)));
            if (isCancelled())
                return false;
        }
        if (batch.lastOfFile) {
            // A worker drops the file's pages while the leaves are flushed here.
            ahead.group.run([path = status.tempPointFiles[batch.fileIndex]] { XVFileSystem::remove(path); });
            if (mLeafCount == 0) {
                // Every point of this file was filtered out; later files may still have points.
                incrementStageProgress(0.5 / fileCount);
            } else if (!flushAllLeaves(0.5 / fileCount)) {
                return false;
            }
        }
        ahead.group.wait();
        if (aheadFailure)
            std::rethrow_exception(aheadFailure);
        current = 1 - current;
    }
    return mLeafCount > 0;
}

template <typename PointT>
const Data::PanoramicPoint* PointCloudIndexer<PointT>::getPanoPoint(const std::shared_ptr<Engine::PanoRangeImage>& pano,
                                                                    std::uint64_t column, std::uint64_t row) const
{
    if (!pano || mStatus->gridWidth <= 0 || mStatus->gridHeight <= 0)
        return nullptr;
    if (column >= static_cast<std::uint64_t>(mStatus->gridWidth) ||
        row >= static_cast<std::uint64_t>(mStatus->gridHeight))
        return nullptr;
    // The panorama's own size bounds the cell read as well.
    if (column >= pano->getWidth() || row >= pano->getHeight())
        return nullptr;
    const Engine::PanoRangeGrid& grid = pano->getGrid();
    if (row >= grid.cells.size() || column >= grid.cells[row].size())
        return nullptr;
    return pano->getPanoramicPoint(column, row);
}

template <typename PointT>
bool PointCloudIndexer<PointT>::generateUmbrellaOctreeFromXVC()
{
    ImportStatusData& status = *mStatus;
    const Foundation::XVString path = XVFileSystem::replaceExtension(getOutputFileName(), L".xvc");
    if (!XVFileSystem::exists(path) || Data::SphericalScanReader::validateFile(path) != 0)
        return false;
    if (!status.rangeImageStatus)
        return false;
    const std::shared_ptr<Engine::PanoRangeImage> pano = status.rangeImageStatus->panoManager.getSegmentedPano();
    if (!pano || pano->isEmpty())
        return false;
    // The fill is the panorama grid's last reader: the record lets it go when the fill ends
    // (the grid itself goes with this function's copy), so the grids of a run's scans do not
    // pile up until the run ends.
    struct PanoRelease {
        Data::XVRangeImageStatus::PanoManager& manager;
        ~PanoRelease() { manager.setSegmentedPano(nullptr); }
    } releasePano{status.rangeImageStatus->panoManager};

    Data::SphericalScanReader reader(path, 2000, true);
    if (!reader.isValid())
        return false;
    const auto noteDamage = [&]() {
        const std::uint64_t tiles = reader.getTilesAcross() * reader.getTilesDown();
        const std::uint64_t damaged = reader.getDamagedTileCount();
        if (!reader.isTileDataTruncated() && damaged == 0 && !reader.isDiffFileInvalid())
            return false;
        std::wstring text = L"range image " + path.getWString() + L" is damaged:";
        if (reader.isTileDataTruncated())
            text += L" the file ends before its last tile (truncated);";
        if (damaged > 0)
            text += L" " + std::to_wstring(damaged) + L" of " + std::to_wstring(tiles) + L" tiles cannot be read;";
        if (reader.isDiffFileInvalid())
            text += L" its side file (.diff) does not match its size;";
        text.pop_back();
        mRangeImageDamage = text;
        return true;
    };
    mRangeImageDamage.clear();
    if (noteDamage())
        return false;

    const double offsetX = status.octreeOffset[0];
    const double offsetY = status.octreeOffset[1];
    const double offsetZ = status.octreeOffset[2];
    const double cells =
        static_cast<double>(std::max(status.gridWidth, 0)) * static_cast<double>(std::max(status.gridHeight, 0));
    const double pixelShare = cells > 0.0 ? 0.45 / cells : 0.0;
    ProgressBatch progress(mProgressUpdater);
    std::uint64_t counted = 0;
    bool stopped = false;

    // Builds and offsets one point.
    const auto makePoint = [&](double x, double y, double z, const Foundation::XVVector4T<std::uint8_t>& colour,
                               const Data::PanoramicPoint& cell) {
        PointT point{};
        point.position = XVVector3T<double>(x - offsetX, y - offsetY, z - offsetZ);
        point.color = colour;
        point.intensity = static_cast<float>(colour.w);
        point.normalIndex = cell.normalIndex;
        point.segmentId = cell.segmentId;
        setClassWord(point, cell.classWord());
        return point;
    };
    StagedFillState fast;
    prepareFillState(fast);
    // Adds one point in the cell of key (leaf: its leaf when known, else null); false stops
    // the fill.
    const auto addPoint = [&](const PointT& point, std::uint64_t key, Node* leaf) {
        if (!addStagedPoint(point, key, leaf, fast))
            return false;
        ++counted;
        if (counted % RangeImageFlushInterval == 0 && !flushAllLeaves(0.0))
            return false;
        return !isCancelled();
    };

    // The tiles are decoded and their points built, located and summed up into runs on the
    // workers, batch by batch, in file tile order and in-tile order; each batch's runs then go
    // into the tree in that order (so every node sees its points in the order a pixel-by-pixel
    // walk gives) while the workers prepare the next one. The points stay in their tiles.
    using Groups = UmbrellaFillGroups<Node, PointT>;
    struct PreparedTile {
        std::vector<PointT> points;
        std::vector<std::uint64_t> keys;
        std::vector<LocatedRun> runs;
    };
    struct PreparedBatch {
        std::vector<PreparedTile> tiles;
        std::vector<LocatedRunSpan> spans;
        std::size_t tileCount = 0;
        std::size_t pointCount = 0;
    };
    Data::ParallelTileDecoder decoder(reader, XvcFillBatchTiles);
    PreparedBatch prepared[2];
    prepared[0].tiles.resize(decoder.getBatchTiles());
    prepared[1].tiles.resize(decoder.getBatchTiles());
    PreparedBatch* target = &prepared[0];
    const std::uint64_t edge = reader.tileSize;
    const std::uint64_t tilePixels = edge * edge;
    const bool located = fast.locator.isValid();
    // The cells getPanoPoint reads, with its limits looked up once.
    const Engine::PanoRangeGrid& grid = pano->getGrid();
    const std::uint64_t gridColumns = status.gridWidth > 0 && status.gridHeight > 0
                                          ? std::min<std::uint64_t>(std::uint64_t(status.gridWidth), pano->getWidth())
                                          : 0;
    const std::uint64_t gridRows = status.gridWidth > 0 && status.gridHeight > 0
                                       ? std::min<std::uint64_t>(std::uint64_t(status.gridHeight), pano->getHeight())
                                       : 0;
    const auto panoCell = [&](std::uint64_t column, std::uint64_t row) -> const Data::PanoramicPoint* {
        if (column >= gridColumns || row >= gridRows || row >= grid.cells.size() || column >= grid.cells[row].size())
            return nullptr;
        return &grid.cells[row][column];
    };
    const Data::ParallelTileDecoder::TileFunction prepare =
        [&](std::size_t slot, std::uint64_t tile, const std::vector<Data::SphericalScanReader::TilePixel>& pixels) {
            PreparedTile& out = target->tiles[slot];
            out.points.clear();
            out.keys.clear();
            out.runs.clear();
            // A tile never holds more points than pixels: the points do not move once made.
            out.points.reserve(static_cast<std::size_t>(tilePixels));
            out.keys.reserve(static_cast<std::size_t>(tilePixels));
            const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(pixels.size(), tilePixels));
            // The pixel at in-tile position k = column offset x edge + row offset.
            std::uint64_t firstColumn = 0;
            std::uint64_t firstRow = 0;
            decoder.pixelPosition(tile, 0, firstColumn, firstRow);
            for (std::size_t k = 0, columnOffset = 0; k < count; ++columnOffset) {
                for (std::uint64_t rowOffset = 0; rowOffset < edge && k < count; ++rowOffset, ++k) {
                    if (pixels[k].range == 0)
                        continue;
                    const std::uint64_t column = firstColumn + columnOffset;
                    const std::uint64_t row = firstRow + rowOffset;
                    const Data::SphericalScanReader::RawPixel pixel = reader.decodePixel(pixels[k], column, row);
                    if (pixel.x == 0.0 && pixel.y == 0.0 && pixel.z == 0.0)
                        continue;
                    const Data::PanoramicPoint* cell = panoCell(column, row);
                    if (cell == nullptr || !(cell->range > 0.0f))
                        continue;
                    out.points.push_back(makePoint(pixel.x, pixel.y, pixel.z, pixel.color, *cell));
                    out.keys.push_back(located ? fast.locator.cellKey(out.points.back().position) : 0);
                }
            }
            if (located)
                Groups::summarize(out.points.data(), out.keys.data(), out.points.size(), fast.filtered, fast.accepted,
                                  out.runs);
        };
    // Decodes the next batch into target and lists its tiles' runs in order.
    std::uint64_t firstTile = 0;
    const auto decodeBatch = [&](PreparedBatch& into) {
        target = &into;
        into.tileCount = decoder.decodeNextBatch(prepare, firstTile);
        into.spans.clear();
        into.pointCount = 0;
        for (std::size_t slot = 0; slot < into.tileCount; ++slot) {
            const PreparedTile& tile = into.tiles[slot];
            into.spans.push_back({tile.runs.data(), tile.runs.size()});
            into.pointCount += tile.points.size();
        }
    };
    // Adds a prepared batch; without a cell locator point by point, tile by tile.
    const auto addBatch = [&](const PreparedBatch& batch) {
        if (located)
            return addLocatedRuns(batch.spans.data(), batch.spans.size(), fast);
        for (std::size_t slot = 0; slot < batch.tileCount; ++slot) {
            const PreparedTile& tile = batch.tiles[slot];
            if (!addLocatedBatch(tile.points.data(), tile.keys.data(), tile.points.size(), fast))
                return false;
        }
        return true;
    };
    std::exception_ptr aheadFailure;
    // Whatever way the fill ends, the batch prepared ahead has finished first.
    struct Ahead {
        tbb::task_group group;
        ~Ahead() { group.wait(); }
    } ahead;
    decodeBatch(prepared[0]);
    int current = 0;
    while (prepared[current].tileCount > 0 && !stopped) {
        PreparedBatch& batch = prepared[current];
        PreparedBatch& following = prepared[1 - current];
        ahead.group.run([&] {
            try {
                decodeBatch(following);
            } catch (...) {
                following.tileCount = 0;
                aheadFailure = std::current_exception();
            }
        });
        const std::uint64_t before = counted;
        if (!addBatch(batch)) {
            stopped = true;
        } else {
            counted += batch.pointCount;
            // The node buffers are written out every so many points, as point by point.
            if (counted / RangeImageFlushInterval != before / RangeImageFlushInterval && !flushAllLeaves(0.0))
                stopped = true;
        }
        if (!stopped) {
            progress.addRepeated(pixelShare, batch.tileCount * tilePixels);
            stopped = isCancelled();
        }
        ahead.group.wait();
        if (aheadFailure)
            std::rethrow_exception(aheadFailure);
        current = 1 - current;
    }
    progress.flush();
    if (noteDamage() || stopped || counted == 0)
        return false;

    const std::uint64_t sideCount = reader.getDiffPointCount();
    const double sideShare = sideCount > 0 ? 0.05 / static_cast<double>(sideCount) : 0.0;
    for (std::uint64_t i = 0; i < sideCount; ++i) {
        progress.add(sideShare);
        const Data::DiffPoint& side = reader.getDiffPoint(i);
        if (side.x == 0.0 && side.y == 0.0 && side.z == 0.0)
            continue;
        std::int64_t column = 0;
        std::int64_t row = 0;
        if (!reader.model.imageFromCartesian(XVVector3T<double>(side.x, side.y, side.z), column, row) || column < 0 ||
            row < 0)
            continue;
        const Data::PanoramicPoint* cell =
            getPanoPoint(pano, static_cast<std::uint64_t>(column), static_cast<std::uint64_t>(row));
        if (cell == nullptr || !(cell->range > 0.0f))
            continue;
        const PointT point = makePoint(side.x, side.y, side.z, side.color, *cell);
        if (!addPoint(point, fast.locator.isValid() ? fast.locator.cellKey(point.position) : 0, nullptr))
            return false;
    }
    progress.flush();

    XVVector3T<double> translation(status.translation[0], status.translation[1], status.translation[2]);
    convertToUpAxis(translation, translation, status.upAxis);
    status.translation[0] = translation.x;
    status.translation[1] = translation.y;
    status.translation[2] = translation.z;

    if (!flushAllLeaves(0.5))
        return false;
    status.scanFormat.set(XVScanFormat::Normals);
    return true;
}

#define XV_INSTANTIATE_INPUT(T)                                                                           \
    template void PointCloudIndexer<T>::prepareStagedPoint(T&) const;                                     \
    template bool PointCloudIndexer<T>::addStagedPoint(const T&, std::uint64_t, Node*, StagedFillState&); \
    template void PointCloudIndexer<T>::prepareFillState(StagedFillState&) const;                         \
    template bool PointCloudIndexer<T>::generateUmbrellaOctreeFromUnstructuredData();                     \
    template const Data::PanoramicPoint* PointCloudIndexer<T>::getPanoPoint(                              \
        const std::shared_ptr<Engine::PanoRangeImage>&, std::uint64_t, std::uint64_t) const;              \
    template bool PointCloudIndexer<T>::generateUmbrellaOctreeFromXVC()

XV_INSTANTIATE_INPUT(BasicOctreeImportPoint);
XV_INSTANTIATE_INPUT(ExtendedOctreeImportPoint);
XV_INSTANTIATE_INPUT(StructuredOctreeImportPoint);
XV_INSTANTIATE_INPUT(UnifiedOctreeImportPoint);
#undef XV_INSTANTIATE_INPUT

} // namespace Velmora::Oravex::ImportExport
