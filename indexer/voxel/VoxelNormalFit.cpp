#include "indexer/voxel/VoxelNormalFit.h"

#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "geometry/kernel/DnGeTol.h"
#include "geometry/kernel/DnGeVector3d.h"

namespace Velmora::Oravex::ImportExport {

namespace {

constexpr int kMaxSweeps = 32;
constexpr double kOffDiagonalLimit = 1e-10;

// One plane rotation that zeroes a(p, q); r is the remaining index.
void rotate(double a[3][3], DnGeMatrix3d& v, int p, int q, int r)
{
    const double apq = a[p][q];
    const double theta = (a[q][q] - a[p][p]) / (2.0 * apq);
    const double theta2 = theta * theta;
    double t;
    if (theta2 + 1.0 == theta2) {
        t = 0.5 / theta;
    } else {
        const double sgn = theta < 0.0 ? -1.0 : 1.0;
        t = sgn * (std::sqrt(theta2 + 1.0) - std::fabs(theta));
    }
    const double co = 1.0 / std::sqrt(t * t + 1.0);
    const double si = t * co;

    a[p][p] -= t * apq;
    a[q][q] += t * apq;
    a[p][q] = a[q][p] = 0.0;

    const double arp = a[r][p];
    const double arq = a[r][q];
    a[r][p] = a[p][r] = co * arp - si * arq;
    a[r][q] = a[q][r] = si * arp + co * arq;

    for (int k = 0; k < 3; ++k) {
        const double vkp = v(k, p);
        const double vkq = v(k, q);
        v(k, p) = co * vkp - si * vkq;
        v(k, q) = si * vkp + co * vkq;
    }
}

} // namespace

void computeEigenSystem(const DnGeMatrix3d& covariance, double eigenvalues[3], DnGeMatrix3d& eigenvectors)
{
    // Only the six distinct entries of the upper triangle are read; the working copy is kept
    // symmetric so each rotation can read either half.
    double a[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = i; j < 3; ++j)
            a[i][j] = a[j][i] = covariance(i, j);

    eigenvectors.setToIdentity();
    for (int sweep = 0; sweep < kMaxSweeps; ++sweep) {
        if (std::fabs(a[0][1]) < kOffDiagonalLimit && std::fabs(a[0][2]) < kOffDiagonalLimit &&
            std::fabs(a[1][2]) < kOffDiagonalLimit)
            break;
        if (a[0][1] != 0.0)
            rotate(a, eigenvectors, 0, 1, 2);
        if (a[0][2] != 0.0)
            rotate(a, eigenvectors, 0, 2, 1);
        if (a[1][2] != 0.0)
            rotate(a, eigenvectors, 1, 2, 0);
    }
    eigenvalues[0] = a[0][0];
    eigenvalues[1] = a[1][1];
    eigenvalues[2] = a[2][2];
}

void computeVoxelCovariance(const double* positions, int n, VoxelCovariance& covariance)
{
    const double inv = n > 0 ? 1.0 / static_cast<double>(n) : 0.0;
    // Each sum runs over the positions in order, whether its lanes are worked out one by one
    // or two at a time: the same operations on the same values.
#if defined(__SSE2__)
    __m128d sumXY = _mm_setzero_pd();
    __m128d sumZ = _mm_setzero_pd();
    for (int i = 0; i < n; ++i) {
        sumXY = _mm_add_pd(sumXY, _mm_loadu_pd(positions + 3 * i));
        sumZ = _mm_add_sd(sumZ, _mm_load_sd(positions + 3 * i + 2));
    }
    const __m128d meanXY = _mm_mul_pd(sumXY, _mm_set1_pd(inv));
    const __m128d meanZ = _mm_mul_sd(sumZ, _mm_set_sd(inv));
    _mm_storeu_pd(covariance.mean, meanXY);
    _mm_store_sd(covariance.mean + 2, meanZ);

    // (xx, yy), (xy, yz) and (xz, zz), from the differences (x, y) and z; (a - m) * (b - n)
    // equals (b - n) * (a - m) exactly, so the lower triangle is the mirror of the upper one.
    __m128d sXXYY = _mm_setzero_pd(), sXYYZ = _mm_setzero_pd(), sXZZZ = _mm_setzero_pd();
    for (int i = 0; i < n; ++i) {
        const __m128d dXY = _mm_sub_pd(_mm_loadu_pd(positions + 3 * i), meanXY);
        const __m128d dZ = _mm_sub_sd(_mm_load_sd(positions + 3 * i + 2), meanZ);
        const __m128d dZZ = _mm_unpacklo_pd(dZ, dZ);
        sXXYY = _mm_add_pd(sXXYY, _mm_mul_pd(dXY, dXY));
        sXYYZ = _mm_add_pd(sXYYZ, _mm_mul_pd(dXY, _mm_shuffle_pd(dXY, dZZ, 1)));
        sXZZZ = _mm_add_pd(sXZZZ, _mm_mul_pd(_mm_unpacklo_pd(dXY, dZZ), dZZ));
    }
    const __m128d scale = _mm_set1_pd(inv);
    double xxyy[2], xyyz[2], xzzz[2];
    _mm_storeu_pd(xxyy, _mm_mul_pd(sXXYY, scale));
    _mm_storeu_pd(xyyz, _mm_mul_pd(sXYYZ, scale));
    _mm_storeu_pd(xzzz, _mm_mul_pd(sXZZZ, scale));
    covariance.xx = xxyy[0];
    covariance.yy = xxyy[1];
    covariance.xy = xyyz[0];
    covariance.yz = xyyz[1];
    covariance.xz = xzzz[0];
    covariance.zz = xzzz[1];
#else
    double m[3] = {0.0, 0.0, 0.0};
    for (int i = 0; i < n; ++i)
        for (int c = 0; c < 3; ++c)
            m[c] += positions[3 * i + c];
    for (int c = 0; c < 3; ++c)
        m[c] *= inv;
    covariance.mean[0] = m[0];
    covariance.mean[1] = m[1];
    covariance.mean[2] = m[2];

    // (a - m) * (b - n) equals (b - n) * (a - m) exactly, so the lower triangle is the mirror
    // of the upper one.
    double sxx = 0.0, sxy = 0.0, sxz = 0.0, syy = 0.0, syz = 0.0, szz = 0.0;
    for (int i = 0; i < n; ++i) {
        const double dx = positions[3 * i] - m[0];
        const double dy = positions[3 * i + 1] - m[1];
        const double dz = positions[3 * i + 2] - m[2];
        sxx += dx * dx;
        sxy += dx * dy;
        sxz += dx * dz;
        syy += dy * dy;
        syz += dy * dz;
        szz += dz * dz;
    }
    covariance.xx = sxx * inv;
    covariance.xy = sxy * inv;
    covariance.xz = sxz * inv;
    covariance.yy = syy * inv;
    covariance.yz = syz * inv;
    covariance.zz = szz * inv;
#endif
}

DnGeVector3d normalOfEigenSystem(const double eigenvalues[3], const DnGeMatrix3d& v)
{
    const double* l = eigenvalues;
    const DnGeVector3d e0(v(0, 0), v(1, 0), v(2, 0));
    const DnGeVector3d e1(v(0, 1), v(1, 1), v(2, 1));
    const DnGeVector3d e2(v(0, 2), v(1, 2), v(2, 2));
    if (l[1] >= l[0] && l[2] > l[0])
        return e1.crossProduct(e2);
    if (l[0] >= l[1] && l[2] > l[1])
        return e0.crossProduct(e2);
    return e0.crossProduct(e1);
}

DnGeVector3d unitNormalOfPlane(const DnGeVector3d& normal)
{
    // The steps of a plane built from the normal and asked for its normal again: the plane's
    // axes are a unit perpendicular u and the unit normal x u, and its normal is u x v made
    // unit. Taken without the plane object, which would cost a heap allocation per point.
    DnGeVector3d u = normal.perpVector();
    u.normalize(gDnGeDefaultTol);
    DnGeVector3d v = normal.crossProduct(u);
    v.normalize(gDnGeDefaultTol);
    DnGeVector3d unit = u.crossProduct(v);
    unit.normalize(gDnGeDefaultTol);
    return unit;
}

namespace {

// The centroid of the positions and the unnormalised normal of the fitted plane.
DnGeVector3d fitPlane(const double* positions, int n, double m[3])
{
    VoxelCovariance c;
    computeVoxelCovariance(positions, n, c);
    m[0] = c.mean[0];
    m[1] = c.mean[1];
    m[2] = c.mean[2];
    DnGeMatrix3d s;
    s.setToIdentity();
    s(0, 0) = c.xx;
    s(1, 1) = c.yy;
    s(2, 2) = c.zz;
    s(0, 1) = s(1, 0) = c.xy;
    s(0, 2) = s(2, 0) = c.xz;
    s(1, 2) = s(2, 1) = c.yz;

    double l[3];
    DnGeMatrix3d v;
    v.setToIdentity();
    computeEigenSystem(s, l, v);
    return normalOfEigenSystem(l, v);
}

} // namespace

DnGePlane computeVoxelNormal(const double* positions, int n)
{
    double m[3];
    const DnGeVector3d normal = fitPlane(positions, n, m);
    return DnGePlane(DnGePoint3d(m[0], m[1], m[2]), normal);
}

DnGeVector3d computeVoxelUnitNormal(const double* positions, int n)
{
    double m[3];
    return unitNormalOfPlane(fitPlane(positions, n, m));
}

} // namespace Velmora::Oravex::ImportExport
