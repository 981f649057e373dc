#pragma once
// Private state shared by the two plug-in point sources (not part of the public interface).

#include <cstdint>
#include <sstream>
#include <string>

#include "import/sources/plugin/IXVImportPlugin.h"
#include "platform/foundation/XVScanMetaData.h"
#include "platform/foundation/XVStructuredScanInfo.h"
#include "platform/foundation/XVTransform.h"

namespace Velmora::Oravex::ImportExport::detail {

// Source kind of a plug-in scan until its header has been read.
inline constexpr std::int32_t kPluginSourceKindUnread = 6;

struct ExternalSourceState {
    ExternalSourceState(IXVImportPluginFileParser* p, const std::wstring& path, std::uint64_t index)
        : parser(p), filePath(path), scanIndex(index)
    {
        metaData.sourceKind = kPluginSourceKindUnread;
    }

    IXVImportPluginFileParser* parser; // borrowed; outlives the source
    std::wstring filePath;
    std::uint64_t scanIndex;
    std::uint64_t pointsRead = 0;
    Foundation::XVScanMetaData metaData;
    Foundation::XVTransform scanTransform;
    std::int32_t coordinateMode = 0;
    XVString coordinateSystem;
    double unitScale = 1.0;
    ExternalPointRecord current;
    Foundation::XVStructuredScanInfo grid;
};

inline Foundation::XVScanFormat formatOf(const ExternalScanHeader& h)
{
    return Foundation::XVScanFormat(h.hasColor, h.hasNormals, h.hasIntensity, h.hasClassification, h.hasTimestamps);
}

// Opens the file and selects the scan; takes the header's format, transform and mode.
bool openExternalScan(ExternalSourceState& s);
void refreshMetaData(ExternalSourceState& s);
double progressOf(const ExternalSourceState& s);
void statusMessageOf(const ExternalSourceState& s, std::wstring& message);
void colorOf(const ExternalPointRecord& p, Foundation::XVVector4T<unsigned char>& color);
unsigned short normalIndexOf(const ExternalPointRecord& p);

} // namespace Velmora::Oravex::ImportExport::detail
