/*
 * Turns a running tile index into a block of pixel coordinates, going down each column of tiles
 * before moving right.
 */
#include "rangeimage/reader/OptimizedEmitter.h"

namespace Velmora::Oravex::Data {

OptimizedEmitter::OptimizedEmitter(SphericalScanReader& reader)
    : m_reader(reader),
      m_pixelsPerTile(std::uint64_t(reader.tileSize) * reader.tileSize),
      m_tileCount(reader.getTilesAcross() * reader.getTilesDown())
{
}

bool OptimizedEmitter::emitNextTile(const PixelFunction& function)
{
    // With no tiles down the count is 0, so this return also guards the division below.
    if (m_nextTile >= m_tileCount)
        return false;
    const std::uint64_t index = m_nextTile++;
    const std::uint64_t tilesDown = m_reader.getTilesDown();
    const std::uint64_t edge = m_reader.tileSize;
    // With 3 tiles down and an edge of 64, index 4 starts at column 64, row 64.
    const std::uint64_t firstColumn = (index / tilesDown) * edge;
    const std::uint64_t firstRow = (index % tilesDown) * edge;
    for (std::uint64_t column = firstColumn; column < firstColumn + edge; ++column)
        for (std::uint64_t row = firstRow; row < firstRow + edge; ++row)
            function(m_reader.getRawPixel(column, row), column, row);
    return true;
}

} // namespace Velmora::Oravex::Data
