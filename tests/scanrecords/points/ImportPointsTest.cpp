/*
 * Fixes the byte layout of the four import point records and the behaviour of the functions that
 * work on them. Layout tests fill the common leading fields, build the expected bytes separately
 * by offset, and compare the two. Later tests cover the axis permutation, the near-duplicate
 * check, and the round trip in which the basic part is taken from a wider record and merged back
 * after filtering. That merge keeps the colour and trailing fields of the original point.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "scanrecords/points/ImportPoints.h"

using namespace Velmora::Oravex::ImportExport;
using Velmora::Oravex::Foundation::XVVector2T;
using Velmora::Oravex::Foundation::XVVector3T;
using Velmora::Oravex::Foundation::XVVector4T;

namespace {

using Vec = XVVector3T<double>;

// Copies the object as it lies in memory, so its size and any padding become part of the
// comparison. memcpy requires T to be trivially copyable.
template <typename T>
std::vector<std::uint8_t> bytesOf(const T& value)
{
    std::vector<std::uint8_t> bytes(sizeof(T));
    std::memcpy(bytes.data(), &value, sizeof(T));
    return bytes;
}

// Writes sizeof(T) bytes, lowest first: 0x1234 at offset 24 puts 0x34 in byte 24 and 0x12 in byte
// 25. T may be at most 8 bytes wide, and the caller must have sized the vector, since nothing is
// checked here.
template <typename T>
void putLittleEndian(std::vector<std::uint8_t>& bytes, std::size_t offset, T value)
{
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof(T));
    for (std::size_t i = 0; i < sizeof(T); ++i)
        bytes[offset + i] = static_cast<std::uint8_t>(bits >> (8 * i));
}

// Works for all four records because they share these field names. The values must stay in step
// with expectedBasicBytes. Neighbouring fields get different values, so two exchanged fields do
// not cancel out.
template <typename PointT>
void fillBasicPart(PointT& p)
{
    p.position = Vec(1.5, -2.25, 1e10);
    p.normalIndex = 0x1234;
    p.segmentId = 0xBEEF;
    p.color = XVVector4T<unsigned char>(200, 100, 50, 255);
    p.intensity = 0.75f;
    p.classification = 9;
    p.reserved[0] = 0xA1;
    p.reserved[1] = 0xA2;
    p.primitiveClassification = 0x7E;
}

// Positions take bytes 0 to 23, the two 16-bit fields 24 to 27, colour 28 to 31, intensity 32 to
// 35, and four single bytes 36 to 39. size must be at least 40; bytes beyond that stay zero for
// the caller to fill.
std::vector<std::uint8_t> expectedBasicBytes(std::size_t size)
{
    std::vector<std::uint8_t> bytes(size, 0);
    putLittleEndian(bytes, 0, 1.5);
    putLittleEndian(bytes, 8, -2.25);
    putLittleEndian(bytes, 16, 1e10);
    // The explicit type matters: a bare literal would deduce int and write four bytes, running
    // into the next field. For the same reason the intensity below needs its f suffix.
    putLittleEndian<std::uint16_t>(bytes, 24, 0x1234);
    putLittleEndian<std::uint16_t>(bytes, 26, 0xBEEF);
    bytes[28] = 200;
    bytes[29] = 100;
    bytes[30] = 50;
    bytes[31] = 255;
    putLittleEndian(bytes, 32, 0.75f);
    bytes[36] = 9;
    bytes[37] = 0xA1;
    bytes[38] = 0xA2;
    bytes[39] = 0x7E;
    return bytes;
}

TEST(ImportPointRecords, BasicAndUnifiedRecordsAreFortyBytesInTheStagedOrder)
{
    BasicOctreeImportPoint basic;
    fillBasicPart(basic);
    // Comparing vectors compares their lengths too, so this also checks that the record is exactly
    // 40 bytes.
    EXPECT_EQ(bytesOf(basic), expectedBasicBytes(40));

    UnifiedOctreeImportPoint unified;
    fillBasicPart(unified);
    EXPECT_EQ(bytesOf(unified), expectedBasicBytes(40));
}

TEST(ImportPointRecords, ExtendedRecordAppendsTheTimestampAtByteForty)
{
    ExtendedOctreeImportPoint point;
    fillBasicPart(point);
    point.timestamp = 12345.678;
    std::vector<std::uint8_t> expected = expectedBasicBytes(48);
    putLittleEndian(expected, 40, 12345.678);
    EXPECT_EQ(bytesOf(point), expected);
}

TEST(ImportPointRecords, StructuredRecordAppendsAzimuthThenElevation)
{
    StructuredOctreeImportPoint point;
    fillBasicPart(point);
    point.azEl = XVVector2T<float>(-3.0f, 1.25f);
    std::vector<std::uint8_t> expected = expectedBasicBytes(48);
    // Two 4-byte floats fill bytes 40 to 47, so this record is as long as the extended one, whose
    // last 8 bytes hold one double instead.
    putLittleEndian(expected, 40, -3.0f);
    putLittleEndian(expected, 44, 1.25f);
    EXPECT_EQ(bytesOf(point), expected);
}

// Zero in every byte also means positive zero in the floating-point fields, since -0.0 has its
// sign bit set.
TEST(ImportPointRecords, DefaultRecordsAreAllZeroBytes)
{
    EXPECT_EQ(bytesOf(BasicOctreeImportPoint{}), std::vector<std::uint8_t>(40, 0));
    EXPECT_EQ(bytesOf(UnifiedOctreeImportPoint{}), std::vector<std::uint8_t>(40, 0));
    EXPECT_EQ(bytesOf(ExtendedOctreeImportPoint{}), std::vector<std::uint8_t>(48, 0));
    EXPECT_EQ(bytesOf(StructuredOctreeImportPoint{}), std::vector<std::uint8_t>(48, 0));
}

TEST(ImportPointRecords, ArraysOfRecordsHaveNoGapsBetweenRecords)
{
    // Staged files hold records back to back; an array must match that stride.
    EXPECT_EQ(sizeof(BasicOctreeImportPoint[3]), 120u);
    EXPECT_EQ(sizeof(ExtendedOctreeImportPoint[3]), 144u);
    EXPECT_EQ(sizeof(StructuredOctreeImportPoint[3]), 144u);
}

struct UpAxisCase {
    std::int32_t code;
    Vec expected;
};

// The input 1, 2, 3 makes each result name its source: code 0 gives (-3, 2, 1), that is (-z, y,
// x). Every row is a pure rotation, so handedness is kept. Codes 1 and 4 undo each other, as do 0
// and 3.
TEST(ConvertToUpAxis, PermutesPositionsByTheUpAxisTable)
{
    const Vec input(1.0, 2.0, 3.0);
    const UpAxisCase cases[] = {
        {0, Vec(-3.0, 2.0, 1.0)}, {1, Vec(1.0, -3.0, 2.0)}, {2, Vec(1.0, 2.0, 3.0)},
        {3, Vec(3.0, 2.0, -1.0)}, {4, Vec(1.0, 3.0, -2.0)}, {5, Vec(-1.0, 2.0, -3.0)},
    };
    for (const UpAxisCase& c : cases) {
        // The output starts as the input, so code 2 meets its row whether the function copies the
        // vector or leaves it alone.
        Vec output = input;
        convertToUpAxis(input, output, c.code);
        EXPECT_EQ(output, c.expected) << "code " << c.code;
    }
}

// An unknown code is not reported, so the caller has to give output a sensible value beforehand.
// The extreme values make sure that the code is range-checked on both sides.
TEST(ConvertToUpAxis, CodesOutsideTheTableLeaveTheOutputAsItWas)
{
    for (std::int32_t code :
         {-1, 6, 7, std::numeric_limits<std::int32_t>::max(), std::numeric_limits<std::int32_t>::min()}) {
        Vec output(1.0, 2.0, 3.0);
        convertToUpAxis(Vec(9.0, 9.0, 9.0), output, code);
        EXPECT_EQ(output, Vec(1.0, 2.0, 3.0)) << "code " << code;
    }
}

// Writing components directly would fail here. With code 0, x becomes -3 first, and z would then
// read that -3 instead of the original 1.
TEST(ConvertToUpAxis, ConvertsInPlace)
{
    // The indexer converts a translation in place: input and output are one vector.
    for (std::int32_t code : {0, 1, 3, 4, 5}) {
        // The expected value comes from a call with separate vectors, which the table test above
        // checks on its own.
        Vec expected(1.0, 2.0, 3.0);
        convertToUpAxis(Vec(1.0, 2.0, 3.0), expected, code);
        Vec inPlace(1.0, 2.0, 3.0);
        convertToUpAxis(inPlace, inPlace, code);
        EXPECT_EQ(inPlace, expected) << "code " << code;
    }
}

struct DistinctCase {
    const char* label;
    Vec candidate;
    Vec last;
    bool distinct;
};

// A candidate exactly at the origin always counts as distinct, even against another origin; the
// exemption depends on the candidate, so (1e-5, 0, 0) after the origin is dropped. Otherwise the
// squared distance decides: three axes of 0.0003 sum to 2.7e-7 and pass, three of 0.0002 sum to
// 1.2e-7 and do not. A NaN distance must count as distinct, or one unreadable record would
// suppress the point after it.
TEST(IsDistinctPoint, DropsOnlyPointsCloserThanTheNearDuplicateDistance)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const DistinctCase cases[] = {
        {"origin against origin", Vec(0, 0, 0), Vec(0, 0, 0), true},
        {"origin against a near point", Vec(0, 0, 0), Vec(1e-6, 0, 0), true},
        {"negative zero is the origin", Vec(-0.0, 0, -0.0), Vec(0, 0, 0), true},
        {"squared distance 1.6e-7", Vec(1, 0, 0), Vec(1.0004, 0, 0), false},
        {"squared distance 1e-6", Vec(1, 0, 0), Vec(1.001, 0, 0), true},
        {"same point", Vec(5, -4, 3), Vec(5, -4, 3), false},
        {"tiny point next to the origin", Vec(1e-5, 0, 0), Vec(0, 0, 0), false},
        {"distance spread over three axes", Vec(1, 1, 1), Vec(1.0003, 1.0003, 1.0003), true},
        {"just under the threshold on three axes", Vec(1, 1, 1), Vec(1.0002, 1.0002, 1.0002), false},
        {"after an unreadable last record", Vec(1, 2, 3), Vec(nan, 0, 0), true},
        {"after an infinite last record", Vec(1, 2, 3), Vec(inf, 0, 0), true},
    };
    for (const DistinctCase& c : cases)
        EXPECT_EQ(isDistinctPoint(c.candidate, c.last), c.distinct) << c.label;
}

TEST(IsDistinctPoint, ThresholdSitsAtTheNearDuplicateDistance)
{
    // The constant is a squared distance, hence the root. Stepping one percent to either side
    // avoids depending on rounding at the exact limit. The candidate lies away from the origin, so
    // the origin exemption plays no part.
    const double d = std::sqrt(DistinctPointMinSquaredDistance);
    const Vec candidate(0.0, 0.0, 1.0);
    EXPECT_FALSE(isDistinctPoint(candidate, Vec(0.0, 0.0, 1.0 + 0.99 * d)));
    EXPECT_TRUE(isDistinctPoint(candidate, Vec(0.0, 0.0, 1.0 + 1.01 * d)));
    EXPECT_FALSE(isDistinctPoint(candidate, Vec(0.99 * d, 0.0, 1.0)));
    EXPECT_TRUE(isDistinctPoint(candidate, Vec(0.0, -1.01 * d, 1.0)));
}

BasicOctreeImportPoint zeroedFilterOutput() { return BasicOctreeImportPoint{}; }

// A filter output of zeros overwrites the basic fields with zeros; nothing is treated as "not
// set". Only the colour and the grid angles come from the original point.
TEST(UpdateWithBasicOctreeImportPoint, ZeroedFilterOutputKeepsColourAndGridAngles)
{
    StructuredOctreeImportPoint point;
    fillBasicPart(point);
    point.azEl = XVVector2T<float>(0.5f, -0.25f);

    const StructuredOctreeImportPoint merged = updateWithBasicOctreeImportPoint(point, zeroedFilterOutput());
    EXPECT_EQ(merged.position, Vec(0.0, 0.0, 0.0));
    EXPECT_EQ(merged.intensity, 0.0f);
    EXPECT_EQ(merged.classification, 0);
    EXPECT_EQ(merged.normalIndex, 0);
    EXPECT_EQ(merged.segmentId, 0);
    EXPECT_EQ(merged.primitiveClassification, 0);
    EXPECT_EQ(merged.color, point.color);
    EXPECT_EQ(merged.azEl, point.azEl);
}

TEST(UpdateWithBasicOctreeImportPoint, FilterOutputReplacesEverythingButColourAndTrailingFields)
{
    BasicOctreeImportPoint filtered;
    filtered.position = Vec(7.0, 8.0, 9.0);
    filtered.normalIndex = 3;
    filtered.segmentId = 4;
    filtered.color = XVVector4T<unsigned char>(1, 2, 3, 4); // must be ignored
    filtered.intensity = 0.125f;
    filtered.classification = 6;
    filtered.reserved[0] = 0x11;
    filtered.reserved[1] = 0x22;
    filtered.primitiveClassification = 0x33;

    // Generic, so the same checks serve the three record types passed below. Colour is the one
    // field compared with the original instead of the filter output.
    const auto checkBasicPart = [&](const auto& merged, const auto& original) {
        EXPECT_EQ(merged.position, filtered.position);
        EXPECT_EQ(merged.normalIndex, 3);
        EXPECT_EQ(merged.segmentId, 4);
        EXPECT_EQ(merged.color, original.color);
        EXPECT_EQ(merged.intensity, 0.125f);
        EXPECT_EQ(merged.classification, 6);
        EXPECT_EQ(merged.reserved[0], 0x11);
        EXPECT_EQ(merged.reserved[1], 0x22);
        EXPECT_EQ(merged.primitiveClassification, 0x33);
    };

    BasicOctreeImportPoint basic;
    fillBasicPart(basic);
    checkBasicPart(updateWithBasicOctreeImportPoint(basic, filtered), basic);

    UnifiedOctreeImportPoint unified;
    fillBasicPart(unified);
    checkBasicPart(updateWithBasicOctreeImportPoint(unified, filtered), unified);

    ExtendedOctreeImportPoint extended;
    fillBasicPart(extended);
    extended.timestamp = 99.5;
    const ExtendedOctreeImportPoint mergedExtended = updateWithBasicOctreeImportPoint(extended, filtered);
    checkBasicPart(mergedExtended, extended);
    // The filter output has no timestamp, so the value can only come from the original record.
    EXPECT_EQ(mergedExtended.timestamp, 99.5);
}

// The full byte comparison shows that the trailing timestamp or angles are cut off and that the
// basic part, colour and reserved bytes included, arrives unchanged.
TEST(GetBasicOctreeImportPoint, TakesTheFirstFortyBytesOfAWiderRecord)
{
    ExtendedOctreeImportPoint extended;
    fillBasicPart(extended);
    extended.timestamp = 3.0;
    EXPECT_EQ(bytesOf(getBasicOctreeImportPoint(extended)), expectedBasicBytes(40));

    StructuredOctreeImportPoint structured;
    fillBasicPart(structured);
    structured.azEl = XVVector2T<float>(1.0f, 2.0f);
    EXPECT_EQ(bytesOf(getBasicOctreeImportPoint(structured)), expectedBasicBytes(40));
}

} // namespace
