/*
 * Checks one-dimensional minimisation on a bracket a, b with a start point m, both from values
 * alone and with slopes. Each test wraps a lambda in a CountedFunction, which also counts the
 * calls, runs a minimiser and compares m and fmin with a known minimum. The bracket arguments are
 * read and written, so they have to be set again before every run.
 */
#include "NmFuncTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

const double kPi = 3.14159265358979323846;

TEST(NmFuncFindMinimum, StartPointOutsideTheBracketGoesToTheGoldenPointNearerTheLowerEnd)
{
    // Record the first interior evaluation: it is the chosen start point.
    double firstInterior = -1.0;
    // The strict comparisons skip the evaluations at the two ends, and the negative marker keeps
    // the first interior x only.
    CountedFunction c{[&](double x) {
                          if (x > 0.0 && x < 1.0 && firstInterior < 0.0)
                              firstInterior = x;
                          return (x - 0.25) * (x - 0.25);
                      },
                      {}};
    const NmFunc f = c.func(0.0, 1.0);
    // With m = 5 outside [0, 1], the search starts from a + 0.381966 * (b - a) instead.
    double a = 0.0, m = 5.0, b = 1.0, fmin = 0.0;
    ASSERT_TRUE(f.findMinimum(a, m, b, fmin, 1e-14));
    EXPECT_DOUBLE_EQ(firstInterior, 0.381966);
    EXPECT_NEAR(m, 0.25, 1e-6);
    EXPECT_LT(fmin, 1e-12);
}

TEST(NmFuncFindMinimum, MonotoneFunctionsAnswerTheBetterEnd)
{
    struct Case {
        double slope;
        double expectedM;
    };
    // With slope 2 the lower end wins with 2 * -1 + 1 = -1, and with slope -3 the upper end with
    // -3 * 2 + 1 = -5. The checks are exact because the end itself is reported, not a point close
    // to it.
    const Case cases[] = {{2.0, -1.0}, {-3.0, 2.0}, {0.0, -1.0}}; // equal ends report a
    for (const Case& k : cases) {
        CountedFunction c{[&](double x) { return k.slope * x + 1.0; }, {}};
        double a = -1.0, m = 0.0, b = 2.0, fmin = 0.0;
        ASSERT_TRUE(c.func(-1.0, 2.0).findMinimum(a, m, b, fmin, 1e-12));
        EXPECT_EQ(m, k.expectedM);
        EXPECT_EQ(fmin, k.slope * k.expectedM + 1.0);
    }
}

TEST(NmFuncRefineMinimum, NoInteriorImprovementReportsTheBetterEndWithoutIterating)
{
    CountedFunction c{[](double x) { return x; }, {}};
    double a = 0.0, m = 0.5, b = 1.0, fmin = 9.0;
    ASSERT_TRUE(c.func(0.0, 1.0).refineMinimum(a, m, b, fmin, 1e-12));
    EXPECT_EQ(m, 0.0);
    EXPECT_EQ(fmin, 0.0);
    // Three evaluations are the two ends and m. As f(0.5) is no better than f(0), there is no
    // interior minimum to refine and the search stops there.
    EXPECT_EQ(c.values, 3);
}

