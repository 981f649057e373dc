// Splitting of crowded umbrella leaves, and the thinning of a leaf whose points pile up in one
// spot. Depth is capped: a leaf at the last level is thinned in place instead of split, so
// every leaf ends below the point limit or the scan is refused.

#include <algorithm>
#include <bit>
#include <cstdio>
#include <exception>

#include <tbb/enumerable_thread_specific.h>
#include <tbb/parallel_for.h>

#include "indexer/PointCloudIndexer.h"
#include "indexer/TempFileRemovals.h"
#include "platform/filesystem/XVFileSystem.h"
#include "platform/foundation/XVUnicode.h"

namespace Velmora::Oravex::ImportExport {

using Foundation::XVBox;
using Foundation::XVFileSystem;

namespace {

// Children of a leaf being split are written under these names until the split's turn in the
// pass gives them their split file numbers.
constexpr const wchar_t* PendingSplitFileTag = L"_inter5_p";
// Records of a leaf's node file read and distributed at once.
constexpr std::size_t SplitReadBatchSize = 65536;

// Splits leaves that hold too many points, pass after pass, until evaluateUmbrellaLeafNodes finds
// none. Each split has two halves: splitLeafApart runs on a worker and touches just its own node,
// the new children and their files, while finishSplit runs on the calling thread and updates the
// leaf list, the file numbers and the error flags. A SplitResult carries the outcome from one half
// to the other, so the workers need no lock. A leaf at the depth cap is thinned through a scratch
// file instead, and thinLeaf also serves children whose parent's points all fell into one octant.
class FileCloser {
public:
    explicit FileCloser(std::FILE* file) : mFile(file) {}
    // The result of this fclose is dropped, so code that has to know whether its data reached the
    // file calls close() first; the destructor covers the early returns.
    ~FileCloser()
    {
        if (mFile != nullptr)
            std::fclose(mFile);
    }
    // Two copies would close the same stream twice.
    FileCloser(const FileCloser&) = delete;
    FileCloser& operator=(const FileCloser&) = delete;
    // Closes now; false when the stream had failed or the close failed.
    bool close()
    {
        if (mFile == nullptr)
            return true;
        // The error flag has to be read before fclose, after which the stream may not be touched.
        const bool ok = std::ferror(mFile) == 0;
        const bool closed = std::fclose(mFile) == 0;
        // With the pointer cleared, the destructor does nothing and a second close() returns true.
        mFile = nullptr;
        return ok && closed;
    }
    std::FILE* get() const { return mFile; }

private:
    std::FILE* mFile;
};

} // namespace

// A leaf with exactly mMaxPointsPerUmbrellaLeaf points already counts as crowded, the same test
// that keeps thinLeafAtDepthCap going. The result is a separate vector because finishSplit adds to
// and erases from mLeafList while the pass is worked through.
template <typename PointT>
std::vector<OctreeIntermediateNode<PointT>*> PointCloudIndexer<PointT>::evaluateUmbrellaLeafNodes(std::wstring&)
{
    std::vector<Node*> crowded;
    for (const auto& chunk : mLeafList) {
        for (Node* leaf : chunk) {
            if (leaf->pointCount >= static_cast<std::uint64_t>(mMaxPointsPerUmbrellaLeaf))
                crowded.push_back(leaf);
        }
    }
    return crowded;
}

// Children may be crowded themselves, so the list is evaluated again after each pass. This ends
// because each split goes one level deeper, and at MaxUmbrellaDepth a leaf is either thinned below
// the limit or the function fails.
template <typename PointT>
bool PointCloudIndexer<PointT>::splitCrowdedLeaves(std::wstring& errorLog)
{
    std::vector<Node*> crowded = evaluateUmbrellaLeafNodes(errorLog);
    // Each thread's read buffer, kept from leaf to leaf.
    tbb::enumerable_thread_specific<std::vector<PointT>> buffers;
    std::vector<SplitResult> results;
    // The node files of split leaves are removed on the workers while the splitting goes on
    // (freeing a large file's pages takes a while); they are gone when this function returns.
    TempFileRemovals removals;
    while (!crowded.empty()) {
        if (isCancelled())
            return false;
        // The leaves of a pass share no node and no file: they are split side by side, each
        // child under a name of its own; the names, the leaf list and the progress then follow
        // in the pass's order, as leaf after leaf.
        results.assign(crowded.size(), SplitResult());
        // Eight pending numbers are set aside per leaf, one for each octant, before the workers
        // start. With the counter at 16 and three crowded leaves, 16 to 39 are taken, and octant 5
        // of the second leaf writes under 16 + 8 + 5 = 29.
        const std::uint64_t pendingBase = mPendingSplitCounter;
        mPendingSplitCounter += 8 * crowded.size();
        tbb::parallel_for(std::size_t{0}, crowded.size(), [&](std::size_t i) {
            std::vector<PointT>& buffer = buffers.local();
            results[i].ok = splitLeafApart(crowded[i], pendingBase + 8 * i, buffer, results[i]);
        });
        // Finishing one by one in list order makes the split file numbers independent of which
        // worker was done first.
        for (std::size_t i = 0; i < crowded.size(); ++i) {
            if (!finishSplit(crowded[i], results[i], &removals)) {
                removals.flush();
                // The depth limit is named ahead of a write failure; finishSplit has set these
                // flags from the failed result.
                if (mDepthLimitExceeded)
                    errorLog += ErrorTextDepthLimit;
                else if (mNodeFileWriteFailed)
                    errorLog += ErrorTextNodeFile;
                return false;
            }
            incrementStageProgress(0.01);
        }
        removals.flush();
        crowded = evaluateUmbrellaLeafNodes(errorLog);
    }
    return true;
}

// Runs on a worker, so the child is hung under its parent but not put on the shared leaf list;
// finishSplit does that. Unlike createFillChild, it makes a leaf whatever the size of the cube.
template <typename PointT>
OctreeIntermediateNode<PointT>* PointCloudIndexer<PointT>::createSplitChild(Node* node, int octant,
                                                                            const XVBox& childCube,
                                                                            std::uint64_t pendingNumber)
{
    Node* child = new Node(node);
    node->children[octant] = child;
    child->cube = childCube;
    child->nodeFileName = makeNodeFileName(PendingSplitFileTag, pendingNumber);
    child->isLeaf = true;
    return child;
}

// Copies the leaf's file to a scratch file batch by batch, leaving out points that coincide with
// or lie close to an earlier kept point of the same batch, then puts the scratch file in its
// place. Points of different batches are not compared. False means a file operation failed; true
// with thinned false means the leaf was left as it was. The leaf's points must all be in its file,
// since pointCount decides how many records are read.
template <typename PointT>
bool PointCloudIndexer<PointT>::thinLeaf(Node* leaf, bool exactOnly, bool firstBatchDecides, bool& thinned)
{
    thinned = false;
    FileCloser input(std::fopen(Foundation::toUtf8(leaf->nodeFileName).c_str(), "rb"));
    if (input.get() == nullptr)
        return false;
    // The last seven characters of the name are cut and the folder part stays, so the later rename
    // remains within one folder. A shorter name gives an empty stem.
    const std::wstring scratchName =
        leaf->nodeFileName.substr(0, leaf->nodeFileName.size() >= 7 ? leaf->nodeFileName.size() - 7 : 0) +
        ThinningScratchSuffix + NodeFileExtension;
    FileCloser output(std::fopen(Foundation::toUtf8(scratchName).c_str(), "wb"));
    if (output.get() == nullptr)
        return false;

    std::vector<PointT> batch(ThinningBatchSize);
    std::vector<char> dropped(ThinningBatchSize);
    std::uint64_t remaining = leaf->pointCount;
    std::uint64_t written = 0;
    bool completed = true;
    bool first = true;
    bool ok = true;
    while (remaining > 0 && ok) {
        const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(remaining, ThinningBatchSize));
        if (std::fread(batch.data(), sizeof(PointT), count, input.get()) != count) {
            ok = false;
            break;
        }
        std::fill(dropped.begin(), dropped.begin() + static_cast<std::ptrdiff_t>(count), 0);
        bool anyDropped = false;
        for (std::size_t i = 0; i < count; ++i) {
            // A dropped point drops no others. If B is close to A, and C is close to B but not to
            // A, then A removes B and C stays.
            if (dropped[i])
                continue;
            const auto& p = batch[i].position;
            for (std::size_t j = i + 1; j < count; ++j) {
                if (dropped[j])
                    continue;
                const auto& q = batch[j].position;
                bool close;
                if (exactOnly) {
                    close = p.x == q.x && p.y == q.y && p.z == q.z;
                } else {
                    const double dx = p.x - q.x;
                    const double dy = p.y - q.y;
                    const double dz = p.z - q.z;
                    close = dx * dx + dy * dy + dz * dz < ThinningSquaredDistance;
                }
                if (close) {
                    dropped[j] = 1;
                    anyDropped = true;
                }
            }
        }
        // A first batch without a close pair is taken as a sign that thinning is not worth the
        // full pairwise comparison. The scratch file is then discarded below and the call still
        // succeeds.
        if (first && firstBatchDecides && !anyDropped) {
            completed = false;
            break;
        }
        first = false;
        for (std::size_t i = 0; i < count; ++i) {
            if (dropped[i])
                continue;
            if (std::fwrite(&batch[i], sizeof(PointT), 1, output.get()) != 1) {
                ok = false;
                break;
            }
            ++written;
        }
        remaining -= count;
    }
    // Both streams are closed before a file is removed or renamed. Closing the output also writes
    // what stdio still holds, so a late write error shows up here.
    const bool inputOk = input.close();
    const bool outputOk = output.close();
    if (!ok || !inputOk || !outputOk) {
        XVFileSystem::remove(scratchName);
        return false;
    }
    if (!completed) {
        XVFileSystem::remove(scratchName);
        return true;
    }
    XVFileSystem::remove(leaf->nodeFileName);
    if (!XVFileSystem::rename(scratchName, leaf->nodeFileName))
        return false;
    // The count follows the rename, so it matches the records in the file now under the leaf's
    // name.
    leaf->pointCount = written;
    thinned = true;
    return true;
}

