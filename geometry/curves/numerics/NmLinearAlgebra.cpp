/*
 * Solves linear systems of square and rectangular shape and symmetric eigenproblems, working
 * largely in place in the caller's arguments. Square systems use LU decomposition with row
 * exchanges; other shapes are reduced to a square Gram system and passed to the same solver once
 * more. When the square matrix is singular, the least-squares solver falls back on the
 * eigenvectors of its Gram matrix. These come from a reduction to tridiagonal form and then a QL
 * iteration, which continues in the arrays the reduction leaves behind.
 */
#include "geometry/curves/numerics/NmLinearAlgebra.h"

#include "geometry/curves/numerics/NmConstants.h"

#include <cmath>

namespace {

bool allFinite(const NmMatrix& A)
{
    for (int i = 0; i < A.rows(); ++i)
        for (int j = 0; j < A.cols(); ++j)
            if (!std::isfinite(A(i, j)))
                return false;
    return true;
}

// M = A Aᵀ (rows by rows), the lower half computed and mirrored.
NmMatrix rowGram(const NmMatrix& A)
{
    const int m = A.rows();
    NmMatrix M(m, m);
    for (int i = 0; i < m; ++i)
        for (int j = 0; j <= i; ++j) {
            double s = 0.0;
            for (int k = 0; k < A.cols(); ++k)
                s += A(i, k) * A(j, k);
            M(i, j) = s;
            M(j, i) = s;
        }
    return M;
}

// M = Aᵀ A (cols by cols), column dot products, mirrored.
NmMatrix columnGram(const NmMatrix& A)
{
    const int k = A.cols();
    NmMatrix M(k, k);
    for (int i = 0; i < k; ++i)
        for (int j = 0; j <= i; ++j) {
            double s = 0.0;
            for (int r = 0; r < A.rows(); ++r)
                s += A(r, i) * A(r, j);
            M(i, j) = s;
            M(j, i) = s;
        }
    return M;
}

// Aᵀ b (length cols).
NmVector transposeTimes(const NmMatrix& A, const NmVector& b)
{
    NmVector v(A.cols());
    for (int i = 0; i < A.cols(); ++i) {
        double s = 0.0;
        for (int r = 0; r < A.rows(); ++r)
            s += A(r, i) * b[r];
        v[i] = s;
    }
    return v;
}

} // namespace

// Householder reduction from the last row upwards. It reads the lower triangle of the input and
// stores u / h of each reflection in the upper one. On return d is the diagonal, e[i] couples i -
// 1 and i, and a holds the accumulated orthogonal transformation.
void tridiagonalize(NmMatrix& a, NmVector& d, NmVector& e)
{
    const int n = a.rows();
    for (int i = n - 1; i >= 1; --i) {
        const int l = i - 1;
        double h = 0.0;
        if (l == 0) {
            e[i] = a(i, 0);
        } else {
            double scale = 0.0;
            for (int k = 0; k <= l; ++k)
                scale += std::fabs(a(i, k));
            // Only an exactly zero row is skipped: a fixed threshold would drop the
            // off-diagonal entries of small-valued (but well-conditioned) matrices.
            if (scale == 0.0) {
                e[i] = a(i, l);
            } else {
                for (int k = 0; k <= l; ++k) {
                    a(i, k) /= scale;
                    h += a(i, k) * a(i, k);
                }
                double f = a(i, l);
                // g takes the sign opposite to f so that f - g does not cancel. The row (3, 4) has
                // scale 7, hence h = 25/49, g = -5/7 and e[i] = -5; h then becomes 45/49, half the
                // squared length of u.
                double g = f >= 0.0 ? -std::sqrt(h) : std::sqrt(h);
                e[i] = scale * g;
                h -= f * g;
                a(i, l) = f - g;
                f = 0.0;
                for (int j = 0; j <= l; ++j) {
                    a(j, i) = a(i, j) / h;
                    g = 0.0;
                    for (int k = 0; k <= j; ++k)
                        g += a(j, k) * a(i, k);
                    for (int k = j + 1; k <= l; ++k)
                        g += a(k, j) * a(i, k);
                    e[j] = g / h;
                    f += e[j] * a(i, j);
                }
                const double hh = f * 0.5 / h;
                // The rank-two update of row j needs only e[0..j], which are already corrected by
                // then, so both steps share one loop.
                for (int j = 0; j <= l; ++j) {
                    f = a(i, j);
                    e[j] = g = e[j] - hh * f;
                    for (int k = 0; k <= j; ++k)
                        a(j, k) -= (f * e[k] + g * a(i, k));
                }
            }
        }
        d[i] = h;
    }
    if (n > 0) {
        d[0] = 0.0;
        e[0] = 0.0;
    }
    // Multiply the reflections together. d[i] still holds h, zero where no reflection was made;
    // row and column i are cleared only after their reflection has been applied.
    for (int i = 0; i < n; ++i) {
        if (d[i] != 0.0) {
            for (int j = 0; j < i; ++j) {
                double g = 0.0;
                for (int k = 0; k < i; ++k)
                    g += a(i, k) * a(k, j);
                for (int k = 0; k < i; ++k)
                    a(k, j) -= g * a(k, i);
            }
        }
        d[i] = a(i, i);
        a(i, i) = 1.0;
        for (int j = 0; j < i; ++j)
            a(j, i) = a(i, j) = 0.0;
    }
}