TEST(NmFuncMinimisers, MatchClosedFormMinima)
{
    struct Case {
        const char* name;
        std::function<double(double)> f, df;
        double lo, hi, xMin, fMin;
    };
    const Case cases[] = {
        {"parabola", [](double x) { return (x - 0.3) * (x - 0.3) + 2.0; }, [](double x) { return 2 * (x - 0.3); }, 0.0,
         1.0, 0.3, 2.0},
        {"cos", [](double x) { return std::cos(x); }, [](double x) { return -std::sin(x); }, 2.0, 4.5, kPi, -1.0},
        {"x+1/x", [](double x) { return x + 1.0 / x; }, [](double x) { return 1.0 - 1.0 / (x * x); }, 0.2, 5.0, 1.0,
         2.0},
        {"quartic", [](double x) { return std::pow(x - 1.5, 4) - 1.0; },
         [](double x) { return 4 * std::pow(x - 1.5, 3); }, 0.0, 2.0, 1.5, -1.0},
        // Asymmetric: parabolic steps alone keep the far end of the bracket fixed.
        {"exp-2x", [](double x) { return std::exp(x) - 2 * x; }, [](double x) { return std::exp(x) - 2; }, -1.0, 3.0,
         std::log(2.0), 2.0 - 2.0 * std::log(2.0)},
    };
    for (const Case& k : cases) {
        CountedFunction c{k.f, k.df};
        // Without derivatives: parabolic steps on a bracket.
        double a = k.lo, m = -1e9, b = k.hi, fmin = 0.0;
        // The start of -1e9 lies outside each bracket, so the minimiser has to choose its own.
        ASSERT_TRUE(c.func(k.lo, k.hi).findMinimum(a, m, b, fmin, 1e-13)) << k.name;
        EXPECT_NEAR(fmin, k.fMin, 1e-9) << k.name;
        // Only the quartic's name begins with q. It is so flat at its minimum that an error of
        // 0.02 in x changes the value by just 1.6e-7, so the position is held to a looser bound
        // than the value.
        EXPECT_NEAR(m, k.xMin, k.name[0] == 'q' ? 2e-2 : 1e-5) << k.name;
        // With derivatives: slope bisection over the object's domain.
        double m1 = 0.0, fmin1 = 0.0;
        // This overload takes no bracket and searches the whole domain given to funcC1.
        ASSERT_TRUE(c.funcC1(k.lo, k.hi).findMinimum(m1, fmin1, 1e-12)) << k.name;
        EXPECT_NEAR(m1, k.xMin, k.name[0] == 'q' ? 1e-3 : 1e-8) << k.name;
        EXPECT_NEAR(fmin1, k.fMin, 1e-9) << k.name;
    }
}

TEST(NmFuncC1Minimisers, MinimumAtAnEndUsesTheSlopes)
{
    // f falls towards b, and the start point improves on a only: b is the minimum.
    CountedFunction falling{[](double x) { return -x * x; }, [](double x) { return -2 * x; }};
    double m = 0.0, fmin = 0.0;
    // The slope is 0 at the lower end, which is a maximum, and -2 at the upper end. Still falling
    // at b means the end is the answer, and it is reported exactly.
    ASSERT_TRUE(falling.funcC1(0.0, 1.0).findMinimum(m, fmin, 1e-10));
    EXPECT_EQ(m, 1.0);
    EXPECT_EQ(fmin, -1.0);
    // A minimum inside, close to the upper end.
    CountedFunction nearEnd{[](double x) { return (x - 0.9) * (x - 0.9); }, [](double x) { return 2 * (x - 0.9); }};
    ASSERT_TRUE(nearEnd.funcC1(0.0, 1.0).findMinimum(m, fmin, 1e-12));
    EXPECT_NEAR(m, 0.9, 1e-8);
}

TEST(NmFuncC1RefineMinimum, KeepsTheMinimumInsideTheShrinkingBracket)
{
    for (double tol : {1e-6, 0.0}) { // with tol 0 all 44 iterations run out
        CountedFunction c{[](double x) { return (x - 0.3) * (x - 0.3); }, [](double x) { return 2 * (x - 0.3); }};
        double a = 0.0, m = 0.5, b = 1.0, fmin = -1.0;
        ASSERT_TRUE(c.funcC1(0.0, 1.0).refineMinimum(a, m, b, fmin, tol));
        EXPECT_LE(a, 0.3);
        EXPECT_GE(b, 0.3);
        // fmin must be the value at the returned m, not at some earlier trial point.
        EXPECT_EQ(fmin, (m - 0.3) * (m - 0.3));
        EXPECT_NEAR(m, 0.3, 1e-6);
        // At most two slopes before the loop and one in each of the 44 iterations.
        EXPECT_LE(c.slopes, 2 + 44);
    }
}

TEST(NmFuncMinimisers, NaNValuesEndWithinTheIterationLimit)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    CountedFunction c{[=](double) { return nan; }, [=](double) { return nan; }};
    double a = 0.0, m = 0.5, b = 1.0, fmin = 0.0;
    // Comparisons with NaN are false, so a convergence test may never succeed and the iteration
    // limit has to end the search. The results are not checked because no minimum exists.
    c.func(0.0, 1.0).findMinimum(a, m, b, fmin, 1e-12);
    a = 0.0;
    m = 0.5;
    b = 1.0;
    c.funcC1(0.0, 1.0).findMinimum(a, m, b, fmin, 1e-12);
    // The counters add up over both searches, so the limit covers the two together.
    EXPECT_LT(c.values + c.slopes, 400);
}

} // namespace
