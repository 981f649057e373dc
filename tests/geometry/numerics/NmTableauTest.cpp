/*
 * Checks pivoting on small tableaux in which row i reads y(i) = b(i) - sum T(i, j) x(j) and
 * integer labels tell what kind of variable sits at a row or column. The cases build T, b and the
 * labels, run a pivot or a feasibility search on them in place, and read the same objects back. A
 * search answers through its return value and through an optional outcome, which separates
 * infeasible from undecided. Random cases use fixed seeds, so a failing trial can be repeated.
 */
#include "geometry/curves/numerics/NmLinearAlgebra.h"
#include "geometry/curves/numerics/NmTableau.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

TEST(PivotOutEqualities, ZeroRowIsRedundantOnlyWithAZeroConstant)
{
    // Row 0 keeps the zeros T starts with and so reads 0 = constant, which holds for 0.0 and fails
    // for 1.0.
    for (double constant : {0.0, 1.0}) {
        NmMatrix T(2, 2);
        T(1, 0) = 1.0;
        T(1, 1) = 2.0;
        NmVector b(2);
        b[0] = constant;
        b[1] = 3.0;
        NmIntVector rows(2, kNmLabelEquality);
        NmIntVector cols(2, kNmLabelWeight);
        const bool ok = pivotOutEqualities(T, b, rows, cols, 1e-12);
        EXPECT_EQ(ok, constant == 0.0);
        if (ok) {
            EXPECT_EQ(rows[0], kNmLabelRedundant);
            // The second row pivots on its largest entry (column 1) and takes its label.
            EXPECT_EQ(rows[1], kNmLabelWeight);
            EXPECT_EQ(cols[1], kNmLabelEquality);
            // As an equality, row 1 is x0 + 2 x1 = 3; solved for x1 it reads x1 = 1.5 - 0.5 x0 -
            // 0.5 y, hence the constant 3 / 2.
            EXPECT_DOUBLE_EQ(b[1], 1.5);
        }
    }
}

TEST(ExchangePivot, KeepsEveryRowRelationOfTheSystem)
{
    // Each row reads y(i) = b(i) - sum T(i, j) x(j). Values are attached to the variables and
    // must satisfy the relations again after the variables of a row and a column trade places.
    std::mt19937 rng(2);
    std::uniform_real_distribution<double> u(-2.0, 2.0);
    for (int trial = 0; trial < 20; ++trial) {
        const int m = 3, k = 4;
        NmMatrix T(m, k);
        NmVector b(m), colValue(k), rowValue(m);
        for (int i = 0; i < m; ++i) {
            b[i] = u(rng);
            for (int j = 0; j < k; ++j)
                T(i, j) = u(rng);
        }
        for (int j = 0; j < k; ++j)
            colValue[j] = u(rng);
        // Row values come from the relation itself, so it holds before the pivot and a later
        // mismatch can be blamed on the exchange.
        for (int i = 0; i < m; ++i) {
            rowValue[i] = b[i];
            for (int j = 0; j < k; ++j)
                rowValue[i] -= T(i, j) * colValue[j];
        }
        NmIntVector rows(m), cols(k);
        for (int i = 0; i < m; ++i)
            rows[i] = 100 + i;
        for (int j = 0; j < k; ++j)
            cols[j] = 200 + j;
        // As 3 and 4 have no common factor, the first 12 of the 20 trials pivot on all 12
        // positions.
        const int pi = trial % m, pj = trial % k;
        exchangePivot(T, b, rows, cols, pi, pj);
        // A value follows its variable: the pivot row now stands for the old column variable, and
        // the reverse.
        std::swap(rowValue[pi], colValue[pj]);
        EXPECT_EQ(rows[pi], 200 + pj);
        EXPECT_EQ(cols[pj], 100 + pi);
        for (int i = 0; i < m; ++i) {
            double r = b[i];
            for (int j = 0; j < k; ++j)
                r -= T(i, j) * colValue[j];
            EXPECT_NEAR(r, rowValue[i], 1e-9) << trial << " row " << i;
        }
    }
}

