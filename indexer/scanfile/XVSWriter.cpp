/*
 * Blocks are appended to the file at mPath one at a time, while a matching list of directory
 * entries grows in memory and goes into the header at the end. An entry's offset is simply the
 * file's size at the moment the entry is made, so the header has to be on disk first and a block's
 * entry has to be made before its bytes. Node data, segment ids and time stamps arrive leaf by
 * leaf: a begin call remembers the entry's index, and later appends raise that entry's length.
 * Such a block stays contiguous only if no other block is started before its last append. The
 * counts in a leaf's OctreeLeafSaveData record, not the size of its temporary file, decide how
 * many bytes are copied.
 */
#include "indexer/scanfile/XVSWriter.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "scanrecords/points/ImportPoints.h"
#include "indexer/voxel/VoxelOctreeCreator.h"
#include "platform/filesystem/XVFileSystem.h"

namespace Velmora::Oravex::ImportExport {

using Foundation::XVFileSystem;
using Mode = IndexerBinaryFile::Mode;

namespace {

// No separator is put between folder and name, so tempFolder has to end with one. A leaf's node,
// segment id and time stamp files share the basename of nodeFileName and differ in the extension
// alone.
std::wstring leafFilePath(const std::wstring& tempFolder, const std::wstring& nodeFileName, const wchar_t* extension)
{
    return tempFolder + XVFileSystem::basename(nodeFileName).getWString() + extension;
}

// The file's size when it is a readable regular size, else -1.
std::int64_t sizeOf(const std::wstring& path) { return XVFileSystem::fileSize(path); }

// Copies the value as it lies in memory, so T must be a plain type without padding or pointers,
// and the byte order on disk is that of the machine.
template <typename T>
void appendValue(std::vector<std::uint8_t>& out, const T& value)
{
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&value);
    out.insert(out.end(), bytes, bytes + sizeof(T));
}

// The length field comes from sizeof(T), so the type of the argument fixes the format: a
// std::uint8_t flag takes 4 + 4 + 1 = 9 bytes, while passing an int instead would make it 12.
template <typename T>
void appendItem(std::vector<std::uint8_t>& out, std::uint32_t tag, const T& value)
{
    appendValue(out, tag);
    appendValue(out, static_cast<std::uint32_t>(sizeof(T)));
    appendValue(out, value);
}

} // namespace

// A size that cannot be read (-1) becomes 0, because offsets are unsigned.
template <typename PointT>
std::uint64_t XVSWriter<PointT>::currentFileSize() const
{
    const std::int64_t size = sizeOf(mPath);
    return size < 0 ? 0 : static_cast<std::uint64_t>(size);
}

// Must run before the block's first byte is written, since the offset is the present end of the
// file. With a file of 1000 bytes and a block of 56, this entry gets offset 1000 and the next one
// 1056. For blocks that grow leaf by leaf the length given here is just a starting value. A full
// directory is refused without any change.
template <typename PointT>
bool XVSWriter<PointT>::addEntry(std::uint32_t kind, std::uint64_t length)
{
    if (mDirectory.size() >= Engine::OctreeFileHeader::kMaxBlocks)
        return false;
    XVSBlockEntry entry;
    entry.kind = kind;
    entry.offset = currentFileSize();
    entry.length = length;
    mDirectory.push_back(entry);
    return true;
}

// Truncating drops whatever the file held, so this has to come before the first block. The block
// count and directory written here are overwritten later by close.
template <typename PointT>
bool XVSWriter<PointT>::writeHeader(const Engine::OctreeFileHeader& header)
{
    IndexerBinaryFile file;
    if (!file.open(mPath, Mode::Truncate))
        return false;
    file.write(header.data(), header.size());
    return file.close();
}

// The block is 8 bytes longer than its records because of the leading count. The writes are not
// checked one by one; the result of close stands for them, as in the other methods here that open
// a file just for one append.
template <typename PointT>
bool XVSWriter<PointT>::writeLeafSaveData(const std::vector<OctreeLeafSaveData>& records)
{
    const std::uint64_t n = records.size();
    if (!addEntry(XVSBlockLeafSaveData, sizeof(OctreeLeafSaveData) * n + sizeof(std::uint64_t)))
        return false;
    IndexerBinaryFile file;
    if (!file.open(mPath, Mode::Append))
        return false;
    file.write(&n, sizeof(n));
    file.write(records.data(), sizeof(OctreeLeafSaveData) * n);
    return file.close();
}

