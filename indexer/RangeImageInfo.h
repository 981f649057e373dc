#pragma once
// Size of a range image and four values that describe its angular extent, as a host may pass
// them around. A plain value; nothing in the conversion reads it.

#include <cstdint>

namespace Velmora::Oravex::ImportExport {

struct RangeImageInfo {
    RangeImageInfo() = default;
    RangeImageInfo(std::int32_t w, std::int32_t h) : width(w), height(h) {}
    // The third and fourth values come first in values, then the first and second.
    RangeImageInfo(std::int32_t w, std::int32_t h, double v0, double v1, double v2, double v3)
        : width(w), height(h), values{v2, v3, v0, v1}
    {
    }

    std::int32_t width = 0;
    std::int32_t height = 0;
    double values[4] = {0.0, 0.0, 0.0, 0.0};
};

} // namespace Velmora::Oravex::ImportExport
