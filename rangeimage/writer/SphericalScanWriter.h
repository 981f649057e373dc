#pragma once
// Writes a range image: the generator builds one writer per scan from the scan's grid model,
// calls write once with the full-grid pixel planes, the colour panorama and the side points,
// and discards it. Tiles are deflated in parallel on TBB workers and written, with the colour
// block, as they are done; the header (which holds every tile's sizes) and the ".diff" file
// are written last, on the calling thread.

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <vector>

#include "platform/foundation/XVBox.h"
#include "platform/foundation/XVSphericalModel.h"
#include "platform/foundation/XVString.h"
#include "rangeimage/reader/SphericalScanPixels.h"
#include "rangeimage/writer/TileDeflater.h"

namespace Velmora::Oravex::Data {

class EarlyTileStreams;
class MultiThreadCompressChunk;

class SphericalScanWriter {
public:
    // One tile's four deflate streams (range, azimuth offsets, elevation offsets, intensity)
    // back to back, with the sizes its descriptor records.
    struct CompressedTile {
        std::uint16_t compressedSize = 0;
        std::uint16_t pixelCount = 0;
        std::uint16_t edge = 0;
        std::uint16_t rangeSize = 0;
        std::uint16_t azimuthSize = 0;
        std::uint16_t elevationSize = 0;
        std::vector<std::uint8_t> data;
        Foundation::XVBox box;
    };

    // Deflates one plane with the signature of compressBuffer. Unset (the default), planes go
    // through a deflate stream kept per worker, which gives the same bytes; tests put in a
    // failing compressor here.
    using PlaneCompressor = bool (*)(const void* source, std::uint32_t size, void* destination, std::uint64_t& outSize);

    SphericalScanWriter(const Foundation::XVSphericalModel& model, double rangeUnit);

    // Writes path (the ".xvc" layout) and path with the extension ".diff". The planes are
    // row-major over the grid (cell (c, r) at r * columns + c): colour 3 bytes per cell, range
    // steps, azimuth and elevation offsets, 16-bit intensity. False, with neither file left,
    // when a file cannot be written completely, the colour cannot be encoded or sideCount
    // does not fit the side file's count. A compression error is thrown, after removing the
    // file if this write had opened it. Tiles are compressed on the TBB workers and on the
    // calling thread, which writes them as they are done. A tile whose range and offset streams
    // early holds (finished, over the same planes and tile size) has only its intensity deflated.
    bool write(const Foundation::XVString& path, const std::uint8_t* colour, const std::uint32_t* range,
               const std::uint8_t* azimuth, const std::uint8_t* elevation, const std::uint16_t* intensity,
               const DiffPoint* sidePoints, std::uint64_t sideCount, const EarlyTileStreams* early = nullptr);

    // Cuts the planes into tiles and deflates them into compressedTiles, in file tile order.
    void compressTiles(const std::uint32_t* range, const std::uint8_t* azimuth, const std::uint8_t* elevation,
                       const std::uint16_t* intensity);

    // The fixed header, the tile flags and one descriptor per compressed tile.
    bool writeHeader(std::ostream& out);

    const Foundation::XVSphericalModel& model() const { return mModel; }
    std::uint32_t tileSize() const { return mTileSize; }
    double rangeUnit() const { return mRangeUnit; }
    double angleUnit() const { return mAngleUnit; }
    std::uint64_t columns() const { return mColumns; }
    std::uint64_t rows() const { return mRows; }
    std::uint64_t tilesAcross() const;
    std::uint64_t tilesDown() const;
    const std::vector<CompressedTile>& compressedTiles() const { return mCompressedTiles; }

    void setPlaneCompressor(PlaneCompressor compressor) { mCompressor = compressor; }

private:
    friend class MultiThreadCompressChunk;

    // Four T x T planes in in-tile order (k = column * T + row), reused tile after tile.
    struct TileScratch {
        std::vector<std::uint32_t> range;
        std::vector<std::uint8_t> azimuth;
        std::vector<std::uint8_t> elevation;
        std::vector<std::uint16_t> intensity;
        std::vector<std::uint8_t> deflated;
        std::vector<std::uint8_t> tileBytes;
        std::unique_ptr<TileDeflater> deflater;
        explicit TileScratch(std::uint32_t tileSize);
    };

    // Gathers tile (tileColumn, tileRow) into scratch; in-tile columns at or beyond
    // columnLimit and rows at or beyond rowLimit stay zero.
    void gatherTile(TileScratch& scratch, std::uint64_t tileColumn, std::uint64_t tileRow, std::uint32_t columnLimit,
                    std::uint32_t rowLimit, const std::uint32_t* range, const std::uint8_t* azimuth,
                    const std::uint8_t* elevation, const std::uint16_t* intensity) const;
    // gatherTile of the intensity plane alone.
    void gatherIntensity(TileScratch& scratch, std::uint64_t tileColumn, std::uint64_t tileRow,
                         std::uint32_t columnLimit, std::uint32_t rowLimit, const std::uint16_t* intensity) const;
    CompressedTile compressTilePlanes(TileScratch& scratch) const;
    // The tile from its early range and offset streams and the intensity plane in scratch.
    CompressedTile compressTileIntensity(TileScratch& scratch, const std::vector<std::uint8_t>& leading,
                                         std::uint16_t rangeSize, std::uint16_t azimuthSize,
                                         std::uint16_t elevationSize) const;
    // Appends the intensity plane's stream to the range and offset streams in scratch's tile
    // bytes and makes the tile of them.
    CompressedTile finishTile(TileScratch& scratch, std::uint64_t rangeSize, std::uint64_t azimuthSize,
                              std::uint64_t elevationSize) const;
    std::uint64_t deflatePlane(TileScratch& scratch, const void* plane, std::uint32_t bytes,
                               std::vector<std::uint8_t>& out) const;
    bool writeDiffFile(const Foundation::XVString& path, const DiffPoint* sidePoints, std::uint64_t sideCount) const;
    // Writes the side file when the image was written; removes both when either failed.
    bool finishWithDiffFile(const Foundation::XVString& path, bool ok, const DiffPoint* sidePoints,
                            std::uint64_t sideCount) const;
    // write for a grid without cells: compresses (no tiles), then writes everything.
    bool writeAfterCompression(const Foundation::XVString& path, const std::uint8_t* colour, const std::uint32_t* range,
                               const std::uint8_t* azimuth, const std::uint8_t* elevation,
                               const std::uint16_t* intensity, const DiffPoint* sidePoints, std::uint64_t sideCount);
    struct StreamedTiles;

    Foundation::XVSphericalModel mModel;
    std::uint64_t mColumns = 0;
    std::uint64_t mRows = 0;
    std::uint32_t mTileSize = 0;
    double mRangeUnit = 0.0;
    double mAngleUnit = 0.0;
    double mTransform[16] = {};
    std::vector<std::uint8_t> mTileFlags;
    std::vector<CompressedTile> mCompressedTiles;
    std::vector<std::vector<CompressedTile>> mTileColumns;
    PlaneCompressor mCompressor = nullptr;
};

} // namespace Velmora::Oravex::Data