bool tridiagonalQL(NmMatrix& a, NmVector& d, NmVector& e)
{
    const int n = a.rows();
    if (n <= 0)
        return true;
    for (int i = 1; i < n; ++i)
        e[i - 1] = e[i];
    e[n - 1] = 0.0;

    for (int l = 0; l < n; ++l) {
        int iterations = 0;
        int m = l;
        do {
            for (m = l; m < n - 1; ++m) {
                const double dd = std::fabs(d[m]) + std::fabs(d[m + 1]);
                // An entry is negligible when adding it does not change the rounded sum of its
                // neighbours, so the test follows the scale of the matrix.
                if (std::fabs(e[m]) + dd == dd)
                    break;
            }
            if (m == l)
                break;
            if (iterations == kNmNewtonIterationLimit)
                return false;
            ++iterations;

            // Shift from the leading 2 by 2 block; e[l] is not zero, because it failed the test
            // above. For d = (1, 1) and e = 1 the shift is 0, and one pass gives the eigenvalues 0
            // and 2.
            double g = (d[l + 1] - d[l]) / (2.0 * e[l]);
            double r = std::sqrt(g * g + 1.0);
            g = d[m] - d[l] + e[l] / (g + (g >= 0.0 ? std::fabs(r) : -std::fabs(r)));
            double sn = 1.0, co = 1.0, p = 0.0;
            bool restarted = false;
            for (int i = m - 1; i >= l; --i) {
                double f = sn * e[i];
                const double bb = co * e[i];
                r = std::sqrt(f * f + g * g);
                e[i + 1] = r;
                // The rotation would divide by zero. The matrix splits here, so p is taken back
                // and the pass starts again: continue reaches the loop test, which holds because m
                // > l.
                if (r == 0.0) {
                    d[i + 1] -= p;
                    e[m] = 0.0;
                    restarted = true;
                    break;
                }
                sn = f / r;
                co = g / r;
                g = d[i + 1] - p;
                r = (d[i] - g) * sn + 2.0 * co * bb;
                p = sn * r;
                d[i + 1] = g + p;
                g = co * r - bb;
                for (int k = 0; k < n; ++k) {
                    f = a(k, i + 1);
                    a(k, i + 1) = sn * a(k, i) + co * f;
                    a(k, i) = co * a(k, i) - sn * f;
                }
            }
            if (restarted)
                continue;
            d[l] -= p;
            e[l] = g;
            e[m] = 0.0;
        } while (m != l);
    }
    return true;
}

// On success the columns of A are the eigenvectors, in the order of values, which is not sorted.
// Non-square or non-finite input is refused before A is changed.
bool symmetricEigen(NmMatrix& A, NmVector& values)
{
    const int n = A.rows();
    if (n != A.cols())
        return false;
    if (values.size() != n)
        values.resize(n);
    if (n == 0)
        return true;
    if (!allFinite(A))
        return false;

    // Work on A scaled by a power of two near 1 / max|a|: exact, so the result is the one of
    // the unscaled iteration, but squares inside the rotations can neither overflow nor
    // underflow for very large or very small matrices.
    double largest = 0.0;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            largest = std::fmax(largest, std::fabs(A(i, j)));
    // frexp writes 12 as 0.75 * 2^4, so A is divided by 16 and the eigenvalues are multiplied by
    // 16 at the end. The eigenvectors need no correction.
    int exponent = 0;
    if (largest > 0.0)
        std::frexp(largest, &exponent);
    if (exponent != 0)
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j)
                A(i, j) = std::ldexp(A(i, j), -exponent);

    NmVector e(n);
    tridiagonalize(A, values, e);
    const bool ok = tridiagonalQL(A, values, e);
    if (exponent != 0)
        for (int i = 0; i < n; ++i)
            values[i] = std::ldexp(values[i], exponent);
    return ok;
}

