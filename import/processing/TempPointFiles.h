#pragma once
// The temporary point files (".temp05") that staging writes and the clean-up of the side files
// of the temporary folder. A temporary point file is a u64 record count N (1..2,000,000)
// followed by N records of the scan's point type, byte for byte, little-endian, nothing else.

#include <cstddef>
#include <cstdint>
#include <string>

namespace Velmora::Oravex::ImportExport::TempPointFiles {

// <tempFolder>/<scanName>_inter7_0<index>.temp05, the index in decimal without padding.
std::wstring tempPointFileName(const std::wstring& tempFolder, const std::wstring& scanName, std::size_t index);

// Writes the count and the records (a large file on several threads, see SpreadFileWrite). False
// when the file cannot be created or a write or the close fails; the partial file is then removed.
bool writeTempPointFile(const std::wstring& path, const void* records, std::uint64_t count, std::size_t recordSize);

// Removes the range-image side files (".temp03", ".xvc", ".diff", ".as3", ".temp014", ".md",
// case-sensitive) from the folder itself, not from its sub-folders. Failures are ignored.
void removeTempSideFiles(const std::wstring& tempFolder);

} // namespace Velmora::Oravex::ImportExport::TempPointFiles
