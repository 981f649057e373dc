#pragma once
// Splits the umbrella tree of a fill into independent parts, so that a batch of located points
// can be added on several threads while every node still sees its points in batch order: the
// nodes above GroupDepth (at most MaxGroupDepth levels, the root included) form one part per
// level, and below it every node at GroupDepth heads its own subtree. A point's part follows
// from its cell key: a subtree's indices along an axis are the leaf's indices shifted down.
// Leaves also take their points side by side, one part per leaf. One instance per fill; the
// group table lives as long as the tree's nodes, the per-batch arrays are reused from batch to
// batch.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Velmora::Oravex::ImportExport {

template <typename NodeT, typename PointT>
class UmbrellaFillGroups {
public:
    static constexpr std::uint32_t MaxGroupDepth = 4;
    // Code of a point that is not added (filtered out).
    static constexpr std::uint16_t Skipped = 0xFFFF;

    // Sets up the groups for fill leaves at leafDepth (the cell locator's depth, at least 1).
    void reset(std::uint32_t leafDepth)
    {
        mLeafDepth = leafDepth;
        mDepth = leafDepth < MaxGroupDepth ? leafDepth : MaxGroupDepth;
        const std::size_t codes = std::size_t{1} << (3 * mDepth);
        mGroupNodes.assign(codes, nullptr);
        mLevelNodes.assign(codes * MaxGroupDepth, nullptr);
    }

    std::uint32_t getDepth() const { return mDepth; }
    // Every group is one leaf (the leaves are at most MaxGroupDepth deep).
    bool groupsAreLeaves() const { return mDepth == mLeafDepth; }
    std::size_t getGroupCount() const { return mGroupNodes.size(); }

    // Group of the leaf cell of key (as UmbrellaCellLocator packs it).
    std::uint16_t code(std::uint64_t key) const
    {
        const std::uint32_t shift = mLeafDepth - mDepth;
        const std::uint64_t mask = (std::uint64_t{1} << mLeafDepth) - 1;
        const std::uint64_t x = (key & mask) >> shift;
        const std::uint64_t y = ((key >> mLeafDepth) & mask) >> shift;
        const std::uint64_t z = ((key >> (2 * mLeafDepth)) & mask) >> shift;
        return static_cast<std::uint16_t>(x | (y << mDepth) | (z << (2 * mDepth)));
    }

    // Records the subtree head and the nodes above it for group code, from one of its leaves
    // (at the leaf depth); a group already known is left as it is.
    void learn(std::uint16_t groupCode, NodeT* leaf)
    {
        if (mGroupNodes[groupCode] != nullptr)
            return;
        NodeT* node = leaf;
        while (node != nullptr && node->depth > mDepth)
            node = node->parent;
        mGroupNodes[groupCode] = node;
        for (NodeT* above = node != nullptr ? node->parent : nullptr; above != nullptr; above = above->parent)
            mLevelNodes[std::size_t{groupCode} * MaxGroupDepth + above->depth] = above;
    }

    bool isKnown(std::uint16_t groupCode) const { return mGroupNodes[groupCode] != nullptr; }
    // The node at depth (below the group depth) above the points of group code.
    NodeT* levelNode(std::uint16_t groupCode, std::uint32_t depth) const
    {
        return mLevelNodes[std::size_t{groupCode} * MaxGroupDepth + depth];
    }

    // A run of points in a row, all in one fill cell, summed up, with where its points lie (an
    // array that outlives the batch's add).
    struct Run {
        typename NodeT::PointRun points;
        const PointT* first = nullptr;
        std::uint64_t key = 0;
    };
    // Consecutive runs of a batch: a batch is a list of spans, its runs in order.
    struct RunSpan {
        const Run* runs = nullptr;
        std::size_t count = 0;
    };

    // Sums up count points (each in the cell of its key) into runs, appended to out: a run ends
    // where the key changes, and a point that the filter rejects (accepted[] by alpha, when
    // filtered) ends one and belongs to none.
    static void summarize(const PointT* points, const std::uint64_t* keys, std::size_t count, bool filtered,
                          const bool* accepted, std::vector<Run>& out)
    {
        std::size_t begin = 0;
        bool open = false;
        const auto finish = [&](std::size_t end) {
            if (!open)
                return;
            Run run;
            run.points.assign(points + begin, end - begin);
            run.first = points + begin;
            run.key = keys[begin];
            out.push_back(run);
            open = false;
        };
        for (std::size_t i = 0; i < count; ++i) {
            if (filtered && !accepted[points[i].color.w]) {
                finish(i);
                continue;
            }
            if (open && keys[i] == keys[begin])
                continue;
            finish(i);
            begin = i;
            open = true;
        }
        finish(count);
    }

    // Per batch, per run in batch order: the run, its leaf and its group code; per chunk of
    // runs the runs whose cell had no leaf or whose group was not known; the runs of each group
    // and of each leaf (indices, in order) with the start of each one's part; the leaves the
    // batch touches. runs holds the runs that addLocatedBatch sums up itself, per chunk.
    std::vector<const Run*> order;
    std::vector<NodeT*> runLeaves;
    std::vector<std::uint16_t> runCodes;
    std::vector<std::vector<std::uint32_t>> missing;
    std::vector<std::uint32_t> groupRuns;
    std::vector<std::uint32_t> starts;
    std::vector<NodeT*> batchLeaves;
    std::vector<std::uint32_t> leafRuns;
    std::vector<std::uint32_t> leafStarts;
    std::vector<std::vector<Run>> runs;
    std::vector<RunSpan> spans;
    // Marks the leaves seen by the current batch (their fillBatch); unique to the batch.
    std::uint64_t batch = 0;

private:
    std::uint32_t mLeafDepth = 0;
    std::uint32_t mDepth = 0;
    std::vector<NodeT*> mGroupNodes;
    std::vector<NodeT*> mLevelNodes;
};

} // namespace Velmora::Oravex::ImportExport
