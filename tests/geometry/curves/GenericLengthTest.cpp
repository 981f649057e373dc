/*
 * Checks arc length, its inverse and the enclosed area on curves that supply only evaluation and
 * an interval, so the numeric integration and search are what is measured. Known lengths pin
 * length() first; paramAtLength() is then checked by walking the result back through length(), so
 * the round trips rely on the first test. The area tests fix a magnitude once and compare other
 * ranges with it.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "GenericTestCurves.h"

TEST(GenericLength, ClosedFormLengths)
{
    TestEllipse circle(2.0, 2.0);
    TestEllipse ellipse(2.0, 1.0);
    EXPECT_NEAR(circle.length(0.0, 2.0 * M_PI, 1e-12), 4.0 * M_PI, 1e-10);
    EXPECT_NEAR(ellipse.length(0.0, 2.0 * M_PI, 1e-12), 9.688448220547676, 1e-10);
    // Swapping the limits flips the sign of a length; the backward cases of the round trip below
    // depend on it.
    EXPECT_NEAR(ellipse.length(2.0 * M_PI, 0.0, 1e-12), -9.688448220547676, 1e-10);
    EXPECT_EQ(ellipse.length(1.0, 1.0, 1e-12), 0.0);
}

TEST(GenericLength, ParamAtLengthRoundTrips)
{
    TestEllipse ellipse(2.0, 1.0);
    TestEllipse helix(1.0, 1.0, 0.0, 10.0, 0.4);
    struct Case {
        const GenericTestCurve* curve;
        double from, length;
        bool forward;
    };
    const Case cases[] = {
        {&ellipse, 0.0, 1.0, true}, {&ellipse, 1.0, 3.5, true}, {&ellipse, 5.0, 2.0, false},
        {&helix, 0.5, 7.0, true},   {&helix, 9.0, 4.0, false},  {&helix, 2.0, 0.001, true},
    };
    for (const Case& c : cases) {
        const double t = c.curve->paramAtLength(c.from, c.length, c.forward, 1e-12);
        const double walked = c.curve->length(c.from, t, 1e-12);
        // A backward walk ends at a smaller parameter, so its length comes out negative: from 5.0
        // by 2.0 backward gives -2.0.
        EXPECT_NEAR(walked, c.forward ? c.length : -c.length, 1e-9) << c.from << " " << c.length;
    }
    // By symmetry a quarter of the perimeter, from the end of the major axis, ends on the minor
    // axis at pi/2.
    EXPECT_NEAR(ellipse.paramAtLength(0.0, 9.688448220547676 / 4.0, true, 1e-12), M_PI / 2.0, 1e-9);
    EXPECT_EQ(ellipse.paramAtLength(0.7, 0.0, true, 1e-12), 0.7);
}

TEST(GenericLength, WholePeriodsAreTakenOffALength)
{
    TestEllipse ellipse(2.0, 1.0);
    const double full = ellipse.length(0.0, 2.0 * M_PI, 1e-12);
    const double half = ellipse.paramAtLength(0.3, 0.5 * full, true, 1e-12);
    // Two whole turns drop out of 2.5, and the parameter equals that of the half turn instead of
    // lying 4 pi further on.
    EXPECT_NEAR(ellipse.paramAtLength(0.3, 2.5 * full, true, 1e-12), half, 1e-9);
    // Far more periods than a subtraction loop could ever remove one by one.
    const double far = ellipse.paramAtLength(0.3, 1e30 * full, true, 1e-12);
    // Near 1e31 neighbouring doubles lie about 1e15 apart, so the part of a turn that remains has
    // no meaning and only finiteness can be asked for.
    EXPECT_TRUE(std::isfinite(far));
}

TEST(GenericLength, EllipseAreaAndItsSign)
{
    TestEllipse ellipse(2.0, 1.0);
    double forward = 0.0, backward = 0.0;
    ASSERT_TRUE(ellipse.area(0.0, 2.0 * M_PI, forward, gDnGeDefaultTol));
    EXPECT_NEAR(std::fabs(forward), 2.0 * M_PI, 1e-9);
    // A half: the area between the arc and its chord is half the ellipse.
    double half = 0.0;
    ASSERT_TRUE(ellipse.area(0.0, M_PI, half, gDnGeDefaultTol));
    EXPECT_NEAR(half, 0.5 * forward, 1e-9);
    ASSERT_TRUE(ellipse.area(2.0 * M_PI, 0.0, backward, gDnGeDefaultTol));
    // Unlike a length, the area of a full turn keeps its sign when the limits are swapped.
    EXPECT_NEAR(backward, forward, 1e-9);
}

TEST(GenericLength, AreaNeedsAPlanarCurveAndParametersInside)
{
    TestEllipse helix(1.0, 1.0, 0.0, 10.0, 0.4);
    TestEllipse arc(1.0, 1.0, 0.0, M_PI);
    double a = 0.0;
    EXPECT_FALSE(helix.area(0.0, 5.0, a, gDnGeDefaultTol));
    // 4.0 lies past the arc's end at pi, so the call fails although the curve is planar.
    EXPECT_FALSE(arc.area(0.0, 4.0, a, gDnGeDefaultTol));
    EXPECT_TRUE(arc.area(0.0, 3.0, a, gDnGeDefaultTol));
}
