/*
 * Checks the yes-or-no queries of evaluation-only curves: inside, orientation, on-curve, closed,
 * linear, planar and coincident. Polygons with known corners supply the inside and orientation
 * cases, and a separate shoelace sum gives the expected turning sense. Ellipses, arcs, a helix and
 * a line cover the rest, including what the output arguments hold when the answer is no.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "GenericTestCurves.h"
#include "geometry/kernel/DnGeImpLinearEnt3d.h"
#include "geometry/kernel/DnGeImpPlanarEnt.h"

namespace {

std::vector<DnGePoint3d> square(bool counterclockwise)
{
    std::vector<DnGePoint3d> v{{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}};
    // Exchanging the second and fourth corners reverses the walk but keeps (0, 0) as the start, so
    // both versions have their seam at the same corner.
    if (!counterclockwise)
        std::swap(v[1], v[3]);
    return v;
}

// Twice the signed area of the polygon (positive counterclockwise): an independent reference.
double shoelace(const std::vector<DnGePoint3d>& v)
{
    double s = 0.0;
    for (size_t i = 0; i < v.size(); ++i) {
        const DnGePoint3d& a = v[i];
        const DnGePoint3d& b = v[(i + 1) % v.size()];
        // For the counterclockwise square the four terms are 0, 4, 4 and 0, so the sum is 8 for an
        // area of 4; the modulo closes the last edge.
        s += a.x * b.y - b.x * a.y;
    }
    return s;
}

} // namespace

TEST(GenericPredicates, InsideOfClockwiseAndCounterclockwiseSquares)
{
    struct Case {
        bool ccw;
        DnGePoint3d p;
        // 0 means inside, 1 outside and 2 on the curve. The case at height 7 still expects 0, so
        // the distance from the polygon's plane does not count.
        int expected;
    };
    const Case cases[] = {
        {true, {1.0, 1.0, 0.0}, 0},
        {false, {1.0, 1.0, 0.0}, 0},
        {true, {3.0, 1.0, 0.0}, 1},
        {false, {-1.0, 1.0, 0.0}, 1},
        {true, {1.0, 3.0, 0.0}, 1},
        {true, {1.0, 0.0, 0.0}, 2},
        {false, {2.0, 1.5, 0.0}, 2},
        {true, {0.5, 1.9, 7.0}, 0},
        {true, {1.0, 2.0, 0.0}, 2},
        // Rays through a vertex where the curve starts and ends, and through a middle vertex.
        {true, {-1.0, 0.0, 0.0}, 1},
        {true, {1.0, 0.0 + 1e-3, 0.0}, 0},
        {true, {-1.0, 2.0, 0.0}, 1},
    };
    for (const Case& c : cases) {
        TestPolygon polygon(square(c.ccw));
        // Starts as the wrong answer, so the check below passes only if isInside() has written the
        // flag. The flag is compared for inside points alone.
        bool ccw = !c.ccw;
        EXPECT_EQ(polygon.isInside(c.p, ccw, gDnGeDefaultTol), c.expected) << c.p.x << " " << c.p.y << " " << c.ccw;
        if (c.expected == 0) {
            EXPECT_EQ(ccw, c.ccw) << c.p.x << " " << c.p.y;
        }
    }
}

TEST(GenericPredicates, OrientationAgreesWithTheSignedArea)
{
    // The L and the notched shape have corners that turn against the overall sense, so the turn at
    // a single corner cannot decide the orientation. Their shoelace sums are 10 and 20, and -10
    // for the reversed L.
    const std::vector<std::vector<DnGePoint3d>> shapes = {
        square(true),
        square(false),
        {{0, 0, 0}, {3, 0, 0}, {3, 1, 0}, {1, 1, 0}, {1, 3, 0}, {0, 3, 0}}, // an L
        {{0, 3, 0}, {1, 3, 0}, {1, 1, 0}, {3, 1, 0}, {3, 0, 0}, {0, 0, 0}}, // the L clockwise
        {{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {2, 1, 0}, {0, 4, 0}},            // a notch at the top
    };
    for (const auto& shape : shapes) {
        TestPolygon polygon(shape);
        EXPECT_EQ(polygon.hasPositiveOrientation(), shoelace(shape) > 0.0) << shoelace(shape);
    }
    TestEllipse ccw(2.0, 1.0);
    EXPECT_TRUE(ccw.hasPositiveOrientation());
    // A negative second radius mirrors y: at pi/2 the point is (0, -1), so the curve runs
    // clockwise.
    TestEllipse cw(2.0, -1.0);
    EXPECT_FALSE(cw.hasPositiveOrientation());
}

TEST(GenericPredicates, OnAParameterAndOnAPoint)
{
    TestEllipse circle(1.0, 1.0);
    TestEllipse arc(1.0, 1.0, 0.0, M_PI);
    const DnGeTol tol = gDnGeDefaultTol;
    EXPECT_TRUE(circle.isOn(1.0, tol));
    // Past the end of a closed curve, the point there equals the start point.
    EXPECT_TRUE(circle.isOn(2.0 * M_PI + 1e-12, tol));
    // A parameter outside the interval is judged by the point it evaluates to. Here that is about
    // (-0.88, -0.48), below the upper half circle.
    EXPECT_FALSE(arc.isOn(M_PI + 0.5, tol));
    EXPECT_TRUE(arc.isOn(2.0 * M_PI, tol)); // lands on the start point (1, 0)
    double t = 0.0;
    EXPECT_TRUE(arc.isOn(DnGePoint3d(0.0, 1.0, 0.0), t, tol));
    EXPECT_NEAR(t, M_PI / 2.0, 1e-9);
    EXPECT_FALSE(arc.isOn(DnGePoint3d(0.0, -1.0, 0.0), t, tol));
    // The point is off the curve, and paramOf() still answers with the parameter of the nearest
    // point, which lies on the ray from the centre at about 3.09.
    EXPECT_NEAR(arc.paramOf(DnGePoint3d(-2.0, 0.1, 0.0), tol), std::atan2(0.1, -2.0), 1e-9);
    EXPECT_TRUE(arc.isWithinInterval(DnGePoint3d(1.0, 0.0, 0.0), tol));
}

TEST(GenericPredicates, ClosedLinearAndPlanar)
{
    TestEllipse circle(1.0, 1.0);
    TestEllipse arc(1.0, 1.0, 0.0, M_PI);
    TestEllipse helix(1.0, 1.0, 0.0, 6.0, 0.5);
    TestLine line(DnGePoint3d(1, 2, 3), DnGeVector3d(1, 1, 0), -2.0, 5.0);
    EXPECT_TRUE(circle.isClosed());
    EXPECT_FALSE(arc.isClosed());
    TestEllipse ray(1.0, 1.0);
    // With one bound only there is no second end to meet the start, so the shape of a full circle
    // is not enough to be closed.
    ray.setInterval(DnGeImpInterval().set(true, 0.0), false);
    EXPECT_FALSE(ray.isClosed());

    DnGeImpLinearEnt3d fitLine;
    EXPECT_TRUE(line.isLinear(fitLine, gDnGeDefaultTol));
    EXPECT_TRUE(fitLine.isOn(DnGePoint3d(1, 2, 3), gDnGeDefaultTol));
    EXPECT_TRUE(fitLine.direction().isParallelTo(DnGeVector3d(1, 1, 0)));
    EXPECT_FALSE(circle.isLinear(fitLine, gDnGeDefaultTol));

    DnGeImpPlanarEnt plane;
    TestEllipse tilted(2.0, 1.0);
    // The tilt about a diagonal axis leaves no coordinate constant along the curve, so the plane
    // has to come from a real fit.
    tilted.transformBy(DnGeMatrix3d::rotation(0.7, DnGeVector3d(1, 1, 0), DnGePoint3d(0, 0, 1)));
    ASSERT_TRUE(tilted.isPlanar(plane, gDnGeDefaultTol));
    for (double t : {0.1, 1.7, 4.0})
        EXPECT_NEAR(plane.signedDistanceTo(tilted.at(t)), 0.0, 1e-9);
    // A helix is not planar, and still leaves its best-fit plane.
    DnGeImpPlanarEnt fit;
    EXPECT_FALSE(helix.isPlanar(fit, gDnGeDefaultTol));
    // The fit passes through the samples' centroid, whose height is the helix's mean 1.5.
    EXPECT_NEAR(fit.signedDistanceTo(DnGePoint3d(0.0, 0.0, 1.5)), 0.0, 0.3);
    // The difference of the two signed distances is 1.5 times the z part of the unit normal, so
    // this asks that the fitted plane is not parallel to the z axis.
    EXPECT_GT(std::fabs(fit.signedDistanceTo(DnGePoint3d(0.0, 0.0, 1.5)) - fit.signedDistanceTo(DnGePoint3d())), 0.0);
}

TEST(GenericPredicates, CoincidenceIsEquality)
{
    TestEllipse a(1.0, 1.0), b(1.0, 1.0);
    bool same = false;
    EXPECT_TRUE(a.isCoincidentWith(a, same, gDnGeDefaultTol));
    EXPECT_TRUE(same);
    // The two circles have the same shape, but isEqualTo() of the test curves compares addresses,
    // so only the same object coincides.
    EXPECT_FALSE(a.isCoincidentWith(b, same, gDnGeDefaultTol));
}
