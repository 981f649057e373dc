#pragma once
// One kept point of a leaf's voxel octree as the scan file stores it: 16 bytes,
//   bytes 0-7    little-endian 64-bit word: bits 0-20 x, 21-41 y, 42-62 z offset from the
//                minimum corner of the leaf's cube, each an unsigned fixed-point number in
//                units of 1/8192 (kOffsetUnit); bit 63 is 0
//   bytes 8-11   red, green, blue, alpha
//   bytes 12-13  normal code (little-endian u16, see NormalUtils)
//   byte  14     lidar classification
//   byte  15     primitive classification
// Offsets are rounded to the nearest unit and clamped to [0, 256 - kOffsetUnit]; a
// non-finite offset is stored as 0. The layout is described for other readers in
// docs/scan-file-records.md.

#include "platform/foundation/XVVector.h"

#include <array>
#include <cstdint>
#include <type_traits>

namespace Velmora::Oravex::Engine {

class VoxelLeafNode {
public:
    static constexpr double kOffsetUnit = 1.0 / 8192.0;
    static constexpr std::uint32_t kOffsetBits = 21;
    static constexpr std::uint32_t kMaxOffsetSteps = (1u << kOffsetBits) - 1;
    static constexpr double kMaxOffset = kMaxOffsetSteps * kOffsetUnit;

    VoxelLeafNode() = default;

    void setRawOffsetFromBoundingBox(const Foundation::XVVector3T<float>& offset);
    void setRGBA(const Foundation::XVVector4T<unsigned char>& rgba);
    void setNormal(std::uint16_t normalCode);
    void setLidarClassification(std::uint8_t classification) { mBytes[14] = classification; }
    void setPrimitiveClassification(std::uint8_t classification) { mBytes[15] = classification; }

    Foundation::XVVector3T<float> getRawOffsetFromBoundingBox() const;
    Foundation::XVVector4T<unsigned char> getRGBA() const { return {mBytes[8], mBytes[9], mBytes[10], mBytes[11]}; }
    std::uint16_t getNormal() const { return static_cast<std::uint16_t>(mBytes[12] | (mBytes[13] << 8)); }
    std::uint8_t getLidarClassification() const { return mBytes[14]; }
    std::uint8_t getPrimitiveClassification() const { return mBytes[15]; }

    // Fixed-point steps of one offset, as stored.
    static std::uint32_t quantizeOffset(double offset);

    const std::uint8_t* data() const { return mBytes.data(); }
    std::uint8_t* data() { return mBytes.data(); }

private:
    std::uint64_t positionWord() const;
    std::array<std::uint8_t, 16> mBytes{};
};

static_assert(sizeof(VoxelLeafNode) == 16 && alignof(VoxelLeafNode) == 1);
static_assert(std::is_trivially_copyable_v<VoxelLeafNode>);

} // namespace Velmora::Oravex::Engine
