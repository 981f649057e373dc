#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>
#include <tbb/task_arena.h>
#include <tbb/task_group.h>

#include "indexer/leafconversion/MultiThreadBuildOctreeFunctor.h"
#include "indexer/scanfile/IndexerBinaryFile.h"
#include "indexer/voxel/VoxelOctreeCreator.h"
#include "platform/analytics/XVAnalytics.h"
#include "platform/devtools/XVTimer.h"
#include "platform/filesystem/XVFileSystem.h"

namespace Velmora::Oravex::ImportExport {

using Foundation::XVFileSystem;
using Foundation::XVString;

namespace {

// Points of the leaves in hand beyond which a worker takes the smallest leaf left: four of the
// largest leaves. Each point in hand costs a few hundred bytes while its tree is built; with this
// budget the stage holds less at its peak than with the leaves taken in list order.
constexpr std::uint64_t LeafHandOutBudget = 4 * std::uint64_t(UmbrellaLeafPointLimit);

std::int32_t countLoopIndices(std::size_t chunks, std::size_t lastChunkSize)
{
    if (chunks == 0)
        return 0;
    const std::uint64_t count = std::uint64_t(chunks - 1) * UmbrellaLeafChunkSize + lastChunkSize;
    return count > 0x7FFFFFFFull ? 0x7FFFFFFF : static_cast<std::int32_t>(count);
}

std::string formatMilliseconds(double value)
{
    char text[64];
    std::snprintf(text, sizeof(text), "%f", value);
    return text;
}

} // namespace

template <typename PointT>
TempPointFileLoad loadTempPointFileChecked(const std::wstring& path, std::uint64_t count, std::vector<PointT>& points,
                                           const std::wstring& reuseAs)
{
    points.clear();
    if (!XVFileSystem::exists(path))
        // A leaf without points may never have had a file written; nothing of it is lost.
        return count == 0 ? TempPointFileLoad::Loaded : TempPointFileLoad::Missing;
    IndexerBinaryFile file;
    if (!file.open(path, IndexerBinaryFile::Mode::Read))
        return TempPointFileLoad::Missing;
    // The count sizes the list: a file too short for it is refused before anything is allocated.
    const std::int64_t size = XVFileSystem::fileSize(path);
    if (size < 0 || count > static_cast<std::uint64_t>(size) / sizeof(PointT))
        return TempPointFileLoad::Short;
    points.resize(static_cast<std::size_t>(count));
    file.read(points.data(), count * sizeof(PointT));
    if (!file.close()) {
        points.clear();
        return TempPointFileLoad::Short;
    }
    if (!reuseAs.empty() && XVFileSystem::rename(path, reuseAs))
        return TempPointFileLoad::Loaded;
    return XVFileSystem::remove(path) ? TempPointFileLoad::Loaded : TempPointFileLoad::NotRemoved;
}

template <typename PointT>
MultiThreadBuildOctreeFunctor<PointT>::MultiThreadBuildOctreeFunctor(PointCloudIndexer<PointT>* indexerArg,
                                                                     double densityArg, double minDistanceArg,
                                                                     bool hasNormalsArg, bool computeNormalsArg,
                                                                     std::wstring& errorLogArg,
                                                                     UmbrellaLeafList<PointT>& leafListArg)
    : indexer(indexerArg),
      density(densityArg),
      minDistance(minDistanceArg),
      hasNormals(hasNormalsArg),
      computeNormals(computeNormalsArg),
      errorLog(&errorLogArg),
      errorLogMutex(std::make_shared<Foundation::XVMutex>()),
      leafCount(leafListArg.empty() ? 0 : countLoopIndices(leafListArg.size(), leafListArg.back().size())),
      isStructured(false),
      hasTimeStamps(false),
      progressShare(0.0),
      failed(std::make_shared<std::atomic<bool>>(false)),
      stock(std::make_shared<VoxelChunkStock>()),
      workspaces(std::make_shared<tbb::enumerable_thread_specific<VoxelWorkspace>>([chunks = stock.get()] {
          VoxelWorkspace workspace;
          workspace.stock = chunks;
          return workspace;
      }))
{
    if (auto status = indexer->getImportData()) {
        isStructured = status->isStructured;
        hasTimeStamps = status->scanFormat.hasTimestamps();
    }
    std::uint64_t leaves = 0;
    for (const auto& chunk : leafListArg)
        leaves += chunk.size();
    std::vector<OctreeIntermediateNode<PointT>*> listed;
    listed.reserve(static_cast<std::size_t>(leaves));
    for (const auto& chunk : leafListArg)
        for (OctreeIntermediateNode<PointT>* leaf : chunk)
            if (leaf != nullptr)
                listed.push_back(leaf);
    handOut = std::make_shared<LeafHandOut<OctreeIntermediateNode<PointT>>>(std::move(listed), LeafHandOutBudget);
    // Every leaf advances the stage by the same share, also when splits left gaps in the chunks.
    progressShare = leaves > 0 ? 1.0 / static_cast<double>(leaves) : 0.0;
}

template <typename PointT>
void MultiThreadBuildOctreeFunctor<PointT>::appendError(const wchar_t* text) const
{
    Foundation::XVMutexLocker lock(*errorLogMutex);
    errorLog->append(text);
}

template <typename PointT>
bool MultiThreadBuildOctreeFunctor<PointT>::convertLeaf(OctreeIntermediateNode<PointT>& leaf) const
{
    // The leaf's node file becomes the tree's node file (see loadTempPointFileChecked).
    const std::wstring baseName = XVFileSystem::basename(leaf.nodeFileName).getWString();
    const std::wstring treeNodeFile = indexer->getTempFolder() + baseName + VoxelNodeFileExtension;
    std::vector<PointT> points;
    const TempPointFileLoad load = loadTempPointFileChecked(leaf.nodeFileName, leaf.pointCount, points, treeNodeFile);
    if (load != TempPointFileLoad::Loaded)
        appendError(ErrorTextCannotLoadPoints);
    // A leaf whose points could not be read would silently lose them: the scan fails instead.
    if (load == TempPointFileLoad::Missing || load == TempPointFileLoad::Short)
        return false;

    PointCloudIndexer<PointT>* owner = indexer;
    VoxelOctreeCreator<PointT> creator(
        points, baseName, indexer->getTempFolder(), leaf.cube, VoxelInsertionDepth, density, minDistance, isStructured,
        hasNormals, hasTimeStamps, [owner] { return owner->isCancelled(); }, &workspaces->local());
    if (!isStructured && !hasNormals)
        creator.setComputeNormals(computeNormals);
    if (!creator.run()) {
        // Cancelled, or a tree too deep to lay out: no node file is left behind for it.
        XVFileSystem::remove(treeNodeFile);
        return true;
    }
    if (!creator.write(leaf)) {
        appendError(ErrorTextCannotWriteVoxelFiles);
        return false;
    }
    return true;
}

template <typename PointT>
void MultiThreadBuildOctreeFunctor<PointT>::releaseWorkspaces()
{
    // Every tree has given its chunks back to the stock by now. Giving back their pages takes
    // about as long as touching them took, so the chunks are freed side by side in parts
    // instead of one after another on this thread.
    for (VoxelWorkspace& workspace : *workspaces) {
        workspace.pool.reset();
        std::vector<std::int32_t>().swap(workspace.next);
    }
    workspaces->clear();
    std::vector<VoxelChunkStock::Chunk> chunks = stock->takeAll();
    constexpr std::size_t kChunksPerPart = 16;
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, chunks.size(), kChunksPerPart),
                      [&chunks](const tbb::blocked_range<std::size_t>& range) {
                          for (std::size_t i = range.begin(); i != range.end(); ++i)
                              chunks[i].reset();
                      });
}

