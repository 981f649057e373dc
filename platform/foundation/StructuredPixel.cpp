/*
 * Checks both sides against their limits first, then the cell count, multiplied in 64 bits because
 * 999999 * 999999 overflows a 32-bit int.
 */
#include "platform/foundation/StructuredPixel.h"

#include <cstdint>

namespace Velmora::Oravex::Foundation {

bool meetsStructuredPixelRequirements(int rows, int columns)
{
    if (rows < kMinStructuredSide || columns < kMinStructuredSide)
        return false;
    if (rows > kMaxStructuredSide || columns > kMaxStructuredSide)
        return false;
    return static_cast<std::int64_t>(rows) * columns <= INT32_MAX;
}

} // namespace Velmora::Oravex::Foundation
