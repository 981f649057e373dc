#include "geometry/curves/numerics/NmTrigEquation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

const double kPi = 3.14159265358979323846;

// Angles reduced to [0, 2 pi) and sorted.
std::vector<double> reducedAngles(const NmTrigEquation& e)
{
    NmVector angles;
    e.solve(angles);
    std::vector<double> r;
    for (int i = 0; i < angles.size(); ++i) {
        double a = std::fmod(angles[i], 2.0 * kPi);
        if (a < 0.0)
            a += 2.0 * kPi;
        if (a > 2.0 * kPi - 1e-9)
            a -= 2.0 * kPi;
        r.push_back(a);
    }
    std::sort(r.begin(), r.end());
    return r;
}

TEST(NmTrigEquation, ClosedFormCasesKeepTheirOrder)
{
    struct Case {
        std::string name;
        NmTrigEquation e;
        std::vector<double> expected;
    };
    const double h = kNmTrigHalfTurn;
    const Case cases[] = {
        {"cos x = 0", NmTrigEquation(1.0, 0.0, 0.0, 1e-12), {kPi / 2, -kPi / 2}},
        {"cos x + 1 = 0 is tangent", NmTrigEquation(1.0, 0.0, 1.0, 1e-12), {h}},
        {"sin x = 0.5", NmTrigEquation(0.0, 1.0, -0.5, 1e-12), {kPi / 2 + std::acos(0.5), kPi / 2 - std::acos(0.5)}},
        {"cos^2 x - sin^2 x = 0",
         NmTrigEquation(1.0, 0.0, -1.0, 0.0, 0.0, 0.0, 1e-12),
         {kPi / 4, -kPi / 4, kPi / 4 + h, -kPi / 4 + h}},
    };
    for (const Case& c : cases) {
        NmVector angles;
        c.e.solve(angles);
        ASSERT_EQ(angles.size(), static_cast<int>(c.expected.size())) << c.name;
        // The closed forms add the solver's half turn, 2.07e-13 above pi.
        for (int i = 0; i < angles.size(); ++i)
            EXPECT_NEAR(angles[i], c.expected[i], 3e-13) << c.name << " " << i;
    }
    EXPECT_EQ(angleFromCosSin(-1.0, 0.0), 3.14159265359);
}

TEST(NmTrigEquation, GeneralCaseThroughTheHalfAngleQuartic)
{
    // 2 cos^2 x + sin x - 1 = 0: sin x = 1 (a tangent root, so only good to the square root of
    // the rounding) or sin x = -1/2.
    const std::vector<double> r = reducedAngles(NmTrigEquation(2.0, 0.0, 0.0, 0.0, 1.0, -1.0, 1e-12));
    const std::vector<double> expected = {kPi / 2, 7 * kPi / 6, 11 * kPi / 6};
    const double tol[] = {1e-7, 1e-12, 1e-12};
    ASSERT_EQ(r.size(), expected.size());
    for (size_t i = 0; i < r.size(); ++i)
        EXPECT_NEAR(r[i], expected[i], tol[i]) << i;
}

TEST(NmTrigEquation, HalfTurnComesFirstWhenTheQuarticLosesIt)
{
    // cos^2 x + sin x - 1 = 0 is sin x (1 - sin x) = 0: 0, pi and pi/2; pi is the root that
    // the substitution u = tan(x/2) cannot express.
    NmVector angles;
    NmTrigEquation(1.0, 0.0, 0.0, 0.0, 1.0, -1.0, 1e-12).solve(angles);
    ASSERT_EQ(angles.size(), 3);
    EXPECT_NEAR(angles[0], kPi, 1e-12);
    const std::vector<double> r = reducedAngles(NmTrigEquation(1.0, 0.0, 0.0, 0.0, 1.0, -1.0, 1e-12));
    EXPECT_NEAR(r[0], 0.0, 1e-12);
    EXPECT_NEAR(r[1], kPi / 2, 1e-7);
    EXPECT_NEAR(r[2], kPi, 1e-12);
}

