/*
 * Defines a four-part version value usable in constant expressions, a set of named versions and
 * the one the library implements. Only less-than and equality exist, so "at least v" is written as
 * !(current < v). The constants are public statics, and comparing them does no allocation or
 * locking.
 */
#pragma once
// Behaviour version of the geometry library: four bytes compared lexicographically, the first
// most significant. Some algorithms choose their method by comparing `current` with a record.

#include <cstdint>

class DnGeLibVersion {
public:
    constexpr DnGeLibVersion() = default;
    constexpr DnGeLibVersion(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d) : part{a, b, c, d} {}

    constexpr bool operator<(const DnGeLibVersion& other) const
    {
        for (int i = 0; i < 4; ++i) {
            if (part[i] != other.part[i])
                return part[i] < other.part[i];
        }
        return false;
    }
    constexpr bool operator==(const DnGeLibVersion& other) const
    {
        return part[0] == other.part[0] && part[1] == other.part[1] && part[2] == other.part[2] &&
               part[3] == other.part[3];
    }

    // Only declared here, because the class is incomplete inside its own body; the inline
    // constexpr definitions follow it.
    static const DnGeLibVersion kVersionNone;
    static const DnGeLibVersion kVersion227;
    static const DnGeLibVersion kVersion1_0;
    static const DnGeLibVersion kVersion2_0;
    static const DnGeLibVersion kVersion3_0;
    static const DnGeLibVersion kVersion3_1;
    static const DnGeLibVersion kVersion3_2;
    static const DnGeLibVersion kVersion3_3;
    static const DnGeLibVersion kVersion3_4;
    static const DnGeLibVersion kVersion3_5;
    // The behaviour the library implements.
    static const DnGeLibVersion current;

    std::uint8_t part[4] = {0, 0, 0, 0};
};

inline constexpr DnGeLibVersion DnGeLibVersion::kVersionNone{0, 0, 0, 0};
// With 227 in the most significant part, this orders after all the other constants, including
// current.
inline constexpr DnGeLibVersion DnGeLibVersion::kVersion227{227, 0, 0, 0};
inline constexpr DnGeLibVersion DnGeLibVersion::kVersion1_0{1, 0, 0, 0};
inline constexpr DnGeLibVersion DnGeLibVersion::kVersion2_0{2, 0, 0, 0};
inline constexpr DnGeLibVersion DnGeLibVersion::kVersion3_0{3, 0, 0, 0};
inline constexpr DnGeLibVersion DnGeLibVersion::kVersion3_1{3, 1, 0, 0};
inline constexpr DnGeLibVersion DnGeLibVersion::kVersion3_2{3, 2, 0, 0};
inline constexpr DnGeLibVersion DnGeLibVersion::kVersion3_3{3, 3, 0, 0};
inline constexpr DnGeLibVersion DnGeLibVersion::kVersion3_4{3, 4, 0, 0};
inline constexpr DnGeLibVersion DnGeLibVersion::kVersion3_5{3, 5, 0, 0};
// Equal to kVersion3_2, so it compares less than 3_3, 3_4 and 3_5. Changing it can switch the
// method of algorithms that compare against it.
inline constexpr DnGeLibVersion DnGeLibVersion::current{3, 2, 0, 0};
