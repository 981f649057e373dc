#pragma once
// Pixel and side-point records of a range image, as the reader hands them out and the
// writer takes them in. DiffPoint is also the 28-byte record of the .diff side file.

#include <cstdint>
#include <type_traits>

#include "platform/foundation/XVVector.h"

namespace Velmora::Oravex::Data {

// One stored cell of a tile: range steps (0 = no point), the two angle-offset steps above
// the cell's reference angles, and the intensity scaled to 0..65535.
struct SphericalTilePixel {
    std::uint32_t range = 0;
    std::uint8_t azimuthOffset = 0;
    std::uint8_t elevationOffset = 0;
    std::uint16_t intensity = 0;
};
static_assert(sizeof(SphericalTilePixel) == 8);

// A decoded pixel: the point in metres in the scanner frame, its colour (R, G, B from the
// panorama, the fourth byte the intensity scaled to 0..255), and the stored values.
struct SphericalRawPixel {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    Foundation::XVVector4T<std::uint8_t> color;
    std::uint16_t intensity = 0;
    std::uint8_t azimuthOffset = 0;
    std::uint8_t elevationOffset = 0;
};
static_assert(sizeof(SphericalRawPixel) == 32);

// A point that the grid could not keep; the fourth colour byte is its 8-bit intensity.
// Packed to the 28 bytes of the side-file record so an array can be written as it is; its
// doubles are only 4-byte aligned, so read them by value, never bind references to them.
#pragma pack(push, 4)
struct DiffPoint {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    Foundation::XVVector4T<std::uint8_t> color;
};
#pragma pack(pop)
static_assert(sizeof(DiffPoint) == 28 && std::is_trivially_copyable_v<DiffPoint>);

} // namespace Velmora::Oravex::Data
