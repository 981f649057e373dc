// NmPolynomial: a real polynomial of a given degree, coefficients constant term first, with
// evaluation, derivative, deflation and the search for all real roots. A plain value: built
// with a degree (all coefficients 0.0), filled through operator[], then queried; nothing is
// shared between copies. Every search is bounded by the shared Newton iteration limit.
#pragma once

#include "geometry/curves/numerics/NmVector.h"

#include <vector>

class NmPolynomial {
public:
    // A negative degree gives the empty polynomial, whose value is 0.0 everywhere.
    explicit NmPolynomial(int degree = 0);
    // Copies the degree and the coefficients; the auxiliary list starts empty.
    NmPolynomial(const NmPolynomial& other);
    NmPolynomial& operator=(const NmPolynomial& other);
    ~NmPolynomial();

    int degree() const noexcept { return degree_; }
    double& operator[](int i) noexcept { return coefficients_[i]; }
    double operator[](int i) const noexcept { return coefficients_[i]; }
    const NmVector& coefficients() const noexcept { return coefficients_; }

    // Horner's rule from the leading coefficient down.
    double evaluate(double x) const;
    // The value as (sum of the positive terms) - (sum of the magnitudes of the negative
    // terms); the second form also gives the sum of all term magnitudes, the scale of the
    // value's rounding error.
    double evaluateSplit(double x) const;
    double evaluateSplit(double x, double& magnitude) const;
    // Value and slope in one Horner pass.
    void evaluateWithDerivative(double x, double& value, double& slope) const;
    // Degree - 1; the zero polynomial of degree 0 for degree 0.
    NmPolynomial derivativePolynomial() const;
    // Quotient by (x - r) by synthetic division from the top; remainder = p(r).
    NmPolynomial deflate(double r, double& remainder) const;
    // The degree drops to the highest index whose coefficient magnitude exceeds tol (0 when
    // none); the coefficient vector keeps its length. Releases the auxiliary list.
    void trim(double tol);
    // Largest |coef[i]| below the degree over |coef[degree]|.
    double rootBound() const;

    // The distinct real roots, in the order found. A multiple root is reported once; a root
    // whose polish fails is left out (the others stay). Empty for non-finite coefficients.
    void findRealRoots(NmVector& roots) const;
    // 1 when a root was found from the lower Cauchy bound (left in lo), plus 2 when one was
    // found from the upper bound (left in hi).
    int rootsFromBounds(double& lo, double& hi) const;
    // Accelerated Newton search from x.
    bool rootFrom(double& x) const;
    // Polish of x to a root of this polynomial: Newton, with bisection on the bracket once the
    // iterates straddle the root; true when the value reaches its rounding noise.
    bool polishRoot(double& x) const;

private:
    int degree_;
    NmVector coefficients_;
    // Reserved for auxiliary polynomials; nothing here adds to it.
    std::vector<NmPolynomial> auxiliaries_;
};
