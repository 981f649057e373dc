/*
 * Pins down the numeric behaviour of the kernel's value types: vectors, points, matrices, planes,
 * quaternions, scales, versions, arrays and intervals. Tables of small cases feed one call after
 * another, with values placed on either side of a threshold so that a changed limit or comparison
 * fails. Matrix results are checked against hand-worked points, and the general inverse against
 * Eigen. The array tests follow capacity as elements are added, and the interval tests cover
 * missing bounds, tolerance at the ends and ownership by a handle.
 */
#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <cmath>
#include <limits>
#include <random>

#include "geometry/kernel/DnGeArray.h"
#include "geometry/kernel/DnGeInterval.h"
#include "geometry/kernel/DnGeLibVersion.h"
#include "geometry/kernel/DnGeMath.h"
#include "geometry/kernel/DnGeMatrix3d.h"
#include "geometry/kernel/DnGePlane.h"
#include "geometry/kernel/DnGeQuaternion.h"
#include "geometry/kernel/DnGeScale.h"

namespace {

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

TEST(GeometryVector, PerpVectorFollowsTheOneSixtyFourthRule)
{
    struct Case {
        DnGeVector3d in;
        DnGeVector3d expected;
    };
    // Length correction for the second case: crossing the y axis with (0.01, 0.01, 1) gives (1, 0,
    // -0.01), whose squared length is 1 + 1e-4.
    const double k = 1.0 / std::sqrt(1.0 + 1e-4);
    const Case cases[] = {
        {{0, 0, 1}, {1, 0, 0}},
        {{0.01, 0.01, 1}, {k, 0, -0.01 * k}},
        {{1, 0, 0}, {0, 1, 0}},
        {{0, 0, 0}, {0, 0, 0}},
        {{0, 0, -3}, {-1, 0, 0}},
        // |x| exactly 1/64 is not below the threshold: the z-axis rule applies.
        {{1.0 / 64.0, 0, 1}, {0, 1, 0}},
        {{0, 2, 0}, {-1, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.in.x << "," << c.in.y << "," << c.in.z);
        const DnGeVector3d p = c.in.perpVector();
        expectVector(p, c.expected, 1e-15);
        // The zero vector has no perpendicular direction and returns zero, so the dot product
        // would prove nothing.
        if (!c.in.isZeroLength()) {
            EXPECT_NEAR(p.dotProduct(c.in), 0.0, 1e-15);
        }
    }
}

TEST(GeometryVector, ToleranceComparisonsSeparatePointsFromVectors)
{
    struct Case {
        double offset;
        bool pointsEqual;
        bool vectorsEqual;
    };
    // The point limit is 1e-10 and the vector limit 1e-12, so an offset of 1e-11 gives equal
    // points but different vectors. The 0.99 factors stay just inside a limit without depending on
    // rounding exactly at it.
    const Case cases[] = {
        {0.0, true, true},    {1e-13, true, true},     {0.99e-12, true, true},
        {1e-11, true, false}, {0.99e-10, true, false}, {2e-10, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        const DnGePoint3d a(1, 2, 3);
        // The factors 0.6 and 0.8 form a unit vector, so the distance between the points is the
        // offset itself, while no single coordinate differs by that much.
        const DnGePoint3d b(1 + c.offset * 0.6, 2 + c.offset * 0.8, 3);
        EXPECT_EQ(a == b, c.pointsEqual);
        EXPECT_EQ(a != b, !c.pointsEqual);
        const DnGeVector3d u(0, 0, 0);
        const DnGeVector3d v(0, c.offset * 0.6, c.offset * 0.8);
        EXPECT_EQ(u == v, c.vectorsEqual);
    }
    // The caller's record replaces the global tolerance.
    DnGeTol loose;
    // The two limits are set separately: this one accepts the vector difference of 0.0005, and the
    // point comparison needs its own setting below.
    loose.setEqualVector(1e-3);
    EXPECT_TRUE(DnGeVector3d(1, 0, 0).isEqualTo(DnGeVector3d(1.0005, 0, 0), loose));
    loose.setEqualPoint(1e-3);
    EXPECT_TRUE(DnGePoint3d(0, 0, 0).isEqualTo(DnGePoint3d(0, 0, 9e-4), loose));
}

TEST(GeometryVector, DirectionPredicates)
{
    struct Case {
        DnGeVector3d a, b;
        bool parallel, codirectional, perpendicular;
    };
    // A sideways part of 1e-6 already breaks parallelism, whereas 1e-13 is below the vector
    // tolerance. Opposite vectors are parallel but not codirectional.
    const Case cases[] = {
        {{1, 0, 0}, {5, 0, 0}, true, true, false},      {{1, 0, 0}, {-2, 0, 0}, true, false, false},
        {{1, 0, 0}, {0, 3, 0}, false, false, true},     {{1, 1, 0}, {1, -1, 0}, false, false, true},
        {{1, 0, 0}, {1, 1e-6, 0}, false, false, false}, {{1, 0, 0}, {1, 1e-13, 0}, true, true, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.a.isParallelTo(c.b), c.parallel);
        EXPECT_EQ(c.a.isCodirectionalTo(c.b), c.codirectional);
        EXPECT_EQ(c.a.isPerpendicularTo(c.b), c.perpendicular);
    }
}

TEST(GeometryVector, AngleToIsOrientedByTheReference)
{
    struct Case {
        DnGeVector3d from, to, reference;
        bool useAtan2;
        double expected;
    };
    const double pi = kDnGePi;
    // Angles run from 0 up to a full turn, counterclockwise seen against the reference. Reversing
    // the reference therefore turns pi/2 into 3*pi/2 instead of -pi/2. The flag must not change
    // the answer, and two zero vectors give 0.
    const Case cases[] = {
        {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, false, pi / 2}, {{1, 0, 0}, {0, 1, 0}, {0, 0, -1}, false, 3 * pi / 2},
        {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, true, pi / 2},  {{1, 0, 0}, {0, 1, 0}, {0, 0, -1}, true, 3 * pi / 2},
        {{1, 0, 0}, {-1, 0, 0}, {0, 0, 1}, false, pi},    {{1, 0, 0}, {2, 0, 0}, {0, 0, 1}, true, 0.0},
        {{0, 0, 0}, {0, 0, 0}, {0, 0, 1}, true, 0.0},     {{1, 0, 0}, {1, 1, 0}, {0, 0, 1}, true, pi / 4},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(c.from.angleTo(c.to, c.reference, c.useAtan2), c.expected, 1e-12);
}

TEST(GeometryVector, ArithmeticProjectionAndLargestElement)
{
    const DnGeVector3d a(1, 2, 3), b(-4, 5, 0.5);
    // Written out by component, which comes to (-14, -12.5, 13).
    expectVector(a.crossProduct(b), {2 * 0.5 - 3 * 5, 3 * -4 - 1 * 0.5, 1 * 5 - 2 * -4});
    EXPECT_DOUBLE_EQ(a.dotProduct(b), -4 + 10 + 1.5);
    expectVector(2.0 * a - b / 2.0, {4, 1.5, 5.75});
    expectVector(DnGeVector3d(3, 4, 0).normal(), {0.6, 0.8, 0});
    // Too short to normalise: unchanged.
    expectVector(DnGeVector3d(1e-13, 0, 0).normal(), {1e-13, 0, 0}, 0);
    // Moved along (0,0,1) into the plane z = 0 through the origin.
    expectVector(DnGeVector3d(1, 2, 3).project({0, 0, 1}, {0, 0, 1}), {1, 2, 0});
    // The height of 3 is removed by going back three times (1, 0, 1), which also shifts x from 1
    // to -2.
    expectVector(DnGeVector3d(1, 2, 3).project({0, 0, 1}, {1, 0, 1}), {-2, 2, 0});
    // Magnitudes are compared, and on a tie the lower index wins: -3 at index 1 comes before 3 at
    // index 2.
    EXPECT_EQ(DnGeVector3d(1, -3, 3).largestElement(), 1);
    EXPECT_EQ(DnGeVector3d(0, 0, 0).largestElement(), 0);
    EXPECT_EQ(DnGeVector3d(1, 2, -2.5).largestElement(), 2);
    // The limit itself still counts as zero, and the sign does not matter.
    EXPECT_FALSE(isNonZero(1e-10));
    EXPECT_TRUE(isNonZero(-1.1e-10));
    EXPECT_EQ(atan2Safe(0, 0), 0.0);
    // The comparison is strict: a difference equal to the tolerance is not accepted.
    EXPECT_FALSE(isEqualWithin(1.0, 0.0, 1.0));
    EXPECT_TRUE(isEqualWithin(0.999, 0.0, 1.0));
}

TEST(GeometryMatrix, AffineInverseReturnsAnExactAffineRow)
{
    DnGeMatrix3d m = DnGeMatrix3d::rotation(0.7, {1, 2, 3}, {4, -1, 2});
    // Stretching one entry spoils the orthogonality, so a mere transpose of the rotation part
    // would not pass as the inverse.
    m.entry[0][0] *= 2.0;
    // The corner is off by 1e-11, yet the inverse must still carry the exact row 0, 0, 0, 1. A
    // general inversion would let the deviation through.
    m.entry[3][3] = 1.0 + 1e-11;
    const DnGeMatrix3d inv = m.inverse();
    EXPECT_EQ(inv.entry[3][0], 0.0);
    EXPECT_EQ(inv.entry[3][1], 0.0);
    EXPECT_EQ(inv.entry[3][2], 0.0);
    EXPECT_EQ(inv.entry[3][3], 1.0);
    m.entry[3][3] = 1.0;
    EXPECT_TRUE((m * inv).isEqualTo(DnGeMatrix3d::kIdentity, DnGeTol(1e-12, 1e-12)));
}

TEST(GeometryMatrix, GeneralInverseMatchesEigenOnProjectiveMatrices)
{
    // The fixed seed makes each run test the same matrices.
    std::mt19937 rng(42);
    std::uniform_real_distribution<double> dist(-2.0, 2.0);
    for (int trial = 0; trial < 50; ++trial) {
        DnGeMatrix3d m;
        Eigen::Matrix4d e;
        for (int r = 0; r < 4; ++r) {
            for (int c = 0; c < 4; ++c) {
                // Random values in the last row make the matrix projective, and the extra 3 on the
                // diagonal makes a nearly singular matrix less likely, which would spoil the 1e-9
                // comparison.
                m.entry[r][c] = dist(rng) + (r == c ? 3.0 : 0.0);
                e(r, c) = m.entry[r][c];
            }
        }
        const DnGeMatrix3d inv = m.inverse();
        const Eigen::Matrix4d ref = e.inverse();
        for (int r = 0; r < 4; ++r) {
            for (int c = 0; c < 4; ++c)
                EXPECT_NEAR(inv.entry[r][c], ref(r, c), 1e-9);
        }
    }
    // A singular matrix is not detected: the result is non-finite, not a crash.
    DnGeMatrix3d singular;
    // The first row is now entirely zero, so the determinant is 0 and the inversion has to divide
    // by it.
    singular.entry[0][0] = 0.0;
    EXPECT_FALSE(std::isfinite(singular.inverse().entry[0][0]));
}

TEST(GeometryMatrix, EqualityIgnoresTheProjectiveRow)
{
    DnGeMatrix3d a, b;
    b.entry[3][0] = 5.0;
    b.entry[3][3] = 2.0;
    EXPECT_TRUE(a.isEqualTo(b));
    EXPECT_TRUE(a == b);
    // This entry belongs to the translation column, yet a difference of 1e-11 makes the matrices
    // unequal although the default point tolerance is 1e-10. Raising both tolerances to 1e-10
    // accepts it.
    b.entry[2][3] = 1e-11;
    EXPECT_TRUE(a != b);
    EXPECT_TRUE(a.isEqualTo(b, DnGeTol(1e-10, 1e-10)));
    EXPECT_FALSE(a.isEqualTo(b, DnGeTol(0.0, 0.0)));
}

TEST(GeometryMatrix, TransformsOfPointsAndVectors)
{
    // A quarter turn about the vertical axis through (1, 0, 0). The point (2, 0, 0) lies one unit
    // from that axis and lands on (1, 1, 0); a vector ignores the centre.
    const DnGeMatrix3d r = DnGeMatrix3d::rotation(kDnGePi / 2, {0, 0, 1}, {1, 0, 0});
    expectPoint(r * DnGePoint3d(2, 0, 0), {1, 1, 0});
    expectVector(r * DnGeVector3d(1, 0, 0), {0, 1, 0}, 1e-15);
    const DnGeMatrix3d s = DnGeMatrix3d::scaling(2.0, {1, 1, 1});
    // Distances from the centre double: (2, 3, 1) is (1, 2, 0) away from it, so it moves to (1, 1,
    // 1) + (2, 4, 0).
    expectPoint(s * DnGePoint3d(2, 3, 1), {3, 5, 1});
    EXPECT_DOUBLE_EQ(s.norm(), 2.0);
    EXPECT_DOUBLE_EQ(s.det(), 8.0);
    // Projective row: coordinates are divided by the weight.
    DnGeMatrix3d p;
    // The weight becomes z + 1, which is 2 for the point below, so its coordinates are halved.
    p.entry[3][2] = 1.0;
    expectPoint(p * DnGePoint3d(2, 4, 1), {1, 2, 0.5});
    // The point may be its own argument.
    DnGePoint3d q(1, 2, 3);
    q.transformBy(DnGeMatrix3d::translation({1, 1, 1}));
    expectPoint(q, {2, 3, 4});
    // product, setToProduct with aliasing, preMultiplyBy agree.
    DnGeMatrix3d a = r;
    // The destination is also the left operand, so the product has to be complete before entries
    // are overwritten. The zero tolerance below demands the same result from the three routes.
    a.setToProduct(a, s);
    DnGeMatrix3d b = s;
    b.preMultiplyBy(r);
    EXPECT_TRUE(a.isEqualTo(b, DnGeTol(0, 0)));
    EXPECT_TRUE(a.isEqualTo(DnGeMatrix3d::product(r, s), DnGeTol(0, 0)));
    DnGeMatrix3d d;
    DnGeScale3d(2, 3, 4).getMatrix(d);
    EXPECT_DOUBLE_EQ(d.det(), 24.0);
}

TEST(GeometryMatrix, MirrorAndProjectionInAPlane)
{
    const DnGePlane plane(DnGePoint3d(0, 0, 2), DnGeVector3d(0, 0, 1));
    const DnGeMatrix3d mirror = DnGeMatrix3d::mirroring(plane);
    // The point is 3 above the plane z = 2 and ends up 3 below it. The determinant of -1 shows the
    // change of handedness.
    expectPoint(mirror * DnGePoint3d(1, 2, 5), {1, 2, -1});
    EXPECT_NEAR(mirror.det(), -1.0, 1e-15);
    const DnGeMatrix3d along = DnGeMatrix3d::projection(plane, {1, 0, 1});
    // Going from z = 5 down to z = 2 takes three steps of (1, 0, 1), which carries x from 1 to -2.
    expectPoint(along * DnGePoint3d(1, 2, 5), {-2, 2, 2});
    expectPoint(DnGePoint3d(1, 2, 5).project(plane, {1, 0, 1}), {-2, 2, 2});
    expectPoint(DnGePoint3d(1, 2, 5).orthoProject(plane), {1, 2, 2});
    // A direction inside the plane leaves the matrix and the point alone.
    DnGeMatrix3d keep = DnGeMatrix3d::translation({7, 0, 0});
    keep.setToProjection(plane, {1, 0, 0});
    EXPECT_TRUE(keep.isEqualTo(DnGeMatrix3d::translation({7, 0, 0}), DnGeTol(0, 0)));
    expectPoint(DnGePoint3d(1, 2, 5).project(plane, {1, 0, 0}), {1, 2, 5});
    // The height above the plane is dropped, leaving the coordinates along its axes.
    const DnGePoint2d uv = DnGePoint3d(3, -4, 9).convert2d(plane);
    EXPECT_DOUBLE_EQ(uv.x, 3.0);
    EXPECT_DOUBLE_EQ(uv.y, -4.0);
}

TEST(GeometryValues, QuaternionScaleAndVersionRecords)
{
    // Built from half the angle: w = cos(pi/2) = 0 and z = sin(pi/2) = 1. The axis has length 2,
    // so z would be 2 if it were not normalised.
    const DnGeQuaternion q(kDnGePi, DnGeVector3d(0, 0, 2));
    EXPECT_NEAR(q.w, 0.0, 1e-15);
    EXPECT_DOUBLE_EQ(q.z, 1.0);
    EXPECT_EQ(DnGeQuaternion::kIdentity.w, 1.0);
    EXPECT_EQ(DnGeScale3d(2).sy, 2.0);
    EXPECT_TRUE(DnGeLibVersion::current < DnGeLibVersion::kVersion3_5);
    EXPECT_FALSE(DnGeLibVersion::kVersion3_5 < DnGeLibVersion::current);
    EXPECT_FALSE(DnGeLibVersion::current < DnGeLibVersion::kVersion3_2);
    EXPECT_TRUE(DnGeLibVersion(3, 1, 9, 9) < DnGeLibVersion(3, 2, 0, 0));
    EXPECT_TRUE(DnGeLibVersion::kVersion3_5 < DnGeLibVersion::kVersion227);
    EXPECT_EQ(gDnGeDefaultTol.equalPoint(), 1e-10);
    EXPECT_EQ(gDnGeDefaultTol.equalVector(), 1e-12);
}

TEST(GeometryArray, GrowthFollowsTheSixtyFourKibibyteRule)
{
    DnGeArray<double> doubles(0, 8);
    std::vector<int> capacities;
    int last = doubles.physicalLength();
    // 8192 doubles fill 64 KiB. Capacity doubles up to 16384 and then grows by 8192, so 24576
    // elements fit exactly and the last capacity recorded is 24576, not 32768.
    for (int i = 0; i < 8192 * 3; ++i) {
        ASSERT_EQ(doubles.append(i), i);
        if (doubles.physicalLength() != last) {
            last = doubles.physicalLength();
            capacities.push_back(last);
        }
    }
    const std::vector<int> expected = {8, 16, 32, 64, 128, 256, 512, 1024, 2048, 4096, 8192, 16384, 24576};
    EXPECT_EQ(capacities, expected);
    EXPECT_EQ(doubles[8192 * 3 - 1], 8192.0 * 3 - 1);

    // 24-byte points switch to steps of 2,730 once 2,731 of them fill 64 KiB.
    DnGeArray<DnGePoint3d> points(2731, 8);
    // Filling the array to its capacity forces the next append to grow it. Doubling would give
    // 5462, one more than the expected 5461, so the two rules can be told apart.
    points.setLogicalLength(2731);
    points.append(DnGePoint3d(1, 2, 3));
    EXPECT_EQ(points.physicalLength(), 2731 + 2730);
    EXPECT_EQ(points[0].x, 0.0); // blocks start zeroed
    DnGeArray<int> ints(0, 100);
    ints.append(1);
    EXPECT_EQ(ints.physicalLength(), 100); // growLength wins over the doubling
}

TEST(GeometryArray, EditingOperations)
{
    DnGeArray<int> a(2, 2);
    EXPECT_TRUE(a.isEmpty());
    for (int v : {1, 2, 3})
        a.append(v);
    EXPECT_EQ(a.insertAt(0, 0), 0);
    // An index equal to the length is allowed and appends. The array now holds 0, 1, 2, 3, 4.
    EXPECT_EQ(a.insertAt(4, 4), 4);
    EXPECT_EQ(a.insertAt(9, 9), -1); // outside [0, length]
    EXPECT_EQ(a.insertAt(-1, 9), -1);
    ASSERT_EQ(a.length(), 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(a[i], i);
    a.removeAt(2);
    a.removeAt(17); // ignored
    EXPECT_EQ(a.length(), 4);
    EXPECT_EQ(a[2], 3);
    EXPECT_EQ(a.find(3), 2);
    // The search starts at index 3 and so misses the match at index 2.
    EXPECT_EQ(a.find(3, 3), -1);
    // A value that no search returns, to show that the index is really written.
    int index = -5;
    EXPECT_TRUE(a.find(4, index, 0));
    EXPECT_EQ(index, 3);
    EXPECT_TRUE(a.contains(0));
    a.reverse();
    EXPECT_EQ(a[0], 4);
    EXPECT_EQ(a.last(), 0);
    // The source grows along with the target, so its length must be fixed beforehand: four
    // elements become eight.
    a.appendArray(a);
    EXPECT_EQ(a.length(), 8);
    EXPECT_EQ(a[7], 0);
    DnGeArray<int> b(0, 1);
    b = a;
    EXPECT_EQ(b.length(), 8);
    // Capacity below the length cuts off the surplus elements. Capacity 0 also gives up the block,
    // and a negative length counts as 0.
    b.setPhysicalLength(3);
    EXPECT_EQ(b.length(), 3);
    b.setPhysicalLength(0);
    EXPECT_EQ(b.length(), 0);
    EXPECT_EQ(b.asArrayPtr(), nullptr);
    b.setLogicalLength(-4);
    EXPECT_EQ(b.length(), 0);
    b.setLogicalLength(5);
    EXPECT_EQ(b.length(), 5);
    EXPECT_GE(b.physicalLength(), 5);
    // -0.0 and 0.0 differ bit for bit.
    DnGeArray<double> d;
    d.append(-0.0);
    EXPECT_EQ(d.find(0.0), -1);
}

TEST(GeometryArray, AppendingAnOwnElementSurvivesGrowth)
{
    // With room for a single element, the block already has to be replaced in the first pass of
    // the loop, while the argument refers to an element inside it.
    DnGeArray<DnGePoint3d> a(1, 1);
    a.append(DnGePoint3d(1, 2, 3));
    for (int i = 0; i < 10; ++i)
        a.append(a[0]); // the block moves while the value is read
    for (int i = 0; i < a.length(); ++i)
        expectPoint(a[i], {1, 2, 3}, 0);
}

TEST(GeometryInterval, PredicatesByBoundedness)
{
    DnGeImpInterval unbounded(1e-12);
    DnGeImpInterval below(1e-12);
    // True sets the lower bound and leaves the top open; false does the opposite.
    below.set(true, 2.0);
    DnGeImpInterval above(1e-12);
    above.set(false, 2.0);
    DnGeImpInterval both(0.0, 3.0, 1e-12);
    DnGeImpInterval single(1.0, 1.0 + 1e-13, 1e-12);
    struct Case {
        const DnGeImpInterval* interval;
        bool bounded, isUnbounded, isSingleton;
        double length, boundOrZero;
        bool contains0, contains5;
    };
    // A length of -1 stands for a missing bound. boundOrZero() gives the upper bound if there is
    // one, otherwise the lower, otherwise 0. The single interval reports length 0 although its
    // ends differ by 1e-13, because that is within its tolerance.
    const Case cases[] = {
        {&unbounded, false, true, false, -1.0, 0.0, true, true},
        {&below, false, false, false, -1.0, 2.0, false, true},
        {&above, false, false, false, -1.0, 2.0, true, false},
        {&both, true, false, false, 3.0, 3.0, true, false},
        {&single, true, false, true, 0.0, 1.0 + 1e-13, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.interval->isBounded(), c.bounded);
        EXPECT_EQ(c.interval->isUnbounded(), c.isUnbounded);
        EXPECT_EQ(c.interval->isSingleton(), c.isSingleton);
        EXPECT_EQ(c.interval->length(), c.length);
        EXPECT_EQ(c.interval->boundOrZero(), c.boundOrZero);
        EXPECT_EQ(c.interval->contains(0.0), c.contains0);
        EXPECT_EQ(c.interval->contains(5.0), c.contains5);
    }
    // Containment and ordering honour the tolerance.
    EXPECT_TRUE(both.contains(3.0 + 5e-13));
    EXPECT_FALSE(both.contains(3.0 + 2e-12));
    // Starts half a tolerance past the end of the first interval, so the two still count as
    // touching.
    DnGeImpInterval later(3.0 + 5e-13, 4.0, 1e-12);
    EXPECT_FALSE(both < later);
    EXPECT_TRUE(both.isOverlapping(later));
    DnGeImpInterval farther(3.1, 4.0, 1e-12);
    EXPECT_TRUE(both < farther);
    EXPECT_TRUE(farther > both);
    EXPECT_TRUE(both.isDisjoint(farther));
    EXPECT_FALSE(unbounded.isDisjoint(farther));
}

TEST(GeometryInterval, IntersectionAndEquality)
{
    struct Case {
        DnGeImpInterval a, b;
        double lower, upper;
        bool boundedBelow, boundedAbove, result;
    };
    DnGeImpInterval upTo(1e-12);
    upTo.set(false, 0.5);
    DnGeImpInterval from(1e-12);
    from.set(true, -1.0);
    // The disjoint pair returns false but still writes the crossed bounds 2 and 1. In the last
    // case the gap of 5e-13 is within tolerance, so the call succeeds even though the lower bound
    // is slightly above the upper; callers cannot rely on strict order.
    const Case cases[] = {
        {DnGeImpInterval(0, 1, 1e-12), DnGeImpInterval(2, 3, 1e-12), 2, 1, true, true, false},
        {DnGeImpInterval(0, 1, 1e-12), upTo, 0, 0.5, true, true, true},
        {upTo, from, -1, 0.5, true, true, true},
        {from, DnGeImpInterval(1e-12), -1, 0, true, false, true},
        {DnGeImpInterval(0, 1, 1e-12), DnGeImpInterval(1 + 5e-13, 2, 1e-12), 1 + 5e-13, 1, true, true, true},
    };
    for (const Case& c : cases) {
        DnGeImpInterval r(1e-12);
        EXPECT_EQ(c.a.intersectWith(c.b, r), c.result);
        EXPECT_EQ(r.isBoundedBelow(), c.boundedBelow);
        EXPECT_EQ(r.isBoundedAbove(), c.boundedAbove);
        // Bounds are compared where they exist; the 0 in the table is a filler for an open side.
        if (c.boundedBelow) {
            EXPECT_EQ(r.lowerBound(), c.lower);
        }
        if (c.boundedAbove) {
            EXPECT_EQ(r.upperBound(), c.upper);
        }
    }
    // The ends differ by 1e-10, which is more than the tolerance of b, yet the wider 1e-9 of a
    // makes them equal.
    DnGeImpInterval a(0, 1, 1e-9), b(1e-10, 1 - 1e-10, 1e-12);
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(b.isEqualAtLower(a) && b == DnGeImpInterval(0.1, 1, 1e-12));
    // A single argument is the tolerance and not a bound, so both intervals are unbounded and
    // equal despite different tolerances.
    EXPECT_TRUE(DnGeImpInterval(1e-12) == DnGeImpInterval(7.0));
    EXPECT_TRUE(from != DnGeImpInterval(-1.0, 5.0, 1e-12));
    EXPECT_TRUE(a.isEqualAtUpper(1.0));
    // An open side equals no value, not even 0.
    EXPECT_FALSE(from.isEqualAtUpper(0.0));
    DnGeImpInterval grow(0, 1, 1e-12);
    grow.extendToInclude(-2.0);
    grow.extendToInclude(3.0);
    EXPECT_EQ(grow.lowerBound(), -2.0);
    EXPECT_EQ(grow.upperBound(), 3.0);
    // Extending moves an existing bound outward but does not close an open side.
    from.extendToInclude(-5.0);
    EXPECT_EQ(from.lowerBound(), -5.0);
    EXPECT_FALSE(from.isBoundedAbove());
}

TEST(GeometryInterval, HandleOwnsItsIntervalOnce)
{
    DnGeInterval handle(1e-9);
    ASSERT_NE(handle.impl(), nullptr);
    EXPECT_EQ(handle.ownershipMark(), 37);
    EXPECT_EQ(handle.impl()->owner(), &handle);
    EXPECT_TRUE(handle.impl()->isUnbounded());
    handle.set(1, 2);
    // Copying a handle makes a second interval that points back to the new handle; sharing one
    // would leave two owners for it.
    DnGeInterval copy(handle);
    EXPECT_NE(copy.impl(), handle.impl());
    EXPECT_EQ(copy.impl()->owner(), &copy);
    EXPECT_TRUE(*copy.impl() == *handle.impl());
    DnGeImpInterval assigned(0.5);
    // Assignment takes over bounds and tolerance but not the owner, so the free-standing interval
    // stays without one.
    assigned = *handle.impl();
    EXPECT_EQ(assigned.owner(), nullptr);
    EXPECT_EQ(assigned.tolerance(), 1e-9);
}

} // namespace
