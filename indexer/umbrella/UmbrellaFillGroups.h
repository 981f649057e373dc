#pragma once
// Splits the umbrella tree of a fill into independent parts, so that a batch of located points
// can be added on several threads while every node still sees its points in batch order: the
// nodes above GroupDepth (at most MaxGroupDepth levels, the root included) form one part per
// level, and below it every node at GroupDepth heads its own subtree. A point's part follows
// from its cell key: a subtree's indices along an axis are the leaf's indices shifted down.
// One instance per fill; the group table lives as long as the tree's nodes, the per-batch
// arrays are reused from batch to batch.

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

    // A run of points in a row, all in one leaf, summed up.
    struct Run {
        typename NodeT::PointRun points;
        NodeT* leaf = nullptr;
        std::uint32_t begin = 0;
        std::uint32_t end = 0;
        std::uint16_t code = 0;
    };

    // Per batch: each point's leaf and group code; per chunk of points the points whose cell
    // had no leaf and the chunk's runs; the runs of each group in order (a list of
    // (chunk, run) pairs) with the start of each group's part.
    std::vector<NodeT*> leaves;
    std::vector<std::uint16_t> codes;
    std::vector<std::vector<std::uint32_t>> missing;
    std::vector<std::vector<Run>> runs;
    std::vector<const Run*> groupRuns;
    std::vector<std::uint32_t> starts;

private:
    std::uint32_t mLeafDepth = 0;
    std::uint32_t mDepth = 0;
    std::vector<NodeT*> mGroupNodes;
    std::vector<NodeT*> mLevelNodes;
};

} // namespace Velmora::Oravex::ImportExport
