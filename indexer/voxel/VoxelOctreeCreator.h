#pragma once
// Turns the points of one umbrella leaf into a sparse voxel octree: one point is kept per voxel
// (the one nearest the voxel centre), chains of nodes that lead to a single point are folded
// into one leaf, normals are fitted to the kept points when asked, and the tree and its points
// are written to the leaf's three files in the scan's temporary folder:
//   <temp><base>.temp07   node records (depth by depth, breadth first), then one leaf record
//                         per kept point
//   <temp><base>.temp06   one u16 segment id per kept point
//   <temp><base>.temp013  one f64 timestamp per kept point (Extended records only)
// Calling order: construct, optionally setComputeNormals and setSubtreeBuildThreshold, run,
// write when run returned true, destroy. One creator serves one leaf; creators share nothing
// but the chunk stock of their workspaces. The build of a large leaf and its normal fit are
// spread over the TBB workers, so the cancel callback may then be called from several threads
// at once.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "indexer/OctreeIntermediateNode.h"
#include "indexer/voxel/VoxelHelperNode.h"
#include "indexer/voxel/VoxelShuffle.h"
#include "platform/engine/VoxelInteriorNode.h"
#include "platform/foundation/XVBox.h"

namespace Velmora::Oravex::ImportExport {

inline constexpr int VoxelLevelCount = 32;
// Deepest voxel node: the level records cover depths 0 to 31.
inline constexpr int MaxVoxelDepth = VoxelLevelCount - 1;
// The leaf conversion builds every voxel octree with this insertion depth.
inline constexpr std::uint32_t VoxelInsertionDepth = 8;
// A normal is fitted to at least this many neighbouring kept points.
inline constexpr int VoxelNormalNeighbours = 9;

inline constexpr const wchar_t* VoxelNodeFileExtension = L".temp07";
inline constexpr const wchar_t* VoxelSegmentFileExtension = L".temp06";
inline constexpr const wchar_t* VoxelTimeStampFileExtension = L".temp013";

// The counts of one voxel octree, as the umbrella leaf keeps them for the merge.
struct VoxelOctreeCounts {
    std::uint32_t interiorNodeCounts[VoxelLevelCount] = {};
    std::uint32_t leafNodeCounts[VoxelLevelCount] = {};
    std::uint32_t keptPointCount = 0;
    std::uint32_t levelCount = 0;
    // 4 bytes per node and 16 per kept point.
    std::uint64_t nodeDataSize = 0;
};

template <typename PointT>
class VoxelOctreeCreator {
public:
    VoxelOctreeCreator(std::vector<PointT>& points, const std::wstring& baseName, const std::wstring& tempFolder,
                       const Foundation::XVBox& rootCube, std::uint32_t maxDepth, double density, double minDistance,
                       bool isStructured, bool hasNormals, bool hasTimeStamps, std::function<bool()> cancelCallback,
                       VoxelWorkspace* workspace = nullptr);
    // The tree goes to delayed deletion, or back to the workspace it was built in.
    virtual ~VoxelOctreeCreator();
    VoxelOctreeCreator(const VoxelOctreeCreator&) = delete;
    VoxelOctreeCreator& operator=(const VoxelOctreeCreator&) = delete;

    void setComputeNormals(bool on) { computeNormals = on; }
    // Leaves of at least this many points are built as the subtrees two levels below the root,
    // side by side on the workers; the files are the same either way.
    void setSubtreeBuildThreshold(std::int32_t points) { subtreeBuildThreshold = points; }

    // Builds the tree; false when cancelled (nothing should then be written) or when the tree
    // could not be laid out within the depth limit.
    virtual bool run();

    // Writes the three files and stores the tree's counts in the umbrella leaf. False when a
    // file cannot be created or written, and when timestamps are asked of a record type that
    // has none.
    bool write(OctreeIntermediateNode<PointT>& umbrellaLeaf);
    // The same, with the counts handed back instead of stored in a leaf.
    bool write(VoxelOctreeCounts& counts);

