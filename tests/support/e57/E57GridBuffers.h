#pragma once
// Column buffers for reading a gridded spherical scan back block by block: one vector per
// field, wired into the reader's point-data record at construction.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/e57/E57Types.h"

namespace Velmora::Oravex::E57::TestSupport {

struct GridBuffers {
    explicit GridBuffers(std::size_t n)
        : range(n), azimuth(n), elevation(n), intensity(n), red(n), green(n), blue(n), row(n), column(n)
    {
        data.sphericalRange = range.data();
        data.sphericalAzimuth = azimuth.data();
        data.sphericalElevation = elevation.data();
        data.intensity = intensity.data();
        data.colorRed = red.data();
        data.colorGreen = green.data();
        data.colorBlue = blue.data();
        data.rowIndex = row.data();
        data.columnIndex = column.data();
    }
    std::vector<double> range, azimuth, elevation, intensity;
    std::vector<std::uint16_t> red, green, blue;
    std::vector<std::int32_t> row, column;
    Data3DPointsData_d data;
};

} // namespace Velmora::Oravex::E57::TestSupport