// Of the two links one is meaningful per node: a leaf keeps its record index and gets child index
// -1, an interior node keeps its child index and gets 0xFFFFFFFF. The unused link is overwritten
// whatever the node holds, so stale values do not reach the file.
template <typename PointT>
XVSUmbrellaNodeRecord XVSWriter<PointT>::makeUmbrellaNodeRecord(const Node& node)
{
    XVSUmbrellaNodeRecord record;
    record.color[0] = node.color.x;
    record.color[1] = node.color.y;
    record.color[2] = node.color.z;
    record.color[3] = node.color.w;
    record.normalIndex = node.normalIndex;
    record.childMask = node.childMask;
    record.cube = node.cube;
    record.classWord = node.classWord;
    record.leafRecordIndex = node.isLeaf ? node.leafRecordIndex : 0xFFFFFFFFu;
    record.firstChildIndex = node.isLeaf ? -1 : node.firstChildIndex;
    record.reserved = 0;
    return record;
}

// The records form one flat list that can be split by depth only through the counts, so they must
// be sorted by depth and the counts must add up to records.size(); neither is checked here. Ten
// nodes give a length of 128 + 10 * 72 = 848 bytes.
template <typename PointT>
bool XVSWriter<PointT>::writeUmbrellaOctreeBlock(const std::uint32_t (&counts)[XVSUmbrellaDepthCount],
                                                 const std::vector<XVSUmbrellaNodeRecord>& records)
{
    const std::uint64_t length = sizeof(counts) + sizeof(XVSUmbrellaNodeRecord) * std::uint64_t(records.size());
    if (!addEntry(XVSBlockUmbrellaOctree, length))
        return false;
    IndexerBinaryFile file;
    if (!file.open(mPath, Mode::Append))
        return false;
    file.write(counts, sizeof(counts));
    file.write(records.data(), sizeof(XVSUmbrellaNodeRecord) * std::uint64_t(records.size()));
    return file.close();
}

// Starts with length 0, which each append raises. Nothing is returned: if the directory is full,
// the flag stays false and the failure shows when the first append is refused. The index stored in
// that case is not used, because the appends test the flag first.
template <typename PointT>
void XVSWriter<PointT>::beginNodeDataBlock()
{
    mHasNodeDataBlock = addEntry(XVSBlockNodeData, 0);
    mNodeDataBlock = mDirectory.size() - 1;
}

// Writes one leaf's records, nodes before leaves, the same layout that readNodeDataFile expects in
// a temporary file. The entry's length is raised before the write, so after a failure it may cover
// bytes that are not in the file.
template <typename PointT>
bool XVSWriter<PointT>::appendNodeData(const std::vector<Engine::VoxelInteriorNode>& nodeRecords,
                                       const std::vector<Engine::VoxelLeafNode>& leafRecords, bool* classesSeen,
                                       bool mark)
{
    if (!mHasNodeDataBlock)
        return false;
    const std::uint64_t nodeBytes = sizeof(Engine::VoxelInteriorNode) * std::uint64_t(nodeRecords.size());
    const std::uint64_t leafBytes = sizeof(Engine::VoxelLeafNode) * std::uint64_t(leafRecords.size());
    mDirectory[mNodeDataBlock].length += nodeBytes + leafBytes;
    IndexerBinaryFile file;
    if (!file.open(mPath, Mode::Append))
        return false;
    file.write(nodeRecords.data(), nodeBytes);
    file.write(leafRecords.data(), leafBytes);
    if (!file.close())
        return false;
    // Classes are flagged only once the bytes have been written. The classification is used
    // directly as an index, hence the 256 entries.
    if (mark && classesSeen != nullptr)
        for (const Engine::VoxelLeafNode& leaf : leafRecords)
            classesSeen[leaf.getLidarClassification()] = true;
    return true;
}

