/*
 * Checks evaluation, derivatives, deflation, trimming and real-root finding for polynomials stored
 * with the constant term first. The helpers build a polynomial from coefficients or from chosen
 * roots, and sort the roots found so that they can be compared by index. findRealRoots is expected
 * to report distinct roots, a multiple root once, and to leave an empty vector when there are none
 * or the input is not finite. polishRoot refines a start value in place and returns whether it
 * reached a root.
 */
#include "geometry/curves/numerics/NmPolynomial.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

// Coefficients constant term first.
NmPolynomial makePolynomial(const std::vector<double>& coefficients)
{
    // The degree is one less than the number of coefficients, so an empty list would give degree
    // -1, which evaluates as zero.
    NmPolynomial p(static_cast<int>(coefficients.size()) - 1);
    for (int i = 0; i < p.degree() + 1; ++i)
        p[i] = coefficients[i];
    return p;
}

// The monic polynomial with the given roots.
NmPolynomial fromRoots(const std::vector<double>& roots)
{
    // Multiplies by (x - r) for one root at a time: the shifted copy is the product with x, and r
    // times the old coefficients is subtracted. Roots 1 and 3 give {1}, then {-1, 1}, then {3, -4,
    // 1}.
    std::vector<double> c{1.0};
    for (double r : roots) {
        std::vector<double> next(c.size() + 1, 0.0);
        for (size_t i = 0; i < c.size(); ++i) {
            next[i + 1] += c[i];
            next[i] -= r * c[i];
        }
        c = next;
    }
    return makePolynomial(c);
}

std::vector<double> sortedRoots(const NmPolynomial& p)
{
    NmVector roots;
    p.findRealRoots(roots);
    std::vector<double> r(roots.data(), roots.data() + roots.size());
    // Sorted because the order in which findRealRoots stores its results is not assumed here.
    std::sort(r.begin(), r.end());
    return r;
}

TEST(NmPolynomial, EvaluationFormsAgree)
{
    // 2 - 3x + 0.5x^3
    const NmPolynomial p = makePolynomial({2.0, -3.0, 0.0, 0.5});
    for (double x : {-2.5, -1.0, 0.0, 0.75, 3.0}) {
        const double expected = 2.0 - 3.0 * x + 0.5 * x * x * x;
        double magnitude = 0.0;
        EXPECT_NEAR(p.evaluate(x), expected, 1e-13) << x;
        EXPECT_NEAR(p.evaluateSplit(x, magnitude), expected, 1e-13) << x;
        // The magnitude is the sum of the absolute terms, without cancellation. At x = -1 it is 2
        // + 3 + 0.5 = 5.5, while the value is 4.5.
        EXPECT_NEAR(magnitude, 2.0 + 3.0 * std::fabs(x) + 0.5 * std::fabs(x * x * x), 1e-13) << x;
        double value = 0.0, slope = 0.0;
        p.evaluateWithDerivative(x, value, slope);
        EXPECT_NEAR(value, expected, 1e-13) << x;
        EXPECT_NEAR(slope, -3.0 + 1.5 * x * x, 1e-13) << x;
        EXPECT_NEAR(p.derivativePolynomial().evaluate(x), slope, 1e-13) << x;
    }
    EXPECT_EQ(NmPolynomial(-1).evaluate(2.0), 0.0);
    EXPECT_EQ(NmPolynomial(-1).evaluateSplit(2.0), 0.0);
    const NmPolynomial constant = makePolynomial({4.0}).derivativePolynomial();
    // The derivative of a constant keeps degree 0 with a zero coefficient; it does not drop to
    // degree -1.
    EXPECT_EQ(constant.degree(), 0);
    EXPECT_EQ(constant[0], 0.0);
}

TEST(NmPolynomial, DeflationTrimAndBound)
{
    // (x - 2)(x^2 + 1) = x^3 - 2x^2 + x - 2
    const NmPolynomial p = makePolynomial({-2.0, 1.0, -2.0, 1.0});
    // Starts nonzero, so that a remainder of 0 proves the call wrote it.
    double remainder = 1.0;
    // Synthetic division by (x - 2) gives 1, then -2 + 2 = 0, then 1 + 0 = 1, and the remainder -2
    // + 2 = 0.
    const NmPolynomial q = p.deflate(2.0, remainder);
    EXPECT_EQ(remainder, 0.0);
    ASSERT_EQ(q.degree(), 2);
    EXPECT_EQ(q[0], 1.0);
    EXPECT_EQ(q[1], 0.0);
    EXPECT_EQ(q[2], 1.0);
    p.deflate(1.0, remainder);
    // The remainder of dividing by (x - 1) is p(1) = -2. Small integers are exact in doubles, so
    // equality holds without a tolerance.
    EXPECT_EQ(remainder, p.evaluate(1.0));

    // The roots are 2, i and -i, so the bound is as tight as it can be for this polynomial.
    EXPECT_DOUBLE_EQ(p.rootBound(), 2.0);
    NmPolynomial t = makePolynomial({1.0, 2.0, 1e-13, 1e-14});
    t.trim(1e-12);
    EXPECT_EQ(t.degree(), 1);
    // Trimming lowers the degree from 3 to 1 but keeps all four stored coefficients, so the size
    // of the storage does not tell the degree.
    EXPECT_EQ(t.coefficients().size(), 4);
    NmPolynomial zero = makePolynomial({0.0, 0.0, 0.0});
    zero.trim(1e-12);
    EXPECT_EQ(zero.degree(), 0);
}

