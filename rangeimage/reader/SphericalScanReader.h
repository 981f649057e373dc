#pragma once
// Reader of a .xvc spherical range image and its .diff side points. The constructor opens
// the file, reads header, colour panorama and side points and locates every tile; pixels
// are then decoded on demand through a small cache of decompressed tiles. A bad file never
// throws: test isValid() and getColorBlockSize() first. One thread uses a reader at a time
// (the cache changes on every read). Writing is SphericalScanWriter's (rangeimage/writer).

#include <cstdint>
#include <ios>
#include <list>
#include <memory>
#include <vector>

#include "platform/engine/panorama/PanoramicPoint.h"
#include "platform/foundation/XVBox.h"
#include "platform/foundation/XVSphericalModel.h"
#include "platform/foundation/XVString.h"
#include "rangeimage/codec/XVIOSource.h"
#include "rangeimage/reader/SphericalPixelAngles.h"
#include "rangeimage/reader/SphericalScanPixels.h"

namespace Velmora::Oravex::Data {

// A tile as the reader keeps it: where its bytes are and, while cached, its pixels.
struct SphericalScanTile {
    std::vector<SphericalTilePixel> pixels; // in-tile order; empty while not cached
    std::vector<std::uint8_t> compressed;   // held only while decompressing
    std::uint16_t compressedSize = 0;
    std::uint16_t pixelCount = 0;
    std::uint16_t edge = 0; // stride of an in-tile column
    std::uint16_t rangeSize = 0;
    std::uint16_t azimuthSize = 0;
    std::uint16_t elevationSize = 0;
    Foundation::XVBox box;
    std::streampos filePosition = 0;
    // Set when the tile's bytes lie past the end of the file or do not decompress; such a
    // tile reads as empty pixels.
    bool damaged = false;
};

// The part of a range image shared by reader, writer and file probe.
struct SphericalScanHeader {
    SphericalScanHeader();

    char magic[8];
    std::uint32_t version;
    std::uint32_t reserved1;
    std::uint32_t reserved2;
    Foundation::XVSphericalModel model;
    std::uint32_t tileSize;
    double rangeUnit;
    double angleUnit;
    double transform[16];
    std::uint32_t reserved3;
    std::vector<std::uint8_t> tileFlags;
    std::vector<SphericalScanTile> tiles;
    std::vector<std::vector<std::uint8_t>> colorImage; // rows of columns * 3 bytes
    std::vector<std::vector<DiffPoint>> diffPoints;    // chunks of side points
    std::uint64_t diffChunkSize;

    // Reads the fixed header, the tile flags and the descriptors. False when the magic
    // differs, the source fails, the grid is invalid, or the flags and descriptors the grid
    // needs do not fit in the source (checked before anything is sized by them).
    bool read(Foundation::XVIOSource& source);
    // Magic, grid and tile size within the format's limits; finite positive units.
    bool isValid() const;
    // The model a header gives back for the stored azimuth and elevation parameters (first
    // limit, second limit, signed increment), as read() builds it.
    static Foundation::XVSphericalModel modelFromStoredParameters(
        const Foundation::XVSphericalModel::AngularParameters& azimuth,
        const Foundation::XVSphericalModel::AngularParameters& elevation);

    std::uint64_t columnCount() const;
    std::uint64_t rowCount() const;
    // ceil(columns / T) and ceil(rows / T) of the grid; 0 when the tile size is 0.
    std::uint64_t computeTilesAcross() const;
    std::uint64_t computeTilesDown() const;
};

class SphericalScanReader : public SphericalScanHeader {
public:
    using Header = SphericalScanHeader;
    using TilePixel = SphericalTilePixel;
    using RawPixel = SphericalRawPixel;
    using Tile = SphericalScanTile;

    // Reader: opens path, keeps up to cacheCapacity tiles decompressed, decodes the colour
    // panorama when loadColour is set (or takes the image SphericalColourStore holds for the
    // same bytes), and reads the .diff file beside path.
    SphericalScanReader(const Foundation::XVString& path, std::uint64_t cacheCapacity, bool loadColour);
    ~SphericalScanReader();

    SphericalScanReader(const SphericalScanReader&) = delete;
    SphericalScanReader& operator=(const SphericalScanReader&) = delete;

