#include "geometry/curves/numerics/NmFunc.h"

#include "geometry/curves/numerics/NmConstants.h"

#include <cmath>

NmFunc::NmFunc(void* ctx, NmFuncCallback f, double lo, double hi) : lo_(lo), hi_(hi), ctx_(ctx), f_(f)
{
    if (!(hi_ >= lo_)) {
        lo_ = hi;
        hi_ = lo;
    }
}

bool NmFunc::findRoot(double& root, double a, double b, double tol) const
{
    if (!f_)
        return false;
    const double fa = f_(ctx_, a);
    const double fb = f_(ctx_, b);
    if (fa * fb > 0.0)
        return false;

    // Offsets from a keep the bracket arithmetic exact near a.
    double x1 = 0.0, f1 = fa;
    double x2 = b - a, f2 = fb;
    double previous = -(b - a);
    double t = 0.0;
    for (int step = 0; step < kNmRangeLoopLimit; ++step) {
        t = std::fabs(f2) > std::fabs(f1) ? kNmGoldenShort * x2 + kNmGoldenLong * x1
                                          : kNmGoldenShort * x1 + kNmGoldenLong * x2;
        root = a + t;
        const double ft = f_(ctx_, a + t);
        if (ft * f1 < 0.0) {
            x2 = t;
            f2 = ft;
        } else {
            x1 = t;
            f1 = ft;
        }
        if (t == previous || std::fabs(f1) <= tol || std::fabs(f2) <= tol)
            break;
        previous = t;
        if (!(x2 - x1 > kNmRootBracketWidth))
            break;
    }
    root = a + t;
    return true;
}

bool NmFunc::findRoot(double& root, double tol) const { return findRoot(root, lo_, hi_, tol); }

NmFuncC1::NmFuncC1(void* ctx, NmFuncCallback f, NmFuncCallback df, double lo, double hi)
    : NmFunc(ctx, f, lo, hi), df_(df)
{
}

bool NmFuncC1::findRoot(double& root, double a, double b, double tol) const
{
    if (!f_ || !df_)
        return NmFunc::findRoot(root, a, b, tol);
    double x = a;
    root = x;
    bool polish = false;
    for (int step = 0; step < kNmNewtonIterationLimit; ++step) {
        const double fx = f_(ctx_, x);
        if (std::fabs(fx) < tol) {
            polish = true;
            break;
        }
        const double dfx = df_(ctx_, x);
        if (0.3 * std::fabs(fx) > std::fabs(dfx) * (b - a))
            break; // too flat for Newton
        x = x - fx / dfx;
        root = x;
        if (x < a - tol || x > b + tol)
            break;
    }
    if (!polish)
        return NmFunc::findRoot(root, a, b, tol);

    // Widen a bracket around the Newton point until it shows a sign change, within the domain.
    // A zero tolerance would never widen; start from a step that moves x.
    double w = tol > 0.0 ? tol : kNmMachineEpsilon * std::fmax(1.0, std::fabs(x));
    double left = x - w;
    double right = x + w;
    for (int step = 0; step < kNmRangeLoopLimit && (left > lo_ || right < hi_); ++step) {
        if (f_(ctx_, left) * f_(ctx_, right) <= 0.0)
            break;
        w *= 2.0;
        left = std::fmax(lo_, x - w);
        right = std::fmin(hi_, x + w);
    }
    return NmFunc::findRoot(root, left, right, tol);
}

bool NmFuncC1::newtonInRange(double& x, double a, double b, double tol) const
{
    if (!f_ || !df_)
        return false;
    for (int step = 0; step < kNmNewtonIterationLimit; ++step) {
        const double fx = f_(ctx_, x);
        if (std::fabs(fx) < tol)
            return true;
        const double dfx = df_(ctx_, x);
        if (tol > std::fabs(dfx) * (b - a))
            return false;
        const double s = -fx / dfx;
        if ((x == a && s < 0.0) || (x == b && s > 0.0))
            return false;
        x = x + s;
        if (x < a)
            x = a;
        if (x > b)
            x = b;
        if (std::isnan(x))
            return false;
    }
    return false;
}

// The growing list of found roots.
struct NmFuncC1::RootList {
    NmVector values;
    int count = 0;

    void append(double x)
    {
        if (count >= values.size()) {
            const int grow = values.size() / 2 > 10 ? values.size() / 2 : 10;
            values.resizeKeep(values.size() + grow);
            if (count >= values.size())
                return; // no memory: the root is dropped, not written out of bounds
        }
        values[count++] = x;
    }
};

