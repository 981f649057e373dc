#pragma once
// The block directory of a scan file and the fixed-size records of its blocks. The header
// (Engine::OctreeFileHeader) is followed by blocks appended one after the other; the directory
// in the header lists them in append order. Little-endian, packed, written as they lie in memory.

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "platform/foundation/XVBox.h"

namespace Velmora::Oravex::ImportExport {

// Block kinds, in the order the merge appends them.
enum XVSBlockKind : std::uint32_t {
    XVSBlockLeafSaveData = 2,     // u64 n, n OctreeLeafSaveData records
    XVSBlockUmbrellaOctree = 3,   // 32 u32 node counts per depth, then XVSUmbrellaNodeRecord records
    XVSBlockNodeData = 1,         // every leaf's voxel node records, then its leaf records
    XVSBlockSegmentInfo = 6,      // u32 n, n segment records of XVSSegmentRecordSize bytes
    XVSBlockSegmentIds = 7,       // u32 segment count, one u16 per kept point
    XVSBlockRangeImageStatus = 4, // the range-image status file as it stands
    XVSBlockPanorama = 9,         // the panorama file as it stands
    XVSBlockTimeStamps = 13,      // u32 sum of leaf point counts, one f64 per kept point
    XVSBlockOtherScanInfo = 11,   // u32 item count, items of u32 tag, u32 length, value
};

struct XVSBlockEntry {
    std::uint32_t kind = 0;
    std::uint32_t reserved = 0;
    // Position of the block's first byte in the file, and its length.
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
};

// One umbrella node as block 3 stores it.
struct XVSUmbrellaNodeRecord {
    std::uint8_t color[4] = {0, 0, 0, 0};
    std::uint16_t normalIndex = 0;
    std::uint16_t childMask = 0;
    Foundation::XVBox cube;
    std::uint32_t classWord = 0;
    // Index of the leaf's OctreeLeafSaveData record; 0xFFFFFFFF for a node that is not a leaf.
    std::uint32_t leafRecordIndex = 0xFFFFFFFFu;
    // Position of the first child in the next depth's list; -1 for a leaf.
    std::int32_t firstChildIndex = -1;
    std::uint32_t reserved = 0;
};

inline constexpr std::size_t XVSSegmentRecordSize = 80;
inline constexpr std::size_t XVSCopyPieceSize = 10000;
inline constexpr std::uint32_t XVSUmbrellaDepthCount = 32;

// Tags of the other-scan-info block, in the order they are written.
enum XVSOtherScanInfoTag : std::uint32_t {
    XVSTagNormalizeIntensity = 100,
    XVSTagMaxIntensity = 101,
    XVSTagMinIntensity = 102,
    XVSTagGridWidth = 201,
    XVSTagGridHeight = 202,
    XVSTagAzimuthMax = 203,
    XVSTagAzimuthMin = 204,
    XVSTagElevationMax = 205,
    XVSTagElevationMin = 206,
    XVSTagNotTerrestrial = 301,
    XVSTagClassesSeen = 302,
};
inline constexpr std::uint64_t XVSOtherScanInfoLength = 134;
inline constexpr std::uint64_t XVSOtherScanInfoLengthWithClasses = 398;

static_assert(sizeof(XVSBlockEntry) == 24);
static_assert(offsetof(XVSBlockEntry, offset) == 8 && offsetof(XVSBlockEntry, length) == 16);
static_assert(sizeof(XVSUmbrellaNodeRecord) == 72);
static_assert(offsetof(XVSUmbrellaNodeRecord, normalIndex) == 4);
static_assert(offsetof(XVSUmbrellaNodeRecord, childMask) == 6);
static_assert(offsetof(XVSUmbrellaNodeRecord, cube) == 8);
static_assert(offsetof(XVSUmbrellaNodeRecord, classWord) == 56);
static_assert(offsetof(XVSUmbrellaNodeRecord, leafRecordIndex) == 60);
static_assert(offsetof(XVSUmbrellaNodeRecord, firstChildIndex) == 64);
static_assert(offsetof(XVSUmbrellaNodeRecord, reserved) == 68);
static_assert(std::is_trivially_copyable_v<XVSUmbrellaNodeRecord>);

} // namespace Velmora::Oravex::ImportExport
