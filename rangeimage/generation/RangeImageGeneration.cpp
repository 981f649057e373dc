#include "rangeimage/generation/RangeImageGeneration.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>
#include <tbb/task_group.h>

#include "scanrecords/PointCloudProcessor.h"
#include "platform/filesystem/XVFileSystem.h"
#include "platform/foundation/XVAngle.h"
#include "rangeimage/RangeImageConstants.h"
#include "rangeimage/generation/StructuredRecordBlocks.h"
#include "rangeimage/grid/GridLimits.h"
#include "rangeimage/grid/RangeGrid.h"
#include "rangeimage/grid/ScanOrientedBox.h"
#include "rangeimage/preview/RangeImagePreviews.h"
#include "rangeimage/reader/SphericalScanPixels.h"
#include "rangeimage/reader/SphericalScanReader.h"
#include "rangeimage/writer/EarlyTileStreams.h"
#include "rangeimage/writer/SphericalScanWriter.h"

namespace Velmora::Oravex::Data {

namespace {

namespace K = RangeImageConstants;
using Foundation::XVFileSystem;
using Foundation::XVString;

// Points nearer than this carry no usable direction; they take the source's angles.
constexpr double kMinimumRange = 0.001;
// The range unit of the files this system writes.
constexpr double kRangeStep = K::kDefaultRangeUnit;
// Every colour reader needs the JPEG panorama, so no larger grid is written.
constexpr std::uint64_t kMaxPanoramaSide = kMaximumGridSide;
constexpr std::uint64_t kProgressInterval = 1000000;
constexpr double kProgressCap = 0.99999;
constexpr double kPreviewProgressStep = 0.05;
constexpr double kSideReserveFraction = 0.05;

std::uint32_t rangeSteps(double d)
{
    const double steps = std::trunc(d / kRangeStep + 0.5);
    return steps >= 4294967295.0 ? 0xFFFFFFFFu : std::uint32_t(steps);
}

// Rounds to the nearest step and keeps the result inside the byte; a point on a cell's far
// edge would otherwise wrap to offset 0.
std::uint8_t angleOffset(double angle, double reference, double precision)
{
    const double steps = std::trunc((angle - reference) / precision + 0.5);
    if (!(steps > 0.0))
        return 0;
    return steps >= 255.0 ? std::uint8_t(255) : std::uint8_t(steps);
}

template <typename T>
T scaledUnit(double v, double scale)
{
    const double s = std::trunc(v * scale);
    if (!(s > 0.0))
        return T(0);
    return s >= scale ? T(scale) : T(s);
}

struct GridConstants {
    double precision = 0.0;
    double azimuthStart = 0.0, azimuthIncrement = 0.0;
    double elevationStart = 0.0, elevationIncrement = 0.0;
    std::uint64_t columns = 0, rows = 0;

    double referenceAzimuth(std::uint64_t column) const
    {
        return double(azimuthIncrement < 0.0 ? column + 1 : column) * azimuthIncrement + azimuthStart;
    }
    double referenceElevation(std::uint64_t row) const
    {
        return double(elevationIncrement < 0.0 ? row + 1 : row) * elevationIncrement + elevationStart;
    }
    bool usable() const
    {
        return columns > 0 && rows > 0 && columns <= kMaxPanoramaSide && rows <= kMaxPanoramaSide &&
               std::isfinite(precision) && precision > 0.0 && std::isfinite(azimuthStart) &&
               std::isfinite(elevationStart) && std::isfinite(azimuthIncrement) && std::isfinite(elevationIncrement) &&
               azimuthIncrement != 0.0 && elevationIncrement != 0.0;
    }
};

// The grid planes, row-major. Allocated without initialisation and cleared on the workers:
// a fresh allocation is mostly page faults, which the workers take side by side.
struct Planes {
    std::unique_ptr<std::uint32_t[]> range;
    std::unique_ptr<std::uint8_t[]> azimuth;
    std::unique_ptr<std::uint8_t[]> elevation;
    std::unique_ptr<std::uint8_t[]> colour;
    std::unique_ptr<float[]> intensity;
    std::vector<DiffPoint> side;
    std::vector<float> sideIntensity;
};

constexpr std::size_t kRecordBlockSize = 65536;
constexpr std::size_t kRecordGrain = 4096;
constexpr std::size_t kChunksPerBlock = kRecordBlockSize / kRecordGrain;
constexpr std::uint64_t kOutsideGrid = ~std::uint64_t{0};
constexpr std::uint64_t kClearGrain = 1 << 18;
// The records of a block take their cells in this many groups of cells, side by side; a cell
// belongs to one group (stripes of kGroupRows rows across bands of kGroupColumns columns), so
// its records meet it in source order whatever the source's order is.
constexpr std::uint8_t kCellGroups = 16;
constexpr std::uint64_t kGroupRows = 16;
constexpr std::uint64_t kGroupColumns = 64;
constexpr std::uint8_t kNoGroup = 0xFF;

// What a record adds to the side list when it takes (or does not take) its cell.
enum SideEntry : std::uint8_t { kNoSideEntry = 0, kSideSelf = 1, kSideDisplaced = 2 };

// The extremes of a run of records, in record order: the bound of the measured points and the
// intensity range of the points with a return.
struct RunExtremes {
    Foundation::XVBox bound;
    float minimum = FLT_MAX;
    float maximum = -FLT_MAX;
    // The run's records in each group of cells.
    std::array<std::uint32_t, kCellGroups> groupCounts{};
    // The grid columns its records reach (none when firstColumn > lastColumn).
    std::uint64_t firstColumn = ~std::uint64_t{0};
    std::uint64_t lastColumn = 0;
};

// What placing a record needs, packed so a group walks its records in one sequence.
struct Placement {
    std::uint64_t cell = 0;
    std::uint32_t row = 0;
    std::uint32_t range = 0;
    float intensity = 0.0f;
    std::uint32_t record = 0; // index in the block
    std::uint8_t azimuthOffset = 0;
    std::uint8_t elevationOffset = 0;
    std::uint8_t colour[3] = {0, 0, 0};
};

// Storage for a block's entries, each written before it is read: taken without clearing, so a
// fresh block costs the calling thread nothing and its pages are first touched by the workers
// that fill them.
template <typename T>
class RecordArray {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

public:
    explicit RecordArray(std::size_t size) : mData(static_cast<T*>(::operator new[](size * sizeof(T)))) {}
    ~RecordArray() { ::operator delete[](mData); }
    RecordArray(const RecordArray&) = delete;
    RecordArray& operator=(const RecordArray&) = delete;

