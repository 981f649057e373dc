// One cell of an engine panorama grid: 12 bytes, filled from a range image by the panorama
// grid loader and read by the indexer's range-image input. Bytes the loader does not write
// stay zero.
#pragma once

#include <cstdint>
#include <type_traits>

namespace Velmora::Oravex::Data {

struct PanoramicPoint {
    float range = 0.0f;            // metres; 0 or less holds no point
    std::uint16_t normalIndex = 0; // left zero by the range-image loader
    std::uint16_t segmentId = 0;   // left zero by the range-image loader
    // The class word: its low byte is the classification for segmented panoramas; a grid
    // loaded from a range image keeps the two angle-offset bytes here instead.
    std::uint8_t azimuthOffset = 0;
    std::uint8_t elevationOffset = 0;
    std::uint8_t reserved[2] = {0, 0};

    std::uint32_t classWord() const
    {
        return std::uint32_t(azimuthOffset) | (std::uint32_t(elevationOffset) << 8) |
               (std::uint32_t(reserved[0]) << 16) | (std::uint32_t(reserved[1]) << 24);
    }
};

static_assert(sizeof(PanoramicPoint) == 12, "PanoramicPoint is a 12-byte cell");
static_assert(std::is_standard_layout_v<PanoramicPoint>);

} // namespace Velmora::Oravex::Data
