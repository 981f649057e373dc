#pragma once
// Numeric type codes of the geometry library's classes. `type(false)` answers the class code;
// a stored code distinguishes shapes of one class (line, segment, ray) and is negative for the
// 2-d variant of a class, whose codes are one below the 3-d ones.

struct DnGeEntityId {
    enum Type : int {
        kEntity2d = 0,
        kEntity3d = 1,
        kPointEnt2d = 2,
        kPointEnt3d = 3,
        kPosition2d = 4,
        kPosition3d = 5,
        kPointOnCurve3d = 7,
        kPointOnSurface = 8,
        kBoundedPlane = 9,
        kCurve2d = 14,
        kCurve3d = 15,
        kEllipArc3d = 17,
        kLine2d = 18,
        kLine3d = 19,
        kLinearEnt2d = 20,
        kLinearEnt3d = 21,
        kLineSeg2d = 22,
        kLineSeg3d = 23,
        kPlanarEnt = 24,
        kPlane = 25,
        kRay2d = 26,
        kRay3d = 27,
        kSurface = 28,
        kSplineEnt3d = 39,
        kPolyline3d = 40,
        kAugPolyline3d = 41,
        kCompositeCurve3d = 47,
        kOffsetSurface = 51,
        kCurveCurveInt3d = 60,
        kBoundBlock3d = 62,
        kOffsetCurve2d = 63,
        kOffsetCurve3d = 64,
        kObject = 67,
        kCurveSampleData = 72,
        kIntervalBoundBlock = 75,
        kExternalObject = 77,
        kCurveSurfaceInt = 78,
        kSurfaceSurfaceInt = 79,
    };
};
