#pragma once
// Constants shared by the generic curve bodies: the tolerance of their scratch intervals and
// the stand-ins for unbounded parameter ends. Their values are part of the bodies' observable
// behaviour (where a search looks, which answer a degenerate curve gets).

// Tolerance of the parameter intervals the bodies build for their own use.
inline constexpr double kDnGeScratchIntervalTol = 1e-12;
// Stand-in for an unbounded end in closest-point, projected-distance and length searches.
inline constexpr double kDnGeUnboundedParam = 1e21;
// Half-width of the range a parameter-at-length search uses on a curve unbounded both ways.
inline constexpr double kDnGeUnboundedLengthRange = 1e11;
// Stand-in for an unbounded end when a bounding block samples the curve.
inline constexpr double kDnGeUnboundedSampleParam = 1e6;
// Range the evenly spaced samples of the line and plane fits take past an unbounded end.
inline constexpr double kDnGeUnboundedFitRange = 1000.0;
// Every bounding block a curve answers is grown by this much on every side.
inline constexpr double kDnGeBoundBlockMargin = 1e-8;
// Corner of the fixed block a curve gets when its point at parameter 0 is not a number.
inline constexpr double kDnGeUnknownBlockSize = 1e7;
// Crossing count that means "the point lies within the tolerance of the curve".
inline constexpr int kDnGeUndecidedCrossings = 11111;