    // The file's header was read and is valid; a reader that is not delivers nothing.
    bool isValid() const { return m_headerRead && Header::isValid(); }
    // Size of the JPEG colour block; 0 when the file has no usable colour.
    std::uint64_t getColorBlockSize() const { return m_colorBlockSize; }
    // Whether the colour block reads and decodes as the colour panorama, as a reader made
    // with loadColour needs it to. The decoded image goes to SphericalColourStore, where the
    // next reader of these bytes that loads colour takes it. Reads through a file handle of
    // its own, so it may run on another thread beside the tile reads.
    bool colourBlockDecodes() const;
    std::uint64_t getTilesAcross() const { return m_tilesAcross; }
    std::uint64_t getTilesDown() const { return m_tilesDown; }
    std::uint64_t getCacheCapacity() const { return m_cacheCapacity; }
    // Tile indices in the cache, most recently fetched first.
    const std::list<std::uint64_t>& getCachedTiles() const { return m_cache; }

    // Damage found while reading: tiles whose bytes lie past the end of the file (found
    // when the file is opened) and tiles that failed to decompress (found when fetched).
    bool isTileDataTruncated() const { return m_tileDataTruncated; }
    bool isTileDamaged(std::uint64_t tileIndex) const;
    std::uint64_t getDamagedTileCount() const;
    // The .diff file exists but its record count does not fit its size; no side points.
    bool isDiffFileInvalid() const { return m_diffFileInvalid; }

    // The pixel at (column, row) decoded to a point; all zero outside the tiles.
    RawPixel getRawPixel(std::uint64_t column, std::uint64_t row);
    // The stored pixel at (column, row) through the cache; zero outside the tiles.
    TilePixel getTilePixel(std::uint64_t column, std::uint64_t row);
    // The point of a stored pixel at (column, row), as getRawPixel gives it. Reads only what
    // the constructor set up, so any thread may call it.
    RawPixel decodePixel(const TilePixel& stored, std::uint64_t column, std::uint64_t row) const;

    // Tile decoding spread over threads: readTileBytes (the reader's thread) fetches a tile's
    // compressed bytes, false for a tile located past the end or already damaged, or a failed
    // read; inflateTile (any thread, one scratch per thread) turns them into the tile's pixels
    // in in-tile order, false when they do not decompress. The caller marks a tile that failed
    // either step with markTileDamaged, so the damage counts as if the cache had met it.
    struct InflateScratch {
        std::vector<std::uint32_t> range;
        std::vector<std::uint8_t> azimuth;
        std::vector<std::uint8_t> elevation;
        std::vector<std::uint16_t> intensity;
    };
    bool readTileBytes(std::uint64_t tileIndex, std::vector<std::uint8_t>& bytes);
    bool inflateTile(std::uint64_t tileIndex, const std::vector<std::uint8_t>& bytes, std::vector<TilePixel>& pixels,
                     InflateScratch& scratch) const;
    void markTileDamaged(std::uint64_t tileIndex);

    // Side point i is record i mod diffChunkSize of chunk i div diffChunkSize.
    std::uint64_t getDiffPointCount() const;
    const DiffPoint& getDiffPoint(std::uint64_t index) const;

    // Writes range (metres) and the two offset bytes of every grid pixel into cells, which
    // holds rows of columns cells; cells outside the given rows are skipped.
    void copyToPanoramicPoints(std::vector<std::vector<PanoramicPoint>>& cells);

    // The range-image path once its side file was read, else empty.
    const Foundation::XVString& getStatusText() const { return m_statusText; }

    // File probes: 0 valid; 1 header unreadable or invalid; 2 colour block larger than the
    // file; 3 tile data extends past the end of the file.
    static std::int32_t validateFile(const Foundation::XVString& path);
    static std::int32_t validateSource(Foundation::XVIOSource& source);

private:
    void init(bool loadColour);
    void decodeColor(const std::vector<std::uint8_t>& block);
    void readDiffFile(const Foundation::XVString& path);
    // Makes the tile the front of the cache, decompressing it on a miss.
    Tile& getTile(std::uint64_t tileIndex);
    void decompressTile(Tile& tile);
    TilePixel storedPixel(std::uint64_t column, std::uint64_t row);

    void buildAngleTables();
    SphericalPixelAngles m_angles;

    std::list<std::uint64_t> m_cache;
    std::unique_ptr<Foundation::XVIOSource> m_source;
    std::uint64_t m_cacheCapacity = 0;
    std::uint64_t m_tilesAcross = 0;
    std::uint64_t m_tilesDown = 0;
    std::uint64_t m_colorBlockSize = 0;
    std::uint64_t m_colorBlockOffset = 0;
    Foundation::XVString m_path;
    bool m_headerRead = false;
    bool m_tileDataTruncated = false;
    bool m_diffFileInvalid = false;
    Foundation::XVString m_statusText;
};

} // namespace Velmora::Oravex::Data
