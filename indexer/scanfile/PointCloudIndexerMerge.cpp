#include <algorithm>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <tbb/parallel_for.h>
#include <tbb/task_group.h>

#include "indexer/PointCloudIndexer.h"
#include "indexer/TempFileRemovals.h"
#include "indexer/scanfile/OctreeLeafSaveData.h"
#include "indexer/scanfile/XVSWriter.h"
#include "platform/analytics/XVAnalytics.h"
#include "platform/devtools/XVTimer.h"
#include "platform/engine/OtherScanInfoStruct.h"
#include "platform/filesystem/XVFileSystem.h"
#include "platform/foundation/XVString.h"
#include "platform/foundation/XVUUID.h"

namespace Velmora::Oravex::ImportExport {

using Foundation::XVFileSystem;
using Foundation::XVString;

namespace {

constexpr std::uint32_t kFlagAlways = 0x01 | 0x02;
constexpr std::uint32_t kFlagNotTerrestrial = 0x08;
constexpr std::uint32_t kFlagStructured = 0x20;
constexpr std::uint32_t kFlagTerrestrial = 0x80;
constexpr std::uint32_t kFlagTimeStamps = 0x100;
// The merge's groups of leaves read ahead: at most this many bytes of node data (or one leaf)
// and this many leaves, so the two groups in flight stay a small, fixed amount of memory.
constexpr std::uint64_t MergeGroupBytes = std::uint64_t{16} << 20;
constexpr std::size_t MergeGroupLeaves = 256;

template <typename PointT>
OctreeLeafSaveData makeLeafSaveData(const OctreeIntermediateNode<PointT>& leaf)
{
    OctreeLeafSaveData record;
    record.cube = leaf.cube;
    record.bounds = leaf.bounds;
    record.levelCount = leaf.levelCount;
    record.pointCount = leaf.keptPointCount;
    record.nodeDataSize = leaf.nodeDataSize;
    for (std::uint32_t d = 0; d < UmbrellaLevelCount; ++d) {
        record.interiorNodeCounts[d] = leaf.interiorNodeCounts[d];
        record.leafNodeCounts[d] = leaf.leafNodeCounts[d];
    }
    record.reserved = 0;
    return record;
}

std::string formatMilliseconds(double value)
{
    char text[64];
    std::snprintf(text, sizeof(text), "%f", value);
    return text;
}

// True when path names something inside folder (lexically, after normalisation).
bool liesInside(const std::wstring& path, const std::wstring& folder)
{
    if (path.empty() || folder.empty())
        return false;
    namespace fs = std::filesystem;
    const fs::path file = fs::path(XVString(path).getString()).lexically_normal();
    const fs::path base = fs::path(XVString(folder).getString()).lexically_normal();
    const fs::path relative = file.lexically_relative(base);
    return !relative.empty() && *relative.begin() != ".." && relative != ".";
}

} // namespace

template <typename PointT>
void PointCloudIndexer<PointT>::updateOctreeFlags()
{
    mOctreeFlags |= kFlagAlways;
    if (!mStatus)
        return;
    mOctreeFlags |= mStatus->isTerrestrial ? kFlagTerrestrial : kFlagNotTerrestrial;
    if (mStatus->isStructured)
        mOctreeFlags |= kFlagStructured;
    if (mStatus->scanFormat.hasTimestamps())
        mOctreeFlags |= kFlagTimeStamps;
}

template <typename PointT>
void PointCloudIndexer<PointT>::setOctreeFileHead(Engine::OctreeFileHeader& header)
{
    const std::shared_ptr<ImportStatusData> status = mStatus;
    if (status) {
        const auto& s = *status;
        header.setTranslation({s.translation[0], s.translation[1], s.translation[2]});
        header.setRotation({s.rotation[0], s.rotation[1], s.rotation[2]});
        header.setScale({s.scale[0], s.scale[1], s.scale[2]});
        header.setOctreeOffset({s.octreeOffset[0], s.octreeOffset[1], s.octreeOffset[2]});
    }
    header.setOctreeFlags(mOctreeFlags);
    if (status) {
        header.setScanSourceType(status->scanSourceType);
        header.setPointCount(status->pointCount);
    }
    if (mRoot != nullptr) {
        header.setRootBounds(mRoot->bounds);
        header.setRootCube(mRoot->cube);
    }
    if (status) {
        header.setHasColor(status->scanFormat.hasColor());
        header.setHasNormals(status->scanFormat.hasNormals());
        header.setHasIntensity(status->scanFormat.hasIntensity());
    }
    const std::string identifier = Foundation::XVUUID().toLegacyString().getString();
    if (identifier.size() == Engine::OctreeFileHeader::kIdentifierSize)
        header.setIdentifier(identifier);
    // Zero-filled, then as much of the name as fits in the 32-byte field (whole characters).
    header.setCoordinateSystem(status ? XVString(status->coordinateSystem).getString() : std::string());
    header.setBlockCount(4);
}

template <typename PointT>
void PointCloudIndexer<PointT>::convertLeafNodeToLeafSaveData(std::vector<OctreeLeafSaveData>& records)
{
    for (const auto& chunk : mLeafList) {
        for (Node* leaf : chunk) {
            leaf->leafRecordIndex = static_cast<std::uint32_t>(records.size());
            records.push_back(makeLeafSaveData(*leaf));
        }
    }
}

template <typename PointT>
std::int64_t PointCloudIndexer<PointT>::linearizeUmbrellaOctree()
{
    for (auto& level : mLevelLists)
        level.clear();
    if (mRoot == nullptr)
        return 0;
    mLevelLists[0].push_back(mRoot);
    std::vector<Node*> gathered;
    for (std::uint32_t d = 0; d + 1 < UmbrellaLevelCount; ++d) {
        gathered.clear();
        for (Node* node : mLevelLists[d]) {
            if (node->isLeaf)
                continue;
            node->firstChildIndex = static_cast<std::int32_t>(gathered.size());
            for (int i = 0; i < 8; ++i) {
                if (node->children[i] != nullptr) {
                    node->childMask = static_cast<std::uint16_t>(node->childMask | (1u << i));
                    gathered.push_back(node->children[i]);
                }
            }
        }
        if (!gathered.empty())
            mLevelLists[d + 1] = gathered;
    }
    std::int64_t total = 0;
    for (const auto& level : mLevelLists)
        total += static_cast<std::int64_t>(level.size());
    return total;
}

template <typename PointT>
bool PointCloudIndexer<PointT>::mergeNodeData(XVSWriter<PointT>& writer, bool* classesSeen)
{
    using Writer = XVSWriter<PointT>;
    const std::uint64_t total = getUmbrellaLeafCount();
    writer.beginNodeDataBlock();
    const bool mark = !(mStatus && mStatus->isTerrestrial);
    const std::wstring tempFolder = getTempFolder();
    std::vector<const Node*> leaves;
    leaves.reserve(static_cast<std::size_t>(total));
    for (const auto& chunk : mLeafList)
        leaves.insert(leaves.end(), chunk.begin(), chunk.end());
    if (leaves.empty())
        return true;

    // The leaves go in groups of a bounded size: while this thread appends one group's node
    // data in leaf order through one open handle, the workers read the next group's files into
    // one buffer, and the files of appended leaves are removed on the workers, a few at a time.
    // What is appended, and when the merge stops (a missing or short file, a failed write, a
    // cancel), is as leaf by leaf.
    std::vector<std::uint64_t> sizes(leaves.size(), 0);
    for (std::size_t i = 0; i < leaves.size(); ++i) {
        std::uint64_t nodeBytes = 0;
        std::uint64_t leafBytes = 0;
        if (Writer::nodeDataBytes(makeLeafSaveData(*leaves[i]), nodeBytes, leafBytes))
            sizes[i] = nodeBytes + leafBytes;
    }
    struct Slot {
        typename Writer::NodeDataPiece piece;
        bool read = false;
        bool classes[256] = {};
        std::exception_ptr failure;
    };
    struct Group {
        std::size_t first = 0;
        std::size_t last = 0;
        std::vector<Slot> slots;
        std::unique_ptr<std::uint8_t[]> bytes;
        std::uint64_t capacity = 0;
    };
    // Lays out the group from first on (one leaf at least) and makes room for it; the buffer
    // is not value-initialised, as every byte is read from a file before it is used.
    const auto planGroup = [&](Group& group, std::size_t first) {
        std::uint64_t bytes = 0;
        std::size_t last = first;
        while (last < leaves.size() && last - first < MergeGroupLeaves &&
               (last == first || bytes + sizes[last] <= MergeGroupBytes)) {
            bytes += sizes[last];
            ++last;
        }
        group.first = first;
        group.last = last;
        if (group.slots.size() < last - first)
            group.slots.resize(last - first);
        // A leaf larger than a group is only given room when its file holds what its counts
        // describe (else its read fails for want of room, as for a short file).
        const bool oversized = bytes > MergeGroupBytes;
        if (group.capacity < bytes &&
            (!oversized || XVFileSystem::fileSize(Writer::nodeDataPath(*leaves[first], tempFolder)) >=
                               static_cast<std::int64_t>(bytes))) {
            group.bytes.reset();
            group.capacity = 0;
            group.bytes.reset(new std::uint8_t[static_cast<std::size_t>(bytes)]);
            group.capacity = bytes;
        }
    };
    const auto readGroup = [&](Group& group) {
        std::uint64_t offset = 0;
        std::vector<std::uint64_t> offsets(group.last - group.first);
        for (std::size_t i = group.first; i < group.last; ++i) {
            offsets[i - group.first] = offset;
            offset += sizes[i];
        }
        tbb::parallel_for(group.first, group.last, [&](std::size_t i) {
            Slot& slot = group.slots[i - group.first];
            slot.failure = nullptr;
            try {
                const std::uint64_t at = offsets[i - group.first];
                slot.read = Writer::readNodeDataFile(makeLeafSaveData(*leaves[i]), leaves[i]->nodeFileName, tempFolder,
                                                     group.bytes.get() + at, group.capacity - at, slot.piece);
                if (slot.read && mark) {
                    std::fill(std::begin(slot.classes), std::end(slot.classes), false);
                    Writer::markClasses(slot.piece, slot.classes);
                }
            } catch (...) {
                slot.read = false;
                slot.failure = std::current_exception();
            }
        });
    };
    Group groups[2];
    // The workers' share ends before this function does, whichever way it ends.
    // Appended leaf files go a few per task, side by side with each other and with the appends
    // that follow, instead of all after a group.
    TempFileRemovals appended;
    struct Workers {
        tbb::task_group ahead;
        ~Workers() { ahead.wait(); }
    } workers;
    struct Output {
        Writer& writer;
        ~Output() { writer.closeNodeDataOutput(); }
    } output{writer};
    if (!writer.openNodeDataOutput())
        return false;

    int current = 0;
    planGroup(groups[current], 0);
    readGroup(groups[current]);
    for (;;) {
        Group& group = groups[current];
        Group& next = groups[1 - current];
        const bool more = group.last < leaves.size();
        if (more) {
            planGroup(next, group.last);
            workers.ahead.run([&readGroup, &next] { readGroup(next); });
        }
        bool stopped = false;
        for (std::size_t i = group.first; i < group.last && !stopped; ++i) {
            Slot& slot = group.slots[i - group.first];
            if (slot.failure) {
                appended.flush();
                workers.ahead.wait();
                std::rethrow_exception(slot.failure);
            }
            if (!slot.read || !writer.appendNodeDataPiece(slot.piece, nullptr, false)) {
                stopped = true;
                break;
            }
            if (mark && classesSeen != nullptr)
                for (int c = 0; c < 256; ++c)
                    classesSeen[c] = classesSeen[c] || slot.classes[c];
            appended.add(slot.piece.path);
            if (mProgressUpdater != nullptr && total > 0)
                mProgressUpdater->incrementStageProgress(1.0 / static_cast<double>(total));
            if (isCancelled())
                stopped = true;
        }
        appended.flush();
        workers.ahead.wait();
        if (stopped)
            return false;
        if (!more)
            break;
        current = 1 - current;
    }
    return writer.closeNodeDataOutput();
}

template <typename PointT>
bool PointCloudIndexer<PointT>::mergeSegmentFiles(XVSWriter<PointT>& writer)
{
    // The segment blocks are optional: when their sources are missing or unreadable they are
    // left out and the scan file is written without them. Only a failed write of the scan file
    // is a failure (false).
    const std::shared_ptr<ImportStatusData> status = mStatus;
    const std::shared_ptr<Data::XVRangeImageStatus> rangeImage = status ? status->rangeImageStatus : nullptr;
    if (!rangeImage || rangeImage->status != Foundation::StatusSuccess)
        return true;
    if (rangeImage->segmentInfoPath.empty())
        return true;
    const std::wstring tempFolder = getTempFolder();
    // Block 7 pairs the i-th id with the i-th kept point, so it is written whole or not at all:
    // every leaf's ids must be there before anything is written.
    for (const auto& chunk : mLeafList)
        for (const Node* leaf : chunk)
            if (!writer.hasSegmentIdFile(makeLeafSaveData(*leaf), leaf->nodeFileName, tempFolder))
                return true;

    const std::size_t firstEntry = writer.getDirectory().size();
    bool unreadable = false;
    if (!writer.writeSegmentInfoFile(rangeImage->segmentInfoPath, &unreadable))
        return unreadable;
    if (!writer.beginSegmentIdBlock(rangeImage->segmentCount))
        return false;
    const std::uint64_t total = getUmbrellaLeafCount();
    for (const auto& chunk : mLeafList) {
        for (Node* leaf : chunk) {
            if (!writer.appendSegmentIdFile(makeLeafSaveData(*leaf), leaf->nodeFileName, tempFolder, &unreadable)) {
                // A leaf file that went missing after the check: both segment blocks go again.
                return unreadable && writer.discardBlocksFrom(firstEntry);
            }
            if (mProgressUpdater != nullptr && total > 0)
                mProgressUpdater->incrementStageProgress(1.0 / static_cast<double>(total));
        }
    }
    return true;
}

template <typename PointT>
bool PointCloudIndexer<PointT>::mergeTimeStampData(XVSWriter<PointT>& writer)
{
    // The block's leading value is a 32-bit field of the format: the points that entered the
    // leaves, saturated rather than wrapped for scans above its range.
    std::uint64_t entered = 0;
    for (const auto& chunk : mLeafList)
        for (const Node* leaf : chunk)
            entered += leaf->pointCount;
    const std::uint32_t value = entered > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<std::uint32_t>(entered);
    if (!writer.beginTimeStampBlock(value))
        return false;
    const std::uint64_t total = getUmbrellaLeafCount();
    const std::wstring tempFolder = getTempFolder();
    for (const auto& chunk : mLeafList) {
        for (Node* leaf : chunk) {
            if (!writer.appendTimeStampFile(makeLeafSaveData(*leaf), leaf->nodeFileName, tempFolder))
                return false;
            if (mProgressUpdater != nullptr && total > 0)
                mProgressUpdater->incrementStageProgress(1.0 / static_cast<double>(total));
        }
    }
    return true;
}

template <typename PointT>
bool PointCloudIndexer<PointT>::mergeIntermediateFiles(std::wstring& /*errorLog*/)
{
    const auto enterStage = [this](IMPORT_STAGE stage) {
        if (mProgressUpdater != nullptr)
            mProgressUpdater->setCurrentStage(stage);
    };

    updateOctreeFlags();
    // The merge writes a file of its own; the rename into the output name is the only step
    // another run can meet. Whatever ends the merge early takes that file away again.
    XVString ownTemp;
    if (!XVFileSystem::createUniqueFile(XVString(getOutputFolder()), XVString(getNodeName()),
                                        XVString(TempScanFileExtension), ownTemp))
        return false;
    mTempOutputPath = ownTemp.getWString();
    struct TempFileGuard {
        std::wstring path;
        bool renamed = false;
        ~TempFileGuard()
        {
            if (!renamed)
                XVFileSystem::removeRegularFile(XVString(path));
        }
    } guard{mTempOutputPath};
    XVSWriter<PointT> writer(getTempOutputFileName());
    {
        Engine::OctreeFileHeader header;
        setOctreeFileHead(header);
        if (!writer.writeHeader(header))
            return false;
    }
    Foundation::XVTimer timer;
    timer.start();

    std::vector<OctreeLeafSaveData> records;
    convertLeafNodeToLeafSaveData(records);
    if (!writer.writeLeafSaveData(records))
        return false;

    enterStage(IMPORT_STAGE_WRITE_UMBRELLA_OCTREE);
    // Every node of the tree must be in the level lists, or block 3 would not describe it.
    std::int64_t treeNodes = 0;
    if (mRoot != nullptr) {
        std::vector<const Node*> pending{mRoot};
        while (!pending.empty()) {
            const Node* node = pending.back();
            pending.pop_back();
            ++treeNodes;
            for (const Node* child : node->children)
                if (child != nullptr)
                    pending.push_back(child);
        }
    }
    if (linearizeUmbrellaOctree() != treeNodes)
        return false;
    if (!writer.writeUmbrellaOctree(mLevelLists))
        return false;

    bool classesSeen[256] = {};
    enterStage(IMPORT_STAGE_MERGE_NODE_DATA);
    if (!mergeNodeData(writer, classesSeen))
        return false;

    enterStage(IMPORT_STAGE_MERGE_SEGMENTS);
    if (!mergeSegmentFiles(writer))
        return false;

    enterStage(IMPORT_STAGE_APPEND_RANGE_IMAGE);
    const std::shared_ptr<ImportStatusData> status = mStatus;
    const std::shared_ptr<Data::XVRangeImageStatus> rangeImage = status ? status->rangeImageStatus : nullptr;
    if (rangeImage && !rangeImage->statusFilePath.empty() && XVFileSystem::exists(rangeImage->statusFilePath) &&
        !writer.appendFile(rangeImage->statusFilePath, XVSBlockRangeImageStatus))
        return false;

    enterStage(IMPORT_STAGE_APPEND_PANORAMA);
    if (status && !status->panoramaTempPath.empty() && XVFileSystem::exists(status->panoramaTempPath) &&
        !writer.appendFile(status->panoramaTempPath, XVSBlockPanorama))
        return false;

    if (status && status->scanFormat.hasTimestamps() && !mergeTimeStampData(writer))
        return false;

    Engine::OtherScanInfoStruct info;
    if (status) {
        info.notTerrestrial = !status->isTerrestrial;
        info.normalizeIntensity = status->normalizeIntensity;
        info.maxIntensity = status->maxIntensity;
        info.minIntensity = status->minIntensity;
        info.gridWidth = static_cast<std::uint32_t>(status->gridWidth);
        info.gridHeight = static_cast<std::uint32_t>(status->gridHeight);
        info.azimuthMax = status->azimuthMax;
        info.azimuthMin = status->azimuthMin;
        info.elevationMax = status->elevationMax;
        info.elevationMin = status->elevationMin;
    }
    for (int c = 0; c < 256; ++c)
        info.classesSeen[c] = classesSeen[c];
    if (!writer.writeOtherScanInfo(info))
        return false;

    if (!writer.close())
        return false;
    if (!XVFileSystem::rename(getTempOutputFileName(), getOutputFileName()))
        return false;
    guard.renamed = true;
    timer.stop();

    Foundation::XVAnalyticsProperties properties;
    properties[XVString("pointCloudProvider")] = XVString(std::to_wstring(status ? status->scanSourceType : 0));
    properties[XVString("timeTaken")] = XVString(formatMilliseconds(timer.getElapsedTimeInMilliSec()));
    properties[XVString("waypointName")] = XVString("mergeIntermediateFiles");
    Foundation::getAnalyticsInstance()->waypoint(XVString(IndexerAnalyticsCategory), XVString(IndexerAnalyticsKind),
                                                 XVString(), properties, Foundation::XVAnalyticsProperties());

    if (rangeImage) {
        // The pano manager's segment file is removed only when it is one of this scan's own
        // files; a path elsewhere is not this conversion's to delete.
        const std::wstring segmentFile = rangeImage->panoManager.getSegmentInfoPath();
        if (status && (liesInside(segmentFile, status->tempFolder) || liesInside(segmentFile, status->outputFolder)))
            XVFileSystem::remove(segmentFile);
        if (!rangeImage->statusFilePath.empty())
            XVFileSystem::remove(rangeImage->statusFilePath);
    }
    if (status && !status->panoramaTempPath.empty())
        XVFileSystem::remove(status->panoramaTempPath);
    return true;
}

#define XV_INSTANTIATE_MERGE(PointT)                                                                          \
    template void PointCloudIndexer<PointT>::updateOctreeFlags();                                             \
    template void PointCloudIndexer<PointT>::setOctreeFileHead(Engine::OctreeFileHeader&);                    \
    template void PointCloudIndexer<PointT>::convertLeafNodeToLeafSaveData(std::vector<OctreeLeafSaveData>&); \
    template std::int64_t PointCloudIndexer<PointT>::linearizeUmbrellaOctree();                               \
    template bool PointCloudIndexer<PointT>::mergeNodeData(XVSWriter<PointT>&, bool*);                        \
    template bool PointCloudIndexer<PointT>::mergeSegmentFiles(XVSWriter<PointT>&);                           \
    template bool PointCloudIndexer<PointT>::mergeTimeStampData(XVSWriter<PointT>&);                          \
    template bool PointCloudIndexer<PointT>::mergeIntermediateFiles(std::wstring&)

XV_INSTANTIATE_MERGE(BasicOctreeImportPoint);
XV_INSTANTIATE_MERGE(ExtendedOctreeImportPoint);
XV_INSTANTIATE_MERGE(StructuredOctreeImportPoint);
XV_INSTANTIATE_MERGE(UnifiedOctreeImportPoint);

#undef XV_INSTANTIATE_MERGE

} // namespace Velmora::Oravex::ImportExport
