#pragma once
// A panorama grid of the point-cloud engine: the scan's pano manager hands out PanoRangeImage
// objects, the converter fills one from an existing range image (loadFromXVC) and the
// indexer reads its cells. The grid loaders are defined with the range-image store
// (rangeimage/grid); everything else here is inline. One thread fills a grid; readers use it
// afterwards.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/panorama/PanoramicPoint.h"
#include "platform/foundation/XVSphericalModel.h"

namespace Velmora::Oravex::Engine {

// Sine and cosine of one angle of a grid's decoding tables.
struct PanoAngleEntry {
    double sine = 0.0;
    double cosine = 0.0;
};

struct PanoRangeGrid {
    std::vector<PanoAngleEntry> columnAngles; // reference azimuth of each column
    std::vector<PanoAngleEntry> rowAngles;    // reference elevation of each row
    std::vector<PanoAngleEntry> offsetAngles; // 256 entries: offset byte i x angle unit
    std::uint64_t columns = 0;
    std::uint64_t rows = 0;
    Foundation::XVSphericalModel model;
    std::vector<std::vector<Data::PanoramicPoint>> cells; // rows of columns cells
};

class PanoRangeImage {
public:
    PanoRangeImage() : mGrid(std::make_unique<PanoRangeGrid>()) {}

    // Fills the grid from the range image at path (its extension is replaced by ".xvc").
    // False, with the grid unchanged, when the file is invalid or has no colour; false, with
    // the grid emptied, when it is smaller than 10 x 10 or its cells cannot be allocated.
    bool loadFromXVC(const std::wstring& path) { return loadGridFromXVC(*mGrid, path); }
    static bool loadGridFromXVC(PanoRangeGrid& grid, const std::wstring& path);

    std::uint64_t getWidth() const { return mGrid->columns; }
    std::uint64_t getHeight() const { return mGrid->rows; }
    bool isEmpty() const { return mGrid->columns == 0 || mGrid->rows == 0; }
    // No bounds check: callers test the column and row first.
    Data::PanoramicPoint* getPanoramicPoint(std::uint64_t column, std::uint64_t row)
    {
        return &mGrid->cells[row][column];
    }
    const Data::PanoramicPoint* getPanoramicPoint(std::uint64_t column, std::uint64_t row) const
    {
        return &mGrid->cells[row][column];
    }

    void setIndex(std::uint32_t index) { mIndex = index; }
    std::uint32_t getIndex() const { return mIndex; }

    PanoRangeGrid& getGrid() { return *mGrid; }
    const PanoRangeGrid& getGrid() const { return *mGrid; }

private:
    std::unique_ptr<PanoRangeGrid> mGrid;
    std::uint32_t mIndex = 0;
};

} // namespace Velmora::Oravex::Engine
