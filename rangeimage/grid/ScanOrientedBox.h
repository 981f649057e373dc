#pragma once
// The oriented bounding box of a structured scan, fitted from its range image: the scan
// processor calls computeScanOrientedBoundingBox once the ".xvc" file exists.

#include <string>

#include "platform/foundation/XVOrientedBoundingBox.h"
#include "rangeimage/grid/RangeGrid.h"

namespace Velmora::Oravex::Data {

// Loads the range image at path as a RangeGrid and fits the box. False when the file is
// missing, does not load, or has no valid cell; out is then unchanged.
bool computeScanOrientedBoundingBox(const std::wstring& path, Foundation::XVOrientedBoundingBox& out);

// Keeps, per 0.1 degree of azimuth, the valid cell farthest from the vertical axis, fits a
// rectangle around those footprints and spans the vertical extent of all valid cells.
// False, with out unchanged, when the grid has no valid cell.
bool computeOrientedBoundingBoxFromRangeGrid(const RangeGrid& grid, Foundation::XVOrientedBoundingBox& out);

} // namespace Velmora::Oravex::Data
