#pragma once
// The text type at every boundary between the system and its foundation services (paths,
// names, messages). It holds wide text (UTF-32 code units) and a UTF-8 copy kept in step,
// so both the wide and the narrow view can be handed out as C strings that live as long as
// the string is not modified. The object itself is one pointer wide: plug-in records embed
// it at fixed offsets. An empty string allocates nothing.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace Velmora::Oravex::Foundation {

class XVString {
public:
    XVString() noexcept = default;
    XVString(const wchar_t* text); // copied; null gives the empty string
    XVString(const char* utf8);    // decoded as UTF-8, invalid bytes become U+FFFD
    XVString(const std::wstring& text);
    XVString(std::wstring_view text);
    XVString(const std::string& utf8);
    XVString(const XVString& other);
    XVString(XVString&& other) noexcept;
    XVString& operator=(const XVString& other);
    XVString& operator=(XVString&& other) noexcept;
    ~XVString();

    const std::wstring& getWString() const noexcept;
    const std::string& getString() const noexcept; // UTF-8
    const wchar_t* c_wstr() const noexcept;
    const char* c_str() const noexcept;
    operator const wchar_t*() const noexcept { return c_wstr(); }
    operator const char*() const noexcept { return c_str(); }

    bool isEmpty() const noexcept;
    std::size_t getLength() const noexcept;               // in wide characters
    wchar_t operator[](std::size_t index) const noexcept; // L'\0' past the end

    bool operator==(const XVString& other) const noexcept;
    bool operator==(const wchar_t* other) const noexcept;
    bool operator!=(const XVString& other) const noexcept { return !(*this == other); }
    bool operator!=(const wchar_t* other) const noexcept { return !(*this == other); }
    // Code-unit order of the wide text: a strict weak order usable as a map key.
    bool operator<(const XVString& other) const noexcept;

    XVString operator+(const XVString& other) const;
    XVString operator+(const wchar_t* other) const;
    XVString& operator+=(const XVString& other);

    // In place; both return *this so calls can be chained on a temporary.
    XVString& trim();    // removes leading and trailing white space
    XVString& toUpper(); // ASCII, Latin-1, Latin Extended-A, Greek and Cyrillic letters
    XVString& toLower();

    void clear() noexcept;

private:
    struct Impl;
    void assignWide(std::wstring text);
    Impl* mImpl = nullptr;
};

XVString operator+(const wchar_t* left, const XVString& right);

} // namespace Velmora::Oravex::Foundation

template <>
struct std::hash<Velmora::Oravex::Foundation::XVString> {
    std::size_t operator()(const Velmora::Oravex::Foundation::XVString& s) const noexcept
    {
        return std::hash<std::wstring>()(s.getWString());
    }
};
