#pragma once
// The scan file's record of one umbrella leaf (block kind 2): its cube and bounds and the
// counts of its voxel octree, which tell a reader where the leaf's share of the node data,
// segment ids and timestamps starts. 368 bytes, little-endian, packed; written as it lies in
// memory.

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "platform/foundation/XVBox.h"

namespace Velmora::Oravex::ImportExport {

struct OctreeLeafSaveData {
    Foundation::XVBox cube;
    Foundation::XVBox bounds;
    // Depths of the leaf's voxel octree.
    std::uint32_t levelCount = 0;
    // Kept points: the leaf records in the leaf's node data.
    std::uint32_t pointCount = 0;
    // Bytes of the leaf's node data: 4 per node and 16 per kept point.
    std::uint32_t nodeDataSize = 0;
    std::uint32_t interiorNodeCounts[32] = {};
    std::uint32_t leafNodeCounts[32] = {};
    std::uint32_t reserved = 0;
};

static_assert(sizeof(OctreeLeafSaveData) == 368);
static_assert(offsetof(OctreeLeafSaveData, bounds) == 48);
static_assert(offsetof(OctreeLeafSaveData, levelCount) == 96);
static_assert(offsetof(OctreeLeafSaveData, pointCount) == 100);
static_assert(offsetof(OctreeLeafSaveData, nodeDataSize) == 104);
static_assert(offsetof(OctreeLeafSaveData, interiorNodeCounts) == 108);
static_assert(offsetof(OctreeLeafSaveData, leafNodeCounts) == 236);
static_assert(offsetof(OctreeLeafSaveData, reserved) == 364);
static_assert(std::is_trivially_copyable_v<OctreeLeafSaveData>);

} // namespace Velmora::Oravex::ImportExport
