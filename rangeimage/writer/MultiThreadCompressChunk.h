#pragma once
// The parallel body of the tile compression: each call compresses a range of tiles (numbered
// column after column; the last column and row narrower when the grid does not fill them) and
// stores each in its own slot of the writer's per-column lists, which no other call touches. Copied
// by TBB; it holds the grid dimensions and the plane pointers by value.

#include <cstdint>

#include <tbb/blocked_range.h>

namespace Velmora::Oravex::Data {

class SphericalScanWriter;

class MultiThreadCompressChunk {
public:
    MultiThreadCompressChunk(std::uint64_t fullTileColumns, std::uint64_t fullTileRows, std::uint32_t tileSize,
                             std::uint64_t columns, std::uint64_t rows, const std::uint32_t* range,
                             const std::uint8_t* azimuth, const std::uint8_t* elevation, const std::uint16_t* intensity,
                             bool hasPartialRow, std::uint32_t partialRowHeight, std::uint32_t partialColumnWidth,
                             SphericalScanWriter* writer);

    void operator()(const tbb::blocked_range<std::uint64_t>& tiles) const;

private:
    std::uint64_t mFullTileColumns;
    std::uint64_t mFullTileRows;
    std::uint32_t mTileSize;
    std::uint64_t mColumns;
    std::uint64_t mRows;
    const std::uint32_t* mRange;
    const std::uint8_t* mAzimuth;
    const std::uint8_t* mElevation;
    const std::uint16_t* mIntensity;
    bool mHasPartialRow;
    std::uint32_t mPartialRowHeight;
    std::uint32_t mPartialColumnWidth;
    SphericalScanWriter* mWriter;
};

} // namespace Velmora::Oravex::Data