TEST(NmPolynomialRoots, ClosedFormQuadraticKeepsItsOrder)
{
    NmVector roots;
    // Calls findRealRoots directly, because sorting would hide the order being tested. The later
    // calls reuse the vector and must replace the old roots.
    makePolynomial({2.0, -3.0, 1.0}).findRealRoots(roots);
    ASSERT_EQ(roots.size(), 2);
    EXPECT_DOUBLE_EQ(roots[0], 1.0);
    EXPECT_DOUBLE_EQ(roots[1], 2.0);
    makePolynomial({1.0, 0.0, 1.0}).findRealRoots(roots);
    EXPECT_EQ(roots.size(), 0);
    makePolynomial({1.0, -2.0, 1.0}).findRealRoots(roots);
    ASSERT_EQ(roots.size(), 1);
    EXPECT_DOUBLE_EQ(roots[0], 1.0);
}

TEST(NmPolynomialRoots, DistinctRealRootsOfTypicalPolynomials)
{
    // The tolerance belongs to the case because multiple roots are ill-conditioned. Rounding of
    // about 2e-16 can move a double root by its square root, about 1e-8, and a triple root by its
    // cube root, about 6e-6.
    struct Case {
        std::string name;
        NmPolynomial p;
        std::vector<double> expected;
        double tol;
    };
    // In the row with the leading coefficient 1e-13, the cubic term at x = 2 is 8e-13. It would
    // move the root by more than the tolerance of 1e-15, so the term has to be dropped.
    const Case cases[] = {
        {"three simple roots", makePolynomial({-6.0, 11.0, -6.0, 1.0}), {1.0, 2.0, 3.0}, 1e-12},
        {"double root reported once", fromRoots({1.0, 1.0, 3.0}), {1.0, 3.0}, 1e-7},
        {"cubic with one real root", makePolynomial({-1.0, 1.0, -1.0, 1.0}), {1.0}, 1e-12},
        {"negligible leading coefficient", makePolynomial({-2.0, 1.0, 0.0, 1e-13}), {2.0}, 1e-15},
        // Newton crawls into a triple root; the polish still gets to the rounding floor.
        {"triple root", fromRoots({1.5, 1.5, 1.5}), {1.5}, 1e-4},
        {"quartic", fromRoots({-3.0, 0.5, 1.0, 2.0}), {-3.0, 0.5, 1.0, 2.0}, 1e-11},
        {"quintic with a complex pair", makePolynomial({-4.0, 4.0, -5.0, 5.0, -1.0, 1.0}), {1.0}, 1e-12},
        {"no real root", makePolynomial({2.0, 0.0, 3.0, 0.0, 1.0}), {}, 0.0},
        {"degree one", makePolynomial({3.0, -1.5}), {2.0}, 0.0},
    };
    for (const Case& c : cases) {
        const std::vector<double> r = sortedRoots(c.p);
        ASSERT_EQ(r.size(), c.expected.size()) << c.name;
        for (size_t i = 0; i < r.size(); ++i)
            EXPECT_NEAR(r[i], c.expected[i], c.tol) << c.name << " root " << i;
    }
}

TEST(NmPolynomialRoots, ScalingTheCoefficientsKeepsTheRoots)
{
    const std::vector<std::vector<double>> polynomials = {
        {-6.0, 11.0, -6.0, 1.0}, {2.0, -3.0, 1.0}, {-1.0, 1.0, -1.0, 1.0}, {-6.0, -11.5, 8.5, 0.5, -1.0}};
    for (const auto& coefficients : polynomials) {
        const std::vector<double> reference = sortedRoots(makePolynomial(coefficients));
        ASSERT_FALSE(reference.empty());
        // A threshold on the coefficients that ignored their overall size would fail at 1e-12. The
        // negative factor also flips the sign of the leading coefficient.
        for (double scale : {1e-12, 1e12, -1e-12}) {
            std::vector<double> scaled = coefficients;
            for (double& c : scaled)
                c *= scale;
            const std::vector<double> r = sortedRoots(makePolynomial(scaled));
            ASSERT_EQ(r.size(), reference.size()) << "scale " << scale;
            for (size_t i = 0; i < r.size(); ++i)
                EXPECT_NEAR(r[i], reference[i], 1e-12) << "scale " << scale;
        }
    }
}