template <typename PointT>
bool MultiThreadBuildOctreeFunctor<PointT>::convertListedLeaf(OctreeIntermediateNode<PointT>* leaf) const
{
    if (indexer->isCancelled())
        return false;
    if (leaf == nullptr)
        return true;
    if (!convertLeaf(*leaf))
        failed->store(true);
    indexer->incrementStageProgress(progressShare);
    return true;
}

template <typename PointT>
void MultiThreadBuildOctreeFunctor<PointT>::convertAll(tbb::task_group_context& context) const
{
    // One taker per worker; each takes the next leaf of the hand-out until none is left.
    const std::size_t takers = std::min<std::size_t>(
        handOut->size(), static_cast<std::size_t>(std::max(1, tbb::this_task_arena::max_concurrency())));
    const auto take = [this](const tbb::blocked_range<std::size_t>&) {
        while (OctreeIntermediateNode<PointT>* leaf = handOut->take()) {
            const bool goOn = convertListedLeaf(leaf);
            handOut->done(leaf);
            if (!goOn)
                return;
        }
    };
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, takers, 1), take, tbb::simple_partitioner(), context);
}

template <typename PointT>
bool PointCloudIndexer<PointT>::convertUmbrellaOctreeLeafNodes(std::wstring& errorLog, double minDistance)
{
    if (mProgressUpdater != nullptr)
        mProgressUpdater->setCurrentStage(IMPORT_STAGE_BUILD_LEAF_OCTREES);
    Foundation::XVTimer timer;
    timer.start();
    if (mLeafList.empty())
        return false;

    const std::shared_ptr<ImportStatusData> status = mStatus;
    const bool scanHasNormals = status && status->scanFormat.hasNormals();
    const bool scanComputeNormals = mScan != nullptr && mScan->computeNormals;
    MultiThreadBuildOctreeFunctor<PointT> functor(this, mDensity, minDistance, scanHasNormals, scanComputeNormals,
                                                  errorLog, mLeafList);
    if (functor.getLeafCount() == 0)
        return false;

    tbb::task_group_context context(tbb::task_group_context::bound);
    try {
        functor.convertAll(context);
    } catch (...) {
        functor.releaseWorkspaces();
        throw;
    }
    functor.releaseWorkspaces();
    timer.stop();

    if (status && !status->isStructured && scanComputeNormals && !status->scanFormat.hasNormals())
        status->scanFormat.set(Foundation::XVScanFormat::Normals);

    Foundation::XVAnalyticsProperties properties;
    properties[XVString("pointCloudProvider")] = XVString(std::to_wstring(status ? status->scanSourceType : 0));
    properties[XVString("timeTaken")] = XVString(formatMilliseconds(timer.getElapsedTimeInMilliSec()));
    properties[XVString("waypointName")] = XVString("convertOctreeLeaves");
    Foundation::getAnalyticsInstance()->waypoint(XVString(IndexerAnalyticsCategory), XVString(IndexerAnalyticsKind),
                                                 XVString(), properties, Foundation::XVAnalyticsProperties());

    // A cancelled loop is the caller's to notice; a leaf that failed fails the conversion.
    return isCancelled() || !functor.hasFailed();
}

