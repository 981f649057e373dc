#pragma once
// Unit normals of several neighbourhoods solved side by side: the covariances are collected
// one by one, then their Jacobi iterations run in lock step (two per vector register, four
// registers interleaved), each lane with the very operations of computeEigenSystem, so every
// normal is computeVoxelUnitNormal's bit for bit. One batch per thread; reused after solve.

#include "geometry/kernel/DnGeVector3d.h"
#include "indexer/voxel/VoxelNormalFit.h"

namespace Velmora::Oravex::ImportExport {

class VoxelNormalBatch {
public:
    static constexpr int kCapacity = 8;

    int size() const { return mCount; }
    bool full() const { return mCount == kCapacity; }
    // The covariance of the next neighbourhood (computeVoxelCovariance of its positions).
    VoxelCovariance& add() { return mCovariances[mCount++]; }
    // normals[i] = computeVoxelUnitNormal of neighbourhood i, for i < size(); then empty.
    void solve(DnGeVector3d normals[kCapacity]);

private:
    VoxelCovariance mCovariances[kCapacity];
    int mCount = 0;
};

} // namespace Velmora::Oravex::ImportExport
