#include "rangeimage/grid/ScanOrientedBox.h"

#include <algorithm>
#include <array>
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

// A cell's direction is its column's reference azimuth plus its offset byte times the angle
// unit (as cellPoint builds it), so while its elevation's cosine is positive (the direction
// lies on its column's side of the axis) its bin is that of this angle, up to far less than
// the margin below that the rounding of cellPoint and atan2 can move it. Cells whose angle
// cannot be known so are always measured: a grid whose offsets span more than a small angle,
// and angles at the +-pi seam.
struct CellDirections {
    std::vector<double> columnAngle;
    std::vector<double> columnCosine;
    std::vector<double> columnSine;
    std::array<double, 256> offsetAngle{};
    bool usable = false;
};

constexpr double kAngleMargin = 1e-9;      // radians
constexpr double kLargestOffsetSpan = 0.5; // radians
// A cell is passed over only when its squared distance from the axis, widened by this
// relative amount, is still below that of every bin it can fall into: the rounding of x*x +
// y*y against hypot is a few units in 1e16.
constexpr double kDistanceMargin = 1e-12;

CellDirections cellDirections(const RangeGrid& grid)
{
    CellDirections directions;
    const std::vector<AngleEntry>& offsets = grid.getOffsetAngles();
    const std::vector<AngleEntry>& columns = grid.getColumnAngles();
    if (offsets.size() != 256 || columns.size() != grid.getColumns())
        return directions;
    for (std::size_t i = 0; i < 256; ++i)
        directions.offsetAngle[i] = std::atan2(offsets[i].sine, offsets[i].cosine);
    if (!(directions.offsetAngle[255] >= 0.0 && directions.offsetAngle[255] < kLargestOffsetSpan))
        return directions;
    directions.columnAngle.reserve(columns.size());
    directions.columnCosine.reserve(columns.size());
    directions.columnSine.reserve(columns.size());
    for (const AngleEntry& column : columns) {
        directions.columnAngle.push_back(std::atan2(column.sine, column.cosine));
        directions.columnCosine.push_back(column.cosine);
        directions.columnSine.push_back(column.sine);
    }
    directions.usable = true;
    return directions;
}

// True when the cell at p (column, offset byte) cannot beat any bin it can fall into, so
// measuring it would change nothing.
bool cannotRaiseBin(const XVVector3T<double>& p, std::uint64_t column, std::uint8_t azimuthOffset,
                    const CellDirections& directions, const std::vector<OrientationBin>& bins)
{
    if (!directions.usable || !(p.x * directions.columnCosine[column] + p.y * directions.columnSine[column] > 0.0))
        return false;
    const double angle = directions.columnAngle[column] + directions.offsetAngle[azimuthOffset];
    const double low = angle - kAngleMargin;
    const double high = angle + kAngleMargin;
    if (!(low > -std::numbers::pi && high < std::numbers::pi))
        return false;
    const int first = azimuthBin(low);
    const int last = azimuthBin(high);
    double lowest = bins[std::size_t(first)].key;
    for (int b = first + 1; b <= last; ++b)
        lowest = std::min(lowest, bins[std::size_t(b)].key);
    return (p.x * p.x + p.y * p.y) * (1.0 + kDistanceMargin) < lowest * lowest;
}

} // namespace

bool computeOrientedBoundingBoxFromRangeGrid(const RangeGrid& grid, Foundation::XVOrientedBoundingBox& out)
{
    // The cells are measured in runs of whole columns on the workers, each run into bins of
    // its own; a bin takes the farther cell and of two as far the one first in cell order, in
    // a run and when the runs' bins are merged, so every bin keeps the first cell of the
    // farthest distance from the axis, as a walk over all cells in order would, whatever
    // order the cells are met in. A run holds every cell of its columns, so after a bin's
    // first rows most cells cannot beat it.
    const std::uint64_t cellCount = grid.getCellCount();
    const std::uint64_t columns = grid.getColumns();
    const std::uint64_t rows = columns > 0 ? cellCount / columns : 0;
    const std::uint64_t runs = std::max<std::uint64_t>(
        1, std::min<std::uint64_t>({kMaximumRuns, cellCount / kCellsPerRun, std::max<std::uint64_t>(columns, 1)}));
    std::vector<RunResult> results(runs);
    const CellDirections directions = cellDirections(grid);
    tbb::parallel_for(tbb::blocked_range<std::uint64_t>(0, runs, 1), [&](const tbb::blocked_range<std::uint64_t>& r) {
        for (std::uint64_t run = r.begin(); run != r.end(); ++run) {
            RunResult& result = results[run];
            result.bins.resize(kAzimuthBins);
            const std::uint64_t firstColumn = columns * run / runs;
            const std::uint64_t lastColumn = columns * (run + 1) / runs;
            // The middle row first: a scanner's horizon mostly holds the cells farthest from
            // the axis, so the rows above and below it can then mostly be passed over.
            const std::uint64_t middle = rows / 2;
            for (std::uint64_t k = 0; k < rows; ++k) {
                const std::uint64_t row = k == 0 ? middle : (k <= middle ? k - 1 : k);
                for (std::uint64_t column = firstColumn; column < lastColumn; ++column) {
                    const std::uint64_t i = row * columns + column;
                    const RangeGrid::Cell& cell = grid.getCell(i);
                    if (!(cell.range > RangeImageConstants::kOriginTolerance))
                        continue;
                    const XVVector3T<double> p = grid.cellPoint(i);
                    result.anyValid = true;
                    result.highest = std::max(result.highest, p.z);
                    result.lowest = std::min(result.lowest, p.z);
                    // Most cells are nearer the axis than the farthest one already kept in
                    // their bin: they are passed over without their angle.
                    if (cannotRaiseBin(p, column, cell.azimuthOffset, directions, result.bins))
                        continue;
                    const XVVector3T<double> q = Foundation::XVMath::cartesianToPolar(p);
                    OrientationBin& bin = result.bins[std::size_t(azimuthBin(q.x))];
                    if (q.y > bin.key || (q.y == bin.key && q.y > 0.0 && i < bin.cell)) {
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
