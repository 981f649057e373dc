#include "rangeimage/grid/ScanOrientedBox.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <numbers>
#include <vector>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include "platform/filesystem/XVFileSystem.h"
#include "platform/foundation/XVMath.h"
#include "rangeimage/RangeImageConstants.h"

namespace Velmora::Oravex::Data {

namespace {

using Foundation::XVVector2T;
using Foundation::XVVector3T;

constexpr int kAzimuthBins = 3600;
constexpr double kDegreesPerRadian = 57.29577951308232;
constexpr double kBinWidthDegrees = 0.1;

struct OrientationBin {
    XVVector3T<double> point;
    double key = 0.0;
    std::uint64_t cell = ~std::uint64_t{0}; // the kept cell's index, none while key is 0
};

// Cells measured by one worker at a time (about), and the most runs a grid is cut into.
constexpr std::uint64_t kCellsPerRun = 65536;
constexpr std::uint64_t kMaximumRuns = 256;

struct RunResult {
    std::vector<OrientationBin> bins;
    double highest = -DBL_MAX;
    double lowest = DBL_MAX;
    bool anyValid = false;
};

int azimuthBin(double azimuth)
{
    const double binValue = (azimuth + std::numbers::pi) * kDegreesPerRadian / kBinWidthDegrees;
    return std::clamp(int(binValue), 0, kAzimuthBins - 1);
}

// The bins a column's cells can fall into. A cell's direction is its column's reference
// azimuth plus an offset of 0 to 255 angle units (as cellPoint builds it), so while its
// elevation's cosine is positive its bin lies between those of the column's two edges. The
// edges are widened by far more than the rounding of cellPoint and atan2 can move a
// direction; a column whose span is not small or that meets the +-pi seam has no bins here
// and its cells are always measured.
struct ColumnBins {
    int first = 0;
    int last = -1;
    double cosine = 0.0;
    double sine = 0.0;
};

constexpr double kEdgeMargin = 1e-9;       // radians
constexpr double kLargestOffsetSpan = 0.5; // radians
// A cell is passed over only when its squared distance from the axis, widened by this
// relative amount, is still below that of every bin it can fall into: the rounding of x*x +
// y*y against hypot is a few units in 1e16.
constexpr double kDistanceMargin = 1e-12;

std::vector<ColumnBins> columnBins(const RangeGrid& grid)
{
    std::vector<ColumnBins> bins(grid.getColumns());
    const std::vector<AngleEntry>& offsets = grid.getOffsetAngles();
    if (offsets.size() != 256)
        return bins;
    const double span = std::atan2(offsets[255].sine, offsets[255].cosine);
    if (!(span >= 0.0 && span < kLargestOffsetSpan))
        return bins;
    const std::vector<AngleEntry>& columns = grid.getColumnAngles();
    for (std::size_t c = 0; c < bins.size() && c < columns.size(); ++c) {
        const double low = std::atan2(columns[c].sine, columns[c].cosine) - kEdgeMargin;
        const double high = low + span + 2.0 * kEdgeMargin;
        if (!(low > -std::numbers::pi && high < std::numbers::pi))
            continue;
        bins[c] = {azimuthBin(low), azimuthBin(high), columns[c].cosine, columns[c].sine};
    }
    return bins;
}

// True when the cell at p, in a column with the given bins, cannot beat any bin it can fall
// into, so measuring it would change nothing.
bool cannotRaiseBin(const XVVector3T<double>& p, const ColumnBins& column, const std::vector<OrientationBin>& bins)
{
    if (column.first > column.last || !(p.x * column.cosine + p.y * column.sine > 0.0))
        return false;
    double lowest = bins[std::size_t(column.first)].key;
    for (int b = column.first + 1; b <= column.last; ++b)
        lowest = std::min(lowest, bins[std::size_t(b)].key);
    return (p.x * p.x + p.y * p.y) * (1.0 + kDistanceMargin) < lowest * lowest;
}

} // namespace

bool computeOrientedBoundingBoxFromRangeGrid(const RangeGrid& grid, Foundation::XVOrientedBoundingBox& out)
{
    // The cells are measured in runs of whole columns on the workers, each run into bins of
    // its own, row by row; the runs' bins are then merged, a bin taking the farther cell and of
    // two as far the one first in cell order, so every bin keeps the first cell of the
    // farthest distance from the axis, as a walk over all cells in order would. A run holds
    // every cell of its columns, so after a bin's first rows most cells cannot beat it.
    const std::uint64_t cellCount = grid.getCellCount();
    const std::uint64_t columns = grid.getColumns();
    const std::uint64_t rows = columns > 0 ? cellCount / columns : 0;
    const std::uint64_t runs = std::max<std::uint64_t>(
        1, std::min<std::uint64_t>({kMaximumRuns, cellCount / kCellsPerRun, std::max<std::uint64_t>(columns, 1)}));
    std::vector<RunResult> results(runs);
    const std::vector<ColumnBins> columnRanges = columnBins(grid);
    tbb::parallel_for(tbb::blocked_range<std::uint64_t>(0, runs, 1), [&](const tbb::blocked_range<std::uint64_t>& r) {
        for (std::uint64_t run = r.begin(); run != r.end(); ++run) {
            RunResult& result = results[run];
            result.bins.resize(kAzimuthBins);
            const std::uint64_t firstColumn = columns * run / runs;
            const std::uint64_t lastColumn = columns * (run + 1) / runs;
            for (std::uint64_t row = 0; row < rows; ++row) {
                for (std::uint64_t column = firstColumn; column < lastColumn; ++column) {
                    const std::uint64_t i = row * columns + column;
                    if (!(grid.getCell(i).range > RangeImageConstants::kOriginTolerance))
                        continue;
                    const XVVector3T<double> p = grid.cellPoint(i);
                    result.anyValid = true;
                    result.highest = std::max(result.highest, p.z);
                    result.lowest = std::min(result.lowest, p.z);
                    // Most cells are nearer the axis than the farthest one already kept in
                    // their bin: they are passed over without their angle.
                    if (cannotRaiseBin(p, columnRanges[column], result.bins))
                        continue;
                    const XVVector3T<double> q = Foundation::XVMath::cartesianToPolar(p);
                    OrientationBin& bin = result.bins[std::size_t(azimuthBin(q.x))];
                    if (q.y > bin.key) {
                        bin.point = p;
                        bin.key = q.y;
                        bin.cell = i;
                    }
                }
            }
        }
    });

    std::vector<OrientationBin> bins(kAzimuthBins);
    double highest = -DBL_MAX;
    double lowest = DBL_MAX;
    bool anyValid = false;
    for (const RunResult& result : results) {
        if (!result.anyValid)
            continue;
        anyValid = true;
        highest = std::max(highest, result.highest);
        lowest = std::min(lowest, result.lowest);
        for (int bin = 0; bin < kAzimuthBins; ++bin) {
            const OrientationBin& candidate = result.bins[bin];
            OrientationBin& kept = bins[bin];
            if (candidate.key > kept.key ||
                (candidate.key == kept.key && candidate.key > 0.0 && candidate.cell < kept.cell))
                kept = candidate;
        }
    }
    // With no valid cell there is nothing to fit, and the z extent would be -inf.
    if (!anyValid)
        return false;

    std::vector<XVVector2T<double>> footprint;
    footprint.reserve(kAzimuthBins);
    for (const OrientationBin& b : bins)
        if (b.point.lengthSquared() > RangeImageConstants::kOriginTolerance)
            footprint.push_back({b.point.x, b.point.y});

    Foundation::XVOrientedBoundingBox2d rectangle;
    if (!rectangle.tightFitFromRange(footprint))
        return false;

    const XVVector2T<double> centre = rectangle.getCenter();
    const XVVector2T<double> size = rectangle.getSize();
    const XVVector2T<double> xAxis = rectangle.getXAxis();
    const XVVector2T<double> yAxis = rectangle.getYAxis();
    Foundation::XVTransform transform;
    transform.setTranslation({centre.x, centre.y, (highest + lowest) / 2.0});
    transform.setRotation(Foundation::XVRotationMatrix::createFromVectors({xAxis.x, xAxis.y, 0.0},
                                                                          {yAxis.x, yAxis.y, 0.0}, {0.0, 0.0, 1.0}));
    out = Foundation::XVOrientedBoundingBox(transform, {size.x, size.y, highest - lowest});
    return true;
}

bool computeScanOrientedBoundingBox(const std::wstring& path, Foundation::XVOrientedBoundingBox& out)
{
    if (!Foundation::XVFileSystem::exists(Foundation::XVString(path.c_str())))
        return false;
    RangeGrid grid(path);
    grid.load(path);
    if (grid.getStatus() != Foundation::StatusSuccess)
        return false;
    return computeOrientedBoundingBoxFromRangeGrid(grid, out);
}

} // namespace Velmora::Oravex::Data