TEST(ExchangePivot, IgnoresAZeroPivotAndIndicesOutsideTheTableau)
{
    NmMatrix T(2, 2);
    // T(0, 0) stays zero, so the first call below has a pivot it cannot divide by; the other two
    // use a row past the end and a column before the start.
    T(0, 1) = 1.0;
    NmVector b(2, 1.0);
    NmIntVector rows(2, 1), cols(2, 3);
    exchangePivot(T, b, rows, cols, 0, 0);
    exchangePivot(T, b, rows, cols, 2, 0);
    exchangePivot(T, b, rows, cols, 0, -1);
    EXPECT_EQ(T(0, 1), 1.0);
    EXPECT_EQ(rows[0], 1);
    EXPECT_EQ(b[0], 1.0);
}

TEST(FindFeasibleTableau, AlreadyFeasibleTableauIsNotPivoted)
{
    NmMatrix T(2, 2);
    T(0, 0) = 5.0;
    T(1, 1) = -3.0;
    NmVector b(2);
    b[0] = 0.0;
    // Negative, but within the 1e-12 tolerance, so the row counts as feasible; the exact
    // comparison at the end shows that it is not rounded up to zero either.
    b[1] = -1e-13;
    NmIntVector rows(2, kNmLabelSigned), cols(2, kNmLabelSigned);
    NmFeasibility outcome = NmFeasibility::kInfeasible;
    EXPECT_TRUE(findFeasibleTableau(T, b, rows, cols, 1e-12, &outcome));
    EXPECT_EQ(outcome, NmFeasibility::kFeasible);
    EXPECT_EQ(T(0, 0), 5.0);
    EXPECT_EQ(b[1], -1e-13);
}

TEST(FindFeasibleTableau, RowThatNoColumnCanFixIsInfeasible)
{
    // y = -1 - x with x >= 0 can never be non-negative.
    NmMatrix T(1, 1);
    T(0, 0) = 1.0;
    NmVector b(1, -1.0);
    NmIntVector rows(1, kNmLabelSigned), cols(1, kNmLabelSigned);
    NmFeasibility outcome = NmFeasibility::kFeasible;
    EXPECT_FALSE(findFeasibleTableau(T, b, rows, cols, 1e-12, &outcome));
    EXPECT_EQ(outcome, NmFeasibility::kInfeasible);
    // The mirrored row y = -1 + x is fixed by one pivot.
    T(0, 0) = -1.0;
    // Solved for x the row reads x = 1 + y, which is 1 at y = 0. The labels need no reset, as
    // exchanging two equal labels leaves them as they were.
    b[0] = -1.0;
    EXPECT_TRUE(findFeasibleTableau(T, b, rows, cols, 1e-12, &outcome));
    EXPECT_EQ(outcome, NmFeasibility::kFeasible);
}

TEST(FindFeasibleTableau, ConeMembershipAgreesWithADirectSolve)
{
    // w lies in the cone of g1 and g2 exactly when w = a g1 + c g2 with a, c >= 0.
    std::mt19937 rng(9);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    int inside = 0, outside = 0;
    for (int trial = 0; trial < 400; ++trial) {
        NmMatrix G(2, 2);
        NmVector w(2);
        for (int i = 0; i < 2; ++i) {
            w[i] = u(rng);
            for (int j = 0; j < 2; ++j)
                G(i, j) = u(rng);
        }
        // solve takes the right-hand side in weights and returns the solution there; it gets
        // copies so that G and w stay intact for the tableau.
        NmMatrix work(G);
        NmVector weights(w);
        if (!solve(work, weights, 1e-6))
            continue;
        if (std::fabs(weights[0]) < 1e-6 || std::fabs(weights[1]) < 1e-6)
            continue; // on an edge
        const bool expected = weights[0] > 0.0 && weights[1] > 0.0;

        NmMatrix T(G);
        NmVector b(w);
        // Equality rows state w - G x = 0 and the weight columns ask for x >= 0, which together is
        // cone membership.
        NmIntVector rows(2, kNmLabelEquality), cols(2, kNmLabelWeight);
        NmFeasibility outcome;
        EXPECT_EQ(findFeasibleTableau(T, b, rows, cols, 1e-12, &outcome), expected) << trial;
        EXPECT_NE(outcome, NmFeasibility::kUndecided);
        (expected ? inside : outside)++;
    }
    // Without these counts the loop could pass with one verdict missing or with nearly all trials
    // skipped.
    EXPECT_GT(inside, 20);
    EXPECT_GT(outside, 20);
}

