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
#include "indexer/voxel/VoxelNormalFit.h"
#include "platform/foundation/NormalUtils.h"

namespace Velmora::Oravex::ImportExport {

using Foundation::XVBox;
using Foundation::XVVector3T;

namespace {

// Kept points per block of the parallel normal fit.
constexpr std::size_t kNormalBlockSize = 1024;
// Largest k of a neighbourhood box 2^k x voxel: the float factor 2^(k+1) is the first that is
// not finite.
constexpr int kMaxNeighbourLevel = 127;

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
    // Edge of box k: the float factor 2^k times the voxel.
    std::array<double, kMaxNeighbourLevel + 1> edges;
    for (int k = 0; k <= kMaxNeighbourLevel; ++k)
        edges[k] = static_cast<double>(std::ldexp(1.0f, k)) * voxel;
    const auto fitBlock = [&](const tbb::blocked_range<std::size_t>& blocks) {
        constexpr std::size_t needed = VoxelNormalNeighbours;
        std::vector<std::uint32_t> candidates;
        std::vector<std::uint32_t> inner;
        // Rank in the upper half, grid entry in the lower: sorting the keys sorts by rank.
        std::vector<std::uint64_t> chosen;
        std::vector<double> gathered;
        for (std::size_t b = blocks.begin(); b != blocks.end(); ++b) {
            if (cancelCallback())
                return;
            // The neighbourhood is the smallest of the boxes of edge 2^k x voxel (k = 0, 1, ...)
            // around the point that holds enough points. The boxes are nested (the half edges
            // grow and the bounds move monotonically with them) and so are their contents, so
            // the search may start at any k: when that box holds too few, so do all smaller
            // ones and the search goes on upwards; when it holds enough, the smallest box that
            // still does is found among its points. Neighbouring points mostly need the same
            // k, so each search starts where the previous one ended.
            int predicted = 0;
            const std::size_t end = std::min(recorded.size(), (b + 1) * kNormalBlockSize);
            for (std::size_t r = b * kNormalBlockSize; r < end; ++r) {
                const XVVector3T<double>& centre = grid.position(r);
                const auto boxAt = [&](int k) { return XVBox(centre, edges[k]); };
                int k = predicted;
                bool enough = grid.collect(boxAt(k), needed, candidates);
                // A box grown past every finite size that still finds too few points can only
                // mean non-finite positions: the point keeps its normal.
                while (!enough && k < kMaxNeighbourLevel) {
                    ++k;
                    enough = grid.collect(boxAt(k), needed, candidates);
                }
                if (!enough)
                    continue;
                // Shrink while the next smaller box still holds enough of these points (the
                // containment test is XVBox::contains, without branches).
                while (k > 0) {
                    const XVBox smaller = boxAt(k - 1);
                    const auto& lo = smaller.getMin();
                    const auto& hi = smaller.getMax();
                    inner.resize(candidates.size());
                    std::size_t inside = 0;
                    for (const std::uint32_t e : candidates) {
                        const XVVector3T<double>& q = grid.entry(e).position;
                        inner[inside] = e;
                        inside += (q.x >= lo.x) & (q.x <= hi.x) & (q.y >= lo.y) & (q.y <= hi.y) & (q.z >= lo.z) &
                                          (q.z <= hi.z)
                                      ? 1
                                      : 0;
                    }
                    if (inside < needed)
                        break;
                    inner.resize(inside);
                    candidates.swap(inner);
                    --k;
                }
                predicted = k;
                // The points in rank order (ranks are distinct).
                chosen.clear();
                for (const std::uint32_t e : candidates)
                    chosen.push_back(std::uint64_t(std::uint32_t(grid.entry(e).rank)) << 32 | e);
                const std::size_t m = chosen.size();
                gathered.resize(3 * m);
                const auto place = [&](std::size_t slot, std::uint64_t entry) {
                    const XVVector3T<double>& p = grid.entry(static_cast<std::uint32_t>(entry)).position;
                    gathered[3 * slot] = p.x;
                    gathered[3 * slot + 1] = p.y;
                    gathered[3 * slot + 2] = p.z;
                };
                std::sort(chosen.begin(), chosen.end());
                for (std::size_t i = 0; i < m; ++i)
                    place(i, chosen[i]);
                const DnGeVector3d n = computeVoxelUnitNormal(gathered.data(), static_cast<int>(chosen.size()));
                codes[r] = static_cast<std::uint16_t>(Foundation::NormalUtils::indexForNormal(
                    XVVector3T<float>(static_cast<float>(n.x), static_cast<float>(n.y), static_cast<float>(n.z))));
            }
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