// A further pass can help because the kept records move up into other batches, where points
// formerly in different batches now meet. With a limit of 1000, a leaf might go from 1500 to 1200
// to 900 and be done.
template <typename PointT>
bool PointCloudIndexer<PointT>::thinLeafAtDepthCap(Node* leaf, bool& depthLimit)
{
    // Structured points keep their grid positions, so only exact copies go; elsewhere the
    // near-duplicate rule of the split's thinning applies. Passes repeat while they help.
    const bool exactOnly = mStatus->isStructured;
    while (leaf->pointCount >= static_cast<std::uint64_t>(mMaxPointsPerUmbrellaLeaf)) {
        const std::uint64_t before = leaf->pointCount;
        bool thinned = false;
        if (!thinLeaf(leaf, exactOnly, false, thinned))
            return false;
        // thinned is also set when the file was rewritten without losing a point, so the count is
        // compared too. A pass that goes from 1200 to 1200 would repeat forever; it sets
        // depthLimit, which tells this case from a file error.
        if (!thinned || leaf->pointCount >= before) {
            depthLimit = true;
            return false;
        }
    }
    return true;
}

// Splits a single leaf on the calling thread with the same two halves as a pass. It uses
// mReadBuffer, and passes no removal queue, so the node file is deleted before it returns.
template <typename PointT>
bool PointCloudIndexer<PointT>::splitUmbrellaLeafNode(Node* node)
{
    SplitResult result;
    const std::uint64_t pendingBase = mPendingSplitCounter;
    mPendingSplitCounter += 8;
    result.ok = splitLeafApart(node, pendingBase, mReadBuffer, result);
    return finishSplit(node, result, nullptr);
}