TEST(NmPolynomialRoots, RandomPolynomialsWithSeparatedRealRoots)
{
    std::mt19937 rng(25);
    std::uniform_real_distribution<double> u(-5.0, 5.0);
    for (int trial = 0; trial < 200; ++trial) {
        // Degrees cycle through 3 to 6, so all of them are above the quadratic case.
        const int degree = 3 + trial % 4;
        std::vector<double> roots;
        // Draws again until a candidate lies more than 0.2 from the roots kept so far. At most
        // five of them block 2 units of a range 10 wide, so the loop ends quickly.
        while (static_cast<int>(roots.size()) < degree) {
            const double r = u(rng);
            bool separated = true;
            for (double s : roots)
                separated = separated && std::fabs(r - s) > 0.2;
            if (separated)
                roots.push_back(r);
        }
        std::sort(roots.begin(), roots.end());
        const std::vector<double> found = sortedRoots(fromRoots(roots));
        ASSERT_EQ(found.size(), roots.size()) << "trial " << trial;
        for (size_t i = 0; i < roots.size(); ++i)
            EXPECT_NEAR(found[i], roots[i], 1e-9) << "trial " << trial;
    }
}

TEST(NmPolynomialRoots, NonFiniteCoefficientsGiveNoRoots)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    for (double bad : {nan, inf, -inf}) {
        // Filled beforehand, so a size of 0 shows that old contents are removed even when the
        // input is refused.
        NmVector roots(2, 7.0);
        makePolynomial({-6.0, 11.0, bad, 1.0}).findRealRoots(roots);
        EXPECT_EQ(roots.size(), 0);
        // Repeats the check at degree two, with the bad value in the constant term.
        makePolynomial({bad, 1.0, 1.0}).findRealRoots(roots);
        EXPECT_EQ(roots.size(), 0);
    }
    NmVector roots;
    // Neither the polynomial of degree -1 nor a constant reports roots, even though the former is
    // zero everywhere.
    NmPolynomial(-1).findRealRoots(roots);
    EXPECT_EQ(roots.size(), 0);
    makePolynomial({5.0}).findRealRoots(roots);
    EXPECT_EQ(roots.size(), 0);
}

TEST(NmPolynomialPolish, ConvergesOnMultipleRootsAndFailsAwayFromRoots)
{
    // Newton on a triple root approaches from one side; a start beyond an inflection
    // overshoots. Both must end at the root, not at the iterate after a sign change.
    const NmPolynomial triple = fromRoots({1.5, 1.5, 1.5});
    // On a triple root a Newton step removes just a third of the error, so from 2.5 the next
    // iterate is 1.5 + 2/3. The starts lie on both sides of the root and at very different
    // distances.
    for (double start : {1.4, 1.5009, 1.6, 2.5}) {
        double x = start;
        ASSERT_TRUE(triple.polishRoot(x)) << start;
        EXPECT_NEAR(x, 1.5, 1e-4) << start;
    }
    const NmPolynomial simple = makePolynomial({-6.0, 11.0, -6.0, 1.0});
    double x = 2.2;
    // The first step goes from 2.2 to about 1.98, crossing the root at 2; the polish must carry on
    // from there.
    ASSERT_TRUE(simple.polishRoot(x));
    EXPECT_NEAR(x, 2.0, 1e-14);
    // x^2 + 1 has no real root: the polish must say so.
    double y = 0.3;
    EXPECT_FALSE(makePolynomial({1.0, 0.0, 1.0}).polishRoot(y));
}

TEST(NmPolynomialRoots, FoundFromBothBoundsWhenTheRootIsUnique)
{
    // x^3 + x - 10 has the single real root 2; both bound searches reach it.
    const NmPolynomial p = makePolynomial({-10.0, 1.0, 0.0, 1.0});
    double lo = 0.0, hi = 0.0;
    // The derivative 3x^2 + 1 is positive everywhere, so the root is unique. lo and hi are outputs
    // here and then serve as the start values for polishing.
    EXPECT_EQ(p.rootsFromBounds(lo, hi), 3);
    // The accelerated search may stop past the sign change; polished, both are the root.
    ASSERT_TRUE(p.polishRoot(lo));
    ASSERT_TRUE(p.polishRoot(hi));
    EXPECT_NEAR(lo, 2.0, 1e-14);
    EXPECT_NEAR(hi, 2.0, 1e-14);
    const std::vector<double> r = sortedRoots(p);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_NEAR(r[0], 2.0, 1e-14);
}

} // namespace
