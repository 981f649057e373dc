#pragma once
// The point records of the import pipeline. A processor fills one per source point, filters it
// and stages it byte for byte in a temporary point file (".temp05"); the indexer reads the files
// back. The layouts are therefore a file format: little-endian, fixed offsets, checked below.
// Records are plain values; the templates of the pipeline are instantiated for each of them.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "scanrecords/ImportConstants.h"
#include "platform/foundation/XVVector.h"

namespace Velmora::Oravex::ImportExport {

// Position, normal code, segment, RGBA colour, intensity and classification; 40 bytes.
struct BasicOctreeImportPoint {
    Foundation::XVVector3T<double> position{0.0, 0.0, 0.0};
    std::uint16_t normalIndex = 0;
    std::uint16_t segmentId = 0;
    Foundation::XVVector4T<unsigned char> color{};
    float intensity = 0.0f;
    std::uint8_t classification = 0;
    std::uint8_t reserved[2] = {0, 0};
    std::uint8_t primitiveClassification = 0;
};

// The Basic layout followed by a per-point time stamp; 48 bytes.
struct ExtendedOctreeImportPoint {
    Foundation::XVVector3T<double> position{0.0, 0.0, 0.0};
    std::uint16_t normalIndex = 0;
    std::uint16_t segmentId = 0;
    Foundation::XVVector4T<unsigned char> color{};
    float intensity = 0.0f;
    std::uint8_t classification = 0;
    std::uint8_t reserved[2] = {0, 0};
    std::uint8_t primitiveClassification = 0;
    double timestamp = 0.0;
};

// The Basic layout followed by the grid angles of a structured scan (radians); 48 bytes.
struct StructuredOctreeImportPoint {
    Foundation::XVVector3T<double> position{0.0, 0.0, 0.0};
    std::uint16_t normalIndex = 0;
    std::uint16_t segmentId = 0;
    Foundation::XVVector4T<unsigned char> color{};
    float intensity = 0.0f;
    std::uint8_t classification = 0;
    std::uint8_t reserved[2] = {0, 0};
    std::uint8_t primitiveClassification = 0;
    Foundation::XVVector2T<float> azEl{}; // x azimuth, y elevation
};

// The Basic layout under a type of its own, so the indexer has a distinct instance for it. No
// import path creates these records.
struct UnifiedOctreeImportPoint {
    Foundation::XVVector3T<double> position{0.0, 0.0, 0.0};
    std::uint16_t normalIndex = 0;
    std::uint16_t segmentId = 0;
    Foundation::XVVector4T<unsigned char> color{};
    float intensity = 0.0f;
    std::uint8_t classification = 0;
    std::uint8_t reserved[2] = {0, 0};
    std::uint8_t primitiveClassification = 0;
};

// True for the four record types above; the pipeline's templates accept only these.
template <typename PointT>
inline constexpr bool IsImportPoint =
    std::is_same_v<PointT, BasicOctreeImportPoint> || std::is_same_v<PointT, ExtendedOctreeImportPoint> ||
    std::is_same_v<PointT, StructuredOctreeImportPoint> || std::is_same_v<PointT, UnifiedOctreeImportPoint>;

// Writes `input` permuted for the up-axis code into `output` (`input` and `output` may be the
// same vector). A code outside 0..5 leaves `output` as it was, so callers copy the input first.
void convertToUpAxis(const Foundation::XVVector3T<double>& input, Foundation::XVVector3T<double>& output,
                     std::int32_t upAxis);

// Whether `candidate` may be staged after the record at `last`: the origin always may (points
// zeroed by the range filter); any other point unless it lies closer to `last` than the
// near-duplicate distance.
bool isDistinctPoint(const Foundation::XVVector3T<double>& candidate, const Foundation::XVVector3T<double>& last);

// The first 40 bytes of a record as a Basic record: what a point filter works on.
template <typename PointT>
BasicOctreeImportPoint getBasicOctreeImportPoint(const PointT& point);

// Merges a filter's output back into the unfiltered point: position, normal, segment,
// intensity, classification and the bytes after it come from `filtered`; colour, time stamp and
// grid angles stay those of `point`, so a filter can never change them.
template <typename PointT>
PointT updateWithBasicOctreeImportPoint(const PointT& point, const BasicOctreeImportPoint& filtered);

// Layouts: every size and offset is part of the staged file format.
static_assert(std::endian::native == std::endian::little, "staged records are little-endian");
static_assert(sizeof(double) == 8 && sizeof(float) == 4);
static_assert(sizeof(Foundation::XVVector3T<double>) == 24);
static_assert(sizeof(Foundation::XVVector4T<unsigned char>) == 4);
static_assert(sizeof(Foundation::XVVector2T<float>) == 8);

#define XV_CHECK_BASIC_LAYOUT(T)                                                    \
    static_assert(std::is_standard_layout_v<T> && std::is_trivially_copyable_v<T>); \
    static_assert(offsetof(T, position) == 0);                                      \
    static_assert(offsetof(T, normalIndex) == 24);                                  \
    static_assert(offsetof(T, segmentId) == 26);                                    \
    static_assert(offsetof(T, color) == 28);                                        \
    static_assert(offsetof(T, intensity) == 32);                                    \
    static_assert(offsetof(T, classification) == 36);                               \
    static_assert(offsetof(T, reserved) == 37);                                     \
    static_assert(offsetof(T, primitiveClassification) == 39)

XV_CHECK_BASIC_LAYOUT(BasicOctreeImportPoint);
XV_CHECK_BASIC_LAYOUT(ExtendedOctreeImportPoint);
XV_CHECK_BASIC_LAYOUT(StructuredOctreeImportPoint);
XV_CHECK_BASIC_LAYOUT(UnifiedOctreeImportPoint);
#undef XV_CHECK_BASIC_LAYOUT

static_assert(sizeof(BasicOctreeImportPoint) == BasicPointRecordSize);
static_assert(sizeof(UnifiedOctreeImportPoint) == BasicPointRecordSize);
static_assert(sizeof(ExtendedOctreeImportPoint) == WidePointRecordSize);
static_assert(offsetof(ExtendedOctreeImportPoint, timestamp) == 40);
static_assert(sizeof(StructuredOctreeImportPoint) == WidePointRecordSize);
static_assert(offsetof(StructuredOctreeImportPoint, azEl) == 40);

} // namespace Velmora::Oravex::ImportExport
