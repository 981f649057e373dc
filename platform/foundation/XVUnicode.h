#pragma once
// Conversions between wide text (one UTF-32 code unit per wchar_t on this platform) and
// UTF-8. Both directions are total: a code unit or byte sequence that does not form a valid
// scalar value becomes U+FFFD, so outside text can never make a conversion fail.

#include <string>
#include <string_view>

namespace Velmora::Oravex::Foundation {

inline constexpr char32_t kReplacementCharacter = 0xFFFD;

std::string toUtf8(std::wstring_view wide);
std::wstring fromUtf8(std::string_view utf8);

// Appends the UTF-8 form of one scalar value; invalid values append U+FFFD.
void appendUtf8(std::string& out, char32_t codePoint);

} // namespace Velmora::Oravex::Foundation
