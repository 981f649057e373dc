#pragma once
// The grid of a structured scan as a source reports it: columns and rows, then the angular
// limits in radians. Plain data in this field order.

#include <cstdint>
#include <type_traits>

namespace Velmora::Oravex::Foundation {

struct XVStructuredScanInfo {
    std::int32_t columns = 0;
    std::int32_t rows = 0;
    double azimuthMax = 0.0;
    double azimuthMin = 0.0;
    double elevationMax = 0.0;
    double elevationMin = 0.0;
};

static_assert(sizeof(XVStructuredScanInfo) == 40 && std::is_standard_layout_v<XVStructuredScanInfo>);

} // namespace Velmora::Oravex::Foundation
