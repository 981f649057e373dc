/*
 * Decides whether linear equalities and non-negative variables can hold together, rewriting the
 * caller's tableau in place. Equality rows are first exchanged into columns, where their label
 * keeps them from being picked again; rows with negative constants are then repaired one pivot at
 * a time. Both phases go through the same exchange step, which leaves the tableau untouched unless
 * b and the labels match T in size.
 */
#include "geometry/curves/numerics/NmTableau.h"

#include <cmath>

namespace {

bool isSignConstrained(std::int32_t label) { return label == kNmLabelSigned || label == kNmLabelWeight; }

bool shapesMatch(const NmMatrix& T, const NmVector& b, const NmIntVector& rowLabels, const NmIntVector& colLabels)
{
    return b.size() == T.rows() && rowLabels.size() == T.rows() && colLabels.size() == T.cols();
}

} // namespace

void exchangePivot(NmMatrix& T, NmVector& b, NmIntVector& rowLabels, NmIntVector& colLabels, int i, int j)
{
    const int rows = T.rows();
    const int cols = T.cols();
    if (i < 0 || i >= rows || j < 0 || j >= cols || !shapesMatch(T, b, rowLabels, colLabels))
        return;
    const double p = T(i, j);
    if (p == 0.0)
        return;

    const std::int32_t label = rowLabels[i];
    rowLabels[i] = colLabels[j];
    colLabels[j] = label;
    T(i, j) = 1.0 / p;

    // Row i must still be unscaled here, because each update divides by p itself; the row is
    // scaled last. Solving y = 4 - 2x for x shows the pattern: the pivot 2 becomes 0.5 and the
    // constant 4 becomes 2, so the row reads x = 2 - 0.5y.
    for (int k = 0; k < rows; ++k) {
        if (k == i)
            continue;
        const double t = T(k, j);
        for (int l = 0; l < cols; ++l)
            if (l != j)
                T(k, l) -= t * T(i, l) / p;
    }
    const double bi = b[i];
    for (int k = 0; k < rows; ++k) {
        if (k == i)
            continue;
        // The new column entry already holds -T(k, j) / p, so the constant is updated by adding
        // its product with the old b[i].
        T(k, j) = T(k, j) / (-p);
        b[k] += T(k, j) * bi;
    }
    b[i] = bi / p;
    for (int l = 0; l < cols; ++l)
        if (l != j)
            T(i, l) /= p;
}

bool pivotOutEqualities(NmMatrix& T, NmVector& b, NmIntVector& rowLabels, NmIntVector& colLabels, double tol)
{
    if (!shapesMatch(T, b, rowLabels, colLabels))
        return false;
    for (int i = 0; i < T.rows(); ++i) {
        if (rowLabels[i] != kNmLabelEquality)
            continue;
        double largest = 0.0;
        int column = -1;
        for (int j = 0; j < T.cols(); ++j) {
            if (!isSignConstrained(colLabels[j]))
                continue;
            // The largest magnitude makes the steadiest divisor. A NaN entry fails the comparison
            // and is passed over.
            if (std::fabs(T(i, j)) > largest) {
                largest = std::fabs(T(i, j));
                column = j;
            }
        }
        if (column < 0 || largest < tol) {
            // No usable column: the equality holds only if its constant vanishes (NaN fails).
            if (!(std::fabs(b[i]) < tol || b[i] == 0.0))
                return false;
            rowLabels[i] = kNmLabelRedundant;
            continue;
        }
        exchangePivot(T, b, rowLabels, colLabels, i, column);
    }
    return true;
}

bool findFeasibleTableau(NmMatrix& T, NmVector& b, NmIntVector& rowLabels, NmIntVector& colLabels, double tol,
                         NmFeasibility* outcome)
{
    auto answer = [outcome](NmFeasibility result) {
        if (outcome)
            *outcome = result;
        return result != NmFeasibility::kInfeasible;
    };
    if (!pivotOutEqualities(T, b, rowLabels, colLabels, tol))
        return answer(NmFeasibility::kInfeasible);
    // An empty tableau needs no pivot: the loop below decides it from the constants alone.
    const long long budget = 2LL * T.rows() * T.cols();

    long long pivots = 0;
    for (;;) {
        double smallest = 1.0;
        int row = -1;
        for (int i = 0; i < T.rows(); ++i) {
            if (!isSignConstrained(rowLabels[i]))
                continue;
            if (b[i] < smallest) {
                smallest = b[i];
                row = i;
            }
        }
        if (row < 0 || smallest > -tol)
            return answer(NmFeasibility::kFeasible);

        double entry = 1.0;
        int column = -1;
        for (int j = 0; j < T.cols(); ++j) {
            if (!isSignConstrained(colLabels[j]))
                continue;
            if (T(row, j) < entry) {
                entry = T(row, j);
                column = j;
            }
        }
        // With every eligible x(j) non-negative and no entry negative beyond the tolerance, y = b
        // - T x cannot climb from its negative constant, so this single row settles the answer.
        if (column < 0 || entry > -tol)
            return answer(NmFeasibility::kInfeasible);

        // A negative constant over a negative pivot turns positive, as -2 over -4 gives 0.5. Other
        // rows may turn negative in exchange, hence the loop and its budget.
        exchangePivot(T, b, rowLabels, colLabels, row, column);
        if (++pivots >= budget)
            return answer(NmFeasibility::kUndecided);
    }
}
