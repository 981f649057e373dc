#pragma once
// The neighbour search of the normal fit: the kept points of one voxel octree bucketed in a
// uniform grid over the root cube, built once per tree after the collapse walk and then only
// read (by several threads at once, when the fit is spread over the workers).

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "indexer/voxel/VoxelBoxTest.h"
#include "platform/foundation/XVBox.h"

namespace Velmora::Oravex::ImportExport {

// The kept points of a tree in the order a walk of the tree meets their leaves (their rank),
// bucketed in a uniform grid over the root cube. A box query over the tree lists the points
// the box contains in walk order: every such point's leaf meets the box, and so do all its
// ancestors, so the walk reaches it, and the walk meets leaves in rank order. The grid finds
// the same points (with the same containment test), touching only the cells the box covers;
// sorted by rank they give the walk order. Cells are found by monotonic arithmetic, so a point
// inside the box always lies in a covered cell. The entries are stored cell by cell, each cell
// in rank order, as columns of coordinates, which the containment test reads two at a time.
// The cells are the tree's nodes of one depth up to rounding, so each cell's ranks are
// consecutive unless rounding put a point in the next cell (checked); then a query lists its
// cells in the order of their first ranks, which is rank order.
class VoxelNeighbourGrid {
public:
    template <typename PointT>
    VoxelNeighbourGrid(const std::vector<PointT>& points, const std::vector<int>& ranked, const Foundation::XVBox& cube)
        : mMin(cube.getMin())
    {
        // About one cell per 4 points of a volume (surfaces, which fill few cells, get more
        // points per cell), as a power of two a side so that the cells are the tree's nodes
        // of one depth up to rounding; at most 128^3 cells (8 MB of offsets).
        const double cells = std::cbrt(4.0 * static_cast<double>(std::max<std::size_t>(ranked.size(), 1)));
        mCells = 1 << std::clamp(static_cast<int>(std::lround(std::log2(cells))), 0, 7);
        const double edge = cube.getMax().x - cube.getMin().x;
        mInverse = edge > 0.0 && std::isfinite(edge) ? mCells / edge : 0.0;
        const std::size_t total = std::size_t(mCells) * mCells * mCells;
        mStart.assign(total + 1, 0);
        std::vector<std::uint32_t> cellOf(ranked.size());
        // The walk meets the points of one node one after another, so a cell's ranks are
        // consecutive when the cell number changes along the ranks only once per cell.
        std::size_t changes = 0;
        for (std::size_t r = 0; r < ranked.size(); ++r) {
            const Foundation::XVVector3T<double>& p = points[ranked[r]].position;
            cellOf[r] = static_cast<std::uint32_t>(key(cell(p.x, mMin.x), cell(p.y, mMin.y), cell(p.z, mMin.z)));
            ++mStart[cellOf[r] + 1];
            changes += r > 0 && cellOf[r] != cellOf[r - 1] ? 1 : 0;
        }
        std::size_t occupied = 0;
        for (std::size_t c = 0; c < total; ++c)
            occupied += mStart[c + 1] != 0 ? 1 : 0;
        mConsecutive = ranked.empty() || changes + 1 == occupied;
        for (std::size_t c = 0; c < total; ++c)
            mStart[c + 1] += mStart[c];
        mX.resize(ranked.size());
        mY.resize(ranked.size());
        mZ.resize(ranked.size());
        mRank.resize(ranked.size());
        mEntryOfRank.resize(ranked.size());
        // Each cell's start serves as its fill position, which ends at the next cell's start;
        // the starts are then moved back by one cell.
        for (std::size_t r = 0; r < ranked.size(); ++r) {
            const std::uint32_t e = mStart[cellOf[r]]++;
            const Foundation::XVVector3T<double>& p = points[ranked[r]].position;
            mEntryOfRank[r] = e;
            mX[e] = p.x;
            mY[e] = p.y;
            mZ[e] = p.z;
            mRank[e] = static_cast<std::int32_t>(r);
        }
        for (std::size_t c = total; c-- > 1;)
            mStart[c] = mStart[c - 1];
        mStart[0] = 0;
    }

    // Position of the point of a rank: the searches read positions from the grid, not from
    // the point list.
    Foundation::XVVector3T<double> position(std::size_t rank) const { return position(mEntryOfRank[rank]); }

    // Whether each cell's ranks are consecutive, so that collect can list its entries in rank
    // order.
    bool inRankOrder() const { return mConsecutive; }