// Interior and leaf nodes of the voxel levels both take a VoxelInteriorNode record, while
// VoxelLeafNode records are counted per point. With two levels of 1 and 3 interior nodes, 0 and 4
// leaf nodes, and 20 points, the result is 8 node records and 20 leaf records. Both outputs are 0
// when the record is refused.
template <typename PointT>
bool XVSWriter<PointT>::nodeDataBytes(const OctreeLeafSaveData& record, std::uint64_t& nodeBytes,
                                      std::uint64_t& leafBytes)
{
    nodeBytes = 0;
    leafBytes = 0;
    // Has to precede the loop, because levelCount bounds the index into the per-level counts.
    if (record.levelCount > XVSUmbrellaDepthCount)
        return false;
    std::uint64_t nodeCount = 0;
    for (std::uint32_t d = 0; d < record.levelCount; ++d)
        nodeCount += std::uint64_t(record.interiorNodeCounts[d]) + record.leafNodeCounts[d];
    nodeBytes = sizeof(Engine::VoxelInteriorNode) * nodeCount;
    leafBytes = sizeof(Engine::VoxelLeafNode) * std::uint64_t(record.pointCount);
    return true;
}

template <typename PointT>
std::wstring XVSWriter<PointT>::nodeDataPath(const Node& leaf, const std::wstring& tempFolder)
{
    return leafFilePath(tempFolder, leaf.nodeFileName, VoxelNodeFileExtension);
}

// The piece points into the caller's buffer and does not own it, so the buffer must stay alive and
// unchanged until the piece has been appended. A file longer than the counts describe is accepted
// and its tail ignored.
template <typename PointT>
bool XVSWriter<PointT>::readNodeDataFile(const OctreeLeafSaveData& record, const std::wstring& nodeFileName,
                                         const std::wstring& tempFolder, std::uint8_t* buffer, std::uint64_t capacity,
                                         NodeDataPiece& piece)
{
    piece.path = leafFilePath(tempFolder, nodeFileName, VoxelNodeFileExtension);
    piece.bytes = buffer;
    piece.nodeBytes = 0;
    piece.leafBytes = 0;
    std::uint64_t nodeBytes = 0;
    std::uint64_t leafBytes = 0;
    if (!nodeDataBytes(record, nodeBytes, leafBytes) || capacity < nodeBytes + leafBytes)
        return false;
    // The counts size the read; the file must hold what they describe.
    const std::int64_t size = sizeOf(piece.path);
    if (size < 0 || static_cast<std::uint64_t>(size) < nodeBytes + leafBytes)
        return false;
    IndexerBinaryFile file;
    if (!file.open(piece.path, Mode::Read))
        return false;
    file.read(buffer, nodeBytes + leafBytes);
    if (!file.close())
        return false;
    // Set only after a successful read, so a piece from a failed call has zero lengths and
    // describes no data, although its path is filled in.
    piece.nodeBytes = nodeBytes;
    piece.leafBytes = leafBytes;
    return true;
}

// Nodes and leaves lie next to each other in the buffer in file order, so one write covers both.
// Removing piece.path afterwards is up to the caller.
template <typename PointT>
bool XVSWriter<PointT>::appendNodeDataPiece(const NodeDataPiece& piece, bool* classesSeen, bool mark)
{
    if (!mHasNodeDataBlock)
        return false;
    mDirectory[mNodeDataBlock].length += piece.nodeBytes + piece.leafBytes;
    // With the kept handle the write itself is checked, since its close comes much later; the
    // short-lived handle in the other branch is judged by its close.
    if (mNodeDataOutput.isOpen()) {
        if (!mNodeDataOutput.write(piece.bytes, piece.nodeBytes + piece.leafBytes))
            return false;
    } else {
        IndexerBinaryFile file;
        if (!file.open(mPath, Mode::Append))
            return false;
        file.write(piece.bytes, piece.nodeBytes + piece.leafBytes);
        if (!file.close())
            return false;
    }
    if (mark && classesSeen != nullptr)
        markClasses(piece, classesSeen);
    return true;
}

