// Minimisation operations of the one-dimensional function objects.
#include "geometry/curves/numerics/NmConstants.h"
#include "geometry/curves/numerics/NmFunc.h"

#include <cmath>

namespace {

bool strictlyInside(double m, double a, double b) { return m > a && m < b; }

} // namespace

bool NmFunc::findMinimum(double& a, double& m, double& b, double& fmin, double tol) const
{
    if (!f_)
        return false;
    const double fa = f_(ctx_, a);
    const double fb = f_(ctx_, b);
    if (!strictlyInside(m, a, b)) {
        if (fb - tol > fa)
            m = kNmGoldenShort * b + kNmGoldenLong * a;
        else if (fa > fb + tol)
            m = kNmGoldenShort * a + kNmGoldenLong * b;
        else
            m = (a + b) * 0.5;
    }
    const double fm = f_(ctx_, m);
    fmin = fm;
    if (fa - tol > fm && fb - tol > fm)
        return refineMinimum(a, m, b, fmin, tol);
    if (fb >= fa) {
        m = a;
        fmin = fa;
    } else {
        m = b;
        fmin = fb;
    }
    return true;
}

bool NmFunc::refineMinimum(double& a, double& m, double& b, double& fmin, double tol) const
{
    if (!f_)
        return false;
    double fa = f_(ctx_, a);
    double fb = f_(ctx_, b);
    if (!strictlyInside(m, a, b))
        m = (a + b) * 0.5;
    fmin = f_(ctx_, m);
    if (fmin >= fa || fmin >= fb) {
        if (fb < fa) {
            m = b;
            fmin = fb;
        } else {
            m = a;
            fmin = fa;
        }
        return true;
    }

    // Lengths of the last two moves of the trial point; see the golden fallback below.
    double lastMove = b - a;
    double moveBeforeLast = b - a;
    for (int step = 0; step < kNmMinimisationIterationLimit; ++step) {
        // Vertex of the parabola through the bracket and its best point, in offsets from a.
        const double p = m - a;
        const double q = b - a;
        const double numerator = (fmin - fa) * q * q - (fb - fa) * p * p;
        const double denominator = (fb - fa) * p - (fmin - fa) * q;
        const double x = a - 0.5 * numerator / denominator;
        double u;
        if (std::fabs(x - m) < 0.5 * std::fabs(moveBeforeLast)) {
            const double lowLimit = (a + m) * 0.5;
            const double highLimit = (m + b) * 0.5;
            u = x < lowLimit ? lowLimit : (x < highLimit ? x : highLimit);
            // A vertex on the best point itself (an exactly quadratic f) would shrink the
            // bracket onto m and stall; step a little off m towards the end still far above it.
            const double nudge = kNmSqrtEpsilon * (std::fabs(m) + (b - a));
            if (std::fabs(u - m) < nudge)
                u = fa - fmin > fb - fmin ? m - nudge : m + nudge;
        } else {
            // Parabolic steps that do not shrink (or a vertex at infinity or NaN, from collinear
            // points) would keep one end of the bracket fixed forever, and the bracket test
            // below could never pass: a golden step into the larger segment moves that end.
            u = b - m > m - a ? m + kNmGoldenShort * (b - m) : m - kNmGoldenShort * (m - a);
        }
        moveBeforeLast = lastMove;
        lastMove = u - m;
        double fu = f_(ctx_, u);
        if (!(fu < fmin)) {
            if (m > u) {
                a = u;
                fa = fu;
            } else {
                b = u;
                fb = fu;
            }
            u = (u + m) * 0.5;
            fu = f_(ctx_, u);
            if (!(fu < fmin)) {
                // The shrunk bracket may already meet the test; without this check a bracket
                // that only shrinks would run out of iterations and report failure.
                if (fb - fmin < tol && fa - fmin < tol)
                    return true;
                continue;
            }
        }
        if (m > u) {
            b = m;
            fb = fmin;
        } else {
            a = m;
            fa = fmin;
        }
        m = u;
        fmin = fu;
        if (fb - fmin < tol && fa - fmin < tol)
            return true;
    }
    return false;
}

bool NmFuncC1::findMinimum(double& a, double& m, double& b, double& fmin, double tol) const
{
    if (!f_ || !df_)
        return NmFunc::findMinimum(a, m, b, fmin, tol);
    const double fa = f_(ctx_, a);
    const double fb = f_(ctx_, b);
    if (!strictlyInside(m, a, b)) {
        if (fb - tol > fa)
            m = kNmGoldenShort * b + kNmGoldenLong * a;
        else if (fa - tol > fb)
            m = kNmGoldenShort * a + kNmGoldenLong * b;
        else
            m = (a + b) * 0.5;
    }
    const double fm = f_(ctx_, m);
    fmin = fm;
    if (fa - tol > fm && fb - tol > fm)
        return refineMinimum(a, m, b, fmin, tol);

    if (fm > fa - tol && fm > fb - tol) {
        if (fb >= fa) {
            m = a;
            fmin = fa;
        } else {
            m = b;
            fmin = fb;
        }
        return true;
    }

    auto zeroSmall = [tol](double slope) { return std::fabs(slope) < tol ? 0.0 : slope; };
    const double da = zeroSmall(df_(ctx_, a));
    const double db = zeroSmall(df_(ctx_, b));
    const double dm = zeroSmall(df_(ctx_, m));

    if (fm + tol > fa && fb + tol > fm) {
        // m improves on b only.
        if (dm >= 0.0 && da >= 0.0) {
            m = a;
            fmin = fa;
            return true;
        }
        if (dm >= 0.0 && da < 0.0) {
            b = m;
            return refineMinimum(a, m, b, fmin, tol);
        }
        const double oldA = a;
        if (!refineMinimum(a, m, b, fmin, tol))
            return false;
        if (fmin > fa) {
            m = oldA;
            fmin = fa;
        }
        return true;
    }
    // m improves on a only.
    if (dm <= 0.0 && db <= 0.0) {
        m = b;
        fmin = fb;
        return true;
    }
    if (dm <= 0.0 && db > 0.0) {
        a = m;
        return refineMinimum(a, m, b, fmin, tol);
    }
    const double oldB = b;
    if (!refineMinimum(a, m, b, fmin, tol))
        return false;
    if (fmin > fb) {
        m = oldB;
        fmin = fb;
    }
    return true;
}

bool NmFuncC1::refineMinimum(double& a, double& m, double& b, double& fmin, double tol) const
{
    if (!f_ || !df_)
        return NmFunc::refineMinimum(a, m, b, fmin, tol);
    double da = df_(ctx_, a);
    double db = df_(ctx_, b);
    const double slopeTol = std::fmax(-da, db) * tol;
    for (int step = 0; step < kNmMinimisationIterationLimit; ++step) {
        if (db - tol > -da)
            m = kNmGoldenShort * b + kNmGoldenLong * a;
        else if (-da > db + tol)
            m = kNmGoldenShort * a + kNmGoldenLong * b;
        else
            m = (a + b) * 0.5;
        const double dm = df_(ctx_, m);
        if (std::fabs(dm) < slopeTol || b - a < tol)
            break;
        if (dm * da > 0.0) {
            a = m;
            da = dm;
        } else {
            b = m;
            db = dm;
        }
    }
    fmin = f_(ctx_, m);
    return true;
}

bool NmFuncC1::findMinimum(double& m, double& fmin, double tol) const
{
    double a = lo_;
    double b = hi_;
    return findMinimum(a, m, b, fmin, tol);
}
