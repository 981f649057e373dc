#include "rangeimage/grid/ScanOrientedBox.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <numbers>
#include <vector>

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

} // namespace

bool computeOrientedBoundingBoxFromRangeGrid(const RangeGrid& grid, Foundation::XVOrientedBoundingBox& out)
{
    std::vector<OrientationBin> bins(kAzimuthBins);
    double highest = -DBL_MAX;
    double lowest = DBL_MAX;
    bool anyValid = false;

    RangeGrid::Iterator it = grid.begin();
    while (grid.nextValidCell(it)) {
        const XVVector3T<double>& p = it.point;
        anyValid = true;
        highest = std::max(highest, p.z);
        lowest = std::min(lowest, p.z);
        const XVVector3T<double> q = Foundation::XVMath::cartesianToPolar(p);
        const double binValue = (q.x + std::numbers::pi) * kDegreesPerRadian / kBinWidthDegrees;
        const int bin = std::clamp(int(binValue), 0, kAzimuthBins - 1);
        if (q.y > bins[bin].key) {
            bins[bin].point = p;
            bins[bin].key = q.y;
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
