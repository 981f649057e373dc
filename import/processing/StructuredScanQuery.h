#pragma once
// How a processor asks whether a scan is gridded when its scan record does not say so. The
// registry of multi-scan files answers it (it knows the sub-scans of container files); until
// it installs its answer, a range-image input (".xvc", any case) counts as structured and
// nothing else does. Installed once at start-up, read from the worker thread.

#include <string>

namespace Velmora::Oravex::ImportExport {

using StructuredScanQuery = bool (*)(const std::wstring& scanName, const std::wstring& filePath);

// Installs the query (null restores the built-in answer).
void setStructuredScanQuery(StructuredScanQuery query);
bool isStructuredScan(const std::wstring& scanName, const std::wstring& filePath);

} // namespace Velmora::Oravex::ImportExport
