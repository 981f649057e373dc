/*
 * Checks the symmetric eigen decomposition, the LU factorization and the linear solvers against
 * hand-worked cases and against Eigen. The free functions work in place: symmetricEigen replaces
 * the matrix by its eigenvectors, and the solvers replace the right-hand side by the solution,
 * whose length may differ. The comparisons with Eigen therefore keep the Eigen matrix as the
 * original and pass a fresh converted copy to each call. Random matrices come from generators with
 * fixed seeds, so a failing trial can be repeated.
 */
#include "geometry/curves/numerics/NmLinearAlgebra.h"

#include <eigen3/Eigen/Dense>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace {

// Copies entry by entry through (i, j), so the storage order of the two types does not matter.
// Eigen's index type is wider than int by default, hence the casts.
NmMatrix toNm(const Eigen::MatrixXd& m)
{
    NmMatrix r(static_cast<int>(m.rows()), static_cast<int>(m.cols()));
    for (int i = 0; i < m.rows(); ++i)
        for (int j = 0; j < m.cols(); ++j)
            r(i, j) = m(i, j);
    return r;
}

NmVector toNm(const Eigen::VectorXd& v)
{
    NmVector r(static_cast<int>(v.size()));
    for (int i = 0; i < v.size(); ++i)
        r[i] = v(i);
    return r;
}

Eigen::VectorXd toEigen(const NmVector& v)
{
    Eigen::VectorXd r(v.size());
    for (int i = 0; i < v.size(); ++i)
        r(i) = v[i];
    return r;
}

Eigen::MatrixXd toEigen(const NmMatrix& m)
{
    Eigen::MatrixXd r(m.rows(), m.cols());
    for (int i = 0; i < m.rows(); ++i)
        for (int j = 0; j < m.cols(); ++j)
            r(i, j) = m(i, j);
    return r;
}

// Draws the lower triangle and mirrors it, so the two halves are bitwise equal and no rounding
// asymmetry enters the test.
Eigen::MatrixXd randomSymmetric(std::mt19937& rng, int n)
{
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    Eigen::MatrixXd a(n, n);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j <= i; ++j)
            a(i, j) = a(j, i) = u(rng);
    return a;
}

// Checks an eigen decomposition of A against Eigen's: the sorted values agree to a tolerance
// relative to the norm, each column is a unit vector with a small residual, and the columns
// are orthonormal.
void expectEigenMatches(const Eigen::MatrixXd& A, const char* label)
{
    const int n = static_cast<int>(A.rows());
    // work holds the eigenvectors after the call; A stays untouched for the reference solution and
    // the residuals.
    NmMatrix work = toNm(A);
    NmVector values;
    ASSERT_TRUE(symmetricEigen(work, values)) << label;
    ASSERT_EQ(values.size(), n);
    const Eigen::MatrixXd V = toEigen(work);
    // The largest entry times n is an upper bound for the spectral norm: ((2, 1), (1, 2)) gives 4
    // against a true 3. For the zero matrix it is 0, so the eigenvalues and residuals must then be
    // exact.
    const double norm = A.cwiseAbs().maxCoeff() * n;

    Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> reference(A);
    // Eigen returns its eigenvalues in ascending order, while symmetricEigen need not. A copy is
    // sorted because values must keep its own order to stay paired with the columns of V.
    std::vector<double> mine(values.data(), values.data() + n);
    std::sort(mine.begin(), mine.end());
    for (int k = 0; k < n; ++k)
        EXPECT_NEAR(mine[k], reference.eigenvalues()(k), 1e-13 * norm) << label << " value " << k;
    for (int k = 0; k < n; ++k) {
        const Eigen::VectorXd v = V.col(k);
        EXPECT_NEAR(v.norm(), 1.0, 1e-13) << label;
        // The residual is tested instead of the vector itself, since an eigenvector is fixed only
        // up to sign, and for a repeated eigenvalue only up to a choice of basis.
        EXPECT_LE((A * v - values[k] * v).norm(), 1e-13 * norm) << label << " residual " << k;
    }
    EXPECT_LE((V.transpose() * V - Eigen::MatrixXd::Identity(n, n)).norm(), 1e-13 * n) << label;
}

