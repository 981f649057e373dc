/*
 * Pins down the binary records of a scan file: their sizes, the bit or byte position of their
 * fields, and what the setters do with values that do not fit. Fields are set through the record
 * classes and then checked against the raw bytes from data(), read by small helpers that do not
 * share the classes' code. Getters and fromBytes are checked on the way back, so that writing and
 * reading agree with each other as well as with the layout. A change that moves a field breaks
 * these tests even if its setter and getter still match.
 */
#include "platform/engine/OctreeFileHeader.h"
#include "platform/engine/OtherScanInfoStruct.h"
#include "platform/engine/RawPointConverter.h"
#include "platform/engine/VoxelInteriorNode.h"
#include "platform/engine/VoxelLeafNode.h"
#include "platform/foundation/XVUUID.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

using namespace Velmora::Oravex;
using Engine::OctreeFileHeader;
using Engine::VoxelInteriorNode;
using Engine::VoxelLeafNode;
using Foundation::XVVector3T;
using Foundation::XVVector4T;

namespace {

// Builds the value lowest byte first, so the layout is tested as little-endian whatever the host's
// own order: the bytes CD AB 00 00 give 0xABCD.
std::uint32_t u32At(const std::uint8_t* p)
{
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24);
}

std::uint64_t u64At(const std::uint8_t* p)
{
    std::uint64_t v = 0;
    // Each byte is widened to 64 bits before its shift, which reaches 56 for the last one and
    // would overflow an int.
    for (int i = 0; i < 8; ++i)
        v |= std::uint64_t(p[i]) << (8 * i);
    return v;
}

double f64At(const std::uint8_t* p)
{
    const std::uint64_t bits = u64At(p);
    double d;
    // Copying the bits turns them into a double without breaking the aliasing rules, as a pointer
    // cast would.
    std::memcpy(&d, &bits, 8);
    return d;
}

} // namespace

TEST(ScanFileRecords, RecordSizes)
{
    // The block directory fills the header to its end: it starts at byte 301 and holds 4096
    // entries of 24 bytes, and 301 + 98304 = 98605.
    EXPECT_EQ(sizeof(OctreeFileHeader), 98605u);
    EXPECT_EQ(sizeof(VoxelInteriorNode), 4u);
    EXPECT_EQ(sizeof(VoxelLeafNode), 16u);
    EXPECT_EQ(sizeof(Foundation::XVBox), 48u);
    // Arrays of records are written as they lie in memory: no padding between elements.
    EXPECT_EQ(sizeof(VoxelLeafNode[3]), 48u);
    EXPECT_EQ(sizeof(VoxelInteriorNode[5]), 20u);
}

TEST(ScanFileRecords, LeafRecordRoundTripsEverySetterField)
{
    struct Case {
        XVVector3T<float> offset;
        XVVector4T<unsigned char> rgba;
        std::uint16_t normal;
        std::uint8_t lidar, primitive;
    };
    const std::vector<Case> cases = {
        {{0.0f, 0.0f, 0.0f}, {0, 0, 0, 0}, 0, 0, 0},
        {{1.5f, 2.25f, 235.71f}, {255, 128, 1, 200}, 0xFEFE, 255, 255},
        {{0.000061f, 100.0001f, 12.3456f}, {10, 20, 30, 40}, 0x7F7F, 2, 7},
        {{255.9998f, 0.5f, 3.0f}, {1, 2, 3, 4}, 0xFFFF, 18, 1},
    };
    for (const auto& c : cases) {
        // z differs in each row, so it is enough to name the failing case.
        SCOPED_TRACE(c.offset.z);
        VoxelLeafNode leaf;
        leaf.setRawOffsetFromBoundingBox(c.offset);
        leaf.setRGBA(c.rgba);
        leaf.setNormal(c.normal);
        leaf.setLidarClassification(c.lidar);
        leaf.setPrimitiveClassification(c.primitive);

        // Read back through a copy of the bytes, as a reader of the file would.
        VoxelLeafNode copy;
        std::memcpy(copy.data(), leaf.data(), sizeof(VoxelLeafNode));
        const XVVector3T<float> o = copy.getRawOffsetFromBoundingBox();
        // One unit is 1/8192, so rounding to the nearest unit may move a coordinate by 1/16384,
        // about 0.000061. The 1e-9 leaves room for floating-point error.
        const double halfStep = VoxelLeafNode::kOffsetUnit / 2 + 1e-9;
        EXPECT_NEAR(o.x, c.offset.x, halfStep);
        EXPECT_NEAR(o.y, c.offset.y, halfStep);
        EXPECT_NEAR(o.z, c.offset.z, halfStep);
        EXPECT_EQ(copy.getRGBA(), c.rgba);
        EXPECT_EQ(copy.getNormal(), c.normal);
        EXPECT_EQ(copy.getLidarClassification(), c.lidar);
        EXPECT_EQ(copy.getPrimitiveClassification(), c.primitive);
    }
}

