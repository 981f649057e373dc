#include "import/sources/text/AsciiLineParser.h"

#include <charconv>
#include <cwchar>
#include <locale.h>

namespace Velmora::Oravex::ImportExport::TextColumns {

namespace {

// Numbers are read in the C locale whatever locale the host has set.
locale_t cLocale()
{
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", locale_t(0));
    return locale;
}

// The white space that trimming removes, restricted to the characters a byte can be.
bool isTrimmedSpace(unsigned char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f' || c == 0xA0;
}

bool isDigit(unsigned char c) { return c >= '0' && c <= '9'; }

double convertWide(const char* begin, const char* end)
{
    // A token holds no more than the line; short tokens avoid the heap.
    thread_local std::wstring wide;
    wide.assign(static_cast<std::size_t>(end - begin), L'\0');
    for (std::size_t i = 0; begin + i < end; ++i)
        wide[i] = static_cast<wchar_t>(static_cast<unsigned char>(begin[i]));
    const locale_t locale = cLocale();
    if (locale != locale_t(0))
        return wcstod_l(wide.c_str(), nullptr, locale);
    return std::wcstod(wide.c_str(), nullptr);
}

constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                   1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// A token of the form digits[.digits] that ends at a separator (or the token's end): its
// mantissa fits 2^53 and its scale 10^22, so one exact division gives the correctly rounded
// value, the same the full conversion gives. False for anything else.
bool convertPlainDecimal(const char* p, const char* end, double& value)
{
    std::uint64_t mantissa = 0;
    int digits = 0;
    int fraction = 0;
    const char* q = p;
    while (q < end && isDigit(static_cast<unsigned char>(*q))) {
        mantissa = mantissa * 10 + static_cast<std::uint64_t>(*q - '0');
        ++digits;
        ++q;
    }
    if (q < end && *q == '.') {
        ++q;
        while (q < end && isDigit(static_cast<unsigned char>(*q))) {
            mantissa = mantissa * 10 + static_cast<std::uint64_t>(*q - '0');
            ++digits;
            ++fraction;
            ++q;
        }
    }
    if (q != end || digits == 0 || digits > 15 || fraction > 22)
        return false;
    value = static_cast<double>(mantissa) / kPowersOfTen[fraction];
    return true;
}

// One pass over a plain decimal token at p (the usual case): sign, at most 15 digits with an
// optional full stop, ended by a separator or the end of the line; p then points past it.
// Needs a separator table without digits and full stop. False, p unchanged, for anything else.
bool readPlainNumber(const char*& p, const char* end, const SeparatorTable& separators, double& value)
{
    const char* q = p;
    const bool negative = *q == '-';
    if (*q == '-' || *q == '+')
        ++q;
    std::uint64_t mantissa = 0;
    const char* digitsStart = q;
    while (q < end && isDigit(static_cast<unsigned char>(*q))) {
        mantissa = mantissa * 10 + static_cast<std::uint64_t>(*q - '0');
        ++q;
    }
    int digits = static_cast<int>(q - digitsStart);
    int fraction = 0;
    if (q < end && *q == '.') {
        const char* fractionStart = ++q;
        while (q < end && isDigit(static_cast<unsigned char>(*q))) {
            mantissa = mantissa * 10 + static_cast<std::uint64_t>(*q - '0');
            ++q;
        }
        fraction = static_cast<int>(q - fractionStart);
        digits += fraction;
    }
    if (digits == 0 || digits > 15 || (q != end && !separators.isSeparator(static_cast<unsigned char>(*q))))
        return false;
    const double magnitude = static_cast<double>(mantissa) / kPowersOfTen[fraction];
    value = negative ? -magnitude : magnitude;
    p = q;
    return true;
}

} // namespace

SeparatorTable::SeparatorTable(const std::wstring& separators)
{
    mTable.fill(false);
    for (wchar_t c : separators)
        if (static_cast<std::uint32_t>(c) < 256)
            mTable[static_cast<std::uint32_t>(c)] = true;
    for (unsigned char c : {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9', '.'})
        mAllowsPlainNumbers = mAllowsPlainNumbers && !mTable[c];
}

double convertToken(const char* begin, const char* end)
{
    const char* p = begin;
    while (p < end && (*p == ' ' || *p == '\t'))
        ++p;
    bool negative = false;
    if (p < end && (*p == '-' || *p == '+')) {
        negative = *p == '-';
        ++p;
    }
    if (p < end && (isDigit(static_cast<unsigned char>(*p)) || *p == '.')) {
        const bool hexadecimal = p[0] == '0' && p + 1 < end && (p[1] == 'x' || p[1] == 'X');
        if (!hexadecimal) {
            double value = 0.0;
            if (convertPlainDecimal(p, end, value))
                return negative ? -value : value;
            const auto parsed = std::from_chars(p, end, value, std::chars_format::general);
            if (parsed.ec == std::errc())
                return negative ? -value : value;
        }
    }
    return convertWide(begin, end);
}

std::int64_t parseLine(const char* begin, const char* end, const SeparatorTable& separators, std::size_t keep,
                       std::vector<double>& values)
{
    values.clear();
    while (begin < end && isTrimmedSpace(static_cast<unsigned char>(*begin)))
        ++begin;
    while (end > begin && isTrimmedSpace(static_cast<unsigned char>(end[-1])))
        --end;
    if (begin == end)
        return -1;
    const auto first = static_cast<unsigned char>(*begin);
    if (!isDigit(first) && first != '-' && first != '+' && first != '.')
        return -1;

    std::int64_t count = 0;
    const bool plainNumbers = separators.allowsPlainNumbers();
    const char* p = begin;
    while (p < end) {
        if (separators.isSeparator(static_cast<unsigned char>(*p))) {
            ++p; // an empty token gives no value
            continue;
        }
        double plain = 0.0;
        const char* q = p;
        if (plainNumbers && readPlainNumber(q, end, separators, plain)) {
            if (values.size() < keep)
                values.push_back(plain);
            ++count;
            p = q;
            continue;
        }
        // Anything else: the token runs to the next separator and takes the full conversion.
        q = p;
        while (q < end && !separators.isSeparator(static_cast<unsigned char>(*q)))
            ++q;
        const char* token = p;
        if (q == end) {
            // The last token is trimmed before it counts; the line's trim already removed its tail.
            while (token < end && isTrimmedSpace(static_cast<unsigned char>(*token)))
                ++token;
            if (token == end)
                break;
        }
        if (values.size() < keep)
            values.push_back(convertToken(token, q));
        ++count;
        p = q;
    }
    return count;
}

} // namespace Velmora::Oravex::ImportExport::TextColumns
