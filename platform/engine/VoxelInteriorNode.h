#pragma once
// One node of a leaf's voxel octree as the scan file stores it: 4 bytes, one little-endian
// 32-bit word
//   bits 0-7   child mask (bit i: child of octant i exists)
//   bit  8     leaf flag
//   bits 9-31  index: for an interior node the position of its first child in the next
//              depth's node list, for a leaf the index of its point; all ones (0x7FFFFF)
//              means "no index" (-1).
// The layout is described for other readers in docs/scan-file-records.md.

#include <array>
#include <cstdint>
#include <type_traits>

namespace Velmora::Oravex::Engine {

class VoxelInteriorNode {
public:
    static constexpr std::int32_t kNoIndex = -1;
    static constexpr std::int32_t kMaxIndex = 0x7FFFFE;

    VoxelInteriorNode() { setWord(kIndexMask << kIndexShift); }

    void setChildInfo(std::uint8_t mask) { setWord((word() & ~kMaskBits) | mask); }
    // An index outside [-1, kMaxIndex] is stored as "no index" and reported by false.
    bool setIndexToChild(std::int32_t index)
    {
        const bool ok = index >= kNoIndex && index <= kMaxIndex;
        const std::uint32_t stored = (!ok || index == kNoIndex) ? kIndexMask : static_cast<std::uint32_t>(index);
        setWord((word() & ~(kIndexMask << kIndexShift)) | (stored << kIndexShift));
        return ok;
    }
    void setLeafInfo(int isLeaf) { setWord(isLeaf != 0 ? (word() | kLeafBit) : (word() & ~kLeafBit)); }

    std::uint8_t getChildInfo() const { return static_cast<std::uint8_t>(word() & kMaskBits); }
    std::int32_t getIndexToChild() const
    {
        const std::uint32_t stored = (word() >> kIndexShift) & kIndexMask;
        return stored == kIndexMask ? kNoIndex : static_cast<std::int32_t>(stored);
    }
    bool getLeafInfo() const { return (word() & kLeafBit) != 0; }

    const std::uint8_t* data() const { return mBytes.data(); }
    std::uint8_t* data() { return mBytes.data(); }

private:
    static constexpr std::uint32_t kMaskBits = 0xFF;
    static constexpr std::uint32_t kLeafBit = 0x100;
    static constexpr std::uint32_t kIndexShift = 9;
    static constexpr std::uint32_t kIndexMask = 0x7FFFFF;

    std::uint32_t word() const
    {
        return std::uint32_t(mBytes[0]) | (std::uint32_t(mBytes[1]) << 8) | (std::uint32_t(mBytes[2]) << 16) |
               (std::uint32_t(mBytes[3]) << 24);
    }
    void setWord(std::uint32_t w)
    {
        for (int i = 0; i < 4; ++i)
            mBytes[i] = static_cast<std::uint8_t>(w >> (8 * i));
    }

    std::array<std::uint8_t, 4> mBytes{};
};

static_assert(sizeof(VoxelInteriorNode) == 4 && alignof(VoxelInteriorNode) == 1);
static_assert(std::is_trivially_copyable_v<VoxelInteriorNode>);

} // namespace Velmora::Oravex::Engine
