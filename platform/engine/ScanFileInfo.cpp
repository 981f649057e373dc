/*
 * Reading the header and sampling the points are separate steps that each open the file. The first
 * checks the header, settles the identifier and keeps the block entries that fit the file; the
 * second takes that result and follows the leaf and node blocks to evenly spaced points. The leaf
 * block holds one descriptor per leaf, while the point records sit in the node block, in shares
 * laid end to end in descriptor order. Sampled positions stay in the scan's own coordinates, so a
 * caller applies getTransform to place them.
 */
#include "platform/engine/ScanFileInfo.h"

#include "platform/foundation/XVString.h"
#include "platform/foundation/XVUUID.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace Velmora::Oravex::Engine {

using Foundation::XVBox;
using Foundation::XVCode;
using Foundation::XVRotationMatrix;
using Foundation::XVString;
using Foundation::XVTransform;
using Foundation::XVUUID;
using Foundation::XVVector3T;

namespace {

// Leaf descriptor fields used here (block kind 2, 368 bytes each).
constexpr std::uint32_t kLeafBlockKind = 2;
constexpr std::uint32_t kNodeBlockKind = 1;
constexpr std::size_t kLeafDescriptorSize = 368;
constexpr std::size_t kLeafPointCountOffset = 100;
constexpr std::size_t kLeafShareSizeOffset = 104;
constexpr std::size_t kVoxelPointSize = 16;
constexpr double kVoxelUnitsPerLength = 8192.0;
// Each axis takes 21 bits, so the largest offset is 2097151 / 8192, just under 256 length units.
constexpr std::uint64_t kQuantMask = 0x1FFFFF;

bool isFinite(const XVVector3T<double>& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// An empty box is stored with +/-DBL_MAX corners, which are finite; NaN and infinity are not.
bool boxIsSound(const XVBox& box) { return isFinite(box.getMin()) && isFinite(box.getMax()); }

std::filesystem::path toPath(const std::wstring& path) { return std::filesystem::path(XVString(path).getString()); }

template <typename T>
T readAt(const std::uint8_t* p)
{
    // Fields in a byte buffer need not be aligned for T, so the value is copied rather than read
    // through a cast pointer.
    T value;
    std::memcpy(&value, p, sizeof(T));
    return value;
}

bool readExact(std::ifstream& in, std::uint64_t offset, void* data, std::size_t size)
{
    // A short read leaves the stream in a failed state, and seekg would do nothing until that is
    // cleared.
    in.clear();
    in.seekg(static_cast<std::streamoff>(offset));
    in.read(static_cast<char*>(data), static_cast<std::streamsize>(size));
    return static_cast<std::size_t>(in.gcount()) == size;
}

bool findBlock(const ScanFileInfo& info, std::uint32_t kind, OctreeFileHeader::BlockEntry& out)
{
    for (const auto& b : info.blocks)
        if (b.kind == kind) {
            out = b;
            return true;
        }
    return false;
}

struct LeafShare {
    XVVector3T<double> cubeMin;
    std::uint64_t pointsOffset = 0; // from the start of the file
    std::uint32_t pointCount = 0;
};

} // namespace

XVTransform ScanFileInfo::getTransform() const
{
    XVRotationMatrix r = XVRotationMatrix::fromEulerAngles(rotation);
    const double s[3] = {scale.x, scale.y, scale.z};
    // Multiplying the columns gives R times diag(s), which scales along the scan's own axes before
    // rotating; multiplying the rows would stretch along the project axes instead.
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col)
            r(row, col) *= s[col];
    return XVTransform(r, translation);
}