    T* data() { return mData; }
    const T* data() const { return mData; }
    T& operator[](std::size_t i) { return mData[i]; }
    const T& operator[](std::size_t i) const { return mData[i]; }

private:
    T* mData;
};

// One block of source records and what is worked out for each.
struct RecordBlock {
    RecordArray<ImportExport::StructuredOctreeImportPoint> records{kRecordBlockSize};
    // The records hold the stored angles, to be folded as the source's getAzEl folds them.
    bool foldAngles = false;
    RecordArray<std::uint32_t> range{kRecordBlockSize};
    // The grid cell (row-major), or kOutsideGrid, its row and its group (kNoGroup outside).
    RecordArray<std::uint64_t> cell{kRecordBlockSize};
    RecordArray<std::uint32_t> row{kRecordBlockSize};
    RecordArray<std::uint8_t> group{kRecordBlockSize};
    RecordArray<std::uint8_t> azimuthOffset{kRecordBlockSize};
    RecordArray<std::uint8_t> elevationOffset{kRecordBlockSize};
    // Farther than kMinimumRange with a finite distance: the point grows the bound.
    RecordArray<std::uint8_t> measured{kRecordBlockSize};
    RecordArray<std::uint8_t> side{kRecordBlockSize};
    // The point a record displaced from its cell (side == kSideDisplaced).
    RecordArray<DiffPoint> displaced{kRecordBlockSize};
    RecordArray<float> displacedIntensity{kRecordBlockSize};
    std::array<RunExtremes, kChunksPerBlock> extremes;
    // Each run's records of each group of cells, group after group, each in source order:
    // run c holds runOrder[c * kRecordGrain + runGroupStart[c][g] ..) for group g, as many as
    // its extremes count. rowOrder holds every group's records, sorted by row, group after
    // group: rowOrder[groupStart[g] .. groupStart[g + 1]) for group g.
    RecordArray<Placement> runOrder{kRecordBlockSize};
    RecordArray<Placement> rowOrder{kRecordBlockSize};
    std::array<std::uint32_t, kCellGroups + 1> groupStart{};
    std::array<std::array<std::uint32_t, kCellGroups>, kChunksPerBlock> runGroupStart{};
    // Records in the block.
    std::size_t count = 0;
};

// Range steps, direction, cell and offsets of record i; touches only record i. Returns its
// grid column, or kOutsideGrid.
std::uint64_t locateRecord(RecordBlock& block, std::size_t i, const GridConstants& grid)
{
    const ImportExport::StructuredOctreeImportPoint& record = block.records[i];
    const Foundation::XVVector3T<double>& p = record.position;
    const double d = std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
    std::uint32_t r = 0;
    double azimuth = 0.0;
    double elevation = 0.0;
    block.measured[i] = 0;
    if (d > kMinimumRange && std::isfinite(d)) {
        block.measured[i] = 1;
        r = rangeSteps(d);
        azimuth = std::atan2(p.y / d, p.x / d);
        elevation = std::asin(std::clamp(p.z / d, -1.0, 1.0));
    } else if (block.foldAngles) {
        // Only a point without a usable direction takes the source's angles.
        azimuth = float(Foundation::XVAngle::createFromRadians(record.azEl.x).getRadians());
        elevation = float(Foundation::XVAngle::createFromRadians(record.azEl.y).getRadians());
    } else {
        azimuth = record.azEl.x;
        elevation = record.azEl.y;
    }
    block.range[i] = r;
    // Floor, not truncation: a direction just outside the start edge is outside the grid.
    // NaN angles fail both comparisons and go to the side list as well.
    const double fc = std::floor((azimuth - grid.azimuthStart) / grid.azimuthIncrement);
    const double fr = std::floor((elevation - grid.elevationStart) / grid.elevationIncrement);
    if (!(fc >= 0.0 && fc < double(grid.columns)) || !(fr >= 0.0 && fr < double(grid.rows))) {
        block.cell[i] = kOutsideGrid;
        block.group[i] = kNoGroup;
        block.side[i] = kSideSelf;
        return kOutsideGrid;
    }
    const auto column = std::uint64_t(fc);
    const auto row = std::uint64_t(fr);
    block.cell[i] = row * grid.columns + column;
    block.row[i] = std::uint32_t(row);
    block.group[i] = std::uint8_t((row / kGroupRows + column / kGroupColumns) % kCellGroups);
    block.side[i] = kNoSideEntry;
    block.azimuthOffset[i] = angleOffset(azimuth, grid.referenceAzimuth(column), grid.precision);
    block.elevationOffset[i] = angleOffset(elevation, grid.referenceElevation(row), grid.precision);
    return column;
}

// Locates run c of a block (records [c * kRecordGrain, ...) up to the block's count), keeps
// their extremes in record order, with the same strict comparisons a walk over all records
// makes, and lists the run's records group by group, each group in source order.
void locateRun(RecordBlock& block, std::size_t c, const GridConstants& grid)
{
    const std::size_t first = c * kRecordGrain;
    const std::size_t last = std::min(block.count, first + kRecordGrain);
    // Kept here and handed out once: the runs' extremes share cache lines.
    RunExtremes extremes;
    for (std::size_t i = first; i < last; ++i) {
        const std::uint64_t column = locateRecord(block, i, grid);
        if (column != kOutsideGrid) {
            extremes.firstColumn = std::min(extremes.firstColumn, column);
            extremes.lastColumn = std::max(extremes.lastColumn, column);
        }
        const ImportExport::StructuredOctreeImportPoint& record = block.records[i];
        if (block.measured[i])
            extremes.bound.updateBounds(record.position);
        if (block.group[i] != kNoGroup)
            ++extremes.groupCounts[block.group[i]];
        const float intensity = record.intensity;
        if (block.range[i] != 0 && std::isfinite(intensity)) {
            extremes.minimum = std::min(extremes.minimum, intensity);
            extremes.maximum = std::max(extremes.maximum, intensity);
        }
    }
    std::array<std::uint32_t, kCellGroups> at{};
    std::uint32_t offset = 0;
    for (std::uint8_t g = 0; g < kCellGroups; ++g) {
        at[g] = offset;
        offset += extremes.groupCounts[g];
    }
    block.runGroupStart[c] = at;
    Placement* const order = block.runOrder.data() + first;
    for (std::size_t i = first; i < last; ++i) {
        if (block.group[i] == kNoGroup)
            continue;
        Placement& p = order[at[block.group[i]]++];
        const ImportExport::StructuredOctreeImportPoint& record = block.records[i];
        p.cell = block.cell[i];
        p.row = block.row[i];
        p.range = block.range[i];
        p.intensity = record.intensity;
        p.record = std::uint32_t(i);
        p.azimuthOffset = block.azimuthOffset[i];
        p.elevationOffset = block.elevationOffset[i];
        p.colour[0] = record.color.x;
        p.colour[1] = record.color.y;
        p.colour[2] = record.color.z;
    }
    block.extremes[c] = extremes;
}

// Locates every run of a block on the workers.
void locateBlock(RecordBlock& block, const GridConstants& grid)
{
    const std::size_t runs = (block.count + kRecordGrain - 1) / kRecordGrain;
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, runs, 1), [&](const tbb::blocked_range<std::size_t>& r) {
        for (std::size_t c = r.begin(); c != r.end(); ++c)
            locateRun(block, c, grid);
    });
}

