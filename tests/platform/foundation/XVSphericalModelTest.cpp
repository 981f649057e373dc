/*
 * Builds spherical grids from two step widths and two pairs of angular limits, then checks the
 * cell counts, the signed increments, the angles of a cell and the way back from a Cartesian
 * direction to its cell. Models come from makeModel, which takes radians with both steps first,
 * then the azimuth limits, then the elevation limits. The sign of an increment follows the
 * direction of its limits, and the helpers depend on it: rebuild negates it, and the angles
 * expected from polarFromImage are the lower edge of a cell for either sign.
 */
#include "platform/foundation/XVSphericalModel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

using namespace Velmora::Oravex::Foundation;

namespace {

XVSphericalModel makeModel(double azStep, double elStep, double az0, double az1, double el0, double el1)
{
    return XVSphericalModel(XVAngle::createFromRadians(azStep), XVAngle::createFromRadians(elStep),
                            XVAngle::createFromRadians(az0), XVAngle::createFromRadians(az1),
                            XVAngle::createFromRadians(el0), XVAngle::createFromRadians(el1));
}

// Rebuilds a model the way a range-image reader does: step = minus the stored increment.
XVSphericalModel rebuild(const XVSphericalModel& m)
{
    const auto az = m.getAzimuthParameters();
    const auto el = m.getElevationParameters();
    // This fits grids whose limits decrease: their increment is negative, so a stored -0.01 turns
    // back into a step of 0.01.
    return makeModel(-az.increment, -el.increment, az.first, az.second, el.first, el.second);
}

} // namespace

TEST(XVSphericalModel, SmallGridCountsParametersAndReferenceAngles)
{
    // The azimuth span from 0.5 to -0.5 is 1.0, which holds 100 steps of 0.01; the elevation span
    // of 0.5 holds 50.
    const XVSphericalModel m = makeModel(0.01, 0.01, 0.5, -0.5, 0.25, -0.25);
    ASSERT_TRUE(m.isValid());
    EXPECT_EQ(m.getColumnCount(), 100u);
    EXPECT_EQ(m.getRowCount(), 50u);
    const auto az = m.getAzimuthParameters();
    EXPECT_DOUBLE_EQ(az.first, 0.5);
    EXPECT_DOUBLE_EQ(az.second, -0.5);
    EXPECT_DOUBLE_EQ(az.increment, -0.01);

    double a0, ai, e0, ei;
    m.getAngleInformation(a0, ai, e0, ei);
    EXPECT_DOUBLE_EQ(a0, 0.5);
    EXPECT_DOUBLE_EQ(ai, -0.01);
    EXPECT_DOUBLE_EQ(e0, 0.25);
    EXPECT_DOUBLE_EQ(ei, -0.01);

    // Negative increment: the reference is the lower edge, start + (index + 1) * increment.
    struct Cell {
        std::uint64_t c, r;
        double az, el;
    };
    // Column 3 gives 0.5 - 4 * 0.01 = 0.46 and row 7 gives 0.25 - 8 * 0.01 = 0.17. The last cell,
    // 99 and 49, lands on the second limits.
    const std::vector<Cell> cells = {{0, 0, 0.49, 0.24}, {3, 7, 0.46, 0.17}, {99, 49, -0.5, -0.25}};
    for (const auto& cell : cells) {
        SCOPED_TRACE(cell.c);
        const XVVector2T<double> p = m.polarFromImage(cell.c, cell.r);
        EXPECT_NEAR(p.x, cell.az, 1e-12);
        EXPECT_NEAR(p.y, cell.el, 1e-12);
    }
}

TEST(XVSphericalModel, IncreasingLimitsGivePositiveIncrementAndStartEdgeReference)
{
    const XVSphericalModel m = makeModel(0.1, 0.1, -0.5, 0.5, -0.2, 0.2);
    ASSERT_TRUE(m.isValid());
    EXPECT_EQ(m.getColumnCount(), 10u);
    EXPECT_EQ(m.getRowCount(), 4u);
    EXPECT_DOUBLE_EQ(m.getAzimuthParameters().increment, 0.1);
    // Here the index is used without the extra step: -0.5 + 2 * 0.1 = -0.3 for the column and -0.2
    // + 1 * 0.1 = -0.1 for the row.
    const XVVector2T<double> p = m.polarFromImage(2, 1);
    EXPECT_NEAR(p.x, -0.3, 1e-12);
    EXPECT_NEAR(p.y, -0.1, 1e-12);
}

TEST(XVSphericalModel, CountsRoundToNearestAndSurviveRebuildFromStoredParameters)
{
    // span / width does not divide back exactly in binary: truncation would lose a column.
    struct Grid {
        double azMax, azMin, elMax, elMin;
        std::uint64_t columns, rows;
    };
    const std::vector<Grid> grids = {
        {0.7, -0.3, 0.3, -0.4, 7, 7},
        {std::numbers::pi, -std::numbers::pi, std::numbers::pi / 2, -std::numbers::pi / 2, 10000, 5000},
        {1.0, 0.0, 0.1, 0.0, 3, 3},
        {2.1, -1.3, 0.9, -0.95, 1234, 777},
    };
    for (const auto& g : grids) {
        SCOPED_TRACE(g.columns);
        const XVSphericalModel m = makeModel(std::abs(g.azMin - g.azMax) / g.columns,
                                             std::abs(g.elMin - g.elMax) / g.rows, g.azMax, g.azMin, g.elMax, g.elMin);
        EXPECT_EQ(m.getColumnCount(), g.columns);
        EXPECT_EQ(m.getRowCount(), g.rows);
        const XVSphericalModel again = rebuild(m);
        EXPECT_TRUE(again == m);
        // A second round trip would reveal a limit or count that drifts a little with each store
        // and load.
        EXPECT_TRUE(rebuild(again) == m);
    }
}

