#pragma once
// The fixed header at the start of a scan file: 98,605 bytes, little-endian, packed. It is
// kept as the bytes themselves with typed accessors at the fixed offsets, so writing it is
// writing data() and no compiler layout can move a field. The default constructor writes
// the signature (bytes 0-15: "VELMXVOT", header size, format version); every other byte is
// zero. The layout is described for other readers in docs/scan-file-records.md.

#include "platform/foundation/XVBox.h"
#include "platform/foundation/XVVector.h"

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>

namespace Velmora::Oravex::Engine {

class OctreeFileHeader {
public:
    static constexpr std::size_t kSize = 98605;
    static constexpr std::uint32_t kFormatVersion = 1;
    static constexpr char kMagic[8] = {'V', 'E', 'L', 'M', 'X', 'V', 'O', 'T'};

    static constexpr std::size_t kMagicOffset = 0;
    static constexpr std::size_t kHeaderSizeOffset = 8;
    static constexpr std::size_t kVersionOffset = 12;
    static constexpr std::size_t kTranslationOffset = 16;
    static constexpr std::size_t kRotationOffset = 40;
    static constexpr std::size_t kScaleOffset = 64;
    static constexpr std::size_t kOctreeOffsetOffset = 88;
    static constexpr std::size_t kRootCubeOffset = 112;
    static constexpr std::size_t kRootBoundsOffset = 160;
    static constexpr std::size_t kOctreeFlagsOffset = 208;
    static constexpr std::size_t kScanSourceTypeOffset = 212;
    static constexpr std::size_t kPointCountOffset = 216;
    static constexpr std::size_t kHasColorOffset = 224;
    static constexpr std::size_t kHasNormalsOffset = 225;
    static constexpr std::size_t kHasIntensityOffset = 226;
    static constexpr std::size_t kIdentifierOffset = 227;
    static constexpr std::size_t kIdentifierSize = 38;
    static constexpr std::size_t kCoordinateSystemOffset = 265;
    static constexpr std::size_t kCoordinateSystemSize = 32;
    static constexpr std::size_t kBlockCountOffset = 297;
    static constexpr std::size_t kDirectoryOffset = 301;
    static constexpr std::size_t kDirectoryEntrySize = 24;
    static constexpr std::size_t kMaxBlocks = 4096;

    struct BlockEntry {
        std::uint32_t kind = 0;
        std::uint64_t offset = 0;
        std::uint64_t length = 0;
    };

    OctreeFileHeader();

    // A header read back from a file: false when the size or the signature is wrong.
    static bool fromBytes(const void* data, std::size_t size, OctreeFileHeader& out);
    bool hasValidSignature() const;

    void setTranslation(const Foundation::XVVector3T<double>& v) { putVector(kTranslationOffset, v); }
    void setRotation(const Foundation::XVVector3T<double>& v) { putVector(kRotationOffset, v); }
    void setScale(const Foundation::XVVector3T<double>& v) { putVector(kScaleOffset, v); }
    void setOctreeOffset(const Foundation::XVVector3T<double>& v) { putVector(kOctreeOffsetOffset, v); }
    void setRootCube(const Foundation::XVBox& box) { put(kRootCubeOffset, box); }
    void setRootBounds(const Foundation::XVBox& box) { put(kRootBoundsOffset, box); }
    void setOctreeFlags(std::uint32_t flags) { put(kOctreeFlagsOffset, flags); }
    void setScanSourceType(std::int32_t type) { put(kScanSourceTypeOffset, type); }
    void setPointCount(std::uint64_t count) { put(kPointCountOffset, count); }
    void setHasColor(bool on) { mBytes[kHasColorOffset] = on ? 1 : 0; }
    void setHasNormals(bool on) { mBytes[kHasNormalsOffset] = on ? 1 : 0; }
    void setHasIntensity(bool on) { mBytes[kHasIntensityOffset] = on ? 1 : 0; }
    // Copies exactly 38 characters, no terminator; any other length changes nothing (false).
    bool setIdentifier(std::string_view narrow);
    // Zero-fills the 32-byte field, then copies as many whole UTF-8 characters as fit.
    void setCoordinateSystem(std::string_view utf8);
    void setBlockCount(std::uint32_t count) { put(kBlockCountOffset, count); }
    // False for an index at or above kMaxBlocks.
    bool setBlockEntry(std::size_t index, const BlockEntry& entry);

    Foundation::XVVector3T<double> getTranslation() const { return getVector(kTranslationOffset); }
    Foundation::XVVector3T<double> getRotation() const { return getVector(kRotationOffset); }
    Foundation::XVVector3T<double> getScale() const { return getVector(kScaleOffset); }
    Foundation::XVVector3T<double> getOctreeOffset() const { return getVector(kOctreeOffsetOffset); }
    Foundation::XVBox getRootCube() const { return get<Foundation::XVBox>(kRootCubeOffset); }
    Foundation::XVBox getRootBounds() const { return get<Foundation::XVBox>(kRootBoundsOffset); }
    std::uint32_t getOctreeFlags() const { return get<std::uint32_t>(kOctreeFlagsOffset); }
    std::int32_t getScanSourceType() const { return get<std::int32_t>(kScanSourceTypeOffset); }
    std::uint64_t getPointCount() const { return get<std::uint64_t>(kPointCountOffset); }
    bool getHasColor() const { return mBytes[kHasColorOffset] != 0; }
    bool getHasNormals() const { return mBytes[kHasNormalsOffset] != 0; }
    bool getHasIntensity() const { return mBytes[kHasIntensityOffset] != 0; }
    std::string getIdentifier() const;
    std::string getCoordinateSystem() const; // up to the first zero byte
    std::uint32_t getBlockCount() const { return get<std::uint32_t>(kBlockCountOffset); }
    BlockEntry getBlockEntry(std::size_t index) const; // zero entry past kMaxBlocks

    const std::uint8_t* data() const { return mBytes.data(); }
    std::uint8_t* data() { return mBytes.data(); }
    static constexpr std::size_t size() { return kSize; }

    template <typename T>
    void put(std::size_t offset, const T& value)
    {
        static_assert(std::is_trivially_copyable_v<T>);
        std::memcpy(mBytes.data() + offset, &value, sizeof(T));
    }
    template <typename T>
    T get(std::size_t offset) const
    {
        static_assert(std::is_trivially_copyable_v<T>);
        T value;
        std::memcpy(&value, mBytes.data() + offset, sizeof(T));
        return value;
    }

private:
    void putVector(std::size_t offset, const Foundation::XVVector3T<double>& v)
    {
        const double xyz[3] = {v.x, v.y, v.z};
        std::memcpy(mBytes.data() + offset, xyz, sizeof(xyz));
    }
    Foundation::XVVector3T<double> getVector(std::size_t offset) const
    {
        double xyz[3];
        std::memcpy(xyz, mBytes.data() + offset, sizeof(xyz));
        return {xyz[0], xyz[1], xyz[2]};
    }

    std::array<std::uint8_t, kSize> mBytes{};
};

static_assert(std::endian::native == std::endian::little, "scan-file records are stored as they lie in memory");
static_assert(sizeof(OctreeFileHeader) == 98605);
static_assert(OctreeFileHeader::kDirectoryOffset +
                  OctreeFileHeader::kMaxBlocks * OctreeFileHeader::kDirectoryEntrySize ==
              OctreeFileHeader::kSize);

} // namespace Velmora::Oravex::Engine
