#pragma once
// Reader of the two range-image index files that the import stage leaves beside a structured
// scan's output file: "<base>_inter29_0.temp27" (UTF-8 text: the number of staged point files,
// then one path per line) and "<base>_inter18_0.temp16" (155 bytes of the scan's status
// fields). The index stage reads them back into the scan's status record before indexing.

#include <cstdint>
#include <string>
#include <vector>

#include "scanrecords/status/ImportStatusData.h"

namespace Velmora::Oravex::ImportExport {

// Paths of the two index files that belong to an output file path.
std::wstring getRangeImageSummaryPath(const std::wstring& outputPath);
std::wstring getRangeImageFileListPath(const std::wstring& outputPath);

// Reads both files of outputPath: the count line into count, the non-empty path lines into
// names, the summary into status (intensity settings, bounds, point count, grid, angles,
// translation, rotation, colour and intensity bits of scanFormat). False when a file is
// missing, the count is 0 or not a number, a line is longer than 2,047 characters, or the
// summary is short; fields read before a failure stay in status.
bool readRangeImageTempFile(const std::wstring& outputPath, std::uint64_t& count, std::vector<std::wstring>& names,
                            ImportStatusData& status);

} // namespace Velmora::Oravex::ImportExport
