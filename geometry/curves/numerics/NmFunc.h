// One-dimensional function objects over a plain callback and an opaque context (never owned),
// with the domain [lo, hi]. The curve algorithms build them on the stack and call one
// operation: a root, all roots, a minimum, or an integral. Nothing here throws or allocates
// beyond the result vectors; every loop is bounded, also for callbacks returning NaN.
#pragma once

#include "geometry/curves/numerics/NmVector.h"

#include <limits>

using NmFuncCallback = double (*)(void* ctx, double x);

class NmFunc {
public:
    // A reversed domain is swapped so that lo <= hi.
    NmFunc(void* ctx, NmFuncCallback f, double lo, double hi);
    virtual ~NmFunc() {}

    // Bracketing root search on [a, b]; false when f(a) and f(b) have the same strict sign.
    // root is in-out: the trial points are stored in it.
    virtual bool findRoot(double& root, double a, double b, double tol) const;
    // The bracketed search (called virtually) on [lo, hi].
    virtual bool findRoot(double& root, double tol) const;
    // Minimum on the bracket [a, b] (all in-out) with a start point m; fmin its value.
    virtual bool findMinimum(double& a, double& m, double& b, double& fmin, double tol) const;
    virtual bool refineMinimum(double& a, double& m, double& b, double& fmin, double tol) const;

    double value(double x) const { return f_ ? f_(ctx_, x) : std::numeric_limits<double>::quiet_NaN(); }
    double lower() const noexcept { return lo_; }
    double upper() const noexcept { return hi_; }
    void* context() const noexcept { return ctx_; }
    NmFuncCallback callback() const noexcept { return f_; }

    // Adaptive Gauss-Legendre quadrature of f over [a, b] (a reversed range gives the negated
    // value). result is always written; error (the error estimate) only on success. False when
    // a piece still needed refinement at the depth limit, or the result is not finite; failAt
    // then names the left end of the offending piece.
    static bool integrate(const NmFunc& f, double a, double b, double& result, double tol, double& error,
                          double& failAt);

protected:
    double lo_;
    double hi_;
    void* ctx_;
    NmFuncCallback f_;
};

class NmFuncC1 : public NmFunc {
public:
    NmFuncC1(void* ctx, NmFuncCallback f, NmFuncCallback df, double lo, double hi);

    using NmFunc::findMinimum;
    using NmFunc::findRoot;
    // Newton from a, polished by bracketing; requires a <= b.
    bool findRoot(double& root, double a, double b, double tol) const override;
    bool findMinimum(double& a, double& m, double& b, double& fmin, double tol) const override;
    // Bisection on the sign of the slope; always succeeds.
    bool refineMinimum(double& a, double& m, double& b, double& fmin, double tol) const override;
    // The bracketed findMinimum on [lo, hi]; the domain is not changed.
    virtual bool findMinimum(double& m, double& fmin, double tol) const;

    double derivative(double x) const { return df_ ? df_(ctx_, x) : std::numeric_limits<double>::quiet_NaN(); }
    NmFuncCallback derivativeCallback() const noexcept { return df_; }

    // Newton iteration from x kept inside [a, b].
    bool newtonInRange(double& x, double a, double b, double tol) const;
    // All roots on [lo, hi], ascending, found by recursive isolation over n equal pieces.
    // tol is a value scale: the value tolerance is tol times the machine epsilon.
    void findAllRoots(int n, NmVector& roots, double tol) const;

private:
    struct RootList;
    void isolateRoots(double a, double b, int depth, double t, RootList& list, bool& leftRecorded,
                      bool& rightRecorded) const;

    NmFuncCallback df_;
};
