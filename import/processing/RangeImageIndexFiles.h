#pragma once
// The two index files that the range-image stage writes beside a structured scan's range image
// and reads back, and that the index stage reads later:
// - the scan summary "<scan>_inter18_0.temp16", 155 bytes, little-endian: u8 intensity flag,
//   f32 min and max intensity, the 48 bytes of the bound, u64 point count, i32 grid width and
//   height, f64 azimuth max/min and elevation max/min, 3 x f64 translation, 3 x f64 rotation,
//   u8 colour flag, u8 intensity flag;
// - the temporary-file list "<scan>_inter29_0.temp27", UTF-8 text: the number of entries, then
//   one path per line.

#include <string>
#include <vector>

#include "scanrecords/status/ImportStatusData.h"

namespace Velmora::Oravex::ImportExport::RangeImageIndexFiles {

// <outputFolder><separator><scanName>_inter18_0.temp16
std::wstring scanSummaryFileName(const std::wstring& outputFolder, const std::wstring& scanName);
// <outputFolder><separator><scanName>_inter29_0.temp27
std::wstring tempFileListName(const std::wstring& outputFolder, const std::wstring& scanName);

// True when the file was created and written completely.
bool writeScanSummary(const std::wstring& path, const ImportStatusData& status);
// Reads the fields in file order into the record; a short file leaves the fields before its
// end read. True only for a complete summary. Byte 0 becomes normalizeIntensity, the two last
// bytes set or clear the colour and intensity bits of scanFormat.
bool readScanSummary(const std::wstring& path, ImportStatusData& status);

// True when the list was written completely.
bool writeTempFileList(const std::wstring& path, const std::vector<std::wstring>& files);
// Replaces files with the entries of the list: as many lines as the leading count says, each
// read whole, fewer when the file ends first. A missing file or a count that is no positive
// number gives no entries.
void readTempFileList(const std::wstring& path, std::vector<std::wstring>& files);

// Writes both files into folder under names of this run's own (created exclusively) and renames
// them into place, so a reader never meets half a file and two runs never write one file. True
// when both were written and placed; on failure nothing of this call stays.
bool placeIndexFiles(const std::wstring& folder, const std::wstring& scanName, const ImportStatusData& status);

// Removes a scan's range image "<scanName>.xvc" with its ".diff", ".llt" and ".thumbnail" files
// and the two index files from the output folder; for a scan that must not keep them.
void removeRangeImageOutputs(const std::wstring& outputFolder, const std::wstring& scanName);

} // namespace Velmora::Oravex::ImportExport::RangeImageIndexFiles
