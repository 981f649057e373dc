// n-dimensional function objects over a box of bounds: a value callback (NmFuncN) and a
// gradient callback (NmFuncNC1), each with an opaque context that is never owned. They give the
// bounded line minimisation along a direction and the bounded conjugate-gradient minimisation
// that the parameter refinement of the intersection code drives (n = 2 there).
#pragma once

#include "geometry/curves/numerics/NmVector.h"

using NmFuncNCallback = double (*)(void* ctx, const NmVector& x);
using NmGradientCallback = NmVector (*)(void* ctx, const NmVector& x);

// Result codes of lineMinimize.
enum NmLineResult : int {
    kNmLineFailed = 4,    // the one-dimensional minimisation failed (or the input is unusable)
    kNmLineInterior = 5,  // an interior minimum along the line; x moved there
    kNmLineNoDescent = 6, // no descent along the line; x unchanged
    kNmLineBlocked = 7,   // every direction component is at most 2 tol; x unchanged
    kNmLineToLimit = 8,   // the value falls up to the largest admissible step; x moved by it
};

class NmFuncN {
public:
    NmFuncN() : dim_(0), ctx_(nullptr), f_(nullptr) {}
    NmFuncN(void* ctx, int dim, NmFuncNCallback f, const NmVector& lower, const NmVector& upper);
    virtual ~NmFuncN() {}

    // Value-only line minimisation from x along direction (both in-out). Direction components
    // that point out of the box at a bound are zeroed in the caller's vector. May step up to
    // 10 tol beyond a bound. tol must be positive and finite (else kNmLineFailed).
    virtual int lineMinimize(NmVector& x, NmVector& direction, double& fmin, double tol) const;

    double value(const NmVector& x) const;
    int dimension() const noexcept { return dim_; }
    void* context() const noexcept { return ctx_; }
    NmFuncNCallback callback() const noexcept { return f_; }
    const NmVector& lower() const noexcept { return lower_; }
    const NmVector& upper() const noexcept { return upper_; }

protected:
    // True when the callback, the bounds and the given vectors fit the dimension.
    bool usable(const NmVector& x, const NmVector* direction) const;

    int dim_;
    void* ctx_;
    NmFuncNCallback f_;
    NmVector lower_;
    NmVector upper_;
};

class NmFuncNC1 : public NmFuncN {
public:
    NmFuncNC1() : grad_(nullptr) {}
    NmFuncNC1(void* ctx, int dim, NmFuncNCallback f, NmGradientCallback grad, const NmVector& lower,
              const NmVector& upper);

    // Slope-based line minimisation; never leaves the box.
    int lineMinimize(NmVector& x, NmVector& direction, double& fmin, double tol) const override;
    // Bounded Polak-Ribiere conjugate gradient from x (in-out; clamped into the box first).
    // True when converged or blocked, false after the shared limit of line searches.
    bool minimizeConjugateGradient(NmVector& x, double& fmin, double tol) const;

    // The gradient at x; an empty vector without a gradient callback.
    NmVector gradient(const NmVector& x) const;
    NmGradientCallback gradientCallback() const noexcept { return grad_; }

private:
    NmGradientCallback grad_;
};

// The temporary of one line minimisation: the function along point + t direction.
struct NmLineContext {
    NmVector point;
    NmVector direction;
    NmFuncNC1 function;

    static double lineValue(void* context, double t);
    static double lineSlope(void* context, double t);
};
