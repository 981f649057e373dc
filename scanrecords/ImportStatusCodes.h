#pragma once
// The code tables of the import pipeline: the XVCode values it stores for a scan or returns,
// and the data-source results (IXVUserDataSource::ErrorCode), each with its name and meaning.
// Hosts use the names to report a scan's outcome; tables are constant and safe on any thread.

#include <cstdint>
#include <span>
#include <string_view>

#include "platform/foundation/IXVUserDataSource.h"
#include "platform/foundation/XVCode.h"

namespace Velmora::Oravex::ImportExport {

struct StatusCodeInfo {
    Foundation::XVCode code;
    std::wstring_view name;    // e.g. L"StatusImportFailed"
    std::wstring_view meaning; // one line for a user
    bool storedForScan;        // false for codes that are only ever results
};

struct ErrorCodeInfo {
    Foundation::IXVUserDataSource::ErrorCode code;
    std::wstring_view name; // e.g. L"ErrorNoPoints"
    std::wstring_view meaning;
};

// Every status code the pipeline sets, in ascending order of value.
std::span<const StatusCodeInfo> getStatusCodeTable();
// Every data-source result, in ascending order of value.
std::span<const ErrorCodeInfo> getErrorCodeTable();

// The entry of a code, or nullptr for a value the pipeline never sets (0 included: a new
// status record holds it before any stage ran).
const StatusCodeInfo* findStatusCode(std::int32_t code);
const ErrorCodeInfo* findErrorCode(std::int32_t code);

// The name of a code, or an empty view for a value outside the table.
std::wstring_view getStatusCodeName(std::int32_t code);
std::wstring_view getErrorCodeName(std::int32_t code);

} // namespace Velmora::Oravex::ImportExport
