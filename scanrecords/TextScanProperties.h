#pragma once
// Column layout of a text scan file, part of a scan's ScanImportData. The host fills it; the
// text source reads it when it opens the file. A plain value record.

#include <cstdint>
#include <string>
#include <vector>

namespace Velmora::Oravex::ImportExport {

// Kind code of one value on a line of a text scan. Entry i of TextScanProperties::columns holds
// the kind of the i-th value.
enum TextColumnKind : std::int32_t {
    TextColumnX = 0,
    TextColumnY = 1,
    TextColumnZ = 2,
    TextColumnIntensity = 3,
    TextColumnRed = 4,
    TextColumnGreen = 5,
    TextColumnBlue = 6,
    TextColumnNormalX = 7,
    TextColumnNormalY = 8,
    TextColumnNormalZ = 9,
    TextColumnClassification = 10,
    TextColumnIgnored = 11
};

// Number of kinds that name an attribute (all but TextColumnIgnored).
inline constexpr std::int32_t TextColumnAttributeKindCount = 11;

struct TextScanProperties {
    TextScanProperties();
    TextScanProperties(const TextScanProperties&);
    TextScanProperties(TextScanProperties&&) noexcept;
    TextScanProperties& operator=(const TextScanProperties&);
    TextScanProperties& operator=(TextScanProperties&&) noexcept;
    ~TextScanProperties();

    double scale = 1.0;                // factor applied to X, Y and Z
    std::int32_t skipLines = 0;        // leading lines that are not data
    std::wstring separators;           // any one of these characters ends a value
    std::vector<std::int32_t> columns; // kind code (TextColumnKind) of each value on a line
};

// Whether the columns hold X, Y and Z: a text scan cannot be read without all three.
bool hasPositionColumns(const TextScanProperties& properties);
// Colour counts only when red, green and blue are all present.
bool hasColorColumns(const TextScanProperties& properties);
// Normals count only when all three components are present.
bool hasNormalColumns(const TextScanProperties& properties);

} // namespace Velmora::Oravex::ImportExport
