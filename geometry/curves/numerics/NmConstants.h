// Shared limits and constants of the numerical routines. Every iterative loop of the numerics
// is bounded by one of these; the values are part of the routines' observable behaviour.
#pragma once

// Newton-type loops: eigen iteration, Newton root searches, polishing, conjugate gradient.
inline constexpr int kNmNewtonIterationLimit = 66;
// Bracket refinements of the one-dimensional minimisers.
inline constexpr int kNmMinimisationIterationLimit = 44;
// Recursion levels of the all-roots isolation.
inline constexpr int kNmRootIsolationDepth = 22;

// Golden-section weights (the shorter and the longer share of a bracket).
inline constexpr double kNmGoldenShort = 0.381966;
inline constexpr double kNmGoldenLong = 0.618034;

inline constexpr double kNmMachineEpsilon = 2.220446049250313e-16;
inline constexpr double kNmSqrtEpsilon = 1.4901161193847656e-08;
// Absolute bracket width at which the bracketing root search stops.
inline constexpr double kNmRootBracketWidth = 2.220446049250313e-13;

// Hard caps for loops whose natural bound depends on the floating-point range (bracket
// shrinking, step halving, interval widening). They are never reached on finite input with
// a positive tolerance; they make non-finite or degenerate input end.
inline constexpr int kNmRangeLoopLimit = 4096;
