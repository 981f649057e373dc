#pragma once
// Names and sizes that the project file format and its save fix: file names and endings in
// the temporary folder and the archive, the support folder and backup names, the preview
// size, and the range-image index files a save removes beside each scan.

#include "project/xml/XmlConstants.h"

#include <cstddef>
#include <cstdint>

namespace Velmora::Oravex::Data::ProjectConstants {

// Sub-path of the writer's temporary folder under the system temporary folder.
inline constexpr wchar_t kTempSubPath[] = L"Velmora\\PYLORA";
inline constexpr wchar_t kArchiveName[] = L"temp.xvp";
inline constexpr wchar_t kXmlExtension[] = L".xml";
inline constexpr wchar_t kPreviewExtension[] = L".jpg";
inline constexpr wchar_t kProjectExtension[] = L".xvp";
inline constexpr wchar_t kScanExtension[] = L".xvs";
inline constexpr wchar_t kSupportFolderSuffix[] = L" Support";
inline constexpr wchar_t kBackupSuffix[] = L".bk";
inline constexpr int kBackupCount = 3;
// The backup being copied and the oldest one set aside during a rotation: one character after
// the suffix, as a backup's number, so that they are never longer than a backup's name.
inline constexpr wchar_t kBackupStagingMark[] = L"0";
inline constexpr wchar_t kBackupSetAsideMark[] = L"x";
// How long a save waits for another save to finish replacing a project file in the same
// folder (a backup copy and a few renames), and how often it looks.
inline constexpr int kFolderLockPatienceMs = 30000;
inline constexpr int kFolderLockPollMs = 10;
// The longest file name, in bytes, that the file systems here take.
inline constexpr std::size_t kLongestFileName = 255;
inline constexpr wchar_t kDocumentVersion[] = L"1.0";
inline constexpr wchar_t kUnknownModuleVersion[] = L"0.0.0.0";

// Copy buffer of one archive entry.
inline constexpr std::size_t kZipCopyBufferSize = 16384;
// zlib's default level; a raw deflate stream (negative window bits) with memory level 8.
inline constexpr int kZipLevel = -1;
inline constexpr int kZipWindowBits = -15;
inline constexpr int kZipMemoryLevel = 8;
inline constexpr int kZipMethodDeflate = 8;

inline constexpr int kPreviewSide = 300;
inline constexpr int kPreviewChannels = 3;
// A JPEG file starts with the start-of-image marker.
inline constexpr std::uint8_t kJpegMagic[2] = {0xFF, 0xD8};
// Largest host-given preview the save packs; a bigger file is not a preview.
inline constexpr std::uint64_t kMaxPreviewBytes = 64ull * 1024 * 1024;

// Range-image index files the import leaves beside a scan file (the scan's extension replaced).
inline constexpr wchar_t kRangeImageIndexEnding[] = L"_inter18_0.temp16";
inline constexpr wchar_t kRangeImageStatusEnding[] = L"_inter29_0.temp27";

// The world-to-global transform is written column by column: row-major index of each value.
inline constexpr int kColumnOrder[16] = {0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15};

// Format version of the registration section and the oldest reader that understands it.
inline constexpr std::int32_t kFormatVersion[3] = {1, 6, 0};
inline constexpr std::int32_t kOldestCompatibleReaderVersion[3] = {1, 0, 0};
// Save timestamps, in UTC: "2024-05-01 12:34:56".
inline constexpr char kSaveTimestampFormat[] = "%F %T";
inline constexpr std::size_t kSaveTimestampBuffer = 256;

// Deepest nesting of a group tree in the document (a top-level group counts 1). A group
// lies three levels below the root and holds elements three levels deep ("map", "tform",
// "T"), so this keeps every group tree inside the formatter's nesting bound.
inline constexpr std::size_t kMaxGroupNesting = XmlConstants::kMaxElementDepth - 5;

} // namespace Velmora::Oravex::Data::ProjectConstants
