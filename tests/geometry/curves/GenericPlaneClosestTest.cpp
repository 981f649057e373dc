#include <gtest/gtest.h>

#include <cmath>

#include "GenericTestCurves.h"
#include "geometry/kernel/DnGeImpPlanarEnt.h"
#include "geometry/kernel/DnGeImpPointOnCurve3d.h"
#include "geometry/kernel/DnGeImpPointOnSurface.h"

TEST(GenericPlaneClosest, CurvesWithoutAClosedFormAgainstTheXyPlane)
{
    const DnGeImpPlanarEnt xy;
    TestEllipse tilted(2.0, 1.0);
    tilted.transformBy(DnGeMatrix3d::rotation(0.5, DnGeVector3d(1, 0, 0), DnGePoint3d(0, 0, 0.3)));
    TestEllipse parallel(2.0, 1.0, 0.0, 2.0 * M_PI, 0.0, DnGePoint3d(0, 0, 3));
    // At height 5, turned about the y axis through its centre: its lowest point is the end of
    // the major axis.
    TestEllipse lifted(2.0, 1.0, 0.0, 2.0 * M_PI, 0.0, DnGePoint3d(0, 0, 5));
    lifted.transformBy(DnGeMatrix3d::rotation(0.3, DnGeVector3d(0, 1, 0), DnGePoint3d(0, 0, 5)));
    TestEllipse helix(1.0, 1.0, 2.0, 8.0, 0.5);    // z from 1 to 4
    TestEllipse sinking(1.0, 1.0, -4.0, 2.0, 0.5); // crosses z = 0 at t = 0
    struct Case {
        const GenericTestCurve* curve;
        double distance;
    };
    const double liftedLowest = 5.0 - 2.0 * std::sin(0.3);
    const Case cases[] = {{&tilted, 0.0}, {&parallel, 3.0}, {&lifted, liftedLowest}, {&helix, 1.0}, {&sinking, 0.0}};
    for (const Case& c : cases) {
        DnGePoint3d onCurve;
        const DnGePoint3d onPlane = xy.closestPointTo(*c.curve, onCurve, gDnGeDefaultTol);
        EXPECT_NEAR(onPlane.z, 0.0, 1e-12);
        EXPECT_NEAR(onCurve.z, c.distance, 1e-9) << c.distance;
        EXPECT_NEAR(onPlane.x, onCurve.x, 1e-9);
        EXPECT_NEAR(onPlane.y, onCurve.y, 1e-9);
        EXPECT_NEAR(c.curve->distanceTo(xy, gDnGeDefaultTol), c.distance, 1e-9);
    }
}

TEST(GenericPlaneClosest, BoundedPlaneAwayFromTheCurveAnswersOnItsBoundary)
{
    // The unit square [0, 1]^2 at z = 0 against a circle of radius 3 around the origin.
    const DnGeImpPlanarEnt square(DnGePoint3d(0, 0, 0), DnGeVector3d(1, 0, 0), DnGeVector3d(0, 1, 0), true);
    TestEllipse circle(3.0, 3.0);
    DnGePoint3d onCurve;
    const DnGePoint3d onPlane = square.closestPointTo(circle, onCurve, gDnGeDefaultTol);
    EXPECT_NEAR(onPlane.x, 1.0, 1e-9);
    EXPECT_NEAR(onPlane.y, 1.0, 1e-9);
    EXPECT_NEAR(onCurve.distanceTo(onPlane), 3.0 - std::sqrt(2.0), 1e-7);
}