// The worker half of a split. It reads pointCount records from the node's file, so the node must
// have been flushed before. Counters, leaf list and error flags of the indexer are left alone;
// what finishSplit needs goes into result.
template <typename PointT>
bool PointCloudIndexer<PointT>::splitLeafApart(Node* node, std::uint64_t pendingBase, std::vector<PointT>& buffer,
                                               SplitResult& result)
{
    if (node == nullptr || !mStatus)
        return false;
    if (node->depth >= MaxUmbrellaDepth) {
        result.atDepthCap = true;
        return thinLeafAtDepthCap(node, result.depthLimit);
    }

    node->isLeaf = false;
    FileCloser input(std::fopen(Foundation::toUtf8(node->nodeFileName).c_str(), "rb"));
    if (input.get() == nullptr)
        return false;

    // One bit per octant that received a point: octant 5 sets 1 << 5 = 32.
    unsigned touched = 0;
    std::uint64_t remaining = node->pointCount;
    while (remaining > 0) {
        // A leaf of 150000 points is read as 65536, 65536 and 18928 records.
        const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(remaining, SplitReadBatchSize));
        buffer.resize(count);
        if (std::fread(buffer.data(), sizeof(PointT), count, input.get()) != count)
            return false;
        for (const PointT& record : buffer) {
            const int octant = Node::getOctant(node->cube, record.position);
            touched |= 1u << octant;
            Node* child = node->children[octant];
            if (child == nullptr) {
                XVBox childCube;
                Node::getOctantBox(node->cube, record.position, childCube);
                child = createSplitChild(node, octant, childCube, pendingBase + static_cast<std::uint64_t>(octant));
                // Children are noted in the order of their first points, which later decides their
                // split file numbers.
                result.children[result.childCount++] = child;
            }
            child->addPoint(record);
            child->bufferPoint(record);
        }
        // Flushing after each batch keeps at most SplitReadBatchSize points buffered for all
        // children together.
        for (Node* child : node->children) {
            if (child != nullptr && child->hasBufferedPoints() && !child->flushPoints()) {
                result.writeFailed = true;
                return false;
            }
        }
        remaining -= count;
    }
    if (!input.close())
        return false;

    // All points in one octant this deep suggest a pile that further splits would hardly part.
    // With touched = 32, popcount gives 1 and countr_zero gives 5, the index of that child. Its
    // points were flushed above, so thinLeaf can read them.
    if (!mStatus->isStructured && node->depth >= ThinningMinimumDepth && std::popcount(touched) == 1) {
        Node* child = node->children[std::countr_zero(touched)];
        if (child != nullptr) {
            try {
                bool thinned = false;
                if (!thinLeaf(child, false, true, thinned))
                    return false;
            } catch (const std::exception&) {
                // Thinning is an optimisation; the child keeps its complete file.
            }
        }
    }
    for (Node* child : node->children) {
        if (child != nullptr)
            child->releaseBlocks();
    }
    return true;
}

