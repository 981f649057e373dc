#pragma once
// Constants fixed by the range-image file format (.xvc and its side files) and by the texts
// its codec helpers report. One place, so reader, writer and tests agree on every byte.

#include <cstddef>
#include <cstdint>

namespace Velmora::Oravex::Data::RangeImageConstants {

// .xvc fixed header
inline constexpr char kMagic[8] = {'V', 'E', 'L', 'M', 'X', 'V', 'S', 'S'};
inline constexpr std::size_t kMagicSize = 8;
inline constexpr std::uint32_t kFormatVersion = 1;
inline constexpr std::uint32_t kReservedWord = 0;
inline constexpr std::uint32_t kTrailingReservedWord = 1;
inline constexpr std::size_t kFixedHeaderSize = 220;
inline constexpr std::size_t kTransformValueCount = 16;

// Offsets of the fixed header fields.
inline constexpr std::size_t kOffsetVersion = 8;
inline constexpr std::size_t kOffsetAzimuthParameters = 20;
inline constexpr std::size_t kOffsetElevationParameters = 44;
inline constexpr std::size_t kOffsetTileSize = 68;
inline constexpr std::size_t kOffsetRangeUnit = 72;
inline constexpr std::size_t kOffsetAngleUnit = 80;
inline constexpr std::size_t kOffsetTransform = 88;
inline constexpr std::size_t kOffsetTrailingReserved = 216;

// Tiles
inline constexpr std::uint32_t kDefaultTileSize = 50;
inline constexpr std::size_t kTileFlagSize = 1;
inline constexpr std::size_t kTileDescriptorSize = 58;
inline constexpr std::size_t kTileBoxSize = 48;
inline constexpr std::size_t kColorBlockSizeFieldSize = 4;
// A tile's pixel count is a u16 in its descriptor, so no tile can hold more pixels.
inline constexpr std::uint64_t kMaxTilePixels = 65535;
// Grid and tile limits of a valid header, compared as doubles.
inline constexpr double kMaxGridExtent = 1000000.0;

// Units
inline constexpr double kDefaultRangeUnit = 1e-4;
inline constexpr double kDefaultAngleUnit = 1e-5;
// Bits that an angle offset must fit in (the precision asked of the spherical model).
inline constexpr int kAngleOffsetBits = 8;

// Colour panorama
inline constexpr int kJpegQuality = 98;
inline constexpr int kJpegComponents = 3;
inline constexpr std::size_t kJpegChunkSize = 65536;

// .diff side file
inline constexpr std::size_t kDiffRecordSize = 28;
inline constexpr std::size_t kDiffCountFieldSize = 4;
inline constexpr std::uint64_t kDiffChunkSize = 10000;
inline constexpr std::uint64_t kDiffReadBatch = 1000;

// Previews
inline constexpr int kPreviewEdge = 512;
inline constexpr int kLltWidth = 512;
inline constexpr int kLltHeight = 256;
inline constexpr int kPngCompressionLevel = 6;

// Tile cache capacities of the system's readers
inline constexpr std::uint64_t kSphericalSourceCacheTiles = 250;
inline constexpr std::uint64_t kRangeGridCacheTiles = 250;
inline constexpr std::uint64_t kIndexerCacheTiles = 2000;

// Extensions
inline constexpr const wchar_t* kRangeImageExtension = L".xvc";
inline constexpr const wchar_t* kRangeImageTempExtension = L".xvc_temp";
inline constexpr const wchar_t* kLltTempExtension = L".llt_temp";
inline constexpr const wchar_t* kThumbnailTempExtension = L".thumbnail_temp";
inline constexpr const wchar_t* kDiffExtension = L".diff";
inline constexpr const wchar_t* kLltExtension = L".llt";
inline constexpr const wchar_t* kThumbnailExtension = L".thumbnail";

// Codec messages (thrown as the format of each helper says)
inline constexpr const char* kCompressionInitError = "Could initialize compression engine!";
inline constexpr const char* kCompressionErrorFormat = "XVCompression Error: %i";
inline constexpr const char* kInflateError = "Error inflating buffer!";

// Pixels decoded nearer than this to the origin carry no measurement.
inline constexpr double kOriginTolerance = 1e-5;

} // namespace Velmora::Oravex::Data::RangeImageConstants
