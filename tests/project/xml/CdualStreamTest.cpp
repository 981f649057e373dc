/*
 * Pins the exact bytes a narrow CdualStreamT puts into a std::ostringstream for text, numbers and
 * the start of an XML declaration. Precision and error state are shared with the wrapped stream: a
 * precision set through the wrapper shows on it, and a flag raised on it shows in the wrapper.
 * Tests of single numbers go through written(), which sets the precision before it inserts the
 * value.
 */
#include "project/xml/CdualStream.h"
#include "xml/XmlTestSupport.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <sstream>

namespace {

std::string written(long long precision, auto value)
{
    std::ostringstream out;
    CdualStreamT<std::ostream> stream(out);
    stream.setPrecision(precision);
    stream << value;
    return out.str();
}

TEST(CdualStream, WideTextGoesOutAsUtf8CutAtTheFirstNul)
{
    struct Case {
        std::wstring text;
        std::string bytes;
    };
    // An unpaired surrogate (0xD800) and a value past the last code point 0x10FFFF both come out
    // as U+FFFD, the bytes EF BF BD. Code points above 0xFFFF are given as one wchar_t each, which
    // needs a wchar_t of 32 bits.
    const Case cases[] = {
        {L"", ""},
        {L"plain", "plain"},
        {L"\u00E9", "\xC3\xA9"},
        {L"\u20AC", "\xE2\x82\xAC"},
        {std::wstring(1, static_cast<wchar_t>(0x1F600)), "\xF0\x9F\x98\x80"},
        {std::wstring(L"a\0b", 3), "a"},
        {std::wstring(1, static_cast<wchar_t>(0xD800)), "\xEF\xBF\xBD"},
        {std::wstring(1, static_cast<wchar_t>(0x110000)), "\xEF\xBF\xBD"},
    };
    for (const Case& c : cases) {
        std::ostringstream out;
        CdualStreamT<std::ostream> stream(out);
        stream << c.text;
        EXPECT_EQ(out.str(), c.bytes);
        EXPECT_EQ(toUtf8(c.text), c.bytes);
    }
}

TEST(CdualStream, DoublesTakeTheShortestFormWithFifteenDigits)
{
    struct Case {
        double value;
        const char* text;
    };
    // A value turns to exponent form when its decimal exponent is below -4 or not below the
    // precision. With 15 digits, 123456789012345 has exponent 14 and stays plain, while
    // 1234567890123456 has exponent 15, so it is rounded to 15 digits and gets e+15.
    const Case cases[] = {
        {0.1, "0.1"},
        {1.0 / 3.0, "0.333333333333333"},
        {1e-5, "1e-05"},
        {1e20, "1e+20"},
        {static_cast<double>(FLT_MAX), "3.40282346638529e+38"},
        {-0.0, "-0"},
        {10.0, "10"},
        {-2.5, "-2.5"},
        {123456789012345.0, "123456789012345"},
        {1234567890123456.0, "1.23456789012346e+15"},
        {std::numeric_limits<double>::quiet_NaN(), "nan"},
        {std::numeric_limits<double>::infinity(), "inf"},
        {-std::numeric_limits<double>::infinity(), "-inf"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(written(15, c.value), c.text) << c.text;
    EXPECT_EQ(written(6, 1.0 / 3.0), "0.333333");
}

TEST(CdualStream, NumbersIgnoreAGroupingLocale)
{
    // Both the global locale and the stream's own one group digits, so a separator taken from
    // either would show in the output.
    const xmltest::ScopedGlobalLocale global(xmltest::groupingLocale());
    std::ostringstream out;
    out.imbue(xmltest::groupingLocale());
    CdualStreamT<std::ostream> stream(out);
    stream.setPrecision(15);
    stream << 1234567.25 << ' ' << 1234567 << ' ' << 4000000000u << ' ' << -1234567;
    EXPECT_EQ(out.str(), "1234567.25 1234567 4000000000 -1234567");
}

TEST(CdualStream, BooleansAndIntegersArePlainDigits)
{
    EXPECT_EQ(written(15, true), "1");
    EXPECT_EQ(written(15, false), "0");
    EXPECT_EQ(written(15, -5), "-5");
    EXPECT_EQ(written(15, std::numeric_limits<int>::min()), "-2147483648");
    EXPECT_EQ(written(15, 4294967295u), "4294967295");
}

TEST(CdualStream, DeclarationStartIsExactlyItsThirtySixBytes)
{
    std::ostringstream out;
    CdualStreamT<std::ostream> stream(out);
    stream.writeXmlDeclarationStart();
    EXPECT_EQ(out.str(), "<?xml version=\"1.0\" encoding=\"UTF-8\"");
    EXPECT_EQ(out.str().size(), 36u);
}

TEST(CdualStream, PrecisionIsTheStreamsAndSettingReturnsThePrevious)
{
    std::ostringstream out;
    out.precision(9);
    CdualStreamT<std::ostream> stream(out);
    EXPECT_EQ(stream.getPrecision(), 9);
    EXPECT_EQ(stream.setPrecision(15), 9);
    EXPECT_EQ(out.precision(), 15);
    EXPECT_TRUE(stream.isNarrow());
}

TEST(CdualStream, SingleCharacterStringsWriteOneCharacter)
{
    std::ostringstream out;
    CdualStreamT<std::ostream> stream(out);
    // Only the first character of each wide literal is written, so x is dropped, and an empty or
    // null string adds nothing.
    stream << L"\t" << L"<x" << L"" << static_cast<const wchar_t*>(nullptr) << L"\u00E9";
    EXPECT_EQ(out.str(), "\t<\xC3\xA9");
}

TEST(CdualStream, WriteErrorIsVisibleAndLaterWritesDoNothing)
{
    std::ostringstream out;
    CdualStreamT<std::ostream> stream(out);
    EXPECT_TRUE(stream.good());
    out.setstate(std::ios::badbit);
    stream << std::wstring(L"lost");
    EXPECT_FALSE(stream.good());
    EXPECT_EQ(out.str(), "");
}

} // namespace