TEST(ScanFileRecords, LeafRecordBytesFollowTheDocumentedLayout)
{
    VoxelLeafNode leaf;
    leaf.setRawOffsetFromBoundingBox({1.0f, 2.0f, 0.5f}); // 8192, 16384, 4096 units
    leaf.setRGBA({0x11, 0x22, 0x33, 0x44});
    leaf.setNormal(0xABCD);
    leaf.setLidarClassification(6);
    leaf.setPrimitiveClassification(9);
    const std::uint8_t* b = leaf.data();
    // Three 21-bit fields share one 64-bit word: x in bits 0 to 20, y in 21 to 41, z in 42 to 62.
    EXPECT_EQ(u64At(b), 8192ull | (16384ull << 21) | (4096ull << 42));
    EXPECT_EQ(b[8], 0x11);
    EXPECT_EQ(b[11], 0x44);
    // The 16-bit normal lies low byte first.
    EXPECT_EQ(b[12], 0xCD);
    EXPECT_EQ(b[13], 0xAB);
    EXPECT_EQ(b[14], 6);
    EXPECT_EQ(b[15], 9);
}

TEST(ScanFileRecords, LeafOffsetsOutsideTheRangeAreClampedNotWrapped)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float in;
        double out;
    };
    // Infinity is treated like NaN and becomes 0, whereas a finite value that is too large, such
    // as 300, stops at kMaxOffset.
    const std::vector<Case> cases = {
        {-3.0f, 0.0}, {nan, 0.0}, {300.0f, VoxelLeafNode::kMaxOffset}, {std::numeric_limits<float>::infinity(), 0.0}};
    for (const auto& c : cases) {
        VoxelLeafNode leaf;
        leaf.setRawOffsetFromBoundingBox({c.in, 1.0f, c.in});
        const XVVector3T<float> o = leaf.getRawOffsetFromBoundingBox();
        EXPECT_NEAR(o.x, c.out, 1e-6) << c.in;
        // y lies between x and z in the packed word, so bits spilling out of x would show here.
        // 1.0 is exactly 8192 units and loses nothing to rounding.
        EXPECT_FLOAT_EQ(o.y, 1.0f); // neighbours are not disturbed
        EXPECT_NEAR(o.z, c.out, 1e-6);
        EXPECT_EQ(leaf.data()[7] & 0x80, 0); // bit 63 stays clear
    }
}

