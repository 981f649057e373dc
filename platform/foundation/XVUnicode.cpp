/*
 * Converts between wide strings of UTF-32 units and UTF-8. Neither direction reports errors:
 * toUtf8 passes characters one by one to appendUtf8, which substitutes U+FFFD for values that are
 * not Unicode scalar values, and fromUtf8 does the same for malformed byte sequences. Valid text
 * therefore survives a round trip, while damaged text is changed permanently.
 */
#include "platform/foundation/XVUnicode.h"

#include <cstdint>

namespace Velmora::Oravex::Foundation {

namespace {

// Surrogates U+D800 to U+DFFF are excluded because they are reserved for UTF-16 pairs and have no
// valid UTF-8 form.
bool isScalarValue(char32_t c) { return c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF); }

bool isContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }

} // namespace

// Uses the shortest form, with the lead byte showing the length and six bits in each byte after
// it. U+20AC takes three bytes: E2 82 AC.
void appendUtf8(std::string& out, char32_t c)
{
    if (!isScalarValue(c))
        c = kReplacementCharacter;
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

std::string toUtf8(std::wstring_view wide)
{
    std::string out;
    // A lower bound that fits ASCII exactly; other characters take two to four bytes and may make
    // the string grow.
    out.reserve(wide.size());
    for (wchar_t w : wide) {
        // wchar_t is signed 32-bit here; negative values are not scalar values.
        const auto u = static_cast<std::uint32_t>(w);
        appendUtf8(out, static_cast<char32_t>(u));
    }
    return out;
}

// Decodes with the "maximal subpart" rule: each ill-formed subsequence becomes exactly one
// U+FFFD and decoding resumes at the first byte that cannot continue it.
std::wstring fromUtf8(std::string_view utf8)
{
    std::wstring out;
    // An upper bound, since each character produced consumes at least one byte.
    out.reserve(utf8.size());
    const std::size_t n = utf8.size();
    std::size_t i = 0;
    while (i < n) {
        const auto b0 = static_cast<unsigned char>(utf8[i]);
        if (b0 < 0x80) {
            out.push_back(static_cast<wchar_t>(b0));
            ++i;
            continue;
        }
        int length = 0;
        char32_t c = 0;
        unsigned char lo = 0x80, hi = 0xBF; // allowed range of the second byte
        // C0 and C1 are left out because they could only begin overlong forms of ASCII characters.
        if (b0 >= 0xC2 && b0 <= 0xDF) {
            length = 2;
            c = b0 & 0x1F;
        } else if (b0 >= 0xE0 && b0 <= 0xEF) {
            length = 3;
            c = b0 & 0x0F;
            if (b0 == 0xE0)
                lo = 0xA0; // overlong
            if (b0 == 0xED)
                hi = 0x9F; // surrogates
        } else if (b0 >= 0xF0 && b0 <= 0xF4) {
            length = 4;
            c = b0 & 0x07;
            if (b0 == 0xF0)
                lo = 0x90; // overlong
            if (b0 == 0xF4)
                hi = 0x8F; // above U+10FFFF
        } else {
            // Reached by stray continuation bytes and by lead bytes that cannot start a valid
            // sequence.
            out.push_back(static_cast<wchar_t>(kReplacementCharacter));
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        bool ok = true;
        for (int k = 1; k < length; ++k, ++j) {
            // Input that ends inside a sequence gives one replacement character, and the outer
            // loop then stops because j equals n.
            if (j >= n) {
                ok = false;
                break;
            }
            const auto b = static_cast<unsigned char>(utf8[j]);
            const unsigned char low = (k == 1) ? lo : 0x80;
            const unsigned char high = (k == 1) ? hi : 0xBF;
            // The narrowed range applies to the second byte. ED A0 80, an encoded surrogate, fails
            // at A0 and gives three replacements, one per byte; E2 82 41 fails at 41 and gives one
            // replacement followed by "A".
            if (b < low || b > high || !isContinuation(b)) {
                ok = false;
                break;
            }
            // Each step adds six bits: for E2 82 AC, c goes from 0x2 to 0x82 to 0x20AC.
            c = (c << 6) | (b & 0x3F);
        }
        if (!ok) {
            out.push_back(static_cast<wchar_t>(kReplacementCharacter));
            i = j; // the maximal valid prefix is consumed, the offending byte is re-read
            continue;
        }
        out.push_back(static_cast<wchar_t>(c));
        i = j;
    }
    return out;
}

} // namespace Velmora::Oravex::Foundation
