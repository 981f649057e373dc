/*
 * Walks a range image twice, first its grid tile by tile and then its side points, growing one
 * bounding box and counting measured pixels on the way. The header supplies the grid size and
 * angle limits without any walk. The status is written only after the last check that can fail, so
 * a false return leaves the caller's record as it was and puts the cause in the reason text.
 */
#include "conversion/RangeImageSummary.h"

#include <cmath>
#include <cstdint>

#include "platform/foundation/XVBox.h"
#include "platform/foundation/XVScanFormat.h"
#include "rangeimage/reader/OptimizedEmitter.h"
#include "rangeimage/reader/SphericalScanReader.h"

namespace Velmora::Oravex::ImportExport {

namespace {

// Generation leaves points within this distance of the scanner (metres) out of the bound.
constexpr double MinimumMeasuredRange = 0.001;
// Tiles kept decompressed: the walk visits each tile once.
constexpr std::uint64_t SummaryTileCache = 4;

// A NaN or infinite coordinate makes the distance non-finite and fails here, so it can't spoil the
// box. The limit itself is excluded: a distance of exactly 0.001 is not measured.
bool isMeasured(double x, double y, double z)
{
    const double d = std::sqrt(x * x + y * y + z * z);
    return std::isfinite(d) && d > MinimumMeasuredRange;
}

} // namespace

bool summarizeRangeImage(const std::wstring& path, ImportStatusData& status, std::wstring& reason)
{
    Data::SphericalScanReader reader(Foundation::XVString(path), SummaryTileCache, false);
    if (!reader.isValid()) {
        reason = L"the range image " + path + L" cannot be read";
        return false;
    }
    const std::uint64_t columns = reader.columnCount();
    const std::uint64_t rows = reader.rowCount();

    Foundation::XVBox bound;
    bound.clear();
    std::uint64_t measured = 0;
    Data::OptimizedEmitter emitter(reader);
    const Data::OptimizedEmitter::PixelFunction onPixel = [&](const Data::SphericalScanReader::RawPixel& pixel,
                                                              std::uint64_t column, std::uint64_t row) {
        // Pixels past the grid's edges only fill their tile.
        if (column >= columns || row >= rows || !isMeasured(pixel.x, pixel.y, pixel.z))
            return;
        bound.updateBounds(Foundation::XVVector3T<double>(pixel.x, pixel.y, pixel.z));
        ++measured;
    };
    // One call a tile: bounded by the tile count of the header.
    while (emitter.emitNextTile(onPixel)) {
    }
    // Side points widen the box but are not counted: 10 measured pixels and 3 side points give a
    // point count of 10. Side points alone therefore still end in the failure below.
    const std::uint64_t sideCount = reader.getDiffPointCount();
    for (std::uint64_t i = 0; i < sideCount; ++i) {
        const Data::DiffPoint side = reader.getDiffPoint(i);
        if (isMeasured(side.x, side.y, side.z))
            bound.updateBounds(Foundation::XVVector3T<double>(side.x, side.y, side.z));
    }
    if (measured == 0) {
        reason = L"the range image " + path + L" holds no measured point";
        return false;
    }

    const auto azimuth = reader.model.getAzimuthParameters();
    const auto elevation = reader.model.getElevationParameters();
    status.gridWidth = static_cast<std::int32_t>(columns);
    status.gridHeight = static_cast<std::int32_t>(rows);
    // Both pairs hold the maximum first and the minimum second.
    status.azimuthMax = azimuth.first;
    status.azimuthMin = azimuth.second;
    status.elevationMax = elevation.first;
    status.elevationMin = elevation.second;
    status.bound = bound;
    status.pointCount = measured;
    status.scanFormat.set(Foundation::XVScanFormat::Color, reader.getColorBlockSize() > 0);
    status.scanFormat.set(Foundation::XVScanFormat::Intensity, true);
    return true;
}

} // namespace Velmora::Oravex::ImportExport
