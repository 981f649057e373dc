/*
 * Turns a rough parameter pair into one where two curve pieces, or a curve and a segment, agree in
 * position. Each Newton pass evaluates both partners as jets, tests for convergence, gets a
 * correction from newtonStep and clamps the pair to its ranges; a parameter that has hit both of
 * its ends hands over to minimizeDistance. That minimiser reaches the same pair through an untyped
 * context pointer. Evaluation moves the caller's points-on-curve, so one pair must not be refined
 * by two threads at once.
 */
#include "geometry/curves/intersection/DnGeParamRefinement.h"

#include <cmath>

#include "geometry/curves/intersection/DnGeIntersectionConstants.h"
#include "geometry/curves/numerics/NmFuncN.h"
#include "geometry/curves/numerics/NmLinearAlgebra.h"
#include "geometry/curves/numerics/NmMatrix.h"
#include "geometry/kernel/DnGeImpPointOnCurve3d.h"

namespace {

void bounds(const DnGeRefinePair& pair, double& lo1, double& hi1, double& lo2, double& hi2)
{
    pair.interval1.getBounds(lo1, hi1);
    if (pair.isSegment) {
        lo2 = 0.0;
        hi2 = 1.0;
    } else {
        pair.interval2.getBounds(lo2, hi2);
    }
}

// For n = 2 the third coordinate is dropped; in a planar working frame it is the same for both
// partners.
NmVector firstCoordinates(const DnGeVector3d& v, int n)
{
    NmVector r(n);
    for (int i = 0; i < n; ++i)
        r[i] = v[i];
    return r;
}

// Fills the jet of a curve at t: the derivatives from the highest order down, then the point.
void fillCurveJet(DnGeImpPointOnCurve3d& poc, double t, int order, int n, NmVector* jet)
{
    // The point-on-curve stays at t afterwards. The jet needs room for order + 1 vectors.
    poc.setParameter(t);
    for (int k = order; k >= 1; --k)
        jet[k] = firstCoordinates(poc.deriv(k), n);
    const DnGePoint3d p = poc.point();
    jet[0] = firstCoordinates(DnGeVector3d(p.x, p.y, p.z), n);
}

void fillSegmentJet(const DnGeRefinePair& pair, double t, int order, NmVector* jet)
{
    const NmVector d = pair.B - pair.A;
    jet[0] = pair.A + t * d;
    jet[1] = d;
    if (order >= 2)
        jet[2] = NmVector(pair.n, 0.0);
}

// Second-order convergence asks the tangents to be parallel as well: curve 2's first
// derivative must be curve 1's scaled by their speed ratio, coordinate by coordinate, within
// the tolerance (relative to the larger speed).
bool tangentsParallel(const NmVector& d1, const NmVector& d2, double tol)
{
    // A vanishing or NaN derivative of curve 1 has no direction to compare with and counts as not
    // parallel.
    const double dd = d1.dot(d1);
    if (!(dd > 0.0))
        return false;
    // For d1 = (2, 0) and d2 = (4, 0.001) the ratio is 2 and the largest deviation 0.001, allowed
    // up to 4 * tol. Opposite directions give a negative ratio and pass as well.
    const double r = d1.dot(d2) / dd;
    double worst = 0.0;
    for (int i = 0; i < d1.size(); ++i)
        worst = std::fmax(worst, std::fabs(d2[i] - r * d1[i]));
    const double scale = std::fmax(1.0, std::fmax(d1.maxAbs(), d2.maxAbs()));
    return worst <= tol * scale;
}

} // namespace

