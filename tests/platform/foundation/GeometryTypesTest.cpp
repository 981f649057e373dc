/*
 * Checks boxes, rotations, transforms and fitted rectangles against values worked out by hand or
 * computed separately with Eigen. Rotations are compared as matrices where several angle sets or
 * quaternions describe the same turn. Tolerances follow the arithmetic: exact where values are
 * only stored or multiplied by 0 and 1, and small but non-zero where trigonometry or roots are
 * involved. Empty, NaN and flattened inputs have defined results, which are tested beside the
 * normal cases.
 */
#include "platform/foundation/XVBox.h"
#include "platform/foundation/XVOrientedBoundingBox.h"
#include "platform/foundation/XVTransform.h"
#include "NearEquality.h"

#include <Eigen/Geometry>
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <numbers>
#include <random>
#include <vector>

using namespace Velmora::Oravex::Foundation;

TEST(XVBox, StartsEmptyAsExtremeCornersAndGrowsAroundPoints)
{
    XVBox box;
    EXPECT_TRUE(box.isEmpty());
    double raw[6];
    // Reading the raw memory pins the layout as well: six doubles, the minimum corner first. With
    // the minimum at DBL_MAX and the maximum at -DBL_MAX, the first point added becomes both
    // corners without a special case.
    std::memcpy(raw, &box, sizeof(raw));
    EXPECT_EQ(raw[0], DBL_MAX);
    EXPECT_EQ(raw[5], -DBL_MAX);

    box.updateBounds({1.0, 2.0, 3.0});
    EXPECT_FALSE(box.isEmpty());
    EXPECT_EQ(box.getMin(), XVVector3T<double>(1.0, 2.0, 3.0));
    EXPECT_EQ(box.getMax(), XVVector3T<double>(1.0, 2.0, 3.0));
    // Each axis grows on its own: x now spans -1 to 1, y 2 to 4 and z 3 to 3.5, hence the centre
    // (0, 3, 3.25).
    box.updateBounds({-1.0, 4.0, 3.5});
    EXPECT_EQ(box.getMin(), XVVector3T<double>(-1.0, 2.0, 3.0));
    EXPECT_EQ(box.getMax(), XVVector3T<double>(1.0, 4.0, 3.5));
    EXPECT_TRUE(xvtest::near3(box.getCenter(), {0.0, 3.0, 3.25}, 1e-15));

    // The margin is applied on both sides of each axis, so -1 becomes -1.01 and 3.5 becomes 3.51.
    box.expand(0.01);
    EXPECT_DOUBLE_EQ(box.getMin().x, -1.01);
    EXPECT_DOUBLE_EQ(box.getMax().z, 3.51);
    box.clear();
    EXPECT_TRUE(box.isEmpty());
    box.expand(1.0);
    EXPECT_TRUE(box.isEmpty()); // growing nothing gives nothing
}

TEST(XVBox, ContainmentAndIntersectionAreClosed)
{
    // The second argument is the full edge length, not half of it: 1 - 2/2 = 0 and 1 + 2/2 = 2.
    const XVBox cube({1.0, 1.0, 1.0}, 2.0); // centred at the point
    EXPECT_EQ(cube.getMin(), XVVector3T<double>(0.0, 0.0, 0.0));
    EXPECT_EQ(cube.getMax(), XVVector3T<double>(2.0, 2.0, 2.0));

    struct PointCase {
        XVVector3T<double> p;
        bool inside;
    };
    // Points on the surface are inside, and there is no tolerance: 1e-9 beyond a face is already
    // outside.
    const std::vector<PointCase> points = {{{1.0, 1.0, 1.0}, true},
                                           {{0.0, 0.0, 0.0}, true},
                                           {{2.0, 2.0, 2.0}, true},
                                           {{2.0000001, 1.0, 1.0}, false},
                                           {{1.0, -1e-9, 1.0}, false}};
    for (const auto& c : points)
        EXPECT_EQ(cube.contains(c.p), c.inside) << c.p.x << " " << c.p.y << " " << c.p.z;

    struct BoxCase {
        XVBox other;
        bool hits;
    };
    const std::vector<BoxCase> boxes = {
        {XVBox({2.0, 0.0, 0.0}, {3.0, 1.0, 1.0}), true}, // touching face
        {XVBox({2.5, 2.5, 2.5}, {3.0, 3.0, 3.0}), false},
        {XVBox({0.5, 0.5, 0.5}, {0.6, 0.6, 0.6}), true},    // inside
        {XVBox({-1.0, -1.0, -1.0}, {3.0, 3.0, 3.0}), true}, // around
        {XVBox(), false},                                   // empty
    };
    for (const auto& c : boxes) {
        // Asked both ways round, because the answer must not depend on which box is the larger or
        // the empty one.
        EXPECT_EQ(cube.intersectWith(c.other), c.hits);
        EXPECT_EQ(c.other.intersectWith(cube), c.hits);
    }
    EXPECT_FALSE(XVBox().contains({0.0, 0.0, 0.0}));
}

