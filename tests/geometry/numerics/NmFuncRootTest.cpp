/*
 * Checks root finding on an interval, first with a value callback alone and then with value and
 * slope callbacks. Each test wraps lambdas in a CountedFunction, builds an NmFunc or NmFuncC1 from
 * it, and compares the result with a closed-form root, a bound on the evaluation count, or both.
 * The function object gets a raw pointer to the CountedFunction as its context, so the context
 * must outlive it. The counts add up over all searches made through one context.
 */
#include "NmFuncTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

const double kPi = 3.14159265358979323846;
const double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(NmFunc, ConstructorOrdersTheDomain)
{
    // The second initializer leaves df as an empty std::function, which would throw when called.
    // Such a context works with func, which passes no slope callback, but not with funcC1.
    CountedFunction c{[](double x) { return x; }, {}};
    const NmFunc f = c.func(2.0, 1.0);
    EXPECT_EQ(f.lower(), 1.0);
    EXPECT_EQ(f.upper(), 2.0);
}

TEST(NmFuncFindRoot, BracketingConvergesInValueOrWidth)
{
    CountedFunction c{[](double x) { return x - 0.3; }, {}};
    const NmFunc f = c.func(0.0, 1.0);
    double root = 0.0;
    ASSERT_TRUE(f.findRoot(root, 1e-10));
    // The slope is 1, so the value at the root equals its distance from 0.3 and the value
    // tolerance bounds the root error directly.
    EXPECT_LE(std::fabs(root - 0.3), 1e-10);
    // With no value tolerance the bracket width ends it.
    ASSERT_TRUE(f.findRoot(root, 0.0));
    EXPECT_NEAR(root, 0.3, 3e-13);
    // Both searches above share c, so this limit covers their evaluations together.
    EXPECT_LT(c.values, 400);
}

TEST(NmFuncFindRoot, SameSignAtBothEndsFailsAfterTwoEvaluations)
{
    CountedFunction c{[](double x) { return x * x + 1.0; }, {}};
    double root = 0.5;
    EXPECT_FALSE(c.func(-1.0, 2.0).findRoot(root, 1e-12));
    // The two evaluations are the ends, f(-1) = 2 and f(2) = 5. With equal signs there is no
    // bracket to narrow.
    EXPECT_EQ(c.values, 2);
}

TEST(NmFuncFindRoot, ZeroAtTheLeftEndStillEvaluatesATrialPoint)
{
    CountedFunction c{[](double x) { return x; }, {}};
    double root = -1.0;
    ASSERT_TRUE(c.func(0.0, 1.0).findRoot(root, 1e-12));
    // f(0) is exactly 0, yet the search goes on past the two ends and returns a point to the right
    // of 0.
    EXPECT_GT(c.values, 2);
    EXPECT_GT(root, 0.0);
}

TEST(NmFuncC1FindRoot, NewtonAndItsFallbacksFindClosedFormRoots)
{
    struct Case {
        const char* name;
        std::function<double(double)> f, df;
        double a, b, expected;
    };
    // The function changes sign between a and b in every row, so bracketing can always take over.
    // In the atan row the first Newton step from -10 has length about 1.48 * 122 = 181, far beyond
    // the end at 3.
    const Case cases[] = {
        // Slope 0 at the start: the flatness test hands over to bracketing at once.
        {"x^2-2", [](double x) { return x * x - 2.0; }, [](double x) { return 2.0 * x; }, 0.0, 2.0, std::sqrt(2.0)},
        {"cos", [](double x) { return std::cos(x); }, [](double x) { return -std::sin(x); }, 1.0, 2.0, kPi / 2},
        {"exp-2", [](double x) { return std::exp(x) - 2.0; }, [](double x) { return std::exp(x); }, 0.0, 3.0,
         std::log(2.0)},
        // Newton from a leaves the interval: bracketing takes over.
        {"atan", [](double x) { return std::atan(x - 1.0); }, [](double x) { return 1.0 / (1.0 + (x - 1) * (x - 1)); },
         -10.0, 3.0, 1.0},
    };
    for (const Case& k : cases) {
        CountedFunction c{k.f, k.df};
        const NmFuncC1 f = c.funcC1(k.a, k.b);
        double root = 0.0;
        ASSERT_TRUE(f.findRoot(root, 1e-12)) << k.name;
        // At these roots the slope is at least 1 in size, so a value within 1e-12 puts the root
        // within about 1e-12 of the exact one.
        EXPECT_NEAR(root, k.expected, 1e-11) << k.name;
    }
}

TEST(NmFuncC1FindRoot, ZeroToleranceAndNaNValuesStillEnd)
{
    CountedFunction c{[](double x) { return x - 0.25; }, [](double) { return 1.0; }};
    double root = 0.0;
    EXPECT_TRUE(c.funcC1(0.0, 1.0).findRoot(root, 0.0));
    EXPECT_NEAR(root, 0.25, 1e-12);

    CountedFunction bad{[](double) { return kNaN; }, [](double) { return kNaN; }};
    bad.funcC1(0.0, 1.0).findRoot(root, 1e-12);
    // Comparisons with NaN are false, so a loop that waits for a small value would not stop by
    // itself. The result of findRoot is left open here; the count shows that the search ended.
    EXPECT_LT(bad.values, 10000);
    double x = 0.5;
    EXPECT_FALSE(bad.funcC1(0.0, 1.0).newtonInRange(x, 0.0, 1.0, 1e-12));
}