XVCode readScanFileInfo(const std::wstring& path, ScanFileInfo& out)
{
    std::error_code ec;
    const std::filesystem::path p = toPath(path);
    // A directory can open as a stream on some platforms, so the file type is checked first; the
    // error_code overload reports failure without throwing.
    if (!std::filesystem::is_regular_file(p, ec))
        return Foundation::StatusPathError;
    std::ifstream in(p, std::ios::binary);
    if (!in)
        return Foundation::StatusPathError;
    in.seekg(0, std::ios::end);
    const std::streamoff end = in.tellg();
    if (end < 0)
        return Foundation::StatusPathError;
    const auto fileSize = static_cast<std::uint64_t>(end);
    if (fileSize < OctreeFileHeader::kSize)
        return Foundation::StatusParseFailed;

    std::vector<std::uint8_t> bytes(OctreeFileHeader::kSize);
    if (!readExact(in, 0, bytes.data(), bytes.size()))
        return Foundation::StatusParseFailed;
    OctreeFileHeader header;
    if (!OctreeFileHeader::fromBytes(bytes.data(), bytes.size(), header))
        return Foundation::StatusParseFailed;

    ScanFileInfo info;
    info.fileSize = fileSize;
    info.translation = header.getTranslation();
    info.rotation = header.getRotation();
    info.scale = header.getScale();
    info.bounds = header.getRootBounds();
    if (!isFinite(info.translation) || !isFinite(info.rotation) || !isFinite(info.scale) || !boxIsSound(info.bounds))
        return Foundation::StatusParseFailed;
    info.pointCount = header.getPointCount();
    info.hasColor = header.getHasColor();
    info.coordinateSystem = header.getCoordinateSystem();

    XVCode result = Foundation::StatusSuccess;
    const std::uint8_t* idBytes = header.data() + OctreeFileHeader::kIdentifierOffset;
    const bool noId =
        std::all_of(idBytes, idBytes + OctreeFileHeader::kIdentifierSize, [](std::uint8_t b) { return b == 0; });
    if (noId) {
        // The new identifier is not written back, so reading the same file again gives a different
        // one.
        info.id = XVUUID().toLegacyString().getWString();
        info.idGenerated = true;
        result = Foundation::StatusLoadedWithWarnings;
    } else {
        const std::string text = header.getIdentifier();
        XVUUID parsed = XVUUID::nil();
        if (text.size() != OctreeFileHeader::kIdentifierSize || text.front() != '{' || text.back() != '}' ||
            !XVUUID::fromString(XVString(text), parsed))
            return Foundation::StatusParseFailed;
        info.id = parsed.toLegacyString().getWString();
    }

    std::uint32_t count = header.getBlockCount();
    if (count > OctreeFileHeader::kMaxBlocks) {
        count = static_cast<std::uint32_t>(OctreeFileHeader::kMaxBlocks);
        info.bodyComplete = false;
    }
    for (std::uint32_t i = 0; i < count; ++i) {
        // The offset is compared with fileSize before the subtraction, which therefore cannot go
        // below zero. In a file of 10000 bytes, an entry past the header at offset 9000 may be up
        // to 1000 bytes long.
        const OctreeFileHeader::BlockEntry e = header.getBlockEntry(i);
        // Written so that a huge offset or length cannot wrap around.
        if (e.offset < OctreeFileHeader::kSize || e.offset > fileSize || e.length > fileSize - e.offset) {
            info.bodyComplete = false;
            continue;
        }
        info.blocks.push_back(e);
    }
    if (!info.bodyComplete)
        result = Foundation::StatusLoadedWithWarnings;
    out = std::move(info);
    return result;
}

