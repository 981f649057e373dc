#pragma once
// Working nodes of one leaf's voxel octree. A creator takes its nodes from a pool of its own
// (chunks of nodes, never one allocation per node) and releases the whole tree at once by
// handing the pool to delayed deletion; a node unlinked from the tree is simply left in the
// pool. A node's point indices form a chain through the creator's link array (append order),
// so no node owns a heap list. Used by the one thread that runs the creator.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>
#include <vector>

#include "platform/foundation/XVBox.h"

namespace Velmora::Oravex::ImportExport {

struct VoxelHelperNode {
    // The fields every walk over the tree reads come first, so that they share cache lines.
    // Child of octant i, or null.
    std::array<VoxelHelperNode*, 8> children{};
    std::int32_t depth = 0;
    // The node's indices into the point list: first and last link of its chain and their number.
    std::int32_t firstIndex = -1;
    std::int32_t lastIndex = -1;
    std::int32_t indexCount = 0;
    // A leaf: the index of its point. An interior node: the position of its first child in the
    // node list of the next depth.
    std::int32_t index = -1;
    // Indices held anywhere below the node; scratch of the collapse step.
    std::int32_t subtreeCount = 0;
    bool isLeaf = false;
    Foundation::XVBox box;
    VoxelHelperNode* parent = nullptr;

    double edge() const { return box.getMax().x - box.getMin().x; }
    std::uint8_t childMask() const
    {
        std::uint8_t mask = 0;
        for (int i = 0; i < 8; ++i)
            if (children[i] != nullptr)
                mask = static_cast<std::uint8_t>(mask | (1u << i));
        return mask;
    }
};

class VoxelNodePool {
public:
    static constexpr std::size_t kChunkSize = 4096;

    VoxelNodePool() = default;
    VoxelNodePool(const VoxelNodePool&) = delete;
    VoxelNodePool& operator=(const VoxelNodePool&) = delete;

    // A fresh node; its address stays valid until the pool is reset or destroyed. A chunk is
    // raw storage: a node is written once, when it is handed out, so a new chunk's pages are
    // touched only as far as nodes are taken from it.
    VoxelHelperNode* create()
    {
        if (mUsed == kChunkSize) {
            ++mChunk;
            mUsed = 0;
        }
        if (mChunk == mChunks.size())
            mChunks.push_back(std::make_unique_for_overwrite<Storage[]>(kChunkSize));
        return ::new (static_cast<void*>(&mChunks[mChunk][mUsed++])) VoxelHelperNode{};
    }
    // Forgets every node but keeps the memory for the next tree.
    void reset()
    {
        mChunk = 0;
        mUsed = 0;
    }
    std::size_t size() const { return mChunk * kChunkSize + mUsed; }

private:
    static_assert(std::is_trivially_destructible_v<VoxelHelperNode>, "pool nodes are never destroyed one by one");
    struct Storage {
        alignas(VoxelHelperNode) std::byte bytes[sizeof(VoxelHelperNode)];
    };
    std::vector<std::unique_ptr<Storage[]>> mChunks;
    std::size_t mChunk = 0;
    std::size_t mUsed = 0;
};

// Memory that the creators run by one thread hand on to each other: the node pool and the
// index links of one tree at a time. Reusing it spares every leaf the cost of fresh pages.
struct VoxelWorkspace {
    std::unique_ptr<VoxelNodePool> pool;
    std::vector<std::int32_t> next;
};

// The nodes of one depth in the order the file lists them, with the counts of that depth.
struct VoxelLevel {
    std::vector<VoxelHelperNode*> nodes;
    std::uint32_t interiorCount = 0;
    std::uint32_t leafCount = 0;
};

} // namespace Velmora::Oravex::ImportExport
