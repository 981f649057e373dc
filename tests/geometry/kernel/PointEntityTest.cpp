/*
 * Checks two kinds of point: one that stores its coordinates and one that is evaluated from
 * parameters on a planar surface. The stored point is tried for type codes, tolerance, copying and
 * transforming. The surface tests change the plane and then ask the point again, so moving,
 * redefining or deleting the surface has to show in the next answer. The point refers to a surface
 * it does not own, and links kept on both objects must be removed on relinking and on destruction.
 */
#include <gtest/gtest.h>

#include "geometry/kernel/DnGeImpPlanarEnt.h"
#include "geometry/kernel/DnGeImpPointEnt3d.h"
#include "geometry/kernel/DnGeImpPointOnSurface.h"
#include "geometry/kernel/DnGeMatrix3d.h"

namespace {

void expectPoint(const DnGePoint3d& actual, const DnGePoint3d& expected, double tol = 1e-12)
{
    EXPECT_NEAR(actual.x, expected.x, tol);
    EXPECT_NEAR(actual.y, expected.y, tol);
    EXPECT_NEAR(actual.z, expected.z, tol);
}

TEST(GeometryPointEntity, PositionCodesTransformAndEquality)
{
    DnGeImpPosition3d p(1, 2, 3);
    EXPECT_EQ(p.type(false), 5);
    EXPECT_EQ(p.type(true), 5);
    EXPECT_TRUE(p.isKindOf(5, false));
    EXPECT_TRUE(p.isKindOf(3, false));
    EXPECT_TRUE(p.isKindOf(3, true));
    EXPECT_FALSE(p.isKindOf(2, true));
    EXPECT_TRUE(p.isKindOf(1, false));
    EXPECT_TRUE(p.isOn({1, 2, 3 + 1e-11}, gDnGeDefaultTol));
    EXPECT_FALSE(p.isOn({1, 2, 3.1}, gDnGeDefaultTol));
    DnGeImpPosition3d* q = p.copy();
    EXPECT_TRUE(p.isEqualTo(*q, gDnGeDefaultTol));
    q->transformBy(DnGeMatrix3d::translation({1, 0, 0}));
    expectPoint(q->point3d(), {2, 2, 3}, 0);
    EXPECT_FALSE(p.isEqualTo(*q, gDnGeDefaultTol));
    delete q;
    DnGeImpPlanarEnt plane;
    EXPECT_FALSE(p.isEqualTo(plane, gDnGeDefaultTol));
    DnGeImpPosition3d variant(0, 0, 0);
    // With the stored code set to -4 the point answers to kinds 2 and 0, while the plain point
    // above refuses kind 2.
    variant.setStoredCode(-4);
    EXPECT_TRUE(variant.isKindOf(2, true));
    EXPECT_TRUE(variant.isKindOf(0, true));
}

TEST(GeometryPointEntity, PointOnSurfaceFollowsItsPlane)
{
    // Allocated on the heap because the test deletes the plane while two points still refer to it.
    auto* plane = new DnGeImpPlanarEnt(DnGePoint3d(0, 0, 1), DnGeVector3d::kXAxis, DnGeVector3d::kYAxis, false);
    DnGeImpPointOnSurface onPlane(plane, DnGePoint2d(2, 3));
    EXPECT_EQ(onPlane.type(true), 8);
    EXPECT_TRUE(onPlane.isKindOf(8, true));
    expectPoint(onPlane.point3d(), {2, 3, 1});
    EXPECT_NEAR(onPlane.normal().z, 1.0, 1e-15);
    // The surface moves: the cached evaluation is dropped.
    plane->translateBy({0, 0, 4});
    expectPoint(onPlane.point3d(), {2, 3, 5});
    // The axes now have length 2 and are not normalised, so parameters (2, 3) give (4, 6, 0).
    plane->set(DnGePoint3d(0, 0, 0), DnGeVector3d(2, 0, 0), DnGeVector3d(0, 2, 0), true);
    expectPoint(onPlane.point3d(), {4, 6, 0});
    // The point's own transform applies on top of the surface.
    onPlane.transformBy(DnGeMatrix3d::translation({0, 0, -1}));
    // Transforms add up in call order: (4, 6, 0) moves to (4, 6, -1) and is then doubled. The
    // other order would give z = -1.
    onPlane.transformBy(DnGeMatrix3d::scaling(2.0));
    expectPoint(onPlane.point3d(), {8, 12, -2});
    // A copy has its own transform and no shared evaluator data.
    DnGeImpPointOnSurface copy(onPlane);
    EXPECT_NE(copy.transform(), onPlane.transform());
    EXPECT_EQ(copy.surface(), plane);
    expectPoint(copy.point3d(), {8, 12, -2});
    EXPECT_TRUE(copy.isEqualTo(onPlane, gDnGeDefaultTol)); // own transforms with equal values
    // The given point is taken as it is; evaluating (0, 0) would give (0, 0, -2) instead.
    copy.setParameterAndPoint(DnGePoint2d(0, 0), DnGePoint3d(7, 7, 7));
    expectPoint(copy.point3d(), {7, 7, 7}, 0);
    // The surface is deleted: both points forget it and answer zero.
    delete plane;
    EXPECT_EQ(onPlane.surface(), nullptr);
    EXPECT_EQ(copy.surface(), nullptr);
    expectPoint(onPlane.point3d(), {0, 0, 0}, 0);
    expectPoint(copy.point(DnGePoint2d(1, 1)), {0, 0, 0}, 0);
}

TEST(GeometryPointEntity, PointOnSurfaceRelinksAndCleansUp)
{
    DnGeImpPlanarEnt a, b(DnGePoint3d(0, 0, 9), DnGeVector3d(0, 0, 1));
    {
        DnGeImpPointOnSurface p(&a);
        EXPECT_NE(p.findLink("PointOnSurface_Surface"), nullptr);
        p.setSurface(&b);
        EXPECT_EQ(a.firstLink(), nullptr);
        EXPECT_NE(b.firstLink(), nullptr);
        expectPoint(p.point(DnGePoint2d(0, 0)), {0, 0, 9});
        p.setSurface(nullptr);
        EXPECT_EQ(b.firstLink(), nullptr);
        EXPECT_EQ(p.firstLink(), nullptr);
        // Linked once more so that the destructor has a link to remove at the end of the scope.
        p.setSurface(&a);
    }
    EXPECT_EQ(a.firstLink(), nullptr); // the point's destructor removed its link
}

} // namespace
