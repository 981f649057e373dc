#pragma once
// Normal of a neighbourhood of kept points: the plane through their centroid whose normal is
// the direction of least spread (principal-component analysis of the covariance). Pure
// computation on values; safe to call from any number of threads at once.

#include "geometry/kernel/DnGeMatrix3d.h"
#include "geometry/kernel/DnGePlane.h"
#include "geometry/kernel/DnGeVector3d.h"

namespace Velmora::Oravex::ImportExport {

// `positions` holds n contiguous (x, y, z) triples. The plane's normal is the cross product of
// the eigenvectors of the two larger eigenvalues (lower column first); its sign is not
// oriented towards any viewpoint. Degenerate input gives a short or zero normal.
DnGePlane computeVoxelNormal(const double* positions, int n);
// The plane's normal, computeVoxelNormal(positions, n).normal(), bit for bit.
DnGeVector3d computeVoxelUnitNormal(const double* positions, int n);

// Cyclic Jacobi iteration on the symmetric upper-left 3 x 3 block of `covariance`: at most 32
// sweeps, stopping when every off-diagonal entry is below 1e-10 in magnitude. Eigenvalue k
// (unsorted, in diagonal order) belongs to column k of `eigenvectors`.
void computeEigenSystem(const DnGeMatrix3d& covariance, double eigenvalues[3], DnGeMatrix3d& eigenvectors);

// The steps of computeVoxelUnitNormal one by one, for fits that solve several neighbourhoods
// at once: the centroid and covariance of the positions, the plane's normal from the
// eigenvalues and eigenvectors of the covariance, and that normal made the plane's unit normal.
struct VoxelCovariance {
    double mean[3];
    double xx, xy, xz, yy, yz, zz;
};
void computeVoxelCovariance(const double* positions, int n, VoxelCovariance& covariance);
DnGeVector3d normalOfEigenSystem(const double eigenvalues[3], const DnGeMatrix3d& eigenvectors);
DnGeVector3d unitNormalOfPlane(const DnGeVector3d& normal);

} // namespace Velmora::Oravex::ImportExport
