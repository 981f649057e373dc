/*
 * Elliptical arcs are built, evaluated, reversed, transformed and compared here, mostly by
 * checking points at chosen parameters against the formula or against an untouched copy. The rule
 * behind many cases is which point a given parameter names: reversal mirrors it within an
 * unchanged range, while a transform must keep it. Angles are shifted by whole turns, also when
 * they are huge, infinite or NaN. Later cases cover derivatives by direct evaluation and through a
 * point-on-curve record, stored type codes, and the factory that makes arcs as plain curves.
 */
#include "geometry/curves/arc/DnGeImpEllipArc3d.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "geometry/curves/base/DnGeCurveFactories.h"
#include "geometry/kernel/DnGeEntity3d.h"
#include "geometry/kernel/DnGeImpPlanarEnt.h"
#include "geometry/kernel/DnGeImpPointOnCurve3d.h"
#include "geometry/kernel/DnGeMatrix3d.h"

namespace {

const double kPi = 3.14159265358979323846;
const double kTwoPi = 2.0 * kPi;

void expectPointNear(const DnGePoint3d& a, const DnGePoint3d& b, double tol, const std::string& what = "")
{
    EXPECT_NEAR(a.x, b.x, tol) << what;
    EXPECT_NEAR(a.y, b.y, tol) << what;
    EXPECT_NEAR(a.z, b.z, tol) << what;
}

// Components are compared one by one, so the tolerance bounds each coordinate and not the length
// of the difference. A tolerance of 0 demands equal values.
void expectVectorNear(const DnGeVector3d& a, const DnGeVector3d& b, double tol, const std::string& what = "")
{
    EXPECT_NEAR(a.x, b.x, tol) << what;
    EXPECT_NEAR(a.y, b.y, tol) << what;
    EXPECT_NEAR(a.z, b.z, tol) << what;
}

// A tilted ellipse over part of a turn.
DnGeImpEllipArc3d tiltedEllipse()
{
    // (1, 1, 0.5) has length 1.5. It is not perpendicular to Z, so the cross product below is
    // shorter than 1 and needs normalising as well; the minor axis comes out as (1, -1, 0) /
    // sqrt(2), at right angles to the major axis.
    const DnGeVector3d major = DnGeVector3d(1.0, 1.0, 0.5).normal();
    const DnGeVector3d minor = major.crossProduct(DnGeVector3d(0.0, 0.0, 1.0)).normal();
    // Unequal radii, a centre off the origin and an open range of 4.5 radians make swapped axes, a
    // lost offset or mixed-up ends visible, which a unit circle would hide.
    return DnGeImpEllipArc3d(DnGePoint3d(1.0, -2.0, 3.0), major, minor, 3.0, 1.25, 0.4, 4.9);
}

TEST(EllipArc, DefaultIsTheUnitCircleOfTheXYPlane)
{
    const DnGeImpEllipArc3d arc;
    expectPointNear(arc.evalPoint(0.0), DnGePoint3d(1.0, 0.0, 0.0), 1e-15);
    expectPointNear(arc.evalPoint(kPi / 2), DnGePoint3d(0.0, 1.0, 0.0), 1e-15);
    expectPointNear(arc.evalPoint(kTwoPi), DnGePoint3d(1.0, 0.0, 0.0), 1e-15);
    EXPECT_EQ(arc.type(false), 17);
    EXPECT_EQ(arc.type(true), 17);
    EXPECT_TRUE(arc.isKindOf(17, false));
    EXPECT_TRUE(arc.isKindOf(15, false));
    EXPECT_FALSE(arc.isKindOf(21, false));
    DnGeImpInterval interval;
    DnGePoint3d s, e;
    arc.getInterval(interval, s, e);
    // The bounds are exact: the full turn is stored as given, and only the end points are compared
    // with a tolerance.
    EXPECT_EQ(interval.lowerBound(), 0.0);
    EXPECT_EQ(interval.upperBound(), kTwoPi);
    EXPECT_TRUE(interval.isBounded());
    expectPointNear(s, e, 1e-15);
}

TEST(EllipArc, NormalizeAngleReducesByWholeTurnsAndEndsOnAnyInput)
{
    struct Case {
        double in, out;
    };
    // The window is [-0.1, 2 pi - 0.1), closed below and open above. So 2 pi - 0.1 drops to -0.1,
    // -0.1 stays, and -0.2 is lifted to 6.083. Starting slightly below zero keeps an angle that
    // rounding pushed just under 0 from jumping by a turn.
    const Case cases[] = {
        {kTwoPi - 0.1, -0.1},
        {-0.1, -0.1},
        {-0.2, kTwoPi - 0.2},
        {kTwoPi, 0.0},
        {1.0, 1.0},
        {7 * kTwoPi + 0.5, 0.5},
        {-3 * kTwoPi + 1.0, 1.0},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(DnGeImpEllipArc3d::normalizeAngle(c.in), c.out, 1e-12) << c.in;
    // Angles whose turns a plain loop would never take off.
    for (double huge : {1e17, -1e17, 1e300, -4.5e15}) {
        // Near 1e17 doubles are 16 apart, so subtracting 2 pi changes nothing and a loop would
        // never end; from -4.5e15 it would need about 7e14 steps. Only the window is checked,
        // since the exact remainder depends on rounding.
        const double a = DnGeImpEllipArc3d::normalizeAngle(huge);
        EXPECT_GE(a, -0.1) << huge;
        EXPECT_LT(a, kTwoPi - 0.1) << huge;
    }
    // There is no turn to take off an infinite or NaN angle, so it comes back as it was and the
    // caller has to expect that.
    EXPECT_TRUE(std::isinf(DnGeImpEllipArc3d::normalizeAngle(std::numeric_limits<double>::infinity())));
    EXPECT_TRUE(std::isnan(DnGeImpEllipArc3d::normalizeAngle(std::numeric_limits<double>::quiet_NaN())));
}

TEST(EllipArc, ShiftIntoRangeAndFitToArcTakeWholeTurns)
{
    // The parameter is changed in place: -2 pi + 0.5 = -5.783 gains one turn and lands on 0.5,
    // inside [0, 1].
    double t = -kTwoPi + 0.5;
    EXPECT_TRUE(DnGeImpEllipArc3d::shiftIntoRange(0.0, 1.0, t, 0.0));
    EXPECT_NEAR(t, 0.5, 1e-12);
    t = 3.0; // in the gap: shifted, but outside
    EXPECT_FALSE(DnGeImpEllipArc3d::shiftIntoRange(0.0, 1.0, t, 0.0));
    // The value is moved to -3.283 even though 3.0 was closer to the upper bound 1. The shift does
    // not look for the nearest end; fitToArc below does.
    EXPECT_NEAR(t, 3.0 - kTwoPi, 1e-12);
    t = 1e18;
    EXPECT_FALSE(std::isnan(t));
    // No result is checked: it matters only that the call returns for a value whose spacing is far
    // wider than a turn.
    DnGeImpEllipArc3d::shiftIntoRange(0.0, 1.0, t, 0.0); // ends
    t = std::numeric_limits<double>::infinity();
    EXPECT_FALSE(DnGeImpEllipArc3d::shiftIntoRange(0.0, 1.0, t, 0.0));

    // Arc [0, 1]: 1.5 is nearer the end, 5.5 nearer the start (as 5.5 - 2 pi).
    const DnGeImpEllipArc3d arc(DnGePoint3d::kOrigin, DnGeVector3d::kXAxis, DnGeVector3d::kYAxis, 1.0, 1.0, 0.0, 1.0);
    struct Case {
        double in, out;
    };
    // The gap of the arc [0, 1] runs from 1 to 2 pi with its middle at 3.642. 1.5 is below it and
    // stays past the end; 5.5 is above it and becomes -0.783, just before the start. 0.5 + 6 pi
    // loses three turns and falls inside.
    const Case cases[] = {{1.5, 1.5}, {5.5, 5.5 - kTwoPi}, {0.5 + 3 * kTwoPi, 0.5}, {-0.2 - kTwoPi, -0.2}};
    for (const Case& c : cases) {
        double v = c.in;
        arc.fitToArc(v);
        EXPECT_NEAR(v, c.out, 1e-12) << c.in;
    }
}

TEST(EllipArc, SetStoresMagnitudesAndKeepsTheSignedPoints)
{
    const DnGeImpEllipArc3d arc(DnGePoint3d(1.0, 2.0, 0.0), DnGeVector3d(2.0, 0.0, 0.0), DnGeVector3d(0.0, 3.0, 0.0),
                                -2.0, 1.0);
    // The radius -2 is stored as 2 and its sign moves to the axis, which becomes -X. The point at
    // 0 is therefore (1, 2) + 2 (-1, 0) = (-1, 2), just as -2 along +X would give. The lengths 2
    // and 3 of the axes passed in have no effect.
    EXPECT_EQ(arc.majorRadius(), 2.0);
    expectVectorNear(arc.majorAxis(), DnGeVector3d(-1.0, 0.0, 0.0), 0.0);
    expectPointNear(arc.evalPoint(0.0), DnGePoint3d(-1.0, 2.0, 0.0), 1e-15);
    expectPointNear(arc.evalPoint(kPi / 2), DnGePoint3d(1.0, 3.0, 0.0), 1e-15);

    // A start beyond the end gains whole turns on the end, also for a far start.
    const DnGeImpEllipArc3d wrapped(DnGePoint3d::kOrigin, DnGeVector3d::kXAxis, DnGeVector3d::kYAxis, 1.0, 1.0, 5.0,
                                    1.0);
    // The end 1 lies below the start 5, so it gains one turn and becomes 7.283.
    EXPECT_NEAR(wrapped.endParam(), 1.0 + kTwoPi, 1e-12);
    const DnGeImpEllipArc3d far(DnGePoint3d::kOrigin, DnGeVector3d::kXAxis, DnGeVector3d::kYAxis, 1.0, 1.0, 1e9, 0.0);
    EXPECT_GE(far.endParam(), far.startParam());
    // The end has to climb from 0 past 1e9 but by no more turns than needed. Doubles there are
    // about 1e-7 apart, hence the margin of 1e-6.
    EXPECT_LT(far.endParam() - far.startParam(), kTwoPi + 1e-6);
}

TEST(EllipArc, ReverseParamSwapsTheEndsAndTwiceRestores)
{
    DnGeImpEllipArc3d arc = tiltedEllipse();
    const DnGeImpEllipArc3d before = arc;
    arc.reverseParam();
    // Reversal works through an offset added to the angle. Keeping it within half a turn stops it
    // from growing when an arc is reversed again and again.
    EXPECT_LE(std::fabs(arc.angleOffset()), kPi);
    EXPECT_EQ(arc.startParam(), before.startParam());
    EXPECT_EQ(arc.endParam(), before.endParam());
    for (int i = 0; i <= 20; ++i) {
        const double s = before.startParam() + (before.endParam() - before.startParam()) * i / 20.0;
        // The range stays [0.4, 4.9], so the parameter s must now give the point that was at 5.3 -
        // s: the old end at 0.4 and the old start at 4.9.
        expectPointNear(arc.evalPoint(s), before.evalPoint(before.startParam() + before.endParam() - s), 1e-12);
    }
    arc.reverseParam();
    for (int i = 0; i <= 20; ++i) {
        const double s = before.startParam() + (before.endParam() - before.startParam()) * i / 20.0;
        expectPointNear(arc.evalPoint(s), before.evalPoint(s), 1e-12);
    }
}

TEST(EllipArc, TransformByMapsEveryPointExactly)
{
    // The matrices start as the identity and only the entries that differ are set.
    DnGeMatrix3d scale;
    scale(0, 0) = 2.0;
    scale(1, 1) = 0.5;
    DnGeMatrix3d shear;
    shear(0, 1) = 0.7;
    shear(2, 0) = -0.3;
    shear(1, 3) = 4.0;
    DnGeMatrix3d collapse; // flattens x: the major axis of an arc along x vanishes
    collapse(0, 0) = 0.0;
    struct Case {
        std::string name;
        DnGeMatrix3d m;
    };
    // The product scales first. It sends X to (2, 0, -0.6) and Y to (0.35, 0.5, 0), whose dot
    // product is 0.7, so the images are no longer perpendicular. The arc needs new axes, and still
    // every t must name the image of its old point.
    const Case cases[] = {{"non-uniform scale and shear", shear * scale},
                          {"rotation", DnGeMatrix3d::rotation(0.8, DnGeVector3d(1.0, 2.0, 3.0).normal())},
                          {"collapsing", collapse}};
    for (const Case& c : cases) {
        const DnGeImpEllipArc3d original(DnGePoint3d(1.0, 0.5, -1.0), DnGeVector3d::kXAxis, DnGeVector3d::kYAxis, 2.0,
                                         1.0, 0.3, 5.0);
        DnGeImpEllipArc3d arc = original;
        arc.transformBy(c.m);
        for (int i = 0; i < 50; ++i) {
            // The 50 samples include both ends, 0.3 and 5.0.
            const double t = 0.3 + 4.7 * i / 49.0;
            const DnGePoint3d p = arc.evalPoint(t);
            // Flattening x leaves the major axis with zero length, and normalising that would
            // yield NaN. The assertion stops at the first such point.
            ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z)) << c.name;
            expectPointNear(p, c.m * original.evalPoint(t), 1e-12, c.name);
        }
    }
    DnGeImpEllipArc3d scaled = tiltedEllipse();
    // A negative factor maps p to c - 1.5 (p - c), a point mirrored through c = (1, 1, 1) and
    // enlarged. scaleBy has to agree with the general matrix at the same parameter.
    scaled.scaleBy(-1.5, DnGePoint3d(1.0, 1.0, 1.0));
    const DnGeImpEllipArc3d original = tiltedEllipse();
    for (double t : {0.4, 2.0, 4.9}) {
        expectPointNear(scaled.evalPoint(t),
                        DnGeMatrix3d::scaling(-1.5, DnGePoint3d(1.0, 1.0, 1.0)) * original.evalPoint(t), 1e-12);
    }
}

