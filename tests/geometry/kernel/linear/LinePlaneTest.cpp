/*
 * Tests how lines and planar entities meet, how far apart they are and where their closest points
 * lie. Two parameterised suites run tables of line and plane pairs, with the plane either
 * unbounded or cut to a unit square and the line either infinite or a segment. Separate tests
 * cover plane against plane, where the bounds decide whether the result is a line, a ray or a
 * segment, and boundary curves. Closest points are requested as plain coordinates and as records
 * tied to their entities.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "geometry/kernel/DnGeImpLinearEnt3d.h"
#include "geometry/kernel/DnGeImpPlanarEnt.h"
#include "geometry/kernel/DnGeImpPointOnCurve3d.h"
#include "geometry/kernel/DnGeImpPointOnSurface.h"

namespace {

const DnGeTol kTol = gDnGeDefaultTol;

// The unit square of the XY plane at height z.
DnGeImpPlanarEnt square(double z = 0.0) { return DnGeImpPlanarEnt({0, 0, z}, {1, 0, 0}, {0, 1, 0}, true); }

struct LinePlaneCase {
    const char* name;
    bool boundedPlane;
    DnGePoint3d point;
    DnGeVector3d direction;
    // Applies to both ends: the line then runs from the point to point + direction; otherwise it
    // is infinite.
    bool segment;
    bool meets;
    DnGePoint3d expected;
};

class LinePlaneIntersection : public ::testing::TestWithParam<LinePlaneCase> {};

TEST_P(LinePlaneIntersection, MeetsWithinTheLineEndsAndThePlaneBounds)
{
    const LinePlaneCase c = GetParam();
    const DnGeImpPlanarEnt plane = c.boundedPlane ? square() : DnGeImpPlanarEnt();
    const DnGeImpLinearEnt3d line(c.point, c.direction, c.segment, c.segment);
    // A start value that matches no expected point, so a result that was not written cannot pass.
    DnGePoint3d x(-9, -9, -9);
    ASSERT_EQ(plane.intersectWith(line, x, kTol), c.meets) << c.name;
    if (c.meets) {
        EXPECT_TRUE(x.isEqualTo(c.expected)) << c.name;
    }
}

// In the slanted case two steps of (1, 1, -1) bring (0, 0, 2) down to (2, 2, 0). The segment short
// of the plane stops at z = 1, while the next one just touches it, and touching counts, as does
// hitting the edge of the square.
INSTANTIATE_TEST_SUITE_P(
    Cases, LinePlaneIntersection,
    ::testing::Values(LinePlaneCase{"vertical", false, {3, 4, 5}, {0, 0, -1}, false, true, {3, 4, 0}},
                      LinePlaneCase{"slanted", false, {0, 0, 2}, {1, 1, -1}, false, true, {2, 2, 0}},
                      LinePlaneCase{"segment short of the plane", false, {0, 0, 2}, {0, 0, -1}, true, false, {}},
                      LinePlaneCase{"segment ending on the plane", false, {0, 0, 2}, {0, 0, -2}, true, true, {0, 0, 0}},
                      LinePlaneCase{"parallel", false, {0, 0, 2}, {1, 0, 0}, false, false, {}},
                      LinePlaneCase{"inside the square", true, {0.5, 0.25, 1}, {0, 0, 1}, false, true, {0.5, 0.25, 0}},
                      LinePlaneCase{"outside the square", true, {1.5, 0.25, 1}, {0, 0, 1}, false, false, {}},
                      LinePlaneCase{"on the square's edge", true, {1, 0.5, 1}, {0, 0, 1}, false, true, {1, 0.5, 0}}),
    [](const auto& info) {
        // Test names may contain just letters, digits and underscores, so spaces and the
        // apostrophe are replaced.
        std::string name = info.param.name;
        for (char& ch : name) {
            if (ch == ' ' || ch == '\'')
                ch = '_';
        }
        return name;
    });

TEST(PlaneIntersection, UnboundedPlanesMeetInALine)
{
    const DnGeImpPlanarEnt floor;
    const DnGeImpPlanarEnt wall({0, 0, 0}, DnGeVector3d(1, 0, 0));
    DnGeImpLinearEnt3d line;
    ASSERT_TRUE(floor.intersectWith(wall, line, kTol));
    EXPECT_TRUE(line.direction().isParallelTo(DnGeVector3d::kYAxis));
    EXPECT_TRUE(line.interval().isUnbounded());
    EXPECT_TRUE(line.isOn({0, 17, 0}, kTol));
    // This plane satisfies x + z = 8, so it cuts the floor at x = 8 for whatever y.
    const DnGeImpPlanarEnt tilted({5, 0, 3}, DnGeVector3d(1, 0, 1));
    ASSERT_TRUE(floor.intersectWith(tilted, line, kTol));
    EXPECT_TRUE(line.isOn({8, -4, 0}, kTol));
    // Parallel planes have no common line, even though the normals differ in length.
    EXPECT_FALSE(floor.intersectWith(DnGeImpPlanarEnt({0, 0, 1}, DnGeVector3d(0, 0, 2)), line, kTol));
}

TEST(PlaneIntersection, BoundsCutTheLineIntoASegmentOrARay)
{
    const DnGeImpPlanarEnt wall({0.5, 0, 0}, DnGeVector3d(1, 0, 0));
    DnGeImpLinearEnt3d line;
    ASSERT_TRUE(square().intersectWith(wall, line, kTol));
    EXPECT_EQ(line.type(true), DnGeEntityId::kLineSeg3d);
    DnGeImpInterval range;
    DnGePoint3d start, end;
    line.getInterval(range, start, end);
    // The wall crosses the square from side to side, so the length is 1. Which end comes first is
    // left open, hence the checks on distance and x instead of fixed points.
    EXPECT_NEAR(start.distanceTo(end), 1.0, 1e-12);
    EXPECT_NEAR(start.x, 0.5, 1e-12);
    EXPECT_NEAR(end.x, 0.5, 1e-12);
    // Asked the other way round, the unbounded plane hands the work to the bounded one.
    ASSERT_TRUE(wall.intersectWith(square(), line, kTol));
    EXPECT_EQ(line.type(true), DnGeEntityId::kLineSeg3d);
    // The plane x = 2 would cut the unbounded floor, but misses a square that ends at x = 1.
    EXPECT_FALSE(square().intersectWith(DnGeImpPlanarEnt({2, 0, 0}, DnGeVector3d(1, 0, 0)), line, kTol));

    // A half-plane y >= 0 cut by x = 0.5: a ray running into it.
    DnGeImpPlanarEnt half;
    DnGeImpInterval u(1e-12), v(1e-12);
    // Only v gets a bound; u stays open in both directions.
    v.set(true, 0.0);
    half.setEnvelope(u, v);
    ASSERT_TRUE(half.intersectWith(wall, line, kTol));
    EXPECT_EQ(line.type(true), DnGeEntityId::kRay3d);
    EXPECT_TRUE(line.isOn({0.5, 100, 0}, kTol));
    EXPECT_FALSE(line.isOn({0.5, -1, 0}, kTol));
}

TEST(PlaneBoundary, OneBoundedSideMakesOneLine)
{
    DnGeImpPlanarEnt half;
    DnGeImpInterval u(1e-12), v(1e-12);
    v.set(true, 2.0);
    half.setEnvelope(u, v);
    DnGeImpLinearEnt3d storage[4];
    // The array works both ways: the caller supplies four lines to fill, and entries without a
    // matching side come back null. That is why a fresh pointer array is built for each call
    // below.
    DnGeImpLinearEnt3d* lines[4] = {&storage[0], &storage[1], &storage[2], &storage[3]};
    ASSERT_TRUE(half.getBoundaryCurves(lines));
    ASSERT_NE(lines[0], nullptr);
    EXPECT_EQ(lines[1], nullptr);
    EXPECT_EQ(lines[2], nullptr);
    EXPECT_EQ(lines[3], nullptr);
    EXPECT_TRUE(lines[0]->isOn({-50, 2, 0}, kTol));
    DnGeImpPlanarEnt plane;
    DnGeImpLinearEnt3d* none[4] = {&storage[0], &storage[1], &storage[2], &storage[3]};
    EXPECT_FALSE(plane.getBoundaryCurves(none));

    // The square's four sides walk round it.
    DnGeImpLinearEnt3d* sides[4] = {&storage[0], &storage[1], &storage[2], &storage[3]};
    ASSERT_TRUE(square().getBoundaryCurves(sides));
    const DnGePoint3d corners[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    // Side i runs from corner i to the next one; the remainder brings the last side back to corner
    // 0.
    for (int i = 0; i < 4; ++i) {
        DnGeImpInterval range;
        DnGePoint3d start, end;
        sides[i]->getInterval(range, start, end);
        EXPECT_TRUE(start.isEqualTo(corners[i])) << i;
        EXPECT_TRUE(end.isEqualTo(corners[(i + 1) % 4])) << i;
    }
}

struct PlaneLineClosestCase {
    const char* name;
    bool boundedPlane;
    DnGePoint3d from;
    DnGePoint3d to;
    bool segment;
    DnGePoint3d onPlane;
    DnGePoint3d onLine;
};

class PlaneLineClosest : public ::testing::TestWithParam<PlaneLineClosestCase> {};

TEST_P(PlaneLineClosest, ClosestPairOfALineAndAPlanarEntity)
{
    const PlaneLineClosestCase c = GetParam();
    const DnGeImpPlanarEnt plane = c.boundedPlane ? square() : DnGeImpPlanarEnt();
    // Here the line is given by two points, not by a point and a direction.
    const DnGeImpLinearEnt3d line(c.from, c.to, c.segment, c.segment);
    DnGePoint3d onLine;
    const DnGePoint3d onPlane = plane.closestPointTo(line, onLine, kTol);
    EXPECT_TRUE(onPlane.isEqualTo(c.onPlane)) << c.name << " " << onPlane.x << " " << onPlane.y << " " << onPlane.z;
    EXPECT_TRUE(onLine.isEqualTo(c.onLine)) << c.name << " " << onLine.x << " " << onLine.y << " " << onLine.z;
    DnGePoint3d fromCurve;
    // The reversed query returns the point on the line and puts the one on the plane in its output
    // argument, so the expected values swap roles.
    EXPECT_TRUE(line.closestPointTo(plane, fromCurve, kTol).isEqualTo(c.onLine)) << c.name;
    EXPECT_NEAR(line.distanceTo(plane, kTol), c.onPlane.distanceTo(c.onLine), 1e-12) << c.name;
}

// The crossing line reaches z = 0 halfway, so both points coincide at (1.5, 2, 0). For the
// parallel line every point is equally near, and its starting point is the one expected. Beside
// the square, the vertical line at x = 3 is nearest to the edge at x = 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, PlaneLineClosest,
    ::testing::Values(
        PlaneLineClosestCase{"crossing", false, {1, 1, 1}, {2, 3, -1}, false, {1.5, 2, 0}, {1.5, 2, 0}},
        PlaneLineClosestCase{"parallel line", false, {1, 1, 3}, {2, 1, 3}, false, {1, 1, 0}, {1, 1, 3}},
        PlaneLineClosestCase{"segment above", false, {1, 1, 3}, {2, 1, 5}, true, {1, 1, 0}, {1, 1, 3}},
        PlaneLineClosestCase{
            "over the square", true, {0.25, 0.5, 2}, {0.75, 0.5, 4}, true, {0.25, 0.5, 0}, {0.25, 0.5, 2}},
        PlaneLineClosestCase{"beside the square", true, {3, 0.5, 0}, {3, 0.5, 1}, false, {1, 0.5, 0}, {3, 0.5, 0}}),
    [](const auto& info) {
        std::string name = info.param.name;
        for (char& ch : name) {
            if (ch == ' ')
                ch = '_';
        }
        return name;
    });

TEST(PlaneClosest, RecordsAreSetOnTheirEntities)
{
    const DnGeImpPlanarEnt plane = square(1.0);
    // The line rises from z = 0 in steps of 1, so it is level with the square at parameter 1. The
    // nearest point of the square lies on its edge, at parameters (1, 0.5).
    const DnGeImpLinearEnt3d line(DnGePoint3d(3, 0.5, 0), DnGeVector3d(0, 0, 1), false, false);
    DnGeImpPointOnCurve3d onLine;
    DnGeImpPointOnSurface onPlane;
    line.getClosestPointTo(plane, onLine, onPlane, kTol);
    EXPECT_EQ(onLine.curve(), &line);
    EXPECT_EQ(onPlane.surface(), &plane);
    EXPECT_TRUE(onLine.point().isEqualTo({3, 0.5, 1}));
    EXPECT_TRUE(onPlane.point3d().isEqualTo({1, 0.5, 1}));
    EXPECT_NEAR(onLine.parameter(), 1.0, 1e-12);
    EXPECT_NEAR(onPlane.parameter().x, 1.0, 1e-12);
    EXPECT_NEAR(onPlane.parameter().y, 0.5, 1e-12);
}

TEST(PlaneClosest, PairsOfPlanarEntities)
{
    const DnGeImpPlanarEnt floor;
    DnGePoint3d onOther;
    // Parallel and unbounded: the other's origin and its foot.
    const DnGeImpPlanarEnt roof({4, 5, 3}, DnGeVector3d(0, 0, 1));
    EXPECT_TRUE(floor.closestPointTo(roof, onOther, kTol).isEqualTo({4, 5, 0}));
    EXPECT_TRUE(onOther.isEqualTo({4, 5, 3}));
    EXPECT_NEAR(floor.distanceTo(roof, kTol), 3.0, 1e-12);
    // A square above the floor, tilted away from it: its lowest edge is nearest.
    DnGeImpPlanarEnt tilted({0, 0, 2}, {1, 0, 0}, {0, 1, 1}, true);
    // Its sides run along z and x, so it stands upright in the plane y = 0 and its lower edge is 1
    // above an edge of the flat square.
    const DnGeImpPlanarEnt lowered({0, 0, 1}, {0, 0, 1}, {1, 0, 0}, true); // stands on z = 1 .. 2
    EXPECT_NEAR(tilted.distanceTo(floor, kTol), 2.0, 1e-12);
    EXPECT_NEAR(lowered.distanceTo(square(), kTol), 1.0, 1e-12);
    // Two unit squares side by side, two apart.
    const DnGeImpPlanarEnt right({3, 0, 0}, {1, 0, 0}, {0, 1, 0}, true);
    // The gap runs from x = 1 to x = 3; both lie in the same plane, so the distance comes from the
    // bounds alone.
    EXPECT_NEAR(square().distanceTo(right, kTol), 2.0, 1e-12);
}

} // namespace
