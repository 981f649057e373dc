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
};

// Cells measured by one worker at a time, and the most runs a grid is cut into.
constexpr std::uint64_t kCellsPerRun = 65536;
constexpr std::uint64_t kMaximumRuns = 256;

struct RunResult {
    std::vector<OrientationBin> bins;
    double highest = -DBL_MAX;
    double lowest = DBL_MAX;
    bool anyValid = false;
};

} // namespace

bool computeOrientedBoundingBoxFromRangeGrid(const RangeGrid& grid, Foundation::XVOrientedBoundingBox& out)
{
    // The cells are measured in runs on the workers, each run into bins of its own; the runs'
    // bins are then merged in cell order with the same strict comparison, so every bin keeps
    // the first cell of the highest elevation, as a walk over all cells in order would.
    const std::uint64_t cellCount = grid.getCellCount();
    const std::uint64_t runs =
        std::max<std::uint64_t>(1, std::min<std::uint64_t>(kMaximumRuns, cellCount / kCellsPerRun));
    std::vector<RunResult> results(runs);
    tbb::parallel_for(tbb::blocked_range<std::uint64_t>(0, runs, 1), [&](const tbb::blocked_range<std::uint64_t>& r) {
        for (std::uint64_t run = r.begin(); run != r.end(); ++run) {
            RunResult& result = results[run];
            result.bins.resize(kAzimuthBins);
            const std::uint64_t first = cellCount * run / runs;
            const std::uint64_t last = cellCount * (run + 1) / runs;
            for (std::uint64_t i = first; i < last; ++i) {
                if (!(grid.getCell(i).range > RangeImageConstants::kOriginTolerance))
                    continue;
                const XVVector3T<double> p = grid.cellPoint(i);
                result.anyValid = true;
                result.highest = std::max(result.highest, p.z);
                result.lowest = std::min(result.lowest, p.z);
                const XVVector3T<double> q = Foundation::XVMath::cartesianToPolar(p);
                const double binValue = (q.x + std::numbers::pi) * kDegreesPerRadian / kBinWidthDegrees;
                const int bin = std::clamp(int(binValue), 0, kAzimuthBins - 1);
                if (q.y > result.bins[bin].key) {
                    result.bins[bin].point = p;
                    result.bins[bin].key = q.y;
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
            if (result.bins[bin].key > bins[bin].key)
                bins[bin] = result.bins[bin];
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
