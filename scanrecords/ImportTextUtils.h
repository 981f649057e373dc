#pragma once
// Small text helpers shared by the readers, the scan-file header and the project writer.
// Narrow text is UTF-8 throughout; the conversions go through XVString so every caller
// converts the same way. All helpers are pure functions, safe on any thread.

#include <string>
#include <vector>

namespace Velmora::Oravex::ImportExport {

// UTF-8 -> wide text; invalid sequences become U+FFFD.
std::wstring toWString(const std::string& text);
// Wide text -> UTF-8.
std::string toString(const std::wstring& text);

// Splits a line into numbers at any character of `separators`. Empty tokens give no value;
// a token that does not start with a number reads as 0.0, a number followed by letters as the
// number. The last token is trimmed of white space. Numbers are read in the C locale whatever
// locale the host has set, so "1.5" is one and a half everywhere.
std::vector<double> splitToDoubles(const std::wstring& line, const std::wstring& separators);
// Same, replacing the content of `values` (its capacity is kept for the next line).
void splitToDoubles(const std::wstring& line, const std::wstring& separators, std::vector<double>& values);

// The text without leading and trailing white space.
std::wstring trim(const std::wstring& text);

// printf-style wide formatting (glibc conventions: %ls for a wide string, %s for a narrow one).
// A null format, a format error or an empty result give the empty string.
std::wstring formatWString(const wchar_t* format, ...);

// The text in upper case (ASCII letters and the letters XVString knows).
std::string toUpper(const std::string& text);

} // namespace Velmora::Oravex::ImportExport
