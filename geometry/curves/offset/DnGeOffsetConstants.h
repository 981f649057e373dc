#pragma once
// Constants of the offset curve: its class codes, interval tolerance and the numbers of its
// invalid-range search.

inline constexpr int kDnGeOffsetCurveCode = 64;
inline constexpr int kDnGeOffsetCurveCode2d = 63;
inline constexpr double kDnGeOffsetIntervalTol = 1e-12;
// Pieces of the root search for the backward-running ranges (as the offset gap closure asks).
inline constexpr int kDnGeOffsetInvalidRangePieces = 21;
// Samples of the speed that set the root search's value scale, and its factor.
inline constexpr int kDnGeOffsetSpeedSamples = 6;
inline constexpr double kDnGeOffsetSpeedScale = 1000.0;
// Roots, and roots and interval ends, closer than this are one.
inline constexpr double kDnGeOffsetRootMergeTol = 1e-6;
// Join kind handed to a base arc's own offset in the degeneracy test.
inline constexpr int kDnGeOffsetDegenerateJoinKind = 4;
