#pragma once
// Estimate of the number of data lines of a text scan file from its size and the mean length
// of its first lines; the text source announces it as its point count. Pure function of the
// file, safe on any thread.

#include <cstdint>
#include <string>

namespace Velmora::Oravex::ImportExport::ImportUtils {

// Samples at most 100 lines, each as a bounded line read of at most 255 stored characters
// (a longer line ends the sample's reading: every later line stores nothing), and gives
// trunc((file size / mean line length) * 0.95); 0 for a missing or empty file.
std::uint64_t estimateAsciiPointCount(const std::wstring& filePath);

} // namespace Velmora::Oravex::ImportExport::ImportUtils
