/*
 * Checks planes both through the DnGePlane handle and directly on the implementation. A plane is
 * an origin with a u and a v axis, a normal derived from them, a flag that reverses the normal and
 * optional parameter bounds. The tests construct planes in several ways, clamp points to bounds,
 * apply transforms and evaluate position and derivatives. Results are compared with values that
 * can be worked out by hand.
 */
#include <gtest/gtest.h>

#include "geometry/kernel/DnGeImpPlanarEnt.h"
#include "geometry/kernel/DnGeMath.h"
#include "geometry/kernel/DnGeMatrix3d.h"
#include "geometry/kernel/DnGePlane.h"

namespace {

// The unnamed namespace keeps this helper apart from functions of the same name in other test
// sources.
void expectVector(const DnGeVector3d& actual, const DnGeVector3d& expected, double tol = 1e-15)
{
    EXPECT_NEAR(actual.x, expected.x, tol);
    EXPECT_NEAR(actual.y, expected.y, tol);
    EXPECT_NEAR(actual.z, expected.z, tol);
}

void expectPoint(const DnGePoint3d& actual, const DnGePoint3d& expected, double tol = 1e-12)
{
    EXPECT_NEAR(actual.x, expected.x, tol);
    EXPECT_NEAR(actual.y, expected.y, tol);
    EXPECT_NEAR(actual.z, expected.z, tol);
}

TEST(GeometryPlane, PlaneThroughAPointWithANormal)
{
    struct Case {
        DnGePoint3d origin;
        DnGeVector3d normal;
        DnGeVector3d uAxis, vAxis, unitNormal;
        DnGePoint3d probe;
        double distance;
    };
    // In every row u cross v equals the unit normal: (-1, 0, 0) x (0, 1, 0) = (0, 0, -1) in the
    // last. Distances are signed along the normal, so the origin is at (0 - 1) * -1 = 1 from that
    // plane.
    const Case cases[] = {
        {{1, 2, 3}, {0, 0, 5}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 10}, 7.0},
        {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 0}, {-2, 5, 5}, -2.0},
        {{0, 0, 0}, {0, -3, 0}, {1, 0, 0}, {0, 0, 1}, {0, -1, 0}, {0, 1, 0}, -1.0},
        {{1, 1, 1}, {0, 0, -1}, {-1, 0, 0}, {0, 1, 0}, {0, 0, -1}, {0, 0, 0}, 1.0},
    };
    for (const Case& c : cases) {
        const DnGePlane plane(c.origin, c.normal);
        DnGePoint3d o;
        DnGeVector3d u, v;
        plane.getCoordSystem(o, u, v);
        expectPoint(o, c.origin, 0);
        expectVector(u, c.uAxis);
        expectVector(v, c.vAxis);
        expectVector(plane.normal(), c.unitNormal);
        EXPECT_NEAR(plane.signedDistanceTo(c.probe), c.distance, 1e-15);
        EXPECT_EQ(plane.impl()->storedCode(), 25);
        EXPECT_EQ(plane.ownershipMark(), 37);
    }
    // A tilted normal keeps its direction and orientation.
    const DnGeVector3d n(1, -2, 0.5);
    const DnGePlane tilted(DnGePoint3d(3, 3, 3), n);
    expectVector(tilted.normal(), n.normal(), 1e-15);
    // A zero normal gives a zero normal, not a failure.
    const DnGePlane degenerate(DnGePoint3d(0, 0, 0), DnGeVector3d(0, 0, 0));
    expectVector(degenerate.normal(), {0, 0, 0}, 0);
    DnGePlane moved;
    moved.set({0, 0, 1}, {0, 0, 2});
    EXPECT_DOUBLE_EQ(moved.signedDistanceTo({5, 5, 4}), 3.0);
}