// The grid columns a located block's records reach: [first, last], empty when first > last.
std::pair<std::uint64_t, std::uint64_t> blockColumns(const RecordBlock& block)
{
    std::uint64_t first = ~std::uint64_t{0};
    std::uint64_t last = 0;
    const std::size_t runs = (block.count + kRecordGrain - 1) / kRecordGrain;
    for (std::size_t c = 0; c < runs; ++c) {
        first = std::min(first, block.extremes[c].firstColumn);
        last = std::max(last, block.extremes[c].lastColumn);
    }
    return {first, last};
}

// Folds the extremes of a later run into those of the runs before it: the strict comparisons
// keep the earlier of two equal values, as one walk over both runs would.
void mergeExtremes(RunExtremes& into, const RunExtremes& later)
{
    Foundation::XVVector3T<double> lo = into.bound.getMin();
    Foundation::XVVector3T<double> hi = into.bound.getMax();
    const Foundation::XVVector3T<double>& laterLo = later.bound.getMin();
    const Foundation::XVVector3T<double>& laterHi = later.bound.getMax();
    if (laterLo.x < lo.x)
        lo.x = laterLo.x;
    if (laterLo.y < lo.y)
        lo.y = laterLo.y;
    if (laterLo.z < lo.z)
        lo.z = laterLo.z;
    if (laterHi.x > hi.x)
        hi.x = laterHi.x;
    if (laterHi.y > hi.y)
        hi.y = laterHi.y;
    if (laterHi.z > hi.z)
        hi.z = laterHi.z;
    into.bound.setMin(lo);
    into.bound.setMax(hi);
    into.minimum = std::min(into.minimum, later.minimum);
    into.maximum = std::max(into.maximum, later.maximum);
}