TEST(ScanFileRecords, InteriorNodeFieldsTable)
{
    struct Case {
        std::uint8_t mask;
        std::int32_t index;
        int leaf;
        std::uint32_t word;
        // The expected return value of setIndexToChild. -1 is a valid way to say no child and
        // counts as stored; -2 is refused, though both read back as -1.
        bool stored;
        std::int32_t readIndex;
    };
    // The child mask takes bits 0 to 7, the leaf flag bit 8 and the index the upper 23 bits, where
    // all ones mean no index. The largest usable index is therefore 0x7FFFFE, because 0x7FFFFF is
    // that marker.
    const std::vector<Case> cases = {
        {0x00, -1, 1, 0xFFFFFE00u | 0x100u, true, -1},
        {0xFF, 0, 0, 0x000000FFu, true, 0},
        {0x81, 524286, 0, 0x81u | (524286u << 9), true, 524286},
        {0x10, 0x7FFFFE, 1, 0x10u | 0x100u | (0x7FFFFEu << 9), true, 0x7FFFFE},
        {0x01, 0x7FFFFF, 0, 0x01u | (0x7FFFFFu << 9), false, -1}, // too large: no index
        {0x01, -2, 0, 0x01u | (0x7FFFFFu << 9), false, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        VoxelInteriorNode node;
        node.setChildInfo(c.mask);
        EXPECT_EQ(node.setIndexToChild(c.index), c.stored);
        // Called last, so the word compared below also shows that the flag leaves the mask and
        // index bits alone.
        node.setLeafInfo(c.leaf);
        EXPECT_EQ(u32At(node.data()), c.word);
        EXPECT_EQ(node.getChildInfo(), c.mask);
        EXPECT_EQ(node.getIndexToChild(), c.readIndex);
        EXPECT_EQ(node.getLeafInfo(), c.leaf != 0);
    }
    EXPECT_EQ(VoxelInteriorNode().getIndexToChild(), -1);
}

TEST(ScanFileRecords, HeaderDefaultsAndFieldOffsets)
{
    OctreeFileHeader h;
    // Points into h itself, so what the setters below write is visible through b.
    const std::uint8_t* b = h.data();
    EXPECT_EQ(std::memcmp(b, "VELMXVOT", 8), 0);
    EXPECT_EQ(u32At(b + 8), 98605u);
    EXPECT_EQ(u32At(b + 12), 1u);
    // ASSERT ends the test at the first nonzero byte instead of reporting up to 98589 failures.
    for (std::size_t i = 16; i < OctreeFileHeader::kSize; ++i)
        ASSERT_EQ(b[i], 0) << "byte " << i;

    h.setTranslation({1.0, 2.0, 3.0});
    h.setRotation({0.1, 0.2, 0.3});
    h.setScale({1.0, 1.0, 1.0});
    h.setOctreeOffset({-5.0, 0.0, 5.0});
    h.setRootCube(Foundation::XVBox({-8.0, -8.0, -8.0}, {8.0, 8.0, 8.0}));
    h.setRootBounds(Foundation::XVBox({-1.0, -2.0, -3.0}, {1.0, 2.0, 3.0}));
    h.setOctreeFlags(0x83);
    h.setScanSourceType(134);
    // Larger than 2^32: a count cut to 32 bits would come back as 705032704.
    h.setPointCount(5000000000ull);
    h.setHasColor(true);
    h.setHasIntensity(true);
    h.setBlockCount(4);
    ASSERT_TRUE(h.setBlockEntry(1, {3, 99000, 256}));
    // Valid entries are 0 to 4095; one past the end is refused, since it would lie beyond the
    // header.
    EXPECT_FALSE(h.setBlockEntry(4096, {1, 1, 1}));

    EXPECT_DOUBLE_EQ(f64At(b + 16), 1.0);
    // Vectors are three doubles, 24 bytes each: translation at 16, rotation at 40, scale at 64,
    // octree offset at 88. Byte 56 is thus the rotation's z.
    EXPECT_DOUBLE_EQ(f64At(b + 56), 0.3);
    EXPECT_DOUBLE_EQ(f64At(b + 88), -5.0);
    EXPECT_DOUBLE_EQ(f64At(b + 112), -8.0);
    // A box is its lower corner followed by its upper one, so + 24 is the upper x and + 40 the
    // upper z.
    EXPECT_DOUBLE_EQ(f64At(b + 112 + 40), 8.0);
    EXPECT_DOUBLE_EQ(f64At(b + 160 + 24), 1.0);
    EXPECT_EQ(u32At(b + 208), 0x83u);
    EXPECT_EQ(u32At(b + 212), 134u);
    EXPECT_EQ(u64At(b + 216), 5000000000ull);
    EXPECT_EQ(b[224], 1);
    EXPECT_EQ(b[225], 0);
    EXPECT_EQ(b[226], 1);
    EXPECT_EQ(u32At(b + 297), 4u);
    // Entry 1 starts 24 bytes into the directory. It holds a 32-bit value, four zero bytes and two
    // 64-bit values, the first of them the offset.
    EXPECT_EQ(u32At(b + 301 + 24), 3u);
    EXPECT_EQ(u32At(b + 301 + 28), 0u);
    EXPECT_EQ(u64At(b + 301 + 32), 99000u);
    EXPECT_EQ(u64At(b + 301 + 40), 256u);
    EXPECT_EQ(h.getBlockEntry(1).offset, 99000u);

    OctreeFileHeader back;
    EXPECT_TRUE(OctreeFileHeader::fromBytes(h.data(), OctreeFileHeader::kSize, back));
    EXPECT_EQ(back.getPointCount(), 5000000000ull);
    EXPECT_FALSE(OctreeFileHeader::fromBytes(h.data(), OctreeFileHeader::kSize - 1, back));
    std::vector<std::uint8_t> corrupt(h.data(), h.data() + OctreeFileHeader::kSize);
    corrupt[0] = 'X';
    EXPECT_FALSE(OctreeFileHeader::fromBytes(corrupt.data(), corrupt.size(), back));
}

TEST(ScanFileRecords, HeaderTextFieldsNeverOverrunTheirSpace)
{
    OctreeFileHeader h;
    h.setBlockCount(4);
    const std::string id = Foundation::XVUUID().toLegacyString().getString();
    ASSERT_TRUE(h.setIdentifier(id));
    // The 38 characters end at byte 264. The coordinate system's 32 bytes follow at 265 and reach
    // up to the block count at 297.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(h.data() + 227), 38), id);
    // A text of the wrong form is refused, and the earlier identifier stays.
    EXPECT_FALSE(h.setIdentifier("{short}"));
    EXPECT_EQ(h.getIdentifier(), id);

    struct Name {
        std::string in;
        std::string stored;
    };
    // The field may be filled to its last byte with no terminating zero, so forty letters keep 32.
    // A zero inside the text ends it.
    const std::vector<Name> names = {
        {"EPSG:32633", "EPSG:32633"},
        {std::string(40, 'A'), std::string(32, 'A')},
        // 31 ASCII bytes then a two-byte letter: the letter does not fit and is left out whole.
        {std::string(31, 'b') + "\xC3\xA9", std::string(31, 'b')},
        {"abc" + std::string(1, '\0') + "def", "abc"},
    };
    for (const auto& n : names) {
        // Exactly 32 bytes, so it fills the field, and any part the next call failed to clear
        // would show in the text read back.
        h.setCoordinateSystem("previous content that is long!!!");
        h.setCoordinateSystem(n.in);
        EXPECT_EQ(h.getCoordinateSystem(), n.stored);
        EXPECT_EQ(h.data()[264], id.back()); // the identifier before it is intact
        EXPECT_EQ(h.getBlockCount(), 4u);    // and the count after it
    }
}

TEST(ScanFileRecords, RawPointIsThePositionFromTheCubeCorner)
{
    const XVVector3T<double> corner{-100.0, 20.0, 3.5};
    const XVVector3T<double> p{-99.0, 21.5, 3.5};
    const XVVector3T<double> raw = Engine::RawPointConverter::scanCoordToRawPoint(corner, p);
    // The corner is subtracted per axis: -99 - (-100) = 1, 21.5 - 20 = 1.5, 3.5 - 3.5 = 0. These
    // values are exact in binary, so strict equality holds in both directions.
    EXPECT_EQ(raw, XVVector3T<double>(1.0, 1.5, 0.0));
    EXPECT_EQ(Engine::RawPointConverter::rawPointToScanCoord(corner, raw), p);
    const Engine::OtherScanInfoStruct info;
    EXPECT_FALSE(info.notTerrestrial);
    EXPECT_FALSE(info.classesSeen[255]);
}
