// The grid loader of the engine's panorama image, kept with the range-image store because it
// reads ".xvc" files.

#include <new>

#include "platform/engine/panorama/PanoRangeImage.h"
#include "platform/filesystem/XVFileSystem.h"
#include "rangeimage/RangeImageConstants.h"
#include "rangeimage/grid/AngleTables.h"
#include "rangeimage/grid/GridLimits.h"
#include "rangeimage/grid/ParallelTileDecoder.h"
#include "rangeimage/reader/SphericalScanReader.h"

namespace Velmora::Oravex::Engine {

namespace {

void emptyGrid(PanoRangeGrid& grid)
{
    grid.columns = 0;
    grid.rows = 0;
    std::vector<std::vector<Data::PanoramicPoint>>().swap(grid.cells);
}

} // namespace

bool PanoRangeImage::loadGridFromXVC(PanoRangeGrid& grid, const std::wstring& path)
{
    namespace K = Data::RangeImageConstants;
    using Foundation::XVFileSystem;
    using Foundation::XVString;

    const XVString xvcPath = XVFileSystem::replaceExtension(XVString(path.c_str()), K::kRangeImageExtension);
    Data::SphericalScanReader reader(xvcPath, K::kRangeGridCacheTiles, true);
    if (!reader.isValid() || reader.getColorBlockSize() == 0)
        return false;

    grid.model = reader.model;
    grid.columns = grid.model.getColumnCount();
    grid.rows = grid.model.getRowCount();
    if (!Data::gridSizeAcceptable(grid.columns, grid.rows)) {
        emptyGrid(grid);
        return false;
    }
    try {
        grid.cells.assign(grid.rows, std::vector<Data::PanoramicPoint>(grid.columns));
    } catch (const std::bad_alloc&) {
        emptyGrid(grid);
        return false;
    }
    // As the reader's copyToPanoramicPoints, with the tiles decoded on the workers (each
    // fills its own cells).
    namespace D = Data;
    D::ParallelTileDecoder decoder(reader);
    const std::uint64_t columns = grid.columns;
    const std::uint64_t rows = grid.rows;
    decoder.decodeAll(
        [&](std::size_t, std::uint64_t tile, const std::vector<D::SphericalScanReader::TilePixel>& pixels) {
            for (std::size_t k = 0; k < pixels.size(); ++k) {
                std::uint64_t column = 0;
                std::uint64_t row = 0;
                decoder.pixelPosition(tile, k, column, row);
                if (column >= columns || row >= rows)
                    continue;
                const D::SphericalScanReader::TilePixel& stored = pixels[k];
                D::PanoramicPoint& cell = grid.cells[row][column];
                cell.range = float(double(stored.range) * reader.rangeUnit);
                cell.azimuthOffset = stored.azimuthOffset;
                cell.elevationOffset = stored.elevationOffset;
            }
        });
    // A tile that did not decompress would leave holes that pass for missing returns.
    if (reader.getDamagedTileCount() > 0) {
        emptyGrid(grid);
        return false;
    }
    Data::buildAngleTables(grid.model, reader.angleUnit, grid.columnAngles, grid.rowAngles, grid.offsetAngles);
    return true;
}

} // namespace Velmora::Oravex::Engine