DiffPoint makeDiffPoint(const Foundation::XVVector3T<double>& p, const Foundation::XVVector4T<unsigned char>& c)
{
    DiffPoint d;
    d.x = p.x;
    d.y = p.y;
    d.z = p.z;
    d.color = c;
    return d;
}

// Places the records of one group of cells in source order: the nearer (or equally near,
// later) point takes a cell and the one it displaces is rebuilt from what the cell stored; a
// farther one goes to the side list; a record without a return never displaces a measured
// point. The group's records are taken row by row (a stable counting sort by row, so the
// records of a cell keep their order): a scanner's column-by-column records would otherwise
// meet a new row of every plane at every record. Touches only the group's cells and its
// records' entries.
void placeGroup(RecordBlock& block, std::uint8_t group, const GridConstants& grid, Planes& planes,
                std::vector<std::uint32_t>& rowStart, std::uint64_t& groupStores, std::uint64_t& groupPoints)
{
    const std::size_t first = block.groupStart[group];
    const std::size_t last = block.groupStart[group + 1];
    if (first == last)
        return;
    // The group's records in source order: run after run, each run's segment in its order.
    const std::size_t runs = (block.count + kRecordGrain - 1) / kRecordGrain;
    const auto forEachMember = [&](auto function) {
        for (std::size_t c = 0; c < runs; ++c) {
            const Placement* const segment = block.runOrder.data() + c * kRecordGrain + block.runGroupStart[c][group];
            const std::uint32_t members = block.extremes[c].groupCounts[group];
            for (std::uint32_t k = 0; k < members; ++k)
                function(segment[k]);
        }
    };
    Placement* const sorted = block.rowOrder.data() + first;
    std::fill(rowStart.begin(), rowStart.end(), 0u);
    forEachMember([&](const Placement& p) { ++rowStart[p.row + 1]; });
    for (std::size_t r = 1; r < rowStart.size(); ++r)
        rowStart[r] += rowStart[r - 1];
    forEachMember([&](const Placement& p) { sorted[rowStart[p.row]++] = p; });

    std::uint32_t* const rangePlane = planes.range.get();
    std::uint8_t* const azimuthPlane = planes.azimuth.get();
    std::uint8_t* const elevationPlane = planes.elevation.get();
    std::uint8_t* const colourPlane = planes.colour.get();
    float* const intensityPlane = planes.intensity.get();
    // Counted here and handed out once: the groups' counters share a cache line.
    std::uint64_t stores = 0;
    std::uint64_t points = 0;
    for (std::size_t k = 0; k < last - first; ++k) {
        const Placement& p = sorted[k];
        const std::uint64_t index = p.cell;
        const std::uint32_t r = p.range;
        const std::uint32_t e = rangePlane[index];
        if (r != 0 && e != 0) {
            if (e < r) {
                block.side[p.record] = kSideSelf;
                continue;
            }
            const std::uint64_t column = index % grid.columns;
            const std::uint64_t row = index / grid.columns;
            const double az = grid.referenceAzimuth(column) + azimuthPlane[index] * grid.precision;
            const double el = grid.referenceElevation(row) + elevationPlane[index] * grid.precision;
            const double range = double(e) * kRangeStep;
            DiffPoint& old = block.displaced[p.record];
            old.x = range * std::cos(el) * std::cos(az);
            old.y = range * std::cos(el) * std::sin(az);
            old.z = range * std::sin(el);
            old.color = {colourPlane[index * 3], colourPlane[index * 3 + 1], colourPlane[index * 3 + 2], 0};
            block.displacedIntensity[p.record] = intensityPlane[index];
            block.side[p.record] = kSideDisplaced;
        } else if (e == 0) {
            if (r != 0)
                ++points;
        } else {
            continue;
        }
        rangePlane[index] = r;
        azimuthPlane[index] = p.azimuthOffset;
        elevationPlane[index] = p.elevationOffset;
        colourPlane[index * 3 + 0] = p.colour[0];
        colourPlane[index * 3 + 1] = p.colour[1];
        colourPlane[index * 3 + 2] = p.colour[2];
        intensityPlane[index] = p.intensity;
        ++stores;
    }
    groupStores = stores;
    groupPoints = points;
}

