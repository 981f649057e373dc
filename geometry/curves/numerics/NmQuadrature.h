// Adaptive quadrature behind NmFunc::integrate: recursive halving, the 4-point Gauss-Legendre
// rule on each half, and an error estimate from the difference between a piece and its two
// halves. One state per call lives on the caller's stack.
#pragma once

#include "geometry/curves/numerics/NmFunc.h"

#include <cstdint>

struct NmQuadratureState {
    static constexpr std::int32_t kDepthLimit = 31;
    static constexpr std::int32_t kReducedDepthLimit = 7;
    static constexpr std::int32_t kInitialBudget = 2048;

    std::int32_t depth = 0;
    std::int32_t maxDepth = kDepthLimit;
    std::int32_t evaluations = 0;
    std::int32_t budget = kInitialBudget;
    // 2 to the power depth. Kept as a double: it is exact for every depth and cannot overflow.
    double pieces = 1.0;
    double relTol = 0.0;
    double absErrorSum = 0.0;
    double currentAbsError = 0.0;
    double failAt = 0.0;
    double width = 0.0;
    double signedErrorSum = 0.0;
    double total = 0.0;
    double currentSignedError = 0.0;
    bool limitHit = false;
    // Largest |f| seen so far; gives the refinement test an absolute floor, so that an
    // integral whose true value is zero does not refine to the limit and fail.
    double valueScale = 0.0;
};

// The recursive step on [a, b] with midpoint m and the coarse estimate of this piece from its
// parent (0 for the whole interval).
double integratePiece(const NmFunc& f, double a, double m, double b, double coarse, NmQuadratureState& state);
