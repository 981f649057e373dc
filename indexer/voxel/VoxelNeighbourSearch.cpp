#include "indexer/voxel/VoxelNeighbourSearch.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "indexer/voxel/VoxelBoxTest.h"
#include "platform/foundation/XVBox.h"

namespace Velmora::Oravex::ImportExport {

using Foundation::XVBox;
using Foundation::XVVector3T;

namespace {

// Neighbourhoods of up to this many points are put in rank order by counting, larger ones
// sorted.
constexpr std::size_t kCountedPlacingLimit = 64;

} // namespace

VoxelNeighbourEdges voxelNeighbourEdges(double voxel)
{
    VoxelNeighbourEdges edges;
    for (int k = 0; k <= VoxelMaxNeighbourLevel; ++k)
        edges[k] = static_cast<double>(std::ldexp(1.0f, k)) * voxel;
    return edges;
}

bool VoxelNeighbourSearch::find(std::size_t rank)
{
    // The boxes are nested (the half edges grow and the bounds move monotonically with them)
    // and so are their contents, so the search may start at any k: when that box holds too
    // few, so do all smaller ones and the search goes on upwards; when it holds enough, the
    // smallest box that still does is found among its points.
    const XVVector3T<double> centre = mGrid.position(rank);
    const auto boxAt = [&](int k) { return XVBox(centre, mEdges[k]); };
    int k = mPredicted;
    bool enough = mGrid.collect(boxAt(k), mNeeded, mFound, mRuns, mInRankOrder);
    // A box grown past every finite size that still finds too few points can only mean
    // non-finite positions.
    while (!enough && k < VoxelMaxNeighbourLevel) {
        ++k;
        enough = mGrid.collect(boxAt(k), mNeeded, mFound, mRuns, mInRankOrder);
    }
    if (!enough)
        return false;
    // The points in rank order, then shrunk while the next smaller box still holds enough of
    // them (which keeps that order).
    std::size_t m = placeInRankOrder();
    while (k > 0) {
        const VoxelBoxTest smaller(boxAt(k - 1));
        if (smaller.countTriples(mGathered.data(), m) < mNeeded)
            break;
        m = smaller.keepTriples(mGathered.data(), m);
        --k;
    }
    mPredicted = k;
    mSize = m;
    return true;
}

std::size_t VoxelNeighbourSearch::placeInRankOrder()
{
    const std::size_t m = mFound.size();
    mGathered.resize(3 * m);
    double* out = mGathered.data();
    const auto place = [&](std::size_t slot, std::uint32_t e) {
        const XVVector3T<double> p = mGrid.position(e);
        out[3 * slot] = p.x;
        out[3 * slot + 1] = p.y;
        out[3 * slot + 2] = p.z;
    };
    if (mInRankOrder) {
        for (std::size_t i = 0; i < m; ++i)
            place(i, mFound[i]);
        return m;
    }
    if (m <= kCountedPlacingLimit) {
        // Each entry's slot is the number of entries of smaller rank (ranks are distinct),
        // counted over whole groups of four: the padding has a rank no entry has below it.
        alignas(16) std::int32_t ranks[kCountedPlacingLimit];
        const std::size_t padded = (m + 3) & ~std::size_t(3);
        for (std::size_t i = 0; i < m; ++i)
            ranks[i] = mGrid.rank(mFound[i]);
        for (std::size_t i = m; i < padded; ++i)
            ranks[i] = std::numeric_limits<std::int32_t>::max();
        for (std::size_t i = 0; i < m; ++i) {
            const std::int32_t own = ranks[i];
            std::int32_t below = 0;
            for (std::size_t j = 0; j < padded; ++j)
                below += ranks[j] < own ? 1 : 0;
            place(static_cast<std::size_t>(below), mFound[i]);
        }
        return m;
    }
    // Rank in the upper half, grid entry in the lower: sorting the keys sorts by rank.
    mOrder.clear();
    for (const std::uint32_t e : mFound)
        mOrder.push_back(std::uint64_t(std::uint32_t(mGrid.rank(e))) << 32 | e);
    std::sort(mOrder.begin(), mOrder.end());
    for (std::size_t i = 0; i < m; ++i)
        place(i, static_cast<std::uint32_t>(mOrder[i]));
    return m;
}

} // namespace Velmora::Oravex::ImportExport