// The two previews of a generation, each written under a name of its own on a worker; a
// preview file that was not placed is removed when the generation ends, however it ends.
class PreviewFiles {
public:
    struct Job {
        XVString temp;
        bool created = false;
        bool written = false;
        bool placed = false;
    };

    PreviewFiles() = default;
    PreviewFiles(const PreviewFiles&) = delete;
    PreviewFiles& operator=(const PreviewFiles&) = delete;
    ~PreviewFiles()
    {
        wait();
        for (Job* job : {&llt, &thumbnail})
            if (job->created && !job->placed)
                XVFileSystem::removeRegularFile(job->temp);
    }

    // Creates the job's file; its write starts with start.
    void create(const XVString& folder, const XVString& stem, const wchar_t* tempExtension, Job& job)
    {
        job.created = XVFileSystem::createUniqueFile(folder, stem, XVString(tempExtension), job.temp);
    }
    template <typename Write>
    void start(Write write, Job& job)
    {
        if (!job.created)
            return;
        mGroup.run([&job, write] {
            try {
                job.written = write(job.temp);
            } catch (...) {
                job.written = false;
            }
        });
    }
    void wait()
    {
        if (mWaiting) {
            mGroup.wait();
            mWaiting = false;
        }
    }
    // Renames a written preview to its final name; false when it was not written or the
    // rename fails.
    bool place(Job& job, const XVString& finalPath)
    {
        wait();
        job.placed = job.created && job.written && XVFileSystem::rename(job.temp, finalPath);
        return job.placed;
    }

    Job llt;
    Job thumbnail;

private:
    tbb::task_group mGroup;
    bool mWaiting = true;
};

bool cancelled(ImportExport::PointCloudProcessor* processor) { return processor && processor->isCancelled(); }

// Cell by cell on the workers: every cell's value depends on that cell alone.
template <typename Function>
void forEachCell(std::uint64_t cells, Function function)
{
    tbb::parallel_for(tbb::blocked_range<std::uint64_t>(0, cells, kClearGrain),
                      [&](const tbb::blocked_range<std::uint64_t>& r) {
                          for (std::uint64_t i = r.begin(); i != r.end(); ++i)
                              function(i);
                      });
}

void scaleIntensities(Planes& planes, std::uint64_t cells, bool normalise, float minimum, float maximum)
{
    // No measured point: nothing to scale against.
    if (!(maximum >= minimum))
        return;
    float* const intensity = planes.intensity.get();
    const double range = double(maximum) - double(minimum);
    if (normalise && range != 0.0) {
        forEachCell(cells, [&](std::uint64_t i) {
            const float v = intensity[i];
            intensity[i] = v < minimum ? 0.0f : float((double(v) - minimum) / range);
        });
        for (float& v : planes.sideIntensity)
            v = float((double(v) - minimum) / range);
        return;
    }
    if (maximum > 1.0f) {
        const float factor = maximum > 255.0f ? 1.5259022e-5f : 0.003921569f;
        forEachCell(cells, [&](std::uint64_t i) { intensity[i] *= factor; });
        for (float& v : planes.sideIntensity)
            v *= factor;
    }
}

} // namespace

bool fillBlackPixels(std::uint8_t* rgb, std::uint64_t columns, std::uint64_t rows)
{
    if (columns == 0 || rows == 0)
        return false;
    if (rows <= 2 || columns <= 2 || !rgb)
        return true;
    auto black = [](const std::uint8_t* px) { return px[0] == 0 && px[1] == 0 && px[2] == 0; };
    const std::uint64_t stride = columns * 3;
    for (std::uint64_t row = 1; row + 1 < rows; ++row) {
        std::uint8_t* line = rgb + row * stride;
        for (std::uint64_t column = 1; column + 1 < columns; ++column) {
            std::uint8_t* px = line + column * 3;
            if (!black(px))
                continue;
            const std::uint8_t* left = px - 3;
            const std::uint8_t* right = px + 3;
            const std::uint8_t* up = px - stride;
            const std::uint8_t* down = px + stride;
            if (!black(left) && !black(right)) {
                for (int ch = 0; ch < 3; ++ch)
                    px[ch] = std::uint8_t((unsigned(left[ch]) + unsigned(right[ch])) / 2);
            } else if (!black(up) && !black(down)) {
                for (int ch = 0; ch < 3; ++ch)
                    px[ch] = std::uint8_t((unsigned(up[ch]) + unsigned(down[ch])) / 2);
            }
        }
    }
    return true;
}

