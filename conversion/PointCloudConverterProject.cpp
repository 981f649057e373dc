// The converter's project assembly: the road into the project document.
#include "conversion/PointCloudConverter.h"

#include "project/ProjectAssembly.h"

#include <algorithm>

namespace Velmora::Oravex::ImportExport {

namespace {

// Shared by the two variants that take bare file names; they differ only in the asset flag. The
// caller's reason string is overwritten on success too, so text from an earlier call does not
// survive.
Foundation::XVCode assemble(const std::vector<std::wstring>& scanFiles, const std::wstring& projectPath,
                            bool withAssets, std::wstring* reason)
{
    const Data::ProjectAssemblyResult result = Data::assembleProject(scanFiles, projectPath, withAssets);
    if (reason != nullptr)
        *reason = result.reason;
    return Foundation::toXVCode(result.code);
}

// The index stage applies the density in per mille, clamped to this range.
constexpr std::int32_t kLargestDensity = 1000;

} // namespace

// Passes on full scan descriptions, such as describeConvertedScan builds, and so calls the project
// assembly directly: the helper above accepts only paths.
Foundation::XVCode assembleProjectFile(const std::vector<Data::ScanShotSource>& scans, const std::wstring& projectPath,
                                       bool withAssets, std::wstring* reason)
{
    const Data::ProjectAssemblyResult result = Data::assembleProject(scans, projectPath, withAssets);
    if (reason != nullptr)
        *reason = result.reason;
    return Foundation::toXVCode(result.code);
}

// Copies from the scan record without opening either file, so the record must still hold the
// settings used for the conversion.
Data::ScanShotSource describeConvertedScan(const ScanImportData& scan, const std::wstring& scanFile)
{
    Data::ScanShotSource source;
    source.scanFile = scanFile;
    source.rawFile = scan.filePath;
    source.structured = scan.isStructured;
    Data::ScanImportSettings& settings = source.importSettings;
    settings.textProperties.scale = scan.textProperties.scale;
    settings.textProperties.skipLines = scan.textProperties.skipLines;
    settings.textProperties.separators = scan.textProperties.separators;
    settings.textProperties.columns = scan.textProperties.columns;
    // The flags before the noise level and before the range limits switch those filters on.
    settings.noiseFilterOn = scan.reservedFlag1;
    // The level, like the limits below, is copied even when its filter is off; a reader has to
    // look at the switch first.
    settings.noiseFilterLevel = scan.rangeImageSetting;
    settings.rangeClipOn = scan.reservedFlag2;
    settings.maxRange = scan.maxRange;
    settings.minRange = scan.minRange;
    settings.maxIntensity = scan.maxIntensity;
    settings.minIntensity = scan.minIntensity;
    // Clamping has to come before the cast, since a negative density would otherwise wrap to a
    // huge unsigned number. Example: -5 becomes 0, 250 stays 250 and 1500 becomes 1000.
    settings.advanced.density = static_cast<std::uint32_t>(std::clamp(scan.density, 0, kLargestDensity));
    settings.advanced.upAxis = scan.upAxis;
    settings.advanced.sourceCoordinateSystem = scan.sourceCoordinateSystem;
    settings.advanced.targetCoordinateSystem = scan.targetCoordinateSystem;
    return source;
}

Foundation::XVCode assembleProjectFile(const std::vector<std::wstring>& scanFiles, const std::wstring& projectPath,
                                       std::wstring* reason)
{
    return assemble(scanFiles, projectPath, false, reason);
}

Foundation::XVCode assembleProjectFileWithAssets(const std::vector<std::wstring>& scanFiles,
                                                 const std::wstring& projectPath, std::wstring* reason)
{
    return assemble(scanFiles, projectPath, true, reason);
}

} // namespace Velmora::Oravex::ImportExport
