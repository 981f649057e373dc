#include "rangeimage/generation/RangeImageGeneration.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <exception>
#include <new>
#include <vector>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/task_group.h>

#include "scanrecords/PointCloudProcessor.h"
#include "platform/filesystem/XVFileSystem.h"
#include "rangeimage/RangeImageConstants.h"
#include "rangeimage/grid/GridLimits.h"
#include "rangeimage/preview/RangeImagePreviews.h"
#include "rangeimage/reader/SphericalScanPixels.h"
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

struct Planes {
    std::vector<std::uint32_t> range;
    std::vector<std::uint8_t> azimuth;
    std::vector<std::uint8_t> elevation;
    std::vector<std::uint8_t> colour;
    std::vector<float> intensity;
    std::vector<DiffPoint> side;
    std::vector<float> sideIntensity;
};

constexpr std::size_t kRecordBlockSize = 65536;
constexpr std::size_t kRecordGrain = 4096;
constexpr std::uint64_t kOutsideGrid = ~std::uint64_t{0};

// One block of source records and what locateRecord works out for each.
struct RecordBlock {
    std::vector<Foundation::XVVector3T<double>> position =
        std::vector<Foundation::XVVector3T<double>>(kRecordBlockSize);
    std::vector<Foundation::XVVector4T<unsigned char>> colour =
        std::vector<Foundation::XVVector4T<unsigned char>>(kRecordBlockSize);
    std::vector<float> intensity = std::vector<float>(kRecordBlockSize);
    // The source's angles in, the point's own direction out (when it has one).
    std::vector<double> azimuth = std::vector<double>(kRecordBlockSize);
    std::vector<double> elevation = std::vector<double>(kRecordBlockSize);
    std::vector<std::uint32_t> range = std::vector<std::uint32_t>(kRecordBlockSize);
    // The grid cell (row-major), or kOutsideGrid.
    std::vector<std::uint64_t> cell = std::vector<std::uint64_t>(kRecordBlockSize);
    std::vector<std::uint8_t> azimuthOffset = std::vector<std::uint8_t>(kRecordBlockSize);
    std::vector<std::uint8_t> elevationOffset = std::vector<std::uint8_t>(kRecordBlockSize);
    // Farther than kMinimumRange with a finite distance: the point grows the bound.
    std::vector<std::uint8_t> measured = std::vector<std::uint8_t>(kRecordBlockSize);
};

