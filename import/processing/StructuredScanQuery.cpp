/*
 * Answers whether a scan is gridded through a replaceable function pointer, with a test of the
 * file extension as the fallback.
 */
#include "import/processing/StructuredScanQuery.h"

#include <atomic>

#include "platform/filesystem/XVFileSystem.h"
#include "platform/foundation/XVString.h"

namespace Velmora::Oravex::ImportExport {

namespace {
std::atomic<StructuredScanQuery> gQuery{nullptr};
}

void setStructuredScanQuery(StructuredScanQuery query) { gQuery.store(query); }

bool isStructuredScan(const std::wstring& scanName, const std::wstring& filePath)
{
    // One load serves both test and call, so a concurrent reset cannot leave a null call.
    if (const StructuredScanQuery query = gQuery.load())
        return query(scanName, filePath);
    return Foundation::XVFileSystem::lowercaseExtension(Foundation::XVString(filePath)) == L".xvc";
}

} // namespace Velmora::Oravex::ImportExport
