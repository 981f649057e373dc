/*
 * Checks the small numeric containers: how storage switches between an inline buffer and the heap,
 * when a resize keeps or clears values, that copies are independent, and how operands of different
 * lengths combine. Vectors of one to four values sit inline, so the lengths used lie on both sides
 * of that limit. The cases share no state and can run in any order.
 */
#include "geometry/curves/numerics/NmIntVector.h"
#include "geometry/curves/numerics/NmMatrix.h"
#include "geometry/curves/numerics/NmVector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

NmVector vec(std::vector<double> v) { return NmVector(static_cast<int>(v.size()), v.data()); }

TEST(NmVector, StorageMovesBetweenInlineAndHeapAndKeepsValues)
{
    NmVector v = vec({1, 2, 3, 4});
    EXPECT_TRUE(v.isInline());
    v.resizeKeep(5);
    EXPECT_FALSE(v.isInline());
    ASSERT_EQ(v.size(), 5);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(v[i], i + 1.0);
    v[4] = 5.0;
    v.resizeKeep(3);
    EXPECT_TRUE(v.isInline());
    ASSERT_EQ(v.size(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(v[i], i + 1.0);
    v.resizeKeep(12);
    EXPECT_EQ(v[2], 3.0);
    v.resizeKeep(0);
    EXPECT_EQ(v.size(), 0);
    EXPECT_EQ(v.data(), nullptr);
}

TEST(NmVector, ResizeZeroesAtEveryLength)
{
    for (int n : {0, 1, 3, 4, 5, 9}) {
        // Filled with 7 and then resized to the length it already has: even then the values must
        // be cleared, unlike with resizeKeep.
        NmVector v(n, 7.0);
        v.resize(n);
        ASSERT_EQ(v.size(), n);
        for (int i = 0; i < n; ++i)
            EXPECT_EQ(v[i], 0.0) << n;
        // Length 0 has no storage at all, so it does not count as inline.
        EXPECT_EQ(v.isInline(), n >= 1 && n <= 4);
    }
    NmVector negative(-3);
    EXPECT_EQ(negative.size(), 0);
    EXPECT_EQ(negative.data(), nullptr);
}

TEST(NmVector, CopiesAreIndependentForInlineAndHeapStorage)
{
    // Length 3 is stored inline and 7 on the heap, so both copy paths are taken.
    for (int n : {3, 7}) {
        NmVector a(n, 1.0);
        NmVector b(a);
        b[0] = 9.0;
        EXPECT_EQ(a[0], 1.0);
        NmVector c;
        c = a;
        c[n - 1] = -1.0;
        EXPECT_EQ(a[n - 1], 1.0);
        EXPECT_EQ(c.isInline(), n <= 4);
        if (n <= 4) {
            EXPECT_NE(c.data(), a.data());
        }
        c = c; // self-assignment keeps the values
        EXPECT_EQ(c[0], 1.0);
        NmVector moved(std::move(c));
        EXPECT_EQ(moved.size(), n);
        EXPECT_EQ(moved[n - 1], -1.0);
    }
}

TEST(NmVector, ArithmeticFollowsTheLeftOperandLength)
{
    const NmVector a = vec({1, 2});
    const NmVector b = vec({3, 4, 5});
    // 1 * 3 + 2 * 4 = 11; the 5 has no partner in a and is left out.
    EXPECT_EQ(a.dot(b), 11.0);
    EXPECT_EQ(NmVector().dot(b), 0.0);
    const NmVector s = a + b;
    ASSERT_EQ(s.size(), 2);
    EXPECT_EQ(s[1], 6.0);
    const NmVector d = a - b;
    EXPECT_EQ(d[0], -2.0);
    const NmVector scaled = 2.0 * b;
    EXPECT_EQ(scaled[2], 10.0);
    NmVector c = b;
    c /= 2.0;
    // {3, 4, 5} / 2 is {1.5, 2, 2.5}, and the subtraction leaves 1 in all three places.
    c -= vec({0.5, 1, 1.5});
    EXPECT_EQ(c[0], 1.0);
    EXPECT_EQ(c[2], 1.0);
    EXPECT_EQ(vec({-3, 2}).maxAbs(), 3.0);
    EXPECT_EQ(NmVector().maxAbs(), 0.0);
    EXPECT_EQ(vec({1, 4}).map([](double x) { return std::sqrt(x); })[1], 2.0);
    NmVector e = vec({1, 2, 3, 4, 5, 6});
    e.apply([](double x) { return x * x; });
    EXPECT_EQ(e[5], 36.0);
}

TEST(NmVector, NegateIsATrueSignFlip)
{
    NmVector v = vec({0.0, 1.5});
    v.negate();
    // -0.0 == 0.0 holds, so the flip shows in the sign bit alone; computing 0 - x would give +0.0
    // here. The second negation below turns -0.0 back into +0.0.
    EXPECT_TRUE(std::signbit(v[0]));
    EXPECT_EQ(v[1], -1.5);
    const NmVector w = -v;
    EXPECT_FALSE(std::signbit(w[0]));
}

TEST(NmVector, AllAtLeast)
{
    struct Case {
        std::vector<double> values;
        double bound;
        bool expected;
    };
    // The bound itself passes and there is no tolerance, so -1e-300 fails against 0. An empty
    // vector passes, and the last case puts the failing value at the very end.
    const Case cases[] = {
        {{0.0, 1.0}, 0.0, true},
        {{-1e-300}, 0.0, false},
        {{}, 5.0, true},
        {{2, 3, 4, 5, 6, 1.99}, 2.0, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(vec(c.values).allAtLeast(c.bound), c.expected);
}

TEST(NmMatrix, ProductsAndColumns)
{
    NmMatrix m(2, 3);
    double k = 1.0;
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 3; ++j)
            m(i, j) = k++;
    // m holds {1, 2, 3} and {4, 5, 6}: this product is 1 - 4, 2 - 5, 3 - 6, and the column product
    // below is 1 - 3 and 4 - 6.
    const NmVector row = vec({1, -1}) * m;
    ASSERT_EQ(row.size(), 3);
    EXPECT_EQ(row[0], -3.0);
    EXPECT_EQ(row[2], -3.0);
    const NmVector col = m * vec({1, 0, -1});
    ASSERT_EQ(col.size(), 2);
    EXPECT_EQ(col[0], -2.0);
    EXPECT_EQ(col[1], -2.0);
    EXPECT_EQ(m.getColumn(2)[1], 6.0);
    EXPECT_EQ(m.getRow(1)[0], 4.0);
    NmVector out;
    m.getColumn(1, out);
    EXPECT_EQ(out[1], 5.0);

    m.setColumn(0, vec({9}));    // too short: unchanged
    m.setColumn(3, vec({9, 9})); // outside: unchanged
    EXPECT_EQ(m(0, 0), 1.0);
    m.setColumn(0, vec({9, 8}));
    EXPECT_EQ(m(1, 0), 8.0);

    NmMatrix copy(m);
    copy(0, 0) = -1.0;
    EXPECT_EQ(m(0, 0), 9.0);
    copy = m;
    EXPECT_EQ(copy(0, 0), 9.0);
    // The shape does not change here, yet the values are cleared, so a resize also serves as a
    // reset.
    m.resize(2, 3);
    EXPECT_EQ(m(1, 2), 0.0);
    m.resize(0, 4);
    EXPECT_EQ(m.rows(), 0);
    EXPECT_EQ(NmMatrix(3).cols(), 3);
}

TEST(NmIntVector, ResizeAndFill)
{
    NmIntVector v(3, 7);
    EXPECT_EQ(v[2], 7);
    v.resize(3);
    EXPECT_EQ(v[1], 0);
    v.resize(6);
    v.fill(-1);
    EXPECT_EQ(v[5], -1);
    NmIntVector copy(v);
    copy[0] = 4;
    EXPECT_EQ(v[0], -1);
    EXPECT_EQ(NmIntVector().size(), 0);
}

} // namespace
