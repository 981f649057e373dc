/*
 * Turns wide text, characters and numbers into bytes for the std::ostream behind the adaptor. Each
 * insertion operator builds its bytes locally, and writeBytes is the single place where they reach
 * the stream. Numbers go through the XmlNumberForm functions and std::to_chars, so the stream's
 * own flags and locale play no part; only its precision is read, as the number of significant
 * digits for doubles.
 */
#include "project/xml/CdualStream.h"

#include "platform/foundation/XVUnicode.h"
#include "project/xml/XmlConstants.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string_view>

namespace XmlNumberForm {

// With six significant digits 1234567.0 becomes 1.23457e+06, while 0.0001 stays 0.0001. A negative
// precision is raised to 0, which this form treats as 1.
std::string formatDouble(double v, int precision)
{
    precision = std::clamp(precision, 0, XmlConstants::kMaxDoublePrecision);
    // %g form; std::to_chars never consults a locale, so no grouping or comma can appear.
    char buffer[128];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::general, precision);
    if (result.ec != std::errc())
        return "nan"; // unreachable with the clamped precision; keeps the attribute well formed
    return std::string(buffer, result.ptr);
}

std::string formatInt(int v)
{
    // The longest 32-bit value, -2147483648, takes 11 characters, so the conversion fits and its
    // error code is not tested.
    char buffer[16];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, v);
    return std::string(buffer, result.ptr);
}

std::string formatUnsigned(unsigned int v)
{
    char buffer[16];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, v);
    return std::string(buffer, result.ptr);
}

} // namespace XmlNumberForm

std::string toUtf8(const std::wstring& s)
{
    const std::wstring_view text(s.c_str()); // up to the first NUL
    return Velmora::Oravex::Foundation::toUtf8(text);
}

// Later characters of the string are dropped, so two-character markup has to be inserted as two
// strings. Null and empty strings write nothing.
CdualStream& CdualStreamT<std::ostream>::operator<<(const wchar_t* s)
{
    if (s != nullptr && s[0] != L'\0') {
        // Only ASCII punctuation comes this way; anything else still goes out as valid UTF-8.
        std::string bytes;
        Velmora::Oravex::Foundation::appendUtf8(bytes, static_cast<char32_t>(static_cast<std::uint32_t>(s[0])));
        writeBytes(bytes.data(), bytes.size());
    }
    return *this;
}

CdualStream& CdualStreamT<std::ostream>::operator<<(const char& c)
{
    writeBytes(&c, 1);
    return *this;
}

CdualStream& CdualStreamT<std::ostream>::operator<<(const double& v)
{
    // The limit is applied while the precision is still a long long, so a huge stream precision
    // cannot overflow in the cast to int.
    const std::string text = XmlNumberForm::formatDouble(
        v, static_cast<int>(std::min<long long>(getPrecision(), XmlConstants::kMaxDoublePrecision)));
    writeBytes(text.data(), text.size());
    return *this;
}

CdualStream& CdualStreamT<std::ostream>::operator<<(const bool& v)
{
    const char digit = v ? '1' : '0';
    writeBytes(&digit, 1);
    return *this;
}

CdualStream& CdualStreamT<std::ostream>::operator<<(const unsigned int& v)
{
    const std::string text = XmlNumberForm::formatUnsigned(v);
    writeBytes(text.data(), text.size());
    return *this;
}

CdualStream& CdualStreamT<std::ostream>::operator<<(const int& v)
{
    const std::string text = XmlNumberForm::formatInt(v);
    writeBytes(text.data(), text.size());
    return *this;
}

CdualStream& CdualStreamT<std::ostream>::operator<<(const std::wstring& s)
{
    const std::string bytes = toUtf8(s);
    writeBytes(bytes.data(), bytes.size());
    return *this;
}

void CdualStreamT<std::ostream>::writeXmlDeclarationStart()
{
    writeBytes(XmlConstants::kDeclarationStart, std::strlen(XmlConstants::kDeclarationStart));
}

// The value is kept in the std::ostream itself and so outlasts this adaptor; a negative argument
// is stored as 0.
long long CdualStreamT<std::ostream>::setPrecision(long long precision)
{
    const long long previous = getPrecision();
    mOut->precision(static_cast<std::streamsize>(std::max<long long>(precision, 0)));
    return previous;
}

long long CdualStreamT<std::ostream>::getPrecision() const { return static_cast<long long>(mOut->precision()); }

void CdualStreamT<std::ostream>::writeBytes(const char* data, std::size_t size)
{
    if (size != 0)
        mOut->write(data, static_cast<std::streamsize>(size));
}

bool CdualStreamT<std::ostream>::good() const { return !mOut->fail() && !mOut->bad(); }
