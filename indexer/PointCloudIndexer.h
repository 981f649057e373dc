#pragma once
// The scan indexer: turns one scan's staged points (or its range image) into one indexed scan
// file. It lays the umbrella octree over the scan, fills its leaves' node files, splits every
// leaf that holds UmbrellaLeafPointLimit points or more, converts the leaves into voxel octrees
// in parallel and merges everything into "<node name>.xvs" (written as ".xvs_temp" first).
// One instance per scan and per start(); start() runs on the conversion worker thread while
// host threads may cancel and poll progress. Instantiated for the four import point types.
//
// Where the members are defined:
//   indexer/PointCloudIndexer.cpp          frame (and the class's explicit instantiation)
//   indexer/umbrella/PointCloudIndexerUmbrella.cpp, PointCloudIndexerSplit.cpp
//                                          umbrella octree, leaf splitting
//   indexer/input/PointCloudIndexerInput.cpp
//                                          staged-file and range-image fills
//   indexer/leafconversion/PointCloudIndexerConvert.cpp
//                                          convertUmbrellaOctreeLeafNodes
//   indexer/scanfile/PointCloudIndexerMerge.cpp
//                                          updateOctreeFlags, setOctreeFileHead,
//                                          convertLeafNodeToLeafSaveData, mergeIntermediateFiles,
//                                          mergeSegmentFiles, mergeNodeData, mergeTimeStampData,
//                                          linearizeUmbrellaOctree
// All but the first define their members for the four point types by explicit instantiation
// of each member function (not of the class, which PointCloudIndexer.cpp instantiates).

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "scanrecords/ScanImportData.h"
#include "scanrecords/points/ImportPoints.h"
#include "scanrecords/status/ConvertProgressUpdater.h"
#include "scanrecords/status/ImportStatusData.h"
#include "indexer/IndexerConstants.h"
#include "indexer/OctreeIntermediateNode.h"
#include "indexer/PointCloudIndexerInterface.h"
#include "indexer/umbrella/UmbrellaCellLocator.h"
#include "indexer/umbrella/UmbrellaFillGroups.h"
#include "platform/engine/OctreeFileHeader.h"
#include "platform/engine/panorama/PanoRangeImage.h"
#include "platform/engine/panorama/PanoramicPoint.h"

namespace Velmora::Oravex::ImportExport {

class IntensityFilter;
class TempFileRemovals;
struct OctreeLeafSaveData;
template <typename PointT>
class XVSWriter;
template <typename PointT>
class MultiThreadBuildOctreeFunctor;
// Tests reach the private steps through a specialisation of this in the test sources.
template <typename PointT>
struct PointCloudIndexerTestAccess;

// The umbrella leaves in creation order, in chunks of at most UmbrellaLeafChunkSize pointers.
// A split removes its leaf from the chunk that holds it, so a chunk may hold fewer.
template <typename PointT>
using UmbrellaLeafList = std::vector<std::vector<OctreeIntermediateNode<PointT>*>>;

template <typename PointT>
using UmbrellaLevelLists = std::array<std::vector<OctreeIntermediateNode<PointT>*>, UmbrellaLevelCount>;

template <typename PointT>
class PointCloudIndexer : public PointCloudIndexerInterface {
    static_assert(IsImportPoint<PointT>, "PointCloudIndexer is made for the import point records");

public:
    using Node = OctreeIntermediateNode<PointT>;
    using LeafList = UmbrellaLeafList<PointT>;
    using LevelLists = UmbrellaLevelLists<PointT>;
    // Size of the staged records this instance reads (40 or 48 bytes).
    static constexpr std::uint64_t RecordSize = sizeof(PointT);

    PointCloudIndexer();
    // Frees the umbrella tree; removes no files.
    ~PointCloudIndexer() override;
    // The tree is owned by one indexer.
    PointCloudIndexer(const PointCloudIndexer&) = delete;
    PointCloudIndexer& operator=(const PointCloudIndexer&) = delete;

