// The grid loader of the engine's panorama image, kept with the range-image store because it
// reads ".xvc" files.

#include <new>
#include <vector>

#include <tbb/task_group.h>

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
    // The colour panorama is only checked here, not kept: it is decoded on a worker beside
    // the tiles. A file whose colour does not decode leaves the grid as it was, as when the
    // reader decoded it first.
    Data::SphericalScanReader reader(xvcPath, K::kRangeGridCacheTiles, false);
    if (!reader.isValid() || reader.getColorBlockSize() == 0)
        return false;
    bool colourDecodes = false;
    struct ColourCheck {
        tbb::task_group group;
        ~ColourCheck() { group.wait(); }
    } colourCheck;
    colourCheck.group.run([&] {
        try {
            colourDecodes = reader.colourBlockDecodes();
        } catch (...) {
            colourDecodes = false;
        }
    });
    const auto colourChecked = [&] {
        colourCheck.group.wait();
        return colourDecodes;
    };

    const Foundation::XVSphericalModel model = reader.model;
    const std::uint64_t columns = model.getColumnCount();
    const std::uint64_t rows = model.getRowCount();
    const auto failShaped = [&] {
        if (!colourChecked())
            return false;
        grid.model = model;
        grid.columns = columns;
        grid.rows = rows;
        emptyGrid(grid);
        return false;
    };
    if (!Data::gridSizeAcceptable(columns, rows))
        return failShaped();
    std::vector<std::vector<Data::PanoramicPoint>> cells;
    try {
        cells.assign(rows, std::vector<Data::PanoramicPoint>(columns));
    } catch (const std::bad_alloc&) {
        return failShaped();
    }
    // As the reader's copyToPanoramicPoints, with the tiles decoded on the workers (each
    // fills its own cells).
    namespace D = Data;
    D::ParallelTileDecoder decoder(reader);
    decoder.decodeAll(
        [&](std::size_t, std::uint64_t tile, const std::vector<D::SphericalScanReader::TilePixel>& pixels) {
            for (std::size_t k = 0; k < pixels.size(); ++k) {
                std::uint64_t column = 0;
                std::uint64_t row = 0;
                decoder.pixelPosition(tile, k, column, row);
                if (column >= columns || row >= rows)
                    continue;
                const D::SphericalScanReader::TilePixel& stored = pixels[k];
                D::PanoramicPoint& cell = cells[row][column];
                cell.range = float(double(stored.range) * reader.rangeUnit);
                cell.azimuthOffset = stored.azimuthOffset;
                cell.elevationOffset = stored.elevationOffset;
            }
        });
    // A tile that did not decompress would leave holes that pass for missing returns.
    if (reader.getDamagedTileCount() > 0)
        return failShaped();
    if (!colourChecked())
        return false;
    grid.model = model;
    grid.columns = columns;
    grid.rows = rows;
    grid.cells.swap(cells);
    Data::buildAngleTables(grid.model, reader.angleUnit, grid.columnAngles, grid.rowAngles, grid.offsetAngles);
    return true;
}

} // namespace Velmora::Oravex::Engine
