/*
 * Checks a point that is stored as a curve and a parameter and is evaluated from the curve when
 * asked. It therefore follows changes to the curve, and a transform of its own is applied after
 * the curve's evaluation. A link on the curve ties the two together, which lets the curve detach
 * its points when it is deleted. The tests change the curve, the parameter or the transform and
 * read the position and derivatives again.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "geometry/kernel/DnGeCurvePointDistanceData.h"
#include "geometry/kernel/DnGeImpLinearEnt3d.h"
#include "geometry/kernel/DnGeImpPointOnCurve3d.h"
#include "geometry/kernel/DnGeKernelConstants.h"
#include "geometry/kernel/DnGeMatrix3d.h"

namespace {

TEST(PointOnCurve, FollowsItsLineThroughTransformsAndDeletion)
{
    // On the heap so that it can be deleted while the point still exists.
    auto* line = new DnGeImpLinearEnt3d(DnGePoint3d(0, 0, 0), DnGeVector3d(1, 0, 0), false, false);
    DnGeImpPointOnCurve3d point(line, 2.0);
    EXPECT_TRUE(point.point3d().isEqualTo({2, 0, 0}));
    line->translateBy({0, 1, 0});
    EXPECT_TRUE(point.point3d().isEqualTo({2, 1, 0}));
    // A quarter turn about z maps (2, 1, 0) to (-1, 2, 0) and the direction to +y, so parameter 3
    // is one unit further up.
    line->transformBy(DnGeMatrix3d::rotation(M_PI / 2, DnGeVector3d::kZAxis));
    EXPECT_TRUE(point.point3d().isEqualTo({-1, 2, 0}));
    EXPECT_TRUE(point.deriv(1).isEqualTo({0, 1, 0}));
    EXPECT_TRUE(point.point(3.0).isEqualTo({-1, 3, 0}));
    delete line;
    // Deleting the curve clears the pointer in the point, which then answers zeros instead of
    // reading freed memory.
    EXPECT_EQ(point.curve(), nullptr);
    EXPECT_TRUE(point.point3d().isEqualTo({0, 0, 0}));
    EXPECT_TRUE(point.deriv(1).isZeroLength());
}

TEST(PointOnCurve, OwnTransformAccumulatesOnTopOfTheCurve)
{
    const DnGeImpLinearEnt3d line(DnGePoint3d(1, 0, 0), DnGeVector3d(0, 1, 0), false, false);
    DnGeImpPointOnCurve3d point(&line, 4.0);
    point.transformBy(DnGeMatrix3d::scaling(2.0));
    EXPECT_TRUE(point.point3d().isEqualTo({2, 8, 0}));
    // Later transforms apply after earlier ones: (1, 4, 0) is doubled to (2, 8, 0) and then lifted
    // by 1. The other order would give z = 2.
    point.transformBy(DnGeMatrix3d::translation({0, 0, 1}));
    EXPECT_TRUE(point.point3d().isEqualTo({2, 8, 1}));
    EXPECT_TRUE(point.deriv(1).isEqualTo({0, 2, 0}));
    // Copies duplicate the transform and evaluate on their own.
    DnGeImpPointOnCurve3d copy(point);
    ASSERT_NE(copy.transform(), nullptr);
    EXPECT_NE(copy.transform(), point.transform());
    // Evaluating at a parameter also stores it, which is why the copy differs from the original
    // until it is set back to 4.
    EXPECT_TRUE(copy.point(1.0).isEqualTo({2, 2, 1}));
    EXPECT_TRUE(point.point3d().isEqualTo({2, 8, 1}));
    EXPECT_FALSE(copy.isEqualTo(point, gDnGeDefaultTol));
    copy.setParameter(4.0);
    EXPECT_TRUE(copy.isEqualTo(point, gDnGeDefaultTol));
    // A new curve drops the transform.
    copy.setCurve(&line);
    // Setting the same curve again counts as no change and keeps the transform.
    EXPECT_NE(copy.transform(), nullptr);
    const DnGeImpLinearEnt3d other(DnGePoint3d(0, 0, 0), DnGeVector3d(1, 0, 0), false, false);
    copy.setCurve(&other);
    EXPECT_EQ(copy.transform(), nullptr);
    // The parameter of 4 survives the change of curve.
    EXPECT_TRUE(copy.point3d().isEqualTo({4, 0, 0}));
}

TEST(PointOnCurve, CurvatureOfALineIsZero)
{
    const DnGeImpLinearEnt3d line(DnGePoint3d(0, 0, 0), DnGeVector3d(3, 4, 0), true, true);
    DnGeImpPointOnCurve3d point(&line, 0.3);
    double k = -1.0;
    DnGeVector3d n(9, 9, 9);
    ASSERT_TRUE(point.curvature(k, n));
    EXPECT_EQ(k, 0.0);
    EXPECT_TRUE(n.isZeroLength());
    // A zero direction has no tangent, so curvature is refused and the point counts as singular.
    const DnGeImpLinearEnt3d dot(DnGePoint3d(0, 0, 0), DnGeVector3d::kZero, true, true);
    DnGeImpPointOnCurve3d still(&dot, 0.3);
    EXPECT_FALSE(still.curvature(k, n));
    EXPECT_TRUE(still.isSingular());
}

TEST(PointOnCurve, WithoutACurveEverythingIsZero)
{
    DnGeImpPointOnCurve3d point;
    point.setParameter(5.0);
    EXPECT_TRUE(point.point3d().isEqualTo({0, 0, 0}));
    EXPECT_TRUE(point.deriv(2).isZeroLength());
    point.setCurve(nullptr);
    EXPECT_EQ(point.firstLink(), nullptr);
    EXPECT_EQ(point.type(false), DnGeEntityId::kPointOnCurve3d);
    EXPECT_TRUE(point.isKindOf(DnGeEntityId::kPointEnt3d, false));
}

TEST(PointOnCurve, LinkIsRemovedWithThePointAndNeverHoldsTheCurve)
{
    const DnGeImpLinearEnt3d line(DnGePoint3d(0, 0, 0), DnGeVector3d(1, 0, 0), false, false);
    {
        DnGeImpPointOnCurve3d a(&line, 1.0);
        DnGeImpPointOnCurve3d b(&line, 2.0);
        // The distance data keeps its own copy of the point, which links itself to the curve too
        // and makes the third link.
        DnGeCurvePointDistanceData data({5, 5, 5}, a);
        EXPECT_EQ(data.pointOnCurve.curve(), &line);
        EXPECT_TRUE(data.pointOnCurve.point3d().isEqualTo({1, 0, 0}));
        int links = 0;
        for (DnGeLink* l = line.findLink(kDnGeLinkPointOnCurve); l != nullptr;
             l = line.findNextLink(l, kDnGeLinkPointOnCurve)) {
            ++links;
        }
        EXPECT_EQ(links, 3);
    }
    // Leaving the scope destroyed the three points, and each took its link off the curve.
    EXPECT_EQ(line.firstLink(), nullptr);
}

} // namespace
