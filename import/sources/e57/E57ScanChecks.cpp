/*
 * Judges a scan from its header numbers and file size alone, before any record is read. Both
 * checks take 64-bit values as reported and do the arithmetic so that extreme values cannot
 * overflow.
 */
#include "import/sources/e57/E57ScanChecks.h"

#include "platform/foundation/StructuredPixel.h"

#include <algorithm>
#include <climits>
#include <limits>

namespace Velmora::Oravex::ImportExport {

namespace {

// rowMaximum - rowMinimum as a 32-bit value; differences outside that range are pinned to
// its ends (so they are refused as a grid), never wrapped.
int span32(std::int64_t minimum, std::int64_t maximum)
{
    // The difference of two 64-bit values can need 65 bits, so it is taken in 128: INT64_MAX -
    // INT64_MIN is exact here and then pinned to INT_MAX.
    const __int128 d = static_cast<__int128>(maximum) - static_cast<__int128>(minimum);
    return static_cast<int>(std::clamp<__int128>(d, INT_MIN, INT_MAX));
}

} // namespace

bool isGriddedScan(const E57::Data3D& header)
{
    const E57::IndexBounds& b = header.indexBounds;
    // The spans go in without adding one: rows 0 to 99 are passed as 99.
    return Foundation::meetsStructuredPixelRequirements(span32(b.rowMinimum, b.rowMaximum),
                                                        span32(b.columnMinimum, b.columnMaximum)) &&
           header.pointFields.rowIndexField && header.pointFields.columnIndexField;
}

bool checkScanExtent(std::int64_t rows, std::int64_t columns, std::int64_t points, std::int64_t groups,
                     std::int64_t largestGroup, std::uint64_t fileBytes, E57ScanExtent& extent)
{
    if (rows < 0 || columns < 0 || points < 0 || groups < 0 || largestGroup < 0)
        return false;
    // Times 8 would wrap for a size above max / 8, so the bit count saturates instead.
    const std::uint64_t fileBits = fileBytes > std::numeric_limits<std::uint64_t>::max() / 8
                                       ? std::numeric_limits<std::uint64_t>::max()
                                       : fileBytes * 8;
    const auto claimed = static_cast<std::uint64_t>(points);
    if (claimed > fileBits)
        return false;
    std::uint64_t grouped = 0;
    if (groups > 0 && largestGroup > 0) {
        const auto g = static_cast<std::uint64_t>(groups);
        const auto l = static_cast<std::uint64_t>(largestGroup);
        // Dividing avoids overflow in g * l. With 800 bits and l = 300 the quotient is 2, so 2
        // groups pass and 3 are refused.
        if (g > fileBits / l)
            return false;
        grouped = g * l;
    }

    // The extent is written only from here on, so a refused scan leaves the caller's values
    // untouched.
    extent.pointCount = claimed;
    extent.totalPoints = std::max(claimed, grouped);
    extent.rowCount = static_cast<std::uint64_t>(rows);
    extent.columnCount = static_cast<std::uint64_t>(columns);
    std::uint64_t block = rows > 0 ? static_cast<std::uint64_t>(rows) : E57DefaultBlockRecords;
    block = std::min<std::uint64_t>(block, E57MaxBlockRecords);
    // The inner max keeps an empty scan at 1; 2000 rows with 500 points give 500.
    block = std::min<std::uint64_t>(block, std::max<std::uint64_t>(claimed, 1));
    extent.blockSize = static_cast<std::size_t>(block);
    return true;
}

} // namespace Velmora::Oravex::ImportExport