    const std::wstring& getNodeFilePath() const { return nodeFilePath; }
    const std::wstring& getSegmentFilePath() const { return segmentFilePath; }
    const std::wstring& getTimeStampFilePath() const { return timeStampFilePath; }
    std::int32_t getPointCount() const { return pointCount; }
    std::int32_t getMaxDepthReached() const { return maxDepthReached; }
    double getMinVoxelSize() const { return minVoxelSize; }

private:
    // One subtree of the build and what its steps hand on; the subtrees below the split depth
    // are disjoint, so each is built and walked on a task of its own.
    struct Subtree {
        VoxelHelperNode* start = nullptr;
        // Its points: `count` entries of the grouped list from `first` (the curve order when
        // the build is not split).
        std::size_t first = 0;
        std::size_t count = 0;
        VoxelNodePool* pool = nullptr;
        std::vector<VoxelHelperNode*> crowded;
        std::vector<VoxelHelperNode*> stack;
        std::vector<VoxelHelperNode*> pending;
        // The walk's counts per depth, deepest node, and where its kept points go in `kept`.
        std::array<std::uint32_t, VoxelLevelCount> interiorCounts{};
        std::array<std::uint32_t, VoxelLevelCount> leafCounts{};
        std::int32_t maxDepth = 0;
        std::size_t keptOffset = 0;
        // Where its nodes of each depth start in that depth's list.
        std::array<std::uint64_t, VoxelLevelCount> levelOffsets{};
        std::size_t keptCount = 0;
        bool reached = false;
        bool tooDeep = false;
    };

    void appendIndex(VoxelHelperNode& node, std::int32_t index);
    VoxelHelperNode* createNode(VoxelNodePool& nodePool, VoxelHelperNode* parent, const Foundation::XVBox& box);
    // Insertion, reduction and the collapse walk, over subtrees side by side when the leaf is
    // large enough; false when cancelled.
    bool buildTree();
    // Runs step(subtree) for every subtree, side by side when there are several; false when a
    // step returned false.
    template <typename Step>
    bool forEachSubtree(Step&& step);
    // Runs body(begin, end) over [0, count), in parts side by side for a large leaf.
    template <typename Body>
    void forEachPart(std::size_t count, Body&& body);
    // Splits the points among the nodes two levels below the root; false (and nothing made)
    // when a node there would be a leaf.
    bool splitAtSecondLevel(std::vector<Subtree>& subtrees);
    void insertPoint(Subtree& subtree, std::int32_t index);
    void findRepresentativePoint(Subtree& subtree, VoxelHelperNode& leaf);
    bool reduceLeafNodes(Subtree& subtree);
    void collapseNode(VoxelHelperNode& node, std::vector<VoxelHelperNode*>& pending);
    // The collapse walk of one subtree (see buildTree); false when cancelled.
    bool walkSubtree(Subtree& subtree);
    void estimateNormals();
    bool linearizeVoxelTree();
    void releaseTree();
    void releaseChildren(VoxelHelperNode& node);
    bool canDivide(const VoxelHelperNode& node, double edge) const;

    std::uint32_t maxDepth;
    double minVoxelSize;
    double minDistance;
    std::function<bool()> cancelCallback;
    std::wstring nodeFilePath;
    std::wstring segmentFilePath;
    std::wstring timeStampFilePath;
    std::vector<PointT>* points;
    std::int32_t pointCount;
    std::unique_ptr<VoxelNodePool> pool;
    VoxelWorkspace* workspace;
    VoxelHelperNode* root = nullptr;
    std::int32_t maxDepthReached = 0;
    std::array<VoxelLevel, VoxelLevelCount> levels;
    bool computeNormals = false;
    std::int32_t subtreeBuildThreshold = 65536;
    bool isStructured;
    bool hasNormals;
    bool hasTimeStamps;

    // Links of the index chains: next[i] follows index i in its node's chain.
    std::vector<std::int32_t> next;
    // The stock of the subtree pools when no workspace brings one (it outlives the pools), the
    // pools of a split build, and the point indices grouped by subtree.
    std::unique_ptr<VoxelChunkStock> ownStock;
    std::vector<std::unique_ptr<VoxelNodePool>> subtreePools;
    std::vector<std::int32_t> grouped;
    // The subtrees of the build and the depth of their start nodes (0: the whole tree).
    std::vector<Subtree> subtrees;
    int splitDepth = 0;
    // Kept points (curve-ordered indices) in walk order, and their leaves; a node met deeper
    // than the level records allow.
    std::vector<std::int32_t> kept;
    std::vector<VoxelHelperNode*> keptLeaves;
    bool tooDeep = false;
    // The node records in file order, and whether every index fitted its record.
    std::vector<Engine::VoxelInteriorNode> nodeRecords;
    bool recordsValid = false;
    // Position in the shuffled list of each point of the curve-ordered list.
    std::vector<std::int32_t> shuffledIndex;
    std::vector<PointT> scratchPoints;
};

struct BasicOctreeImportPoint;
struct ExtendedOctreeImportPoint;
struct StructuredOctreeImportPoint;
struct UnifiedOctreeImportPoint;
extern template class VoxelOctreeCreator<BasicOctreeImportPoint>;
extern template class VoxelOctreeCreator<ExtendedOctreeImportPoint>;
extern template class VoxelOctreeCreator<StructuredOctreeImportPoint>;
extern template class VoxelOctreeCreator<UnifiedOctreeImportPoint>;

} // namespace Velmora::Oravex::ImportExport
