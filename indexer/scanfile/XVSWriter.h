#pragma once
// Writes one scan file (".xvs"): writeHeader first, then the blocks in the merge's order, close
// last. Every operation opens the file, writes and closes it again, so nothing stays open
// between calls, except block 1's appends between openNodeDataOutput and closeNodeDataOutput,
// which share one unbuffered handle; the directory is kept in memory until close patches it
// into the header.
// Block operations add their directory entry before writing (writeOtherScanInfo after), so a
// failed block leaves its entry behind; such a file is never used, unless the blocks are
// discarded again (the optional segment blocks). Source files of a block are
// removed only after their bytes were appended. Used by the conversion worker thread alone.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "indexer/OctreeIntermediateNode.h"
#include "indexer/scanfile/IndexerBinaryFile.h"
#include "indexer/scanfile/OctreeLeafSaveData.h"
#include "indexer/scanfile/XVSBlock.h"
#include "platform/engine/OctreeFileHeader.h"
#include "platform/engine/OtherScanInfoStruct.h"
#include "platform/engine/VoxelInteriorNode.h"
#include "platform/engine/VoxelLeafNode.h"

namespace Velmora::Oravex::ImportExport {

template <typename PointT>
class XVSWriter {
public:
    using Node = OctreeIntermediateNode<PointT>;
    // Bytes of a piece when whole files are copied.
    static constexpr std::size_t PieceSize = XVSCopyPieceSize;

    explicit XVSWriter(const std::wstring& path) : mPath(path) {}

    // Creates (or empties) the file and writes the whole header.
    bool writeHeader(const Engine::OctreeFileHeader& header);
    bool writeLeafSaveData(const std::vector<OctreeLeafSaveData>& records);
    // Block 3 from the 32 level lists of umbrella nodes.
    template <typename Lists>
    bool writeUmbrellaOctree(const Lists& levels)
    {
        std::uint32_t counts[XVSUmbrellaDepthCount] = {};
        std::vector<XVSUmbrellaNodeRecord> records;
        for (std::uint32_t d = 0; d < XVSUmbrellaDepthCount; ++d) {
            counts[d] = static_cast<std::uint32_t>(levels[d].size());
            for (const Node* node : levels[d])
                records.push_back(makeUmbrellaNodeRecord(*node));
        }
        return writeUmbrellaOctreeBlock(counts, records);
    }
    bool writeUmbrellaOctreeBlock(const std::uint32_t (&counts)[XVSUmbrellaDepthCount],
                                  const std::vector<XVSUmbrellaNodeRecord>& records);
    static XVSUmbrellaNodeRecord makeUmbrellaNodeRecord(const Node& node);

    // Block 1, leaf by leaf. When mark is set, the lidar classes of the appended leaf records
    // are flagged in classesSeen (256 entries).
    void beginNodeDataBlock();
    bool appendNodeData(const std::vector<Engine::VoxelInteriorNode>& nodeRecords,
                        const std::vector<Engine::VoxelLeafNode>& leafRecords, bool* classesSeen, bool mark);
    // Appends the leaf's ".temp07" file in tempFolder, then removes it.
    bool appendNodeDataFile(const OctreeLeafSaveData& record, const std::wstring& nodeFileName, bool* classesSeen,
                            bool mark, const std::wstring& tempFolder);
    // A leaf's ".temp07" node data read into a caller's buffer: its node records, then its
    // leaf records.
    struct NodeDataPiece {
        const std::uint8_t* bytes = nullptr;
        std::uint64_t nodeBytes = 0;
        std::uint64_t leafBytes = 0;
        std::wstring path;
    };
    // Where a leaf's ".temp07" file lies in tempFolder.
    static std::wstring nodeDataPath(const Node& leaf, const std::wstring& tempFolder);
    // Reads the leaf's ".temp07" file in tempFolder into buffer (capacity bytes, at least what
    // nodeDataBytes gives), after checking that the file holds what the record's counts
    // describe. Touches no writer state, so it may run on another thread while the writer
    // appends.
    static bool readNodeDataFile(const OctreeLeafSaveData& record, const std::wstring& nodeFileName,
                                 const std::wstring& tempFolder, std::uint8_t* buffer, std::uint64_t capacity,
                                 NodeDataPiece& piece);
    // Appends a piece read by readNodeDataFile to block 1 (the source file is left alone).
    bool appendNodeDataPiece(const NodeDataPiece& piece, bool* classesSeen, bool mark);
    // Flags the lidar classes of the piece's leaf records in classesSeen (256 entries).
    static void markClasses(const NodeDataPiece& piece, bool* classesSeen);
    // The bytes of a leaf's node data as its record's counts describe them; false for a record
    // with more levels than the format holds.
    static bool nodeDataBytes(const OctreeLeafSaveData& record, std::uint64_t& nodeBytes, std::uint64_t& leafBytes);
    // Keeps the file open for the appends of block 1 until closeNodeDataOutput, so that a scan's
    // many leaves do not each open and close it. Writes through it are unbuffered.
    bool openNodeDataOutput();
    // False when a write through the kept handle or its close failed.
    bool closeNodeDataOutput();

