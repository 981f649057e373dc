#pragma once
// Body of the parallel leaf conversion: for each leaf it loads the umbrella leaf's node file (and
// removes it), builds the leaf's voxel octree and writes its per-leaf files. TBB copies the
// functor into its tasks; all copies share the indexer, the hand-out of the leaves, the error
// log with its lock and the failure flag. Each leaf is touched by
// exactly one task, so nothing but the error log needs a lock. Memory per running body is one
// leaf's points and tree.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <tbb/enumerable_thread_specific.h>
#include <tbb/task_group.h>

#include "indexer/PointCloudIndexer.h"
#include "indexer/leafconversion/LeafHandOut.h"
#include "indexer/voxel/VoxelHelperNode.h"
#include "platform/utility/XVMutex.h"

namespace Velmora::Oravex::ImportExport {

inline constexpr const wchar_t* ErrorTextCannotLoadPoints =
    L"MultiThreadBuildOctreeFunctor<PointType>::operator() Cannot load points";
inline constexpr const wchar_t* ErrorTextCannotWriteVoxelFiles =
    L"MultiThreadBuildOctreeFunctor<PointType>::operator() Cannot write voxel octree";

enum class TempPointFileLoad {
    Loaded,     // every record read, file removed (or renamed as asked)
    NotRemoved, // every record read, the file could be neither removed nor renamed
    Missing,    // no such file, or it does not open
    Short,      // fewer records than asked for; the list is left empty
};

// Reads `count` records of an umbrella leaf's node file into `points` and removes the file, or,
// when `reuseAs` names a path in the same folder, renames the file to it (replacing what is
// there) for the caller to overwrite: a rename spares the folder a file creation and a removal,
// which serialise on the folder's lock. The list never holds records that were not read.
template <typename PointT>
TempPointFileLoad loadTempPointFileChecked(const std::wstring& path, std::uint64_t count, std::vector<PointT>& points,
                                           const std::wstring& reuseAs = std::wstring());

// True only when every record was read and the file was removed.
template <typename PointT>
bool loadTempPointFile(const std::wstring& path, std::uint64_t count, std::vector<PointT>& points)
{
    return loadTempPointFileChecked(path, count, points) == TempPointFileLoad::Loaded;
}

template <typename PointT>
class MultiThreadBuildOctreeFunctor {
public:
    MultiThreadBuildOctreeFunctor(PointCloudIndexer<PointT>* indexer, double density, double minDistance,
                                  bool hasNormals, bool computeNormals, std::wstring& errorLog,
                                  UmbrellaLeafList<PointT>& leafList);

    // Converts every leaf on the calling thread and the workers that join it, in the order of
    // the hand-out (the largest leaves first, within a budget of points in hand).
    void convertAll(tbb::task_group_context& context) const;

    std::int32_t getLeafCount() const { return leafCount; }
    // True once some leaf could not be loaded or written.
    bool hasFailed() const { return failed->load(); }
    // Hands the memory the workers kept between leaves to delayed deletion.
    void releaseWorkspaces();

private:
    void appendError(const wchar_t* text) const;
    bool convertLeaf(OctreeIntermediateNode<PointT>& leaf) const;
    // Converts one leaf and reports its share of the progress; false once cancelled.
    bool convertListedLeaf(OctreeIntermediateNode<PointT>* leaf) const;

    PointCloudIndexer<PointT>* indexer;
    double density;
    double minDistance;
    bool hasNormals;
    bool computeNormals;
    std::wstring* errorLog;
    std::shared_ptr<Foundation::XVMutex> errorLogMutex;
    std::int32_t leafCount;

    // Read once from the status record: nothing changes them while the loop runs.
    bool isStructured;
    bool hasTimeStamps;
    double progressShare;
    std::shared_ptr<std::atomic<bool>> failed;
    // The order in which the workers take the leaves.
    std::shared_ptr<LeafHandOut<OctreeIntermediateNode<PointT>>> handOut;
    // The node chunks every tree of the loop takes and gives back; declared before the
    // workspaces, whose pools give their chunks back to it when destroyed.
    std::shared_ptr<VoxelChunkStock> stock;
    // One per worker thread, for the loop's duration: each holds at most one leaf's tree.
    std::shared_ptr<tbb::enumerable_thread_specific<VoxelWorkspace>> workspaces;
};

extern template class MultiThreadBuildOctreeFunctor<BasicOctreeImportPoint>;
extern template class MultiThreadBuildOctreeFunctor<ExtendedOctreeImportPoint>;
extern template class MultiThreadBuildOctreeFunctor<StructuredOctreeImportPoint>;
extern template class MultiThreadBuildOctreeFunctor<UnifiedOctreeImportPoint>;

} // namespace Velmora::Oravex::ImportExport