TEST(SymmetricEigen, TwoByTwoGivesOneAndThree)
{
    NmMatrix a(2);
    a(0, 0) = 2;
    a(0, 1) = 1;
    a(1, 0) = 1;
    a(1, 1) = 2;
    NmVector values;
    ASSERT_TRUE(symmetricEigen(a, values));
    // Finds the slot that holds the eigenvalue 1, so the test does not depend on the order of the
    // results.
    const int one = std::fabs(values[0] - 1.0) < 1e-14 ? 0 : 1;
    EXPECT_NEAR(values[one], 1.0, 1e-14);
    EXPECT_NEAR(values[1 - one], 3.0, 1e-14);
    const double r = 1.0 / std::sqrt(2.0);
    EXPECT_NEAR(std::fabs(a(0, one)), r, 1e-14);
    // The eigenvector for 1 is (1, -1) / sqrt(2) and the one for 3 is (1, 1) / sqrt(2). The
    // product of the two components is -0.5 or 0.5 whichever sign the vector comes with.
    EXPECT_NEAR(a(0, one) * a(1, one), -0.5, 1e-14);
    EXPECT_NEAR(a(0, 1 - one) * a(1, 1 - one), 0.5, 1e-14);
}

TEST(SymmetricEigen, DiagonalMatrixKeepsItsOrderAndUnitColumns)
{
    // The off-diagonal entries are never set; the test relies on the constructor making them zero.
    NmMatrix a(3);
    a(0, 0) = 5;
    a(1, 1) = -2;
    a(2, 2) = 7;
    NmVector values;
    ASSERT_TRUE(symmetricEigen(a, values));
    // A diagonal matrix needs no rotation, so nothing is rounded and exact comparison is right.
    EXPECT_EQ(values[0], 5.0);
    EXPECT_EQ(values[1], -2.0);
    EXPECT_EQ(values[2], 7.0);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_EQ(a(i, j), i == j ? 1.0 : 0.0);
}

TEST(SymmetricEigen, MatchesEigenOnRandomMatrices)
{
    std::mt19937 rng(17);
    for (int n = 1; n <= 6; ++n)
        for (int trial = 0; trial < 20; ++trial)
            expectEigenMatches(randomSymmetric(rng, n), "random");
}

TEST(SymmetricEigen, MatchesEigenOnBadlyScaledMatrices)
{
    std::mt19937 rng(5);
    // Uniform scales far from 1 (tiny sample scatters deep in a subdivision, huge coordinates),
    // and a two-sided scaling D A D that spreads the entries over twelve orders of magnitude.
    for (double scale : {1e-14, 1e-150, 1e14, 1e150})
        for (int n : {2, 3, 4})
            for (int trial = 0; trial < 5; ++trial)
                expectEigenMatches(scale * randomSymmetric(rng, n), "uniform scale");
    for (int n : {3, 4, 5}) {
        // The factors run evenly in the exponent from 1e-6 to 1e6; for n = 3 they are 1e-6, 1 and
        // 1e6. The division by n - 1 needs n of at least 2.
        Eigen::VectorXd d(n);
        for (int i = 0; i < n; ++i)
            d(i) = std::pow(10.0, -6.0 + 12.0 * i / (n - 1));
        for (int trial = 0; trial < 5; ++trial) {
            const Eigen::MatrixXd a = d.asDiagonal() * randomSymmetric(rng, n) * d.asDiagonal();
            expectEigenMatches(a, "graded");
        }
    }
}

TEST(SymmetricEigen, RepeatedEigenvaluesAndRankDeficientScatter)
{
    // Q diag(2, 2, 5) Qᵀ, and the scatter of collinear points (rank one).
    std::mt19937 rng(3);
    // Only the orthogonal factor is used; the random matrix is just a source for it.
    Eigen::HouseholderQR<Eigen::MatrixXd> qr(randomSymmetric(rng, 3));
    const Eigen::MatrixXd Q = qr.householderQ();
    const Eigen::MatrixXd repeated = Q * Eigen::Vector3d(2, 2, 5).asDiagonal() * Q.transpose();
    expectEigenMatches(repeated, "repeated");
    Eigen::Vector3d dir(1, 2, 3);
    // The eigenvalues are 0, 0 and 1 + 4 + 9 = 14, so a repeated zero is covered too.
    expectEigenMatches(dir * dir.transpose(), "rank one");
    expectEigenMatches(Eigen::MatrixXd::Zero(3, 3), "zero");
}

