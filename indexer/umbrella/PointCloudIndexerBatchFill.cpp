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
// Points a worker sums up at once, and runs a worker locates at once.
constexpr std::size_t ChunkSize = 16384;
constexpr std::size_t RunChunkSize = 4096;
// Batches added so far by every fill of the process.
std::atomic<std::uint64_t> BatchStamps{0};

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
    // The runs, summed up on the workers chunk by chunk (a run may end at a chunk's end).
    using Groups = UmbrellaFillGroups<Node, PointT>;
    Groups& groups = fast.groups;
    const std::size_t chunks = (count + ChunkSize - 1) / ChunkSize;
    if (groups.runs.size() < chunks)
        groups.runs.resize(chunks);
    tbb::parallel_for(std::size_t{0}, chunks, [&](std::size_t chunk) {
        const std::size_t begin = chunk * ChunkSize;
        const std::size_t end = std::min(count, begin + ChunkSize);
        groups.runs[chunk].clear();
        Groups::summarize(points + begin, keys + begin, end - begin, fast.filtered, fast.accepted, groups.runs[chunk]);
    });
    groups.spans.clear();
    for (std::size_t chunk = 0; chunk < chunks; ++chunk)
        groups.spans.push_back({groups.runs[chunk].data(), groups.runs[chunk].size()});
    return addLocatedRuns(groups.spans.data(), groups.spans.size(), fast);
}

