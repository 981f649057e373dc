// The scan box fitted from a grid in memory against the definition walked cell by cell in
// order: every 0.1 degree bin of azimuth keeps the first cell farthest from the vertical axis,
// a rectangle is fitted around those, the z extent spans every valid cell. The grids are large
// enough to be cut into several runs of columns, cover the +-pi seam, and hold walls whose
// cells are all about as far from the axis, so passing cells over and merging runs must keep
// exactly the cells of the walk.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <vector>

#include "platform/foundation/XVMath.h"
#include "platform/foundation/XVOrientedBoundingBox.h"
#include "platform/foundation/XVSphericalModel.h"
#include "rangeimage/RangeImageConstants.h"
#include "rangeimage/grid/RangeGrid.h"
#include "rangeimage/grid/ScanOrientedBox.h"
#include "rangeimage/reader/SphericalScanReader.h"

namespace {

using namespace Velmora::Oravex;
using Foundation::XVVector2T;
using Foundation::XVVector3T;
constexpr double kPi = std::numbers::pi;

struct Planes {
    std::vector<std::uint32_t> range;
    std::vector<std::uint8_t> azimuth;
    std::vector<std::uint8_t> elevation;
};

constexpr double kRangeUnit = 0.0001;

Data::RangeGrid gridOf(const Foundation::XVSphericalModel& model, const Planes& planes)
{
    const Foundation::XVSphericalModel stored = Data::SphericalScanHeader::modelFromStoredParameters(
        model.getAzimuthParameters(), model.getElevationParameters());
    Data::RangeGrid grid;
    grid.loadFromPlanes(stored, model.computeTargetPrecision(Data::RangeImageConstants::kAngleOffsetBits), kRangeUnit,
                        planes.range.data(), planes.azimuth.data(), planes.elevation.data());
    return grid;
}

// The definition, one cell after another in cell order.
bool referenceBox(const Data::RangeGrid& grid, Foundation::XVOrientedBoundingBox& out)
{
    struct Bin {
        XVVector3T<double> point;
        double key = 0.0;
    };
    std::vector<Bin> bins(3600);
    double highest = -DBL_MAX, lowest = DBL_MAX;
    bool any = false;
    for (std::uint64_t i = 0; i < grid.getCellCount(); ++i) {
        if (!(grid.getCell(i).range > Data::RangeImageConstants::kOriginTolerance))
            continue;
        const XVVector3T<double> p = grid.cellPoint(i);
        any = true;
        highest = std::max(highest, p.z);
        lowest = std::min(lowest, p.z);
        const XVVector3T<double> q = Foundation::XVMath::cartesianToPolar(p);
        const int bin = std::clamp(int((q.x + kPi) * 57.29577951308232 / 0.1), 0, 3599);
        if (q.y > bins[std::size_t(bin)].key)
            bins[std::size_t(bin)] = {p, q.y};
    }
    if (!any)
        return false;
    std::vector<XVVector2T<double>> footprint;
    for (const Bin& b : bins)
        if (b.point.lengthSquared() > Data::RangeImageConstants::kOriginTolerance)
            footprint.push_back({b.point.x, b.point.y});
    Foundation::XVOrientedBoundingBox2d rectangle;
    if (!rectangle.tightFitFromRange(footprint))
        return false;
    const XVVector2T<double> centre = rectangle.getCenter();
    const XVVector2T<double> size = rectangle.getSize();
    const XVVector2T<double> xAxis = rectangle.getXAxis();
    const XVVector2T<double> yAxis = rectangle.getYAxis();
    Foundation::XVTransform transform;
    transform.setTranslation({centre.x, centre.y, (highest + lowest) / 2.0});
    transform.setRotation(Foundation::XVRotationMatrix::createFromVectors({xAxis.x, xAxis.y, 0.0},
                                                                          {yAxis.x, yAxis.y, 0.0}, {0.0, 0.0, 1.0}));
    out = Foundation::XVOrientedBoundingBox(transform, {size.x, size.y, highest - lowest});
    return true;
}

void expectSameBox(const Foundation::XVOrientedBoundingBox& a, const Foundation::XVOrientedBoundingBox& b)
{
    // Bit for bit: the same cells give the same arithmetic.
    EXPECT_EQ(a.getCenter().x, b.getCenter().x);
    EXPECT_EQ(a.getCenter().y, b.getCenter().y);
    EXPECT_EQ(a.getCenter().z, b.getCenter().z);
    EXPECT_EQ(a.getExtent().x, b.getExtent().x);
    EXPECT_EQ(a.getExtent().y, b.getExtent().y);
    EXPECT_EQ(a.getExtent().z, b.getExtent().z);
    for (int c = 0; c < 3; ++c) {
        const XVVector3T<double> u = a.getTransform().getRotation().getColumn(c);
        const XVVector3T<double> v = b.getTransform().getRotation().getColumn(c);
        EXPECT_EQ(u.x, v.x);
        EXPECT_EQ(u.y, v.y);
        EXPECT_EQ(u.z, v.z);
    }
}

// A rectangular room (walls at x = -3 and 5, y = -2 and 4 metres) seen from the origin, every
// range rounded to the range unit, with holes and noise in the offsets; or, with walls false,
// random ranges.
Planes makePlanes(const Foundation::XVSphericalModel& model, bool walls, unsigned seed)
{
    const std::uint64_t columns = model.getColumnCount();
    const std::uint64_t rows = model.getRowCount();
    double as = 0, ai = 0, es = 0, ei = 0;
    model.getAngleInformation(as, ai, es, ei);
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> offset(0, 255);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    Planes planes;
    planes.range.resize(columns * rows);
    planes.azimuth.resize(columns * rows);
    planes.elevation.resize(columns * rows);
    for (std::uint64_t r = 0; r < rows; ++r)
        for (std::uint64_t c = 0; c < columns; ++c) {
            const std::uint64_t i = r * columns + c;
            planes.azimuth[i] = std::uint8_t(walls ? 128 + offset(random) % 3 : offset(random));
            planes.elevation[i] = std::uint8_t(offset(random));
            if (unit(random) < 0.05)
                continue; // a hole
            double distance = 1.0 + 20.0 * unit(random);
            if (walls) {
                const double a = as + (double(c) + 0.5) * ai;
                const double e = es + (double(r) + 0.5) * ei;
                const double dx = std::cos(a), dy = std::sin(a);
                const double tx = dx > 0 ? 5.0 / dx : -3.0 / dx;
                const double ty = dy > 0 ? 4.0 / dy : -2.0 / dy;
                distance = std::min(tx, ty) / std::max(std::cos(e), 0.05);
            }
            planes.range[i] = std::uint32_t(std::lround(distance / kRangeUnit));
        }
    return planes;
}

TEST(ScanOrientedBoxFit, EqualsTheCellByCellWalkOverRoomsAndRandomGrids)
{
    const auto a = Foundation::XVAngle::createFromRadians;
    // Full turns both ways round (the seam inside the grid) and a partial one, each cut into
    // several runs of columns.
    const Foundation::XVSphericalModel models[] = {
        Foundation::XVSphericalModel(a(2 * kPi / 3000), a(0.02), a(kPi), a(-kPi), a(1.2), a(-1.2)),
        Foundation::XVSphericalModel(a(2 * kPi / 2048), a(0.03), a(-kPi), a(kPi), a(-1.0), a(1.0)),
        Foundation::XVSphericalModel(a(0.001), a(0.005), a(1.0), a(-1.0), a(0.4), a(-0.6)),
    };
    unsigned seed = 1;
    for (const auto& model : models) {
        for (const bool walls : {true, false}) {
            const Planes planes = makePlanes(model, walls, seed++);
            const Data::RangeGrid grid = gridOf(model, planes);
            ASSERT_EQ(grid.getStatus(), Foundation::StatusSuccess);
            ASSERT_GT(grid.getCellCount(), 2u * 65536u) << "several runs";
            Foundation::XVOrientedBoundingBox expected, fitted;
            ASSERT_TRUE(referenceBox(grid, expected));
            ASSERT_TRUE(Data::computeOrientedBoundingBoxFromRangeGrid(grid, fitted));
            SCOPED_TRACE(testing::Message() << "columns " << grid.getColumns() << " walls " << walls);
            expectSameBox(fitted, expected);
        }
    }
}

} // namespace