bool sampleScanPoints(const std::wstring& path, const ScanFileInfo& info, std::size_t maxPoints,
                      std::vector<SampledPoint>& out)
{
    OctreeFileHeader::BlockEntry leafBlock, nodeBlock;
    // The leaf count takes 8 bytes; in a shorter block, length - 8 further down would wrap.
    if (maxPoints == 0 || !findBlock(info, kLeafBlockKind, leafBlock) || !findBlock(info, kNodeBlockKind, nodeBlock) ||
        leafBlock.length < 8)
        return false;
    std::ifstream in(toPath(path), std::ios::binary);
    if (!in)
        return false;
    std::uint64_t leafCount = 0;
    if (!readExact(in, leafBlock.offset, &leafCount, sizeof(leafCount)))
        return false;
    // The count is believed only as far as the block can hold the descriptors.
    leafCount = std::min<std::uint64_t>(leafCount, (leafBlock.length - 8) / kLeafDescriptorSize);

    std::vector<LeafShare> leaves;
    std::uint64_t total = 0;
    std::uint64_t cursor = 0; // within the node block
    std::uint8_t d[kLeafDescriptorSize];
    for (std::uint64_t i = 0; i < leafCount; ++i) {
        if (!readExact(in, leafBlock.offset + 8 + i * kLeafDescriptorSize, d, sizeof(d)))
            break;
        const auto points = readAt<std::uint32_t>(d + kLeafPointCountOffset);
        const auto share = readAt<std::uint32_t>(d + kLeafShareSizeOffset);
        const std::uint64_t pointBytes = std::uint64_t(points) * kVoxelPointSize;
        // The cursor never passes the end of the block, so the subtraction cannot wrap, and
        // neither can share - pointBytes below.
        if (pointBytes > share || share > nodeBlock.length - cursor)
            break; // the rest of the directory cannot be placed
        LeafShare leaf;
        leaf.cubeMin = {readAt<double>(d), readAt<double>(d + 8), readAt<double>(d + 16)};
        // The records fill the end of the leaf's share: with a share of 1000 bytes and 10 points,
        // they start at 1000 - 160 = 840.
        leaf.pointsOffset = nodeBlock.offset + cursor + (share - pointBytes);
        leaf.pointCount = points;
        // Advanced before a leaf with a non-finite corner is skipped, since its share still takes
        // up room and later leaves are located by this running sum.
        cursor += share;
        if (!isFinite(leaf.cubeMin))
            continue;
        total += points;
        leaves.push_back(leaf);
    }
    // Leaves without points are a success with nothing added; a directory without usable leaves is
    // a failure.
    if (total == 0)
        return !leaves.empty();

    // Rounded up so the sample fits: 1000001 points with maxPoints 200000 give a stride of 6,
    // where 5 would take 200001.
    const std::uint64_t stride = std::max<std::uint64_t>(1, (total + maxPoints - 1) / maxPoints);
    std::uint64_t next = 0; // global index of the next point to take
    std::uint64_t seen = 0;
    std::vector<std::uint8_t> buffer;
    constexpr std::uint64_t kChunkPoints = 65536;
    for (const LeafShare& leaf : leaves) {
        // The size of out counts against maxPoints and is not reset here, so the caller passes an
        // empty vector.
        for (std::uint64_t first = 0; first < leaf.pointCount && out.size() < maxPoints;) {
            // While next is at or above seen, the unsigned difference is the index within this
            // leaf of the next point to take.
            if (next - seen >= leaf.pointCount)
                break; // nothing to take in the rest of this leaf
            const std::uint64_t begin = std::max(first, next - seen);
            // A wide stride reads each taken record alone rather than the chunk around it.
            const std::uint64_t n = stride >= 64 ? 1 : std::min<std::uint64_t>(kChunkPoints, leaf.pointCount - begin);
            buffer.resize(static_cast<std::size_t>(n * kVoxelPointSize));
            // A failed read ends the sampling but still returns true, even when nothing has been
            // added yet.
            if (!readExact(in, leaf.pointsOffset + begin * kVoxelPointSize, buffer.data(), buffer.size()))
                return true;
            for (std::uint64_t k = 0; k < n && out.size() < maxPoints; k += stride) {
                const std::uint8_t* rec = buffer.data() + k * kVoxelPointSize;
                // Bits 0-20, 21-41 and 42-62 hold x, y and z as steps from the cube's minimum
                // corner; a field of 4096 means 0.5.
                const auto word = readAt<std::uint64_t>(rec);
                SampledPoint sp;
                sp.position = {leaf.cubeMin.x + double(word & kQuantMask) / kVoxelUnitsPerLength,
                               leaf.cubeMin.y + double((word >> 21) & kQuantMask) / kVoxelUnitsPerLength,
                               leaf.cubeMin.z + double((word >> 42) & kQuantMask) / kVoxelUnitsPerLength};
                if (info.hasColor) {
                    sp.rgb[0] = rec[8];
                    sp.rgb[1] = rec[9];
                    sp.rgb[2] = rec[10];
                } else {
                    // Without colour the alpha byte carries the intensity.
                    sp.rgb[0] = sp.rgb[1] = sp.rgb[2] = rec[11];
                }
                out.push_back(sp);
            }
            // Index (within the leaf) of the first point the stride takes after this chunk.
            const std::uint64_t lastTaken = begin + ((n - 1) / stride) * stride;
            // The stride runs on across chunks and leaves. With stride 5 and a first leaf of 12
            // points, indexes 0, 5 and 10 are taken and next becomes 15; seen is then 12, so the
            // second leaf starts at its index 3.
            next = seen + lastTaken + stride;
            first = begin + n;
        }
        seen += leaf.pointCount;
        if (next < seen)
            next = seen;
        if (out.size() >= maxPoints)
            break;
    }
    return true;
}

} // namespace Velmora::Oravex::Engine