// Neither pointer is tested for null here; appendNodeDataPiece tests classesSeen before it calls.
template <typename PointT>
void XVSWriter<PointT>::markClasses(const NodeDataPiece& piece, bool* classesSeen)
{
    const std::uint8_t* leaves = piece.bytes + piece.nodeBytes;
    // The end of the record is compared, not its start, so an incomplete record at the tail is not
    // read. If records were 8 bytes and leafBytes 20, those at 0 and 8 would be used and the loop
    // would stop at 16.
    for (std::uint64_t at = 0; at + sizeof(Engine::VoxelLeafNode) <= piece.leafBytes;
         at += sizeof(Engine::VoxelLeafNode)) {
        Engine::VoxelLeafNode leaf;
        // Copied out rather than read through a cast pointer, because the position in a byte
        // buffer need not be aligned for VoxelLeafNode.
        std::memcpy(static_cast<void*>(&leaf), leaves + at, sizeof(leaf));
        classesSeen[leaf.getLidarClassification()] = true;
    }
}

// Calling it again while the handle is open changes nothing. The handle serves
// appendNodeDataPiece, and through it appendNodeDataFile; appendNodeData still opens the file by
// itself.
template <typename PointT>
bool XVSWriter<PointT>::openNodeDataOutput()
{
    if (mNodeDataOutput.isOpen())
        return true;
    if (!mNodeDataOutput.open(mPath, Mode::Append))
        return false;
    mNodeDataOutput.setUnbuffered();
    return !mNodeDataOutput.hasFailed();
}

// May be called whether or not the handle was opened. It belongs before the next block is begun,
// because that block's offset is read from the file's size.
template <typename PointT>
bool XVSWriter<PointT>::closeNodeDataOutput()
{
    if (!mNodeDataOutput.isOpen())
        return true;
    return mNodeDataOutput.close();
}

// Reads, appends and then removes, in that order, so a failure at any step before the removal
// leaves the leaf's file in place. The result of the removal is not looked at: a leftover
// temporary file does not fail the scan.
template <typename PointT>
bool XVSWriter<PointT>::appendNodeDataFile(const OctreeLeafSaveData& record, const std::wstring& nodeFileName,
                                           bool* classesSeen, bool mark, const std::wstring& tempFolder)
{
    std::uint64_t nodeBytes = 0;
    std::uint64_t leafBytes = 0;
    if (!nodeDataBytes(record, nodeBytes, leafBytes))
        return false;
    // The counts size the buffer only once the file is known to hold them.
    const std::int64_t size = sizeOf(leafFilePath(tempFolder, nodeFileName, VoxelNodeFileExtension));
    if (size < 0 || static_cast<std::uint64_t>(size) < nodeBytes + leafBytes)
        return false;
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(nodeBytes + leafBytes));
    NodeDataPiece piece;
    if (!readNodeDataFile(record, nodeFileName, tempFolder, buffer.data(), buffer.size(), piece))
        return false;
    if (!appendNodeDataPiece(piece, classesSeen, mark))
        return false;
    XVFileSystem::remove(piece.path);
    return true;
}

// An empty source is valid and gives a block with a count of 0. A source of 240 bytes holds three
// records, one of 250 is refused.
template <typename PointT>
bool XVSWriter<PointT>::writeSegmentInfoFile(const std::wstring& path, bool* unreadableSource)
{
    const auto unreadable = [unreadableSource] {
        if (unreadableSource != nullptr)
            *unreadableSource = true;
        return false;
    };
    if (unreadableSource != nullptr)
        *unreadableSource = false;
    IndexerBinaryFile file;
    if (!file.open(path, Mode::Read))
        return unreadable();
    const std::int64_t size = sizeOf(path);
    if (size < 0 || size % static_cast<std::int64_t>(XVSSegmentRecordSize) != 0)
        return unreadable();
    std::vector<std::uint8_t> records(static_cast<std::size_t>(size));
    // The source is read completely and closed before the block is started, so an unreadable one
    // leaves file and directory as they were. Closing it also matters for the removal below, as
    // some platforms do not delete an open file.
    if (!file.read(records.data(), records.size()) || !file.close())
        return unreadable();
    if (!writeSegmentInfoBlock(records))
        return false;
    XVFileSystem::remove(path);
    return true;
}