    // Task interface.
    bool isCancelled() const override { return mCancelled.load(); }
    int getProgress() const override;
    int getTotalProgress() const override;
    std::uint64_t getRemainingTime() const override;
    // Seconds still to go, projected from the elapsed time and the progress so far.
    std::uint64_t getTotalRemainingTime() const override;
    std::wstring getProgressString() override;
    std::wstring getDialogTitle() override;
    // Any thread: sets the cancelled flag and status 102 and stops the panorama work.
    void cancel() override;
    void startLongRunningProcess() override;
    // Worker thread: indexes the scan and leaves the outcome in the status record.
    void start() override;
    void stop() override;

    const std::wstring& getErrorLog() const override { return mErrorLog; }
    void setInput(std::shared_ptr<ImportStatusData> status, const ScanImportData& scan) override;
    std::wstring getOutputFileName() const override;

    virtual void setConvertProgressUpdater(ConvertProgressUpdater* updater);
    virtual std::wstring getOutputFolder() const;
    // The scan's temporary folder followed by a path separator.
    virtual std::wstring getTempFolder() const;
    virtual void setProgress(int percent);
    virtual void updateOctreeFlags();
    virtual void setOctreeFileHead(Engine::OctreeFileHeader& header);
    virtual void convertLeafNodeToLeafSaveData(std::vector<OctreeLeafSaveData>& records);
    virtual bool mergeIntermediateFiles(std::wstring& errorLog);
    virtual bool mergeSegmentFiles(XVSWriter<PointT>& writer);
    virtual bool mergeNodeData(XVSWriter<PointT>& writer, bool* classesSeen);
    virtual bool mergeTimeStampData(XVSWriter<PointT>& writer);
    // The file the merge writes before its rename into the output name: created exclusively
    // with a random part, so that no other run can write into it. Before a merge, the name
    // without that part.
    virtual std::wstring getTempOutputFileName() const;
    // Turns a leaf into an interior node with leaf children and distributes its node file's
    // points among them; thins a child that takes every point of a deep leaf. A leaf at the
    // depth cap is thinned in place instead. False on an I/O failure, or when a leaf at the
    // cap cannot be brought below the limit.
    virtual bool splitUmbrellaLeafNode(Node* node);

    ConvertProgressUpdater* getConvertProgressUpdater() { return mProgressUpdater; }
    const ConvertProgressUpdater* getConvertProgressUpdater() const { return mProgressUpdater; }
    std::shared_ptr<ImportStatusData> getImportData() { return mStatus; }
    std::shared_ptr<const ImportStatusData> getImportData() const { return mStatus; }
    const ScanImportData* getScanData() const { return mScan; }

    // Bits 0x02 and 0x10 of the status record's scanFormat, and its isStructured.
    bool hasNormals() const;
    bool hasTimeStamp() const;
    bool isStructured() const;

    // Per mille, clamped to 0..1000, kept as a fraction.
    void setDensity(int perMille);
    double getDensity() const { return mDensity; }
    void setMinDistanceBetweenPoints(double distance) { mMinDistanceBetweenPoints = distance; }
    double getMinDistanceBetweenPoints() const { return mMinDistanceBetweenPoints; }

    // Adds to the current stage's progress; safe from worker threads.
    void incrementStageProgress(double fraction);
    // Stores the segment count and the segment-information path in the range-image state.
    void setSegmentInfo(std::uint64_t count, const std::wstring& path);

    // The conversion proper: umbrella octree, leaf conversion, merge. False on a failed step,
    // with its text appended to errorLog.
    bool convertToNativeFormat(std::wstring& errorLog);
    // Removes the scan's temporary folder (only the one its status record created) and the
    // range-image index files of the output file.
    void removeTempFiles();

    // The umbrella octree, for the leaf conversion and the merge.
    LeafList& getUmbrellaLeafList() { return mLeafList; }
    const LeafList& getUmbrellaLeafList() const { return mLeafList; }
    // Number of leaves in the list (sum of the chunk sizes).
    std::uint64_t getUmbrellaLeafCount() const;
    Node* getRootNode() const { return mRoot; }
    LevelLists& getLevelLists() { return mLevelLists; }
    const LevelLists& getLevelLists() const { return mLevelLists; }
    double getUmbrellaLeafBound() const { return mUmbrellaLeafBound; }
    std::int32_t getMaxPointsPerUmbrellaLeaf() const { return mMaxPointsPerUmbrellaLeaf; }
    std::int32_t getMinPointsPerVoxelLeaf() const { return mMinPointsPerVoxelLeaf; }

private:
    friend class MultiThreadBuildOctreeFunctor<PointT>;
    friend class XVSWriter<PointT>;
    friend struct PointCloudIndexerTestAccess<PointT>;

