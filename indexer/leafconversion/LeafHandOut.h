#pragma once
// The order in which the workers of the leaf conversion take the umbrella leaves: the largest
// first, so that no large leaf starts last and keeps the other workers waiting, but only while
// the points of the leaves in hand stay within a budget; past it a worker takes the smallest
// leaf left instead, so that the largest leaves (and their trees) are not all held at once.
// Filled once, then shared by the workers: every call takes a lock.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/utility/XVMutex.h"

namespace Velmora::Oravex::ImportExport {

template <typename LeafT>
class LeafHandOut {
public:
    // `leaves` without null entries; `budget` in points.
    LeafHandOut(std::vector<LeafT*> leaves, std::uint64_t budget) : mLeaves(std::move(leaves)), mBudget(budget)
    {
        std::stable_sort(mLeaves.begin(), mLeaves.end(),
                         [](const LeafT* a, const LeafT* b) { return a->pointCount > b->pointCount; });
        mBack = mLeaves.size();
    }
    LeafHandOut(const LeafHandOut&) = delete;
    LeafHandOut& operator=(const LeafHandOut&) = delete;

    std::size_t size() const { return mLeaves.size(); }

    // The next leaf to convert, or null when none is left. A worker with nothing in hand
    // always gets the largest left.
    LeafT* take()
    {
        Foundation::XVMutexLocker lock(mMutex);
        if (mFront == mBack)
            return nullptr;
        LeafT* leaf = mLeaves[mFront];
        if (mInHand == 0 || mInHand + leaf->pointCount <= mBudget)
            ++mFront;
        else
            leaf = mLeaves[--mBack];
        mInHand += leaf->pointCount;
        return leaf;
    }
    // A leaf from take() is done with.
    void done(const LeafT* leaf)
    {
        Foundation::XVMutexLocker lock(mMutex);
        mInHand -= std::min<std::uint64_t>(mInHand, leaf->pointCount);
    }

private:
    Foundation::XVMutex mMutex;
    std::vector<LeafT*> mLeaves;
    std::uint64_t mBudget;
    std::size_t mFront = 0;
    std::size_t mBack = 0;
    std::uint64_t mInHand = 0;
};

} // namespace Velmora::Oravex::ImportExport