TEST(XVSphericalModel, NonFiniteOrDegenerateParametersAreInvalid)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Bad {
        const char* label;
        double v[6];
    };
    // The six values follow the argument order of makeModel. The short span is 0.004 against a
    // step of 0.01, a quotient of 0.4 that rounds to no column at all, and a step of 1e-300 asks
    // for about 1e300 columns, more than 64 bits can count.
    const std::vector<Bad> bad = {
        {"NaN step", {nan, 0.01, 0.5, -0.5, 0.25, -0.25}},
        {"infinite step", {0.01, inf, 0.5, -0.5, 0.25, -0.25}},
        {"NaN limit", {0.01, 0.01, nan, -0.5, 0.25, -0.25}},
        {"infinite limit", {0.01, 0.01, 0.5, -0.5, -inf, -0.25}},
        {"zero step", {0.0, 0.01, 0.5, -0.5, 0.25, -0.25}},
        {"empty span", {0.01, 0.01, 0.5, 0.5, 0.25, -0.25}},
        {"span below half a step", {0.01, 0.01, 0.5, 0.496, 0.25, -0.25}},
        {"count beyond range", {1e-300, 0.01, 0.5, -0.5, 0.25, -0.25}},
    };
    for (const auto& b : bad) {
        SCOPED_TRACE(b.label);
        const XVSphericalModel m = makeModel(b.v[0], b.v[1], b.v[2], b.v[3], b.v[4], b.v[5]);
        EXPECT_FALSE(m.isValid());
        EXPECT_EQ(m.getColumnCount(), 0u);
        EXPECT_EQ(m.getRowCount(), 0u);
        // The odd starting value shows that a refused lookup leaves the column output untouched.
        std::int64_t c = -7, r = -7;
        EXPECT_FALSE(m.imageFromCartesian({1.0, 0.0, 0.0}, c, r));
        EXPECT_EQ(c, -7);
        // An invalid model still has to give a positive precision, so that dividing by it never
        // means dividing by zero.
        EXPECT_GT(m.computeTargetPrecision(8), 0.0);
    }
}

TEST(XVSphericalModel, ImageFromCartesianFindsTheCellOfEveryDirectionInside)
{
    const XVSphericalModel m = makeModel(0.01, 0.01, 0.5, -0.5, 0.25, -0.25);
    for (std::uint64_t c = 0; c < m.getColumnCount(); c += 7) {
        for (std::uint64_t r = 0; r < m.getRowCount(); r += 3) {
            // A direction a little above the reference angles of the cell.
            const XVVector2T<double> ref = m.polarFromImage(c, r);
            // The reference is the lower edge of a cell 0.01 wide, so these offsets land well
            // inside it, away from the edges where rounding could pick a neighbour.
            const double az = ref.x + 0.006, el = ref.y + 0.004;
            // Azimuth turns from the x axis towards y and elevation rises from the xy plane
            // towards z. The radius of 5 must not matter, since only the direction selects a cell.
            const XVVector3T<double> p{5.0 * std::cos(el) * std::cos(az), 5.0 * std::cos(el) * std::sin(az),
                                       5.0 * std::sin(el)};
            std::int64_t column = -1, row = -1;
            ASSERT_TRUE(m.imageFromCartesian(p, column, row));
            EXPECT_EQ(column, static_cast<std::int64_t>(c));
            EXPECT_EQ(row, static_cast<std::int64_t>(r));
        }
    }
    std::int64_t column = 0, row = 0;
    // A zero vector has no direction, hence no cell.
    EXPECT_FALSE(m.imageFromCartesian({0.0, 0.0, 0.0}, column, row));
    EXPECT_FALSE(m.imageFromCartesian({-1.0, 0.0, 0.0}, column, row)); // azimuth pi, outside
    EXPECT_FALSE(m.imageFromCartesian({1.0, 0.0, 1.0}, column, row));  // elevation pi/4, outside
}

TEST(XVSphericalModel, TargetPrecisionLeavesOneStepToSpare)
{
    const XVSphericalModel m = makeModel(0.02, 0.01, 0.5, -0.5, 0.25, -0.25);
    const double p = m.computeTargetPrecision(8);
    // The larger of the two steps counts. Dividing it by 254 makes the rounded quotient 254, which
    // stays below the 256 values of 8 bits with room for one more step.
    EXPECT_DOUBLE_EQ(p, 0.02 / 254.0);
    EXPECT_LT(std::trunc(0.02 / p + 0.5), 256.0);
}

TEST(XVSphericalModel, DefaultAndStandardPanoramaCoverTheSphere)
{
    const XVSphericalModel d;
    ASSERT_TRUE(d.isValid());
    EXPECT_DOUBLE_EQ(d.getAzimuthParameters().first, std::numbers::pi);
    EXPECT_DOUBLE_EQ(d.getAzimuthParameters().second, -std::numbers::pi);
    EXPECT_DOUBLE_EQ(d.getAzimuthParameters().increment, -1.0);
    EXPECT_DOUBLE_EQ(d.getElevationParameters().first, std::numbers::pi / 2);
    // A full turn of 6.28 divided by a step of 1 rounds down to 6 columns.
    EXPECT_EQ(d.getColumnCount(), 6u);
    EXPECT_EQ(d.getRowCount(), 3u);

    const XVSphericalModel s = XVSphericalModel::standardPanorama(XVAngle::createFromDegrees(0.5));
    // 360 / 0.5 gives 720 columns round the horizon and 180 / 0.5 gives 360 rows from pole to
    // pole.
    EXPECT_EQ(s.getColumnCount(), 720u);
    EXPECT_EQ(s.getRowCount(), 360u);
}
