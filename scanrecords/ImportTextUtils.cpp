#include "scanrecords/ImportTextUtils.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdarg>
#include <cwchar>
#include <locale.h>

#include "scanrecords/ImportConstants.h"
#include "platform/foundation/XVString.h"

namespace Velmora::Oravex::ImportExport {

namespace {

// One C locale for the process: number parsing must not follow a locale the host has set.
locale_t cLocale()
{
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", locale_t(0));
    return locale;
}

double parseDouble(const wchar_t* text)
{
    const locale_t locale = cLocale();
    if (locale != locale_t(0))
        return wcstod_l(text, nullptr, locale);
    return std::wcstod(text, nullptr);
}

// Finds separators either through a byte table (every separator below 256, the usual case)
// or through a plain search; both give the same positions.
class SeparatorFinder {
public:
    explicit SeparatorFinder(const std::wstring& separators) : m_separators(separators)
    {
        m_table.fill(false);
        for (wchar_t c : separators) {
            if (static_cast<std::uint32_t>(c) >= m_table.size()) {
                m_useTable = false;
                return;
            }
            m_table[static_cast<std::uint32_t>(c)] = true;
        }
    }

    std::size_t next(const std::wstring& line, std::size_t from) const
    {
        if (m_separators.empty())
            return std::wstring::npos;
        if (!m_useTable)
            return line.find_first_of(m_separators, from);
        for (std::size_t i = from; i < line.size(); ++i) {
            const auto c = static_cast<std::uint32_t>(line[i]);
            if (c < m_table.size() && m_table[c])
                return i;
        }
        return std::wstring::npos;
    }

private:
    const std::wstring& m_separators;
    std::array<bool, 256> m_table{};
    bool m_useTable = true;
};

// Printable ASCII is never white space, so text that starts and ends with it needs no trim;
// this spares the per-line conversion of a text file's values.
bool hasPlainEnds(const std::wstring& text)
{
    const auto plain = [](wchar_t c) { return c > L' ' && c < 0x7F; };
    return !text.empty() && plain(text.front()) && plain(text.back());
}

std::wstring formatWStringV(const wchar_t* format, va_list args)
{
    // glibc's vswprintf cannot measure with a null buffer (it returns -1), so the length is
    // found by formatting into a buffer that grows until the text fits.
    std::wstring buffer(256, L'\0');
    for (;;) {
        va_list attempt;
        va_copy(attempt, args);
        errno = 0;
        const int written = std::vswprintf(buffer.data(), buffer.size(), format, attempt);
        va_end(attempt);
        if (written > 0) {
            buffer.resize(static_cast<std::size_t>(written));
            return buffer;
        }
        if (written == 0)
            return {};
        // A conversion error is not cured by a larger buffer.
        if (errno == EILSEQ || errno == EOVERFLOW || errno == EINVAL)
            return {};
        if (buffer.size() >= MaxFormattedTextLength)
            return {};
        buffer.assign(std::min(buffer.size() * 4, MaxFormattedTextLength), L'\0');
    }
}

} // namespace

std::wstring toWString(const std::string& text) { return Foundation::XVString(text).getWString(); }

std::string toString(const std::wstring& text) { return Foundation::XVString(text).getString(); }

void splitToDoubles(const std::wstring& line, const std::wstring& separators, std::vector<double>& values)
{
    values.clear();
    const SeparatorFinder finder(separators);
    std::wstring token;
    std::size_t start = 0;
    std::size_t found = finder.next(line, start);
    while (found != std::wstring::npos) {
        if (found > start) {
            token.assign(line, start, found - start);
            values.push_back(parseDouble(token.c_str()));
        }
        start = found + 1;
        found = finder.next(line, start);
    }
    if (start < line.size())
        token.assign(line, start, std::wstring::npos);
    else
        token.clear();
    if (!hasPlainEnds(token))
        token = trim(token);
    if (!token.empty())
        values.push_back(parseDouble(token.c_str()));
}

std::vector<double> splitToDoubles(const std::wstring& line, const std::wstring& separators)
{
    std::vector<double> values;
    splitToDoubles(line, separators, values);
    return values;
}

std::wstring trim(const std::wstring& text)
{
    if (hasPlainEnds(text))
        return text;
    Foundation::XVString value(text);
    return value.trim().getWString();
}

std::wstring formatWString(const wchar_t* format, ...)
{
    if (format == nullptr)
        return {};
    va_list args;
    va_start(args, format);
    std::wstring text = formatWStringV(format, args);
    va_end(args);
    return text;
}

std::string toUpper(const std::string& text)
{
    Foundation::XVString value(text);
    return value.toUpper().getString();
}

} // namespace Velmora::Oravex::ImportExport
