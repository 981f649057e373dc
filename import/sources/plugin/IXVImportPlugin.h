#pragma once
// The binary interface between the import library and import plug-ins ("*.xvip" shared
// objects). Plug-in authors compile against this header: the order of the virtual operations
// and the byte layout of the records below are fixed and checked at compile time.
// A plug-in exports "createPlugin" and "destroyPlugin" with C linkage (see the typedefs).

#include <cstddef>
#include <cstdint>

#include "platform/foundation/XVBuffer.h"
#include "platform/foundation/XVString.h"

namespace Velmora::Oravex::ImportExport {

using Foundation::XVBuffer;
using Foundation::XVString;

// One file type a plug-in reads.
struct ImportFileInfo {
    XVString extension;   // with its leading dot, e.g. ".las"
    XVString description; // handed on unchanged
};

struct ExternalScanHeader {
    XVString name;
    std::int32_t sourceKind = 0; // 1 selects the time-stamped point record
    XVString coordinateSystem;
    bool isStructured = false;                                               // also: transform is the scan pose
    double transform[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}; // row-major
    std::int32_t coordinateMode = 0; // 1: points are in scan coordinates, apply transform
    bool hasColor = false;
    bool hasIntensity = false;
    bool hasNormals = false;
    bool hasClassification = false;
    bool hasTimestamps = false;
    std::int32_t geoUnitCode = 0;
};

struct ExternalStructuredInfo {
    double azimuthMax = 0.0; // radians
    double azimuthMin = 0.0;
    double elevationMax = 0.0;
    double elevationMin = 0.0;
    double azimuthStep = 0.0;   // radians per column
    double elevationStep = 0.0; // radians per row
    std::int32_t rows = 0;
    std::int32_t columns = 0;
};

struct ExternalPointRecord {
    double x = 0.0, y = 0.0, z = 0.0;
    double normalX = 0.0, normalY = 0.0, normalZ = 0.0;
    std::int32_t red = 0, green = 0, blue = 0, alpha = 0; // 0 to 255
    double intensity = 0.0;
    bool positionValid = false;
    float azimuth = 0.0f;   // radians
    float elevation = 0.0f; // radians
    double timestamp = 0.0;
    std::uint8_t classification = 0;
};

// Reads the scans of one file. Created by a plug-in; the code that obtained it deletes it.
class IXVImportPluginFileParser {
public:
    IXVImportPluginFileParser() = default;
    IXVImportPluginFileParser(const IXVImportPluginFileParser&) = default;
    IXVImportPluginFileParser& operator=(const IXVImportPluginFileParser&) = default;
    virtual ~IXVImportPluginFileParser() = default;

    virtual bool openFile(const XVString& path) = 0;
    virtual bool closeFile() = 0;
    virtual std::uint64_t getScanCount() = 0;
    virtual ExternalScanHeader getScanHeader(std::uint64_t scanIndex) = 0;
    virtual ExternalStructuredInfo getStructuredInfo(std::uint64_t scanIndex) = 0;
    virtual bool selectScan(std::uint64_t scanIndex) = 0;
    virtual bool readNextPoint(ExternalPointRecord& point) = 0;
    virtual std::uint64_t getPointCount() = 0;
};

// A plug-in instance. It has no virtual destructor: instances are destroyed through the
// library's own "destroyPlugin".
class IXVImportPlugin {
public:
    virtual XVBuffer<ImportFileInfo> getFileInfos() = 0;
    virtual IXVImportPluginFileParser* createFileParser(const XVString& extension) = 0;
    virtual bool supportsFile(const XVString& file) = 0;
    virtual void getVersion(std::uint32_t& major, std::uint32_t& minor, std::uint32_t& patch) = 0;
    virtual XVString getPluginPath() = 0;

protected:
    ~IXVImportPlugin() = default;
};

using CreatePluginFunction = IXVImportPlugin* (*)();
using DestroyPluginFunction = void (*)(IXVImportPlugin*);

// Names of the two entry points every plug-in library exports.
inline constexpr const char* kCreatePluginEntry = "createPlugin";
inline constexpr const char* kDestroyPluginEntry = "destroyPlugin";
// Plug-ins older than this major version are not loaded.
inline constexpr std::uint32_t kMinimumPluginMajorVersion = 3;

static_assert(sizeof(XVString) == 8, "plug-in records embed the string as one pointer");
static_assert(sizeof(ExternalScanHeader) == 176);
static_assert(offsetof(ExternalScanHeader, sourceKind) == 8);
static_assert(offsetof(ExternalScanHeader, coordinateSystem) == 16);
static_assert(offsetof(ExternalScanHeader, isStructured) == 24);
static_assert(offsetof(ExternalScanHeader, transform) == 32);
static_assert(offsetof(ExternalScanHeader, coordinateMode) == 160);
static_assert(offsetof(ExternalScanHeader, hasColor) == 164);
static_assert(offsetof(ExternalScanHeader, hasIntensity) == 165);
static_assert(offsetof(ExternalScanHeader, hasNormals) == 166);
static_assert(offsetof(ExternalScanHeader, hasClassification) == 167);
static_assert(offsetof(ExternalScanHeader, hasTimestamps) == 168);
static_assert(offsetof(ExternalScanHeader, geoUnitCode) == 172);
static_assert(sizeof(ExternalStructuredInfo) == 56);
static_assert(offsetof(ExternalStructuredInfo, rows) == 48);
static_assert(offsetof(ExternalStructuredInfo, columns) == 52);
static_assert(sizeof(ExternalPointRecord) == 104);
static_assert(offsetof(ExternalPointRecord, normalX) == 24);
static_assert(offsetof(ExternalPointRecord, red) == 48);
static_assert(offsetof(ExternalPointRecord, intensity) == 64);
static_assert(offsetof(ExternalPointRecord, positionValid) == 72);
static_assert(offsetof(ExternalPointRecord, azimuth) == 76);
static_assert(offsetof(ExternalPointRecord, elevation) == 80);
static_assert(offsetof(ExternalPointRecord, timestamp) == 88);
static_assert(offsetof(ExternalPointRecord, classification) == 96);

} // namespace Velmora::Oravex::ImportExport