// The calling-thread half of a split. appendLeaf, removeLeaf and the counter take no lock, so
// calls must come one after another. If three leaves made 2, 8 and 1 children, these get the next
// 2, 8 and 1 numbers in that order.
template <typename PointT>
bool PointCloudIndexer<PointT>::finishSplit(Node* node, SplitResult& result, TempFileRemovals* removals)
{
    // The children join the leaf list in the order they were made, each under the next
    // split file number.
    for (int c = 0; c < result.childCount; ++c) {
        Node* child = result.children[c];
        const std::wstring name = makeNodeFileName(SplitLeafFileTag, mSplitFileCounter++);
        if (result.ok && !XVFileSystem::rename(child->nodeFileName, name)) {
            result.ok = false;
            result.writeFailed = true;
        }
        child->nodeFileName = name;
        appendLeaf(child);
    }
    // The flags are copied before the check of ok, so a failed split still tells its caller the
    // reason.
    if (result.depthLimit)
        mDepthLimitExceeded = true;
    if (result.writeFailed)
        mNodeFileWriteFailed = true;
    if (!result.ok)
        return false;
    // A thinned leaf stays a leaf and keeps its file, so it must not reach the removal below.
    if (result.atDepthCap)
        return true;
    // The node's pointCount is unchanged; left on the list, it would be found crowded again in the
    // next pass.
    removeLeaf(node);
    if (removals != nullptr)
        removals->add(std::move(node->nodeFileName));
    else
        XVFileSystem::remove(node->nodeFileName);
    // A moved-from string has an unspecified value, so it is emptied explicitly.
    node->nodeFileName.clear();
    return true;
}

// The templates are defined in a source file, so other source files can link just the
// instantiations named here. A new method needs an entry in this list, a new point type a line
// below it.
#define XV_INSTANTIATE_SPLIT(T)                                                                                      \
    template std::vector<OctreeIntermediateNode<T>*> PointCloudIndexer<T>::evaluateUmbrellaLeafNodes(std::wstring&); \
    template OctreeIntermediateNode<T>* PointCloudIndexer<T>::createSplitChild(Node*, int, const XVBox&,             \
                                                                               std::uint64_t);                       \
    template bool PointCloudIndexer<T>::thinLeaf(Node*, bool, bool, bool&);                                          \
    template bool PointCloudIndexer<T>::thinLeafAtDepthCap(Node*, bool&);                                            \
    template bool PointCloudIndexer<T>::splitUmbrellaLeafNode(Node*);                                                \
    template bool PointCloudIndexer<T>::splitLeafApart(Node*, std::uint64_t, std::vector<T>&, SplitResult&);         \
    template bool PointCloudIndexer<T>::finishSplit(Node*, SplitResult&, TempFileRemovals*);                         \
    template bool PointCloudIndexer<T>::splitCrowdedLeaves(std::wstring&)

XV_INSTANTIATE_SPLIT(BasicOctreeImportPoint);
XV_INSTANTIATE_SPLIT(ExtendedOctreeImportPoint);
XV_INSTANTIATE_SPLIT(StructuredOctreeImportPoint);
XV_INSTANTIATE_SPLIT(UnifiedOctreeImportPoint);
#undef XV_INSTANTIATE_SPLIT

} // namespace Velmora::Oravex::ImportExport
