// Adding a batch of located points to the umbrella tree on several threads. Every node must
// see its points in the batch's order (a node's colour is a running blend and its last point
// gives its normal and class), so the tree is cut into parts that share no node: one part per
// level above the group depth, one per subtree below it. Each part walks its own points in
// order, and the parts run side by side; leaves of cells not seen before are made first, in
// order, on the calling thread, so leaf numbers and node files are those of a point-by-point
// fill.

#include <algorithm>
#include <atomic>
#include <vector>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include "indexer/PointCloudIndexer.h"

namespace Velmora::Oravex::ImportExport {

using Foundation::XVBox;
using Foundation::XVVector3T;

namespace {

// Runs between two looks at the cancelled flag inside a part.
constexpr std::size_t CancelCheckInterval = 4096;
// Points a worker locates and sums up at once.
constexpr std::size_t ChunkSize = 16384;

} // namespace

template <typename PointT>
OctreeIntermediateNode<PointT>* PointCloudIndexer<PointT>::createFillLeaf(const XVVector3T<double>& position)
{
    // The descent of addPointToUmbrellaTree, without counting the point on the way.
    Node* node = mRoot;
    while (node != nullptr && !node->isLeaf) {
        const int octant = Node::getOctant(node->cube, position);
        Node* child = node->children[octant];
        if (child == nullptr) {
            if (node->depth >= MaxUmbrellaDepth)
                return nullptr;
            child = createFillChild(node, octant, position);
        }
        node = child;
    }
    return node;
}

template <typename PointT>
bool PointCloudIndexer<PointT>::addLocatedBatch(const PointT* points, const std::uint64_t* keys, std::size_t count,
                                                StagedFillState& fast)
{
    if (!fast.locator.isValid() || mRoot == nullptr || count > UINT32_MAX) {
        for (std::size_t i = 0; i < count; ++i) {
            if (!addStagedPoint(points[i], keys[i], nullptr, fast) || isCancelled())
                return false;
        }
        return true;
    }
    using Groups = UmbrellaFillGroups<Node, PointT>;
    using Run = typename Groups::Run;
    Groups& groups = fast.groups;
    const std::size_t groupCount = groups.getGroupCount();
    const std::size_t chunks = (count + ChunkSize - 1) / ChunkSize;
    groups.leaves.resize(count);
    groups.codes.resize(count);
    if (groups.missing.size() < chunks) {
        groups.missing.resize(chunks);
        groups.runs.resize(chunks);
    }

    // The filter's verdict, the leaf of each known cell and each point's group, on the workers
    // (the cell map is only read here).
    tbb::parallel_for(std::size_t{0}, chunks, [&](std::size_t chunk) {
        std::vector<std::uint32_t>& missing = groups.missing[chunk];
        missing.clear();
        std::uint64_t lastKey = ~std::uint64_t{0};
        Node* lastLeaf = nullptr;
        const std::size_t end = std::min(count, (chunk + 1) * ChunkSize);
        for (std::size_t i = chunk * ChunkSize; i < end; ++i) {
            if (fast.filtered && !fast.accepted[points[i].color.w]) {
                groups.codes[i] = Groups::Skipped;
                continue;
            }
            if (keys[i] != lastKey || lastLeaf == nullptr) {
                lastKey = keys[i];
                lastLeaf = fast.leaves.find(keys[i]);
            }
            const std::uint16_t code = groups.code(keys[i]);
            groups.leaves[i] = lastLeaf;
            groups.codes[i] = code;
            if (lastLeaf == nullptr || !groups.isKnown(code))
                missing.push_back(static_cast<std::uint32_t>(i));
        }
    });
    if (isCancelled())
        return false;

    // Leaves of new cells in point order, and the nodes of groups not seen yet.
    for (std::size_t chunk = 0; chunk < chunks; ++chunk) {
        for (const std::uint32_t i : groups.missing[chunk]) {
            Node* leaf = fast.leaves.find(keys[i]);
            if (leaf == nullptr) {
                leaf = createFillLeaf(points[i].position);
                if (leaf == nullptr)
                    return false;
                fast.leaves.insert(keys[i], leaf);
            }
            groups.leaves[i] = leaf;
            groups.learn(groups.codes[i], leaf);
        }
    }

    // The runs of points in a row in one leaf, summed up on the workers (each run in locals
    // until it ends).
    tbb::parallel_for(std::size_t{0}, chunks, [&](std::size_t chunk) {
        std::vector<Run>& runs = groups.runs[chunk];
        runs.clear();
        Run current;
        const auto finish = [&](std::size_t end) {
            if (current.leaf == nullptr)
                return;
            current.end = static_cast<std::uint32_t>(end);
            runs.push_back(current);
            current.leaf = nullptr;
        };
        const std::size_t end = std::min(count, (chunk + 1) * ChunkSize);
        for (std::size_t i = chunk * ChunkSize; i < end; ++i) {
            if (groups.codes[i] == Groups::Skipped) {
                finish(i);
                continue;
            }
            Node* leaf = groups.leaves[i];
            if (leaf == current.leaf) {
                current.points.add(points[i]);
                continue;
            }
            finish(i);
            current.leaf = leaf;
            current.code = groups.codes[i];
            current.begin = static_cast<std::uint32_t>(i);
            current.points.start(points[i]);
        }
        finish(end);
    });

    // The runs of each group, in order.
    groups.starts.assign(groupCount + 1, 0);
    std::size_t runCount = 0;
    for (std::size_t chunk = 0; chunk < chunks; ++chunk) {
        for (const Run& run : groups.runs[chunk])
            ++groups.starts[run.code + 1];
        runCount += groups.runs[chunk].size();
    }
    if (runCount == 0)
        return true;
    for (std::size_t g = 0; g < groupCount; ++g)
        groups.starts[g + 1] += groups.starts[g];
    groups.groupRuns.resize(runCount);
    {
        std::vector<std::uint32_t> next(groups.starts.begin(), groups.starts.end() - 1);
        for (std::size_t chunk = 0; chunk < chunks; ++chunk)
            for (const Run& run : groups.runs[chunk])
                groups.groupRuns[next[run.code]++] = &run;
    }

    // The parts: each level above the group depth takes every run, each group its own runs;
    // the largest go first.
    const std::uint32_t groupDepth = groups.getDepth();
    std::vector<std::int32_t> parts;
    parts.reserve(groupDepth + groupCount);
    for (std::uint32_t d = 0; d < groupDepth; ++d)
        parts.push_back(-1 - static_cast<std::int32_t>(d));
    std::vector<std::pair<std::uint64_t, std::int32_t>> groupParts;
    for (std::size_t g = 0; g < groupCount; ++g) {
        std::uint64_t size = 0;
        for (std::uint32_t r = groups.starts[g]; r < groups.starts[g + 1]; ++r)
            size += groups.groupRuns[r]->points.count();
        if (size > 0)
            groupParts.emplace_back(size, static_cast<std::int32_t>(g));
    }
    std::stable_sort(groupParts.begin(), groupParts.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    for (const auto& part : groupParts)
        parts.push_back(part.second);

    std::atomic<bool> stopped{false};
    std::atomic<bool> writeFailed{false};
    const auto cancelled = [&](std::size_t done) {
        if (done % CancelCheckInterval != 0)
            return false;
        if (stopped.load(std::memory_order_relaxed))
            return true;
        if (isCancelled()) {
            stopped = true;
            return true;
        }
        return false;
    };
    tbb::parallel_for(
        tbb::blocked_range<std::size_t>(0, parts.size(), 1), [&](const tbb::blocked_range<std::size_t>& range) {
            for (std::size_t p = range.begin(); p != range.end(); ++p) {
                const std::int32_t part = parts[p];
                if (part < 0) {
                    // One level above the groups: every run in batch order.
                    const std::uint32_t depth = static_cast<std::uint32_t>(-1 - part);
                    std::size_t done = 0;
                    for (std::size_t chunk = 0; chunk < chunks && !stopped.load(std::memory_order_relaxed); ++chunk) {
                        for (const Run& run : groups.runs[chunk]) {
                            if (cancelled(++done))
                                break;
                            run.points.addTo(*groups.levelNode(run.code, depth));
                        }
                    }
                    continue;
                }
                // One subtree: its runs in order into every node from the leaf up to the
                // group's head, and the points to the leaf. A leaf whose points no longer fit
                // one block writes them out here, so the node files are written side by side
                // while the fill goes on, and the buffers stay one block each.
                const std::size_t group = static_cast<std::size_t>(part);
                for (std::uint32_t r = groups.starts[group]; r < groups.starts[group + 1]; ++r) {
                    if (cancelled(r - groups.starts[group] + 1))
                        break;
                    const Run& run = *groups.groupRuns[r];
                    for (Node* node = run.leaf; node != nullptr && node->depth >= groupDepth; node = node->parent)
                        run.points.addTo(*node);
                    if (!run.leaf->appendPoints(points + run.begin, run.end - run.begin)) {
                        writeFailed = true;
                        stopped = true;
                        break;
                    }
                }
            }
        });
    if (writeFailed) {
        mNodeFileWriteFailed = true;
        return false;
    }
    return !stopped.load() && !isCancelled();
}

#define XV_INSTANTIATE_BATCH_FILL(T)                                                                     \
    template OctreeIntermediateNode<T>* PointCloudIndexer<T>::createFillLeaf(const XVVector3T<double>&); \
    template bool PointCloudIndexer<T>::addLocatedBatch(const T*, const std::uint64_t*, std::size_t, StagedFillState&)

XV_INSTANTIATE_BATCH_FILL(BasicOctreeImportPoint);
XV_INSTANTIATE_BATCH_FILL(ExtendedOctreeImportPoint);
XV_INSTANTIATE_BATCH_FILL(StructuredOctreeImportPoint);
XV_INSTANTIATE_BATCH_FILL(UnifiedOctreeImportPoint);
#undef XV_INSTANTIATE_BATCH_FILL

} // namespace Velmora::Oravex::ImportExport
