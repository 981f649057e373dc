#pragma once
// The grid and the five pixel planes the range-image writer tests hand to the writer: a
// spherical model of a given size and one vector per plane.

#include <cstdint>
#include <vector>

#include "platform/foundation/XVAngle.h"
#include "platform/foundation/XVSphericalModel.h"

namespace xvtest {

// A grid of columns x rows cells of step radians, starting at azimuth 0.5 and elevation 0.25.
inline Velmora::Oravex::Foundation::XVSphericalModel writerGridModel(std::uint64_t columns, std::uint64_t rows,
                                                                     double step)
{
    using Velmora::Oravex::Foundation::XVAngle;
    const auto a = XVAngle::createFromRadians;
    return Velmora::Oravex::Foundation::XVSphericalModel(a(step), a(step), a(0.5), a(0.5 - step * double(columns)),
                                                         a(0.25), a(0.25 - step * double(rows)));
}

struct WriterPlanes {
    std::vector<std::uint8_t> colour;
    std::vector<std::uint32_t> range;
    std::vector<std::uint8_t> azimuth, elevation;
    std::vector<std::uint16_t> intensity;

    WriterPlanes() = default;
    // Planes of n cells, all zero.
    explicit WriterPlanes(std::uint64_t n) : colour(n * 3), range(n), azimuth(n), elevation(n), intensity(n) {}
};

} // namespace xvtest