// The count is stored in 32 bits, so a larger number of records is refused instead of being cut
// off. For 240 bytes of records n is 3 and the block is 3 * 80 + 4 = 244 bytes long.
template <typename PointT>
bool XVSWriter<PointT>::writeSegmentInfoBlock(const std::vector<std::uint8_t>& records)
{
    if (records.size() % XVSSegmentRecordSize != 0)
        return false;
    const std::uint64_t n = records.size() / XVSSegmentRecordSize;
    if (n > 0xFFFFFFFFull)
        return false;
    if (!addEntry(XVSBlockSegmentInfo, XVSSegmentRecordSize * n + 4))
        return false;
    IndexerBinaryFile file;
    if (!file.open(mPath, Mode::Append))
        return false;
    const std::uint32_t count = static_cast<std::uint32_t>(n);
    file.write(&count, sizeof(count));
    file.write(records.data(), records.size());
    return file.close();
}

// The length starts at 4 for the count written below, so appends add just the ids. The flag is set
// before that write; if the write fails, discardBlocksFrom clears the flag together with the
// entry.
template <typename PointT>
bool XVSWriter<PointT>::beginSegmentIdBlock(std::uint32_t segmentCount)
{
    if (!addEntry(XVSBlockSegmentIds, 4))
        return false;
    mSegmentIdBlock = mDirectory.size() - 1;
    mHasSegmentIdBlock = true;
    IndexerBinaryFile file;
    if (!file.open(mPath, Mode::Append))
        return false;
    file.write(&segmentCount, sizeof(segmentCount));
    return file.close();
}

// Shared by the segment id and time stamp blocks; blockPosition is the index of the open block's
// entry in mDirectory. The source needs at least the given number of bytes, and anything beyond
// them is ignored.
template <typename PointT>
bool XVSWriter<PointT>::appendLeafFile(const std::wstring& path, std::uint64_t bytes, std::uint64_t blockPosition,
                                       bool* unreadableSource)
{
    const auto unreadable = [unreadableSource] {
        if (unreadableSource != nullptr)
            *unreadableSource = true;
        return false;
    };
    if (unreadableSource != nullptr)
        *unreadableSource = false;
    const std::int64_t size = sizeOf(path);
    if (size < 0 || static_cast<std::uint64_t>(size) < bytes)
        return unreadable();
    std::vector<std::uint8_t> values(static_cast<std::size_t>(bytes));
    {
        IndexerBinaryFile source;
        if (!source.open(path, Mode::Read))
            return unreadable();
        source.read(values.data(), bytes);
        if (!source.close())
            return unreadable();
    }
    // From here on a failure is one of writing, not of the source: unreadableSource stays false
    // and the entry's length has already grown.
    mDirectory[blockPosition].length += bytes;
    IndexerBinaryFile file;
    if (!file.open(mPath, Mode::Append))
        return false;
    file.write(values.data(), bytes);
    if (!file.close())
        return false;
    XVFileSystem::remove(path);
    return true;
}

// Two bytes per kept point, so 1000 points need 2000 bytes. The ids of successive leaves are
// joined without a marker, which leaves the order of the calls and the point counts as the means
// to tell them apart. The flag is reset first, so a call without an open block does not look like
// an unreadable source.
template <typename PointT>
bool XVSWriter<PointT>::appendSegmentIdFile(const OctreeLeafSaveData& record, const std::wstring& nodeFileName,
                                            const std::wstring& tempFolder, bool* unreadableSource)
{
    if (unreadableSource != nullptr)
        *unreadableSource = false;
    if (!mHasSegmentIdBlock)
        return false;
    return appendLeafFile(leafFilePath(tempFolder, nodeFileName, VoxelSegmentFileExtension),
                          2 * std::uint64_t(record.pointCount), mSegmentIdBlock, unreadableSource);
}

// Applies the same size rule as appendLeafFile, so leaves can be tested before the block is begun.
// A leaf without points still needs its file to exist, as a missing one has size -1.
template <typename PointT>
bool XVSWriter<PointT>::hasSegmentIdFile(const OctreeLeafSaveData& record, const std::wstring& nodeFileName,
                                         const std::wstring& tempFolder) const
{
    const std::int64_t size = sizeOf(leafFilePath(tempFolder, nodeFileName, VoxelSegmentFileExtension));
    return size >= 0 && static_cast<std::uint64_t>(size) >= 2 * std::uint64_t(record.pointCount);
}

