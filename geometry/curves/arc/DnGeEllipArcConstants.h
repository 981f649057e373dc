#pragma once
// Constants of the elliptical arc's closed forms: the angle thresholds of its predicates, the
// limits of its sampling, and the result kinds and link names it reports.

inline constexpr double kDnGeTwoPi = 6.283185307179586;
// normalizeAngle keeps angles in [-0.1, 2 pi - 0.1): a start just below 0 stays near 0.
inline constexpr double kDnGeAngleSlack = 0.1;
// An arc is closed only when it sweeps more than three quarters of a turn.
inline constexpr double kDnGeClosedSweep = 4.71238898038469;
// Below an eighth of a turn an arc whose ends meet has collapsed to a point.
inline constexpr double kDnGeCollapsedSweep = 0.7853981633974483;
// Sampling: at most a third of a turn per span and at most 1,500 spans.
inline constexpr double kDnGeMaxSampleStep = 2.0943951023931953;
inline constexpr int kDnGeMaxSampleSpans = 1500;
// Every bounding block is enlarged by this much on each side.
inline constexpr double kDnGeArcBlockGrowth = 1e-08;
// Scratch intervals of the curve algorithms.
inline constexpr double kDnGeIntervalTolerance = 1e-12;

// Intersection kinds on each curve: crossing to the left or right of the other curve about the
// plane normal, or a tangential contact from either side.
inline constexpr int kDnGeKindCrossLeft = 4;
inline constexpr int kDnGeKindCrossRight = 8;
inline constexpr int kDnGeKindTangentSame = 16;
inline constexpr int kDnGeKindTangentOpposite = 32;
