// Labelled tableau with exchange pivoting: the one linear-feasibility tool of the geometry
// library. A row i reads y(i) = b(i) - sum over j of T(i, j) x(j); labels say which variable a
// row or column stands for and travel with it through every pivot.
#pragma once

#include "geometry/curves/numerics/NmIntVector.h"
#include "geometry/curves/numerics/NmMatrix.h"
#include "geometry/curves/numerics/NmVector.h"

#include <cstdint>

// Row: an equality still to be pivoted out. Column: a retired column, never chosen again.
inline constexpr std::int32_t kNmLabelEquality = 0;
// A sign-constrained (non-negative) variable; 3 is the same for callers that weight generators.
inline constexpr std::int32_t kNmLabelSigned = 1;
// Row only: a redundant equality (no eligible column and a zero constant).
inline constexpr std::int32_t kNmLabelRedundant = 2;
inline constexpr std::int32_t kNmLabelWeight = 3;

enum class NmFeasibility {
    kInfeasible,
    kFeasible,
    // The pivot budget ran out before a decision (the search has no anti-cycling rule).
    kUndecided,
};

// Exchanges the variables of row i and column j (pivot element T(i, j)); does nothing when the
// indices lie outside the tableau or the pivot element is zero.
void exchangePivot(NmMatrix& T, NmVector& b, NmIntVector& rowLabels, NmIntVector& colLabels, int i, int j);

// Pivots every equality row out. False when an equality cannot hold.
bool pivotOutEqualities(NmMatrix& T, NmVector& b, NmIntVector& rowLabels, NmIntVector& colLabels, double tol);

// Searches for a tableau whose sign-constrained rows all have constants of at least -tol.
// True when one was reached, and also when the pivot budget ran out: callers ask "can these
// constraints hold?" to rule cases out, and an undecided answer must never rule one out.
// outcome, when given, tells the three answers apart.
bool findFeasibleTableau(NmMatrix& T, NmVector& b, NmIntVector& rowLabels, NmIntVector& colLabels, double tol,
                         NmFeasibility* outcome = nullptr);