    // One occupied cell's entries in a query, and the rank of its first.
    struct Run {
        std::uint32_t first;
        std::uint32_t last;
        std::int32_t rank;
    };
    // The entries of the points that `box` contains when there are at least `needed`, in rank
    // order when `ordered` comes back true (which needs inRankOrder() and a box over few
    // cells), otherwise in no particular order; otherwise false, with fewer than `needed`
    // entries (or none when fewer than `needed` points could lie in the box). `runs` is the
    // caller's scratch space.
    bool collect(const Foundation::XVBox& box, std::size_t needed, std::vector<std::uint32_t>& found,
                 std::vector<Run>& runs, bool& ordered) const
    {
        found.clear();
        const auto& lo = box.getMin();
        const auto& hi = box.getMax();
        const int x0 = cell(lo.x, mMin.x), x1 = cell(hi.x, mMin.x);
        const int y0 = cell(lo.y, mMin.y), y1 = cell(hi.y, mMin.y);
        const int z0 = cell(lo.z, mMin.z), z1 = cell(hi.z, mMin.z);
        // The covered cells bound the result: below `needed`, the caller discards it anyway.
        std::size_t candidates = 0;
        for (int x = x0; x <= x1; ++x)
            for (int y = y0; y <= y1; ++y) {
                const std::size_t row = key(x, y, 0);
                candidates += mStart[row + z1 + 1] - mStart[row + z0];
            }
        if (candidates < needed)
            return false;
        // Every covered entry gets a slot; only those inside the box are kept.
        if (found.size() < candidates)
            found.resize(candidates);
        std::uint32_t* out = found.data();
        std::size_t count = 0;
        const VoxelBoxTest test(box);
        // Boxes over many cells (far from the other points) are scanned row by row and left
        // for the caller to sort: their cells one by one would cost more than the sort.
        const std::size_t cells = std::size_t(x1 - x0 + 1) * (y1 - y0 + 1) * (z1 - z0 + 1);
        ordered = mConsecutive && cells <= kOrderedCells;
        if (!ordered) {
            for (int x = x0; x <= x1; ++x)
                for (int y = y0; y <= y1; ++y) {
                    // The cells of one row along z are contiguous, and so are their entries.
                    const std::size_t row = key(x, y, 0);
                    count =
                        test.keep(mX.data(), mY.data(), mZ.data(), mStart[row + z0], mStart[row + z1 + 1], out, count);
                }
            found.resize(count);
            return count >= needed;
        }
        // The occupied cells in the order of their ranks (their rank ranges do not overlap), each
        // in rank order.
        std::size_t used = 0;
        for (int x = x0; x <= x1; ++x)
            for (int y = y0; y <= y1; ++y) {
                const std::size_t row = key(x, y, 0);
                for (int z = z0; z <= z1; ++z) {
                    const std::uint32_t first = mStart[row + z];
                    const std::uint32_t last = mStart[row + z + 1];
                    if (first == last)
                        continue;
                    if (used == runs.size())
                        runs.resize(std::max<std::size_t>(2 * used, 32));
                    const Run run{first, last, mRank[first]};
                    std::size_t at = used++;
                    for (; at > 0 && runs[at - 1].rank > run.rank; --at)
                        runs[at] = runs[at - 1];
                    runs[at] = run;
                }
            }
        for (std::size_t i = 0; i < used; ++i)
            count = test.keep(mX.data(), mY.data(), mZ.data(), runs[i].first, runs[i].last, out, count);
        found.resize(count);
        return count >= needed;
    }

    Foundation::XVVector3T<double> position(std::uint32_t e) const { return {mX[e], mY[e], mZ[e]}; }
    std::int32_t rank(std::uint32_t e) const { return mRank[e]; }

private:
    // Queries over at most this many cells list their entries in rank order.
    static constexpr std::size_t kOrderedCells = 125;

    int cell(double value, double origin) const
    {
        const double t = (value - origin) * mInverse;
        if (!(t >= 0.0))
            return 0;
        if (t >= static_cast<double>(mCells))
            return mCells - 1;
        return static_cast<int>(t);
    }
    std::size_t key(int x, int y, int z) const { return (std::size_t(x) * mCells + y) * mCells + z; }

    Foundation::XVVector3T<double> mMin;
    int mCells = 1;
    double mInverse = 0.0;
    bool mConsecutive = false;
    std::vector<std::uint32_t> mEntryOfRank;
    std::vector<std::uint32_t> mStart;
    // Entries cell by cell (each cell in rank order): positions and ranks.
    std::vector<double> mX;
    std::vector<double> mY;
    std::vector<double> mZ;
    std::vector<std::int32_t> mRank;
};

} // namespace Velmora::Oravex::ImportExport