TEST(EllipArc, DerivativesMatchDifferencesInEveryEvaluationPath)
{
    DnGeImpEllipArc3d arc = tiltedEllipse();
    arc.reverseParam(); // a non-zero angle offset
    const double h = 1e-5;
    // 0.4 and 4.9 are the ends of the range, so the differences step just outside it. Evaluation
    // must continue along the ellipse there and not clamp.
    for (double t : {0.4, 1.3, 3.0, 4.9}) {
        DnGeArray<DnGeVector3d> d;
        const DnGePoint3d p = arc.evalPoint(t, 3, d);
        ASSERT_EQ(d.length(), 3);
        expectPointNear(p, arc.evalPoint(t), 1e-15);
        const DnGeVector3d fd1 = (arc.evalPoint(t + h) - arc.evalPoint(t - h)) / (2 * h);
        // Dividing by h squared = 1e-10 magnifies rounding errors of about 1e-15 to 1e-5, hence
        // the much looser tolerance for the second derivative.
        const DnGeVector3d fd2 = ((arc.evalPoint(t + h) - p) + (arc.evalPoint(t - h) - p)) / (h * h);
        expectVectorNear(d[0], fd1, 1e-8);
        expectVectorNear(d[1], fd2, 1e-4);
        // Differentiating cosine and sine twice more only flips the sign, so the third derivative
        // is the negated first, exactly.
        expectVectorNear(d[2], -d[0], 0.0);

        // The record is a second way to evaluate the arc and has to agree with evalPoint for the
        // point and for the derivatives up to the third.
        DnGeImpPointOnCurve3d poc(&arc, t);
        expectPointNear(poc.point(), p, 1e-14);
        expectVectorNear(poc.deriv(1), d[0], 1e-14);
        expectVectorNear(poc.deriv(2), d[1], 1e-14);
        expectVectorNear(poc.deriv(3), d[2], 1e-14);
    }
    // A point set from outside at a new parameter: the derivatives belong to that parameter,
    // not to the angle the record evaluated before.
    DnGeImpPointOnCurve3d poc(&arc, 1.0);
    // The result is dropped on purpose: the call makes the record evaluate at 1.0, so that values
    // left from there would show up at 2.5.
    poc.deriv(1);
    poc.setParameterAndPoint(2.5, arc.evalPoint(2.5));
    DnGeArray<DnGeVector3d> d;
    arc.evalPoint(2.5, 1, d);
    expectVectorNear(poc.deriv(1), d[0], 1e-14);
    // A transformed record evaluates the transformed arc.
    const DnGeMatrix3d m = DnGeMatrix3d::rotation(0.5, DnGeVector3d::kZAxis, DnGePoint3d(1.0, 1.0, 0.0));
    DnGeImpPointOnCurve3d moved(&arc, 2.0);
    moved.transformBy(m);
    // The expected point is computed from arc after the transform, so the record must not have
    // changed the curve it refers to.
    expectPointNear(moved.point(), m * arc.evalPoint(2.0), 1e-13);
}

