/*
 * Checks the import text helpers: splitting a line into numbers, printf-style wide formatting,
 * UTF-8 conversion both ways, trimming and upper-casing. Split cases are table rows run through
 * both forms of splitToDoubles, while the other tests compare single calls with literal text.
 * Malformed input must come back as zero, empty text or replacement characters, so callers get no
 * error signal from these results.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "scanrecords/ImportTextUtils.h"

using namespace Velmora::Oravex::ImportExport;

namespace {

struct SplitCase {
    // Printed when a case fails, since the generated test names carry just an index.
    const char* label;
    std::wstring line;
    std::wstring separators;
    std::vector<double> expected;
};

class SplitToDoubles : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitToDoubles, YieldsTheValuesOfTheNonEmptyTokens)
{
    const SplitCase& c = GetParam();
    EXPECT_EQ(splitToDoubles(c.line, c.separators), c.expected) << c.label;

    // The second form replaces whatever the list held.
    std::vector<double> values = {42.0, 43.0, 44.0, 45.0, 46.0};
    // The list starts with five values, more than most cases produce, so leftovers would show at
    // its end.
    splitToDoubles(c.line, c.separators, values);
    EXPECT_EQ(values, c.expected) << c.label;
}

// A token without characters is dropped, but a blank one in the middle is a token and reads as 0:
// "1, ,2" gives 1, 0, 2. The last token is trimmed first, so a blank one there becomes empty and
// is dropped. Reading stops at the first character that does not fit, so "3.5abc" gives 3.5.
INSTANTIATE_TEST_SUITE_P(
    Cases, SplitToDoubles,
    ::testing::Values(SplitCase{"empty tokens give no value", L"1,2,,3 ", L",", {1.0, 2.0, 3.0}},
                      SplitCase{"a lone separator gives nothing", L",", L",", {}},
                      SplitCase{"a leading separator gives nothing", L",7", L",", {7.0}},
                      SplitCase{"letters read as zero", L"x;2", L";", {0.0, 2.0}},
                      SplitCase{"no separators: the whole line", L"5", L"", {5.0}},
                      SplitCase{"number followed by letters", L"3.5abc 4", L" ", {3.5, 4.0}},
                      SplitCase{"any character of the set separates", L"1,2 3\t4", L", \t", {1, 2, 3, 4}},
                      SplitCase{"blank last token is dropped", L"1 2   ", L" ", {1.0, 2.0}},
                      SplitCase{"last token trimmed of tabs", L"1;\t2.25\t", L";", {1.0, 2.25}},
                      SplitCase{"inner blank token reads as zero", L"1, ,2", L",", {1.0, 0.0, 2.0}},
                      SplitCase{"signs and exponents", L"-1.5 +2 3e2 .5", L" ", {-1.5, 2.0, 300.0, 0.5}},
                      SplitCase{"separator above 255", L"1\u20ac2\u20ac\u20ac3", L"\u20ac", {1.0, 2.0, 3.0}},
                      SplitCase{"mixed separator set with one above 255", L"1,2\u20ac3", L",\u20ac", {1.0, 2.0, 3.0}},
                      SplitCase{"last token of wide white space", L"1,\u3000\u00a0", L",", {1.0}},
                      SplitCase{"empty line", L"", L",", {}}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

TEST(FormatWString, NullFormatGivesEmptyText) { EXPECT_EQ(formatWString(nullptr), L""); }

TEST(FormatWString, FormatsNumbersAndText)
{
    EXPECT_EQ(formatWString(L"%d.%d.%d.%d", 1, 22, 333, 4444), L"1.22.333.4444");
    // %ls takes wide text; a plain %s in a wide format takes narrow text and converts it by the
    // locale.
    EXPECT_EQ(formatWString(L"%ls = %.3f", L"scale", 2.5), L"scale = 2.500");
    EXPECT_EQ(formatWString(L"plain"), L"plain");
}

TEST(FormatWString, EmptyResultGivesEmptyText)
{
    // Zero characters is a valid result, and the text must have length 0, with no terminator
    // counted in.
    EXPECT_EQ(formatWString(L""), L"");
    EXPECT_EQ(formatWString(L"%ls", L""), L"");
}

TEST(FormatWString, LongResultComesBackWhole)
{
    // Longer than any first guess at the buffer: the text must not be cut or lost.
    const std::wstring block(5000, L'a');
    const std::wstring text = formatWString(L"<%ls|%d>", block.c_str(), 7);
    // The four extra characters are "<", "|", "7" and ">".
    ASSERT_EQ(text.size(), 5000u + 4u);
    EXPECT_EQ(text, L"<" + block + L"|7>");
}

TEST(FormatWString, ConversionErrorGivesEmptyText)
{
    // Narrow text that is not valid in the C locale cannot be formatted; no partial text.
    EXPECT_EQ(formatWString(L"name %s", "\xff\xfe"), L"");
}

TEST(FormatWString, CharactersOutsideTheBasicPlaneSurvive)
{
    EXPECT_EQ(formatWString(L"[%ls]", L"\U0001F600\u00e4"), L"[\U0001F600\u00e4]");
}

TEST(TextConversion, Utf8RoundTripKeepsEveryCharacter)
{
    const std::wstring wide = L"scan \u00e4\u00f6\u00fc \u6f22 \U0001F600";
    const std::string narrow = toString(wide);
    // The umlauts take two bytes each, the Han character three and the emoji four, so every
    // multi-byte length of UTF-8 is covered.
    EXPECT_EQ(narrow, "scan \xc3\xa4\xc3\xb6\xc3\xbc \xe6\xbc\xa2 \xf0\x9f\x98\x80");
    EXPECT_EQ(toWString(narrow), wide);
}

TEST(TextConversion, InvalidUtf8BecomesReplacementCharacters)
{
    // The literal is split because "b" is a hex digit and would otherwise join the \xff escape.
    // The four bytes are "a", a byte that UTF-8 never uses, "b", and a lead byte whose
    // continuation is cut off by the end.
    const std::wstring wide =
        toWString(std::string("a\xff"
                              "b\xc3",
                              4));
    // How many replacement characters appear is left open; what counts is that "b" survives the
    // bad byte before it.
    ASSERT_GE(wide.size(), 3u);
    EXPECT_EQ(wide.front(), L'a');
    EXPECT_NE(wide.find(L'\uFFFD'), std::wstring::npos);
    EXPECT_NE(wide.find(L'b'), std::wstring::npos);
}

TEST(TextConversion, WideValuesThatAreNoCharacterBecomeReplacementCharacters)
{
    std::wstring wide = L"a";
    // A lone surrogate, then the first value past U+10FFFF. The second needs a 32-bit wchar_t to
    // be held at all. Each becomes one U+FFFD, the bytes EF BF BD.
    wide += static_cast<wchar_t>(0xD800);
    wide += static_cast<wchar_t>(0x110000);
    EXPECT_EQ(toString(wide), "a\xef\xbf\xbd\xef\xbf\xbd");
}

TEST(Trim, RemovesWhiteSpaceAtBothEndsOnly)
{
    EXPECT_EQ(trim(L"  \t1 2\r\n"), L"1 2");
    EXPECT_EQ(trim(L" \t "), L"");
    EXPECT_EQ(trim(L""), L"");
    EXPECT_EQ(trim(L"x"), L"x");
    // The no-break space and the ideographic space are trimmed too, so the set goes beyond ASCII
    // white space.
    EXPECT_EQ(trim(L"\u00a0x y\u3000"), L"x y");
}

TEST(ToUpper, UpperCasesAsciiLetters)
{
    // Digits, the underscore and letters already in upper case pass through unchanged.
    EXPECT_EQ(toUpper("cartesianX_1"), "CARTESIANX_1");
    EXPECT_EQ(toUpper(""), "");
}

} // namespace
