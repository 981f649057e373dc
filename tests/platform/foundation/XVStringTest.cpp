/*
 * Checks the conversion between UTF-8 bytes and wide text, through the free functions fromUtf8 and
 * toUtf8 as well as through XVString, which gives both views whichever one it was built from.
 * Malformed input on either side turns into U+FFFD instead of an error. The other cases cover null
 * and empty text, copies and moves, comparison, trimming and case mapping. The expected values
 * need a wchar_t of 32 bits, since 0x110000 has to fit in one unit.
 */
#include "platform/foundation/XVString.h"
#include "platform/foundation/XVUnicode.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

using Velmora::Oravex::Foundation::fromUtf8;
using Velmora::Oravex::Foundation::toUtf8;
using Velmora::Oravex::Foundation::XVString;

namespace {

// Takes ints because a constant such as 0xC3 in a braced list of char is a narrowing error where
// char is signed.
std::string bytes(std::initializer_list<int> values)
{
    std::string s;
    for (int v : values)
        s.push_back(static_cast<char>(v));
    return s;
}

// One row of a conversion table. For malformed input the pair works in one direction only:
// encoding wide again gives the bytes of U+FFFD, not the original utf8.
struct Utf8Case {
    const char* label;
    std::wstring wide;
    std::string utf8;
};

} // namespace

