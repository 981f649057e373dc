/*
 * Keeps two constant tables, one of pipeline status codes and one of data-source results, and
 * answers lookups by numeric value. Both find functions share one linear search, and the name
 * functions build on them, turning a miss into an empty view. The spans, entry pointers and views
 * handed out refer to static tables and string literals, so they stay valid for the whole run and
 * callers free nothing.
 */
#include "scanrecords/ImportStatusCodes.h"

#include <array>

#include "platform/spatialref/XVSpatialReference.h"

namespace Velmora::Oravex::ImportExport {

namespace {

using namespace Foundation;
using EC = IXVUserDataSource::ErrorCode;

// The row count is part of the type, so a new row needs 20 raised too. Too many rows fail to
// compile; too few leave zeroed entries at the end, which a lookup of 0 would then find instead of
// returning nullptr.
constexpr std::array<StatusCodeInfo, 20> statusCodes = {{
    {StatusSuccess, L"StatusSuccess", L"the scan's stage ended successfully", true},
    {StatusFailed, L"StatusFailed", L"a step failed with no more specific status", true},
    {StatusCancelled, L"StatusCancelled", L"cancelled", true},
    {StatusInvalidPath, L"StatusInvalidPath", L"plug-in folder path too short", false},
    {StatusPathError, L"StatusPathError", L"file or folder missing, or no plug-in found", true},
    {StatusRangeImageReuseFailed, L"StatusRangeImageReuseFailed", L"reuse of an existing range image failed", true},
    {StatusInvalidRangeImage, L"StatusInvalidRangeImage", L"invalid range image", true},
    // A scan whose coordinate systems cannot be used keeps the spatial-reference code.
    {SpatialRefEmptyName, L"SpatialRefEmptyName", L"a coordinate system is missing", true},
    {SpatialRefUnknownSystem, L"SpatialRefUnknownSystem", L"unknown coordinate system", true},
    {SpatialRefFileReferenceRefused, L"SpatialRefFileReferenceRefused", L"a coordinate system names a file", true},
    {SpatialRefNoTransformation, L"SpatialRefNoTransformation", L"no transformation between the systems", true},
    {SpatialRefNotSetUp, L"SpatialRefNotSetUp", L"coordinate transformation not set up", true},
    {SpatialRefTransformFailed, L"SpatialRefTransformFailed", L"coordinate transformation failed", true},
    {SpatialRefUnavailable, L"SpatialRefUnavailable", L"coordinate systems unavailable", true},
    {StatusProcessorInitFailed, L"StatusProcessorInitFailed", L"no reader for the scan", true},
    {StatusImporting, L"StatusImporting", L"importing", true},
    {StatusImportCancelled, L"StatusImportCancelled", L"cancelled while waiting", true},
    {StatusImportFailed, L"StatusImportFailed", L"import or index failed", true},
    {StatusEmptyScan, L"StatusEmptyScan", L"empty scan", true},
    {StatusParseFailed, L"StatusParseFailed", L"point pass failed", true},
}};

// Success has a row of its own, so a lookup of ErrorNone gives a name and not a miss.
constexpr std::array<ErrorCodeInfo, 8> errorCodes = {{
    {EC::ErrorNone, L"ErrorNone", L"success"},
    {EC::ErrorInternal, L"ErrorInternal", L"open or read failure, internal error"},
    {EC::ErrorFile, L"ErrorFile", L"file error"},
    {EC::ErrorParse, L"ErrorParse", L"the data could not be parsed"},
    {EC::ErrorInit, L"ErrorInit", L"initialisation failed"},
    {EC::ErrorNoPoints, L"ErrorNoPoints", L"no points were read, or the bounds are not finite"},
    {EC::ErrorCancelled, L"ErrorCancelled", L"the operation was cancelled"},
    {EC::ErrorInvalidRangeImage, L"ErrorInvalidRangeImage", L"the range image is damaged"},
}};

// The return type is a pointer to the table's own const element, which lets one template serve
// both tables. Codes are compared as 32-bit integers. The first match wins, so a second row with
// the same code would never be found.
template <typename Table>
auto findIn(const Table& table, std::int32_t code) -> decltype(&table[0])
{
    // The entry must be bound by reference: the address returned has to point into the table, not
    // at a loop copy.
    for (const auto& entry : table)
        if (static_cast<std::int32_t>(entry.code) == code)
            return &entry;
    return nullptr;
}

} // namespace

std::span<const StatusCodeInfo> getStatusCodeTable() { return statusCodes; }
std::span<const ErrorCodeInfo> getErrorCodeTable() { return errorCodes; }

const StatusCodeInfo* findStatusCode(std::int32_t code) { return findIn(statusCodes, code); }
const ErrorCodeInfo* findErrorCode(std::int32_t code) { return findIn(errorCodes, code); }

std::wstring_view getStatusCodeName(std::int32_t code)
{
    const StatusCodeInfo* entry = findStatusCode(code);
    // The view for a miss has a null data pointer, so test it with empty() before passing it on as
    // a C string.
    return entry ? entry->name : std::wstring_view();
}

std::wstring_view getErrorCodeName(std::int32_t code)
{
    const ErrorCodeInfo* entry = findErrorCode(code);
    return entry ? entry->name : std::wstring_view();
}

} // namespace Velmora::Oravex::ImportExport