bool generateRangeImageFile(Foundation::IXVStructuredDataSource& source, const Foundation::XVSphericalModel& model,
                            const std::wstring& outputPath, bool normalise, Foundation::XVBox& bound,
                            std::uint64_t& pointCount, ImportExport::PointCloudProcessor* processor,
                            Engine::PanoRangeProgress* progress,
                            std::optional<Foundation::XVOrientedBoundingBox>* scanBox)
{
    if (scanBox)
        scanBox->reset();
    if (!source.open())
        return false;
    const std::uint64_t expected = source.getPointCt();
    if (expected == 0)
        return false;

    bound.clear();
    pointCount = 0;

    GridConstants grid;
    grid.precision = model.computeTargetPrecision(K::kAngleOffsetBits);
    model.getAngleInformation(grid.azimuthStart, grid.azimuthIncrement, grid.elevationStart, grid.elevationIncrement);
    grid.columns = model.getColumnCount();
    grid.rows = model.getRowCount();
    if (!grid.usable())
        return false;
    const std::uint64_t cells = grid.columns * grid.rows;

    Planes planes;
    try {
        planes.range.reset(new std::uint32_t[cells]);
        planes.azimuth.reset(new std::uint8_t[cells]);
        planes.elevation.reset(new std::uint8_t[cells]);
        planes.colour.reset(new std::uint8_t[cells * 3]);
        planes.intensity.reset(new float[cells]);
        const auto reserve = std::uint64_t(kSideReserveFraction * double(cells));
        planes.side.reserve(reserve);
        planes.sideIntensity.reserve(reserve);
    } catch (const std::bad_alloc&) {
        return false;
    }
    tbb::parallel_for(tbb::blocked_range<std::uint64_t>(0, cells, kClearGrain),
                      [&](const tbb::blocked_range<std::uint64_t>& r) {
                          const std::size_t n = std::size_t(r.size());
                          std::memset(planes.range.get() + r.begin(), 0, n * sizeof(std::uint32_t));
                          std::memset(planes.azimuth.get() + r.begin(), 0, n);
                          std::memset(planes.elevation.get() + r.begin(), 0, n);
                          std::memset(planes.colour.get() + r.begin() * 3, 0, n * 3);
                          std::memset(planes.intensity.get() + r.begin(), 0, n * sizeof(float));
                      });

    // Extremes of the measured points only: records without a return carry a made-up 0.
    RunExtremes extremes;
    std::uint64_t stores = 0;

    // The source is read block by block. The workers work out each record's direction, range
    // and cell (the next block is worked out and the one after it read while the current one
    // is placed), then
    // place the records by groups of cells, each group in source order, and note what each
    // record adds to the side list; the side list is then appended here in source order.
    // Every cell and the side list end as with one record at a time.
    RecordBlock blocks[3];
    auto* const recordBlocks = dynamic_cast<StructuredRecordBlocks*>(&source);

    // Reads the next block of records; false in more once the source has none left.
    bool more = true;
    const auto readBlock = [&](RecordBlock& into) {
        if (recordBlocks) {
            into.foldAngles = true;
            const std::size_t count = recordBlocks->readRecords(into.records.data(), kRecordBlockSize);
            more = count > 0;
            return count;
        }
        into.foldAngles = false;
        std::size_t count = 0;
        while (count < kRecordBlockSize && (more = source.advancePoint())) {
            ImportExport::StructuredOctreeImportPoint& record = into.records[count];
            source.getPosition(record.position);
            source.getColor(record.color);
            source.getIntensity(record.intensity);
            source.getAzEl(record.azEl);
            ++count;
        }
        return count;
    };
    // Whatever way the pass ends, the work ahead on the workers has finished first.
    std::exception_ptr readFailure;
    std::exception_ptr locateFailure;
    struct Ahead {
        tbb::task_group group;
        ~Ahead() { group.wait(); }
    } ahead;
    blocks[0].count = readBlock(blocks[0]);
    if (blocks[0].count > 0)
        locateBlock(blocks[0], grid);
    blocks[1].count = blocks[0].count > 0 && more ? readBlock(blocks[1]) : 0;
    int current = 0;
    // Each group's row counts, kept for every block.
    std::vector<std::vector<std::uint32_t>> rowStarts(kCellGroups, std::vector<std::uint32_t>(grid.rows + 1));
    std::array<std::uint64_t, kCellGroups> groupStores{};
    std::array<std::uint64_t, kCellGroups> groupPoints{};
    // Tile columns the source has left behind are deflated while the gridding goes on. Made
    // after the planes and the blocks, so it ends (and stops reading them) first.
    EarlyTileStreams early(grid.columns, grid.rows, K::kDefaultTileSize, planes.range.get(), planes.azimuth.get(),
                           planes.elevation.get());
    while (blocks[current].count > 0) {
        RecordBlock& block = blocks[current];
        {
            const auto [first, last] = blockColumns(block);
            early.reach(first, last);
        }
        // While this block is placed, the next one (already read) is located and the one after
        // it is read: locating and reading each touch only their own block.
        RecordBlock& following = blocks[(current + 1) % 3];
        RecordBlock& after = blocks[(current + 2) % 3];
        after.count = 0;
        if (following.count > 0) {
            ahead.group.run([&] {
                try {
                    locateBlock(following, grid);
                } catch (...) {
                    locateFailure = std::current_exception();
                }
            });
        }
        if (following.count > 0 && more) {
            ahead.group.run([&] {
                try {
                    after.count = readBlock(after);
                } catch (...) {
                    readFailure = std::current_exception();
                }
            });
        }
        // Where each group's records go in the row order, and the extremes in run order.
        const std::size_t runs = (block.count + kRecordGrain - 1) / kRecordGrain;
        std::uint32_t offset = 0;
        for (std::uint8_t g = 0; g < kCellGroups; ++g) {
            block.groupStart[g] = offset;
            for (std::size_t c = 0; c < runs; ++c)
                offset += block.extremes[c].groupCounts[g];
        }
        block.groupStart[kCellGroups] = offset;
        for (std::size_t c = 0; c < runs; ++c)
            mergeExtremes(extremes, block.extremes[c]);

        groupStores.fill(0);
        groupPoints.fill(0);
        tbb::parallel_for(tbb::blocked_range<int>(0, kCellGroups, 1), [&](const tbb::blocked_range<int>& r) {
            for (int g = r.begin(); g != r.end(); ++g)
                placeGroup(block, std::uint8_t(g), grid, planes, rowStarts[std::size_t(g)], groupStores[std::size_t(g)],
                           groupPoints[std::size_t(g)]);
        });
        // The cancel is polled once per record, as the records' side entries are appended.
        for (std::size_t i = 0; i < block.count; ++i) {
            if (cancelled(processor))
                return false;
            if (block.side[i] == kSideSelf) {
                const ImportExport::StructuredOctreeImportPoint& record = block.records[i];
                planes.side.push_back(makeDiffPoint(record.position, record.color));
                planes.sideIntensity.push_back(record.intensity);
            } else if (block.side[i] == kSideDisplaced) {
                planes.side.push_back(block.displaced[i]);
                planes.sideIntensity.push_back(block.displacedIntensity[i]);
            }
        }
        const std::uint64_t storesBefore = stores;
        for (std::uint8_t g = 0; g < kCellGroups; ++g) {
            stores += groupStores[g];
            pointCount += groupPoints[g];
        }
        // The progress reports one record at a time would have made, one per million cells taken.
        if (progress)
            for (std::uint64_t m = (storesBefore / kProgressInterval + 1) * kProgressInterval; m <= stores;
                 m += kProgressInterval)
                progress->setStageProgress(std::min(double(m) / double(expected), kProgressCap));
        ahead.group.wait();
        if (readFailure)
            std::rethrow_exception(readFailure);
        if (locateFailure)
            std::rethrow_exception(locateFailure);
        if (following.count > 0) {
            const auto [first, last] = blockColumns(following);
            early.startSettled(first, last);
        }
        current = (current + 1) % 3;
    }
    // Every record is placed: the columns not started yet are deflated while the previews are made.
    early.startSettled(1, 0, true);
    const float minimum = extremes.minimum;
    const float maximum = extremes.maximum;
    bound = extremes.bound;
    if (source.errorCode != Foundation::IXVUserDataSource::ErrorNone)
        return false;

    scaleIntensities(planes, cells, normalise, minimum, maximum);

    const XVString output(outputPath.c_str());
    const XVString thumbnailPath = XVFileSystem::replaceExtension(output, K::kThumbnailExtension);
    const XVString lltPath = XVFileSystem::replaceExtension(output, K::kLltExtension);
    const XVString finalPath = XVFileSystem::replaceExtension(output, K::kRangeImageExtension);
    const XVString finalDiffPath = XVFileSystem::replaceExtension(output, K::kDiffExtension);
    const XVString folder = XVFileSystem::parentPath(output);
    const XVString stem = XVFileSystem::basename(output);

    SphericalScanWriter writer(model, kRangeStep);
    fillBlackPixels(planes.colour.get(), grid.columns, grid.rows);
    if (cancelled(processor))
        return false;

    // The previews need only the filled colour: they are written into files of their own on
    // the workers while the range image is made and written, and placed after it, in the same
    // order. The polar preview is rendered here first (on the workers); its PNG is the longest
    // single task of the stage, so it is started first.
    std::vector<std::uint8_t> thumbnailImage;
    const bool thumbnailRendered = renderThumbnail(model, planes.colour.get(), thumbnailImage);
    PreviewFiles previews;
    previews.create(folder, stem, K::kLltTempExtension, previews.llt);
    previews.create(folder, stem, K::kThumbnailTempExtension, previews.thumbnail);
    previews.start([&](const XVString& path) { return thumbnailRendered && writeThumbnailImage(thumbnailImage, path); },
                   previews.thumbnail);
    previews.start([&](const XVString& path) { return writeLltImage(model, planes.colour.get(), path); }, previews.llt);

    std::unique_ptr<std::uint16_t[]> intensity16;
    try {
        intensity16.reset(new std::uint16_t[cells]);
    } catch (const std::bad_alloc&) {
        return false;
    }
    forEachCell(cells, [&, intensity = planes.intensity.get(), out = intensity16.get()](std::uint64_t i) {
        out[i] = scaledUnit<std::uint16_t>(intensity[i], 65535.0);
    });
    planes.intensity.reset();
    for (std::size_t i = 0; i < planes.side.size(); ++i)
        planes.side[i].color.w = scaledUnit<std::uint8_t>(planes.sideIntensity[i], 255.0);
    std::vector<float>().swap(planes.sideIntensity);

    // The image and its side file are written under names of this run's own (exclusively
    // created, with a random part); renaming them into place is the only step another run can
    // meet, so a final file is always one whole generation.
    XVString tempPath;
    if (!XVFileSystem::createUniqueFile(folder, stem, XVString(K::kRangeImageTempExtension), tempPath))
        return false;
    const XVString tempDiffPath = XVFileSystem::replaceExtension(tempPath, K::kDiffExtension);
    // The scan box needs only the range and offset planes, so it is fitted while the file is
    // written, from the cells a reader of that file would decode.
    std::optional<Foundation::XVOrientedBoundingBox> fittedBox;
    struct BoxFit {
        tbb::task_group group;
        ~BoxFit() { group.wait(); }
    } boxFit;
    if (scanBox) {
        const Foundation::XVSphericalModel stored = SphericalScanHeader::modelFromStoredParameters(
            model.getAzimuthParameters(), model.getElevationParameters());
        if (stored.getColumnCount() == grid.columns && stored.getRowCount() == grid.rows) {
            // Isolated: while its parallel loops wait for their parts, the fit's thread takes
            // no tile deflate of the writer, which would hold the fit (and the stage) until
            // the writer's tiles run out.
            boxFit.group.run([&, stored] {
                tbb::this_task_arena::isolate([&] {
                    try {
                        RangeGrid cells;
                        cells.loadFromPlanes(stored, grid.precision, kRangeStep, planes.range.get(),
                                             planes.azimuth.get(), planes.elevation.get());
                        Foundation::XVOrientedBoundingBox box;
                        if (cells.getStatus() == Foundation::StatusSuccess &&
                            computeOrientedBoundingBoxFromRangeGrid(cells, box))
                            fittedBox = box;
                    } catch (...) {
                        fittedBox.reset();
                    }
                });
            });
        }
    }
    early.finish();
    const bool written =
        writer.write(tempPath, planes.colour.get(), planes.range.get(), planes.azimuth.get(), planes.elevation.get(),
                     intensity16.get(), planes.side.data(), planes.side.size(), &early);
    boxFit.group.wait();
    if (!written) {
        XVFileSystem::removeRegularFile(tempPath);
        XVFileSystem::removeRegularFile(tempDiffPath);
        return false;
    }
    if (!XVFileSystem::rename(tempDiffPath, finalDiffPath)) {
        XVFileSystem::removeRegularFile(tempPath);
        XVFileSystem::removeRegularFile(tempDiffPath);
        return false;
    }
    if (!XVFileSystem::rename(tempPath, finalPath)) {
        XVFileSystem::removeRegularFile(tempPath);
        XVFileSystem::removeRegularFile(finalDiffPath);
        return false;
    }

    planes.range.reset();
    planes.azimuth.reset();
    planes.elevation.reset();
    intensity16.reset();
    std::vector<DiffPoint>().swap(planes.side);

    previews.wait();
    if (cancelled(processor))
        return false;
    // A preview that cannot be written fails the generation: nothing it placed stays.
    const auto removePlaced = [&](bool withLlt) {
        XVFileSystem::removeRegularFile(finalPath);
        XVFileSystem::removeRegularFile(finalDiffPath);
        if (withLlt)
            XVFileSystem::removeRegularFile(lltPath);
        return false;
    };
    if (!previews.place(previews.llt, lltPath))
        return removePlaced(false);
    if (cancelled(processor))
        return false;
    if (progress)
        progress->incrementStageProgress(kPreviewProgressStep);
    if (!previews.place(previews.thumbnail, thumbnailPath))
        return removePlaced(true);
    if (cancelled(processor))
        return false;
    if (progress)
        progress->incrementStageProgress(kPreviewProgressStep);
    if (scanBox)
        *scanBox = fittedBox;
    return true;
}

} // namespace Velmora::Oravex::Data
