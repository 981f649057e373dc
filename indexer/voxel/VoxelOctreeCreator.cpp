#include "indexer/voxel/VoxelOctreeCreator.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <limits>
#include <type_traits>
#include <utility>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>
#include <tbb/task_arena.h>
#include <tbb/task_group.h>

#include "scanrecords/points/ImportPoints.h"
#include "indexer/scanfile/IndexerBinaryFile.h"
#include "indexer/voxel/VoxelCurveOrder.h"
#include "platform/engine/RawPointConverter.h"
#include "platform/engine/VoxelInteriorNode.h"
#include "platform/engine/VoxelLeafNode.h"
#include "platform/utility/XVMemory.h"

namespace Velmora::Oravex::ImportExport {

using Foundation::XVBox;
using Foundation::XVVector3T;

namespace {

// Cancellation is polled once per this many units of work in the loops that follow the
// insertion (which polls per point).
constexpr std::uint32_t kCancelPollInterval = 1024;

int octantOf(const XVBox& box, const XVVector3T<double>& p)
{
    const auto& lo = box.getMin();
    const auto& hi = box.getMax();
    return (p.x >= (lo.x + hi.x) * 0.5 ? 1 : 0) | (p.y >= (lo.y + hi.y) * 0.5 ? 2 : 0) |
           (p.z >= (lo.z + hi.z) * 0.5 ? 4 : 0);
}

// The child cell of an octant: per axis the upper half [centre, max] when the octant has that
// axis bit, the lower half [min, centre] otherwise (the umbrella octree's rule).
XVBox octantBox(const XVBox& box, int octant)
{
    const auto& lo = box.getMin();
    const auto& hi = box.getMax();
    const XVVector3T<double> c{(lo.x + hi.x) * 0.5, (lo.y + hi.y) * 0.5, (lo.z + hi.z) * 0.5};
    XVVector3T<double> mn = lo;
    XVVector3T<double> mx = hi;
    if (octant & 1)
        mn.x = c.x;
    else
        mx.x = c.x;
    if (octant & 2)
        mn.y = c.y;
    else
        mx.y = c.y;
    if (octant & 4)
        mn.z = c.z;
    else
        mx.z = c.z;
    return XVBox(mn, mx);
}

// How many entries ahead the walks over node lists fetch the node they will read.
constexpr std::size_t kPrefetchDistance = 8;

// A hint only: fetching never faults, whatever the address.
inline void prefetchNode(const VoxelHelperNode* node)
{
    __builtin_prefetch(node);
    __builtin_prefetch(reinterpret_cast<const char*>(node) + 64);
}

double squaredDistance(const XVVector3T<double>& a, const XVVector3T<double>& b)
{
    const double dx = a.x - b.x;
    const double dy = a.y - b.y;
    const double dz = a.z - b.z;
    return dx * dx + dy * dy + dz * dz;
}

} // namespace

template <typename PointT>
VoxelOctreeCreator<PointT>::VoxelOctreeCreator(std::vector<PointT>& pointList, const std::wstring& baseName,
                                               const std::wstring& tempFolder, const XVBox& rootCube,
                                               std::uint32_t maxDepthArg, double density, double minDistanceArg,
                                               bool isStructuredArg, bool hasNormalsArg, bool hasTimeStampsArg,
                                               std::function<bool()> cancel, VoxelWorkspace* workspaceArg)
    : maxDepth(maxDepthArg),
      minVoxelSize(density),
      minDistance(minDistanceArg),
      cancelCallback(std::move(cancel)),
      nodeFilePath(tempFolder + baseName + VoxelNodeFileExtension),
      segmentFilePath(tempFolder + baseName + VoxelSegmentFileExtension),
      timeStampFilePath(tempFolder + baseName + VoxelTimeStampFileExtension),
      points(&pointList),
      pointCount(
          static_cast<std::int32_t>(std::min<std::size_t>(pointList.size(), std::numeric_limits<std::int32_t>::max()))),
      pool(workspaceArg != nullptr && workspaceArg->pool
               ? std::move(workspaceArg->pool)
               : std::make_unique<VoxelNodePool>(workspaceArg != nullptr ? workspaceArg->stock : nullptr)),
      workspace(workspaceArg),
      isStructured(isStructuredArg),
      hasNormals(hasNormalsArg),
      hasTimeStamps(hasTimeStampsArg)
{
    if (minDistance > density)
        minVoxelSize = minDistance;
    if (!cancelCallback)
        cancelCallback = [] { return false; };
    pool->reset();
    root = createNode(*pool, nullptr, rootCube);
    if (workspace != nullptr)
        next.swap(workspace->next);
    next.assign(static_cast<std::size_t>(pointCount), -1);
}

template <typename PointT>
VoxelOctreeCreator<PointT>::~VoxelOctreeCreator()
{
    releaseTree();
}

template <typename PointT>
VoxelHelperNode* VoxelOctreeCreator<PointT>::createNode(VoxelNodePool& nodePool, VoxelHelperNode* parent,
                                                        const XVBox& box)
{
    VoxelHelperNode* node = nodePool.create();
    node->parent = parent;
    node->depth = parent != nullptr ? parent->depth + 1 : 0;
    node->box = box;
    return node;
}

template <typename PointT>
void VoxelOctreeCreator<PointT>::appendIndex(VoxelHelperNode& node, std::int32_t index)
{
    next[index] = -1;
    if (node.indexCount == 0)
        node.firstIndex = index;
    else
        next[node.lastIndex] = index;
    node.lastIndex = index;
    ++node.indexCount;
}

template <typename PointT>
bool VoxelOctreeCreator<PointT>::canDivide(const VoxelHelperNode& node, double edge) const
{
    // The depth cap keeps every node inside the 32 level records whatever the voxel size
    // (a zero or negative minimum would otherwise divide coincident points without end).
    return minVoxelSize < edge && node.depth < MaxVoxelDepth;
}

template <typename PointT>
bool VoxelOctreeCreator<PointT>::run()
{
    // Point indices are 32-bit signed throughout the tree and the leaf records.
    if (points->size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
        return false;
    // The points are shuffled with the fixed seed, then laid out along a space-filling curve
    // and go in in that order, so that nodes created one after another lie close in space and
    // in memory and every later pass over the points reads them in order. The tree does not
    // depend on the order; where the list order decides (the first of equal candidates, and
    // the order of the points when every one is kept), the position in the shuffled list is
    // asked of `shuffledIndex`. The shuffle moves indices, not points: the permutation depends
    // only on the count, and the points are moved once, into curve order.
    std::vector<std::int32_t> shuffled(static_cast<std::size_t>(pointCount));
    for (std::size_t i = 0; i < shuffled.size(); ++i)
        shuffled[i] = static_cast<std::int32_t>(i);
    shuffleVoxelPoints(shuffled);
    shuffledIndex = voxelCurveOrder(*points, shuffled, root->box);
    scratchPoints.resize(points->size());
    forEachPart(shuffledIndex.size(), [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i)
            scratchPoints[i] = (*points)[shuffled[shuffledIndex[i]]];
    });
    std::vector<std::int32_t>().swap(shuffled);
    points->swap(scratchPoints);
    // The copy in file order is not needed again; holding it through the build would double
    // the memory of the leaf's points.
    scratchPoints.clear();
    scratchPoints.shrink_to_fit();
    // A tree that cannot be laid out is not worth fitting normals to.
    if (!buildTree() || tooDeep)
        return false;
    if (computeNormals && !isStructured && !hasNormals) {
        estimateNormals();
        if (cancelCallback())
            return false;
    }
    return linearizeVoxelTree();
}

template <typename PointT>
void VoxelOctreeCreator<PointT>::insertPoint(Subtree& subtree, std::int32_t index)
{
    const XVVector3T<double>& p = (*points)[index].position;
    VoxelHelperNode* node = subtree.start;
    while (!node->isLeaf) {
        ++node->subtreeCount;
        const int octant = octantOf(node->box, p);
        VoxelHelperNode* child = node->children[octant];
        if (child == nullptr) {
            child = createNode(*subtree.pool, node, octantBox(node->box, octant));
            if (child->depth == static_cast<std::int32_t>(maxDepth) || minVoxelSize >= child->edge() ||
                child->depth >= MaxVoxelDepth)
                child->isLeaf = true;
            node->children[octant] = child;
        }
        node = child;
    }
    ++node->subtreeCount;
    appendIndex(*node, index);
    if (node->indexCount == 2)
        subtree.crowded.push_back(node);
}

template <typename PointT>
void VoxelOctreeCreator<PointT>::findRepresentativePoint(Subtree& subtree, VoxelHelperNode& leaf)
{
    if (canDivide(leaf, leaf.edge())) {
        // Still larger than the smallest voxel: hand the indices one level down.
        std::int32_t index = leaf.firstIndex;
        leaf.firstIndex = leaf.lastIndex = -1;
        leaf.indexCount = 0;
        leaf.isLeaf = false;
        while (index >= 0) {
            const std::int32_t following = next[index];
            const int octant = octantOf(leaf.box, (*points)[index].position);
            VoxelHelperNode* child = leaf.children[octant];
            if (child == nullptr) {
                child = createNode(*subtree.pool, &leaf, octantBox(leaf.box, octant));
                child->isLeaf = true;
                leaf.children[octant] = child;
            }
            appendIndex(*child, index);
            ++child->subtreeCount;
            index = following;
        }
        return;
    }

    // Keep the point nearest the centre; of equal candidates the first in the shuffled list
    // wins. The search starts from infinity so that a voxel never loses all its points,
    // however large it is.
    const XVVector3T<double> centre = leaf.box.getCenter();
    double best = std::numeric_limits<double>::infinity();
    std::int32_t chosen = -1;
    std::int32_t first = leaf.firstIndex;
    for (std::int32_t index = leaf.firstIndex; index >= 0; index = next[index]) {
        const double d = squaredDistance((*points)[index].position, centre);
        if (d < best || (chosen >= 0 && d == best && shuffledIndex[index] < shuffledIndex[chosen])) {
            best = d;
            chosen = index;
        }
        if (shuffledIndex[index] < shuffledIndex[first])
            first = index;
    }
    if (chosen < 0)
        chosen = first; // no comparable distance (non-finite positions)
    const std::int32_t dropped = leaf.indexCount - (chosen >= 0 ? 1 : 0);
    leaf.indexCount = 0;
    if (chosen >= 0)
        appendIndex(leaf, chosen);
    // Up to the subtree's start: the nodes above it are shared with other subtrees and get
    // their counts from their children once every subtree is reduced.
    const VoxelHelperNode* const above = subtree.start->parent;
    for (VoxelHelperNode* n = &leaf; n != above; n = n->parent)
        n->subtreeCount -= dropped;
}

template <typename PointT>
bool VoxelOctreeCreator<PointT>::reduceLeafNodes(Subtree& subtree)
{
    // Each crowded leaf is divided until its edge is at most the smallest voxel, then keeps one
    // point. Leaves are independent, so one work list gives the tree that repeated passes
    // over the whole tree give.
    std::vector<VoxelHelperNode*>& work = subtree.crowded;
    std::uint32_t done = 0;
    while (!work.empty()) {
        if (++done % kCancelPollInterval == 0 && cancelCallback())
            return false;
        VoxelHelperNode* leaf = work.back();
        work.pop_back();
        findRepresentativePoint(subtree, *leaf);
        if (!leaf->isLeaf)
            for (VoxelHelperNode* child : leaf->children)
                if (child != nullptr && child->indexCount > 1)
                    work.push_back(child);
    }
    return true;
}

template <typename PointT>
void VoxelOctreeCreator<PointT>::releaseChildren(VoxelHelperNode& node)
{
    // The nodes belong to the pools, which go with the tree; unlinking them is all that
    // releasing a subtree needs.
    node.children.fill(nullptr);
}

template <typename PointT>
void VoxelOctreeCreator<PointT>::collapseNode(VoxelHelperNode& node, std::vector<VoxelHelperNode*>& pending)
{
    if (node.isLeaf)
        return;
    // Join the chains of the subtree's leaves in slot order.
    std::int32_t first = -1;
    std::int32_t last = -1;
    std::int32_t count = 0;
    pending.clear();
    for (int i = 7; i >= 0; --i)
        if (node.children[i] != nullptr)
            pending.push_back(node.children[i]);
    while (!pending.empty()) {
        VoxelHelperNode* n = pending.back();
        pending.pop_back();
        if (n->isLeaf) {
            if (n->indexCount > 0) {
                if (count == 0)
                    first = n->firstIndex;
                else
                    next[last] = n->firstIndex;
                last = n->lastIndex;
                count += n->indexCount;
            }
            continue;
        }
        for (int i = 7; i >= 0; --i)
            if (n->children[i] != nullptr)
                pending.push_back(n->children[i]);
    }
    releaseChildren(node);
    node.firstIndex = first;
    node.lastIndex = last;
    node.indexCount = count;
    node.isLeaf = true;
}

template <typename PointT>
bool VoxelOctreeCreator<PointT>::splitAtSecondLevel(std::vector<Subtree>& subtrees)
{
    // The cells one and two levels down, as insertion would make them; none may be a leaf,
    // so that every point passes through exactly one node of the second level.
    std::array<XVBox, 8> firstBoxes;
    std::array<XVBox, 64> secondBoxes;
    for (int a = 0; a < 8; ++a) {
        firstBoxes[a] = octantBox(root->box, a);
        for (int b = 0; b < 8; ++b)
            secondBoxes[a * 8 + b] = octantBox(firstBoxes[a], b);
    }
    const auto wouldBeLeaf = [this](int depth, const XVBox& box) {
        return depth == static_cast<std::int32_t>(maxDepth) || minVoxelSize >= box.getMax().x - box.getMin().x ||
               depth >= MaxVoxelDepth;
    };
    for (int a = 0; a < 8; ++a) {
        if (wouldBeLeaf(1, firstBoxes[a]))
            return false;
        for (int b = 0; b < 8; ++b)
            if (wouldBeLeaf(2, secondBoxes[a * 8 + b]))
                return false;
    }

    // Group the point indices by second-level cell, each group in curve order.
    const std::size_t n = static_cast<std::size_t>(pointCount);
    std::vector<std::uint8_t> cellOf(n);
    std::array<std::size_t, 65> start{};
    for (std::size_t i = 0; i < n; ++i) {
        const XVVector3T<double>& p = (*points)[i].position;
        const int a = octantOf(root->box, p);
        const int cell = a * 8 + octantOf(firstBoxes[a], p);
        cellOf[i] = static_cast<std::uint8_t>(cell);
        ++start[cell + 1];
    }
    for (int c = 0; c < 64; ++c)
        start[c + 1] += start[c];
    grouped.resize(n);
    std::array<std::size_t, 64> fill;
    std::copy(start.begin(), start.end() - 1, fill.begin());
    for (std::size_t i = 0; i < n; ++i)
        grouped[fill[cellOf[i]]++] = static_cast<std::int32_t>(i);

    // The nodes of both levels with the counts insertion gives them; each subtree below a
    // second-level node gets a pool of its own.
    root->subtreeCount = pointCount;
    for (int a = 0; a < 8; ++a) {
        if (start[a * 8 + 8] == start[a * 8])
            continue;
        VoxelHelperNode* upper = createNode(*pool, root, firstBoxes[a]);
        root->children[a] = upper;
        upper->subtreeCount = static_cast<std::int32_t>(start[a * 8 + 8] - start[a * 8]);
        for (int b = 0; b < 8; ++b) {
            const int cell = a * 8 + b;
            if (start[cell + 1] == start[cell])
                continue;
            VoxelHelperNode* node = createNode(*pool, upper, secondBoxes[cell]);
            upper->children[b] = node;
            Subtree subtree;
            subtree.start = node;
            subtree.first = start[cell];
            subtree.count = start[cell + 1] - start[cell];
            subtrees.push_back(std::move(subtree));
        }
    }
    VoxelChunkStock* stock = pool->stock();
    if (stock == nullptr) {
        if (!ownStock)
            ownStock = std::make_unique<VoxelChunkStock>();
        stock = ownStock.get();
    }
    while (subtreePools.size() < subtrees.size())
        subtreePools.push_back(std::make_unique<VoxelNodePool>(stock));
    for (std::size_t i = 0; i < subtrees.size(); ++i)
        subtrees[i].pool = subtreePools[i].get();
    return true;
}

template <typename PointT>
bool VoxelOctreeCreator<PointT>::walkSubtree(Subtree& subtree)
{
    // Every node whose subtree holds fewer than two indices becomes a leaf, at the highest such
    // node: what repeated passes of folding all-leaf parents give, found in one walk over the
    // subtree counts that insertion and reduction keep. The walk meets the nodes of the final
    // tree in the order a walk after it would (a node folded here is a leaf when met, and
    // nothing below it is visited either way), so it also takes the counts per depth and the
    // kept points in walk order.
    std::uint32_t done = 0;
    std::size_t keptAt = subtree.keptOffset;
    const std::size_t keptEnd = subtree.keptOffset + subtree.keptCount;
    std::vector<VoxelHelperNode*>& stack = subtree.stack;
    stack.clear();
    stack.push_back(subtree.start);
    while (!stack.empty()) {
        if (++done % kCancelPollInterval == 0 && cancelCallback())
            return false;
        VoxelHelperNode* node = stack.back();
        stack.pop_back();
        if (!node->isLeaf && node->subtreeCount < 2 && node->childMask() != 0)
            collapseNode(*node, subtree.pending);
        if (node->depth > subtree.maxDepth)
            subtree.maxDepth = node->depth;
        if (node->depth >= VoxelLevelCount) {
            subtree.tooDeep = true;
            continue;
        }
        if (node->isLeaf) {
            ++subtree.leafCounts[node->depth];
            if (node->indexCount == 1 && node->firstIndex >= 0) {
                // Each remaining index is one leaf's kept point, so the room was counted
                // beforehand; a tree that disagrees is refused rather than written.
                if (keptAt == keptEnd) {
                    subtree.tooDeep = true;
                    continue;
                }
                kept[keptAt] = node->firstIndex;
                keptLeaves[keptAt] = node;
                ++keptAt;
            }
            continue;
        }
        ++subtree.interiorCounts[node->depth];
        for (VoxelHelperNode* child : node->children)
            if (child != nullptr) {
                // Nodes are visited soon after they are pushed; fetching them now hides some
                // of the walk's cache misses.
                prefetchNode(child);
                stack.push_back(child);
            }
    }
    if (keptAt != keptEnd)
        subtree.tooDeep = true;
    return true;
}

template <typename PointT>
template <typename Step>
bool VoxelOctreeCreator<PointT>::forEachSubtree(Step&& step)
{
    std::atomic<bool> stopped{false};
    const auto body = [&](const tbb::blocked_range<std::size_t>& range) {
        for (std::size_t i = range.begin(); i != range.end(); ++i)
            if (!stopped.load(std::memory_order_relaxed) && !step(subtrees[i]))
                stopped.store(true);
    };
    if (subtrees.size() == 1) {
        body(tbb::blocked_range<std::size_t>(0, 1, 1));
    } else {
        // Isolated, so that a worker waiting here only helps with these subtrees and never
        // starts another leaf on top of this one (one leaf per worker bounds the memory).
        tbb::this_task_arena::isolate([&] {
            tbb::task_group_context context(tbb::task_group_context::bound);
            tbb::parallel_for(tbb::blocked_range<std::size_t>(0, subtrees.size(), 1), body, tbb::simple_partitioner(),
                              context);
        });
    }
    return !stopped.load();
}

template <typename PointT>
template <typename Body>
void VoxelOctreeCreator<PointT>::forEachPart(std::size_t count, Body&& body)
{
    // A large leaf's passes over its points run in parts on the workers (isolated, as above);
    // each part writes only its own entries.
    constexpr std::size_t kPartSize = 16384;
    if (count < static_cast<std::size_t>(std::max(subtreeBuildThreshold, 1)) || count <= kPartSize) {
        body(std::size_t(0), count);
        return;
    }
    tbb::this_task_arena::isolate([&] {
        tbb::task_group_context context(tbb::task_group_context::bound);
        tbb::parallel_for(
            tbb::blocked_range<std::size_t>(0, count, kPartSize),
            [&](const tbb::blocked_range<std::size_t>& range) { body(range.begin(), range.end()); },
            tbb::simple_partitioner(), context);
    });
}

template <typename PointT>
bool VoxelOctreeCreator<PointT>::buildTree()
{
    // A large leaf is built as the subtrees below the second level, side by side: each takes
    // its points in curve order, so every node sees the points the whole build would hand it,
    // in the same order, and the tree is the same. The levels above are made, counted and
    // walked here.
    subtrees.clear();
    const bool split = pointCount >= subtreeBuildThreshold && pointCount > 0 && splitAtSecondLevel(subtrees);
    splitDepth = split ? 2 : 0;
    if (!split) {
        Subtree whole;
        whole.start = root;
        whole.count = static_cast<std::size_t>(pointCount);
        whole.pool = pool.get();
        subtrees.push_back(std::move(whole));
    }

    // Insertion and reduction.
    if (!forEachSubtree([&](Subtree& subtree) {
            for (std::size_t j = 0; j < subtree.count; ++j) {
                if (cancelCallback())
                    return false;
                const std::size_t at = subtree.first + j;
                insertPoint(subtree, split ? grouped[at] : static_cast<std::int32_t>(at));
            }
            const bool reduced = !cancelCallback() && reduceLeafNodes(subtree);
            std::vector<VoxelHelperNode*>().swap(subtree.crowded);
            return reduced;
        }))
        return false;
    std::vector<std::int32_t>().swap(grouped);
    if (split)
        for (VoxelHelperNode* upper : root->children)
            if (upper != nullptr) {
                upper->subtreeCount = 0;
                for (const VoxelHelperNode* node : upper->children)
                    if (node != nullptr)
                        upper->subtreeCount += node->subtreeCount;
            }
    if (split) {
        root->subtreeCount = 0;
        for (const VoxelHelperNode* upper : root->children)
            if (upper != nullptr)
                root->subtreeCount += upper->subtreeCount;
    }
    if (cancelCallback())
        return false;

    // The walk above the split depth, in the order of the whole walk: nodes there are counted
    // and folded here, and each subtree it reaches takes its place in the kept list, which its
    // own walk fills (a subtree keeps one point per remaining index).
    for (VoxelLevel& level : levels)
        level = VoxelLevel{};
    kept.assign(static_cast<std::size_t>(root->subtreeCount > 0 ? root->subtreeCount : 0), -1);
    keptLeaves.assign(kept.size(), nullptr);
    maxDepthReached = 0;
    tooDeep = false;
    std::vector<Subtree*> walked;
    std::size_t keptAt = 0;
    std::vector<VoxelHelperNode*> topStack{root};
    std::vector<VoxelHelperNode*> pending;
    while (!topStack.empty()) {
        VoxelHelperNode* node = topStack.back();
        topStack.pop_back();
        if (node->depth == splitDepth) {
            Subtree* subtree = &subtrees.front();
            for (Subtree& candidate : subtrees)
                if (candidate.start == node)
                    subtree = &candidate;
            subtree->reached = true;
            subtree->keptOffset = keptAt;
            subtree->keptCount = static_cast<std::size_t>(std::max(node->subtreeCount, 0));
            keptAt += subtree->keptCount;
            walked.push_back(subtree);
            continue;
        }
        if (!node->isLeaf && node->subtreeCount < 2 && node->childMask() != 0)
            collapseNode(*node, pending);
        maxDepthReached = std::max(maxDepthReached, node->depth);
        VoxelLevel& level = levels[node->depth];
        if (node->isLeaf) {
            ++level.leafCount;
            if (node->indexCount == 1 && node->firstIndex >= 0 && keptAt < kept.size()) {
                kept[keptAt] = node->firstIndex;
                keptLeaves[keptAt] = node;
                ++keptAt;
            }
            continue;
        }
        ++level.interiorCount;
        for (VoxelHelperNode* child : node->children)
            if (child != nullptr)
                topStack.push_back(child);
    }
    if (keptAt != kept.size())
        tooDeep = true;
    // A subtree below a node folded here is not walked.
    if (!forEachSubtree([&](Subtree& subtree) {
            const bool walked = !subtree.reached || walkSubtree(subtree);
            std::vector<VoxelHelperNode*>().swap(subtree.stack);
            std::vector<VoxelHelperNode*>().swap(subtree.pending);
            return walked;
        }))
        return false;
    for (const Subtree* subtree : walked) {
        for (int d = 0; d < VoxelLevelCount; ++d) {
            levels[d].interiorCount += subtree->interiorCounts[d];
            levels[d].leafCount += subtree->leafCounts[d];
        }
        maxDepthReached = std::max(maxDepthReached, subtree->maxDepth);
        tooDeep = tooDeep || subtree->tooDeep;
    }
    return true;
}

template <typename PointT>
bool VoxelOctreeCreator<PointT>::linearizeVoxelTree()
{
    // The counts, the root's list and the kept points come from the collapse walk; every
    // deeper list is built here in breadth-first order from the one above it.
    if (tooDeep)
        return false;

    // The kept points get their final places first, so that the leaves' indices are known
    // when the records are laid out.
    if (kept.size() == static_cast<std::size_t>(pointCount)) {
        // Every point kept: the points go back to their shuffled order, which the leaves'
        // indices then name.
        scratchPoints.resize(points->size());
        forEachPart(shuffledIndex.size(), [&](std::size_t begin, std::size_t end) {
            for (std::size_t i = begin; i < end; ++i)
                scratchPoints[shuffledIndex[i]] = (*points)[i];
        });
        points->swap(scratchPoints);
        forEachPart(keptLeaves.size(), [&](std::size_t begin, std::size_t end) {
            for (std::size_t i = begin; i < end; ++i) {
                VoxelHelperNode* leaf = keptLeaves[i];
                leaf->index = leaf->firstIndex = shuffledIndex[leaf->firstIndex];
            }
        });
    } else {
        // The kept points in kept order, shuffled again: shuffling their positions in that
        // list gives the same permutation (it depends only on the count), and each kept
        // point's leaf is known, so no point has to be followed down from the root to find it.
        std::vector<std::int32_t> order(kept.size());
        for (std::size_t i = 0; i < order.size(); ++i)
            order[i] = static_cast<std::int32_t>(i);
        shuffleVoxelPoints(order);
        scratchPoints.resize(kept.size());
        forEachPart(order.size(), [&](std::size_t begin, std::size_t end) {
            for (std::size_t i = begin; i < end; ++i) {
                if (i + kPrefetchDistance < end) {
                    prefetchNode(keptLeaves[order[i + kPrefetchDistance]]);
                    __builtin_prefetch(&(*points)[kept[order[i + kPrefetchDistance]]]);
                }
                scratchPoints[i] = (*points)[kept[order[i]]];
                VoxelHelperNode* leaf = keptLeaves[order[i]];
                leaf->firstIndex = static_cast<std::int32_t>(i);
                leaf->index = static_cast<std::int32_t>(i);
            }
        });
        points->swap(scratchPoints);
        pointCount = static_cast<std::int32_t>(points->size());
    }
    scratchPoints.clear();
    scratchPoints.shrink_to_fit();

    // The records in file order: depth by depth, each depth breadth first (the children of
    // depth d in the order of their parents); an interior node's index is the position of its
    // first child in the next depth. Above the split depth the nodes are laid out here. Below
    // it each depth lists the subtrees' nodes subtree after subtree, in the order of their
    // start nodes, so each subtree lays out its own nodes, side by side, at offsets known from
    // the walk's counts.
    std::array<std::uint64_t, VoxelLevelCount + 1> levelStart{};
    for (int d = 0; d < VoxelLevelCount; ++d)
        levelStart[d + 1] = levelStart[d] + levels[d].interiorCount + levels[d].leafCount;
    nodeRecords.assign(static_cast<std::size_t>(levelStart[VoxelLevelCount]), Engine::VoxelInteriorNode());
    recordsValid = true;
    const auto recordOf = [](const VoxelHelperNode& node, bool& fits) {
        Engine::VoxelInteriorNode entry;
        entry.setChildInfo(node.childMask());
        fits = entry.setIndexToChild(node.index) && fits;
        entry.setLeafInfo(node.isLeaf ? 1 : 0);
        return entry;
    };
    std::vector<VoxelHelperNode*> current{root};
    for (int d = 0; d < splitDepth; ++d) {
        std::vector<VoxelHelperNode*> below;
        for (std::size_t i = 0; i < current.size(); ++i) {
            VoxelHelperNode* node = current[i];
            if (!node->isLeaf) {
                node->index = static_cast<std::int32_t>(below.size());
                for (VoxelHelperNode* child : node->children)
                    if (child != nullptr)
                        below.push_back(child);
            }
            const Engine::VoxelInteriorNode entry = recordOf(*node, recordsValid);
            if (levelStart[d] + i < levelStart[d + 1])
                nodeRecords[static_cast<std::size_t>(levelStart[d] + i)] = entry;
            else
                recordsValid = false;
        }
        current.swap(below);
    }
    // The subtrees in the order of their start nodes, and where each one's nodes of a depth
    // begin in that depth's list.
    std::vector<Subtree*> laidOut;
    for (VoxelHelperNode* start : current)
        for (Subtree& subtree : subtrees)
            if (subtree.start == start && subtree.reached)
                laidOut.push_back(&subtree);
    if (laidOut.size() != current.size()) {
        recordsValid = false;
        return true;
    }
    std::array<std::uint64_t, VoxelLevelCount> running{};
    for (Subtree* subtree : laidOut)
        for (int d = splitDepth; d < VoxelLevelCount; ++d) {
            subtree->levelOffsets[d] = running[d];
            running[d] += std::uint64_t(subtree->interiorCounts[d]) + subtree->leafCounts[d];
        }
    std::atomic<bool> valid{true};
    forEachSubtree([&](Subtree& subtree) {
        if (!subtree.reached)
            return true;
        // Breadth first from the start node: the queue holds the subtree's depths one after
        // another, each in the order the file lists it.
        std::array<std::uint64_t, VoxelLevelCount + 1> depthBegin{};
        for (int d = splitDepth; d < VoxelLevelCount; ++d)
            depthBegin[d + 1] = depthBegin[d] + subtree.interiorCounts[d] + subtree.leafCounts[d];
        std::vector<VoxelHelperNode*>& queue = subtree.stack;
        queue.clear();
        queue.push_back(subtree.start);
        bool fine = true;
        for (std::size_t i = 0; i < queue.size(); ++i) {
            if (i + kPrefetchDistance < queue.size())
                prefetchNode(queue[i + kPrefetchDistance]);
            VoxelHelperNode* node = queue[i];
            const int d = node->depth;
            // A node outside the walk's counts would land out of place: the records are
            // refused instead.
            if (d < splitDepth || d + 1 >= VoxelLevelCount + (node->isLeaf ? 1 : 0) || i < depthBegin[d] ||
                i >= depthBegin[d + 1]) {
                fine = false;
                break;
            }
            if (!node->isLeaf) {
                node->index =
                    static_cast<std::int32_t>(subtree.levelOffsets[d + 1] + (queue.size() - depthBegin[d + 1]));
                for (VoxelHelperNode* child : node->children)
                    if (child != nullptr)
                        queue.push_back(child);
            }
            nodeRecords[static_cast<std::size_t>(levelStart[d] + subtree.levelOffsets[d] + (i - depthBegin[d]))] =
                recordOf(*node, fine);
        }
        if (queue.size() != depthBegin[VoxelLevelCount])
            fine = false;
        std::vector<VoxelHelperNode*>().swap(queue);
        if (!fine)
            valid.store(false);
        return true;
    });
    recordsValid = recordsValid && valid.load();
    return true;
}

template <typename PointT>
bool VoxelOctreeCreator<PointT>::write(OctreeIntermediateNode<PointT>& umbrellaLeaf)
{
    VoxelOctreeCounts counts;
    const bool written = write(counts);
    for (int d = 0; d < VoxelLevelCount; ++d) {
        umbrellaLeaf.interiorNodeCounts[d] = counts.interiorNodeCounts[d];
        umbrellaLeaf.leafNodeCounts[d] = counts.leafNodeCounts[d];
    }
    umbrellaLeaf.keptPointCount = counts.keptPointCount;
    umbrellaLeaf.levelCount = counts.levelCount;
    const std::uint64_t size = std::uint64_t(umbrellaLeaf.nodeDataSize) + counts.nodeDataSize;
    if (size > 0xFFFFFFFFull)
        return false;
    umbrellaLeaf.nodeDataSize = static_cast<std::uint32_t>(size);
    return written;
}

template <typename PointT>
bool VoxelOctreeCreator<PointT>::write(VoxelOctreeCounts& counts)
{
    std::uint64_t nodeCount = 0;
    for (int d = 0; d < VoxelLevelCount; ++d) {
        counts.interiorNodeCounts[d] = levels[d].interiorCount;
        counts.leafNodeCounts[d] = levels[d].leafCount;
        nodeCount += std::uint64_t(levels[d].interiorCount) + levels[d].leafCount;
    }
    counts.keptPointCount = static_cast<std::uint32_t>(pointCount);
    counts.levelCount = static_cast<std::uint32_t>(maxDepthReached + 1);
    counts.nodeDataSize = 4 * nodeCount + 16 * std::uint64_t(pointCount);
    if (maxDepthReached >= VoxelLevelCount)
        return false;

    // The records follow the depth lists, which the counts describe; any mismatch would make
    // the file unreadable, so it is refused, as is an index that a record cannot hold.
    if (!recordsValid || nodeRecords.size() != nodeCount)
        return false;

    const XVVector3T<double> cubeMin = root->box.getMin();
    std::vector<Engine::VoxelLeafNode> leafRecords(static_cast<std::size_t>(pointCount));
    forEachPart(leafRecords.size(), [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) {
            const PointT& p = (*points)[i];
            Engine::VoxelLeafNode& record = leafRecords[i];
            record.setRawOffsetFromBoundingBox(
                XVVector3T<float>(Engine::RawPointConverter::scanCoordToRawPoint(cubeMin, p.position)));
            record.setRGBA(p.color);
            record.setNormal(p.normalIndex);
            record.setLidarClassification(p.classification);
            record.setPrimitiveClassification(p.primitiveClassification);
        }
    });

