#pragma once
// Whether a scan grid of the given size is treated as structured (gets a range image).
// Both sides must be at least kMinStructuredSide: range-image grids below 10 by 10 are
// refused when they are read back. Sides must stay below the range-image limit of
// 1,000,000 and the cell count below 2^31, the largest grid the range-image writer indexes.

namespace Velmora::Oravex::Foundation {

inline constexpr int kMinStructuredSide = 10;
inline constexpr int kMaxStructuredSide = 999999;

bool meetsStructuredPixelRequirements(int rows, int columns);

} // namespace Velmora::Oravex::Foundation