TEST(NmTrigEquation, DoubleRootIsReportedOnce)
{
    // (sin x - 1)^2 + 0 cos^2 x: one tangent solution at pi/2 (a fourfold root of the quartic).
    const std::vector<double> r = reducedAngles(NmTrigEquation(0.0, 0.0, 1.0, 0.0, -2.0, 1.0, 1e-12));
    ASSERT_EQ(r.size(), 1u);
    EXPECT_NEAR(r[0], kPi / 2, 2e-3);
}

TEST(NmTrigEquation, DegenerateAndNonFiniteEquationsHaveNoSolution)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const NmTrigEquation cases[] = {
        NmTrigEquation(0.0, 0.0, 1.0, 1e-12), // constant only: no isolated solution
        NmTrigEquation(0.0, 0.0, 0.0, 1e-12), // zero everywhere: none isolated either
        NmTrigEquation(1.0, 0.0, 2.5, 1e-12), // |k| > 1
        NmTrigEquation(nan, 0.0, 0.0, 1e-12),
        NmTrigEquation(1.0, inf, 0.0, 1.0, 0.0, 0.0, 1e-12),
        NmTrigEquation(1.0, 0.0, 1.0, 0.0, 0.0, 5.0, 1e-12), // cos^2 + sin^2 + 5 > 0
    };
    for (const NmTrigEquation& e : cases) {
        NmVector angles(3, 1.0);
        e.solve(angles);
        EXPECT_EQ(angles.size(), 0);
    }
}

// Random equations: every solution satisfies the equation, and the solutions match the sign
// changes of F seen on a dense grid (random coefficients give simple roots).
TEST(NmTrigEquation, SolutionsMatchTheSignChangesOfRandomEquations)
{
    std::mt19937 rng(177);
    std::uniform_real_distribution<double> u(-2.0, 2.0);
    const int grid = 20000;
    for (int trial = 0; trial < 300; ++trial) {
        const NmTrigEquation e(u(rng), u(rng), u(rng), u(rng), u(rng), u(rng), 1e-12);
        std::vector<double> f(grid + 2);
        double slope = 0.0;
        for (int i = 0; i <= grid + 1; ++i)
            e.evaluate(2.0 * kPi * i / grid, f[i], slope);
        std::vector<double> crossings;
        bool nearlyTangent = false;
        for (int i = 1; i <= grid; ++i) {
            if ((f[i] < 0.0) != (f[i - 1] < 0.0))
                crossings.push_back(2.0 * kPi * i / grid);
            const bool sameSide = (f[i - 1] < 0.0) == (f[i] < 0.0) && (f[i] < 0.0) == (f[i + 1] < 0.0);
            const bool localMin = std::fabs(f[i]) <= std::fabs(f[i - 1]) && std::fabs(f[i]) <= std::fabs(f[i + 1]);
            nearlyTangent = nearlyTangent || (sameSide && localMin && std::fabs(f[i]) < 1e-3);
        }
        // A curve that nearly touches zero cannot be counted on a grid.
        if (nearlyTangent)
            continue;

        NmVector cosines, sines;
        e.solveCosSin(cosines, sines);
        ASSERT_EQ(cosines.size(), sines.size());
        const std::vector<double> r = reducedAngles(e);
        for (double x : r) {
            double value = 0.0;
            e.evaluate(x, value, slope);
            EXPECT_LT(std::fabs(value), 1e-12) << "trial " << trial << " x " << x;
        }
        for (int i = 0; i < cosines.size(); ++i)
            EXPECT_NEAR(cosines[i] * cosines[i] + sines[i] * sines[i], 1.0, 1e-15);
        EXPECT_EQ(r.size(), crossings.size()) << "trial " << trial;
    }
}

} // namespace