    // Block 6 from a file of 80-byte segment records (removed afterwards); a size that is not a
    // multiple of 80 is refused. On false, unreadableSource (when given) tells a source that
    // could not be read or had a bad size, before anything was written, from a failed write.
    bool writeSegmentInfoFile(const std::wstring& path, bool* unreadableSource = nullptr);
    bool writeSegmentInfoBlock(const std::vector<std::uint8_t>& records);

    // Block 7 and block 13, leaf by leaf from the ".temp06" and ".temp013" files. On false,
    // unreadableSource tells a missing or short leaf file, before anything was written.
    bool beginSegmentIdBlock(std::uint32_t segmentCount);
    bool appendSegmentIdFile(const OctreeLeafSaveData& record, const std::wstring& nodeFileName,
                             const std::wstring& tempFolder, bool* unreadableSource = nullptr);
    // True when the leaf's ".temp06" file holds a segment id for each of its kept points.
    bool hasSegmentIdFile(const OctreeLeafSaveData& record, const std::wstring& nodeFileName,
                          const std::wstring& tempFolder) const;
    bool beginTimeStampBlock(std::uint32_t value);
    bool appendTimeStampFile(const OctreeLeafSaveData& record, const std::wstring& nodeFileName,
                             const std::wstring& tempFolder);

    // A block of the given pieces.
    bool writeBlock(const std::vector<std::vector<std::uint8_t>>& pieces, std::uint32_t kind);
    // A block holding a whole file, copied in pieces of PieceSize bytes; the file is removed
    // afterwards. An empty or unreadable file is refused.
    bool appendFile(const std::wstring& path, std::uint32_t kind);

    bool writeOtherScanInfo(const Engine::OtherScanInfoStruct& info);

    // Removes the directory entries from firstEntry on and cuts the file back to where the
    // first of them began, so that blocks whose sources failed midway leave no trace. False
    // when the file could not be cut.
    bool discardBlocksFrom(std::size_t firstEntry);

    // Writes the block count and the directory into the header.
    bool close();

    const std::vector<XVSBlockEntry>& getDirectory() const { return mDirectory; }
    const std::wstring& getPath() const { return mPath; }

private:
    // A new directory entry at the current end of the file; false when the directory is full.
    bool addEntry(std::uint32_t kind, std::uint64_t length);
    std::uint64_t currentFileSize() const;
    bool appendLeafFile(const std::wstring& path, std::uint64_t bytes, std::uint64_t blockPosition,
                        bool* unreadableSource);

    std::wstring mPath;
    std::vector<XVSBlockEntry> mDirectory;
    IndexerBinaryFile mNodeDataOutput;
    std::uint64_t mNodeDataBlock = 0;
    std::uint64_t mSegmentIdBlock = 0;
    std::uint64_t mTimeStampBlock = 0;
    bool mHasNodeDataBlock = false;
    bool mHasSegmentIdBlock = false;
    bool mHasTimeStampBlock = false;
};

struct BasicOctreeImportPoint;
struct ExtendedOctreeImportPoint;
struct StructuredOctreeImportPoint;
struct UnifiedOctreeImportPoint;
extern template class XVSWriter<BasicOctreeImportPoint>;
extern template class XVSWriter<ExtendedOctreeImportPoint>;
extern template class XVSWriter<StructuredOctreeImportPoint>;
extern template class XVSWriter<UnifiedOctreeImportPoint>;

} // namespace Velmora::Oravex::ImportExport
