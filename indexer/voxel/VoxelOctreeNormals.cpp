// The normal fit of a voxel octree's kept points: one member of VoxelOctreeCreator, kept apart
// from the build and the layout.

#include "indexer/voxel/VoxelOctreeCreator.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>
#include <tbb/task_arena.h>
#include <tbb/task_group.h>

#include "scanrecords/points/ImportPoints.h"
#include "indexer/voxel/VoxelNeighbourGrid.h"
#include "indexer/voxel/VoxelNeighbourSearch.h"
#include "indexer/voxel/VoxelNormalBatch.h"
#include "indexer/voxel/VoxelNormalFit.h"
#include "platform/foundation/NormalUtils.h"

namespace Velmora::Oravex::ImportExport {

using Foundation::XVVector3T;

namespace {

// Kept points per block of the parallel normal fit.
constexpr std::size_t kNormalBlockSize = 1024;

} // namespace

template <typename PointT>
void VoxelOctreeCreator<PointT>::estimateNormals()
{
    // Every leaf holds at most one index now: the kept points are the leaves' points.
    const std::vector<std::int32_t>& recorded = kept;
    if (recorded.size() < static_cast<std::size_t>(VoxelNormalNeighbours) || maxDepthReached == 0)
        return;

    const double voxel = std::ldexp(root->edge(), -(maxDepthReached - 1));
    const VoxelNeighbourGrid grid(*points, recorded, root->box);
    // Each kept point's normal depends only on the positions, which nothing changes here, and
    // is written to that point's code alone: blocks of points are fitted on whichever worker
    // takes them, so one large leaf does not keep the rest of the conversion waiting for it.
    // The codes are kept by rank and handed to the points afterwards.
    constexpr std::uint32_t kNotFitted = 0xFFFFFFFFu;
    std::vector<std::uint32_t> codes(recorded.size(), kNotFitted);
    const VoxelNeighbourEdges edges = voxelNeighbourEdges(voxel);
    const auto fitBlock = [&](const tbb::blocked_range<std::size_t>& blocks) {
        VoxelNeighbourSearch search(grid, edges, VoxelNormalNeighbours);
        // The fits are solved eight at a time.
        VoxelNormalBatch batch;
        std::array<std::size_t, VoxelNormalBatch::kCapacity> batchRanks{};
        const auto solveBatch = [&] {
            const int count = batch.size();
            if (count == 0)
                return;
            DnGeVector3d normals[VoxelNormalBatch::kCapacity];
            batch.solve(normals);
            for (int i = 0; i < count; ++i) {
                const DnGeVector3d& n = normals[i];
                codes[batchRanks[i]] = static_cast<std::uint16_t>(Foundation::NormalUtils::indexForNormal(
                    XVVector3T<float>(static_cast<float>(n.x), static_cast<float>(n.y), static_cast<float>(n.z))));
            }
        };
        for (std::size_t b = blocks.begin(); b != blocks.end(); ++b) {
            if (cancelCallback())
                return;
            const std::size_t end = std::min(recorded.size(), (b + 1) * kNormalBlockSize);
            for (std::size_t r = b * kNormalBlockSize; r < end; ++r) {
                // A point whose neighbourhood cannot be found keeps its normal.
                if (!search.find(r))
                    continue;
                computeVoxelCovariance(search.positions(), static_cast<int>(search.size()), batch.add());
                batchRanks[batch.size() - 1] = r;
                if (batch.full())
                    solveBatch();
            }
            solveBatch();
        }
    };
    const std::size_t blockCount = (recorded.size() + kNormalBlockSize - 1) / kNormalBlockSize;
    if (blockCount <= 1) {
        fitBlock(tbb::blocked_range<std::size_t>(0, blockCount, 1));
    } else {
        // Isolated, so that a worker waiting here only helps with these blocks and never starts
        // another leaf on top of this one (one leaf per worker bounds the memory).
        tbb::this_task_arena::isolate([&] {
            tbb::task_group_context context(tbb::task_group_context::bound);
            tbb::parallel_for(tbb::blocked_range<std::size_t>(0, blockCount, 1), fitBlock, tbb::auto_partitioner(),
                              context);
        });
    }
    for (std::size_t r = 0; r < recorded.size(); ++r)
        if (codes[r] != kNotFitted)
            (*points)[recorded[r]].normalIndex = static_cast<std::uint16_t>(codes[r]);
}

template void VoxelOctreeCreator<BasicOctreeImportPoint>::estimateNormals();
template void VoxelOctreeCreator<ExtendedOctreeImportPoint>::estimateNormals();
template void VoxelOctreeCreator<StructuredOctreeImportPoint>::estimateNormals();
template void VoxelOctreeCreator<UnifiedOctreeImportPoint>::estimateNormals();

} // namespace Velmora::Oravex::ImportExport