void newtonStep(int order, const NmVector* P, const NmVector* Q, NmVector& delta)
{
    const int n = P[0].size();
    if (order <= 1) {
        NmMatrix a(n, 2);
        NmVector b(n);
        for (int i = 0; i < n; ++i) {
            // Each row asks P + P' ds = Q + Q' dt in one coordinate. With P = (0, 0), P' = (1, 0),
            // Q = (3, -2), Q' = (0, 1) the step is ds = 3, dt = 2, and both partners reach (3, 0).
            a(i, 0) = P[1][i];
            a(i, 1) = -Q[1][i];
            b[i] = Q[0][i] - P[0][i];
        }
        solveLeastSquares(a, b, kDnGeRefineSolveTol);
        delta = b;
        // The solver leaves the two unknowns at the front of b, which has n entries.
        delta.resizeKeep(2);
        return;
    }
    const double dd = P[1].dot(P[1]);
    // The speed ratio below divides by this value. A zero step makes newtonRefine stop and judge
    // the distance as it stands.
    if (dd < kDnGeRefineSingularSpeedSq) {
        delta = NmVector(2, 0.0);
        return;
    }
    const double r = P[1].dot(Q[1]) / dd;
    NmMatrix a(2 * n, 2);
    NmVector b(2 * n);
    for (int i = 0; i < n; ++i) {
        // The first n rows match positions and the next n match curve 2's tangent with r times
        // curve 1's. The first unknown is ds / r, which is why its columns carry an extra factor r
        // and the result is multiplied by r at the end.
        a(i, 0) = r * P[1][i];
        a(i, 1) = -Q[1][i];
        b[i] = Q[0][i] - P[0][i];
        a(n + i, 0) = r * r * P[2][i];
        a(n + i, 1) = -Q[2][i];
        b[n + i] = Q[1][i] - r * P[1][i];
    }
    solveLeastSquares(a, b, kDnGeRefineSolveTol);
    b.resizeKeep(2);
    delta = NmVector(2);
    delta[0] = r * b[0];
    delta[1] = b[1];
}

bool newtonRefine(const DnGeRefinePair& pair, int order, NmVector& x, double tol)
{
    if (pair.curve1 == nullptr || (!pair.isSegment && pair.curve2 == nullptr) || x.size() != 2)
        return false;
    if (!(tol > 0.0))
        return false;
    double lo1, hi1, lo2, hi2;
    bounds(pair, lo1, hi1, lo2, hi2);
    // The negated form also turns away a NaN start.
    if (!(lo1 <= x[0] && x[0] <= hi1 && lo2 <= x[1] && x[1] <= hi2))
        return false;
    const int n = pair.n;
    NmVector jet1[3], jet2[3];
    // These flags are not reset between iterations: they record which ends have been hit since the
    // start.
    bool sAtLo = false, sAtHi = false, tAtLo = false, tAtHi = false;
    for (int iter = 0; iter < kDnGeRefineIterationLimit; ++iter) {
        const double s = x[0], t = x[1];
        fillCurveJet(*pair.curve1, s, order, n, jet1);
        if (pair.isSegment)
            fillSegmentJet(pair, t, order, jet2);
        else
            fillCurveJet(*pair.curve2, t, order, n, jet2);
        const double m = std::fmax(jet1[1].maxAbs(), jet2[1].maxAbs());
        const double dist = (jet1[0] - jet2[0]).maxAbs();
        if (!std::isfinite(dist) || !std::isfinite(m))
            return false;
        if (dist < tol) {
            // Order 1 needs position only. Order 2 also wants parallel tangents, unless both
            // derivatives are below tol and their directions carry no information.
            if (order == 1 || m < tol)
                return true;
            if (tangentsParallel(jet1[1], jet2[1], tol))
                return true;
        }
        NmVector delta;
        newtonStep(order, jet1, jet2, delta);
        // Dividing by the larger derivative turns a share of the point tolerance into a parameter
        // step. Smaller steps, and NaN ones, become exactly 0.
        const double zero = tol * kDnGeRefineZeroStepShare / m;
        for (int i = 0; i < 2; ++i) {
            if (!(std::fabs(delta[i]) >= zero))
                delta[i] = 0.0;
        }
        const double d0 = delta[0], d1 = delta[1];
        // No further step can improve the pair, so a distance up to twice the tolerance is
        // accepted here.
        if (d0 == 0.0 && d1 == 0.0)
            return dist < 2.0 * tol;
        // Exact equality works because clamping assigns the bound itself. A parameter that is out
        // has a nonzero step, so the ratios below do not divide by zero.
        const bool tOut = (t == lo2 && d1 < 0.0) || (t == hi2 && d1 > 0.0);
        const bool sOut = (s == lo1 && d0 < 0.0) || (s == hi1 && d0 > 0.0);
        if (sOut && tOut)
            return false;
        // One parameter pushing outward may still slide along its bound while the other moves, but
        // not when that other step is comparatively small.
        if (sOut && std::fabs(d1 / d0) < kDnGeRefineOutwardRatio)
            return false;
        if (tOut && std::fabs(d0 / d1) < kDnGeRefineOutwardRatio)
            return false;
        x += delta;
        if (x[0] < lo1) {
            x[0] = lo1;
            sAtLo = true;
        }
        if (x[0] > hi1) {
            x[0] = hi1;
            sAtHi = true;
        }
        if (x[1] < lo2) {
            x[1] = lo2;
            tAtLo = true;
        }
        if (x[1] > hi2) {
            x[1] = hi2;
            tAtHi = true;
        }
        // A parameter clamped at both ends is bouncing across its range, and more Newton steps
        // would not settle it.
        if ((sAtLo && sAtHi) || (tAtLo && tAtHi))
            return minimizeDistance(pair, x, tol);
    }
    return false;
}

