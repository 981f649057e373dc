/*
 * Exercises the knot vector alone, without a curve around it: finding the span that holds a
 * parameter, counting and dropping repeated knots, reversing, comparing and assigning. The
 * tolerance stored in each vector decides when two knots are the same, so several tests vary it.
 * Span lookup is checked first on hand-made vectors and then against a plain scan over random
 * ones. Empty and single-knot vectors and NaN appear as edge cases.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <cmath>
#include <random>
#include <vector>

#include "geometry/curves/spline/DnGeKnotVector.h"
#include "geometry/kernel/DnGeInterval.h"

namespace {

// Values are appended as given, without sorting, so the caller must list them in ascending order
// where that matters.
DnGeKnotVector knotsOf(std::initializer_list<double> values, double tol = gDnGeKnotTol)
{
    DnGeKnotVector k(tol);
    for (double v : values)
        k.append(v);
    return k;
}

std::vector<double> valuesOf(const DnGeArray<double>& a)
{
    std::vector<double> out;
    for (int i = 0; i < a.length(); ++i)
        out.push_back(a[i]);
    return out;
}

} // namespace

// Span i runs from knot i to knot i + 1. The order sets the lowest span that may answer, order -
// 1, so a parameter before a clamped quadratic's range gives span 2, not the empty span 0. A
// parameter past the end is likewise held at the last non-empty span, and a single knot gives span
// 0 with a range of no width.
TEST(KnotVector, FindSpanAnswersTheSpanAndWritesItsRange)
{
    struct Case {
        std::initializer_list<double> knots;
        int order;
        double t;
        int span;
        double lo, hi;
    };
    const Case cases[] = {
        {{0, 0, 1, 2, 2}, 2, 0.5, 1, 0, 1},
        // At the end of a clamped vector the last non-empty span answers, not the empty one.
        {{0, 0, 1, 2, 2}, 2, 2.0, 2, 1, 2},
        {{0, 1, 2, 3}, 1, 2.5, 2, 2, 3},
        {{0, 1, 2, 3}, 1, -1.0, 0, 0, 1},
        {{0, 1, 2, 3}, 1, 7.0, 2, 2, 3},
        {{0, 1, 2, 3}, 1, 1.0, 1, 1, 2},
        // Below the range of a clamped quadratic: its first span, not a repeated end knot.
        {{0, 0, 0, 1, 2, 3, 3, 3}, 3, -1.0, 2, 0, 1},
        {{0, 0, 0, 1, 2, 3, 3, 3}, 3, 3.0, 4, 2, 3},
        {{5}, 1, 9.0, 0, 5, 5},
    };
    for (const Case& c : cases) {
        const DnGeKnotVector k = knotsOf(c.knots);
        DnGeInterval span;
        EXPECT_EQ(k.findSpan(c.order, c.t, span), c.span) << "t " << c.t << " order " << c.order;
        EXPECT_EQ(span.impl()->lowerBound(), c.lo);
        EXPECT_EQ(span.impl()->upperBound(), c.hi);
    }
}

TEST(KnotVector, FindSpanOfOrderOneAgreesWithALinearScan)
{
    // The fixed seed makes every run use the same vectors, so a failure can be repeated.
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> value(-10.0, 10.0);
    std::uniform_int_distribution<int> count(2, 40);
    for (int round = 0; round < 500; ++round) {
        std::vector<double> v(count(rng));
        for (double& x : v)
            x = value(rng);
        std::sort(v.begin(), v.end());
        DnGeKnotVector k;
        for (double x : v)
            k.append(x);
        // Stretching to between -12 and 12 makes some parameters fall outside the knots, which
        // tests the clamping.
        const double t = value(rng) * 1.2;
        int expected = 0;
        // Below the first knot the scan stays at 0, and above the last it stops at size - 2, the
        // same ends to which findSpan clamps.
        for (int i = 0; i + 1 < static_cast<int>(v.size()); ++i) {
            if (v[i] <= t)
                expected = i;
        }
        // Repeated knots: any span whose range holds t is right; the scan takes the last.
        const int got = k.findSpan(1, t);
        ASSERT_GE(got, 0);
        ASSERT_LE(got, static_cast<int>(v.size()) - 2);
        // Inside the range only the property matters, that the span holds t. Outside there is one
        // right answer, so the index is compared.
        if (t >= v.front() && t < v.back()) {
            EXPECT_LE(v[got], t);
            EXPECT_LT(t, v[got + 1]);
        } else {
            EXPECT_EQ(got, expected);
        }
    }
}

TEST(KnotVector, FindSpanOfAnEmptyVectorAnswersMinusOneAndNaNEnds)
{
    DnGeKnotVector empty;
    DnGeInterval span;
    // The interval is set beforehand to show that an empty vector leaves it untouched.
    span.set(4, 5);
    EXPECT_EQ(empty.findSpan(1, 0.0, span), -1);
    EXPECT_EQ(span.impl()->lowerBound(), 4.0);
    const DnGeKnotVector k = knotsOf({0, 1, 2, 3});
    // Comparisons with NaN are false, so no particular span is right; the search must still finish
    // with a valid index.
    const int got = k.findSpan(1, std::nan(""));
    EXPECT_GE(got, 0);
    EXPECT_LE(got, 2);
}

// The multiplicity includes the knot itself, and an index out of range gives 0.
TEST(KnotVector, MultiplicityCountsKnotsStrictlyWithinTheTolerance)
{
    const DnGeKnotVector k = knotsOf({0, 0, 0, 1});
    EXPECT_EQ(k.multiplicity(1), 3);
    EXPECT_EQ(k.multiplicity(3), 1);
    EXPECT_EQ(k.multiplicity(-1), 0);
    EXPECT_EQ(k.multiplicity(4), 0);
    // The distance must be less than the tolerance, so with a tolerance of 0 a knot does not even
    // match itself and each count is 0.
    const DnGeKnotVector exact = knotsOf({0, 0, 0, 1}, 0.0);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(exact.multiplicity(i), 0);
    EXPECT_EQ(knotsOf({2}).multiplicity(0), 1);
    // A knot 2e-9 away is not the same knot; 5e-10 away it is.
    EXPECT_EQ(knotsOf({1, 1 + 2e-9}).multiplicity(0), 1);
    EXPECT_EQ(knotsOf({1, 1 + 5e-10}).multiplicity(0), 2);
}

// The same output array is used throughout, so each call has to replace what the last one left,
// down to emptying it for an empty vector.
TEST(KnotVector, DistinctKnotsDropRepeats)
{
    DnGeArray<double> out;
    knotsOf({0, 0, 0.5, 1, 1}).getDistinctKnots(out);
    EXPECT_EQ(valuesOf(out), (std::vector<double>{0, 0.5, 1}));
    knotsOf({3}).getDistinctKnots(out);
    EXPECT_EQ(valuesOf(out), (std::vector<double>{3}));
    DnGeKnotVector().getDistinctKnots(out);
    EXPECT_TRUE(out.isEmpty());
}

// Each knot becomes first + last - knot, in the opposite order: for 0, 1, 3 the middle one becomes
// 3 - 1 = 2.
TEST(KnotVector, ReverseMirrorsWithinTheRange)
{
    DnGeKnotVector k = knotsOf({0, 1, 3});
    k.reverse();
    EXPECT_EQ(valuesOf(k.values()), (std::vector<double>{0, 2, 3}));
    // Adding and subtracting 0.1 and 0.7 can round, so the ends are compared exactly: they must
    // not drift.
    DnGeKnotVector awkward = knotsOf({0.1, 0.25, 0.7});
    awkward.reverse();
    EXPECT_EQ(awkward.first(), 0.1);
    EXPECT_EQ(awkward.last(), 0.7);
    DnGeKnotVector one = knotsOf({4});
    one.reverse();
    EXPECT_EQ(valuesOf(one.values()), (std::vector<double>{4}));
    DnGeKnotVector empty;
    empty.reverse();
    EXPECT_TRUE(empty.isEmpty());
}

TEST(KnotVector, EqualityUsesThisVectorsTolerance)
{
    const DnGeKnotVector a = knotsOf({0, 1, 2});
    EXPECT_TRUE(a.isEqualTo(knotsOf({0, 1 + 5e-10, 2})));
    EXPECT_FALSE(a.isEqualTo(knotsOf({0, 1 + 5e-9, 2})));
    EXPECT_FALSE(a.isEqualTo(knotsOf({0, 1})));
    EXPECT_TRUE(DnGeKnotVector().isEqualTo(DnGeKnotVector()));
    // A NaN knot must make the vectors differ, although a test for a distance above the tolerance
    // would be false for it.
    EXPECT_FALSE(a.isEqualTo(knotsOf({0, std::nan(""), 2})));
}

// A plain array carries no tolerance, so the old one stays. Assigning another knot vector brings
// its tolerance along.
TEST(KnotVector, AssignmentFromAnArrayKeepsTheTolerance)
{
    DnGeKnotVector k(0.5);
    DnGeArray<double> values;
    values.append(1);
    values.append(2);
    k = values;
    EXPECT_EQ(k.tolerance(), 0.5);
    EXPECT_EQ(valuesOf(k.values()), (std::vector<double>{1, 2}));
    DnGeKnotVector copy;
    copy = k;
    EXPECT_EQ(copy.tolerance(), 0.5);
    const DnGeKnotVector constructed(k);
    EXPECT_TRUE(constructed.isEqualTo(k));
}

TEST(KnotVector, ReverseArrayReversesPointsInPlace)
{
    DnGeArray<DnGePoint3d> points;
    for (int i = 0; i < 5; ++i)
        points.append(DnGePoint3d(i, 0, 0));
    DnGeKnotVector::reverseArray(points);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(points[i].x, 4 - i);
}
