// Newton polish of one root with a bracket safeguard, shared by the polynomial and the
// trigonometric solvers. The callback gives the value, the slope and the rounding noise of
// the value at x; the polish ends when the value sinks into that noise, when Newton stops
// moving, or when a bracket found on the way has shrunk to a few ulps. Once the iterates have
// straddled the root, a Newton step that leaves the bracket or shrinks it too slowly is
// replaced by bisection, so a multiple root (where Newton crawls or overshoots) still
// converges. Bounded by the shared Newton iteration limit.
#pragma once

#include "geometry/curves/numerics/NmConstants.h"

#include <cmath>

struct NmNewtonSample {
    double value = 0.0;
    double slope = 0.0;
    // Magnitude below which the value is indistinguishable from rounding.
    double noise = 0.0;
};

template <class Eval>
bool nmPolishSafeguarded(Eval eval, double& x)
{
    if (!std::isfinite(x))
        return false;
    bool bracketed = false;
    double lo = 0.0, hi = 0.0, valueAtLo = 0.0;
    double previousX = 0.0, previousValue = 0.0;
    bool hasPrevious = false;
    for (int step = 0; step < kNmNewtonIterationLimit; ++step) {
        const NmNewtonSample s = eval(x);
        if (!std::isfinite(s.value))
            return false;
        if (std::fabs(s.value) <= s.noise)
            return true;
        if (hasPrevious && x == previousX)
            return true;

        if (!bracketed && hasPrevious && s.value * previousValue < 0.0) {
            bracketed = true;
            lo = std::fmin(x, previousX);
            hi = std::fmax(x, previousX);
            valueAtLo = lo == x ? s.value : previousValue;
        } else if (bracketed) {
            if ((s.value < 0.0) == (valueAtLo < 0.0)) {
                lo = x;
                valueAtLo = s.value;
            } else {
                hi = x;
            }
        }
        if (bracketed && hi - lo <= 4.0 * kNmMachineEpsilon * std::fmax(std::fabs(lo), std::fabs(hi))) {
            x = 0.5 * (lo + hi);
            return true;
        }

        double next = s.slope != 0.0 ? x - s.value / s.slope : NAN;
        if (bracketed) {
            const bool inside = std::isfinite(next) && next > lo && next < hi;
            // Newton that does not at least halve the value is crawling towards a multiple root.
            const bool slow = hasPrevious && std::fabs(s.value) > 0.5 * std::fabs(previousValue);
            if (!inside || slow)
                next = 0.5 * (lo + hi);
        } else if (!std::isfinite(next)) {
            return false;
        }
        previousX = x;
        previousValue = s.value;
        hasPrevious = true;
        x = next;
    }
    return false;
}