    // Frame.
    std::wstring getNodeName() const;
    bool waitForIndexingInputs();
    // The failure of the last run in words, for the scan's status record.
    std::wstring failureReason() const;
    std::uint32_t getOctreeFlags() const { return mOctreeFlags; }
    // Moves a status of 100 or 100011 (or any status but 102 when force is set) to failed,
    // unless the scan was cancelled.
    void setFailedStatus(bool force);
    // Removes the files the leaves left in the temporary folder, side by side on the workers,
    // ahead of the folder's own removal (which takes one file after the other).
    void removeLeafFiles() noexcept;

    // Umbrella octree.
    bool generateUmbrellaOctree(std::wstring& errorLog);
    bool addPointToUmbrellaTree(const PointT& point);
    void addPointToUmbrellaTreeNode(Node* node, const PointT& point);
    bool estimateAverageDistant(double& spacing);
    void appendLeaf(Node* node);
    // The child of node in the octant holding position, made on the fill's first visit (a leaf,
    // listed and named, once its cube is at the leaf bound).
    Node* createFillChild(Node* node, int octant, const Foundation::XVVector3T<double>& position);
    void removeLeaf(Node* node);
    std::wstring makeNodeFileName(const wchar_t* tag, std::uint64_t number) const;
    // Flushes every leaf in list order, checking the cancelled flag before each; the progress
    // share is spread over the leaves. False on a cancel or a failed write.
    bool flushAllLeaves(double progressShare);
    void sendGenerateOctreeEvent(double averageSpacing, double rootHalfSize, double milliseconds) const;

    // Leaf splitting.
    std::vector<Node*> evaluateUmbrellaLeafNodes(std::wstring& errorLog);
    // Splits crowded leaves pass by pass until none is left; false on a cancel or a failed
    // split, with the reason's text appended to errorLog.
    bool splitCrowdedLeaves(std::wstring& errorLog);
    // A leaf child of node in octant, its node file under the pending number given; the leaf
    // list takes it when its split is finished.
    Node* createSplitChild(Node* node, int octant, const Foundation::XVBox& childCube, std::uint64_t pendingNumber);
    // What splitting one leaf left for finishSplit: the children in the order they were made.
    struct SplitResult {
        Node* children[8] = {};
        int childCount = 0;
        bool ok = false;
        bool atDepthCap = false;
        bool depthLimit = false;
        bool writeFailed = false;
    };
    // The part of a split that touches only the leaf and its children (safe side by side for
    // different leaves): the node file read through buffer and distributed, or a leaf at the
    // depth cap thinned.
    bool splitLeafApart(Node* node, std::uint64_t pendingBase, std::vector<PointT>& buffer, SplitResult& result);
    // The rest, in the pass's order: the children's final names and their places in the leaf
    // list, the split leaf's removal (its node file removed now, or handed to removals), and
    // the failure flags. False when the split failed.
    bool finishSplit(Node* node, SplitResult& result, TempFileRemovals* removals);
    // Rewrites the node file of leaf with near-duplicates (or, with exactOnly, exact copies)
    // dropped, batch by batch. When firstBatchDecides is set, a first batch without a dropped
    // record keeps the file unchanged. thinned tells whether the file was replaced.
    bool thinLeaf(Node* leaf, bool exactOnly, bool firstBatchDecides, bool& thinned);
    // depthLimit is set when the leaf cannot be brought below the limit.
    bool thinLeafAtDepthCap(Node* leaf, bool& depthLimit);

