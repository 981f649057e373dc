#pragma once
// Constants of the composite curve: its class codes, the codes it gives the curves it makes,
// its interval tolerance and the tolerances its joints and breakpoints are measured with.

inline constexpr int kDnGeCompositeCurveCode = 47;
inline constexpr int kDnGeCompositeCurveCode2d = 46;
// Codes of what the composite makes: circular corner arcs, chamfer segments, positions.
inline constexpr int kDnGeCompositeArcCode = 11;
inline constexpr int kDnGeCompositeArcCode2d = 10;
inline constexpr int kDnGeCompositeSegmentCode = 23;
inline constexpr int kDnGeCompositeSegmentCode2d = 22;
inline constexpr int kDnGeCompositePositionCode = 5;
inline constexpr int kDnGeCompositePositionCode2d = 4;
inline constexpr int kDnGeCompositeCurveKindCode = 15;
inline constexpr int kDnGeCompositeOffsetCurveCode = 64;
inline constexpr int kDnGeCompositeOffsetCurveCode2d = 63;
// Degenerate codes of a curve that collapsed to a point (position, 3-d and 2-d).
inline constexpr int kDnGeCompositePointCode = 5;
inline constexpr int kDnGeCompositePointCode2d = 4;

inline constexpr double kDnGeCompositeIntervalTol = 1e-12;
// Tolerance of the component lengths that make the breakpoints; the quadrature refines until
// its relative error estimate is below it.
inline constexpr double kDnGeCompositeBreakpointLengthTol = 0.1;
// Every bounding block the composite answers grows by this much on each side.
inline constexpr double kDnGeCompositeBlockMargin = 1e-8;

// Intersection kinds at joints (one per curve): crossings, tangential contacts, an overlap
// beginning or ending at a joint, and a joint inside an overlap.
inline constexpr int kDnGeCompositeKindUndetermined = 2;
inline constexpr int kDnGeCompositeKindCrossLeft = 4;
inline constexpr int kDnGeCompositeKindCrossRight = 8;
inline constexpr int kDnGeCompositeKindTouchLeft = 16;
inline constexpr int kDnGeCompositeKindTouchRight = 32;
inline constexpr int kDnGeCompositeKindOverlapAfterCross = 256;
inline constexpr int kDnGeCompositeKindOverlapBeforeCross = 512;
inline constexpr int kDnGeCompositeKindOverlapAfterTouch = 1024;
inline constexpr int kDnGeCompositeKindOverlapBeforeTouch = 2048;
inline constexpr int kDnGeCompositeKindInsideOverlap = 16384;
