/*
 * Packs and unpacks the 16-byte point record byte by byte, so the stored order does not depend on
 * the host. Positions pass through quantizeOffset, which keeps each axis within its 21 bits;
 * packing relies on that, as the fields are joined without masking.
 */
#include "platform/engine/VoxelLeafNode.h"

#include <cmath>

namespace Velmora::Oravex::Engine {

std::uint32_t VoxelLeafNode::quantizeOffset(double offset)
{
    if (!std::isfinite(offset) || offset <= 0.0)
        return 0;
    const double steps = std::round(offset / kOffsetUnit);
    // Compared as a double before the cast, so a huge offset cannot overflow: 300 gives 2457600
    // steps and is stored as 2097151.
    return steps >= kMaxOffsetSteps ? kMaxOffsetSteps : static_cast<std::uint32_t>(steps);
}

void VoxelLeafNode::setRawOffsetFromBoundingBox(const Foundation::XVVector3T<float>& offset)
{
    const std::uint64_t word = std::uint64_t(quantizeOffset(offset.x)) |
                               (std::uint64_t(quantizeOffset(offset.y)) << kOffsetBits) |
                               (std::uint64_t(quantizeOffset(offset.z)) << (2 * kOffsetBits));
    for (int i = 0; i < 8; ++i)
        mBytes[i] = static_cast<std::uint8_t>(word >> (8 * i));
}

std::uint64_t VoxelLeafNode::positionWord() const
{
    std::uint64_t word = 0;
    for (int i = 0; i < 8; ++i)
        word |= std::uint64_t(mBytes[i]) << (8 * i);
    return word;
}

Foundation::XVVector3T<float> VoxelLeafNode::getRawOffsetFromBoundingBox() const
{
    const std::uint64_t word = positionWord();
    const auto axis = [word](unsigned shift) {
        // At most 21 significant bits fit exactly in a float's 24, so quantizing the result again
        // gives the same steps.
        return static_cast<float>(static_cast<double>((word >> shift) & kMaxOffsetSteps) * kOffsetUnit);
    };
    return {axis(0), axis(kOffsetBits), axis(2 * kOffsetBits)};
}

void VoxelLeafNode::setRGBA(const Foundation::XVVector4T<unsigned char>& rgba)
{
    mBytes[8] = rgba.x;
    mBytes[9] = rgba.y;
    mBytes[10] = rgba.z;
    mBytes[11] = rgba.w;
}

void VoxelLeafNode::setNormal(std::uint16_t normalCode)
{
    mBytes[12] = static_cast<std::uint8_t>(normalCode & 0xFF);
    mBytes[13] = static_cast<std::uint8_t>(normalCode >> 8);
}

} // namespace Velmora::Oravex::Engine