TEST(SymmetricEigen, RefusesNonFiniteAndNonSquareInput)
{
    NmMatrix a(2);
    a(0, 0) = 1;
    a(1, 1) = std::numeric_limits<double>::quiet_NaN();
    NmVector values;
    EXPECT_FALSE(symmetricEigen(a, values));
    // The matrix already refused is used again; the infinite entry alone is enough to refuse it,
    // whatever the first call left in the others.
    a(1, 1) = std::numeric_limits<double>::infinity();
    EXPECT_FALSE(symmetricEigen(a, values));
    NmMatrix rect(2, 3);
    EXPECT_FALSE(symmetricEigen(rect, values));
}

TEST(SymmetricEigen, MemberFormLeavesTheMatrixUnchanged)
{
    NmMatrix a(2);
    a(0, 0) = 2;
    a(0, 1) = 1;
    a(1, 0) = 1;
    a(1, 1) = 2;
    NmVector values;
    NmMatrix vectors;
    ASSERT_TRUE(a.symmetricEigen(values, vectors));
    EXPECT_EQ(a(0, 1), 1.0);
    // The sum of the eigenvalues is the trace, 2 + 2, and it does not depend on their order.
    EXPECT_NEAR(values[0] + values[1], 4.0, 1e-14);
    EXPECT_EQ(vectors.rows(), 2);
}

TEST(LuDecompose, SwapsRowsForAZeroLeadingPivot)
{
    NmMatrix a(2);
    a(0, 1) = 1;
    a(1, 0) = 1;
    NmIntVector index;
    ASSERT_TRUE(luDecompose(a, index, 1e-12));
    // The entries record the row swapped in at each step, not a permutation: step 0 takes row 1,
    // and step 1 keeps row 1. A permutation would read 1, 0.
    EXPECT_EQ(index[0], 1);
    EXPECT_EQ(index[1], 1);
    NmVector b(2);
    b[0] = 3;
    b[1] = 4;
    // The system says x1 = 3 and x0 = 4, so the solution is the right-hand side with its entries
    // exchanged. luSolve needs both the factored matrix and the swap record.
    luSolve(a, index, b);
    EXPECT_EQ(b[0], 4.0);
    EXPECT_EQ(b[1], 3.0);
}

TEST(LuDecompose, FailsBelowThePivotTolerance)
{
    struct Case {
        double a11;
        double tol;
        bool expected;
    };
    // ((1, 1), (1, 1 + a11 - 1)): the second pivot is a11 - 1 + 1 - 1 = a11 - 1.
    const Case cases[] = {
        {1.0 + 1e-15, 1e-12, false}, // second pivot about 1e-15
        {1.0 + 1e-6, 1e-12, true},
        {1.0, 0.0, false}, // exact zero column: singular whatever the tolerance
        {1.0, -1.0, false},
    };
    // The first pivot is 1 and elimination subtracts row 0 from row 1, so a11 - 1 alone decides
    // each case.
    for (const Case& c : cases) {
        NmMatrix a(2);
        a(0, 0) = 1;
        a(0, 1) = 1;
        a(1, 0) = 1;
        a(1, 1) = c.a11;
        NmIntVector index;
        EXPECT_EQ(luDecompose(a, index, c.tol), c.expected) << c.a11 << " " << c.tol;
    }
    // An empty matrix counts as a failure, not as a system solved trivially.
    NmMatrix empty;
    NmIntVector index;
    EXPECT_FALSE(luDecompose(empty, index, 0.0));
    NmMatrix rect(2, 3);
    EXPECT_FALSE(luDecompose(rect, index, 0.0));
}

