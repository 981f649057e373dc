/*
 * Fits a least-squares line or plane through the centroid of a point set and measures how far the
 * points stray from it. Both tests take the same path: centroid, scatter matrix, symmetricEigen,
 * one eigenvector as direction or normal, then a distance check. symmetricEigen works in place, so
 * after it succeeds the matrix columns are read as eigenvectors.
 */
#include "geometry/curves/fitting/DnGePointSetFit.h"

#include "geometry/curves/numerics/NmLinearAlgebra.h"
#include "geometry/curves/numerics/NmMatrix.h"
#include "geometry/kernel/DnGeLine3d.h"
#include "geometry/kernel/DnGePlane.h"

DnGePoint3d DnGePointSetFit::centroid(const DnGeArray<DnGePoint3d>& points)
{
    DnGeVector3d sum;
    for (int i = 0; i < points.length(); ++i)
        sum += points[i].asVector();
    return (sum / static_cast<double>(points.length())).asPoint();
}

void DnGePointSetFit::scatterMatrix(const DnGeArray<DnGePoint3d>& points, double out[9])
{
    for (int i = 0; i < 9; ++i)
        out[i] = 0.0;
    if (points.length() == 0)
        return;
    const DnGePoint3d m = centroid(points);
    // Six sums fill the nine entries because the matrix is symmetric. They are not divided by the
    // point count, which would scale the eigenvalues but not turn the eigenvectors. For (0,0,0)
    // and (2,0,0) the offsets are -1 and 1 in x, so sxx is 2 and the rest 0.
    double sxx = 0, syy = 0, szz = 0, sxy = 0, sxz = 0, syz = 0;
    for (int i = 0; i < points.length(); ++i) {
        const DnGeVector3d d = points[i] - m;
        sxx += d.x * d.x;
        syy += d.y * d.y;
        szz += d.z * d.z;
        sxy += d.x * d.y;
        sxz += d.x * d.z;
        syz += d.y * d.z;
    }
    const double rows[9] = {sxx, sxy, sxz, sxy, syy, syz, sxz, syz, szz};
    for (int i = 0; i < 9; ++i)
        out[i] = rows[i];
}

void DnGePointSetFit::scatterMatrix(const DnGeArray<DnGePoint3d>& points, NmMatrix& out)
{
    double s[9];
    scatterMatrix(points, s);
    out.resize(3, 3);
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c)
            out(r, c) = s[3 * r + c];
    }
}

namespace {
// Index of the largest (or smallest) eigenvalue; a later index wins only when strictly so.
int extremeIndex(const NmVector& values, bool largest)
{
    int k = 0;
    for (int i = 1; i < values.size(); ++i) {
        if (largest ? values[i] > values[k] : values[i] < values[k])
            k = i;
    }
    return k;
}
} // namespace

bool DnGePointSetFit::isColinear(const DnGeArray<DnGePoint3d>& points, DnGeLine3d& line, double tol)
{
    const DnGePoint3d m = centroid(points);
    NmMatrix s;
    scatterMatrix(points, s);
    NmVector values;
    if (!symmetricEigen(s, values))
        return false;
    const int k = extremeIndex(values, true);
    // The direction of largest spread leaves the smallest sum of squared distances to the line.
    // The projection in the loop needs a to have unit length, as it does not divide by it.
    const DnGeVector3d a(s(0, k), s(1, k), s(2, k));
    line.set(m, a);
    for (int i = 0; i < points.length(); ++i) {
        const DnGePoint3d& p = points[i];
        if (p.distanceTo(m + a * (p - m).dotProduct(a)) > tol)
            return false;
    }
    return true;
}

bool DnGePointSetFit::isCoplanar(const DnGeArray<DnGePoint3d>& points, DnGePlane& plane, double tol)
{
    const DnGePoint3d m = centroid(points);
    NmMatrix s;
    scatterMatrix(points, s);
    NmVector values;
    if (!symmetricEigen(s, values))
        return false;
    // The smallest eigenvalue is the sum of squared distances to the plane across its eigenvector,
    // which makes that vector the best normal.
    const int k = extremeIndex(values, false);
    plane.set(m, DnGeVector3d(s(0, k), s(1, k), s(2, k)));
    for (int i = 0; i < points.length(); ++i) {
        const double d = plane.signedDistanceTo(points[i]);
        if ((d < 0 ? -d : d) > tol)
            return false;
    }
    return true;
}
