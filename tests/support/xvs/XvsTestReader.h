#pragma once
// Test-only reader of indexed scan files (".xvs"), written from the file's published layout
// (header, block directory, block payloads, voxel node and point records) and nothing of the
// writer. readXvsFile decodes every block and checks the file's internal consistency: block
// offsets and lengths, umbrella tree links and octants, every leaf's voxel octree, and every
// kept point against its voxel cell and its umbrella leaf. Problems are listed in `problems`.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace xvs_test {

struct Box {
    double min[3] = {0, 0, 0};
    double max[3] = {0, 0, 0};
    bool contains(const double p[3], double tolerance) const;
};

struct BlockEntry {
    std::uint32_t kind = 0;
    std::uint32_t reserved = 0;
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
};

struct LeafRecord {
    Box cube;
    Box bounds;
    std::uint32_t levelCount = 0;
    std::uint32_t pointCount = 0;
    std::uint32_t nodeDataSize = 0;
    std::uint32_t interiorNodeCounts[32] = {};
    std::uint32_t leafNodeCounts[32] = {};
    std::uint32_t reserved = 0;
};

struct UmbrellaNode {
    std::uint8_t rgba[4] = {};
    std::uint16_t normalIndex = 0;
    std::uint16_t childMask = 0;
    Box cube;
    std::uint32_t classWord = 0;
    std::uint32_t leafRecordIndex = 0;
    std::int32_t firstChildIndex = 0;
    std::uint32_t reserved = 0;
    int depth = 0;
};

struct VoxelPoint {
    double position[3] = {0, 0, 0}; // octree coordinates (the octree offset not added)
    std::uint8_t rgba[4] = {};
    std::uint16_t normalCode = 0;
    std::uint8_t lidarClass = 0;
    std::uint8_t primitiveClass = 0;
    Box cell;      // the voxel cell of the leaf node that holds the point
    int depth = 0; // depth of that node in the leaf's voxel octree
};

struct LeafOctree {
    std::vector<std::uint32_t> nodeWords; // raw node records, depth by depth
    std::vector<VoxelPoint> points;       // in leaf-record order
};

struct OtherInfoItem {
    std::uint32_t tag = 0;
    std::vector<std::uint8_t> value;
};

struct XvsFile {
    std::uint64_t fileSize = 0;
    double translation[3] = {}, rotation[3] = {}, scale[3] = {}, octreeOffset[3] = {};
    Box rootCube, rootBounds;
    std::uint32_t octreeFlags = 0;
    std::int32_t scanSourceType = 0;
    std::uint64_t pointCount = 0;
    std::uint8_t hasColor = 0, hasNormals = 0, hasIntensity = 0;
    std::string identifier;       // the 38 bytes at the identifier field
    std::string coordinateSystem; // up to the first zero byte
    std::uint32_t blockCount = 0;
    std::vector<BlockEntry> directory;

    std::vector<LeafRecord> leaves;
    std::uint32_t umbrellaCounts[32] = {};
    std::vector<UmbrellaNode> umbrellaNodes; // depth by depth
    std::vector<LeafOctree> leafOctrees;     // one per leaf record
    bool hasSegments = false;
    std::uint32_t segmentInfoCount = 0;
    std::uint32_t segmentCount = 0;
    std::vector<std::uint16_t> segmentIds;
    bool hasTimeStamps = false;
    std::uint32_t timeStampValue = 0;
    std::vector<double> timeStamps;
    std::vector<OtherInfoItem> otherInfo;
    std::array<bool, 256> classesInNodeData{};

    std::vector<std::string> problems;
    std::uint64_t keptPointTotal() const;
};

// Reads and checks the file; false when it cannot be read at all. Consistency problems are
// collected in out.problems (an empty list means the file passed every check).
bool readXvsFile(const std::string& path, XvsFile& out);

// Decodes one leaf's node data (the content of its share of the node-data block) with the
// counts of its leaf record and checks it as readXvsFile does; problems are appended.
void decodeLeafNodeData(const std::vector<std::uint8_t>& nodeData, const LeafRecord& record, LeafOctree& out,
                        std::vector<std::string>& problems);

// The unit direction of a normal code (octahedral, 8 + 8 bits, each level stored plus one);
// false for "no normal" (a zero byte, among them the code 0).
bool decodeNormalCode(std::uint16_t code, double direction[3]);

} // namespace xvs_test
