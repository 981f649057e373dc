#pragma once
// A range image loaded as a grid of ranges and angle offsets, used to measure a structured
// scan (computeScanOrientedBoundingBox). Create it, load a ".xvc" file, check getStatus(),
// then read cells by index (row-major) or walk the valid ones with nextValidCell.
// One thread uses a grid; each load uses its own reader and decodes the tiles on the TBB workers.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/foundation/XVCode.h"
#include "platform/foundation/XVSphericalModel.h"
#include "platform/foundation/XVVector.h"
#include "rangeimage/grid/AngleTables.h"

namespace Velmora::Oravex::Data {

class RangeGrid {
public:
#pragma pack(push, 2)
    struct Cell {
        float range = 0.0f; // metres
        std::uint8_t azimuthOffset = 0;
        std::uint8_t elevationOffset = 0;
    };
#pragma pack(pop)
    static_assert(sizeof(Cell) == 6);

    // Walks the cells whose range is above the origin tolerance. Start it with begin();
    // after nextValidCell returned true, cell and point describe the found cell.
    struct Iterator {
        const RangeGrid* grid = nullptr;
        std::uint64_t index = 0; // next cell to look at
        std::uint64_t end = 0;
        std::uint64_t cell = 0;
        Foundation::XVVector3T<double> point;
    };

    RangeGrid();
    explicit RangeGrid(const std::wstring& path);

    // Fills the grid from path (extension replaced by ".xvc") and sets the status:
    // 100 loaded; 1003 invalid file, no colour, smaller than 10 x 10, larger than a colour
    // panorama can be, or tiles that do not decompress; 105 no memory.
    void load(const std::wstring& path);
    // Fills the grid from the planes a range image is written from (row-major, cells of
    // storedModel, which must be the model the written file's header gives back), with the
    // cells load would read from that file; the status as load's, 1003 for a grid load
    // refuses by its size.
    void loadFromPlanes(const Foundation::XVSphericalModel& storedModel, double angleUnit, double rangeUnit,
                        const std::uint32_t* range, const std::uint8_t* azimuthOffset,
                        const std::uint8_t* elevationOffset);

    Foundation::XVCode getStatus() const { return mStatus; }
    std::uint64_t getColumns() const { return mColumns; }
    std::uint64_t getRows() const { return mRows; }
    std::uint64_t getCellCount() const { return mCells.size(); }
    const Foundation::XVSphericalModel& getModel() const { return mModel; }
    const std::wstring& getPath() const { return mPath; }
    const Cell& getCell(std::uint64_t index) const { return mCells[index]; }
    const std::vector<AngleEntry>& getColumnAngles() const { return mColumnAngles; }
    const std::vector<AngleEntry>& getRowAngles() const { return mRowAngles; }
    const std::vector<AngleEntry>& getOffsetAngles() const { return mOffsetAngles; }

    // The point of cell index (row = index div columns, column = index mod columns); the
    // origin for an index past the cells.
    Foundation::XVVector3T<double> cellPoint(std::uint64_t index) const;

    Iterator begin() const;
    // Advances to the next cell with range above 1e-5 m; false when none is left.
    bool nextValidCell(Iterator& it) const;

private:
    void clearCells();

    std::vector<AngleEntry> mColumnAngles;
    std::vector<AngleEntry> mRowAngles;
    std::vector<AngleEntry> mOffsetAngles;
    std::wstring mPath;
    std::uint64_t mColumns = 0;
    std::uint64_t mRows = 0;
    Foundation::XVSphericalModel mModel;
    std::vector<Cell> mCells; // row-major
    Foundation::XVCode mStatus = Foundation::toXVCode(-1);
};

} // namespace Velmora::Oravex::Data