    {
        IndexerBinaryFile file;
        // The leaf's renamed node file is written over, not emptied first (see Mode::Overwrite).
        if (!file.open(nodeFilePath, IndexerBinaryFile::Mode::Overwrite))
            return false;
        file.write(nodeRecords.data(), nodeRecords.size() * sizeof(Engine::VoxelInteriorNode));
        file.write(leafRecords.data(), leafRecords.size() * sizeof(Engine::VoxelLeafNode));
        if (!file.close())
            return false;
    }
    {
        std::vector<std::uint16_t> segments(static_cast<std::size_t>(pointCount));
        for (std::int32_t i = 0; i < pointCount; ++i)
            segments[i] = (*points)[i].segmentId;
        IndexerBinaryFile file;
        if (!file.open(segmentFilePath, IndexerBinaryFile::Mode::Truncate))
            return false;
        file.write(segments.data(), segments.size() * sizeof(std::uint16_t));
        if (!file.close())
            return false;
    }
    if (!hasTimeStamps)
        return true;
    if constexpr (std::is_same_v<PointT, ExtendedOctreeImportPoint>) {
        std::vector<double> stamps(static_cast<std::size_t>(pointCount));
        for (std::int32_t i = 0; i < pointCount; ++i)
            stamps[i] = (*points)[i].timestamp;
        IndexerBinaryFile file;
        if (!file.open(timeStampFilePath, IndexerBinaryFile::Mode::Truncate))
            return false;
        file.write(stamps.data(), stamps.size() * sizeof(double));
        return file.close();
    } else {
        return false;
    }
}

template <typename PointT>
void VoxelOctreeCreator<PointT>::releaseTree()
{
    for (VoxelLevel& level : levels)
        level = VoxelLevel{};
    root = nullptr;
    for (std::unique_ptr<VoxelNodePool>& subtreePool : subtreePools)
        subtreePool->reset();
    if (workspace != nullptr) {
        // The next tree of this thread reuses the memory; the workspace's owner releases it.
        pool->reset();
        workspace->pool = std::move(pool);
        workspace->next.swap(next);
        return;
    }
    if (pool)
        Foundation::XVMemory::delayedDelete(
            std::make_unique<Foundation::XVGenericDeleteOperation<VoxelNodePool>>(pool.release()));
}

template class VoxelOctreeCreator<BasicOctreeImportPoint>;
template class VoxelOctreeCreator<ExtendedOctreeImportPoint>;
template class VoxelOctreeCreator<StructuredOctreeImportPoint>;
template class VoxelOctreeCreator<UnifiedOctreeImportPoint>;

} // namespace Velmora::Oravex::ImportExport