TEST(Solve, SquareSystemsMatchEigen)
{
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    for (int n = 1; n <= 6; ++n)
        for (int trial = 0; trial < 10; ++trial) {
            // Storing the expression in a MatrixXd draws the random entries once. Kept as an
            // unevaluated expression, it would call the generator again on each access.
            Eigen::MatrixXd A = Eigen::MatrixXd::NullaryExpr(n, n, [&]() { return u(rng); });
            // Badly scaled variants: rows spread over ten orders of magnitude.
            if (trial % 2) {
                // For n = 2 the rows are scaled by 1e-5 and 1e5. The max keeps n = 1 from
                // computing 0 / 0.
                for (int i = 0; i < n; ++i)
                    A.row(i) *= std::pow(10.0, -5.0 + 10.0 * i / std::max(1, n - 1));
            }
            const Eigen::VectorXd b = Eigen::VectorXd::NullaryExpr(n, [&]() { return u(rng); });
            const Eigen::VectorXd expected = A.fullPivLu().solve(b);
            NmMatrix work = toNm(A);
            NmVector x = toNm(b);
            ASSERT_TRUE(solve(work, x, 0.0));
            // The condition number is the largest singular value over the smallest, and Eigen
            // sorts them in descending order. The error of a solution grows with it, so the
            // tolerance follows it for the badly scaled trials.
            const double cond = A.jacobiSvd().singularValues()(0) / A.jacobiSvd().singularValues()(n - 1);
            EXPECT_LE((toEigen(x) - expected).norm(), 1e-14 * cond * expected.norm()) << n << " " << trial;

            // The first solve has overwritten its arguments, so the second solver needs new
            // copies. For a regular square system both must give the same answer.
            NmMatrix work2 = toNm(A);
            NmVector x2 = toNm(b);
            solveLeastSquares(work2, x2, 0.0);
            EXPECT_LE((toEigen(x2) - expected).norm(), 1e-14 * cond * expected.norm());
        }
}

TEST(Solve, UnderDeterminedGivesTheMinimumNormSolution)
{
    NmMatrix a(1, 2);
    a(0, 0) = 1;
    a(0, 1) = 1;
    NmVector b(1, 2.0);
    // Of all solutions of x + y = 2, the shortest is (1, 1). The vector goes in with one entry and
    // comes out with two.
    ASSERT_TRUE(solve(a, b, 1e-12));
    ASSERT_EQ(b.size(), 2);
    EXPECT_NEAR(b[0], 1.0, 1e-15);
    EXPECT_NEAR(b[1], 1.0, 1e-15);

    std::mt19937 rng(23);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    for (int trial = 0; trial < 10; ++trial) {
        const Eigen::MatrixXd A = Eigen::MatrixXd::NullaryExpr(2, 4, [&]() { return u(rng); });
        const Eigen::VectorXd rhs = Eigen::VectorXd::NullaryExpr(2, [&]() { return u(rng); });
        // Two equations in four unknowns have many solutions; the complete orthogonal
        // decomposition picks the one of minimum norm, so it is a valid reference.
        const Eigen::VectorXd expected = A.completeOrthogonalDecomposition().solve(rhs);
        NmMatrix work = toNm(A);
        NmVector x = toNm(rhs);
        ASSERT_TRUE(solve(work, x, 1e-14));
        EXPECT_LE((toEigen(x) - expected).norm(), 1e-10 * expected.norm());
        NmMatrix work2 = toNm(A);
        NmVector x2 = toNm(rhs);
        solveLeastSquares(work2, x2, 1e-14);
        EXPECT_LE((toEigen(x2) - expected).norm(), 1e-10 * expected.norm());
    }
}

TEST(Solve, OverDeterminedGivesTheLeastSquaresSolution)
{
    std::mt19937 rng(29);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    for (int trial = 0; trial < 10; ++trial) {
        Eigen::MatrixXd A = Eigen::MatrixXd::NullaryExpr(6, 3, [&]() { return u(rng); });
        if (trial % 2)
            A.col(2) *= 1e4; // badly scaled columns
        const Eigen::VectorXd rhs = Eigen::VectorXd::NullaryExpr(6, [&]() { return u(rng); });
        const Eigen::VectorXd expected = A.colPivHouseholderQr().solve(rhs);
        NmMatrix work = toNm(A);
        NmVector x = toNm(rhs);
        ASSERT_TRUE(solve(work, x, 1e-14));
        // The right-hand side enters with six entries, one per equation, and leaves with three,
        // one per unknown.
        ASSERT_EQ(x.size(), 3);
        EXPECT_LE((toEigen(x) - expected).norm(), 1e-8 * expected.norm());
        NmMatrix work2 = toNm(A);
        NmVector x2 = toNm(rhs);
        solveLeastSquares(work2, x2, 1e-14);
        EXPECT_LE((toEigen(x2) - expected).norm(), 1e-8 * expected.norm());
    }
}