TEST(NmFuncC1NewtonInRange, StaysInsideAndStopsAtABlockedEnd)
{
    CountedFunction c{[](double x) { return x * x - 2.0; }, [](double x) { return 2.0 * x; }};
    const NmFuncC1 f = c.funcC1(0.0, 4.0);
    double x = 3.0;
    // x is both the start and the result. From 3 the steps go to 3 - 7/6 = 1.833, then 1.462, and
    // on to the root.
    ASSERT_TRUE(f.newtonInRange(x, 0.0, 4.0, 1e-14));
    EXPECT_NEAR(x, std::sqrt(2.0), 1e-14);
    // The root lies left of the range: Newton is clamped to 2, then blocked there.
    x = 3.0;
    // The first step to 1.833 is clamped to 2. From there the next step, 2 - 2/4 = 1.5, points out
    // of the range again, so the call fails and leaves x exactly on the end.
    EXPECT_FALSE(f.newtonInRange(x, 2.0, 4.0, 1e-14));
    EXPECT_EQ(x, 2.0);
}

// Returns the roots in the order findAllRoots stored them. Nothing is sorted, so a comparison by
// index also checks that they come out ascending.
std::vector<double> allRoots(CountedFunction& c, double lo, double hi, int pieces)
{
    NmVector roots;
    c.funcC1(lo, hi).findAllRoots(pieces, roots, 1.0);
    return std::vector<double>(roots.data(), roots.data() + roots.size());
}

TEST(NmFuncC1FindAllRoots, MatchClosedForms)
{
    struct Case {
        const char* name;
        std::function<double(double)> f, df;
        double lo, hi;
        int pieces;
        std::vector<double> expected;
    };
    std::vector<double> sin50;
    // The last root inside the domain is 15 * pi / 50 = 0.942; the next, at 1.005, lies beyond 1.
    // With the root at 0 that makes 16.
    for (int k = 0; k <= 15; ++k)
        sin50.push_back(k * kPi / 50);
    const Case cases[] = {
        // The root 0 lies on the domain's end and is reported once.
        {"sin",
         [](double x) { return std::sin(x); },
         [](double x) { return std::cos(x); },
         0.0,
         10.0,
         18,
         {0.0, kPi, 2 * kPi, 3 * kPi}},
        {"cos",
         [](double x) { return std::cos(x); },
         [](double x) { return -std::sin(x); },
         0.0,
         10.0,
         18,
         {kPi / 2, 3 * kPi / 2, 5 * kPi / 2}},
        // Roots across piece boundaries.
        {"sin50x", [](double x) { return std::sin(50 * x); }, [](double x) { return 50 * std::cos(50 * x); }, 0.0, 1.0,
         18, sin50},
        // A root exactly at the midpoint of the single piece is reported once.
        {"midpoint", [](double x) { return x - 0.5; }, [](double) { return 1.0; }, 0.0, 1.0, 1, {0.5}},
        // A double root at the left end and a simple root inside the same piece.
        {"x^2(x-1)",
         [](double x) { return x * x * (x - 1); },
         [](double x) { return 3 * x * x - 2 * x; },
         0.0,
         1.5,
         1,
         {0.0, 1.0}},
        {"cubic",
         [](double x) { return (x - 1) * (x - 2) * (x - 3); },
         [](double x) { return 3 * x * x - 12 * x + 11; },
         0.0,
         4.0,
         5,
         {1.0, 2.0, 3.0}},
        {"none", [](double x) { return x * x + 1; }, [](double x) { return 2 * x; }, -3.0, 3.0, 7, {}},
    };
    for (const Case& k : cases) {
        CountedFunction c{k.f, k.df};
        const std::vector<double> roots = allRoots(c, k.lo, k.hi, k.pieces);
        // The sizes must agree before the loop indexes both vectors, so a mismatch ends the test
        // here.
        ASSERT_EQ(roots.size(), k.expected.size()) << k.name;
        for (size_t i = 0; i < roots.size(); ++i)
            EXPECT_NEAR(roots[i], k.expected[i], 1e-12) << k.name << " " << i;
    }
}

TEST(NmFuncC1FindAllRoots, DegenerateDomainsEnd)
{
    // Pieces far below the spacing of the doubles near the domain.
    CountedFunction tiny{[](double x) { return x - 1e6; }, [](double) { return 1.0; }};
    // A piece is 1e-9 / 1000 = 1e-12 wide, while doubles near 1e6 are about 1.2e-10 apart, so
    // neighbouring piece ends round to the same number. More than one report of the root is
    // accepted.
    std::vector<double> roots = allRoots(tiny, 1e6, 1e6 + 1e-9, 1000);
    ASSERT_FALSE(roots.empty());
    EXPECT_NEAR(roots[0], 1e6, 1e-9);

    CountedFunction point{[](double x) { return x - 2.0; }, [](double) { return 1.0; }};
    // All three pieces collapse to the point 2, which is itself a root and must be reported once.
    roots = allRoots(point, 2.0, 2.0, 3);
    EXPECT_EQ(roots.size(), 1u);

    // NaN values end the isolation at once instead of splitting to the full depth.
    CountedFunction nan{[](double) { return kNaN; }, [](double) { return kNaN; }};
    roots = allRoots(nan, 0.0, 1.0, 4);
    EXPECT_TRUE(roots.empty());
    // Allows three evaluations for each of the four pieces.
    EXPECT_LE(nan.values, 4 * 3);

    CountedFunction unbounded{[](double x) { return x; }, [](double) { return 1.0; }};
    // An infinite end gives no finite piece width; the search must return empty instead of
    // looping.
    roots = allRoots(unbounded, -std::numeric_limits<double>::infinity(), 1.0, 4);
    EXPECT_TRUE(roots.empty());
}

} // namespace
