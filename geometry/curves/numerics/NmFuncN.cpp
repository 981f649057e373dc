/*
 * Minimises a function of several variables inside a box of bounds. Each line search cuts the
 * direction at the bounds, finds the largest step T, and wraps point and direction in a context on
 * the stack, which the one-variable minimiser evaluates through static callbacks. The value-only
 * search brackets by function values, the gradient-based one refines by slopes. The
 * conjugate-gradient loop repeats line searches and steers by their result code, x and fmin, so
 * these three must stay consistent.
 */
#include "geometry/curves/numerics/NmFuncN.h"

#include "geometry/curves/numerics/NmConstants.h"
#include "geometry/curves/numerics/NmFunc.h"

#include <cmath>
#include <limits>

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The reciprocal is tested too, since it becomes the longest step: 1e-310 is positive and finite,
// but 1 / 1e-310 overflows. NaN fails the first comparison.
bool usableTolerance(double tol) { return tol > 0.0 && std::isfinite(tol) && std::isfinite(1.0 / tol); }

void clampIntoBox(NmVector& x, const NmVector& lower, const NmVector& upper, int n)
{
    for (int i = 0; i < n; ++i) {
        if (x[i] < lower[i])
            x[i] = lower[i];
        if (x[i] > upper[i])
            x[i] = upper[i];
    }
}

NmVector pointAlong(const NmLineContext& c, double t)
{
    NmVector p(c.point);
    for (int i = 0; i < p.size(); ++i)
        p[i] += t * c.direction[i];
    return p;
}

} // namespace

double NmLineContext::lineValue(void* context, double t)
{
    const auto* c = static_cast<const NmLineContext*>(context);
    return c->function.value(pointAlong(*c, t));
}

// Directional derivative by the chain rule: gradient (3, 4) along direction (1, 2) gives 3 + 8 =
// 11. A gradient shorter than the direction, such as the empty one without a callback, gives NaN.
double NmLineContext::lineSlope(void* context, double t)
{
    const auto* c = static_cast<const NmLineContext*>(context);
    const NmVector g = c->function.gradient(pointAlong(*c, t));
    if (g.size() < c->direction.size())
        return kNaN;
    return g.dot(c->direction);
}

NmFuncN::NmFuncN(void* ctx, int dim, NmFuncNCallback f, const NmVector& lower, const NmVector& upper)
    : dim_(dim), ctx_(ctx), f_(f), lower_(lower), upper_(upper)
{
}

double NmFuncN::value(const NmVector& x) const { return f_ ? f_(ctx_, x) : kNaN; }

bool NmFuncN::usable(const NmVector& x, const NmVector* direction) const
{
    return f_ && dim_ > 0 && x.size() >= dim_ && lower_.size() >= dim_ && upper_.size() >= dim_ &&
           (!direction || direction->size() >= dim_);
}

