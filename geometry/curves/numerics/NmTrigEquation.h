// NmTrigEquation: the angles x with
//   cos2 cos^2 x + cosSin cos x sin x + sin2 sin^2 x + cos1 cos x + sin1 sin x + constant = 0.
// A plain value built with its coefficients and a tolerance (below which a coefficient counts
// as zero), then solved once. The linear and the double-angle cases are closed forms; the
// general case goes through the half-angle tangent to a quartic and polishes every angle on
// the equation itself.
#pragma once

#include "geometry/curves/numerics/NmVector.h"

class NmTrigEquation {
public:
    NmTrigEquation(double cos2, double cosSin, double sin2, double cos1, double sin1, double constant,
                   double tolerance);
    // No quadratic terms.
    NmTrigEquation(double cos1, double sin1, double constant, double tolerance);

    // All solution angles; empty when there is none or a coefficient is not finite. An angle
    // whose polish fails is left out, the others stay.
    void solve(NmVector& angles) const;
    // The cosines and the sines of the solve() angles, in the same order.
    void solveCosSin(NmVector& cosines, NmVector& sines) const;
    // F(x) and F'(x).
    void evaluate(double x, double& value, double& slope) const;
    // Newton polish of one angle on F, safeguarded by bisection once it is bracketed; true
    // when F reaches its rounding noise.
    bool polishAngle(double& x) const;

    double cos2() const noexcept { return cos2_; }
    double cosSin() const noexcept { return cosSin_; }
    double sin2() const noexcept { return sin2_; }
    double cos1() const noexcept { return cos1_; }
    double sin1() const noexcept { return sin1_; }
    double constant() const noexcept { return constant_; }
    double tolerance() const noexcept { return tolerance_; }

private:
    void solveLinear(NmVector& angles) const;

    double cos2_;
    double cosSin_;
    double sin2_;
    double cos1_;
    double sin1_;
    double constant_;
    double tolerance_;
};

// The angle whose cosine is co and sine is si, taken by acos or asin, whichever is better
// conditioned.
double angleFromCosSin(double co, double si);

// The half-turn the closed-form cases add, as the solver has always used it (2.07e-13 above
// pi); results of the unpolished cases carry that offset.
inline constexpr double kNmTrigHalfTurn = 3.14159265359;
