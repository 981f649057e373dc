/*
 * Finds the angles that satisfy a trigonometric equation of second degree by choosing among three
 * routes according to which coefficients exceed the tolerance. Without quadratic terms a phase
 * shift gives the angles directly, and without linear terms the same formula is applied to the
 * doubled angle. Otherwise the roots of a quartic supply candidates, which are polished on the
 * equation itself and stripped of repeats; the closed forms skip that polish.
 */
#include "geometry/curves/numerics/NmTrigEquation.h"

#include "geometry/curves/numerics/NmConstants.h"
#include "geometry/curves/numerics/NmPolynomial.h"
#include "geometry/curves/numerics/NmSafeguardedNewton.h"

#include <cmath>

namespace {

constexpr double kNoiseFactor = 8.0;
// Polished angles closer than this (relative to a turn) are one solution.
constexpr double kSameAngle = 1e-9;

bool isSameAngle(double a, double b)
{
    const double turn = 2.0 * 3.14159265358979323846;
    double d = std::fmod(std::fabs(a - b), turn);
    // Folds the difference the short way round, so 0 and a hair under a full turn count as the
    // same angle.
    if (d > 0.5 * turn)
        d = turn - d;
    return d <= kSameAngle;
}

} // namespace

double angleFromCosSin(double co, double si)
{
    // The smaller of the two magnitudes goes to the inverse function, away from 1 where acos and
    // asin lose digits; the other argument only selects the branch. For co = -0.8, si = -0.6 the
    // result is a half-turn + 0.6435 = 3.7851.
    if (std::fabs(si) > std::fabs(co))
        return si >= 0.0 ? std::acos(co) : -std::acos(co);
    return co >= 0.0 ? std::asin(si) : kNmTrigHalfTurn - std::asin(si);
}

NmTrigEquation::NmTrigEquation(double cos2, double cosSin, double sin2, double cos1, double sin1, double constant,
                               double tolerance)
    : cos2_(cos2), cosSin_(cosSin), sin2_(sin2), cos1_(cos1), sin1_(sin1), constant_(constant), tolerance_(tolerance)
{
}

NmTrigEquation::NmTrigEquation(double cos1, double sin1, double constant, double tolerance)
    : NmTrigEquation(0.0, 0.0, 0.0, cos1, sin1, constant, tolerance)
{
}

void NmTrigEquation::evaluate(double x, double& value, double& slope) const
{
    const double co = std::cos(x);
    const double si = std::sin(x);
    value = cosSin_ * co * si + cos2_ * co * co + sin2_ * si * si + cos1_ * co + sin1_ * si + constant_;
    slope = 2.0 * (sin2_ - cos2_) * co * si + cosSin_ * co * co - cosSin_ * si * si + sin1_ * co - cos1_ * si;
}

bool NmTrigEquation::polishAngle(double& x) const
{
    // Sines and cosines stay within 1, so this sum bounds the terms at every angle and the noise
    // level need not depend on t.
    const double magnitude = std::fabs(cos2_) + std::fabs(cosSin_) + std::fabs(sin2_) + std::fabs(cos1_) +
                             std::fabs(sin1_) + std::fabs(constant_);
    return nmPolishSafeguarded(
        [&](double t) {
            NmNewtonSample s;
            evaluate(t, s.value, s.slope);
            s.noise = kNoiseFactor * kNmMachineEpsilon * magnitude;
            return s;
        },
        x);
}

// D cos x + E sin x + K = 0.
void NmTrigEquation::solveLinear(NmVector& angles) const
{
    angles.resize(0);
    const double t = tolerance_;
    const double rho = std::sqrt(cos1_ * cos1_ + sin1_ * sin1_);
    // Without a varying term there is no isolated solution (K = 0 holds everywhere or nowhere).
    if (!(rho > t) || rho == 0.0)
        return;
    // Dividing by rho turns the equation into cos(x - phi) = -k. For 3 cos x + 4 sin x - 2.5 = 0,
    // rho is 5, k is -0.5 and phi is 0.9273, giving phi plus and minus 1.0472.
    const double k = constant_ / rho;
    if (std::fabs(k) > t + 1.0)
        return;
    const double phi = angleFromCosSin(cos1_ / rho, sin1_ / rho);
    // Within the tolerance of 1 the two solutions merge, and acos is not asked for a value just
    // outside its domain.
    if (std::fabs(k) > 1.0 - t) {
        angles.resize(1);
        angles[0] = k < 0.0 ? phi : phi + kNmTrigHalfTurn;
        return;
    }
    const double a = std::acos(-k);
    angles.resize(2);
    angles[0] = phi + a;
    angles[1] = phi - a;
}

void NmTrigEquation::solve(NmVector& angles) const
{
    angles.resize(0);
    const double c[7] = {cos2_, cosSin_, sin2_, cos1_, sin1_, constant_, tolerance_};
    for (double v : c) {
        if (!std::isfinite(v))
            return;
    }
    const double A = cos2_, B = cosSin_, G = sin2_, D = cos1_, E = sin1_, K = constant_, t = tolerance_;

    if (t >= std::fabs(A) && t >= std::fabs(B) && t >= std::fabs(G)) {
        solveLinear(angles);
        return;
    }
    if (t > std::fabs(D) && t > std::fabs(E)) {
        NmVector doubled;
        // Twice the equation, rewritten with cos 2x and sin 2x. Each doubled angle stands for two
        // angles half a turn apart: cos^2 x = 0.25 gives 2x = 2.0944, hence x = 1.0472 and 4.1888.
        NmTrigEquation(A - G, B, A + G + 2.0 * K, t).solveLinear(doubled);
        const int n = doubled.size();
        angles.resize(2 * n);
        for (int i = 0; i < n; ++i) {
            angles[i] = 0.5 * doubled[i];
            angles[n + i] = 0.5 * doubled[i] + kNmTrigHalfTurn;
        }
        return;
    }

    // u = tan(x / 2); x = pi is lost by the substitution unless tested on its own.
    NmVector candidates(5);
    int count = 0;
    // This sum is both F(pi) and the leading coefficient of the quartic: as it vanishes, a root in
    // u runs off to infinity.
    if (t > std::fabs(A - D + K))
        candidates[count++] = kNmTrigHalfTurn;
    NmPolynomial quartic(4);
    quartic[0] = A + D + K;
    quartic[1] = 2.0 * E + 2.0 * B;
    quartic[2] = 4.0 * G - 2.0 * A + 2.0 * K;
    quartic[3] = 2.0 * E - 2.0 * B;
    quartic[4] = A - D + K;
    quartic.trim(t);
    NmVector roots;
    quartic.findRealRoots(roots);
    for (int i = 0; i < roots.size() && count < candidates.size(); ++i)
        candidates[count++] = 2.0 * std::atan(roots[i]);

    angles.resize(count);
    int kept = 0;
    for (int i = 0; i < count; ++i) {
        double x = candidates[i];
        if (!polishAngle(x))
            continue;
        bool known = false;
        for (int j = 0; j < kept && !known; ++j)
            known = isSameAngle(angles[j], x);
        if (!known)
            angles[kept++] = x;
    }
    // The accepted angles were packed at the front, so the tail is cut without the zero fill that
    // resize would do.
    angles.resizeKeep(kept);
}

void NmTrigEquation::solveCosSin(NmVector& cosines, NmVector& sines) const
{
    NmVector angles;
    solve(angles);
    cosines = angles.map([](double x) { return std::cos(x); });
    sines = angles.map([](double x) { return std::sin(x); });
}
