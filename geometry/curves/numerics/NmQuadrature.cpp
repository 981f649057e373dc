#include "geometry/curves/numerics/NmQuadrature.h"

#include "geometry/curves/numerics/NmConstants.h"

#include <cmath>

namespace {

// Half the 4-point Gauss-Legendre abscissae and weights (the rule on a half of width h).
constexpr double kNode1 = 0.169990521792428;
constexpr double kNode2 = 0.4305681557970265;
constexpr double kWeight1 = 0.326072577431273;
constexpr double kWeight2 = 0.173927422568727;
// The difference of a piece and its halves over-estimates the halves' error by about 2^8.
constexpr double kErrorScale = 0.00390625;
// Cancellation floor of the refinement test, relative to max|f| times the width (sqrt of eps).
constexpr double kCancellationFloor = 1.4901161193847656e-08;

double sample(const NmFunc& f, double x, NmQuadratureState& state)
{
    const double v = f.callback()(f.context(), x);
    const double magnitude = std::fabs(v);
    if (magnitude > state.valueScale)
        state.valueScale = magnitude;
    return v;
}

} // namespace

double integratePiece(const NmFunc& f, double a, double m, double b, double coarse, NmQuadratureState& s)
{
    if (s.depth >= NmQuadratureState::kDepthLimit) {
        if (!s.limitHit)
            s.failAt = a;
        s.limitHit = true;
        return coarse;
    }
    ++s.depth;
    s.pieces *= 2.0;
    const double h = s.width / s.pieces;
    const double mL = (a + m) * 0.5;
    const double mR = (m + b) * 0.5;

    double L = 0.0, R = 0.0;
    const double nodes[2] = {kNode1, kNode2};
    const double weights[2] = {kWeight1, kWeight2};
    for (int k = 0; k < 2; ++k) {
        const double d = h * nodes[k];
        const double l1 = sample(f, mL - d, s);
        const double l2 = sample(f, mL + d, s);
        const double r1 = sample(f, mR - d, s);
        const double r2 = sample(f, mR + d, s);
        L += weights[k] * (l1 + l2);
        R += weights[k] * (r1 + r2);
    }
    L *= h;
    R *= h;
    s.evaluations += 8;

    const double I2 = R + L;
    const double diff = I2 - coarse;
    const double ownSigned = diff * kErrorScale;
    const double ownAbs = std::fabs(ownSigned);
    s.currentSignedError = ownSigned;
    s.total += diff;
    s.currentAbsError = ownAbs;

    const double base = std::fmax(std::fabs(s.total), kCancellationFloor * s.valueScale * std::fabs(s.width));
    // The whole interval has no parent estimate to be checked against, so it is always
    // divided once: only its halves' agreement with their own halves measures the error.
    const bool needsRefinement = s.depth == 1 || s.currentAbsError > base * s.relTol / s.pieces;

    double value = I2;
    bool divided = false;
    if (needsRefinement) {
        if (s.depth >= s.maxDepth) {
            if (!s.limitHit)
                s.failAt = a;
            s.limitHit = true;
        } else if (s.evaluations >= s.budget) {
            s.budget *= 2;
            s.failAt = a;
            s.maxDepth = NmQuadratureState::kReducedDepthLimit;
        } else {
            value = integratePiece(f, m, mR, b, R, s) + integratePiece(f, a, mL, m, L, s);
            divided = true;
        }
    }

    // Depth and piece count are restored on every path, also after the limit was hit, so that
    // later pieces are evaluated with their true width.
    const bool wholeInterval = s.depth == 1;
    --s.depth;
    s.pieces *= 0.5;
    if (!divided) {
        // A leaf contributes its own estimate. The whole interval has no parent estimate, so
        // its difference is no error estimate: it only widens the reported error.
        if (!wholeInterval)
            s.signedErrorSum += ownSigned;
        s.absErrorSum += ownAbs;
    }
    return value;
}

bool NmFunc::integrate(const NmFunc& f, double a, double b, double& result, double tol, double& error, double& failAt)
{
    NmQuadratureState s;
    s.relTol = tol >= 0.0 ? tol : 0.0; // a NaN or negative tolerance asks for full refinement
    s.failAt = a;
    s.width = b - a;
    if (!f.callback()) {
        result = 0.0;
        failAt = a;
        return false;
    }
    const double v = integratePiece(f, a, (a + b) * 0.5, b, 0.0, s);
    result = v + s.signedErrorSum;
    failAt = s.failAt;
    if (s.limitHit || !std::isfinite(result))
        return false;
    error = std::fmax(std::fabs(result) * kNmMachineEpsilon, s.absErrorSum);
    return true;
}
