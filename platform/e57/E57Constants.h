#pragma once
// Numbers and names fixed by the E57 file format.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace Velmora::Oravex::E57 {

inline constexpr uint64_t kPhysicalPageSize = 1024;
inline constexpr uint64_t kPagePayloadSize = 1020; // the last 4 bytes hold the CRC-32C
inline constexpr size_t kFileHeaderSize = 48;
inline constexpr std::string_view kFileSignature = "ASTM-E57";
inline constexpr uint32_t kSupportedMajorVersion = 1;
inline constexpr uint32_t kSupportedMinorVersion = 0;

inline constexpr std::string_view kE57Namespace = "http://www.astm.org/COMMIT/E57/2010-e57-v1.0";
inline constexpr std::string_view kRootElementName = "e57Root";
inline constexpr std::string_view kFormatName = "ASTM E57 3D Imaging Data File";

inline constexpr size_t kSectionHeaderSize = 32;
inline constexpr uint8_t kBlobSectionId = 0;
inline constexpr uint8_t kCompressedVectorSectionId = 1;

inline constexpr uint8_t kIndexPacketType = 0;
inline constexpr uint8_t kDataPacketType = 1;
inline constexpr uint8_t kEmptyPacketType = 2;
inline constexpr size_t kMaxPacketSize = 65536;
inline constexpr size_t kDataPacketHeaderSize = 6;
inline constexpr size_t kIndexPacketHeaderSize = 16;
inline constexpr size_t kEmptyPacketHeaderSize = 4;

// Limits of our own that keep hostile files from exhausting memory or stack.
inline constexpr uint64_t kMaxXmlLength = uint64_t(256) << 20;
inline constexpr int kMaxXmlDepth = 512;

} // namespace Velmora::Oravex::E57