TEST(XVBox, TransformedBoxBoundsTheTurnedCorners)
{
    const XVBox box({0.0, 0.0, 0.0}, {2.0, 1.0, 1.0});
    XVTransform t;
    // A quarter turn about z sends (x, y) to (-y, x). The y range 0 to 1 becomes x from -1 to 0,
    // then 9 to 10 after the shift; the x range 0 to 2 becomes the y range.
    t.setRotation(XVRotationMatrix::fromAxisAngle({0.0, 0.0, 1.0}, std::numbers::pi / 2));
    t.setTranslation({10.0, 0.0, 0.0});
    const XVBox out = box.getTransformed(t);
    EXPECT_TRUE(xvtest::near3(out.getMin(), {9.0, 0.0, 0.0}, 1e-12));
    EXPECT_TRUE(xvtest::near3(out.getMax(), {10.0, 2.0, 1.0}, 1e-12));
    EXPECT_TRUE(XVBox().getTransformed(t).isEmpty());
}

TEST(XVTransform, EulerAnglesRoundTripAndMatchAnIndependentComposition)
{
    std::mt19937 gen(7);
    // The ranges stay inside ±pi for the outer angles and inside ±pi/2 for the tilt. There each
    // rotation has a single set of angles, so the angles themselves can be compared after the
    // round trip.
    std::uniform_real_distribution<double> angle(-3.0, 3.0), tilt(-1.5, 1.5);
    for (int i = 0; i < 50; ++i) {
        const XVVector3T<double> e{angle(gen), tilt(gen), angle(gen)};
        const XVRotationMatrix r = XVRotationMatrix::fromEulerAngles(e);
        // Read from right to left: the turn about x is applied first, then y, then z.
        const Eigen::Matrix3d ref =
            (Eigen::AngleAxisd(e.z, Eigen::Vector3d::UnitZ()) * Eigen::AngleAxisd(e.y, Eigen::Vector3d::UnitY()) *
             Eigen::AngleAxisd(e.x, Eigen::Vector3d::UnitX()))
                .toRotationMatrix();
        for (int a = 0; a < 3; ++a)
            for (int b = 0; b < 3; ++b)
                EXPECT_NEAR(r(a, b), ref(a, b), 1e-12);
        XVGenericRotation g;
        g.setAsMatrix(r);
        EXPECT_TRUE(xvtest::near3(g.getAsEulerAngles(), e, 1e-9));
    }
    // At gimbal lock the matrix, not the angles, is what must survive.
    const XVRotationMatrix locked = XVRotationMatrix::fromEulerAngles({0.3, std::numbers::pi / 2, 0.2});
    // With the tilt at pi/2 the x and z turns act about the same line, so only their difference
    // (0.3 - 0.2) shapes the matrix and many angle pairs are equally right.
    const XVRotationMatrix again = XVRotationMatrix::fromEulerAngles(locked.toEulerAngles());
    for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 3; ++b)
            EXPECT_NEAR(again(a, b), locked(a, b), 1e-9);
}

TEST(XVTransform, QuaternionMatrixAgreesWithReferenceAndHandlesDegenerateInput)
{
    // The first quaternion has a squared length of 0.95, so toMatrix has to normalise to match the
    // reference. The second is a half turn with w = 0, and the third has a negative w.
    const std::vector<Eigen::Quaterniond> quats = {Eigen::Quaterniond(0.9, 0.1, -0.3, 0.2),
                                                   Eigen::Quaterniond(0.0, 1.0, 0.0, 0.0),
                                                   Eigen::Quaterniond(-0.5, 0.5, 0.5, -0.5)};
    for (const auto& q : quats) {
        const XVRotationMatrix r = XVQuaternion(q.w(), q.x(), q.y(), q.z()).toMatrix();
        const Eigen::Matrix3d ref = q.normalized().toRotationMatrix();
        for (int a = 0; a < 3; ++a)
            for (int b = 0; b < 3; ++b)
                EXPECT_NEAR(r(a, b), ref(a, b), 1e-12);
        // A quaternion and its negative describe the same rotation, so the way back is judged by
        // the matrix and not by the four components.
        const XVQuaternion back = XVQuaternion::fromMatrix(r);
        const XVRotationMatrix r2 = back.toMatrix();
        for (int a = 0; a < 3; ++a)
            for (int b = 0; b < 3; ++b)
                EXPECT_NEAR(r2(a, b), r(a, b), 1e-12);
    }
    // Zero length and NaN cannot be normalised; both fall back to the default matrix.
    EXPECT_TRUE(XVQuaternion(0.0, 0.0, 0.0, 0.0).toMatrix() == XVRotationMatrix());
    EXPECT_TRUE(XVQuaternion(NAN, 0.0, 0.0, 0.0).toMatrix() == XVRotationMatrix());
}