template <typename PointT>
bool PointCloudIndexer<PointT>::addLocatedRuns(const LocatedRunSpan* spans, std::size_t spanCount,
                                               StagedFillState& fast)
{
    using Groups = UmbrellaFillGroups<Node, PointT>;
    using Run = typename Groups::Run;
    Groups& groups = fast.groups;
    if (!fast.locator.isValid() || mRoot == nullptr)
        return false;
    const std::size_t groupCount = groups.getGroupCount();
    groups.order.clear();
    for (std::size_t s = 0; s < spanCount; ++s)
        for (std::size_t r = 0; r < spans[s].count; ++r)
            groups.order.push_back(spans[s].runs + r);
    const std::size_t runCount = groups.order.size();
    if (runCount > UINT32_MAX)
        return false;
    const Run* const* runs = groups.order.data();
    const std::size_t chunks = (runCount + RunChunkSize - 1) / RunChunkSize;
    groups.runLeaves.resize(runCount);
    groups.runCodes.resize(runCount);
    if (groups.missing.size() < chunks)
        groups.missing.resize(chunks);

    // The leaf of each known cell and each run's group, on the workers (the cell map is only
    // read here).
    tbb::parallel_for(std::size_t{0}, chunks, [&](std::size_t chunk) {
        std::vector<std::uint32_t>& missing = groups.missing[chunk];
        missing.clear();
        std::uint64_t lastKey = ~std::uint64_t{0};
        Node* lastLeaf = nullptr;
        const std::size_t end = std::min(runCount, (chunk + 1) * RunChunkSize);
        for (std::size_t r = chunk * RunChunkSize; r < end; ++r) {
            const std::uint64_t key = runs[r]->key;
            if (key != lastKey || lastLeaf == nullptr) {
                lastKey = key;
                lastLeaf = fast.leaves.find(key);
            }
            const std::uint16_t code = groups.code(key);
            groups.runLeaves[r] = lastLeaf;
            groups.runCodes[r] = code;
            if (lastLeaf == nullptr || !groups.isKnown(code))
                missing.push_back(static_cast<std::uint32_t>(r));
        }
    });
    if (isCancelled())
        return false;

    // Leaves of new cells in point order (a cell's first run holds its first point), and the
    // nodes of groups not seen yet.
    for (std::size_t chunk = 0; chunk < chunks; ++chunk) {
        for (const std::uint32_t r : groups.missing[chunk]) {
            Node* leaf = fast.leaves.find(runs[r]->key);
            if (leaf == nullptr) {
                leaf = createFillLeaf(runs[r]->first->position);
                if (leaf == nullptr)
                    return false;
                fast.leaves.insert(runs[r]->key, leaf);
            }
            groups.runLeaves[r] = leaf;
            groups.learn(groups.runCodes[r], leaf);
        }
    }
    if (runCount == 0)
        return true;

    // The runs of each group and of each leaf, in order.
    // A stamp no batch of any fill had before, so a leaf's mark from an earlier fill of the
    // same tree is never taken for this batch's.
    groups.batch = BatchStamps.fetch_add(1, std::memory_order_relaxed) + 1;
    groups.batchLeaves.clear();
    groups.leafStarts.clear();
    groups.starts.assign(groupCount + 1, 0);
    for (std::size_t r = 0; r < runCount; ++r) {
        ++groups.starts[groups.runCodes[r] + 1];
        Node* leaf = groups.runLeaves[r];
        if (leaf->fillBatch != groups.batch) {
            leaf->fillBatch = groups.batch;
            leaf->fillSlot = static_cast<std::uint32_t>(groups.batchLeaves.size());
            groups.batchLeaves.push_back(leaf);
            groups.leafStarts.push_back(0);
        }
        ++groups.leafStarts[leaf->fillSlot];
    }
    const std::size_t leafCount = groups.batchLeaves.size();
    groups.leafStarts.push_back(0);
    for (std::size_t g = 0; g < groupCount; ++g)
        groups.starts[g + 1] += groups.starts[g];
    // Counts to starts: leafStarts[l] becomes the first index of leaf l's runs.
    std::uint32_t sum = 0;
    for (std::size_t l = 0; l <= leafCount; ++l) {
        const std::uint32_t n = groups.leafStarts[l];
        groups.leafStarts[l] = sum;
        sum += n;
    }
    groups.groupRuns.resize(runCount);
    groups.leafRuns.resize(runCount);
    {
        std::vector<std::uint32_t> nextGroup(groups.starts.begin(), groups.starts.end() - 1);
        std::vector<std::uint32_t> nextLeaf(groups.leafStarts.begin(), groups.leafStarts.end() - 1);
        for (std::size_t r = 0; r < runCount; ++r) {
            groups.groupRuns[nextGroup[groups.runCodes[r]]++] = static_cast<std::uint32_t>(r);
            groups.leafRuns[nextLeaf[groups.runLeaves[r]->fillSlot]++] = static_cast<std::uint32_t>(r);
        }
    }

    // The parts: each level above the group depth takes every run, each group its own runs
    // into its nodes, each leaf its runs' points; the largest go first.
    const std::uint32_t groupDepth = groups.getDepth();
    struct Part {
        std::uint64_t size;
        std::int64_t id; // below 0: a level; then groups; from groupCount on: leaves
    };
    std::vector<Part> parts;
    parts.reserve(groupDepth + groupCount + leafCount);
    for (std::uint32_t d = 0; d < groupDepth; ++d)
        parts.push_back({UINT64_MAX, -1 - static_cast<std::int64_t>(d)});
    for (std::size_t g = 0; g < groupCount; ++g) {
        const std::uint64_t size = groups.starts[g + 1] - groups.starts[g];
        if (size > 0)
            parts.push_back({size, static_cast<std::int64_t>(g)});
    }
    for (std::size_t l = 0; l < leafCount; ++l) {
        std::uint64_t size = 0;
        for (std::uint32_t i = groups.leafStarts[l]; i < groups.leafStarts[l + 1]; ++i)
            size += runs[groups.leafRuns[i]]->points.count();
        parts.push_back({size, static_cast<std::int64_t>(groupCount + l)});
    }
    std::stable_sort(parts.begin(), parts.end(), [](const Part& a, const Part& b) { return a.size > b.size; });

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
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, parts.size(), 1),
                      [&](const tbb::blocked_range<std::size_t>& range) {
                          std::vector<typename Node::PointSpan> pointSpans;
                          for (std::size_t p = range.begin(); p != range.end(); ++p) {
                              const std::int64_t part = parts[p].id;
                              if (part < 0) {
                                  // One level above the groups: every run in batch order.
                                  const std::uint32_t depth = static_cast<std::uint32_t>(-1 - part);
                                  for (std::size_t r = 0; r < runCount; ++r) {
                                      if (cancelled(r + 1))
                                          break;
                                      runs[r]->points.addTo(*groups.levelNode(groups.runCodes[r], depth));
                                  }
                                  continue;
                              }
                              if (static_cast<std::size_t>(part) < groupCount) {
                                  // One subtree: its runs in order into every node from the leaf up to the
                                  // group's head.
                                  const std::size_t group = static_cast<std::size_t>(part);
                                  for (std::uint32_t i = groups.starts[group]; i < groups.starts[group + 1]; ++i) {
                                      if (cancelled(i - groups.starts[group] + 1))
                                          break;
                                      const std::uint32_t r = groups.groupRuns[i];
                                      for (Node* node = groups.runLeaves[r];
                                           node != nullptr && node->depth >= groupDepth; node = node->parent)
                                          runs[r]->points.addTo(*node);
                                  }
                                  continue;
                              }
                              // One leaf: its runs' points after its buffered ones. A leaf whose points no
                              // longer fit one block writes them out here, so the node files are written
                              // side by side while the fill goes on, and the buffers stay one block each.
                              if (stopped.load(std::memory_order_relaxed))
                                  continue;
                              const std::size_t slot = static_cast<std::size_t>(part) - groupCount;
                              pointSpans.clear();
                              for (std::uint32_t i = groups.leafStarts[slot]; i < groups.leafStarts[slot + 1]; ++i) {
                                  const Run& run = *runs[groups.leafRuns[i]];
                                  pointSpans.push_back({run.first, static_cast<std::size_t>(run.points.count())});
                              }
                              if (!groups.batchLeaves[slot]->appendSpans(pointSpans.data(), pointSpans.size())) {
                                  writeFailed = true;
                                  stopped = true;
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
    template bool PointCloudIndexer<T>::addLocatedBatch(const T*, const std::uint64_t*, std::size_t,     \
                                                        StagedFillState&);                               \
    template bool PointCloudIndexer<T>::addLocatedRuns(const LocatedRunSpan*, std::size_t, StagedFillState&)

XV_INSTANTIATE_BATCH_FILL(BasicOctreeImportPoint);
XV_INSTANTIATE_BATCH_FILL(ExtendedOctreeImportPoint);
XV_INSTANTIATE_BATCH_FILL(StructuredOctreeImportPoint);
XV_INSTANTIATE_BATCH_FILL(UnifiedOctreeImportPoint);
#undef XV_INSTANTIATE_BATCH_FILL

} // namespace Velmora::Oravex::ImportExport