int NmFuncN::lineMinimize(NmVector& x, NmVector& direction, double& fmin, double tol) const
{
    if (!usable(x, &direction))
        return kNmLineFailed;
    NmLineContext context{x, NmVector(), NmFuncNC1(ctx_, dim_, f_, nullptr, lower_, upper_)};
    fmin = f_(ctx_, x);
    // T = 1 / tol must be a finite step limit.
    if (!usableTolerance(tol))
        return kNmLineFailed;

    double T = 1.0 / tol;
    const double margin = 10.0 * tol;
    for (int i = 0; i < dim_; ++i) {
        if (lower_[i] + tol > x[i] && direction[i] < 0.0)
            direction[i] = 0.0;
        if (x[i] > upper_[i] - tol && direction[i] > 0.0)
            direction[i] = 0.0;
        if (std::fabs(direction[i]) >= tol) {
            // The limit is measured to the widened box: x = 0.5, upper 1, direction 2 and tol =
            // 1e-3 give t2 = 0.51 / 2 = 0.255, while t1 is negative and ignored.
            const double t1 = (lower_[i] - margin - x[i]) / direction[i];
            const double t2 = (upper_[i] + margin - x[i]) / direction[i];
            if (t1 >= 0.0 && t1 < T)
                T = t1;
            if (t2 >= 0.0 && t2 < T)
                T = t2;
        }
    }
    bool blocked = true;
    for (int i = 0; i < dim_; ++i)
        if (std::fabs(direction[i]) > 2.0 * tol)
            blocked = false;
    if (blocked)
        return kNmLineBlocked;

    // Copied only after the zeroing above, so that the trial points lie on the same line as the
    // final update of x.
    context.direction = direction;
    const NmFunc g(&context, &NmLineContext::lineValue, 0.0, T);
    const double g0 = g.value(0.0);
    const double gT = g.value(T);
    fmin = gT;
    double t = T;
    if (gT >= g0) {
        // The full step did not improve, so halving looks for a t with a value below g0. As g(T)
        // is at least g0, such a t lies below both ends of [0, T], the bracket refineMinimum
        // needs.
        for (int step = 0; step < kNmRangeLoopLimit && t > tol; ++step) {
            t *= 0.5;
            fmin = g.value(t);
            if (fmin < g0)
                break;
        }
    }
    if (2.0 * tol > t)
        return kNmLineNoDescent;
    if (gT < g0) {
        for (int i = 0; i < dim_; ++i)
            x[i] += T * direction[i];
        fmin = gT;
        return kNmLineToLimit;
    }
    double a = 0.0, m = t, b = T;
    if (!g.NmFunc::refineMinimum(a, m, b, fmin, tol))
        return kNmLineFailed;
    for (int i = 0; i < dim_; ++i)
        x[i] += m * direction[i];
    return kNmLineInterior;
}

NmFuncNC1::NmFuncNC1(void* ctx, int dim, NmFuncNCallback f, NmGradientCallback grad, const NmVector& lower,
                     const NmVector& upper)
    : NmFuncN(ctx, dim, f, lower, upper), grad_(grad)
{
}

NmVector NmFuncNC1::gradient(const NmVector& x) const { return grad_ ? grad_(ctx_, x) : NmVector(); }

int NmFuncNC1::lineMinimize(NmVector& x, NmVector& direction, double& fmin, double tol) const
{
    if (!grad_)
        return NmFuncN::lineMinimize(x, direction, fmin, tol);
    if (!usable(x, &direction))
        return kNmLineFailed;
    if (!usableTolerance(tol)) {
        fmin = f_(ctx_, x);
        return kNmLineFailed;
    }

    double T = 1.0 / tol;
    // Each component is clamped first, then its distance to the bound limits the step: x = 0.25,
    // upper 1 and direction 0.5 allow t = 0.75 / 0.5 = 1.5. The smallest limit wins.
    for (int i = 0; i < dim_; ++i) {
        if (x[i] < lower_[i])
            x[i] = lower_[i];
        if (x[i] > upper_[i])
            x[i] = upper_[i];
        if (direction[i] == 0.0)
            continue;
        if (direction[i] < 0.0) {
            if (x[i] - lower_[i] < tol) {
                direction[i] = 0.0;
            } else {
                const double t = (x[i] - lower_[i]) / (-direction[i]);
                if (t >= 0.0 && t < T)
                    T = t;
            }
        } else if (direction[i] > 0.0) {
            if (upper_[i] - x[i] < tol) {
                direction[i] = 0.0;
            } else {
                const double t = (upper_[i] - x[i]) / direction[i];
                if (t >= 0.0 && t < T)
                    T = t;
            }
        }
    }
    // The line starts at the clamped point: the steps below are taken from it.
    NmLineContext context{x, NmVector(), *this};
    fmin = f_(ctx_, x);

    bool blocked = true;
    for (int i = 0; i < dim_; ++i)
        if (std::fabs(direction[i]) > 2.0 * tol)
            blocked = false;
    if (blocked)
        return kNmLineBlocked;

    context.direction = direction;
    const NmFuncC1 g(&context, &NmLineContext::lineValue, &NmLineContext::lineSlope, 0.0, T);
    const double g0 = g.value(0.0);
    if (g.derivative(0.0) >= 0.0) {
        fmin = g0;
        return kNmLineNoDescent;
    }

    double t = T;
    const double gT = g.value(T);
    double gt = gT;
    fmin = gt;
    double previous = T;
    bool halved = false;
    // Halve until the value is no longer above g0, keeping the last step that was too long as the
    // right end. If g(8) and g(4) exceed g0 and g(2) does not, the bracket is [0, 4] with t = 2.
    // An excess within rounding noise counts as no descent.
    for (int step = 0; step < kNmRangeLoopLimit && gt > g0; ++step) {
        if (t < kNmMachineEpsilon || gt - g0 < (std::fabs(gt) + std::fabs(g0)) * 100.0 * kNmMachineEpsilon) {
            fmin = g0;
            return kNmLineNoDescent;
        }
        previous = t;
        t *= 0.5;
        gt = g.value(t);
        fmin = gt;
        halved = true;
    }
    // The box limit is the answer only while the value is still falling there; a function
    // that is lower at T than at 0 may have its minimum inside, which is refined below.
    if (!halved && gT < g0 && !(g.derivative(T) > 0.0)) {
        for (int i = 0; i < dim_; ++i)
            x[i] += T * direction[i];
        clampIntoBox(x, lower_, upper_, dim_);
        fmin = gT;
        return kNmLineToLimit;
    }
    // Without halving, m and b both equal T; this works because the slope bisection computes its
    // own m. It returns true whenever both callbacks are set, as they are here, so the result is
    // not tested.
    double a = 0.0, m = t, b = previous;
    g.NmFuncC1::refineMinimum(a, m, b, fmin, tol);
    for (int i = 0; i < dim_; ++i)
        x[i] += m * direction[i];
    clampIntoBox(x, lower_, upper_, dim_);
    return kNmLineInterior;
}