template TempPointFileLoad loadTempPointFileChecked(const std::wstring&, std::uint64_t,
                                                    std::vector<BasicOctreeImportPoint>&, const std::wstring&);
template TempPointFileLoad loadTempPointFileChecked(const std::wstring&, std::uint64_t,
                                                    std::vector<ExtendedOctreeImportPoint>&, const std::wstring&);
template TempPointFileLoad loadTempPointFileChecked(const std::wstring&, std::uint64_t,
                                                    std::vector<StructuredOctreeImportPoint>&, const std::wstring&);
template TempPointFileLoad loadTempPointFileChecked(const std::wstring&, std::uint64_t,
                                                    std::vector<UnifiedOctreeImportPoint>&, const std::wstring&);

template class MultiThreadBuildOctreeFunctor<BasicOctreeImportPoint>;
template class MultiThreadBuildOctreeFunctor<ExtendedOctreeImportPoint>;
template class MultiThreadBuildOctreeFunctor<StructuredOctreeImportPoint>;
template class MultiThreadBuildOctreeFunctor<UnifiedOctreeImportPoint>;

template bool PointCloudIndexer<BasicOctreeImportPoint>::convertUmbrellaOctreeLeafNodes(std::wstring&, double);
template bool PointCloudIndexer<ExtendedOctreeImportPoint>::convertUmbrellaOctreeLeafNodes(std::wstring&, double);
template bool PointCloudIndexer<StructuredOctreeImportPoint>::convertUmbrellaOctreeLeafNodes(std::wstring&, double);
template bool PointCloudIndexer<UnifiedOctreeImportPoint>::convertUmbrellaOctreeLeafNodes(std::wstring&, double);

} // namespace Velmora::Oravex::ImportExport
