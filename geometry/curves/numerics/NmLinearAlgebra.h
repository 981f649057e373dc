// Dense linear algebra on NmMatrix / NmVector: symmetric eigen decomposition, LU decomposition
// with partial pivoting, a strict solver and a least-squares solver that always answers.
// Every routine works in place on its arguments, throws nothing and reports by its result.
#pragma once

#include "geometry/curves/numerics/NmIntVector.h"
#include "geometry/curves/numerics/NmMatrix.h"
#include "geometry/curves/numerics/NmVector.h"

// Eigen decomposition of the symmetric matrix A (overwritten). On true, values holds the n
// eigenvalues (unsorted, in the order the QL iteration leaves them) and column k of A is the
// unit eigenvector of value k. False for a non-square or non-finite A, or when an eigenvalue
// needs more QL iterations than the shared limit allows.
bool symmetricEigen(NmMatrix& A, NmVector& values);

// Householder reduction of a symmetric A to tridiagonal form (d diagonal, e sub-diagonal in
// e(1..n-1)), with the orthogonal transform accumulated in A.
void tridiagonalize(NmMatrix& A, NmVector& d, NmVector& e);
// Implicit-shift QL on the tridiagonal (d, e); rotates the columns of A into eigenvectors.
bool tridiagonalQL(NmMatrix& A, NmVector& d, NmVector& e);

// Crout LU with partial pivoting (lower factor carries the diagonal); the factors overwrite A.
// False when A is not square, is empty, or a column has no pivot of at least the tolerance
// (a column without any non-zero candidate fails also for a tolerance of 0 or less). On false,
// A and index stay partly processed.
bool luDecompose(NmMatrix& A, NmIntVector& index, double tol);
// Substitution with a luDecompose result; b is overwritten with the solution. Does nothing on
// a non-square or empty matrix, or when index or b do not match it.
void luSolve(const NmMatrix& A, const NmIntVector& index, NmVector& b);

// Strict solve of A x = b (A m by k, overwritten). b: right-hand side of length m in, solution
// of length k out. Square systems by LU; under-determined ones give the minimum-norm solution,
// over-determined ones the normal-equation solution. False on a (near-)singular system.
bool solve(NmMatrix& A, NmVector& b, double tol);

// Least-squares solve that always delivers a solution of length cols in b: LU when it
// succeeds, else the pseudo-inverse of the normal equations with eigenvalues at or below the
// tolerance dropped (an absolute cut: it depends on the scale of A). Should that eigen
// decomposition fail, the answer is the zero vector.
void solveLeastSquares(NmMatrix& A, NmVector& b, double tol);
