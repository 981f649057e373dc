#pragma once
// The host's description of one scan to convert. The host fills one record per source file and
// hands it to PointCloudConverter::addUnconvertedScan by constant reference; the converter, the
// import and index tasks, the processors and the indexer keep copies. A plain value record:
// every member is copied, and every member has a defined value after default construction.

#include <cfloat>
#include <cstdint>
#include <limits>
#include <string>

#include "scanrecords/CopyableAtomic.h"
#include "scanrecords/ImportConstants.h"
#include "scanrecords/TextScanProperties.h"
#include "platform/foundation/XVVector.h"

namespace Velmora::Oravex::ImportExport {

struct ScanImportData {
    ScanImportData();
    ScanImportData(const ScanImportData&);
    ScanImportData(ScanImportData&&) noexcept;
    ScanImportData& operator=(const ScanImportData&);
    ScanImportData& operator=(ScanImportData&&) noexcept;
    ~ScanImportData();

    // Key of the scan in every registry and base name of its output files. Left empty, the
    // import stage names one record per sub-scan (or after the file's base name).
    std::wstring scanName;
    // Source file; its lower-case extension chooses the reader.
    std::wstring filePath;
    std::uint8_t reservedFlag0 = 0;
    TextScanProperties textProperties;
    std::uint8_t reservedFlag1 = 1;
    // Handed unchanged to the range-image state of the scan.
    std::int32_t rangeImageSetting = 1;
    std::uint8_t reservedFlag2 = 1;
    // Distance limits of the range filter applied while staging.
    double maxRange = static_cast<double>(std::numeric_limits<float>::max());
    double minRange = 0.0;
    // Intensity limits (percent) of the filter applied by the indexer.
    float maxIntensity = FLT_MAX;
    float minIntensity = 0.0f;
    std::uint8_t reservedFlag3 = 1;
    // Point density of the indexed scan in per mille (clamped to 0..1000 by the index stage).
    std::int32_t density = 0;
    // Up-axis code 0..5 applied while staging; 2 leaves points unchanged.
    std::int32_t upAxis = UpAxisUnchanged;
    // Coordinate systems of the source points and of the output; both empty: no re-projection.
    std::wstring sourceCoordinateSystem;
    std::wstring targetCoordinateSystem;
    // The indexer computes voxel normals.
    bool computeNormals = true;
    // Scale, rotation (Euler angles) and translation of the scan, all zero by default.
    Foundation::XVVector3T<double> scale{0.0, 0.0, 0.0};
    Foundation::XVVector3T<double> rotation{0.0, 0.0, 0.0};
    Foundation::XVVector3T<double> translation{0.0, 0.0, 0.0};
    // Range-image generation takes scale, rotation and translation from this record.
    bool hasTransform = false;
    // A range-image file (".xvc") is wanted.
    bool createRangeImage = true;
    // The scan is gridded; set by the import stage for every record it registers.
    bool isStructured = false;
    // An indexed scan file (".xvs") is wanted.
    bool createIndexedScan = true;
    // Set by removeScan from any thread while the worker loops over the scans.
    CopyableAtomic<bool> isRemoved{false};
    // The range image of a structured scan is post-processed.
    bool processRangeImage = true;
    std::uint32_t reservedValue = 0;
    std::wstring reservedText;
    // Handed unchanged to the analytics import event.
    std::uint64_t analyticsValue = 0;
};

} // namespace Velmora::Oravex::ImportExport