TEST(XVTransform, RowMajorMatrixCompositionAndInverse)
{
    // Row by row, with the translation at indices 3, 7 and 11. The rotation part is a quarter turn
    // about z, so (1, 0, 0) turns to (0, 1, 0) and moves to (5, 7, 7).
    const double m[16] = {0, -1, 0, 5, 1, 0, 0, 6, 0, 0, 1, 7, 0, 0, 0, 1};
    const XVTransform t = XVTransform::fromRowMajor(m);
    EXPECT_TRUE(xvtest::near3(t * XVVector3T<double>(1.0, 0.0, 0.0), {5.0, 7.0, 7.0}, 1e-15));
    EXPECT_TRUE(xvtest::near3(t.getTranslation(), {5.0, 6.0, 7.0}, 0.0));
    double out[16];
    t.toRowMajor(out);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(out[i], m[i]);

    // Multiplying transforms must equal applying them in turn: (1, 2, 3) goes to (3, 7, 10) and
    // then to (-2, 9, 17).
    const XVTransform both = t * t;
    EXPECT_TRUE(
        xvtest::near3(both * XVVector3T<double>(1.0, 2.0, 3.0), t * (t * XVVector3T<double>(1.0, 2.0, 3.0)), 1e-12));
    EXPECT_TRUE(xvtest::near3(t.inverse() * (t * XVVector3T<double>(1.0, 2.0, 3.0)), {1.0, 2.0, 3.0}, 1e-12));

    // The three vectors become the columns, that is, the images of the x, y and z axes.
    const XVRotationMatrix frame = XVRotationMatrix::createFromVectors({0, 1, 0}, {-1, 0, 0}, {0, 0, 1});
    EXPECT_TRUE(xvtest::near3(frame * XVVector3T<double>(1.0, 0.0, 0.0), {0.0, 1.0, 0.0}, 0.0));
    EXPECT_TRUE(xvtest::near3(frame * XVVector3T<double>(0.0, 1.0, 0.0), {-1.0, 0.0, 0.0}, 0.0));
}

TEST(XVTransform, ScaleOrthonormalisationAndDirections)
{
    // Scale is the length of each column; the second gives sqrt(0.1² + 3²) = sqrt(9.01).
    XVRotationMatrix m = XVRotationMatrix::createFromVectors({2.0, 0.0, 0.0}, {0.1, 3.0, 0.0}, {0.0, 0.0, 0.5});
    EXPECT_TRUE(xvtest::near3(m.getScale(), {2.0, std::sqrt(9.01), 0.5}, 1e-12));
    // The first column keeps its direction and the second loses its 0.1 share along it, which
    // leaves the plain axes.
    m.orthonormalize();
    EXPECT_NEAR(m.determinant(), 1.0, 1e-12);
    EXPECT_TRUE(xvtest::near3(m.getColumn(0), {1.0, 0.0, 0.0}, 1e-12));
    EXPECT_TRUE(xvtest::near3(m.getColumn(1), {0.0, 1.0, 0.0}, 1e-12));
    // The second column is parallel to the first, so nothing is left to define a second axis and
    // the result is the default matrix.
    XVRotationMatrix flat = XVRotationMatrix::createFromVectors({1.0, 0.0, 0.0}, {2.0, 0.0, 0.0}, {0.0, 0.0, 1.0});
    flat.orthonormalize();
    EXPECT_TRUE(flat == XVRotationMatrix());

    const XVTransform t(XVRotationMatrix::fromAxisAngle({0.0, 0.0, 1.0}, std::numbers::pi / 2), {5.0, 5.0, 5.0});
    EXPECT_TRUE(xvtest::near3(t.rotateOnly({1.0, 0.0, 0.0}), {0.0, 1.0, 0.0}, 1e-15));
}