// Unlike the segment id block, the entry starts at 0 and gains the 4 bytes of the leading value
// once the file is open; the resulting length is counted the same way.
template <typename PointT>
bool XVSWriter<PointT>::beginTimeStampBlock(std::uint32_t value)
{
    if (!addEntry(XVSBlockTimeStamps, 0))
        return false;
    mTimeStampBlock = mDirectory.size() - 1;
    mHasTimeStampBlock = true;
    IndexerBinaryFile file;
    if (!file.open(mPath, Mode::Append))
        return false;
    mDirectory[mTimeStampBlock].length += 4;
    file.write(&value, sizeof(value));
    return file.close();
}

// Eight bytes per kept point, so 1000 points need 8000 bytes. With nullptr passed on, the caller
// cannot tell a bad source from a failed write.
template <typename PointT>
bool XVSWriter<PointT>::appendTimeStampFile(const OctreeLeafSaveData& record, const std::wstring& nodeFileName,
                                            const std::wstring& tempFolder)
{
    if (!mHasTimeStampBlock)
        return false;
    return appendLeafFile(leafFilePath(tempFolder, nodeFileName, VoxelTimeStampFileExtension),
                          8 * std::uint64_t(record.pointCount), mTimeStampBlock, nullptr);
}

// The pieces are joined without lengths or separators, so their content must carry its own
// structure. The total is summed first because the entry is made before the bytes are written. An
// empty list still makes an entry, of length 0.
template <typename PointT>
bool XVSWriter<PointT>::writeBlock(const std::vector<std::vector<std::uint8_t>>& pieces, std::uint32_t kind)
{
    std::uint64_t length = 0;
    for (const auto& piece : pieces)
        length += piece.size();
    if (!addEntry(kind, length))
        return false;
    IndexerBinaryFile file;
    if (!file.open(mPath, Mode::Append))
        return false;
    for (const auto& piece : pieces)
        file.write(piece.data(), piece.size());
    return file.close();
}

// The size test refuses both an empty file and a failed query (-1). The source is opened before
// the entry is added, so one that cannot be opened leaves the directory unchanged.
template <typename PointT>
bool XVSWriter<PointT>::appendFile(const std::wstring& path, std::uint32_t kind)
{
    // Streamed piece by piece, so a source of any size (64-bit) costs one piece of memory.
    const std::int64_t size = sizeOf(path);
    if (size < 1)
        return false;
    const std::uint64_t length = static_cast<std::uint64_t>(size);
    IndexerBinaryFile source;
    if (!source.open(path, Mode::Read))
        return false;
    if (!addEntry(kind, length))
        return false;
    IndexerBinaryFile file;
    if (!file.open(mPath, Mode::Append))
        return false;
    std::vector<std::uint8_t> piece(PieceSize);
    // The length was fixed at the start and matches the entry: 25000 bytes are copied as 10000,
    // 10000 and 5000. A source that has become shorter in the meantime fails the read instead of
    // leaving a block shorter than its entry says.
    for (std::uint64_t copied = 0; copied < length;) {
        const std::uint64_t bytes = std::min<std::uint64_t>(PieceSize, length - copied);
        if (!source.read(piece.data(), bytes) || !file.write(piece.data(), bytes))
            return false;
        copied += bytes;
    }
    if (!source.close() || !file.close())
        return false;
    XVFileSystem::remove(path);
    return true;
}