TEST(EllipArc, EqualityComparesCentreEndsAndAxes)
{
    const DnGeImpEllipArc3d circle;
    DnGeImpEllipArc3d shifted;
    // The circle now starts and ends at (cos 1, sin 1) instead of (1, 0), though it covers the
    // same points.
    shifted.setAngles(1.0, 1.0 + kTwoPi, false);
    EXPECT_TRUE(circle.isEqualTo(DnGeImpEllipArc3d(), gDnGeDefaultTol));
    // Two full circles that differ only in where they start.
    EXPECT_FALSE(circle.isEqualTo(shifted, gDnGeDefaultTol));
    // The start, end and centre equal those of the default circle; only the direction of travel
    // differs, so comparing points at the ends would not be enough.
    const DnGeImpEllipArc3d flipped(DnGePoint3d::kOrigin, DnGeVector3d::kXAxis, -DnGeVector3d::kYAxis, 1.0, 1.0);
    EXPECT_FALSE(circle.isEqualTo(flipped, gDnGeDefaultTol));

    // The same ellipse with both axes negated, half a turn later.
    const DnGeImpEllipArc3d e1(DnGePoint3d::kOrigin, DnGeVector3d::kXAxis, DnGeVector3d::kYAxis, 2.0, 1.0, 0.0, kPi);
    const DnGeImpEllipArc3d e2(DnGePoint3d::kOrigin, -DnGeVector3d::kXAxis, -DnGeVector3d::kYAxis, 2.0, 1.0, kPi,
                               kTwoPi);
    // e2 at pi is (-2 cos pi, -sin pi) = (2, 0), the point of e1 at 0, and its end at 2 pi is (-2,
    // 0), the point of e1 at pi.
    EXPECT_TRUE(e1.isEqualTo(e2, gDnGeDefaultTol));
    // e3 shares the centre and both ends (2, 0) and (-2, 0) with e1, so only the minor radius
    // tells them apart.
    const DnGeImpEllipArc3d e3(DnGePoint3d::kOrigin, DnGeVector3d::kXAxis, DnGeVector3d::kYAxis, 2.0, 1.5, 0.0, kPi);
    EXPECT_FALSE(e1.isEqualTo(e3, gDnGeDefaultTol));
}

