#pragma once
// Turns one line of a text scan file into its numbers, exactly as the text source defines a
// data line: the line is trimmed, must start with a digit, a sign or a full stop, and is split
// at the separator characters; each token reads as the C library's wide string-to-double
// conversion would read it (the C locale). Plain decimal tokens take a fast path; any other
// token goes through the full conversion, so both give the same value for every input.
// The bytes of the line are taken one byte per character, as the text source reads its file.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Velmora::Oravex::ImportExport::TextColumns {

class SeparatorTable {
public:
    SeparatorTable() { mTable.fill(false); }
    explicit SeparatorTable(const std::wstring& separators);

    bool isSeparator(unsigned char c) const { return mTable[c]; }
    // No digit and no full stop is a separator, so a plain number can be read before its end
    // is known.
    bool allowsPlainNumbers() const { return mAllowsPlainNumbers; }

private:
    bool mAllowsPlainNumbers = true;
    // Separators above 255 never match a byte of the file.
    std::array<bool, 256> mTable{};
};

// The conversion of one token of a line: leading blanks, signs, exponents, "inf", "nan",
// hexadecimal, a number followed by letters (the number), no number at all (0.0).
double convertToken(const char* begin, const char* end);

// Fills values with the numbers of the line [begin, end) (at most keep of them are stored;
// the rest are only counted) and returns the number of numbers on the line. Returns -1 when
// the line is not a data line (empty after trimming, or a first character that cannot start
// a number).
std::int64_t parseLine(const char* begin, const char* end, const SeparatorTable& separators, std::size_t keep,
                       std::vector<double>& values);

} // namespace Velmora::Oravex::ImportExport::TextColumns