TEST(GeometryPlane, PlaneFromCoefficientsAndConstants)
{
    // The coefficients mean 2z - 4 = 0, so the plane lies at z = 2 and its normal is scaled to
    // unit length.
    const DnGePlane plane(0, 0, 2, -4);
    expectPoint(plane.pointOnPlane(), {0, 0, 2});
    expectVector(plane.normal(), {0, 0, 1});
    expectVector(DnGePlane::kXYPlane.normal(), {0, 0, 1});
    expectVector(DnGePlane::kYZPlane.normal(), {1, 0, 0});
    expectVector(DnGePlane::kZXPlane.normal(), {0, 1, 0});
    const DnGePlane xy;
    expectVector(xy.normal(), {0, 0, 1});
    DnGePoint3d o;
    DnGeVector3d a1, a2;
    // Only unit length and perpendicularity are checked, which leaves the choice of directions
    // within the plane open.
    DnGePlane(DnGePoint3d(1, 0, 0), DnGeVector3d(1, 1, 0)).getOrthoCoordSystem(o, a1, a2);
    EXPECT_NEAR(a1.length(), 1.0, 1e-15);
    EXPECT_NEAR(a2.length(), 1.0, 1e-15);
    EXPECT_NEAR(a1.dotProduct(a2), 0.0, 1e-15);
}

TEST(GeometryPlane, BoundsCodesAndOrientation)
{
    DnGeImpPlanarEnt p;
    // The last argument bounds the plane to the parallelogram of the two axes. Parameters count in
    // axis lengths, so both ranges are 0 to 1 although the sides measure 2 and 3.
    p.set(DnGePoint3d(0, 0, 0), DnGeVector3d(2, 0, 0), DnGeVector3d(0, 3, 0), true);
    EXPECT_EQ(p.storedCode(), 9);
    DnGeImpInterval u(1e-12), v(1e-12);
    p.getEnvelope(u, v);
    EXPECT_TRUE(u == DnGeImpInterval(0, 1, 1e-12));
    EXPECT_TRUE(v == DnGeImpInterval(0, 1, 1e-12));
    EXPECT_TRUE(p.isWithinBounds({1, 1, 0}));
    EXPECT_FALSE(p.isWithinBounds({3, 1, 0}));
    // The point is dropped onto the plane and its parameters are clamped: x = 3 is u = 1.5, cut to
    // 1, which gives x = 2.
    expectPoint(p.closestPointTo({3, 1, 5}, gDnGeDefaultTol), {2, 1, 0});
    expectPoint(p.closestPointTo({-1, -1, 0}, gDnGeDefaultTol), {0, 0, 0});
    expectPoint(p.closestPointTo({1, 1, 5}, gDnGeDefaultTol), {1, 1, 0});
    EXPECT_TRUE(p.isOn({1, 1, 0}, gDnGeDefaultTol));
    EXPECT_FALSE(p.isOn({3, 1, 0}, gDnGeDefaultTol));
    EXPECT_FALSE(p.isOn({1, 1, 1e-6}, gDnGeDefaultTol));
    // u = 1 / 2 and v = 1.5 / 3, both 0.5; the height of 7 has no influence.
    const DnGePoint2d uv = p.paramOf({1, 1.5, 7}, gDnGeDefaultTol);
    EXPECT_DOUBLE_EQ(uv.x, 0.5);
    EXPECT_DOUBLE_EQ(uv.y, 0.5);
    p.makeUnbounded();
    // The stored code stays at 9 after the bounds are gone, so it cannot be used to tell whether a
    // plane is bounded.
    EXPECT_EQ(p.storedCode(), 9);
    EXPECT_FALSE(p.isBounded());
    EXPECT_TRUE(p.isOn({3, 1, 0}, gDnGeDefaultTol));

    // Only the lower v side bounded.
    DnGeImpInterval none(1e-12), vBelow(1e-12);
    // Sets a lower limit of 0 and leaves the upper side open. Below, y = -3 is v = -1 and is
    // clamped to 0, while u is free and x stays 7.
    vBelow.set(true, 0.0);
    p.setEnvelope(none, vBelow);
    EXPECT_TRUE(p.isWithinBounds({-5, 0.5, 0}));
    EXPECT_FALSE(p.isWithinBounds({0, -1, 0}));
    expectPoint(p.closestPointTo({7, -3, 2}, gDnGeDefaultTol), {7, 0, 0});

    DnGeImpPlanarEnt q(DnGePoint3d(0, 0, 0), DnGeVector3d(0, 0, 1));
    q.reverseNormal();
    expectVector(q.normal(), {0, 0, -1});
    // The reversed flag survives set, yet the normal comes out as requested, so the axes must be
    // chosen with the flag in mind.
    q.set(DnGePoint3d(0, 0, 0), DnGeVector3d(0, 0, 4));
    expectVector(q.normal(), {0, 0, 1});
    EXPECT_TRUE(q.isNormalReversed());
    const bool before = q.isNormalReversed();
    // A reflection changes the handedness of the axes, and the flag flips to make up for it.
    q.transformBy(DnGeMatrix3d::mirroring(DnGePlane(DnGePoint3d(0, 0, 0), DnGeVector3d(1, 0, 0))));
    EXPECT_NE(q.isNormalReversed(), before);
}