    // Input.
    bool generateUmbrellaOctreeFromUnstructuredData();
    bool generateUmbrellaOctreeFromXVC();
    const Data::PanoramicPoint* getPanoPoint(const std::shared_ptr<Engine::PanoRangeImage>& pano, std::uint64_t column,
                                             std::uint64_t row) const;
    // Alpha of a staged record from its intensity (or height) as the scan's settings ask.
    void prepareStagedPoint(PointT& point) const;
    // What the staged-file fill keeps between points: the filter's verdict per alpha byte and
    // the fill leaves by cell.
    struct StagedFillState {
        UmbrellaCellLocator locator;
        UmbrellaCellMap<Node> leaves;
        bool filtered = false;
        bool accepted[256] = {};
        // The parts of the tree that a batch is added to side by side.
        UmbrellaFillGroups<Node, PointT> groups;
    };
    // addPointToUmbrellaTree for a staged record in the cell of key, without the descent when
    // the cell's leaf (given, or null to look it up) exists.
    bool addStagedPoint(const PointT& point, std::uint64_t key, Node* leaf, StagedFillState& fast);
    // Sets up the cell locator of the root cube, the filter's table and the fill's groups.
    void prepareFillState(StagedFillState& fast) const;
    // Creates the fill leaf of position's cell and the nodes above it without counting a point;
    // null when the descent would pass the depth cap.
    Node* createFillLeaf(const Foundation::XVVector3T<double>& position);
    // Adds count records, each in the cell of its key, with the same outcome as addStagedPoint
    // one after the other: leaves of new cells are made in record order, and every node takes
    // its records in record order, while independent parts of the tree take theirs on the
    // workers. False on a cancel or when a leaf cannot be made.
    bool addLocatedBatch(const PointT* points, const std::uint64_t* keys, std::size_t count, StagedFillState& fast);
    // Runs of located points, summed up (UmbrellaFillGroups::summarize), in spans in point order.
    using LocatedRun = typename UmbrellaFillGroups<Node, PointT>::Run;
    using LocatedRunSpan = typename UmbrellaFillGroups<Node, PointT>::RunSpan;
    // addLocatedBatch for points already summed up into runs (whose points outlive the call):
    // the same outcome as adding the runs' points one after the other.
    bool addLocatedRuns(const LocatedRunSpan* spans, std::size_t spanCount, StagedFillState& fast);

    // Leaf conversion and merge.
    bool convertUmbrellaOctreeLeafNodes(std::wstring& errorLog, double minDistance);
    std::int64_t linearizeUmbrellaOctree();

    std::int32_t mMaxPointsPerUmbrellaLeaf = UmbrellaLeafPointLimit;
    std::int32_t mMinPointsPerVoxelLeaf = MinimumPointsPerVoxelLeaf;
    double mUmbrellaLeafBound = 0.0;
    std::atomic<bool> mCancelled{false};
    std::vector<PointT> mReadBuffer;
    LeafList mLeafList;
    Node* mRoot = nullptr;
    std::uint32_t mSplitFileCounter = 0;
    // Numbers of the names that split children have until their split is finished.
    std::uint64_t mPendingSplitCounter = 0;
    std::uint32_t mOctreeFlags = 0;
    LevelLists mLevelLists;
    ConvertProgressUpdater* mProgressUpdater = nullptr;
    double mDensity = DefaultDensity;
    std::wstring mErrorLog;
    std::shared_ptr<ImportStatusData> mStatus;
    const ScanImportData* mScan = nullptr;
    double mMinDistanceBetweenPoints = DefaultMinDistanceBetweenPoints;

    // Working state of one fill.
    std::unique_ptr<IntensityFilter> mIntensityFilter;
    std::wstring mNodeFilePrefix;
    std::uint64_t mLeafCount = 0;
    bool mNodeFileWriteFailed = false;
    // Set when the range image the scan is built from has tiles that cannot be read: the scan
    // fails as an invalid range image instead of converting with the points it lost.
    std::wstring mRangeImageDamage;
    bool mDepthLimitExceeded = false;
    // The merge of this run put the scan file under its final name.
    bool mOutputWritten = false;
    std::wstring mTempOutputPath; // this merge's own temporary scan file
};

extern template class PointCloudIndexer<BasicOctreeImportPoint>;
extern template class PointCloudIndexer<ExtendedOctreeImportPoint>;
extern template class PointCloudIndexer<StructuredOctreeImportPoint>;
extern template class PointCloudIndexer<UnifiedOctreeImportPoint>;

} // namespace Velmora::Oravex::ImportExport
