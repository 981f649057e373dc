#pragma once
// Limits, batch sizes and file-name parts of the scan indexer. The limits are fixed by what
// the leaf conversion and the scan file can hold; the names are read back by later steps.

#include <cstddef>
#include <cstdint>

namespace Velmora::Oravex::ImportExport {

// An umbrella leaf holding this many points or more is split (0x7FFFF: the leaf conversion
// indexes points in 19 bits).
inline constexpr std::int32_t UmbrellaLeafPointLimit = 524287;
inline constexpr std::int32_t MinimumPointsPerVoxelLeaf = 1;

// Depth lists of the umbrella octree; no umbrella node lies deeper than the last one.
inline constexpr std::uint32_t UmbrellaLevelCount = 32;
inline constexpr std::uint32_t MaxUmbrellaDepth = UmbrellaLevelCount - 1;

// The leaf list is kept in chunks of this many node pointers; node points are buffered in
// blocks of this many records before they are appended to the node file.
inline constexpr std::size_t UmbrellaLeafChunkSize = 10000;
inline constexpr std::size_t NodePointBlockSize = 10000;

// Records read at once from a staged point file or a node file that is split.
inline constexpr std::size_t IndexerReadBatchSize = 2000000;
// The range-image fill flushes every leaf after this many points.
inline constexpr std::uint64_t RangeImageFlushInterval = 2000000;

// Thinning of a leaf whose points pile up in one spot: records are compared within batches
// of this many, and one closer to a kept record than the distance (squared) is dropped.
inline constexpr std::size_t ThinningBatchSize = 1000;
inline constexpr double ThinningSquaredDistance = 2.5e-7;
inline constexpr std::uint32_t ThinningMinimumDepth = 8;

// Leaf bounds of the umbrella octree, in scan units.
inline constexpr double TerrestrialLeafBound = 2.5;
inline constexpr double DefaultLeafBound = 262.0;
inline constexpr double MaximumLeafBound = 261.9;
// Scans whose bounds reach this magnitude are refused.
inline constexpr double MaximumCoordinateMagnitude = 1e10;

inline constexpr double DefaultDensity = 0.01;
inline constexpr double DefaultMinDistanceBetweenPoints = 0.003;

// Pause between two polls of the wait for a structured scan's inputs.
inline constexpr std::uint64_t IndexingInputPollMilliseconds = 500;

// Node files of the umbrella leaves: <temp folder><node name>_inter2_0<N>.temp11 for leaves
// of the fill, _inter5_0<N> for leaves made by a split.
inline constexpr const wchar_t* FillLeafFileTag = L"_inter2_0";
inline constexpr const wchar_t* SplitLeafFileTag = L"_inter5_0";
inline constexpr const wchar_t* NodeFileExtension = L".temp11";
inline constexpr const wchar_t* ThinningScratchSuffix = L"_r";

// Range-image index files beside the output file.
inline constexpr const wchar_t* RangeImageSummarySuffix = L"_inter18_0.temp16";
inline constexpr const wchar_t* RangeImageFileListSuffix = L"_inter29_0.temp27";
inline constexpr std::size_t RangeImageFileListMaxLine = 2047;

inline constexpr const wchar_t* ScanFileExtension = L".xvs";
inline constexpr const wchar_t* TempScanFileExtension = L".xvs_temp";

// Texts appended to the indexer's error log.
inline constexpr const wchar_t* ErrorTextGenerating =
    L"TempFilePointCloudIndexer::convertToNativeFormat() Error Generating";
inline constexpr const wchar_t* ErrorTextConverting =
    L"TempFilePointCloudIndexer::convertToNativeFormat() Error Converting";
inline constexpr const wchar_t* ErrorTextMerging =
    L"TempFilePointCloudIndexer::convertToNativeFormat() Error merging nodes";
inline constexpr const wchar_t* ErrorTextDepthLimit =
    L"PointCloudIndexer::generateUmbrellaOctree() Scan too large for the octree depth limit";
inline constexpr const wchar_t* ErrorTextNodeFile =
    L"PointCloudIndexer::generateUmbrellaOctree() Cannot write node file";
inline constexpr const wchar_t* ErrorTextNoPoints = L"PointCloudIndexer::generateUmbrellaOctree() No points";

inline constexpr const char* IndexerAnalyticsCategory = "pointCloudIndexer";
inline constexpr const char* IndexerAnalyticsKind = "waypoint";

} // namespace Velmora::Oravex::ImportExport
