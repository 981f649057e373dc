#pragma once
// The settings a scan was imported with, as a shot of the registration repository keeps
// them: text-column layout, noise filter, range and intensity clips, and the advanced block
// (density, up axis, coordinate systems). A plain value record; whoever creates the shot
// fills it from the scan's import record, and the scan import settings writer reads it.

#include <cfloat>
#include <cstdint>
#include <string>
#include <vector>

namespace Velmora::Oravex::Data {

// The text-column layout, field for field as the import record's text properties.
struct TextImportSettings {
    double scale = 1.0;
    std::int32_t skipLines = 0;
    std::wstring separators;
    std::vector<std::int32_t> columns; // kind code of each value on a line
};

struct AdvancedImportSettings {
    std::uint32_t density = 0;
    // 0 X, 1 Y, 2 Z, 3 negative X, 4 negative Y, 5 negative Z.
    std::int32_t upAxis = 2;
    std::wstring sourceCoordinateSystem;
    std::wstring targetCoordinateSystem;
};

struct ScanImportSettings {
    TextImportSettings textProperties;
    std::uint8_t noiseFilterOn = 1;
    // 0 minimal, 1 medium, 2 aggressive.
    std::int32_t noiseFilterLevel = 1;
    std::uint8_t rangeClipOn = 1;
    double maxRange = static_cast<double>(FLT_MAX);
    double minRange = 0.0;
    float maxIntensity = FLT_MAX;
    float minIntensity = 0.0f;
    AdvancedImportSettings advanced;
};

} // namespace Velmora::Oravex::Data
