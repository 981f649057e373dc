#pragma once
// The scan summary of a structured scan rebuilt from its range image alone: a run that reuses
// an existing ".xvc" calls summarizeRangeImage on its own thread when no summary of an earlier
// run is left, before the index stage reads the summary back. Nothing is kept between calls.

#include <string>

#include "scanrecords/status/ImportStatusData.h"

namespace Velmora::Oravex::ImportExport {

// Fills from the range image at path: grid size and angle limits from its header; bound and
// point count from its points (measured pixels and side points farther than 1 mm from the
// scanner, as generation counts them; pointCount counts the measured pixels); the colour bit
// from its colour panorama and the intensity bit from its intensity plane, which every range
// image holds. Other fields stay. False, with `reason` in words, when the file cannot be read
// or holds no measured point.
bool summarizeRangeImage(const std::wstring& path, ImportStatusData& status, std::wstring& reason);

} // namespace Velmora::Oravex::ImportExport