TEST(FindFeasibleTableau, ExhaustedPivotBudgetIsUndecidedNeverInfeasible)
{
    // A tableau on which the greedy pivot rule wanders past its budget of 2 * 6 * 7 pivots.
    const double entries[6][8] = {
        {12.754125226393638, 1174.2323390243243, 0.080419165596013184, 0.0075826371895135773, -0.58809016165832906,
         0.00030233095943787888, -0.00034244328760559879, -0.20067676261118342},
        {-0.024048211143621396, -0.0024924502215496773, -0.12156113653084492, -0.06175631500217986, 4.1990163238335718,
         0.0023093154855694372, -156.56258709333844, -32.195057151814964},
        {1061.0988120771924, -1353.9718433429498, 0.020310570843130097, -0.041660838289889229, 0.071867886734371042,
         -0.031167558798051734, 0.0060941339671293582, -0.40207429460246619},
        {0.00089067005001467934, -85.531888669545353, 1825.007041984841, -0.70542679403904851, -0.0034757848849474794,
         0.080675266214831287, 12.103120194500393, -0.19997791640484244},
        {14.904887975525131, 0.082068991677447564, 0.67202098359542972, -0.0042631521522945633, -0.00022763114533326859,
         -0.0010813371229367399, -0.021302255730736956, 0.084348118066062128},
        {-0.00022427926880133839, 389.42034420820977, 0.22023289275654725, -9.4665748993338328e-05, 0.32697030391197779,
         9.2748781280218111, 0.00034045249164255228, -0.19993619154443701},
    };
    NmMatrix T(6, 7);
    NmVector b(6);
    for (int i = 0; i < 6; ++i) {
        for (int j = 0; j < 7; ++j)
            T(i, j) = entries[i][j];
        b[i] = entries[i][7];
    }
    NmIntVector rows(6, kNmLabelWeight), cols(7, kNmLabelWeight);
    NmFeasibility outcome = NmFeasibility::kInfeasible;
    // The return value is true here too, so a caller that must tell a found solution from a search
    // that ran out has to read the outcome.
    EXPECT_TRUE(findFeasibleTableau(T, b, rows, cols, 1e-9, &outcome));
    EXPECT_EQ(outcome, NmFeasibility::kUndecided);
}

TEST(FindFeasibleTableau, UnsatisfiableEqualityAndMismatchedShapesAreInfeasible)
{
    NmMatrix T(1, 1);
    NmVector b(1, 1.0);
    NmIntVector rows(1, kNmLabelEquality), cols(1, kNmLabelWeight);
    // The row reads 0 = 1 - 0 x, which no x satisfies.
    EXPECT_FALSE(findFeasibleTableau(T, b, rows, cols, 1e-12));
    NmMatrix T2(2, 2);
    NmVector shortB(1);
    NmIntVector rows2(2, 1), cols2(2, 1);
    EXPECT_FALSE(findFeasibleTableau(T2, shortB, rows2, cols2, 1e-12));
    NmMatrix none(0, 0);
    NmVector noB;
    NmIntVector noRows, noCols;
    // With no rows there is no condition to violate, so the answer is true.
    EXPECT_TRUE(findFeasibleTableau(none, noB, noRows, noCols, 1e-12));
}

} // namespace