// L with the pivots is stored on and below the diagonal, U above it with an implied unit diagonal.
// The rows (0, 2) and (4, 6) are exchanged and become (4, 1.5) and (0, 2), with index (1, 1). On
// failure a may be left partly decomposed.
bool luDecompose(NmMatrix& a, NmIntVector& index, double tol)
{
    const int n = a.rows();
    if (n != a.cols() || n == 0)
        return false;
    index.resize(n);
    index.fill(-1);
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < j; ++i) {
            double s = a(i, j);
            for (int k = 0; k < i; ++k)
                s -= a(i, k) * a(k, j);
            a(i, j) = s / a(i, i);
        }
        double largest = 0.0;
        int pivotRow = -1;
        for (int i = j; i < n; ++i) {
            double s = a(i, j);
            for (int k = 0; k < j; ++k)
                s -= a(i, k) * a(k, j);
            a(i, j) = s;
            if (std::fabs(s) > largest) {
                largest = std::fabs(s);
                pivotRow = i;
            }
        }
        // A column without any non-zero candidate is singular whatever the tolerance.
        if (pivotRow < 0 || tol > largest)
            return false;
        index[j] = pivotRow;
        if (pivotRow > j)
            for (int k = 0; k < n; ++k) {
                const double t = a(pivotRow, k);
                a(pivotRow, k) = a(j, k);
                a(j, k) = t;
            }
    }
    return true;
}

void luSolve(const NmMatrix& a, const NmIntVector& index, NmVector& b)
{
    const int n = a.rows();
    if (n != a.cols() || n == 0 || index.size() != n || b.size() < n)
        return;
    // An entry of -1 marks a decomposition that stopped early; b is then left as it was.
    for (int i = 0; i < n; ++i)
        if (index[i] < 0 || index[i] >= n)
            return;
    // The row exchanges are replayed in the order they were made. With the factors (4, 1.5), (0,
    // 2), b = (2, 10) becomes (2.5, 1); back substitution, free of divisions thanks to the unit
    // diagonal, gives (1, 1).
    for (int i = 0; i < n; ++i) {
        const int p = index[i];
        double s = b[p];
        b[p] = b[i];
        for (int k = 0; k < i; ++k)
            s -= a(i, k) * b[k];
        b[i] = s / a(i, i);
    }
    for (int i = n - 2; i >= 0; --i) {
        double s = b[i];
        for (int k = i + 1; k < n; ++k)
            s -= a(i, k) * b[k];
        b[i] = s;
    }
}

bool solve(NmMatrix& A, NmVector& b, double tol)
{
    const int m = A.rows();
    const int k = A.cols();
    if (m == 0 || k == 0 || b.size() != m)
        return false;
    if (m == k) {
        NmIntVector index(m, -1);
        if (!luDecompose(A, index, tol))
            return false;
        luSolve(A, index, b);
        return true;
    }
    // Fewer equations than unknowns: the shortest solution is Aᵀ y with A Aᵀ y = b. For A = (3, 4)
    // and b = 50, M is 25, y is 2 and b becomes (6, 8), so its length changes from m to k.
    if (m < k) {
        NmMatrix M = rowGram(A);
        NmVector y(b);
        if (!solve(M, y, tol))
            return false;
        b = y * A;
        return true;
    }
    // More equations than unknowns: the normal equations give the least-squares fit, and tol
    // applies to the pivots of AᵀA. For the column (1, 1) and b = (2, 4), 2 x = 6 gives the mean
    // 3.
    NmMatrix M = columnGram(A);
    NmVector v = transposeTimes(A, b);
    if (!solve(M, v, tol))
        return false;
    b = v;
    return true;
}

void solveLeastSquares(NmMatrix& A, NmVector& b, double tol)
{
    const int m = A.rows();
    const int k = A.cols();
    if (m == 0 || k == 0 || b.size() != m) {
        b.resize(k > 0 ? k : 0);
        return;
    }
    if (m == k) {
        // luDecompose overwrites A even when it fails, so the fallback needs this copy.
        const NmMatrix A0(A);
        NmIntVector index(m, -1);
        if (luDecompose(A, index, tol)) {
            luSolve(A, index, b);
            return;
        }
        A = columnGram(A0);
        const NmVector w = transposeTimes(A0, b);
        NmVector values;
        const bool decomposed = symmetricEigen(A, values);
        b.resize(k);
        // Without a decomposition the zero vector is the only answer that is not made up.
        if (!decomposed)
            return;
        // Sum over the eigenvectors whose eigenvalue exceeds tol; leaving out the others gives the
        // shortest least-squares solution. For A with all four entries 1 and b = (2, 2), w is (4,
        // 4), the eigenvalues are 4 and 0, and the first alone yields (1, 1).
        for (int c = 0; c < k; ++c) {
            if (!(values[c] > tol))
                continue;
            const NmVector u = A.getColumn(c);
            const double weight = w.dot(u) / values[c];
            for (int i = 0; i < k; ++i)
                b[i] += weight * u[i];
        }
        return;
    }
    if (m < k) {
        NmMatrix M = rowGram(A);
        NmVector y(b);
        solveLeastSquares(M, y, tol);
        b = y * A;
        return;
    }
    NmMatrix M = columnGram(A);
    b = transposeTimes(A, b);
    solveLeastSquares(M, b, tol);
}