TEST(XVOrientedBoundingBox, FromBoxFromTransformAndVolume)
{
    const XVOrientedBoundingBox a(XVBox({0.0, 0.0, 0.0}, {2.0, 3.0, 4.0}));
    EXPECT_DOUBLE_EQ(a.volume(), 24.0);
    EXPECT_TRUE(xvtest::near3(a.getCenter(), {1.0, 1.5, 2.0}, 0.0));
    EXPECT_DOUBLE_EQ(XVOrientedBoundingBox(XVBox()).volume(), 0.0);

    XVTransform t;
    t.setRotation(XVRotationMatrix::fromAxisAngle({0.0, 0.0, 1.0}, std::numbers::pi / 4));
    // The sizes are full edge lengths centred on the transform's origin. The corner (1, 1) lies
    // sqrt(2) away, and the 45 degree turn puts that distance on an axis.
    XVOrientedBoundingBox b(t, {2.0, 2.0, 1.0});
    EXPECT_DOUBLE_EQ(b.volume(), 4.0);
    const XVBox aabb = b.getAxisAlignedBox();
    EXPECT_NEAR(aabb.getMax().x, std::sqrt(2.0), 1e-12);
    b.clear();
    EXPECT_DOUBLE_EQ(b.volume(), 0.0);
}

TEST(XVOrientedBoundingBox2d, TightFitFindsTheTurnedRectangle)
{
    // A 4 x 2 rectangle turned by 30 degrees, with points on its edges and inside.
    const double c = std::cos(std::numbers::pi / 6), s = std::sin(std::numbers::pi / 6);
    std::vector<XVVector2T<double>> pts;
    for (int i = 0; i <= 8; ++i)
        for (int j = 0; j <= 4; ++j) {
            // u runs from -2 to 2 and v from -1 to 1 before the turn and the shift to (10, -3).
            const double u = -2.0 + 0.5 * i, v = -1.0 + 0.5 * j;
            pts.push_back({10.0 + c * u - s * v, -3.0 + s * u + c * v});
        }
    XVOrientedBoundingBox2d r;
    ASSERT_TRUE(r.tightFitFromRange(pts));
    // An upright box around the same points would measure about 4.46 by 3.73, roughly 16.7 in
    // area, so 8 requires the turned fit.
    EXPECT_NEAR(r.area(), 8.0, 1e-9);
    EXPECT_NEAR(r.getCenter().x, 10.0, 1e-9);
    EXPECT_NEAR(r.getCenter().y, -3.0, 1e-9);
    // Which axis carries the long side is left open, so only the larger size is checked.
    EXPECT_NEAR(std::max(r.getSize().x, r.getSize().y), 4.0, 1e-9);
    EXPECT_NEAR(r.getXAxis().dot(r.getYAxis()), 0.0, 1e-12);
    EXPECT_NEAR(r.getXAxis().length(), 1.0, 1e-12);
    // A rectangle can be described with four axis directions a quarter turn apart; requiring x > 0
    // and y >= 0 leaves exactly one.
    EXPECT_GT(r.getXAxis().x, 0.0);
    EXPECT_GE(r.getXAxis().y, 0.0);
    // Every point lies inside the fitted rectangle.
    for (const auto& p : pts) {
        // The dot product with a unit axis is the signed distance from the centre along it. The
        // slack covers points that lie exactly on an edge.
        const XVVector2T<double> d = p - r.getCenter();
        EXPECT_LE(std::abs(d.dot(r.getXAxis())), r.getSize().x / 2 + 1e-9);
        EXPECT_LE(std::abs(d.dot(r.getYAxis())), r.getSize().y / 2 + 1e-9);
    }
}

TEST(XVOrientedBoundingBox2d, DegenerateInputs)
{
    XVOrientedBoundingBox2d r;
    EXPECT_FALSE(r.tightFitFromRange(std::vector<XVVector2T<double>>{}));
    // One NaN coordinate rejects the whole set; the point is not skipped.
    EXPECT_FALSE(r.tightFitFromRange(std::vector<XVVector2T<double>>{{0.0, 0.0}, {NAN, 1.0}}));

    ASSERT_TRUE(r.tightFitFromRange(std::vector<XVVector2T<double>>{{3.0, 4.0}, {3.0, 4.0}}));
    EXPECT_EQ(r.getCenter(), XVVector2T<double>(3.0, 4.0));
    EXPECT_EQ(r.getSize(), XVVector2T<double>(0.0, 0.0));

    // Collinear points: a rectangle of height 0 along the line.
    ASSERT_TRUE(r.tightFitFromRange(std::vector<XVVector2T<double>>{{0.0, 0.0}, {1.0, 1.0}, {3.0, 3.0}, {2.0, 2.0}}));
    // The extreme points are (0, 0) and (3, 3), although (3, 3) is not last in the input, and
    // their distance is 3 * sqrt(2).
    EXPECT_NEAR(r.getSize().x, 3.0 * std::sqrt(2.0), 1e-12);
    EXPECT_NEAR(r.getSize().y, 0.0, 1e-12);
    EXPECT_NEAR(r.getCenter().x, 1.5, 1e-12);
}
