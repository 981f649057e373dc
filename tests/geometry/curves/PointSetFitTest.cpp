/*
 * Checks least-squares fits of lines and planes to point sets, from the centroid and scatter
 * matrix up to the colinear and coplanar answers. A fit passes through the centroid, and the
 * answer is yes only if the points stay within the tolerance of it.
 */
#include <gtest/gtest.h>

#include "geometry/curves/fitting/DnGePointSetFit.h"
#include "geometry/kernel/DnGeImpLinearEnt3d.h"
#include "geometry/kernel/DnGeLine3d.h"
#include "geometry/kernel/DnGePlane.h"

namespace {

DnGeArray<DnGePoint3d> points(std::initializer_list<DnGePoint3d> list)
{
    DnGeArray<DnGePoint3d> a;
    for (const DnGePoint3d& p : list)
        a.append(p);
    return a;
}

TEST(PointSetFit, CentroidAndScatter)
{
    const auto pts = points({{0, 0, 0}, {2, 0, 0}, {0, 2, 2}, {2, 2, 2}});
    EXPECT_TRUE(DnGePointSetFit::centroid(pts).isEqualTo({1, 1, 1}));
    double s[9];
    DnGePointSetFit::scatterMatrix(pts, s);
    // The offsets from (1, 1, 1) are all 1 or -1, and y and z always agree: yy, zz and yz sum to 4
    // while xy and xz cancel. The sums are not divided by the point count.
    const double expected[9] = {4, 0, 0, 0, 4, 4, 0, 4, 4};
    for (int i = 0; i < 9; ++i)
        EXPECT_DOUBLE_EQ(s[i], expected[i]) << i;
    DnGeArray<DnGePoint3d> none;
    // An empty set must overwrite the earlier values with zeros.
    DnGePointSetFit::scatterMatrix(none, s);
    for (double v : s)
        EXPECT_EQ(v, 0.0);
}

TEST(PointSetFit, ColinearPointsAndAPointTwoTolerancesAway)
{
    const double tol = 1e-6;
    auto pts = points({{1, 1, 1}, {2, 2, 2}, {3, 3, 3}});
    DnGeLine3d line;
    ASSERT_TRUE(DnGePointSetFit::isColinear(pts, line, tol));
    DnGeImpLinearEnt3d* impl = line.linearImpl();
    EXPECT_TRUE(impl->point3d().isEqualTo({2, 2, 2}));
    EXPECT_TRUE(impl->direction().isParallelTo(DnGeVector3d(1, 1, 1)));
    EXPECT_EQ(impl->type(true), DnGeEntityId::kLine3d);

    // The offset is perpendicular to the line. It also pulls the centroid along by a quarter, so
    // the new point ends 1.5 tolerances from the fit, still too far.
    pts.append(DnGePoint3d(2, 2, 2) + DnGeVector3d(1, -1, 0).normal() * (2 * tol));
    EXPECT_FALSE(DnGePointSetFit::isColinear(pts, line, tol));
    // A failed test still leaves the best-fit line in the output.
    EXPECT_TRUE(line.linearImpl()->point3d().isEqualTo(DnGePointSetFit::centroid(pts)));
}

TEST(PointSetFit, SquareIsCoplanarButNotColinear)
{
    const auto square = points({{0, 0, 5}, {1, 0, 5}, {1, 1, 5}, {0, 1, 5}});
    DnGePlane plane;
    ASSERT_TRUE(DnGePointSetFit::isCoplanar(square, plane, 1e-9));
    EXPECT_TRUE(plane.normal().isParallelTo(DnGeVector3d::kZAxis));
    EXPECT_NEAR(plane.signedDistanceTo({7, 7, 5}), 0.0, 1e-12);
    DnGeLine3d line;
    EXPECT_FALSE(DnGePointSetFit::isColinear(square, line, 1e-9));
    const auto lifted = points({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 1e-3}});
    EXPECT_FALSE(DnGePointSetFit::isCoplanar(lifted, plane, 1e-6));
    // Lifting one corner by 1e-3 leaves each point only about 2.5e-4 from the fitted plane, within
    // this tolerance but far beyond 1e-6.
    EXPECT_TRUE(DnGePointSetFit::isCoplanar(lifted, plane, 1e-3));
}

} // namespace
