#pragma once
// The neighbourhood of each kept point for the normal fit: the smallest box of edge
// 2^k x voxel around the point that holds enough kept points, and those points' positions in
// rank order. One search per thread over a shared, read-only grid; its buffers are reused
// from point to point.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "indexer/voxel/VoxelNeighbourGrid.h"

namespace Velmora::Oravex::ImportExport {

// Largest k of a neighbourhood box 2^k x voxel: the float factor 2^(k+1) is the first that is
// not finite.
inline constexpr int VoxelMaxNeighbourLevel = 127;
// Edge of box k: the float factor 2^k times the voxel.
using VoxelNeighbourEdges = std::array<double, VoxelMaxNeighbourLevel + 1>;
VoxelNeighbourEdges voxelNeighbourEdges(double voxel);

class VoxelNeighbourSearch {
public:
    VoxelNeighbourSearch(const VoxelNeighbourGrid& grid, const VoxelNeighbourEdges& edges, std::size_t needed)
        : mGrid(grid), mEdges(edges), mNeeded(needed)
    {
    }

    // The neighbourhood of the point of `rank`; false when no box up to the largest holds
    // enough points (which only non-finite positions can cause). Any start level gives the
    // same neighbourhood; each search starts at the level the previous one ended at, which
    // neighbouring points mostly share.
    bool find(std::size_t rank);
    // The neighbourhood found last: its points' (x, y, z) in rank order, and its level k.
    const double* positions() const { return mGathered.data(); }
    std::size_t size() const { return mSize; }
    int level() const { return mPredicted; }

private:
    // The positions of the grid entries found as triples in rank order (the order they were
    // found in, when the grid listed them in rank order); their count.
    std::size_t placeInRankOrder();

    const VoxelNeighbourGrid& mGrid;
    const VoxelNeighbourEdges& mEdges;
    std::size_t mNeeded;
    // The level the last search ended at, where the next one starts.
    int mPredicted = 0;
    std::size_t mSize = 0;
    std::vector<std::uint32_t> mFound;
    std::vector<VoxelNeighbourGrid::Run> mRuns;
    // Whether the grid listed the last entries found in rank order.
    bool mInRankOrder = false;
    std::vector<std::uint64_t> mOrder;
    std::vector<double> mGathered;
};

} // namespace Velmora::Oravex::ImportExport