void NmFuncC1::isolateRoots(double a, double b, int depth, double t, RootList& list, bool& leftRecorded,
                            bool& rightRecorded) const
{
    if (depth <= 0)
        return;
    double fa = f_(ctx_, a);
    double da = df_(ctx_, a);
    double fb = f_(ctx_, b);
    double db = df_(ctx_, b);
    const double slopeTol = t / (b - a);
    // Nothing can be isolated from non-finite values; splitting on them would branch to the
    // full depth.
    if (!std::isfinite(fa) || !std::isfinite(da) || !std::isfinite(fb) || !std::isfinite(db))
        return;
    if (std::fabs(fa) < t)
        fa = 0.0;
    if (std::fabs(da) < slopeTol)
        da = 0.0;
    if (std::fabs(fb) < t)
        fb = 0.0;
    if (std::fabs(db) < slopeTol)
        db = 0.0;

    if (!leftRecorded && fa == 0.0) {
        list.append(a);
        leftRecorded = true;
    }
    if (!rightRecorded && fb == 0.0) {
        list.append(b);
        rightRecorded = true;
    }
    if ((leftRecorded && rightRecorded) || (da == 0.0 && db == 0.0))
        return;

    double m = (a + b) * 0.5;
    const double fm = f_(ctx_, m);
    if (!std::isfinite(fm))
        return;
    if (std::fabs(fm) < t) {
        list.append(m);
        bool midRecorded = true;
        isolateRoots(a, m, depth - 1, t, list, leftRecorded, midRecorded);
        isolateRoots(m, b, depth - 1, t, list, midRecorded, rightRecorded);
        return;
    }

    // A double root at an end: keep only the half that shows a sign change.
    bool narrowed = false;
    if (fa == 0.0 && da == 0.0) {
        if (!(fm * fb < 0.0))
            return;
        a = m;
        narrowed = true;
        m = (a + b) * 0.5;
    }
    if (fb == 0.0 && db == 0.0) {
        if (!(fm * fa < 0.0))
            return;
        b = m;
        narrowed = true;
        m = (a + b) * 0.5;
    }

    // A narrowed bracket has a sign change by construction and is solved at once; the
    // zero-product rule below would otherwise discard it, since its end value is zero.
    bool solveHere = narrowed || fa * fb < 0.0;
    if (!solveHere && fa * fb == 0.0 && !(da * db < 0.0))
        return;

    if (!solveHere) {
        const double w = b - a;
        const double ea = fa + da * w;
        const double eb = fb - db * w;
        if ((fa > 0.0 && ea > 0.0 && fb > 0.0 && eb > 0.0) || (fa < 0.0 && ea < 0.0 && fb < 0.0 && eb < 0.0))
            return;
        const double s = std::fabs(fb) >= std::fabs(fa) ? kNmGoldenShort * b + kNmGoldenLong * a
                                                        : kNmGoldenShort * a + kNmGoldenLong * b;
        bool splitRecorded = false;
        isolateRoots(a, s, depth - 1, t, list, leftRecorded, splitRecorded);
        isolateRoots(s, b, depth - 1, t, list, splitRecorded, rightRecorded);
        return;
    }

    double x = m;
    if (!newtonInRange(x, a, b, t)) {
        x = m;
        NmFunc::findRoot(x, a, b, t);
    }
    list.append(x);
}

void NmFuncC1::findAllRoots(int n, NmVector& roots, double tol) const
{
    roots.resize(0);
    if (!f_ || !df_ || !std::isfinite(lo_) || !std::isfinite(hi_))
        return;
    const double t = tol * kNmMachineEpsilon;
    if (n < 1)
        n = 1;
    if (hi_ == lo_) {
        if (std::fabs(f_(ctx_, lo_)) < t)
            roots = NmVector(1, lo_);
        return;
    }

    RootList list;
    list.values.resize(n < 4096 ? n : 4096);
    // Piece ends come from an integer counter, so a step below the spacing of the doubles
    // near lo cannot stall the walk; the last piece ends exactly at hi.
    const double h = (hi_ - lo_) / n;
    bool leftRecorded = false;
    for (int k = 0; k < n; ++k) {
        const double a = lo_ + k * h;
        const double b = k == n - 1 ? hi_ : lo_ + (k + 1) * h;
        bool rightRecorded = false;
        if (b > a)
            isolateRoots(a, b, kNmRootIsolationDepth, t, list, leftRecorded, rightRecorded);
        leftRecorded = rightRecorded;
    }

    // Insertion sort: the list is nearly sorted already, and the order stays defined even if
    // a callback produced a NaN position.
    NmVector& v = list.values;
    for (int i = 1; i < list.count; ++i) {
        const double x = v[i];
        int j = i - 1;
        while (j >= 0 && v[j] > x) {
            v[j + 1] = v[j];
            --j;
        }
        v[j + 1] = x;
    }
    roots.resize(list.count);
    for (int i = 0; i < list.count; ++i)
        roots[i] = v[i];
}
