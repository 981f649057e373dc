// The umbrella octree: the leaf bound and the root cube, the descent of a point into its leaf,
// the leaf list, and the statistics event of a finished tree.

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <vector>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include "scanrecords/filters/CoordinateReferenceSystemFilter.h"
#include "scanrecords/filters/IntensityFilter.h"
#include "indexer/PointCloudIndexer.h"
#include "platform/analytics/XVAnalytics.h"
#include "platform/devtools/XVTimer.h"
#include "platform/filesystem/XVFileSystem.h"
#include "platform/foundation/XVMath.h"
#include "platform/foundation/XVUnicode.h"

namespace Velmora::Oravex::ImportExport {

using Foundation::XVBox;
using Foundation::XVVector3T;

namespace {

// Builds a scan's umbrella tree: generateUmbrellaOctree derives the leaf size and the root cube
// from the scan's bound, has the points filled in, splits the crowded leaves and sends the
// statistics. A point descends from the root octant by octant, is added to each node it passes,
// and is buffered in its leaf until flushAllLeaves writes the node files. mUmbrellaLeafBound and
// the root cube must be set before the first point, because createFillChild uses them to decide
// where a leaf is made. The leaf list and mLeafCount are shared by filling, flushing, splitting
// and statistics and have no lock, so they may be changed by one thread at a time.
std::string formatDouble(double value)
{
    char text[64];
    std::snprintf(text, sizeof(text), "%f", value);
    return text;
}

bool isUsableBound(const XVBox& bound)
{
    const XVVector3T<double>& lo = bound.getMin();
    const XVVector3T<double>& hi = bound.getMax();
    for (double c : {lo.x, lo.y, lo.z, hi.x, hi.y, hi.z}) {
        // isfinite is needed besides the range test, since a NaN compares false with the limit and
        // would pass.
        if (!std::isfinite(c) || std::abs(c) >= MaximumCoordinateMagnitude)
            return false;
    }
    return !bound.isEmpty();
}

} // namespace

// The tag keeps the number ranges apart: filled leaves, pending split children and finished split
// children each count from 0. A name is unique as long as a number is used once under its tag.
template <typename PointT>
std::wstring PointCloudIndexer<PointT>::makeNodeFileName(const wchar_t* tag, std::uint64_t number) const
{
    return mNodeFilePrefix + tag + std::to_wstring(number) + NodeFileExtension;
}

// New leaves go to the last chunk. An earlier chunk shortened by removeLeaf is not filled up
// again, so the list stays in the order of appending, which the split passes follow.
template <typename PointT>
void PointCloudIndexer<PointT>::appendLeaf(Node* node)
{
    if (mLeafList.empty() || mLeafList.back().size() >= UmbrellaLeafChunkSize) {
        mLeafList.emplace_back();
        mLeafList.back().reserve(UmbrellaLeafChunkSize);
    }
    mLeafList.back().push_back(node);
    ++mLeafCount;
}

// Creates the missing child for the octant that holds position. A child whose edge is within the
// leaf bound becomes a leaf with a file name and joins the list; a larger one remains an inner
// node, and the descent goes on below it.
template <typename PointT>
OctreeIntermediateNode<PointT>* PointCloudIndexer<PointT>::createFillChild(Node* node, int octant,
                                                                           const XVVector3T<double>& position)
{
    XVBox childCube;
    Node::getOctantBox(node->cube, position, childCube);
    Node* child = new Node(node);
    node->children[octant] = child;
    child->cube = childCube;
    // With a bound of 4.0 the cubes have edges of 3.6 times a power of two: 7.2 is still an inner
    // node, 3.6 is a leaf. Neither is near 4.0, so rounding cannot shift the leaf level.
    if (childCube.getMax().x - childCube.getMin().x <= mUmbrellaLeafBound) {
        // mLeafCount is read before appendLeaf raises it, so the first leaf gets number 0. This
        // holds while no leaf is removed during the fill; the split lowers the count and therefore
        // numbers its files with a counter of its own.
        child->nodeFileName = makeNodeFileName(FillLeafFileTag, mLeafCount);
        child->isLeaf = true;
        appendLeaf(child);
    }
    return child;
}

// Takes the node off the list without deleting it, as a split node lives on as an inner node. The
// search is linear over all chunks, the order of the others is kept, and a node that is not listed
// changes nothing.
template <typename PointT>
void PointCloudIndexer<PointT>::removeLeaf(Node* node)
{
    for (auto& chunk : mLeafList) {
        const auto found = std::find(chunk.begin(), chunk.end(), node);
        if (found != chunk.end()) {
            chunk.erase(found);
            --mLeafCount;
            return;
        }
    }
}

// Buffers the record and nothing more; the caller has already added the point to the leaf's own
// figures.
template <typename PointT>
void PointCloudIndexer<PointT>::addPointToUmbrellaTreeNode(Node* node, const PointT& point)
{
    node->bufferPoint(point);
}

// A point rejected by the intensity filter also returns true, having reached no node. False means
// that there is no root or that the descent hit the depth cap without finding a leaf.
template <typename PointT>
bool PointCloudIndexer<PointT>::addPointToUmbrellaTree(const PointT& input)
{
    PointT point = input;
    if (mIntensityFilter && !isCancelled()) {
        const BasicOctreeImportPoint basic = getBasicOctreeImportPoint(point);
        BasicOctreeImportPoint filtered = basic;
        if (!mIntensityFilter->applyFilter(basic, filtered))
            return true;
        // The filter works on the basic form of a point, so its result is merged back into the
        // full record before the descent.
        point = updateWithBasicOctreeImportPoint(point, filtered);
    }

    Node* node = mRoot;
    if (node == nullptr)
        return false;
    for (;;) {
        // Added before the leaf test, so the root, the inner nodes and the leaf all take the
        // point.
        node->addPoint(point);
        if (node->isLeaf) {
            addPointToUmbrellaTreeNode(node, point);
            return true;
        }
        const int octant = Node::getOctant(node->cube, point.position);
        Node* child = node->children[octant];
        if (child == nullptr) {
            // Leaves sit at a depth fixed by the root cube, checked against the cap before the
            // fill; this only stops a descent that could never reach a leaf.
            if (node->depth >= MaxUmbrellaDepth)
                return false;
            child = createFillChild(node, octant, point.position);
        }
        node = child;
    }
}

// Writes the buffered points of all leaves to their node files and spreads progressShare evenly
// over the leaves. For 2500 leaves and a share of 50, each leaf counts 0.02, and the runs of 1024,
// 1024 and 452 report 20.48, 20.48 and 9.04.
template <typename PointT>
bool PointCloudIndexer<PointT>::flushAllLeaves(double progressShare)
{
    const std::uint64_t leafCount = mLeafCount;
    const double perLeaf = leafCount > 0 ? progressShare / static_cast<double>(leafCount) : 0.0;
    std::vector<Node*> leaves;
    leaves.reserve(static_cast<std::size_t>(leafCount));
    for (auto& chunk : mLeafList)
        leaves.insert(leaves.end(), chunk.begin(), chunk.end());
    // Every leaf appends to its own node file, so a run of leaves is written side by side on
    // the workers; progress is reported after each run, as often as leaf by leaf.
    constexpr std::size_t runLength = 1024;
    for (std::size_t first = 0; first < leaves.size(); first += runLength) {
        if (isCancelled())
            return false;
        const std::size_t last = std::min(leaves.size(), first + runLength);
        std::atomic<bool> failed{false};
        std::atomic<bool> stopped{false};
        tbb::parallel_for(tbb::blocked_range<std::size_t>(first, last, 16),
                          [&](const tbb::blocked_range<std::size_t>& range) {
                              for (std::size_t i = range.begin(); i != range.end(); ++i) {
                                  // Relaxed order is enough here: a flag seen late costs a few
                                  // more flushes, and the final look comes after parallel_for has
                                  // joined its workers.
                                  if (failed.load(std::memory_order_relaxed) || isCancelled()) {
                                      stopped = true;
                                      return;
                                  }
                                  if (!leaves[i]->flushPoints())
                                      failed = true;
                              }
                          });
        // Tested before stopped, because workers that see the failure set stopped as well. A write
        // failure is thus recorded as such, while a cancelled flush returns false without setting
        // the flag.
        if (failed) {
            mNodeFileWriteFailed = true;
            return false;
        }
        if (stopped)
            return false;
        incrementStageProgress(perLeaf * static_cast<double>(last - first));
    }
    return true;
}

// Averages the distances between neighbouring records among the first ten of the first temporary
// file. Points at x = 0, 0.02 and 0.06 give (0.02 + 0.04) / 2 = 0.03. With fewer than two records
// it succeeds and leaves spacing as the caller set it.
template <typename PointT>
bool PointCloudIndexer<PointT>::estimateAverageDistant(double& spacing)
{
    if (mStatus->tempPointFiles.empty())
        return false;
    std::FILE* file = std::fopen(Foundation::toUtf8(mStatus->tempPointFiles.front()).c_str(), "rb");
    if (file == nullptr)
        return false;
    std::uint64_t count = 0;
    // The file begins with a 64-bit record count, followed by the raw PointT records.
    bool ok = std::fread(&count, sizeof(count), 1, file) == 1;
    count = std::min<std::uint64_t>(count, 10);
    PointT records[10];
    if (ok && count >= 2)
        ok = std::fread(records, sizeof(PointT), count, file) == count;
    std::fclose(file);
    if (!ok)
        return false;
    if (count >= 2) {
        double sum = 0.0;
        for (std::uint64_t i = 1; i < count; ++i) {
            const XVVector3T<double> d = records[i].position - records[i - 1].position;
            sum += std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        }
        spacing = sum / static_cast<double>(count - 1);
    }
    return true;
}

// The steps depend on each other: the bound gives the cube, the cube and leaf size give the depth,
// and the split reads node files that the fill must have flushed completely. False can also come
// back with nothing added to errorLog, as for an unusable bound or a cancelled run.
template <typename PointT>
bool PointCloudIndexer<PointT>::generateUmbrellaOctree(std::wstring& errorLog)
{
    if (!mStatus || mScan == nullptr)
        return false;
    ImportStatusData& status = *mStatus;
    // Node files go into the scan's own temporary folder, never next to the file system root.
    if (status.tempFolder.empty())
        return false;

    double leafBound = status.isTerrestrial ? TerrestrialLeafBound : DefaultLeafBound;

    // The leaf list points at nodes of the old tree, so it is emptied along with it. Counters and
    // error flags restart too, otherwise a failure of an earlier run would be reported again.
    delete mRoot;
    mRoot = new Node();
    mLeafList.clear();
    mLeafCount = 0;
    mSplitFileCounter = 0;
    mPendingSplitCounter = 0;
    mNodeFileWriteFailed = false;
    mDepthLimitExceeded = false;
    mNodeFilePrefix = getTempFolder() + getNodeName();

    const XVBox bound = status.bound;
    if (!isUsableBound(bound))
        return false;
    double half = 0.0;
    // The root cube is centred on the origin. Structured positions are not shifted, so the cube
    // must reach the farthest coordinate: corners (-2, 1, 0) and (3, 4, 1) give 4. Otherwise the
    // bound's centre becomes the offset and half the longest edge is enough: a size of 40 x 10 x 6
    // gives 20.
    if (status.isStructured) {
        const auto& lo = bound.getMin();
        const auto& hi = bound.getMax();
        for (double c : {lo.x, lo.y, lo.z, hi.x, hi.y, hi.z})
            half = std::max(half, std::abs(c));
        status.octreeOffset[0] = status.octreeOffset[1] = status.octreeOffset[2] = 0.0;
    } else {
        const XVVector3T<double> size = bound.getSize();
        half = 0.5 * Foundation::XVMath::max3(size.x, size.y, size.z);
        const XVVector3T<double> centre = bound.getCenter();
        status.octreeOffset[0] = status.translation[0] = centre.x;
        status.octreeOffset[1] = status.translation[1] = centre.y;
        status.octreeOffset[2] = status.translation[2] = centre.z;
        status.rotation[0] = status.rotation[1] = status.rotation[2] = 0.0;
    }
    XVBox box(XVVector3T<double>(-half, -half, -half), XVVector3T<double>(half, half, half));
    box.expand(0.01);
    // Read after the widening, so that points on the faces of the bound keep a margin to the cube.
    const double extent = box.getMax().x;

    double averageSpacing = DefaultLeafBound;
    if (!status.isStructured && status.isTerrestrial) {
        // The spacing is measured just for very large or very small scans; in between, the
        // terrestrial bound stands and averageSpacing keeps its default.
        if ((extent > 131.0 || extent < 1.25) && !status.tempPointFiles.empty()) {
            if (!estimateAverageDistant(averageSpacing))
                return false;
        }
        if (extent > 131.0 && averageSpacing > 0.05) {
            // An extent of 200 gives floor(20.0) - 0.1 = 19.9; from 262 on the maximum applies.
            // The scan then no longer counts as terrestrial, which the statistics event reports
            // too.
            leafBound = extent >= 262.0 ? MaximumLeafBound : std::floor(extent / 10.0) - 0.1;
            status.isTerrestrial = false;
        } else if (extent <= 131.0 && extent < 1.25 && averageSpacing < 0.05) {
            // A small, dense scan gets finer leaves: an extent of 1.0 gives 0.2.
            leafBound = extent / 5.0;
        }
    } else {
        // dynamic_cast turns a null pointer into null, so a scan without a point filter keeps the
        // bound chosen above.
        if (dynamic_cast<const CoordinateReferenceSystemFilter*>(status.pointFilter.get()) != nullptr)
            leafBound = extent > 262.0 ? 262.0 : 4.0;
        // A bound larger than the scan would put nearly everything into a few leaves. With an
        // extent of 3.0 a bound of 4.0 becomes 0.6.
        if (leafBound > extent)
            leafBound = extent / 5.0;
    }
    if (leafBound > MaximumLeafBound)
        leafBound = MaximumLeafBound;
    mUmbrellaLeafBound = leafBound;

    // Every leaf lies one level below the last doubling, with the edge 0.9 x the bound.
    double rootHalf = 0.9 * leafBound;
    std::uint32_t doublings = 0;
    // For an extent of 50 and a bound of 4.0, rootHalf runs 3.6, 7.2, 14.4, 28.8, 57.6, which is
    // four doublings. The root's edge of 115.2 halved five times is 3.6, hence the doublings + 1
    // levels checked below. The second condition ends the loop when the bound is 0 and doubling
    // gets nowhere.
    while (extent > rootHalf && doublings <= MaxUmbrellaDepth) {
        rootHalf *= 2.0;
        ++doublings;
    }
    // Written as a negation so that a NaN bound is refused along with zero and negative ones.
    if (!(leafBound > 0.0) || doublings + 1 > MaxUmbrellaDepth) {
        mDepthLimitExceeded = true;
        errorLog += ErrorTextDepthLimit;
        return false;
    }
    mRoot->cube =
        XVBox(XVVector3T<double>(-rootHalf, -rootHalf, -rootHalf), XVVector3T<double>(rootHalf, rootHalf, rootHalf));
    // cube is the fixed space that decides the octants; bounds is separate and is what the
    // statistics event reports for the root.
    mRoot->bounds.clear();

    // The intensity filter only matters when it can reject a point (percentages run 0..100).
    mIntensityFilter.reset();
    if (status.scanFormat.has(Foundation::XVScanFormat::Intensity)) {
        auto filter = std::make_unique<IntensityFilter>(mScan->minIntensity, mScan->maxIntensity);
        // A filter that lets the full range pass is not kept. mIntensityFilter then stays null,
        // and addPointToUmbrellaTree skips the conversion to the basic form and back for each
        // point.
        if (filter->getMinIntensity() > 0.0 || filter->getMaxIntensity() < 100.0)
            mIntensityFilter = std::move(filter);
    }

    Foundation::XVTimer timer;
    timer.start();
    const bool filled =
        status.isStructured ? generateUmbrellaOctreeFromXVC() : generateUmbrellaOctreeFromUnstructuredData();
    if (!filled) {
        // A cancelled fill sets neither of these, so it ends without an error text.
        if (mNodeFileWriteFailed)
            errorLog += ErrorTextNodeFile;
        if (!mRangeImageDamage.empty())
            errorLog += mRangeImageDamage + L"\n";
        return false;
    }

    // The stage is switched before the split, whose progress steps are meant for it.
    if (mProgressUpdater != nullptr)
        mProgressUpdater->setCurrentStage(IMPORT_STAGE_SPLIT_UMBRELLA_LEAVES);
    if (!splitCrowdedLeaves(errorLog))
        return false;
    timer.stop();
    if (mProgressUpdater != nullptr)
        mProgressUpdater->finishStageProgress();
    // The batch buffer and the leaves' emptied blocks are not needed again; the leaf
    // conversion brings its own buffers.
    std::vector<PointT>().swap(mReadBuffer);
    for (auto& chunk : mLeafList)
        for (Node* leaf : chunk)
            leaf->releaseBlocks();

    sendGenerateOctreeEvent(averageSpacing, rootHalf, timer.getElapsedTimeInMilliSec());
    return true;
}

// Runs after the split, so the figures describe the final leaves, with the points that thinning
// removed already gone. Without leaves, all counts and the mean are 0.
template <typename PointT>
void PointCloudIndexer<PointT>::sendGenerateOctreeEvent(double averageSpacing, double rootHalfSize,
                                                        double milliseconds) const
{
    std::uint64_t leaves = 0;
    std::uint64_t sum = 0;
    std::uint64_t minimum = 0;
    std::uint64_t maximum = 0;
    double mean = 0.0;
    for (const auto& chunk : mLeafList) {
        for (const Node* leaf : chunk) {
            const std::uint64_t count = leaf->pointCount;
            // The first leaf sets the minimum; starting from the initial 0, std::min would never
            // leave it.
            minimum = leaves == 0 ? count : std::min(minimum, count);
            maximum = std::max(maximum, count);
            sum += count;
            // A running mean: leaves of 10, 20 and 60 points give 10, 15 and 30.
            mean = (mean * static_cast<double>(leaves) + static_cast<double>(count)) / static_cast<double>(leaves + 1);
            ++leaves;
        }
    }
    const ImportStatusData& status = *mStatus;
    const XVBox& b = mRoot->bounds;
    char boundsText[512];
    // snprintf cuts off text that does not fit and still ends it with a null, so extreme values
    // cannot run past the buffer.
    std::snprintf(boundsText, sizeof(boundsText), "{ (%f, %f, %f), (%f, %f, %f) }", b.getMin().x, b.getMin().y,
                  b.getMin().z, b.getMax().x, b.getMax().y, b.getMax().z);

    Foundation::XVAnalyticsProperties properties;
    properties[Foundation::XVString("waypointName")] = Foundation::XVString("generateOctree");
    properties[Foundation::XVString("pointCloudProvider")] =
        Foundation::XVString(std::to_string(status.scanSourceType));
    properties[Foundation::XVString("pointCount")] = Foundation::XVString(std::to_string(sum));
    properties[Foundation::XVString("octreeLeafCount")] = Foundation::XVString(std::to_string(leaves));
    properties[Foundation::XVString("octreeLeafPointMinVal")] = Foundation::XVString(std::to_string(minimum));
    properties[Foundation::XVString("octreeLeafPointMaxVal")] = Foundation::XVString(std::to_string(maximum));
    properties[Foundation::XVString("octreeLeafPointMeanVal")] = Foundation::XVString(formatDouble(mean));
    properties[Foundation::XVString("bounds")] = Foundation::XVString(std::string(boundsText));
    properties[Foundation::XVString("isStructured")] = Foundation::XVString(status.isStructured ? "1" : "0");
    properties[Foundation::XVString("isTerrestial")] = Foundation::XVString(status.isTerrestrial ? "1" : "0");
    // Carries the point spacing: the mean distance from estimateAverageDistant, or
    // DefaultLeafBound if none was measured.
    properties[Foundation::XVString("avgOctreeLeafSize")] = Foundation::XVString(formatDouble(averageSpacing));
    properties[Foundation::XVString("maxOctreeLeafBounds")] = Foundation::XVString(formatDouble(mUmbrellaLeafBound));
    // This is half the edge of the root cube, not the full edge.
    properties[Foundation::XVString("svoBounds")] = Foundation::XVString(formatDouble(rootHalfSize));
    properties[Foundation::XVString("timeTaken")] = Foundation::XVString(formatDouble(milliseconds));
    Foundation::getAnalyticsInstance()->waypoint(Foundation::XVString(IndexerAnalyticsCategory),
                                                 Foundation::XVString(IndexerAnalyticsKind), Foundation::XVString(""),
                                                 properties, {});
}

// Repeats the signatures of the methods defined above; a changed signature must be changed here as
// well, or the instantiation no longer matches a template.
#define XV_INSTANTIATE_UMBRELLA(T)                                                                                    \
    template std::wstring PointCloudIndexer<T>::makeNodeFileName(const wchar_t*, std::uint64_t) const;                \
    template void PointCloudIndexer<T>::appendLeaf(Node*);                                                            \
    template OctreeIntermediateNode<T>* PointCloudIndexer<T>::createFillChild(Node*, int, const XVVector3T<double>&); \
    template void PointCloudIndexer<T>::removeLeaf(Node*);                                                            \
    template void PointCloudIndexer<T>::addPointToUmbrellaTreeNode(Node*, const T&);                                  \
    template bool PointCloudIndexer<T>::addPointToUmbrellaTree(const T&);                                             \
    template bool PointCloudIndexer<T>::flushAllLeaves(double);                                                       \
    template bool PointCloudIndexer<T>::estimateAverageDistant(double&);                                              \
    template bool PointCloudIndexer<T>::generateUmbrellaOctree(std::wstring&);                                        \
    template void PointCloudIndexer<T>::sendGenerateOctreeEvent(double, double, double) const

XV_INSTANTIATE_UMBRELLA(BasicOctreeImportPoint);
XV_INSTANTIATE_UMBRELLA(ExtendedOctreeImportPoint);
XV_INSTANTIATE_UMBRELLA(StructuredOctreeImportPoint);
XV_INSTANTIATE_UMBRELLA(UnifiedOctreeImportPoint);
#undef XV_INSTANTIATE_UMBRELLA

} // namespace Velmora::Oravex::ImportExport
