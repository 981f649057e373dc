#pragma once
// Range-image generation of a structured scan: the import stage's range-image step calls
// generateRangeImageFile once per scan, on its worker thread, with a source over the scan's
// staged points. It grids the points by direction, keeps the nearest point of each cell,
// collects the others as side points, and writes the ".xvc" (under ".xvc_temp" until it is
// complete), ".diff", ".llt" and ".thumbnail" files beside the output path.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/engine/panorama/PanoRangeProgress.h"
#include "platform/foundation/IXVStructuredDataSource.h"
#include "platform/foundation/XVBox.h"
#include "platform/foundation/XVOrientedBoundingBox.h"
#include "platform/foundation/XVSphericalModel.h"

namespace Velmora::Oravex::ImportExport {
class PointCloudProcessor;
}

namespace Velmora::Oravex::Data {

// Opens source (the caller closes it), clears bound and pointCount and fills them again:
// bound grows by every point farther than 1 mm from the origin, pointCount counts the cells
// that end up holding a measured point. Only the directory and base name of outputPath
// matter. True when every file was written and the range image renamed to ".xvc" and
// nothing was cancelled. A failure before the rename leaves no ".xvc"; a cancel or a
// preview failure after it leaves a valid ".xvc" but gives false. A compression error is
// thrown by the tile writer and not caught here.
// With scanBox given, the oriented box of the range image (computeScanOrientedBoundingBox of
// the written file) is fitted from the grid in memory while the file is written; it is left
// empty when the generation fails or the fit does (the caller may then measure the file).
bool generateRangeImageFile(Foundation::IXVStructuredDataSource& source, const Foundation::XVSphericalModel& model,
                            const std::wstring& outputPath, bool normalise, Foundation::XVBox& bound,
                            std::uint64_t& pointCount, ImportExport::PointCloudProcessor* processor,
                            Engine::PanoRangeProgress* progress,
                            std::optional<Foundation::XVOrientedBoundingBox>* scanBox = nullptr);

// Fills black pixels of an RGB image in place from their left and right, else their upper and
// lower, non-black neighbours (the mean of the two, per channel). Edge rows and columns stay.
// False when either size is 0.
bool fillBlackPixels(std::uint8_t* rgb, std::uint64_t columns, std::uint64_t rows);

} // namespace Velmora::Oravex::Data
