#pragma once
// Working nodes of one leaf's voxel octree. A creator takes its nodes from pools of its own
// (chunks of nodes, never one allocation per node; one pool per subtree built on its own task)
// and releases the whole tree at once by resetting the pools or handing them to delayed
// deletion; a node unlinked from the tree is simply left in its pool. A node's point indices
// form a chain through the creator's link array (append order), so no node owns a heap list.
// A pool is used by one task at a time.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>
#include <vector>

#include "platform/foundation/XVBox.h"
#include "platform/utility/XVMutex.h"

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

// Raw storage of one node: a chunk is written node by node as the nodes are handed out.
struct VoxelNodeStorage {
    alignas(VoxelHelperNode) std::byte bytes[sizeof(VoxelHelperNode)];
};

// Spare chunks that the node pools of one conversion hand to each other: a pool takes its
// chunks from here and gives them all back when it is reset, so the memory kept between trees
// is what the trees built at one time needed, not each worker's largest. Used by several
// threads at once; the chunks are freed when the stock is released or destroyed.
class VoxelChunkStock {
public:
    // Small enough that the partly used last chunk of each of a tree's many subtree pools
    // wastes little (about 78 KB a chunk).
    static constexpr std::size_t kChunkSize = 512;
    using Chunk = std::unique_ptr<VoxelNodeStorage[]>;

    VoxelChunkStock() = default;
    VoxelChunkStock(const VoxelChunkStock&) = delete;
    VoxelChunkStock& operator=(const VoxelChunkStock&) = delete;

    // A spare chunk, or a fresh one (its pages untouched).
    Chunk take()
    {
        {
            Foundation::XVMutexLocker lock(mMutex);
            if (!mSpare.empty()) {
                Chunk chunk = std::move(mSpare.back());
                mSpare.pop_back();
                return chunk;
            }
        }
        return std::make_unique_for_overwrite<VoxelNodeStorage[]>(kChunkSize);
    }
    // Takes over every chunk of the list, which is left empty.
    void give(std::vector<Chunk>& chunks)
    {
        Foundation::XVMutexLocker lock(mMutex);
        for (Chunk& chunk : chunks)
            mSpare.push_back(std::move(chunk));
        chunks.clear();
    }
    // The spare chunks, handed over to be freed (by whoever frees them fastest).
    std::vector<Chunk> takeAll()
    {
        Foundation::XVMutexLocker lock(mMutex);
        std::vector<Chunk> all;
        all.swap(mSpare);
        return all;
    }

private:
    Foundation::XVMutex mMutex;
    std::vector<Chunk> mSpare;
};

class VoxelNodePool {
public:
    static constexpr std::size_t kChunkSize = VoxelChunkStock::kChunkSize;

    // Without a stock the pool keeps its chunks for its next tree; with one it takes them from
    // the stock and gives them back on reset. The stock must outlive the pool.
    explicit VoxelNodePool(VoxelChunkStock* stock = nullptr) : mStock(stock) {}
    VoxelNodePool(const VoxelNodePool&) = delete;
    VoxelNodePool& operator=(const VoxelNodePool&) = delete;
    ~VoxelNodePool()
    {
        if (mStock != nullptr)
            mStock->give(mChunks);
    }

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
            mChunks.push_back(mStock != nullptr ? mStock->take()
                                                : std::make_unique_for_overwrite<VoxelNodeStorage[]>(kChunkSize));
        return ::new (static_cast<void*>(&mChunks[mChunk][mUsed++])) VoxelHelperNode{};
    }
    // Forgets every node; the memory is kept for the next tree, or given back to the stock.
    void reset()
    {
        mChunk = 0;
        mUsed = 0;
        if (mStock != nullptr)
            mStock->give(mChunks);
    }
    std::size_t size() const { return mChunk * kChunkSize + mUsed; }
    VoxelChunkStock* stock() const { return mStock; }

private:
    static_assert(std::is_trivially_destructible_v<VoxelHelperNode>, "pool nodes are never destroyed one by one");
    VoxelChunkStock* mStock;
    std::vector<VoxelChunkStock::Chunk> mChunks;
    std::size_t mChunk = 0;
    std::size_t mUsed = 0;
};

// Memory that the creators run by one thread hand on to each other: the node pool and the
// index links of one tree at a time. Reusing it spares every leaf the cost of fresh pages.
// With a stock, the pools of the creators take their chunks from it.
struct VoxelWorkspace {
    std::unique_ptr<VoxelNodePool> pool;
    std::vector<std::int32_t> next;
    VoxelChunkStock* stock = nullptr;
};

// The counts of one depth of a voxel octree.
struct VoxelLevel {
    std::uint32_t interiorCount = 0;
    std::uint32_t leafCount = 0;
};

} // namespace Velmora::Oravex::ImportExport
