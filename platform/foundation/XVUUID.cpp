/*
 * Creates random 128-bit identifiers and converts them to and from hexadecimal text. Both text
 * styles go through format, and fromString reverses it by checking the layout and decoding digit
 * pairs. Bytes are written and read in array order, so a parsed identifier prints back as the same
 * digits apart from letter case and braces.
 */
#include "platform/foundation/XVUUID.h"

#include <random>

namespace Velmora::Oravex::Foundation {

namespace {

// Hyphens go before bytes 4, 6, 8 and 10, which puts them at characters 8, 13, 18 and 23; 32
// digits and 4 hyphens make the reserved 36.
std::string format(const std::array<std::uint8_t, 16>& b, bool upper)
{
    const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string s;
    s.reserve(36);
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            s.push_back('-');
        s.push_back(digits[b[i] >> 4]);
        s.push_back(digits[b[i] & 0x0F]);
    }
    return s;
}

int hexValue(wchar_t c)
{
    if (c >= L'0' && c <= L'9')
        return c - L'0';
    if (c >= L'a' && c <= L'f')
        return c - L'a' + 10;
    if (c >= L'A' && c <= L'F')
        return c - L'A' + 10;
    return -1;
}

} // namespace

XVUUID::XVUUID()
{
    // random_device reads the kernel's generator, so identifiers made in different
    // processes or threads do not repeat.
    thread_local std::random_device device;
    // Four 32-bit draws fill the 16 bytes, which hold no defined value before this loop.
    for (int i = 0; i < 16; i += 4) {
        const std::uint32_t r = device();
        mBytes[i] = static_cast<std::uint8_t>(r);
        mBytes[i + 1] = static_cast<std::uint8_t>(r >> 8);
        mBytes[i + 2] = static_cast<std::uint8_t>(r >> 16);
        mBytes[i + 3] = static_cast<std::uint8_t>(r >> 24);
    }
    // Keeps the low four bits and replaces the high ones, so 0xB7 becomes 0x47. Together with the
    // two bits set below, this leaves 122 random bits.
    mBytes[6] = static_cast<std::uint8_t>((mBytes[6] & 0x0F) | 0x40); // version 4
    mBytes[8] = static_cast<std::uint8_t>((mBytes[8] & 0x3F) | 0x80); // RFC 4122 variant
}

// Uses the private tag constructor because the default one would draw random bytes.
XVUUID XVUUID::nil() { return XVUUID(NoInit{}); }

bool XVUUID::fromString(const XVString& text, XVUUID& out)
{
    std::wstring s = text.getWString();
    if (s.size() == 38 && s.front() == L'{' && s.back() == L'}')
        s = s.substr(1, 36);
    if (s.size() != 36)
        return false;
    std::array<std::uint8_t, 16> bytes{};
    std::size_t k = 0;
    for (std::size_t i = 0; i < 36;) {
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (s[i] != L'-')
                return false;
            ++i;
            continue;
        }
        // Reading i + 1 stays in range: the digit groups have even lengths, so a pair does not
        // straddle a hyphen and the last one starts at 34.
        const int hi = hexValue(s[i]), lo = hexValue(s[i + 1]);
        if (hi < 0 || lo < 0)
            return false;
        bytes[k++] = static_cast<std::uint8_t>(hi * 16 + lo);
        i += 2;
    }
    // Written after the whole text has passed, so a late error cannot leave out half changed.
    out = XVUUID(bytes);
    return true;
}

std::string XVUUID::getString() const { return format(mBytes, false); }

std::wstring XVUUID::getWString() const
{
    const std::string s = getString();
    // The text is plain ASCII, so widening it character by character is a correct conversion.
    return std::wstring(s.begin(), s.end());
}

// Appended rather than concatenated: GCC 12 warns falsely (-Wrestrict) on "{" + text.
XVString XVUUID::toLegacyString() const { return XVString(std::string("{").append(format(mBytes, true)).append("}")); }

bool XVUUID::isNil() const
{
    for (std::uint8_t b : mBytes)
        if (b != 0)
            return false;
    return true;
}

} // namespace Velmora::Oravex::Foundation
