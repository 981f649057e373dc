#pragma once
// Walks a range-image reader tile by tile, in file tile order, and hands every pixel of a
// tile to a function, so each tile is decompressed once. Built over a reader that outlives
// it; emitNextTile is called until it returns false. Same thread as the reader.

#include <cstdint>
#include <functional>

#include "rangeimage/reader/SphericalScanReader.h"

namespace Velmora::Oravex::Data {

class OptimizedEmitter {
public:
    using PixelFunction =
        std::function<void(const SphericalScanReader::RawPixel& pixel, std::uint64_t column, std::uint64_t row)>;

    explicit OptimizedEmitter(SphericalScanReader& reader);

    // Delivers all T x T pixels of the next tile, also those past the grid's right and
    // bottom edges (range 0); false when no tile is left.
    bool emitNextTile(const PixelFunction& function);

    std::uint64_t getPixelsPerTile() const { return m_pixelsPerTile; }
    std::uint64_t getNextTileIndex() const { return m_nextTile; }
    std::uint64_t getTileCount() const { return m_tileCount; }

private:
    SphericalScanReader& m_reader;
    std::uint64_t m_pixelsPerTile = 0;
    std::uint64_t m_nextTile = 0;
    std::uint64_t m_tileCount = 0;
};

} // namespace Velmora::Oravex::Data
