/*
 * Stores text as a wide string plus its UTF-8 form behind one owned pointer, which is null for
 * empty text. Text constructors, concatenation, trim and case changes build a new wide string and
 * hand it to assignWide, which cuts it at the first null character and replaces both forms
 * together. Copies and moves bypass assignWide because their source already holds a matching pair.
 * Getters read through the pointer or fall back to shared static empty strings.
 */
#include "platform/foundation/XVString.h"

#include "platform/foundation/XVUnicode.h"

#include <cwchar>
#include <utility>

namespace Velmora::Oravex::Foundation {

// Owned by one XVString; narrow must be the UTF-8 form of wide, so change them through assignWide
// rather than separately.
struct XVString::Impl {
    std::wstring wide;
    std::string narrow;
};

namespace {

// Getters return references even when there is no Impl, so they need an object that outlives the
// call; a static provides it.
const std::wstring& emptyWide()
{
    static const std::wstring empty;
    return empty;
}

const std::string& emptyNarrow()
{
    static const std::string empty;
    return empty;
}

// The run U+2000 to U+200A is tested as a range in the default branch; zero-width space U+200B
// lies just outside it and is kept by trim.
bool isSpace(wchar_t c)
{
    switch (c) {
        case L' ':
        case L'\t':
        case L'\n':
        case L'\r':
        case L'\v':
        case L'\f':
        case 0x00A0:
        case 0x1680:
        case 0x2028:
        case 0x2029:
        case 0x202F:
        case 0x205F:
        case 0x3000:
        case 0xFEFF:
            return true;
        default:
            return c >= 0x2000 && c <= 0x200A;
    }
}

// Maps one character to one character, so the length does not change. Letters without a
// single-character capital here, such as U+00DF, come back as they are.
wchar_t upperOf(wchar_t c)
{
    if (c >= L'a' && c <= L'z')
        return c - 0x20;
    if (c < 0x80)
        return c;
    if (c == 0xB5)
        return 0x39C; // micro sign
    if ((c >= 0xE0 && c <= 0xFE) && c != 0xF7)
        return c - 0x20;
    if (c == 0xFF)
        return 0x178;
    if (c >= 0x100 && c <= 0x137 && (c & 1))
        return c - 1;
    // The parity flips in this block: capitals are odd, so U+013A becomes U+0139.
    if (c >= 0x139 && c <= 0x148 && !(c & 1))
        return c - 1;
    if (c >= 0x14A && c <= 0x177 && (c & 1))
        return c - 1;
    if (c == 0x17A || c == 0x17C || c == 0x17E)
        return c - 1;
    if (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2)
        return c - 0x20;
    if (c == 0x3C2)
        return 0x3A3; // final sigma
    if (c == 0x3AC)
        return 0x386;
    // Accented Greek letters do not sit 0x20 from their capitals and need their own offsets: 0x3AD
    // - 0x25 = 0x388.
    if (c >= 0x3AD && c <= 0x3AF)
        return c - 0x25;
    if (c == 0x3CC)
        return 0x38C;
    if (c == 0x3CD || c == 0x3CE)
        return c - 0x3F;
    if (c >= 0x430 && c <= 0x44F)
        return c - 0x20;
    if (c >= 0x450 && c <= 0x45F)
        return c - 0x50;
    return c;
}

// Not a full inverse of upperOf: final sigma U+03C2 goes up to U+03A3 and comes back as U+03C3.
wchar_t lowerOf(wchar_t c)
{
    if (c >= L'A' && c <= L'Z')
        return c + 0x20;
    if (c < 0x80)
        return c;
    if ((c >= 0xC0 && c <= 0xDE) && c != 0xD7)
        return c + 0x20;
    if (c == 0x178)
        return 0xFF;
    if (c >= 0x100 && c <= 0x137 && !(c & 1))
        return c + 1;
    if (c >= 0x139 && c <= 0x148 && (c & 1))
        return c + 1;
    if (c >= 0x14A && c <= 0x177 && !(c & 1))
        return c + 1;
    if (c == 0x179 || c == 0x17B || c == 0x17D)
        return c + 1;
    // U+03A2 is an unassigned gap between the capitals, so it stays unchanged.
    if (c >= 0x391 && c <= 0x3A9 && c != 0x3A2)
        return c + 0x20;
    if (c == 0x386)
        return 0x3AC;
    if (c >= 0x388 && c <= 0x38A)
        return c + 0x25;
    if (c == 0x38C)
        return 0x3CC;
    if (c == 0x38E || c == 0x38F)
        return c + 0x3F;
    if (c >= 0x410 && c <= 0x42F)
        return c + 0x20;
    if (c >= 0x400 && c <= 0x40F)
        return c + 0x50;
    return c;
}

} // namespace

XVString::XVString(const wchar_t* text)
{
    if (text != nullptr && *text != 0)
        assignWide(std::wstring(text));
}

XVString::XVString(const char* utf8)
{
    if (utf8 != nullptr && *utf8 != 0)
        assignWide(fromUtf8(utf8));
}

XVString::XVString(const std::wstring& text)
{
    if (!text.empty())
        assignWide(text);
}

XVString::XVString(std::wstring_view text)
{
    if (!text.empty())
        assignWide(std::wstring(text));
}

XVString::XVString(const std::string& utf8)
{
    if (!utf8.empty())
        assignWide(fromUtf8(utf8));
}

XVString::XVString(const XVString& other)
{
    if (other.mImpl != nullptr)
        mImpl = new Impl(*other.mImpl);
}

XVString::XVString(XVString&& other) noexcept : mImpl(std::exchange(other.mImpl, nullptr)) {}

XVString& XVString::operator=(const XVString& other)
{
    if (this != &other) {
        // The copy is made before the old Impl is deleted, so a failed allocation leaves this
        // string as it was.
        Impl* copy = other.mImpl != nullptr ? new Impl(*other.mImpl) : nullptr;
        delete mImpl;
        mImpl = copy;
    }
    return *this;
}

XVString& XVString::operator=(XVString&& other) noexcept
{
    // Without this test a self-move would delete the Impl and then store the dangling pointer
    // again.
    if (this != &other) {
        delete mImpl;
        mImpl = std::exchange(other.mImpl, nullptr);
    }
    return *this;
}

XVString::~XVString() { delete mImpl; }

// Takes its argument by value, so callers may build it from this string's own text. L"ab\0cd" is
// stored as "ab", and text that starts with a null clears the string.
void XVString::assignWide(std::wstring text)
{
    // Embedded nulls would make the C-string views disagree with the stored length.
    const std::size_t nul = text.find(L'\0');
    if (nul != std::wstring::npos)
        text.resize(nul);
    if (text.empty()) {
        clear();
        return;
    }
    if (mImpl == nullptr)
        mImpl = new Impl;
    // The conversion has to come before the move, which gives up the contents of text.
    mImpl->narrow = toUtf8(text);
    mImpl->wide = std::move(text);
}

const std::wstring& XVString::getWString() const noexcept { return mImpl != nullptr ? mImpl->wide : emptyWide(); }

const std::string& XVString::getString() const noexcept { return mImpl != nullptr ? mImpl->narrow : emptyNarrow(); }

const wchar_t* XVString::c_wstr() const noexcept { return getWString().c_str(); }
const char* XVString::c_str() const noexcept { return getString().c_str(); }

bool XVString::isEmpty() const noexcept { return mImpl == nullptr || mImpl->wide.empty(); }

std::size_t XVString::getLength() const noexcept { return getWString().size(); }

wchar_t XVString::operator[](std::size_t index) const noexcept
{
    const std::wstring& w = getWString();
    return index < w.size() ? w[index] : L'\0';
}

bool XVString::operator==(const XVString& other) const noexcept { return getWString() == other.getWString(); }

// A null pointer compares equal to the empty string, matching what the constructor makes of null.
bool XVString::operator==(const wchar_t* other) const noexcept
{
    if (other == nullptr)
        return isEmpty();
    return getWString() == other;
}

bool XVString::operator<(const XVString& other) const noexcept { return getWString() < other.getWString(); }

XVString XVString::operator+(const XVString& other) const { return XVString(getWString() + other.getWString()); }

XVString XVString::operator+(const wchar_t* other) const { return *this + XVString(other); }

// The sum is complete before assignWide replaces the old text, so s += s works. Adding an empty
// string leaves pointers from c_str and c_wstr valid.
XVString& XVString::operator+=(const XVString& other)
{
    if (!other.isEmpty())
        assignWide(getWString() + other.getWString());
    return *this;
}

XVString operator+(const wchar_t* left, const XVString& right) { return XVString(left) + right; }

XVString& XVString::trim()
{
    // Refers to the live text; substr below copies the kept part before assignWide replaces it.
    // For "  a b " the loops end with begin 2 and end 5, giving "a b". An all-blank string ends
    // with begin equal to end and is cleared.
    const std::wstring& w = getWString();
    std::size_t begin = 0, end = w.size();
    while (begin < end && isSpace(w[begin]))
        ++begin;
    while (end > begin && isSpace(w[end - 1]))
        --end;
    if (begin != 0 || end != w.size())
        assignWide(w.substr(begin, end - begin));
    return *this;
}

XVString& XVString::toUpper()
{
    // Works on a copy so that assignWide can rebuild the UTF-8 form; changing wide in place would
    // leave narrow stale.
    std::wstring w = getWString();
    for (wchar_t& c : w)
        c = upperOf(c);
    assignWide(std::move(w));
    return *this;
}

XVString& XVString::toLower()
{
    std::wstring w = getWString();
    for (wchar_t& c : w)
        c = lowerOf(c);
    assignWide(std::move(w));
    return *this;
}

void XVString::clear() noexcept
{
    delete mImpl;
    // Null marks the empty state and keeps the destructor from deleting the same Impl twice.
    mImpl = nullptr;
}

} // namespace Velmora::Oravex::Foundation