bool NmFuncNC1::minimizeConjugateGradient(NmVector& x, double& fmin, double tol) const
{
    if (!grad_ || !usable(x, nullptr) || !usableTolerance(tol))
        return false;
    clampIntoBox(x, lower_, upper_, dim_);
    double f0 = f_(ctx_, x);
    fmin = f0;

    auto steepest = [this](const NmVector& at, NmVector& g) {
        g = grad_(ctx_, at);
        if (g.size() < dim_)
            return false;
        g.negate();
        return true;
    };
    NmVector h;
    if (!steepest(x, h))
        return false;
    // s is the working copy handed to the line search, which may zero components at the bounds; d
    // keeps the full direction for the next combination.
    NmVector s(h), d(h);

    for (int search = 0; search < kNmNewtonIterationLimit; ++search) {
        const NmVector xOld(x);
        const int code = lineMinimize(x, s, fmin, tol);
        bool converged = true;
        // Each component must have moved far compared with the change in value: for tol = 1e-3 and
        // a move of 0.1 the value may change by at most 5e-5. A search without descent changes
        // neither x nor the value, so 0 >= 0 ends the loop here. NaN counts as not converged.
        for (int i = 0; i < dim_; ++i)
            if (!(tol * std::fabs(x[i] - xOld[i]) >= 2.0 * std::fabs(fmin - f0)))
                converged = false;
        if (converged)
            return true;
        if (code == kNmLineToLimit) {
            // The box was reached: restart along the steepest descent from there.
            f0 = f_(ctx_, x);
            if (!steepest(x, h))
                return false;
            s = h;
            d = h;
            continue;
        }
        if (code == kNmLineBlocked)
            return true;
        f0 = f_(ctx_, x);
        const NmVector g = grad_(ctx_, x);
        if (g.size() < dim_)
            return false;
        const double gg = h.dot(h);
        if (gg == 0.0)
            return true;
        // h still holds the negated previous gradient, so g + h is the change of the gradient. For
        // an old gradient (2, 0), a new one (0, 1) and d = (-2, 0), gamma is 1 / 4 and the next d
        // is (-0.5, -1).
        const double gamma = (g + h).dot(g) / gg;
        h = -g;
        d = h + gamma * d;
        s = d;
    }
    return false;
}
