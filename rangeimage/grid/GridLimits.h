#pragma once
// Size limits shared by the grid loaders.

#include <cstdint>

namespace Velmora::Oravex::Data {

// Grids below this many columns or rows are not loaded.
inline constexpr std::uint64_t kMinimumGridSide = 10;
// Both loaders need the colour panorama, a JPEG of at most this many pixels a side, so no
// loadable grid is larger; the bound also keeps an absurd header from sizing the cells.
inline constexpr std::uint64_t kMaximumGridSide = 65500;

inline bool gridSizeAcceptable(std::uint64_t columns, std::uint64_t rows)
{
    return columns >= kMinimumGridSide && rows >= kMinimumGridSide && columns <= kMaximumGridSide &&
           rows <= kMaximumGridSide;
}

} // namespace Velmora::Oravex::Data