TEST(EllipArc, CircularPlaneAndInsideOfTheFullEllipse)
{
    const DnGeImpEllipArc3d ellipse(DnGePoint3d(0.0, 0.0, 1.0), DnGeVector3d::kXAxis, DnGeVector3d::kYAxis, 2.0, 1.0,
                                    0.0, 1.0);
    EXPECT_FALSE(ellipse.isCircular());
    EXPECT_TRUE(DnGeImpEllipArc3d().isCircular());
    DnGeImpEllipArc3d marked = ellipse;
    // The stored code alone settles the answer: the radii are still 2 and 1.
    marked.setStoredCode(11);
    EXPECT_TRUE(marked.isCircular());
    EXPECT_TRUE(marked.isKindOf(11, true));

    DnGeImpPlanarEnt plane;
    ellipse.getPlane(plane);
    expectVectorNear(plane.normal(), DnGeVector3d::kZAxis, 1e-15);
    // The plane is unbounded: this point lies far outside the ellipse but at the height of its
    // centre.
    EXPECT_TRUE(plane.isOn(DnGePoint3d(5.0, -3.0, 1.0), gDnGeDefaultTol));

    // The whole ellipse counts, not only the arc's range.
    EXPECT_TRUE(ellipse.isInsideFullEllipse(DnGePoint3d(-1.9, 0.0, 1.0)));
    // The test point (-1.9, 0) before sits at the angle pi, outside the range [0, 1], and still
    // counts. Here 1.1 exceeds the minor radius 1. A point on the curve itself is not inside.
    EXPECT_FALSE(ellipse.isInsideFullEllipse(DnGePoint3d(0.0, 1.1, 1.0)));
    EXPECT_FALSE(ellipse.isInsideFullEllipse(DnGePoint3d(2.0, 0.0, 1.0))); // on it
    EXPECT_FALSE(ellipse.isInsideFullEllipse(DnGePoint3d(0.0, 0.0, 1.5))); // off the plane
}