TEST(GeometryPlane, TransformsEqualityAndEvaluation)
{
    DnGeImpPlanarEnt p(DnGePoint3d(1, 2, 3), DnGeVector3d(0, 0, 1));
    // The caller owns the copy and deletes it further down.
    DnGeImpPlanarEnt* copy = p.copy();
    EXPECT_TRUE(p.isEqualTo(*copy, gDnGeDefaultTol));
    copy->translateBy({0, 0, 1});
    EXPECT_FALSE(p.isEqualTo(*copy, gDnGeDefaultTol));
    expectPoint(copy->pointOnPlane(), {1, 2, 4});
    // A quarter turn about the x axis carries +z to -y.
    copy->rotateBy(kDnGePi / 2, {1, 0, 0}, {0, 0, 0});
    expectVector(copy->normal(), {0, -1, 0}, 1e-15);
    copy->scaleBy(2.0, {0, 0, 0});
    // Scaling lengthens the axes instead of normalising them, so the axes also carry the scale of
    // the parameters.
    EXPECT_NEAR(copy->uAxis().length(), 2.0, 1e-15);
    DnGeImpPlanarEnt mirrorPlane(DnGePoint3d(0, 0, 0), DnGeVector3d(0, 1, 0));
    copy->mirror(mirrorPlane);
    EXPECT_TRUE(copy->isNormalReversed());
    delete copy;

    // Coplanarity ignores where the origin lies in the plane as well as the length and sign of the
    // normal: both planes are at z = 3.
    EXPECT_TRUE(p.isCoplanarTo(DnGeImpPlanarEnt(DnGePoint3d(9, 9, 3), DnGeVector3d(0, 0, -2))));
    EXPECT_FALSE(p.isCoplanarTo(DnGeImpPlanarEnt(DnGePoint3d(9, 9, 4), DnGeVector3d(0, 0, 1))));
    EXPECT_DOUBLE_EQ(p.distanceTo({5, 5, 0}, gDnGeDefaultTol), 3.0);

    DnGeSurfaceEvalRecord record;
    record.u = 2.0;
    record.v = -1.0;
    const DnGeMatrix3d shift = DnGeMatrix3d::translation({0, 0, 10});
    // The record only points to the matrix, which must stay alive until the evaluation is done.
    record.transform = &shift;
    p.evaluate(2, record, false);
    // Origin (1, 2, 3) plus 2u - v gives (3, 1, 3), and the shift raises z to 13. Derivatives are
    // directions, so the translation leaves them alone.
    expectPoint(record.point, {3, 1, 13});
    expectVector(record.derivU, {1, 0, 0});
    EXPECT_TRUE(record.has(DnGeSurfaceEvalRecord::kDerivUV));
    p.evaluateNormal(record);
    expectVector(record.normal, {0, 0, 1});
    EXPECT_EQ(record.evaluatorData->validity, record.validity);
    // Evaluation leaves this data attached to the record, and the caller has to delete it.
    delete record.evaluatorData;
}

} // namespace