bool refineParamsFirstOrder(const DnGeRefinePair& pair, NmVector& x, double tol)
{
    return newtonRefine(pair, 1, x, tol);
}

bool refineParams(const DnGeRefinePair& pair, NmVector& x, double tol)
{
    if (!newtonRefine(pair, 1, x, tol))
        return false;
    // At a plain crossing the tangents are not parallel, so a failed second pass is normal and
    // must not disturb the first-order answer in x.
    NmVector second = x;
    if (newtonRefine(pair, 2, second, tol))
        x = second;
    return true;
}

namespace {

void pointsAt(const DnGeRefinePair& pair, const NmVector& x, NmVector& p1, NmVector& d1, NmVector& p2, NmVector& d2)
{
    NmVector jet1[3], jet2[3];
    fillCurveJet(*pair.curve1, x[0], 1, pair.n, jet1);
    if (pair.isSegment)
        fillSegmentJet(pair, x[1], 1, jet2);
    else
        fillCurveJet(*pair.curve2, x[1], 1, pair.n, jet2);
    p1 = jet1[0];
    d1 = jet1[1];
    p2 = jet2[0];
    d2 = jet2[1];
}

} // namespace

double squaredDistance(void* context, const NmVector& x)
{
    const auto& pair = *static_cast<const DnGeRefinePair*>(context);
    NmVector p1, d1, p2, d2;
    pointsAt(pair, x, p1, d1, p2, d2);
    const NmVector d = p1 - p2;
    return d.dot(d);
}

NmVector squaredDistanceGradient(void* context, const NmVector& x)
{
    const auto& pair = *static_cast<const DnGeRefinePair*>(context);
    NmVector p1, d1, p2, d2;
    pointsAt(pair, x, p1, d1, p2, d2);
    const NmVector d = p1 - p2;
    NmVector g(2);
    // The derivative of |p1 - p2| squared: for p1 - p2 = (3, 0) and d1 = (1, 0) it is 6, so
    // lowering s shortens the distance. The second entry is negative because p2 is subtracted.
    g[0] = 2.0 * d.dot(d1);
    g[1] = -2.0 * d.dot(d2);
    return g;
}

// With a segment partner the second parameter runs over the segment's [0, 1].
bool minimizeDistance(const DnGeRefinePair& pair, NmVector& x, double tol)
{
    if (pair.curve1 == nullptr || (!pair.isSegment && pair.curve2 == nullptr) || x.size() != 2)
        return false;
    double lo1, hi1, lo2, hi2;
    bounds(pair, lo1, hi1, lo2, hi2);
    NmVector lower(2), upper(2);
    lower[0] = lo1;
    lower[1] = lo2;
    upper[0] = hi1;
    upper[1] = hi2;
    // The cast only fits the context's type; both callbacks read the pair as const.
    NmFuncNC1 f(const_cast<DnGeRefinePair*>(&pair), 2, &squaredDistance, &squaredDistanceGradient, lower, upper);
    double fmin = 0.0;
    f.minimizeConjugateGradient(x, fmin, tol);
    // fmin is a squared distance, so its root is compared with tol; a non-finite minimum counts as
    // failure.
    return std::isfinite(fmin) && std::sqrt(fmin) < tol;
}