// Range steps, direction, cell and offsets of record i; touches only record i.
void locateRecord(RecordBlock& block, std::size_t i, const GridConstants& grid)
{
    const Foundation::XVVector3T<double>& p = block.position[i];
    const double d = std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
    std::uint32_t r = 0;
    double azimuth = block.azimuth[i];
    double elevation = block.elevation[i];
    block.measured[i] = 0;
    if (d > kMinimumRange && std::isfinite(d)) {
        block.measured[i] = 1;
        r = rangeSteps(d);
        azimuth = std::atan2(p.y / d, p.x / d);
        elevation = std::asin(std::clamp(p.z / d, -1.0, 1.0));
    }
    block.range[i] = r;
    // Floor, not truncation: a direction just outside the start edge is outside the grid.
    // NaN angles fail both comparisons and go to the side list as well.
    const double fc = std::floor((azimuth - grid.azimuthStart) / grid.azimuthIncrement);
    const double fr = std::floor((elevation - grid.elevationStart) / grid.elevationIncrement);
    if (!(fc >= 0.0 && fc < double(grid.columns)) || !(fr >= 0.0 && fr < double(grid.rows))) {
        block.cell[i] = kOutsideGrid;
        return;
    }
    const auto column = std::uint64_t(fc);
    const auto row = std::uint64_t(fr);
    block.cell[i] = row * grid.columns + column;
    block.azimuthOffset[i] = angleOffset(azimuth, grid.referenceAzimuth(column), grid.precision);
    block.elevationOffset[i] = angleOffset(elevation, grid.referenceElevation(row), grid.precision);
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

    template <typename Write>
    void start(const XVString& folder, const XVString& stem, const wchar_t* tempExtension, Write write, Job& job)
    {
        job.created = XVFileSystem::createUniqueFile(folder, stem, XVString(tempExtension), job.temp);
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

void scaleIntensities(Planes& planes, bool normalise, float minimum, float maximum)
{
    // No measured point: nothing to scale against.
    if (!(maximum >= minimum))
        return;
    const double range = double(maximum) - double(minimum);
    if (normalise && range != 0.0) {
        for (float& v : planes.intensity)
            v = v < minimum ? 0.0f : float((double(v) - minimum) / range);
        for (float& v : planes.sideIntensity)
            v = float((double(v) - minimum) / range);
        return;
    }
    if (maximum > 1.0f) {
        const float factor = maximum > 255.0f ? 1.5259022e-5f : 0.003921569f;
        for (float& v : planes.intensity)
            v *= factor;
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
                            Engine::PanoRangeProgress* progress)
{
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
        planes.range.assign(cells, 0);
        planes.azimuth.assign(cells, 0);
        planes.elevation.assign(cells, 0);
        planes.colour.assign(cells * 3, 0);
        planes.intensity.assign(cells, 0.0f);
        const auto reserve = std::uint64_t(kSideReserveFraction * double(cells));
        planes.side.reserve(reserve);
        planes.sideIntensity.reserve(reserve);
    } catch (const std::bad_alloc&) {
        return false;
    }

    // Extremes of the measured points only: records without a return carry a made-up 0.
    float minimum = FLT_MAX;
    float maximum = -FLT_MAX;
    std::uint64_t stores = 0;

    // The source is read block by block on this thread; the direction, range and cell of each
    // record of a block are worked out on the workers, then the records take their cells here
    // in source order, so every cell and the side list end as with one record at a time.
    RecordBlock blocks[2];
    Foundation::XVVector4T<unsigned char> c;
    float intensity = 0.0f;

    auto store = [&](std::uint64_t index, std::uint32_t r, std::uint8_t azimuthOffset, std::uint8_t elevationOffset) {
        planes.range[index] = r;
        planes.azimuth[index] = azimuthOffset;
        planes.elevation[index] = elevationOffset;
        planes.colour[index * 3 + 0] = c.x;
        planes.colour[index * 3 + 1] = c.y;
        planes.colour[index * 3 + 2] = c.z;
        planes.intensity[index] = intensity;
        ++stores;
        if (progress && stores % kProgressInterval == 0)
            progress->setStageProgress(std::min(double(stores) / double(expected), kProgressCap));
    };

    // Reads the next block of records; false in more once the source has none left.
    bool more = true;
    const auto readBlock = [&](RecordBlock& into) {
        std::size_t count = 0;
        while (count < kRecordBlockSize && (more = source.advancePoint())) {
            Foundation::XVVector2T<float> azEl;
            source.getPosition(into.position[count]);
            source.getColor(into.colour[count]);
            source.getIntensity(into.intensity[count]);
            source.getAzEl(azEl);
            into.azimuth[count] = azEl.x;
            into.elevation[count] = azEl.y;
            ++count;
        }
        return count;
    };
    // While the records of one block take their cells, the next block is read on a worker
    // (the source is used by one thread at a time); whatever way the pass ends, that read has
    // finished first.
    std::size_t next = 0;
    std::exception_ptr readFailure;
    struct Reader {
        tbb::task_group group;
        ~Reader() { group.wait(); }
    } reader;
    std::size_t n = readBlock(blocks[0]);
    int current = 0;
    while (n > 0) {
        RecordBlock& block = blocks[current];
        tbb::parallel_for(tbb::blocked_range<std::size_t>(0, n, kRecordGrain),
                          [&](const tbb::blocked_range<std::size_t>& range) {
                              for (std::size_t i = range.begin(); i != range.end(); ++i)
                                  locateRecord(block, i, grid);
                          });
        next = 0;
        if (more) {
            reader.group.run([&, target = &blocks[1 - current]] {
                try {
                    next = readBlock(*target);
                } catch (...) {
                    readFailure = std::current_exception();
                }
            });
        }
        // The cancel is polled once per record, as the records take their cells.
        for (std::size_t i = 0; i < n; ++i) {
            if (cancelled(processor))
                return false;
            const Foundation::XVVector3T<double>& p = block.position[i];
            c = block.colour[i];
            intensity = block.intensity[i];
            const std::uint32_t r = block.range[i];
            if (block.measured[i])
                bound.updateBounds(p);
            if (r != 0 && std::isfinite(intensity)) {
                minimum = std::min(minimum, intensity);
                maximum = std::max(maximum, intensity);
            }
            const std::uint64_t index = block.cell[i];
            if (index == kOutsideGrid) {
                planes.side.push_back(makeDiffPoint(p, c));
                planes.sideIntensity.push_back(intensity);
                continue;
            }
            const std::uint32_t e = planes.range[index];
            if (r != 0 && e != 0) {
                if (e < r) {
                    planes.side.push_back(makeDiffPoint(p, c));
                    planes.sideIntensity.push_back(intensity);
                    continue;
                }
                // The nearer (or equally near, later) point takes the cell; the old one is
                // rebuilt from what the cell stored.
                const std::uint64_t column = index % grid.columns;
                const std::uint64_t row = index / grid.columns;
                const double az = grid.referenceAzimuth(column) + planes.azimuth[index] * grid.precision;
                const double el = grid.referenceElevation(row) + planes.elevation[index] * grid.precision;
                const double range = double(e) * kRangeStep;
                DiffPoint old;
                old.x = range * std::cos(el) * std::cos(az);
                old.y = range * std::cos(el) * std::sin(az);
                old.z = range * std::sin(el);
                old.color = {planes.colour[index * 3], planes.colour[index * 3 + 1], planes.colour[index * 3 + 2], 0};
                planes.side.push_back(old);
                planes.sideIntensity.push_back(planes.intensity[index]);
                store(index, r, block.azimuthOffset[i], block.elevationOffset[i]);
            } else if (e == 0) {
                if (r != 0)
                    ++pointCount;
                store(index, r, block.azimuthOffset[i], block.elevationOffset[i]);
            }
            // A record without a return never displaces a measured point.
        }
        reader.group.wait();
        if (readFailure)
            std::rethrow_exception(readFailure);
        n = next;
        current = 1 - current;
    }
    if (source.errorCode != Foundation::IXVUserDataSource::ErrorNone)
        return false;

    scaleIntensities(planes, normalise, minimum, maximum);

    const XVString output(outputPath.c_str());
    const XVString thumbnailPath = XVFileSystem::replaceExtension(output, K::kThumbnailExtension);
    const XVString lltPath = XVFileSystem::replaceExtension(output, K::kLltExtension);
    const XVString finalPath = XVFileSystem::replaceExtension(output, K::kRangeImageExtension);
    const XVString finalDiffPath = XVFileSystem::replaceExtension(output, K::kDiffExtension);
    const XVString folder = XVFileSystem::parentPath(output);
    const XVString stem = XVFileSystem::basename(output);

    SphericalScanWriter writer(model, kRangeStep);
    fillBlackPixels(planes.colour.data(), grid.columns, grid.rows);
    if (cancelled(processor))
        return false;

    std::vector<std::uint16_t> intensity16;
    try {
        intensity16.resize(cells);
    } catch (const std::bad_alloc&) {
        return false;
    }
    for (std::uint64_t i = 0; i < cells; ++i)
        intensity16[i] = scaledUnit<std::uint16_t>(planes.intensity[i], 65535.0);
    std::vector<float>().swap(planes.intensity);
    for (std::size_t i = 0; i < planes.side.size(); ++i)
        planes.side[i].color.w = scaledUnit<std::uint8_t>(planes.sideIntensity[i], 255.0);
    std::vector<float>().swap(planes.sideIntensity);

    // The previews need only the filled colour: they are drawn into files of their own on the
    // workers while the range image is written, and placed after it, in the same order.
    PreviewFiles previews;
    previews.start(
        folder, stem, K::kLltTempExtension,
        [&](const XVString& path) { return writeLltImage(model, planes.colour.data(), path); }, previews.llt);
    previews.start(
        folder, stem, K::kThumbnailTempExtension,
        [&](const XVString& path) { return writeThumbnail(model, planes.colour.data(), path); }, previews.thumbnail);

    // The image and its side file are written under names of this run's own (exclusively
    // created, with a random part); renaming them into place is the only step another run can
    // meet, so a final file is always one whole generation.
    XVString tempPath;
    if (!XVFileSystem::createUniqueFile(folder, stem, XVString(K::kRangeImageTempExtension), tempPath))
        return false;
    const XVString tempDiffPath = XVFileSystem::replaceExtension(tempPath, K::kDiffExtension);
    if (!writer.write(tempPath, planes.colour.data(), planes.range.data(), planes.azimuth.data(),
                      planes.elevation.data(), intensity16.data(), planes.side.data(), planes.side.size())) {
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

    std::vector<std::uint32_t>().swap(planes.range);
    std::vector<std::uint8_t>().swap(planes.azimuth);
    std::vector<std::uint8_t>().swap(planes.elevation);
    std::vector<std::uint16_t>().swap(intensity16);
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
    return true;
}

} // namespace Velmora::Oravex::Data
