/*
 * Packs five yes/no attributes into one byte and reads them back by mask. The constructors build
 * the byte from booleans, while fromByte() and setValue() take it whole. Bits without a name here
 * are therefore kept, and they count in operator== too.
 */
#pragma once
// Which per-point attributes a scan carries, as one byte of flags. The byte is stored in
// status records and scan files as it is.

#include <cstdint>

namespace Velmora::Oravex::Foundation {

class XVScanFormat {
public:
    static constexpr std::uint8_t Color = 0x01;
    static constexpr std::uint8_t Normals = 0x02;
    static constexpr std::uint8_t Intensity = 0x04;
    static constexpr std::uint8_t Classification = 0x08;
    static constexpr std::uint8_t Timestamps = 0x10;

    constexpr XVScanFormat() = default;
    constexpr XVScanFormat(bool color, bool normals, bool intensity)
        : XVScanFormat(color, normals, intensity, false, false)
    {
    }
    // Each true argument contributes its bit: color and intensity alone give 0x01 | 0x04 = 0x05.
    constexpr XVScanFormat(bool color, bool normals, bool intensity, bool classification, bool timestamps)
        : mFlags(static_cast<std::uint8_t>((color ? Color : 0) | (normals ? Normals : 0) | (intensity ? Intensity : 0) |
                                           (classification ? Classification : 0) | (timestamps ? Timestamps : 0)))
    {
    }
    static constexpr XVScanFormat fromByte(std::uint8_t flags)
    {
        XVScanFormat f;
        f.mFlags = flags;
        return f;
    }

    constexpr std::uint8_t getValue() const { return mFlags; }
    constexpr void setValue(std::uint8_t flags) { mFlags = flags; }
    // With a combined mask one matching bit is enough: has(Color | Normals) is true for 0x02.
    constexpr bool has(std::uint8_t flag) const { return (mFlags & flag) != 0; }
    constexpr void set(std::uint8_t flag, bool on = true)
    {
        // The complement is computed as an int, hence the cast; clearing Normals in 0x07 leaves
        // 0x05, and other bits stay as they were.
        mFlags = static_cast<std::uint8_t>(on ? (mFlags | flag) : (mFlags & ~flag));
    }

    constexpr bool hasColor() const { return has(Color); }
    constexpr bool hasNormals() const { return has(Normals); }
    constexpr bool hasIntensity() const { return has(Intensity); }
    constexpr bool hasClassification() const { return has(Classification); }
    constexpr bool hasTimestamps() const { return has(Timestamps); }

    constexpr bool operator==(const XVScanFormat&) const = default;

private:
    std::uint8_t mFlags = 0;
};

static_assert(sizeof(XVScanFormat) == 1);

} // namespace Velmora::Oravex::Foundation
