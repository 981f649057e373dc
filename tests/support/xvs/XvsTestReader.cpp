/*
 * Loads a whole scan file into memory, decodes it at fixed byte offsets into an XvsFile and
 * records each broken layout rule as a text in its problems list. Header and directory come first,
 * and any problem there ends the run, because the block decoders take their offsets from the
 * directory. After that the order matters: leaf records supply the counts, cubes and point totals
 * that the umbrella, node-data and per-point steps compare against, and node data collects the
 * classes that the last step checks. The same voxel octree decoder also serves callers that hold
 * just one leaf's bytes.
 */
#include "xvs/XvsTestReader.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>

namespace xvs_test {

namespace {

// The directory fills the rest of the header: 301 + 4096 entries * 24 bytes = 98605, so the first
// block starts right after the last directory slot.
constexpr std::uint64_t kHeaderSize = 98605;
constexpr std::size_t kDirectoryOffset = 301;
constexpr std::size_t kMaxBlocks = 4096;
// All 23 bits of a node word's index field set.
constexpr std::uint32_t kNoIndex = 0x7FFFFF;
// A 21-bit offset reaches at most 2097151 / 8192, just under 256 units from the cube's minimum
// corner, which is where the 256 in the tolerance comes from.
constexpr double kOffsetUnit = 1.0 / 8192.0;
// Stored offsets are rounded to the unit (half a unit of error) after a conversion to single
// precision (relative 2^-24 of at most 256).
constexpr double kPointTolerance = 0.5 * kOffsetUnit + 256.0 / 16777216.0 + 1e-9;

// Holds a reference, so the byte vector must outlive this view.
struct Bytes {
    const std::vector<std::uint8_t>& data;
    template <typename T>
    T at(std::uint64_t offset) const
    {
        // The copy through memcpy matters because many fields sit at unaligned offsets, such as
        // the directory at 301. The caller gets this zero value when the bound test fails, so a
        // zero result does not prove that the bytes exist.
        T value{};
        if (offset + sizeof(T) <= data.size())
            std::memcpy(&value, data.data() + offset, sizeof(T));
        return value;
    }
    // A stored box is 48 bytes: three minimum doubles, then three maximum doubles.
    Box box(std::uint64_t offset) const
    {
        Box b;
        for (int i = 0; i < 3; ++i) {
            b.min[i] = at<double>(offset + 8 * i);
            b.max[i] = at<double>(offset + 24 + 8 * i);
        }
        return b;
    }
};

// Bit 0 of the octant selects the upper half in x, bit 1 in y and bit 2 in z. For a parent from 0
// to 8 on each axis, octant 5 gives x 4..8, y 0..4, z 4..8. Both octree checks rely on this
// numbering.
Box octantCell(const Box& parent, int octant)
{
    Box child = parent;
    for (int axis = 0; axis < 3; ++axis) {
        const double centre = (parent.min[axis] + parent.max[axis]) * 0.5;
        if (octant & (1 << axis))
            child.min[axis] = centre;
        else
            child.max[axis] = centre;
    }
    return child;
}

// A tolerance of 0.0 asks for equal coordinates, which suits boxes stored twice; a computed box
// needs a small allowance for rounding.
bool sameBox(const Box& a, const Box& b, double tolerance)
{
    for (int i = 0; i < 3; ++i)
        if (std::fabs(a.min[i] - b.min[i]) > tolerance || std::fabs(a.max[i] - b.max[i]) > tolerance)
            return false;
    return true;
}

// Writes into the XvsFile it was given, so that object must outlive the checker.
class Checker {
public:
    explicit Checker(XvsFile& file) : mFile(file) {}
    template <typename... Parts>
    void fail(const Parts&... parts)
    {
        std::ostringstream text;
        (text << ... << parts);
        // Messages after the fiftieth are dropped, so a badly damaged file cannot flood the list.
        // The list's size is therefore no error count, but an empty list still means that no check
        // failed.
        if (mFile.problems.size() < 50)
            mFile.problems.push_back(text.str());
    }

private:
    XvsFile& mFile;
};

// Needs at least kHeaderSize bytes, since it indexes the data directly in several places;
// readXvsFile tests the size before calling.
void readHeader(const Bytes& b, XvsFile& f, Checker& check)
{
    if (std::memcmp(b.data.data(), "VELMXVOT", 8) != 0)
        check.fail("signature is not VELMXVOT");
    if (b.at<std::uint32_t>(8) != kHeaderSize)
        check.fail("header size field is ", b.at<std::uint32_t>(8));
    for (int i = 0; i < 3; ++i) {
        f.translation[i] = b.at<double>(16 + 8 * i);
        f.rotation[i] = b.at<double>(40 + 8 * i);
        f.scale[i] = b.at<double>(64 + 8 * i);
        f.octreeOffset[i] = b.at<double>(88 + 8 * i);
    }
    f.rootCube = b.box(112);
    f.rootBounds = b.box(160);
    f.octreeFlags = b.at<std::uint32_t>(208);
    f.scanSourceType = b.at<std::int32_t>(212);
    f.pointCount = b.at<std::uint64_t>(216);
    f.hasColor = b.data[224];
    f.hasNormals = b.data[225];
    f.hasIntensity = b.data[226];
    f.identifier.assign(reinterpret_cast<const char*>(b.data.data() + 227), 38);
    const char* cs = reinterpret_cast<const char*>(b.data.data() + 265);
    // The length is capped at 32 because a name that fills the field has no zero byte to stop at.
    f.coordinateSystem.assign(cs, strnlen(cs, 32));
    for (std::size_t i = f.coordinateSystem.size(); i < 32; ++i)
        if (b.data[265 + i] != 0)
            check.fail("coordinate-system field has bytes after its terminator");
    f.blockCount = b.at<std::uint32_t>(297);

    // These three bytes serve as booleans and may hold only 0 or 1. The cast to int makes the
    // message show a number; a byte streamed as it is would print as a character.
    for (int i = 0; i < 3; ++i)
        if (b.data[224 + i] > 1)
            check.fail("format byte ", 224 + i, " is ", int(b.data[224 + i]));
    const std::uint32_t flags = f.octreeFlags;
    if ((flags & 0x03) != 0x03)
        check.fail("octree flags lack 0x01 or 0x02");
    // The two tests are equal when both bits are set or both are clear, and either case is an
    // error.
    if (((flags & 0x08) != 0) == ((flags & 0x80) != 0))
        check.fail("octree flags must hold exactly one of 0x08 and 0x80");
    // 0x1AB is the union of the accepted bits 0x01, 0x02, 0x08, 0x20, 0x80 and 0x100. The message
    // prints the whole flag word in decimal.
    if ((flags & ~std::uint32_t(0x1AB)) != 0)
        check.fail("octree flags hold unknown bits: ", flags);
}

void readDirectory(const Bytes& b, XvsFile& f, Checker& check)
{
    // Entries above this count would be read from block data instead of the directory, so decoding
    // ends here; the recorded problem also stops readXvsFile.
    if (f.blockCount > kMaxBlocks) {
        check.fail("block count ", f.blockCount, " above the directory size");
        return;
    }
    // Blocks must follow each other without gaps. With one leaf record the first block is 8 + 368
    // = 376 bytes long, so the second must start at 98605 + 376 = 98981.
    std::uint64_t expected = kHeaderSize;
    std::set<std::uint32_t> kinds;
    for (std::uint32_t i = 0; i < f.blockCount; ++i) {
        const std::uint64_t at = kDirectoryOffset + 24 * std::uint64_t(i);
        BlockEntry e;
        e.kind = b.at<std::uint32_t>(at);
        e.reserved = b.at<std::uint32_t>(at + 4);
        e.offset = b.at<std::uint64_t>(at + 8);
        e.length = b.at<std::uint64_t>(at + 16);
        if (e.reserved != 0)
            check.fail("directory entry ", i, " has a non-zero reserved word");
        if (e.offset != expected)
            check.fail("block ", i, " (kind ", e.kind, ") starts at ", e.offset, ", expected ", expected);
        if (!kinds.insert(e.kind).second)
            check.fail("block kind ", e.kind, " appears twice");
        // Continues from the entry's own offset, not the expected one, so a single shifted block
        // is reported once and does not make its correct successors fail too.
        expected = e.offset + e.length;
        f.directory.push_back(e);
    }
    if (expected != f.fileSize)
        check.fail("blocks end at ", expected, " but the file has ", f.fileSize, " bytes");
    for (std::size_t i = f.blockCount; i < kMaxBlocks; ++i)
        for (std::size_t k = 0; k < 24; ++k)
            if (b.data[kDirectoryOffset + 24 * i + k] != 0) {
                check.fail("directory entry ", i, " beyond the count is not zero");
                // Ends the outer loop as well, so only the first non-zero unused entry is
                // reported.
                i = kMaxBlocks;
                break;
            }

    // Append order: 2, 3, 1, then the optional 6, 7, 4, 9, 13 in that order, and 11 last.
    static const std::uint32_t order[] = {2, 3, 1, 6, 7, 4, 9, 13, 11};
    // The position only moves forward, so optional kinds may be skipped but none may appear late:
    // 2, 3, 1, 4, 11 passes, while a 6 after the 4 runs to the end of the table and fails. A match
    // does not advance it, which leaves repeated kinds to the duplicate check above.
    std::size_t position = 0;
    for (const BlockEntry& e : f.directory) {
        while (position < std::size(order) && order[position] != e.kind)
            ++position;
        if (position == std::size(order)) {
            check.fail("block kind ", e.kind, " out of order or unknown");
            break;
        }
    }
    for (std::uint32_t required : {2u, 3u, 1u, 11u})
        if (!kinds.count(required))
            check.fail("required block kind ", required, " missing");
    // A set's count is 0 or 1, so comparing counts compares presence.
    if (kinds.count(6) != kinds.count(7))
        check.fail("segment info and segment ids must come together");
    if (kinds.count(13) != ((f.octreeFlags & 0x100) ? 1u : 0u))
        check.fail("timestamp block and flag 0x100 disagree");
}

// Returns null for an absent block. The pointer goes into f.directory, so nothing may be added
// there while it is in use.
const BlockEntry* findBlock(const XvsFile& f, std::uint32_t kind)
{
    for (const BlockEntry& e : f.directory)
        if (e.kind == kind)
            return &e;
    return nullptr;
}

void readLeafRecords(const Bytes& b, XvsFile& f, Checker& check)
{
    const BlockEntry* e = findBlock(f, 2);
    if (e == nullptr)
        return;
    // The block is an 8-byte record count followed by 368-byte records; two records make 8 + 736 =
    // 744 bytes. On a mismatch no record is loaded, and later steps see an empty list.
    const std::uint64_t n = b.at<std::uint64_t>(e->offset);
    if (e->length != 8 + 368 * n) {
        check.fail("leaf block length ", e->length, " does not hold ", n, " records");
        return;
    }
    for (std::uint64_t i = 0; i < n; ++i) {
        const std::uint64_t at = e->offset + 8 + 368 * i;
        LeafRecord r;
        r.cube = b.box(at);
        r.bounds = b.box(at + 48);
        r.levelCount = b.at<std::uint32_t>(at + 96);
        r.pointCount = b.at<std::uint32_t>(at + 100);
        r.nodeDataSize = b.at<std::uint32_t>(at + 104);
        std::uint64_t nodes = 0;
        for (int d = 0; d < 32; ++d) {
            r.interiorNodeCounts[d] = b.at<std::uint32_t>(at + 108 + 4 * d);
            r.leafNodeCounts[d] = b.at<std::uint32_t>(at + 236 + 4 * d);
            nodes += std::uint64_t(r.interiorNodeCounts[d]) + r.leafNodeCounts[d];
            // The count arrays have 32 slots whatever the depth of the octree; slots from the
            // level count on must be zero.
            if (d >= int(r.levelCount) && (r.interiorNodeCounts[d] | r.leafNodeCounts[d]) != 0)
                check.fail("leaf ", i, " counts nodes below its level count");
        }
        r.reserved = b.at<std::uint32_t>(at + 364);
        if (r.levelCount < 1 || r.levelCount > 32)
            check.fail("leaf ", i, " level count ", r.levelCount);
        if (r.interiorNodeCounts[0] + r.leafNodeCounts[0] != 1)
            check.fail("leaf ", i, " has no single voxel root");
        // Each node takes 4 bytes and each point 16. A root with two voxel leaves holding two
        // points gives 4 * 3 + 16 * 2 = 44.
        if (r.nodeDataSize != 4 * nodes + 16 * std::uint64_t(r.pointCount))
            check.fail("leaf ", i, " node data size ", r.nodeDataSize, " does not match its counts");
        if (r.reserved != 0)
            check.fail("leaf ", i, " reserved field is not zero");
        // Records that failed a check are kept too, which keeps indices aligned with the file;
        // users of levelCount must therefore still limit it to 32.
        f.leaves.push_back(r);
    }
}

void readUmbrellaTree(const Bytes& b, XvsFile& f, Checker& check)
{
    const BlockEntry* e = findBlock(f, 3);
    if (e == nullptr)
        return;
    std::uint64_t total = 0;
    for (int d = 0; d < 32; ++d) {
        f.umbrellaCounts[d] = b.at<std::uint32_t>(e->offset + 4 * d);
        total += f.umbrellaCounts[d];
    }
    // 32 counts of 4 bytes, then 72 bytes per node: a root with eight children needs 128 + 72 * 9
    // = 776. Returning here leaves the node list empty, which the link pass below could not index
    // by these counts.
    if (e->length != 128 + 72 * total) {
        check.fail("umbrella block length ", e->length, " does not hold ", total, " nodes");
        return;
    }
    if (f.umbrellaCounts[0] != 1)
        check.fail("umbrella depth 0 holds ", f.umbrellaCounts[0], " nodes");
    std::uint64_t at = e->offset + 128;
    for (int d = 0; d < 32; ++d) {
        for (std::uint32_t i = 0; i < f.umbrellaCounts[d]; ++i, at += 72) {
            UmbrellaNode n;
            for (int c = 0; c < 4; ++c)
                n.rgba[c] = b.at<std::uint8_t>(at + c);
            n.normalIndex = b.at<std::uint16_t>(at + 4);
            n.childMask = b.at<std::uint16_t>(at + 6);
            n.cube = b.box(at + 8);
            n.classWord = b.at<std::uint32_t>(at + 56);
            n.leafRecordIndex = b.at<std::uint32_t>(at + 60);
            n.firstChildIndex = b.at<std::int32_t>(at + 64);
            n.reserved = b.at<std::uint32_t>(at + 68);
            n.depth = d;
            f.umbrellaNodes.push_back(n);
        }
    }
    if (!f.umbrellaNodes.empty() && !sameBox(f.umbrellaNodes[0].cube, f.rootCube, 0.0))
        check.fail("umbrella root cube differs from the header's");

    // Links: the children of a node are the records of the next depth from its first-child
    // index on, one per mask bit, in octant order.
    std::vector<int> leafSeen(f.leaves.size(), 0);
    // Nodes of all depths share one vector, while first-child indices count from the start of the
    // next depth. levelStart and nextStart convert between the two.
    std::size_t levelStart = 0;
    for (int d = 0; d < 32; ++d) {
        const std::size_t nextStart = levelStart + f.umbrellaCounts[d];
        // Number of children claimed so far by the nodes of this depth, which is also the
        // first-child index the next interior node must hold. If the first node has three
        // children, the second must name 3.
        std::uint32_t running = 0;
        for (std::size_t i = levelStart; i < nextStart; ++i) {
            const UmbrellaNode& n = f.umbrellaNodes[i];
            if (n.reserved != 0)
                check.fail("umbrella node ", i, " reserved field is not zero");
            // A negative first-child index marks an umbrella leaf; such a node must name a leaf
            // record instead of children.
            if (n.firstChildIndex < 0) {
                if (n.childMask != 0)
                    check.fail("umbrella leaf ", i, " has a child mask");
                if (n.leafRecordIndex >= f.leaves.size()) {
                    check.fail("umbrella leaf ", i, " names leaf record ", n.leafRecordIndex);
                } else {
                    // Counted so that the end of the function can require one umbrella leaf per
                    // record, catching both orphans and shared records.
                    ++leafSeen[n.leafRecordIndex];
                    if (!sameBox(n.cube, f.leaves[n.leafRecordIndex].cube, 0.0))
                        check.fail("umbrella leaf ", i, " cube differs from its leaf record");
                }
                continue;
            }
            if (n.leafRecordIndex != 0xFFFFFFFFu)
                check.fail("interior umbrella node ", i, " names a leaf record");
            if (std::uint32_t(n.firstChildIndex) != running)
                check.fail("umbrella node ", i, " first child ", n.firstChildIndex, ", expected ", running);
            int rank = 0;
            for (int octant = 0; octant < 8; ++octant) {
                if (!(n.childMask & (1u << octant)))
                    continue;
                // Children are stored without gaps for absent octants: mask 0x05 places octant 0
                // at rank 0 and octant 2 at rank 1. Because rank is raised here, the next test
                // compares the number of children including this one.
                const std::size_t child = nextStart + running + rank++;
                if (d + 1 >= 32 || running + rank > f.umbrellaCounts[d + 1] || child >= f.umbrellaNodes.size()) {
                    check.fail("umbrella node ", i, " has children past the next depth");
                    break;
                }
                // The child cell is recomputed by halving the parent, so it may differ from the
                // stored one by rounding, unlike the exact comparisons elsewhere.
                if (!sameBox(f.umbrellaNodes[child].cube, octantCell(n.cube, octant), 1e-9))
                    check.fail("umbrella node ", child, " is not octant ", octant, " of its parent");
            }
            // Adds the full mask count even after the loop stopped early, so the expected index of
            // later siblings stays right.
            running += std::popcount(unsigned(n.childMask));
        }
        if (d + 1 < 32 && running != f.umbrellaCounts[d + 1])
            check.fail("depth ", d, " has ", running, " children but depth ", d + 1, " holds ",
                       f.umbrellaCounts[d + 1]);
        levelStart = nextStart;
    }
    for (std::size_t i = 0; i < leafSeen.size(); ++i)
        if (leafSeen[i] != 1)
            check.fail("leaf record ", i, " is named by ", leafSeen[i], " umbrella leaves");
}

// Walks the octree breadth first and derives each node's cell from its parent, since node words
// carry no geometry. It also assigns each point the cell of the voxel leaf naming it, then decodes
// the points and tests them against those cells. It appends to out, and notes the classes met in
// f.
void readLeafOctree(const Bytes& b, std::uint64_t at, const LeafRecord& r, std::size_t leafIndex, LeafOctree& out,
                    XvsFile& f, Checker& check)
{
    std::uint64_t nodeCount = 0;
    for (std::uint32_t d = 0; d < r.levelCount && d < 32; ++d)
        nodeCount += std::uint64_t(r.interiorNodeCounts[d]) + r.leafNodeCounts[d];
    for (std::uint64_t i = 0; i < nodeCount; ++i)
        out.nodeWords.push_back(b.at<std::uint32_t>(at + 4 * i));

    std::vector<Box> cells{r.cube};
    std::vector<int> cellDepth{0};
    std::vector<Box> pointCells(r.pointCount);
    std::vector<int> pointDepth(r.pointCount, 0);
    std::vector<int> seen(r.pointCount, 0);
    std::size_t levelStart = 0;
    for (std::uint32_t d = 0; d < r.levelCount && d < 32; ++d) {
        const std::size_t levelSize = std::size_t(r.interiorNodeCounts[d]) + r.leafNodeCounts[d];
        // The level loop indexes cells by node number, so the sizes must agree before it runs.
        // Giving up here leaves the node words filled but no points decoded.
        if (cells.size() != levelSize) {
            check.fail("leaf ", leafIndex, " depth ", d, " has ", levelSize, " nodes but ", cells.size(),
                       " cells from its parents");
            return;
        }
        std::uint32_t interiors = 0, leaves = 0, running = 0;
        std::vector<Box> nextCells;
        for (std::size_t i = 0; i < levelSize; ++i) {
            // Bits 0-7 are the child mask, bit 8 marks a leaf and bits 9-31 hold an index: a point
            // for a leaf, the first child in the next depth otherwise. For example 0x700 is a leaf
            // naming point 3, and 0x003 an interior node with octants 0 and 1 whose first child is
            // 0.
            const std::uint32_t word = out.nodeWords[levelStart + i];
            const std::uint32_t mask = word & 0xFF;
            const bool isLeaf = (word & 0x100) != 0;
            const std::uint32_t index = (word >> 9) & 0x7FFFFF;
            if (isLeaf) {
                ++leaves;
                if (mask != 0)
                    check.fail("leaf ", leafIndex, " voxel leaf with a child mask");
                // Skipping the node also keeps the index from reaching past the per-point vectors.
                if (index == kNoIndex || index >= r.pointCount) {
                    check.fail("leaf ", leafIndex, " voxel leaf names point ", index);
                    continue;
                }
                ++seen[index];
                pointCells[index] = cells[i];
                pointDepth[index] = int(d);
                continue;
            }
            ++interiors;
            // The index is compared only when there are children.
            if (mask != 0 && index != running)
                check.fail("leaf ", leafIndex, " depth ", d, " node ", i, " first child ", index, ", expected ",
                           running);
            // Ascending octants give the next level's cells in the same order as its node records,
            // so the two can be paired by position.
            for (int octant = 0; octant < 8; ++octant)
                if (mask & (1u << octant))
                    nextCells.push_back(octantCell(cells[i], octant));
            running += std::popcount(mask);
        }
        if (interiors != r.interiorNodeCounts[d] || leaves != r.leafNodeCounts[d])
            check.fail("leaf ", leafIndex, " depth ", d, " counts differ from its node records");
        levelStart += levelSize;
        cells.swap(nextCells);
    }
    // Cells left over after the last level belong to children for which no node was stored.
    if (!cells.empty())
        check.fail("leaf ", leafIndex, " has children below its last level");
    for (std::uint32_t k = 0; k < r.pointCount; ++k)
        if (seen[k] != 1)
            check.fail("leaf ", leafIndex, " point ", k, " is held by ", seen[k], " voxel leaves");

    // The point records follow directly after this leaf's node words.
    const std::uint64_t points = at + 4 * nodeCount;
    for (std::uint32_t k = 0; k < r.pointCount; ++k) {
        const std::uint64_t p = points + 16 * std::uint64_t(k);
        const std::uint64_t word = b.at<std::uint64_t>(p);
        if (word >> 63)
            check.fail("leaf ", leafIndex, " point ", k, " has bit 63 set");
        VoxelPoint v;
        // Three 21-bit offsets, x in the lowest bits, use 63 bits and leave bit 63 clear. An
        // offset of 8192 lies exactly 1.0 above the cube's minimum.
        for (int axis = 0; axis < 3; ++axis) {
            const std::uint64_t q = (word >> (21 * axis)) & 0x1FFFFF;
            v.position[axis] = r.cube.min[axis] + double(q) * kOffsetUnit;
        }
        for (int c = 0; c < 4; ++c)
            v.rgba[c] = b.at<std::uint8_t>(p + 8 + c);
        v.normalCode = b.at<std::uint16_t>(p + 12);
        v.lidarClass = b.at<std::uint8_t>(p + 14);
        v.primitiveClass = b.at<std::uint8_t>(p + 15);
        v.cell = pointCells[k];
        v.depth = pointDepth[k];
        f.classesInNodeData[v.lidarClass] = true;
        // A point no leaf names has only a default box as its cell, and one named twice has the
        // last leaf's, so the cell test is limited to points named once.
        if (seen[k] == 1 && !v.cell.contains(v.position, kPointTolerance))
            check.fail("leaf ", leafIndex, " point ", k, " lies outside its voxel cell");
        if (!r.cube.contains(v.position, kPointTolerance))
            check.fail("leaf ", leafIndex, " point ", k, " lies outside its umbrella leaf cube");
        if (!r.bounds.contains(v.position, kPointTolerance))
            check.fail("leaf ", leafIndex, " point ", k, " lies outside its umbrella leaf bounds");
        out.points.push_back(v);
    }
}

void readNodeData(const Bytes& b, XvsFile& f, Checker& check)
{
    const BlockEntry* e = findBlock(f, 1);
    if (e == nullptr)
        return;
    // Leaf shares carry no offsets of their own; they lie in leaf-record order, and the sizes must
    // add up to the block before any start can be derived from them.
    std::uint64_t total = 0;
    for (const LeafRecord& r : f.leaves)
        total += r.nodeDataSize;
    if (e->length != total) {
        check.fail("node data block length ", e->length, ", the leaf records describe ", total);
        return;
    }
    std::uint64_t at = e->offset;
    for (std::size_t i = 0; i < f.leaves.size(); ++i) {
        LeafOctree octree;
        readLeafOctree(b, at, f.leaves[i], i, octree, f, check);
        // Added even when decoding stopped early, so octree i stays paired with leaf record i.
        f.leafOctrees.push_back(std::move(octree));
        at += f.leaves[i].nodeDataSize;
    }
}

void readPerPointBlocks(const Bytes& b, XvsFile& f, Checker& check)
{
    // Segment ids and timestamps have one entry per kept point, which is why their lengths are
    // checked against this total and not the header's point count. Five points need 4 + 2 * 5 = 14
    // bytes of ids or 4 + 8 * 5 = 44 bytes of timestamps.
    const std::uint64_t kept = f.keptPointTotal();
    if (const BlockEntry* e = findBlock(f, 6)) {
        f.hasSegments = true;
        f.segmentInfoCount = b.at<std::uint32_t>(e->offset);
        if (e->length != 4 + 80 * std::uint64_t(f.segmentInfoCount))
            check.fail("segment info block length ", e->length);
    }
    if (const BlockEntry* e = findBlock(f, 7)) {
        f.segmentCount = b.at<std::uint32_t>(e->offset);
        if (e->length != 4 + 2 * kept)
            check.fail("segment id block length ", e->length, " for ", kept, " points");
        else
            for (std::uint64_t i = 0; i < kept; ++i)
                f.segmentIds.push_back(b.at<std::uint16_t>(e->offset + 4 + 2 * i));
    }
    if (const BlockEntry* e = findBlock(f, 13)) {
        f.hasTimeStamps = true;
        f.timeStampValue = b.at<std::uint32_t>(e->offset);
        if (e->length != 4 + 8 * kept)
            check.fail("timestamp block length ", e->length, " for ", kept, " points");
        else
            for (std::uint64_t i = 0; i < kept; ++i)
                f.timeStamps.push_back(b.at<double>(e->offset + 4 + 8 * i));
    }
    for (std::uint32_t kind : {4u, 9u})
        if (const BlockEntry* e = findBlock(f, kind); e != nullptr && e->length == 0)
            check.fail("block kind ", kind, " is empty");
}

void readOtherInfo(const Bytes& b, XvsFile& f, Checker& check)
{
    const BlockEntry* e = findBlock(f, 11);
    if (e == nullptr)
        return;
    const std::uint32_t count = b.at<std::uint32_t>(e->offset);
    static const std::pair<std::uint32_t, std::uint32_t> expected[] = {
        {100, 1}, {101, 4}, {102, 4}, {201, 4}, {202, 4}, {203, 8}, {204, 8}, {205, 8}, {206, 8}, {301, 1}, {302, 256}};
    // The count must be limited before the loop because it indexes the table of expected items,
    // which has 11 entries.
    if (count != 10 && count != 11) {
        check.fail("other info holds ", count, " items");
        return;
    }
    std::uint64_t at = e->offset + 4;
    for (std::uint32_t i = 0; i < count; ++i) {
        OtherInfoItem item;
        item.tag = b.at<std::uint32_t>(at);
        const std::uint32_t length = b.at<std::uint32_t>(at + 4);
        if (item.tag != expected[i].first || length != expected[i].second) {
            check.fail("other info item ", i, " is tag ", item.tag, " of ", length, " bytes");
            return;
        }
        item.value.assign(b.data.begin() + at + 8, b.data.begin() + at + 8 + length);
        at += 8 + length;
        f.otherInfo.push_back(std::move(item));
    }
    // Each item costs 8 bytes of tag and length plus its value, so ten items end at 4 + 80 + 50 =
    // 134 bytes and eleven at 134 + 264 = 398.
    if (at != e->offset + e->length)
        check.fail("other info block length ", e->length, " differs from its items");
    // Item 9 is tag 301; the loop returned on any mismatch, so it exists here and has one byte.
    const bool notTerrestrial = f.otherInfo[9].value[0] == 1;
    if (notTerrestrial != (count == 11))
        check.fail("class flags present exactly when the scan is not terrestrial");
    if (notTerrestrial != ((f.octreeFlags & 0x08) != 0))
        check.fail("not-terrestrial item and flag 0x08 disagree");
    // classesInNodeData is filled while points are decoded, so readNodeData has to run first.
    if (count == 11)
        for (int c = 0; c < 256; ++c)
            if ((f.otherInfo[10].value[c] != 0) != f.classesInNodeData[c])
                check.fail("class ", c, " flag differs from the classes in the node data");
}

} // namespace

bool Box::contains(const double p[3], double tolerance) const
{
    // Written as a negated in-range test so that a NaN coordinate counts as outside.
    for (int i = 0; i < 3; ++i)
        if (!(p[i] >= min[i] - tolerance && p[i] <= max[i] + tolerance))
            return false;
    return true;
}

std::uint64_t XvsFile::keptPointTotal() const
{
    std::uint64_t total = 0;
    for (const LeafRecord& r : leaves)
        total += r.pointCount;
    return total;
}

// A true result means only that the file could be opened; callers must look at out.problems to
// learn whether it is valid. Any earlier content of out is discarded.
bool readXvsFile(const std::string& path, XvsFile& out)
{
    out = XvsFile{};
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::vector<std::uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    out.fileSize = data.size();
    Checker check(out);
    if (data.size() < kHeaderSize) {
        check.fail("file shorter than the header");
        return true;
    }
    const Bytes bytes{data};
    readHeader(bytes, out, check);
    readDirectory(bytes, out, check);
    if (!out.problems.empty())
        return true;
    readLeafRecords(bytes, out, check);
    readUmbrellaTree(bytes, out, check);
    readNodeData(bytes, out, check);
    readPerPointBlocks(bytes, out, check);
    readOtherInfo(bytes, out, check);
    if (out.keptPointTotal() > out.pointCount)
        check.fail("more kept points than staged points");
    return true;
}

void decodeLeafNodeData(const std::vector<std::uint8_t>& nodeData, const LeafRecord& record, LeafOctree& out,
                        std::vector<std::string>& problems)
{
    XvsFile scratch;
    Checker check(scratch);
    // On a size mismatch out is left untouched. Otherwise the leaf's results are appended to it,
    // so pass an empty object to get just this leaf; messages call it leaf 0.
    if (nodeData.size() != record.nodeDataSize)
        check.fail("node data of ", nodeData.size(), " bytes, the record describes ", record.nodeDataSize);
    else
        readLeafOctree(Bytes{nodeData}, 0, record, 0, out, scratch, check);
    problems.insert(problems.end(), scratch.problems.begin(), scratch.problems.end());
}

bool decodeNormalCode(std::uint16_t code, double direction[3])
{
    // Each byte holds its level plus one; a zero byte means "no normal".
    if ((code & 0xFF) == 0 || (code >> 8) == 0)
        return false;
    // Levels run from 0 to 254, an odd number of steps, so the middle level 127 maps to exactly 0.
    // Code 0x8080 gives u = v = 0 and z = 1, the direction (0, 0, 1).
    const unsigned qu = (code & 0xFFu) - 1;
    const unsigned qv = (code >> 8) - 1u;
    double u = qu / 254.0 * 2.0 - 1.0;
    double v = qv / 254.0 * 2.0 - 1.0;
    const double z = 1.0 - std::fabs(u) - std::fabs(v);
    // A negative z means the point lies in the folded outer triangles of the square, which hold
    // the lower hemisphere. Code 0xFFFF gives u = v = 1 and z = -1, and unfolding yields (0, 0,
    // -1).
    if (z < 0) {
        const double su = u >= 0 ? 1.0 : -1.0;
        const double sv = v >= 0 ? 1.0 : -1.0;
        // Both new values need the old u and v, hence the temporaries.
        const double nu = (1.0 - std::fabs(v)) * su;
        const double nv = (1.0 - std::fabs(u)) * sv;
        u = nu;
        v = nv;
    }
    const double length = std::sqrt(u * u + v * v + z * z);
    direction[0] = u / length;
    direction[1] = v / length;
    direction[2] = z / length;
    return true;
}

} // namespace xvs_test