TEST(XVStringUtf8, ValidTextRoundTripsThroughBothViews)
{
    // The edge rows hold the lowest and highest code points of the longer forms: U+0080 and U+07FF
    // for two bytes, U+0800 and U+FFFF for three, U+10000 and U+10FFFF for four.
    const std::vector<Utf8Case> cases = {
        {"ascii", L"scan 01.e57", "scan 01.e57"},
        {"latin and emoji", L"Gr\u00f6\u00dfe\U0001F600",
         bytes({0x47, 0x72, 0xC3, 0xB6, 0xC3, 0x9F, 0x65, 0xF0, 0x9F, 0x98, 0x80})},
        {"two-byte edge", L"\u0080\u07FF", bytes({0xC2, 0x80, 0xDF, 0xBF})},
        {"three-byte edge", L"\u0800\uFFFD\uFFFF", bytes({0xE0, 0xA0, 0x80, 0xEF, 0xBF, 0xBD, 0xEF, 0xBF, 0xBF})},
        {"outside the BMP", L"\U00010000\U0010FFFF", bytes({0xF0, 0x90, 0x80, 0x80, 0xF4, 0x8F, 0xBF, 0xBF})},
        {"cjk path", L"/data/\u6e2c\u91cf/\u70b9\u7fa4.pts",
         "/data/\xE6\xB8\xAC\xE9\x87\x8F/\xE7\x82\xB9\xE7\xBE\xA4.pts"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const XVString fromWide(c.wide.c_str());
        EXPECT_EQ(fromWide.getString(), c.utf8);
        EXPECT_EQ(std::string(static_cast<const char*>(fromWide)), c.utf8);
        const XVString fromNarrow(c.utf8.c_str());
        EXPECT_EQ(fromNarrow.getWString(), c.wide);
        EXPECT_EQ(std::wstring(static_cast<const wchar_t*>(fromNarrow)), c.wide);
        // Length counts wide characters, not bytes: the emoji row has 6 characters in 11 bytes.
        EXPECT_EQ(fromNarrow.getLength(), c.wide.size());
    }
}

TEST(XVStringUtf8, InvalidSequencesBecomeReplacementCharacters)
{
    const std::wstring R = L"\uFFFD";
    // A sequence that is valid up to the point where it breaks off gives one U+FFFD, as F0 9F 98
    // before x does, and the byte that broke it is decoded afresh. A byte that cannot follow its
    // start byte is replaced on its own: after E0 the second byte must be at least A0, so E0 80 80
    // gives three.
    const std::vector<Utf8Case> cases = {
        {"lone continuation", L"a" + R + L"b", bytes({'a', 0x80, 'b'})},
        {"truncated two-byte at end", L"a" + R, bytes({'a', 0xC3})},
        {"truncated four-byte then ascii", R + L"x", bytes({0xF0, 0x9F, 0x98, 'x'})},
        {"overlong slash", R + R + L"/", bytes({0xC0, 0xAF, '/'})},
        {"overlong three-byte", R + R + R, bytes({0xE0, 0x80, 0x80})},
        {"encoded surrogate", R + R + R, bytes({0xED, 0xA0, 0x80})},
        {"above U+10FFFF", R + R + R + R, bytes({0xF4, 0x90, 0x80, 0x80})},
        {"bytes never used", R + R + R, bytes({0xF5, 0xFE, 0xFF})},
        {"start byte interrupted by start byte", R + L"\u00e9", bytes({0xE2, 0xC3, 0xA9})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(fromUtf8(c.utf8), c.wide);
        EXPECT_EQ(XVString(c.utf8.c_str()).getWString(), c.wide);
    }
}

TEST(XVStringUtf8, InvalidWideCodeUnitsEncodeAsReplacementCharacter)
{
    const std::string replacement = bytes({0xEF, 0xBF, 0xBD});
    // Both ends of the surrogate range, the first value past U+10FFFF, and -1, which stays
    // negative where wchar_t is signed and would slip past a test of the upper limit alone.
    const std::vector<wchar_t> invalid = {static_cast<wchar_t>(0xD800), static_cast<wchar_t>(0xDFFF),
                                          static_cast<wchar_t>(0x110000), static_cast<wchar_t>(-1)};
    for (wchar_t w : invalid) {
        SCOPED_TRACE(static_cast<long>(w));
        const std::wstring text = std::wstring(L"a") + w + L"b";
        EXPECT_EQ(toUtf8(text), "a" + replacement + "b");
        EXPECT_EQ(XVString(text).getString(), "a" + replacement + "b");
    }
}

TEST(XVString, IsOnePointerWideAndEmptyViewsAreValid)
{
    // A further data member or a virtual method would make this fail.
    EXPECT_EQ(sizeof(XVString), sizeof(void*));
    const XVString empty;
    EXPECT_TRUE(empty.isEmpty());
    EXPECT_STREQ(static_cast<const wchar_t*>(empty), L"");
    EXPECT_STREQ(static_cast<const char*>(empty), "");
    // The casts pick the overload, as a bare nullptr would match both pointer types.
    EXPECT_TRUE(XVString(static_cast<const wchar_t*>(nullptr)).isEmpty());
    EXPECT_TRUE(XVString(static_cast<const char*>(nullptr)).isEmpty());
    EXPECT_TRUE(empty == L"");
}

TEST(XVString, CopiesAreIndependentAndMovesLeaveSourceEmpty)
{
    XVString a(L"alpha");
    XVString b = a;
    // If the two objects share a buffer, the append has to detach b first, or a would change with
    // it.
    b += XVString(L"-beta");
    EXPECT_EQ(a.getWString(), L"alpha");
    EXPECT_EQ(b.getWString(), L"alpha-beta");
    EXPECT_EQ(b.getString(), "alpha-beta"); // narrow view follows a modification
    XVString c = std::move(b);
    EXPECT_EQ(c.getWString(), L"alpha-beta");
    EXPECT_TRUE(b.isEmpty()); // NOLINT(bugprone-use-after-move): moved-from state is specified
    // Self-assignment must not release the text before it has been copied.
    a = a;
    EXPECT_EQ(a.getWString(), L"alpha");
}

TEST(XVString, ComparisonConcatenationTrimAndCase)
{
    EXPECT_TRUE(XVString(L"abc") == L"abc");
    EXPECT_FALSE(XVString(L"abc") == L"abd");
    EXPECT_TRUE(XVString(L"a") < XVString(L"b"));
    EXPECT_FALSE(XVString(L"b") < XVString(L"a"));
    // Equal strings must not compare as less, because an ordered map recognises equal keys by
    // neither being less than the other.
    EXPECT_FALSE(XVString(L"a") < XVString(L"a"));
    // The narrow operand is decoded as UTF-8, so C3 A9 and the wide U+00E9 end up as the same
    // character.
    EXPECT_EQ((XVString(L"a") + L"\u00e9" + XVString("\xC3\xA9")).getWString(), L"a\u00e9\u00e9");
    EXPECT_EQ((L"pre" + XVString(L"fix")).getWString(), L"prefix");

    EXPECT_EQ(XVString(L" \t pad me \r\n").trim().getWString(), L"pad me");
    EXPECT_EQ(XVString(L"   ").trim().getWString(), L"");
    // Case mapping goes character by character: U+00DF stays instead of growing into SS, and the
    // final sigma U+03C2 becomes U+03A3.
    EXPECT_EQ(XVString(L"stra\u00dfe \u00e9t\u00e9 \u03b1\u03c2 \u0436").toUpper().getWString(),
              L"STRA\u00dfE \u00c9T\u00c9 \u0391\u03a3 \u0416");
    EXPECT_EQ(XVString(L".E57").toLower().getString(), ".e57");

    // Usable as an ordered map key.
    std::map<XVString, int> m;
    // The larger key goes in first, so begin shows the sort order and not the order of insertion.
    m[L"b"] = 2;
    m[L"a"] = 1;
    EXPECT_EQ(m.begin()->first.getWString(), L"a");
}

TEST(XVString, EmbeddedNulEndsTheText)
{
    // The explicit length carries the NUL and the text behind it into the wstring; without it the
    // literal would already stop at ab.
    const std::wstring withNul(L"ab\0cd", 5);
    const XVString s(withNul);
    EXPECT_EQ(s.getLength(), 2u);
    EXPECT_EQ(s.getString(), "ab");
}

TEST(XVStringUtf8, ArbitraryBytesDecodeToTextThatReencodesStably)
{
    // The constant seed repeats the same inputs on each run, so a failure can be reproduced.
    std::mt19937 gen(3);
    std::uniform_int_distribution<int> byte(0, 255), length(0, 48);
    for (int i = 0; i < 2000; ++i) {
        std::string raw(static_cast<std::size_t>(length(gen)), '\0');
        for (char& c : raw)
            c = static_cast<char>(byte(gen) | 0x01); // no NUL: C-string views end there
        const std::wstring decoded = fromUtf8(raw);
        for (wchar_t w : decoded)
            ASSERT_TRUE(w < 0xD800 || (w > 0xDFFF && w <= 0x10FFFF));
        const std::string encoded = toUtf8(decoded);
        // The raw bytes cannot serve as the expected value, since malformed ones are lost in
        // decoding; what must hold is that text decoded once no longer changes.
        ASSERT_EQ(fromUtf8(encoded), decoded);
        ASSERT_EQ(toUtf8(fromUtf8(encoded)), encoded);
    }
}
