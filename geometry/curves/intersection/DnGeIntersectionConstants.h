#pragma once
// Constants of the curve-curve intersection engine: the intersection kinds it writes, the
// bounds of its iterations and recursions, and the tolerances its steps compare against.
// Their values are part of the engine's observable behaviour.

// Kinds written per curve and intersection point.
inline constexpr int kDnGeIntNotClassified = 1;     // the curves do not lie in one plane
inline constexpr int kDnGeIntUndetermined = 2;      // singular point, or equal signed curvature
inline constexpr int kDnGeIntCrossingRight = 4;     // tangent cross product against the normal
inline constexpr int kDnGeIntCrossingLeft = 8;      // tangent cross product along the normal
inline constexpr int kDnGeIntTangentOtherLeft = 16; // the other curve bends more to the left
inline constexpr int kDnGeIntTangentThisLeft = 32;  // this curve bends more to the left
// An end contact of two coincident curves.
inline constexpr int kDnGeIntOverlapEndContact = 0x4000;

// Parameter refinement.
inline constexpr int kDnGeRefineIterationLimit = 66;
// Least-squares pivot tolerance of the Newton steps.
inline constexpr double kDnGeRefineSolveTol = 1e-15;
// A step component below this share of the tolerance (divided by the larger speed) is zero.
inline constexpr double kDnGeRefineZeroStepShare = 0.05;
// An outward step whose other component is below this ratio leaves the box.
inline constexpr double kDnGeRefineOutwardRatio = 0.0001;
// Below this squared speed the second-order step is zero.
inline constexpr double kDnGeRefineSingularSpeedSq = 1e-30;

// Subdivision.
inline constexpr double kDnGeBoxInflation = 1e-7;
inline constexpr double kDnGeConeSplitAngle = 0.2;     // wider cones are split, not refined
inline constexpr double kDnGeConeNarrowAngle = 0.1;    // narrower pieces are nearly straight
inline constexpr double kDnGeConeSelfSplitAngle = 1.0; // a piece turning less cannot loop
inline constexpr int kDnGeInvalidConeDepth = 20;       // pairs without valid cones refine here
// Every branch of every pass ends here at the latest; the pair it reached is then refined as
// far as possible and reported, never dropped.
inline constexpr int kDnGeMaxSubdivisionDepth = 60;
// Pairs one pass may visit; past it the remaining pairs are only refined, never split.
inline constexpr long kDnGeMaxPairVisits = 100000;
// Bounds a pass refines from several starts; later ones try the middle start only.
inline constexpr long kDnGeMaxBoundRefinements = 256;
// A pair refined at a bound is reported when its distance is within this many tolerances.
inline constexpr double kDnGeBoundReportShare = 10.0;

// Engine.
inline constexpr double kDnGeUnboundedLineParam = 1e6;  // stand-in for an unbounded line end
inline constexpr double kDnGeKnownParamTol = 1e-6;      // a known intersection's parameters
inline constexpr double kDnGeJointParamTol = 1e-7;      // the closing joint of a periodic loop
inline constexpr double kDnGeCurvatureTol = 1e-10;      // equal signed curvatures
inline constexpr double kDnGeZeroTangentLength = 1e-12; // a sample's tangent falls back below it
