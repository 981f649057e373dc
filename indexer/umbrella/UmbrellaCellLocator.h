#pragma once
// Finds the umbrella leaf cell of a position without descending the tree. Every fill leaf lies
// at the same depth, and along each axis the descent only compares the coordinate with the
// centres of the intervals it halves, so the leaf's index along an axis is the number of those
// centres (the lower faces of the leaf cells) that the coordinate reaches. The centres are
// computed here exactly as the descent computes them; an estimate from the cell size is then
// corrected against them, so positions on or next to a face, outside the cube, infinite or NaN
// land in the same cell as by the descent. The cell key packs the three indices.

#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/foundation/XVBox.h"
#include "platform/foundation/XVVector.h"

namespace Velmora::Oravex::ImportExport {

class UmbrellaCellLocator {
public:
    // Deepest leaf level served (65,536 cells per axis; the face tables take 1.5 MB). Deeper
    // trees descend.
    static constexpr std::uint32_t MaxDepth = 16;

    // Prepares the cells of cube at the depth where the descent makes leaves for this leaf
    // bound (the first depth whose cells' x edge is at most the bound). False when there is no
    // such depth up to maxDepth, when the cells of a level disagree about it, or when the depth
    // is beyond MaxDepth; the caller then descends.
    bool reset(const Foundation::XVBox& cube, double leafBound, std::uint32_t maxDepth)
    {
        mValid = false;
        const double lo[3] = {cube.getMin().x, cube.getMin().y, cube.getMin().z};
        const double hi[3] = {cube.getMax().x, cube.getMax().y, cube.getMax().z};
        if (!(hi[0] - lo[0] > leafBound))
            return false; // the root itself is never a leaf
        // Depth: halve the x intervals level by level until every edge is within the bound.
        std::vector<double> faces{lo[0], hi[0]};
        std::uint32_t depth = 0;
        for (;;) {
            if (depth >= maxDepth || depth >= MaxDepth)
                return false;
            std::vector<double> next;
            next.reserve(2 * faces.size() - 1);
            for (std::size_t i = 0; i + 1 < faces.size(); ++i) {
                next.push_back(faces[i]);
                next.push_back((faces[i] + faces[i + 1]) * 0.5);
            }
            next.push_back(faces.back());
            faces.swap(next);
            ++depth;
            std::size_t within = 0;
            for (std::size_t i = 0; i + 1 < faces.size(); ++i)
                within += faces[i + 1] - faces[i] <= leafBound ? 1 : 0;
            if (within == faces.size() - 1)
                break;
            if (within != 0)
                return false;
        }
        mDepth = depth;
        mCells = std::uint32_t{1} << depth;
        for (int axis = 0; axis < 3; ++axis) {
            std::vector<double>& f = mFaces[axis];
            f.assign({lo[axis], hi[axis]});
            for (std::uint32_t level = 0; level < depth; ++level) {
                std::vector<double> next;
                next.reserve(2 * f.size() - 1);
                for (std::size_t i = 0; i + 1 < f.size(); ++i) {
                    next.push_back(f[i]);
                    next.push_back((f[i] + f[i + 1]) * 0.5);
                }
                next.push_back(f.back());
                f.swap(next);
            }
            // The correction below needs faces that strictly increase.
            for (std::size_t i = 0; i + 1 < f.size(); ++i) {
                if (!(f[i] < f[i + 1]))
                    return false;
            }
            mOrigin[axis] = lo[axis];
            mScale[axis] = static_cast<double>(mCells) / (hi[axis] - lo[axis]);
            if (!std::isfinite(mScale[axis]))
                return false;
        }
        mValid = true;
        return true;
    }

    bool isValid() const { return mValid; }
    std::uint32_t getDepth() const { return mDepth; }

    // Key of the leaf cell that holds position; only for a valid locator.
    std::uint64_t cellKey(const Foundation::XVVector3T<double>& position) const
    {
        return static_cast<std::uint64_t>(cellIndex(0, position.x)) |
               (static_cast<std::uint64_t>(cellIndex(1, position.y)) << mDepth) |
               (static_cast<std::uint64_t>(cellIndex(2, position.z)) << (2 * mDepth));
    }

    // Index along one axis: the number of inner faces f[1..n-1] with v >= f, which is what the
    // descent's comparisons (v >= centre goes up) give.
    std::uint32_t cellIndex(int axis, double v) const
    {
        const double* f = mFaces[axis].data();
        const double t = (v - mOrigin[axis]) * mScale[axis];
        std::uint32_t i;
        if (!(t >= 1.0))
            i = 0; // below the second cell, or NaN
        else if (t >= static_cast<double>(mCells - 1))
            i = mCells - 1;
        else
            i = static_cast<std::uint32_t>(t);
        while (i > 0 && !(v >= f[i]))
            --i;
        while (i + 1 < mCells && v >= f[i + 1])
            ++i;
        return i;
    }

private:
    bool mValid = false;
    std::uint32_t mDepth = 0;
    std::uint32_t mCells = 0;
    double mOrigin[3] = {};
    double mScale[3] = {};
    // Faces of the leaf cells along each axis, f[0] the cube's minimum, f[n] its maximum.
    std::vector<double> mFaces[3];
};

// Leaves by cell key, open addressing; keys never have their top bit set.
template <typename NodeT>
class UmbrellaCellMap {
public:
    UmbrellaCellMap() { mSlots.assign(1024, Slot{}); }

    NodeT* find(std::uint64_t key) const
    {
        const std::size_t mask = mSlots.size() - 1;
        for (std::size_t i = hash(key) & mask;; i = (i + 1) & mask) {
            const Slot& slot = mSlots[i];
            if (slot.key == key)
                return slot.node;
            if (slot.key == EmptyKey)
                return nullptr;
        }
    }

    void insert(std::uint64_t key, NodeT* node)
    {
        if (2 * (mCount + 1) > mSlots.size())
            grow();
        place(key, node);
    }

private:
    static constexpr std::uint64_t EmptyKey = ~std::uint64_t{0};
    struct Slot {
        std::uint64_t key = EmptyKey;
        NodeT* node = nullptr;
    };

    static std::size_t hash(std::uint64_t key) { return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ULL) >> 17); }

    void place(std::uint64_t key, NodeT* node)
    {
        const std::size_t mask = mSlots.size() - 1;
        for (std::size_t i = hash(key) & mask;; i = (i + 1) & mask) {
            Slot& slot = mSlots[i];
            if (slot.key == key) {
                slot.node = node;
                return;
            }
            if (slot.key == EmptyKey) {
                slot.key = key;
                slot.node = node;
                ++mCount;
                return;
            }
        }
    }

    void grow()
    {
        std::vector<Slot> old(2 * mSlots.size());
        old.swap(mSlots);
        mCount = 0;
        for (const Slot& slot : old) {
            if (slot.key != EmptyKey)
                place(slot.key, slot.node);
        }
    }

    std::vector<Slot> mSlots;
    std::size_t mCount = 0;
};

} // namespace Velmora::Oravex::ImportExport
