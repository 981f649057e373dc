#pragma once
// Constants of the spline classes (knot vectors, splines, polylines): tolerances and type
// codes that stored curves and callers rely on.

// Two knots closer than this are one knot; every spline's knot vector starts with it.
inline constexpr double gDnGeKnotTol = 1e-9;
// Knot tolerance of the spline equality test: knots must agree almost exactly.
inline constexpr double kDnGeSplineEqualKnotTol = 1e-16;
// Tolerance of the spline's parameter interval and of scratch intervals.
inline constexpr double kDnGeSplineIntervalTol = 1e-12;
// Enlargement of every spline and polyline bounding block.
inline constexpr double kDnGeSplineBlockMargin = 1e-08;
// A span shorter than this has no finite parameter speed: it evaluates to its first vertex
// with zero derivatives.
inline constexpr double kDnGeMinSpanLength = 1e-300;

// Class codes (3-d, 2-d variant).
inline constexpr int kDnGeSplineCode = 39;
inline constexpr int kDnGeSplineCode2d = 33;
inline constexpr int kDnGePolylineCode = 40;
inline constexpr int kDnGePolylineCode2d = 34;
inline constexpr int kDnGeAugPolylineCode = 41;
inline constexpr int kDnGeAugPolylineCode2d = 35;