// The entry is added last, so a failed write leaves the directory as it was. That is why the limit
// on blocks is tested up front and addEntry is not used.
template <typename PointT>
bool XVSWriter<PointT>::writeOtherScanInfo(const Engine::OtherScanInfoStruct& info)
{
    if (mDirectory.size() >= Engine::OctreeFileHeader::kMaxBlocks)
        return false;
    std::vector<std::uint8_t> bytes;
    // Has to match the number of items appended below. The not-terrestrial flag is written in both
    // cases; the class table is the eleventh item.
    const std::uint32_t itemCount = info.notTerrestrial ? 11 : 10;
    appendValue(bytes, itemCount);
    appendItem(bytes, XVSTagNormalizeIntensity, static_cast<std::uint8_t>(info.normalizeIntensity ? 1 : 0));
    appendItem(bytes, XVSTagMaxIntensity, info.maxIntensity);
    appendItem(bytes, XVSTagMinIntensity, info.minIntensity);
    appendItem(bytes, XVSTagGridWidth, info.gridWidth);
    appendItem(bytes, XVSTagGridHeight, info.gridHeight);
    appendItem(bytes, XVSTagAzimuthMax, info.azimuthMax);
    appendItem(bytes, XVSTagAzimuthMin, info.azimuthMin);
    appendItem(bytes, XVSTagElevationMax, info.elevationMax);
    appendItem(bytes, XVSTagElevationMin, info.elevationMin);
    appendItem(bytes, XVSTagNotTerrestrial, static_cast<std::uint8_t>(info.notTerrestrial ? 1 : 0));
    // Adds 4 + 4 + 256 = 264 bytes, the difference between XVSOtherScanInfoLength (134) and
    // XVSOtherScanInfoLengthWithClasses (398).
    if (info.notTerrestrial) {
        std::uint8_t classes[256];
        for (int c = 0; c < 256; ++c)
            classes[c] = info.classesSeen[c] ? 1 : 0;
        appendValue(bytes, static_cast<std::uint32_t>(XVSTagClassesSeen));
        appendValue(bytes, static_cast<std::uint32_t>(sizeof(classes)));
        bytes.insert(bytes.end(), classes, classes + sizeof(classes));
    }

    // Taken before the write; afterwards the file's size would point at the block's end.
    const std::uint64_t offset = currentFileSize();
    IndexerBinaryFile file;
    if (!file.open(mPath, Mode::Append))
        return false;
    file.write(bytes.data(), bytes.size());
    if (!file.close())
        return false;
    XVSBlockEntry entry;
    entry.kind = XVSBlockOtherScanInfo;
    entry.offset = offset;
    entry.length = bytes.size();
    mDirectory.push_back(entry);
    return true;
}

// Cutting at one offset is enough because entries stand in append order, so what follows belongs
// to later entries. With blocks at 1000, 1500 and 1800, a firstEntry of 1 cuts the file to 1500
// bytes and keeps one entry. An index past the last entry is a success with nothing to do.
template <typename PointT>
bool XVSWriter<PointT>::discardBlocksFrom(std::size_t firstEntry)
{
    if (firstEntry >= mDirectory.size())
        return true;
    std::error_code error;
    std::filesystem::resize_file(std::filesystem::path(Foundation::XVString(mPath).getString()),
                                 mDirectory[firstEntry].offset, error);
    // The file is cut before the directory is shortened, so if the cut fails the entries still
    // describe what is on disk.
    if (error)
        return false;
    mDirectory.resize(firstEntry);
    // An open block that was discarded takes no more appends.
    mHasNodeDataBlock = mHasNodeDataBlock && mNodeDataBlock < firstEntry;
    mHasSegmentIdBlock = mHasSegmentIdBlock && mSegmentIdBlock < firstEntry;
    mHasTimeStampBlock = mHasTimeStampBlock && mTimeStampBlock < firstEntry;
    return true;
}

// Opens in Update mode so that the blocks already written stay in place. The handle kept for node
// data is not closed here; closeNodeDataOutput does that.
template <typename PointT>
bool XVSWriter<PointT>::close()
{
    if (mDirectory.size() > Engine::OctreeFileHeader::kMaxBlocks)
        return false;
    IndexerBinaryFile file;
    if (!file.open(mPath, Mode::Update))
        return false;
    const std::uint32_t count = static_cast<std::uint32_t>(mDirectory.size());
    // A single seek serves both writes, so the directory must follow the count directly in the
    // header. Nine entries of 24 bytes take 216 bytes after the count.
    file.seek(Engine::OctreeFileHeader::kBlockCountOffset);
    file.write(&count, sizeof(count));
    file.write(mDirectory.data(), sizeof(XVSBlockEntry) * std::uint64_t(mDirectory.size()));
    return file.close();
}

// The member templates are defined in this source file and the header declares these
// instantiations extern, so a further point type needs a line in both places or linking fails.
template class XVSWriter<BasicOctreeImportPoint>;
template class XVSWriter<ExtendedOctreeImportPoint>;
template class XVSWriter<StructuredOctreeImportPoint>;
template class XVSWriter<UnifiedOctreeImportPoint>;

} // namespace Velmora::Oravex::ImportExport
