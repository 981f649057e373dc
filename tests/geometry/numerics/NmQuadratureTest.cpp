#include "NmFuncTestSupport.h"

#include "geometry/curves/numerics/NmQuadrature.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

const double kPi = 3.14159265358979323846;

struct Integral {
    bool ok = false;
    double result = 0.0;
    double error = -1.0;
    double failAt = 0.0;
    int evaluations = 0;
};

Integral integrate(std::function<double(double)> f, double a, double b, double tol)
{
    CountedFunction c{std::move(f), {}};
    Integral r;
    r.ok = NmFunc::integrate(c.func(a, b), a, b, r.result, tol, r.error, r.failAt);
    r.evaluations = c.values;
    return r;
}

TEST(NmQuadrature, MatchesClosedForms)
{
    struct Case {
        const char* name;
        std::function<double(double)> f;
        double a, b, tol, expected, accuracy;
    };
    const Case cases[] = {
        {"sin 0..pi", [](double x) { return std::sin(x); }, 0.0, kPi, 1e-12, 2.0, 1e-12},
        {"sqrt 0..1", [](double x) { return std::sqrt(x); }, 0.0, 1.0, 1e-8, 2.0 / 3.0, 1e-9},
        {"exp 0..1", [](double x) { return std::exp(x); }, 0.0, 1.0, 1e-12, std::exp(1.0) - 1.0, 1e-12},
        {"1/(1+x^2)", [](double x) { return 1.0 / (1.0 + x * x); }, 0.0, 1.0, 1e-12, kPi / 4, 1e-12},
        {"ellipse quarter",
         [](double x) { return std::sqrt(4.0 * std::sin(x) * std::sin(x) + std::cos(x) * std::cos(x)); }, 0.0, kPi / 2,
         1e-12, 9.688448220547676 / 4, 1e-11},
        {"log 1..e", [](double x) { return std::log(x); }, 1.0, std::exp(1.0), 1e-12, 1.0, 1e-12},
        {"reversed sin", [](double x) { return std::sin(x); }, kPi, 0.0, 1e-12, -2.0, 1e-12},
        {"empty", [](double x) { return std::exp(x); }, 0.5, 0.5, 1e-12, 0.0, 0.0},
        // An integral whose true value is zero: cancellation must not refine to the limit.
        {"sin 0..2pi", [](double x) { return std::sin(x); }, 0.0, 2 * kPi, 1e-10, 0.0, 1e-12},
        {"odd cubic", [](double x) { return x * x * x - x; }, -2.0, 2.0, 1e-12, 0.0, 1e-12},
    };
    for (const Case& k : cases) {
        const Integral r = integrate(k.f, k.a, k.b, k.tol);
        EXPECT_TRUE(r.ok) << k.name;
        EXPECT_NEAR(r.result, k.expected, k.accuracy) << k.name;
        if (!r.ok)
            continue;
        EXPECT_GE(r.error, std::fabs(r.result) * 2.220446049250313e-16) << k.name;
        // The reported error estimate covers the true error (with a margin for rounding).
        EXPECT_LE(std::fabs(r.result - k.expected), 10.0 * r.error + 1e-15) << k.name;
        EXPECT_LT(r.evaluations, 3000) << k.name;
    }
}

TEST(NmQuadrature, PolynomialsUpToDegreeSevenNeedNoRefinementBelowTheFirstLevel)
{
    // The whole interval is split once (8 + 2 * 8 evaluations); its halves agree with theirs.
    const Integral r = integrate([](double x) { return std::pow(x, 7) - 3 * x * x + 1; }, 0.0, 1.0, 1e-13);
    EXPECT_TRUE(r.ok);
    EXPECT_NEAR(r.result, 0.125, 1e-15);
    EXPECT_EQ(r.evaluations, 24);
    // A coarse tolerance still divides the whole interval once, as its error is unknown.
    const Integral coarse = integrate([](double x) { return x; }, 0.0, 2.0, 0.01);
    EXPECT_EQ(coarse.evaluations, 24);
    EXPECT_NEAR(coarse.result, 2.0, 1e-15);
}

TEST(NmQuadrature, JumpFailsAtTheDepthLimitWithoutOverflowAndNamesThePlace)
{
    // Refining towards the jump reaches the depth limit; under -fsanitize=undefined an
    // overflowing piece counter would abort here.
    const Integral r = integrate([](double x) { return x < 0.3 ? 1.0 : 2.0; }, 0.0, 1.0, 1e-12);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, -1.0); // not written on failure
    EXPECT_NEAR(r.failAt, 0.3, 1e-6);
    // Pieces after the failure are still integrated with their true width.
    EXPECT_NEAR(r.result, 0.3 + 1.4, 1e-6);
    EXPECT_LT(r.evaluations, 5000);
}

TEST(NmQuadrature, EvaluationBudgetBoundsTheCostOfManySingularities)
{
    // Nineteen square-root cusps: the budget of 2048 evaluations runs out, the depth limit
    // drops to 7 and a later cusp fails there; the cost stays at a few thousand evaluations.
    const Integral r = integrate([](double x) { return std::sqrt(std::fabs(std::sin(60.0 * x))); }, 0.0, 1.0, 1e-8);
    EXPECT_FALSE(r.ok);
    EXPECT_GT(r.evaluations, 2048);
    EXPECT_LT(r.evaluations, 10000);
    EXPECT_NEAR(r.result, 0.76073, 1e-2);
    EXPECT_GT(r.failAt, 0.0);
}

TEST(NmQuadrature, NonFiniteIntegrandsAndTolerancesFail)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Integral r = integrate([=](double) { return nan; }, 0.0, 1.0, 1e-10);
    EXPECT_FALSE(r.ok);
    const Integral pole = integrate([](double x) { return 1.0 / x; }, 0.0, 1.0, 1e-10);
    EXPECT_FALSE(pole.ok);
    EXPECT_LT(pole.evaluations, 10000);
    const Integral wide = integrate([](double) { return 1.0; }, -1e308, 1e308, 1e-10);
    EXPECT_FALSE(wide.ok);
    // A NaN tolerance asks for full refinement: the call ends with an accurate value.
    const Integral nanTol = integrate([](double x) { return x * x; }, 0.0, 1.0, nan);
    EXPECT_NEAR(nanTol.result, 1.0 / 3.0, 1e-14);
    EXPECT_LT(nanTol.evaluations, 10000);
}

} // namespace