TEST(Solve, RejectsSingularAndMismatchedSystems)
{
    NmMatrix a(2);
    a(0, 0) = 1;
    a(0, 1) = 1;
    a(1, 0) = 1;
    a(1, 1) = 1;
    NmVector b(2, 2.0);
    // The equations agree with each other and have solutions such as (1, 1), but the zero second
    // pivot must still be reported as a failure.
    EXPECT_FALSE(solve(a, b, 1e-12));
    NmMatrix c(2);
    NmVector shortB(1, 1.0);
    EXPECT_FALSE(solve(c, shortB, 1e-12));
    NmMatrix empty;
    NmVector none;
    EXPECT_FALSE(solve(empty, none, 1e-12));
}

TEST(SolveLeastSquares, SingularSystemDropsTheZeroEigenvalue)
{
    NmMatrix a(2);
    a(0, 0) = 1;
    a(0, 1) = 1;
    a(1, 0) = 1;
    a(1, 1) = 1;
    NmVector b(2, 2.0);
    // The eigenvalues are 2 and 0. Along (1, 1) / sqrt(2) the right-hand side has the component 2
    // * sqrt(2), and dividing by 2 gives (1, 1). The direction of the zero eigenvalue adds
    // nothing.
    solveLeastSquares(a, b, 1e-12);
    EXPECT_NEAR(b[0], 1.0, 1e-14);
    EXPECT_NEAR(b[1], 1.0, 1e-14);

    // Random rank-deficient square systems: the pseudo-inverse solution, as Eigen's complete
    // orthogonal decomposition gives it.
    std::mt19937 rng(31);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    for (int trial = 0; trial < 10; ++trial) {
        const Eigen::MatrixXd L = Eigen::MatrixXd::NullaryExpr(4, 2, [&]() { return u(rng); });
        const Eigen::MatrixXd R = Eigen::MatrixXd::NullaryExpr(2, 4, [&]() { return u(rng); });
        // The product of a 4 by 2 and a 2 by 4 factor has rank 2 at most, though rounding can
        // leave tiny nonzero singular values.
        const Eigen::MatrixXd A = L * R;
        const Eigen::VectorXd rhs = Eigen::VectorXd::NullaryExpr(4, [&]() { return u(rng); });
        Eigen::CompleteOrthogonalDecomposition<Eigen::MatrixXd> cod(A);
        // Uses the same tolerance as the call below, so both sides discard the directions that are
        // nonzero only through rounding.
        cod.setThreshold(1e-10);
        const Eigen::VectorXd expected = cod.solve(rhs);
        NmMatrix work = toNm(A);
        NmVector x = toNm(rhs);
        solveLeastSquares(work, x, 1e-10);
        // The added 1.0 keeps the tolerance from shrinking to nothing when the expected solution
        // is small.
        EXPECT_LE((toEigen(x) - expected).norm(), 1e-8 * (1.0 + expected.norm())) << trial;
    }
}

TEST(SolveLeastSquares, AlwaysAnswersWithTheColumnLength)
{
    NmMatrix empty(0, 3);
    NmVector b;
    // With no equations there is nothing to satisfy, but the result must still have one entry for
    // each of the three columns.
    solveLeastSquares(empty, b, 1e-12);
    EXPECT_EQ(b.size(), 3);
    NmMatrix zero(2);
    NmVector rhs(2, 1.0);
    solveLeastSquares(zero, rhs, 1e-12);
    // No x reduces the residual of a zero matrix, so the minimum-norm answer is zero even though
    // the right-hand side is not.
    EXPECT_EQ(rhs[0], 0.0);
    EXPECT_EQ(rhs[1], 0.0);
}

} // namespace