TEST(EllipArc, TwoDimensionalVariantCodes)
{
    DnGeImpEllipArc3d arc(DnGePoint3d(0.0, 0.0, 2.0), DnGeVector3d(1.0, 0.0, 1.0), DnGeVector3d::kYAxis, 1.0, 1.0);
    DnGeEntity2d handle2d;
    // Turning the arc into its 2D form drops the z part of the centre, which was 2, and of the
    // major axis, which pointed out of the plane.
    arc.attachAs2d(&handle2d);
    EXPECT_EQ(arc.storedCode(), -16);
    EXPECT_EQ(arc.center().z, 0.0);
    EXPECT_EQ(arc.majorAxis().z, 0.0);
    arc.attachAs2d(nullptr);

    DnGeImpEllipArc3d circle;
    circle.setStoredCode(11);
    circle.attachAs2d(nullptr);
    // The 2D code here is 1 minus the 3D code: 11 gives -10, and the general arc's 17 gives -16.
    // Going back to 3D must restore 11, so a circle stays a circle.
    EXPECT_EQ(circle.storedCode(), -10);
    circle.attachAs3d(nullptr);
    EXPECT_EQ(circle.storedCode(), 11);
    EXPECT_EQ(circle.type(true), 11);
}

TEST(EllipArc, GenericBodiesBuildArcsThroughTheFactory)
{
    DnGeImpCurve3d* made = DnGeCurveFactories::makeEllipArc(nullptr, DnGePoint3d(1.0, 1.0, 0.0), DnGeVector3d::kXAxis,
                                                            DnGeVector3d::kYAxis, 2.0, 2.0, 0.0, kPi);
    ASSERT_NE(made, nullptr);
    ASSERT_TRUE(made->isKindOf(17, false));
    expectPointNear(made->evalPoint(kPi / 2), DnGePoint3d(1.0, 3.0, 0.0), 1e-15);
    DnGeImpEllipArc3d flat;
    flat.attachAs2d(nullptr);
    DnGeImpCurve3d* child = DnGeCurveFactories::makeEllipArc(&flat, DnGePoint3d::kOrigin, DnGeVector3d::kXAxis,
                                                             DnGeVector3d::kYAxis, 1.0, 1.0, 0.0, 1.0);
    ASSERT_NE(child, nullptr);
    // The first argument serves as a model: made from an arc in 2D form, the new arc has the 2D
    // code as well. With null above there is no model to follow.
    EXPECT_EQ(child->storedCode(), -16);
    delete made;
    delete child;
}

} // namespace
