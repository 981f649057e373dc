/*
 * Holds a range image in memory as compact cells and turns them back into points on demand. The
 * cells come either from a file, through the parallel tile decoder, or straight from the planes a
 * file is written from, and both routes end with the same angle tables and a success status.
 * cellPoint combines a cell with those tables, and nextValidCell walks the cells that hold a
 * return. Loading replaces cells and tables in place, so it must not overlap with reading.
 */
#include "rangeimage/grid/RangeGrid.h"

#include <cmath>
#include <new>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include "platform/filesystem/XVFileSystem.h"
#include "rangeimage/RangeImageConstants.h"
#include "rangeimage/grid/GridLimits.h"
#include "rangeimage/grid/ParallelTileDecoder.h"
#include "rangeimage/reader/SphericalPixelAngles.h"
#include "rangeimage/reader/SphericalScanReader.h"

namespace Velmora::Oravex::Data {

namespace K = RangeImageConstants;
using Foundation::XVCode;
using Foundation::XVFileSystem;
using Foundation::XVString;

// The model is a placeholder until a load replaces it; the grid has no cells and its status is not
// yet success.
RangeGrid::RangeGrid()
    : mModel(Foundation::XVSphericalModel::standardPanorama(Foundation::XVAngle::createFromRadians(1.0)))
{
}

// Only records the path; the cells stay empty until load is called.
RangeGrid::RangeGrid(const std::wstring& path) : RangeGrid() { mPath = path; }

void RangeGrid::clearCells()
{
    mColumns = 0;
    mRows = 0;
    // Swapping with an empty vector gives the memory back, which clear() would not do.
    std::vector<Cell>().swap(mCells);
}

void RangeGrid::load(const std::wstring& path)
{
    mPath = path;
    const XVString xvcPath = XVFileSystem::replaceExtension(XVString(path.c_str()), K::kRangeImageExtension);
    SphericalScanReader reader(xvcPath, K::kRangeGridCacheTiles, true);
    if (!reader.isValid() || reader.getColorBlockSize() == 0) {
        mStatus = Foundation::StatusInvalidRangeImage;
        return;
    }
    mModel = reader.model;
    mColumns = mModel.getColumnCount();
    mRows = mModel.getRowCount();
    if (!gridSizeAcceptable(mColumns, mRows)) {
        clearCells();
        mStatus = Foundation::StatusInvalidRangeImage;
        return;
    }
    try {
        // At 6 bytes a cell, the largest accepted grid of 65500 x 65500 needs about 26 GB, so a
        // failed allocation is reported as a status. Assigning also resets cells left from an
        // earlier load.
        mCells.assign(mColumns * mRows, Cell{});
    } catch (const std::bad_alloc&) {
        clearCells();
        mStatus = Foundation::StatusOutOfMemory;
        return;
    }

    // Tiles fill disjoint cells, so they are decoded on the workers side by side.
    ParallelTileDecoder decoder(reader);
    const std::uint64_t columns = mColumns;
    const std::uint64_t rows = mRows;
    decoder.decodeAll([&](std::size_t, std::uint64_t tile, const std::vector<SphericalScanReader::TilePixel>& pixels) {
        for (std::size_t k = 0; k < pixels.size(); ++k) {
            std::uint64_t column = 0;
            std::uint64_t row = 0;
            decoder.pixelPosition(tile, k, column, row);
            // Border tiles can reach past the grid: with an edge of 64 and 100 columns, the second
            // tile across spans columns 64 to 127. Without this test a surplus column would land
            // in the next row's cells, and a surplus row past the end.
            if (column >= columns || row >= rows)
                continue;
            const SphericalScanReader::RawPixel pixel = reader.decodePixel(pixels[k], column, row);
            Cell& cell = mCells[row * columns + column];
            cell.range = float(std::sqrt(pixel.x * pixel.x + pixel.y * pixel.y + pixel.z * pixel.z));
            cell.azimuthOffset = pixel.azimuthOffset;
            cell.elevationOffset = pixel.elevationOffset;
        }
    });
    // Tiles that did not decompress read as holes; a grid with holes is not the scan.
    if (reader.getDamagedTileCount() > 0) {
        clearCells();
        mStatus = Foundation::StatusInvalidRangeImage;
        return;
    }

    buildAngleTables(mModel, reader.angleUnit, mColumnAngles, mRowAngles, mOffsetAngles);
    mStatus = Foundation::StatusSuccess;
}

// Each plane must hold columns * rows values and is read only during the call. The path is left as
// it was.
void RangeGrid::loadFromPlanes(const Foundation::XVSphericalModel& storedModel, double angleUnit, double rangeUnit,
                               const std::uint32_t* range, const std::uint8_t* azimuthOffset,
                               const std::uint8_t* elevationOffset)
{
    mModel = storedModel;
    mColumns = mModel.getColumnCount();
    mRows = mModel.getRowCount();
    if (!gridSizeAcceptable(mColumns, mRows) || !range || !azimuthOffset || !elevationOffset) {
        clearCells();
        mStatus = Foundation::StatusInvalidRangeImage;
        return;
    }
    try {
        // Old cells need no reset here, because the loop below writes each one.
        mCells.resize(mColumns * mRows);
    } catch (const std::bad_alloc&) {
        clearCells();
        mStatus = Foundation::StatusOutOfMemory;
        return;
    }
    // The points a reader of the file decodes: the same tables, the same arithmetic.
    SphericalPixelAngles angles;
    angles.build(mModel, angleUnit);
    const std::uint64_t columns = mColumns;
    tbb::parallel_for(tbb::blocked_range<std::uint64_t>(0, mRows), [&](const tbb::blocked_range<std::uint64_t>& rows) {
        for (std::uint64_t row = rows.begin(); row != rows.end(); ++row) {
            for (std::uint64_t column = 0; column < columns; ++column) {
                const std::uint64_t i = row * columns + column;
                SphericalTilePixel stored;
                stored.range = range[i];
                stored.azimuthOffset = azimuthOffset[i];
                stored.elevationOffset = elevationOffset[i];
                double x = 0.0, y = 0.0, z = 0.0;
                // A stored range of 0 means no return: the point stays at the origin and the cell
                // gets range 0, which nextValidCell skips.
                if (stored.range != 0)
                    angles.point(stored, column, row, rangeUnit, x, y, z);
                Cell& cell = mCells[i];
                cell.range = float(std::sqrt(x * x + y * y + z * z));
                cell.azimuthOffset = stored.azimuthOffset;
                cell.elevationOffset = stored.elevationOffset;
            }
        }
    });
    buildAngleTables(mModel, angleUnit, mColumnAngles, mRowAngles, mOffsetAngles);
    mStatus = Foundation::StatusSuccess;
}

Foundation::XVVector3T<double> RangeGrid::cellPoint(std::uint64_t index) const
{
    // This also covers the empty grid, where the division by mColumns below would be a division by
    // zero.
    if (index >= mCells.size())
        return {};
    // In a grid of 10 columns, index 25 is row 2, column 5.
    const std::uint64_t row = index / mColumns;
    const std::uint64_t column = index % mColumns;
    const Cell& cell = mCells[index];
    const AngleEntry& a = mColumnAngles[column];
    const AngleEntry& e = mRowAngles[row];
    const AngleEntry& da = mOffsetAngles[cell.azimuthOffset];
    const AngleEntry& de = mOffsetAngles[cell.elevationOffset];
    const double r = cell.range;
    // Angle sums through the tables: cos(e + de), sin(e + de), cos(a + da), sin(a + da).
    const double cosElevation = e.cosine * de.cosine - e.sine * de.sine;
    const double sinElevation = e.sine * de.cosine + e.cosine * de.sine;
    // Azimuth turns in the x-y plane and elevation rises towards z: range 2 with all angles 0
    // gives (2, 0, 0), and an elevation of 90 degrees gives (0, 0, 2).
    return {(a.cosine * da.cosine - a.sine * da.sine) * cosElevation * r,
            (a.sine * da.cosine + a.cosine * da.sine) * cosElevation * r, sinElevation * r};
}

// The iterator points at this grid, which must outlive it.
RangeGrid::Iterator RangeGrid::begin() const
{
    Iterator it;
    it.grid = this;
    it.index = 0;
    it.end = mCells.size();
    return it;
}

// For ranges 0, 2.5, 0, 4 the calls find cells 1 and 3, then return false, leaving cell and point
// at the last find.
bool RangeGrid::nextValidCell(Iterator& it) const
{
    // Limited to the present size as well, in case the grid shrank after begin().
    const std::uint64_t end = std::min<std::uint64_t>(it.end, mCells.size());
    while (it.index < end) {
        // Advancing before the test makes the next call resume behind the cell found.
        const std::uint64_t i = it.index++;
        if (mCells[i].range > K::kOriginTolerance) {
            it.cell = i;
            it.point = cellPoint(i);
            return true;
        }
    }
    return false;
}

} // namespace Velmora::Oravex::Data
