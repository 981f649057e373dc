#pragma once
// Names, sizes and texts of the processors that stored files, peers or callers rely on: the
// staged point files, the range-image index files and side files, and the failure texts the
// stages append to their message.

#include <cstddef>
#include <cstdint>

namespace Velmora::Oravex::ImportExport::ProcessingConstants {

// Records of one staging buffer and so at most of one temporary point file.
inline constexpr std::size_t kStagingBufferRecords = 2'000'000;
// The staging buffer starts this small and doubles up to kStagingBufferRecords as points arrive.
inline constexpr std::size_t kStagingBufferInitialRecords = 4096;

// Staged points: <scan>_inter7_0<n>.temp05 in the scan's temporary folder.
inline constexpr const wchar_t* kTempPointFileInfix = L"_inter7_0";
inline constexpr const wchar_t* kTempPointFileExtension = L".temp05";
// Range-image index files in the output folder.
inline constexpr const wchar_t* kScanSummaryFileSuffix = L"_inter18_0.temp16";
inline constexpr const wchar_t* kTempFileListSuffix = L"_inter29_0.temp27";
// Side files of the range-image library, named inside the temporary folder.
inline constexpr const wchar_t* kTempPanoramaExtension = L".temp03";
inline constexpr const wchar_t* kRangeImageStatusFileExtension = L".temp10";
inline constexpr const wchar_t* kPanoramaFileExtension = L".temp08";
inline constexpr const wchar_t* kRangeImageExtension = L".xvc";
inline constexpr const wchar_t* kIndexedScanExtension = L".xvs";

// Extensions that the end of every import stage removes from the temporary folder (compared
// case-sensitively). Staged point files and the ".temp08"/".temp10" files stay: their
// readers consume them.
inline constexpr const wchar_t* kRemovedSideFileExtensions[] = {L".temp03", L".xvc",     L".diff",
                                                                L".as3",    L".temp014", L".md"};

// The scan summary file (".temp16") is exactly this long.
inline constexpr std::size_t kScanSummaryFileSize = 155;

// Intensity extremes before the first staged point: any point lies inside them.
inline constexpr float kInitialMaxIntensity = -999999.0f;
inline constexpr float kInitialMinIntensity = 999999.0f;

// Failure texts appended to the stage message.
inline constexpr const wchar_t* kMessageInternalError = L"DataSourceProcessor::parsePoints() --> Internal error";
inline constexpr const wchar_t* kMessageCancelled = L"DataSourceProcessor::parsePoints() --> Cancelled";
inline constexpr const wchar_t* kMessageTextCancelled = L"ASCIIPointCloudProcessor::parsePoints() --> Cancelled";
inline constexpr const wchar_t* kMessageNoImage = L"PointCloudIndexer::generateRangeImage() No Image generated";
inline constexpr const wchar_t* kMessageImageFailed =
    L"PointCloudIndexer::generateRangeImage() Fail to generate range image";

} // namespace Velmora::Oravex::ImportExport::ProcessingConstants
