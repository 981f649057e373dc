#pragma once
// The byte sink under the XML formatter. The formatter creates one CdualStreamT over the
// std::ostream its caller opened, writes the whole document through it and deletes it; the
// stream is never owned and must outlive the adaptor. Wide text goes out as UTF-8, numbers in
// a fixed, locale-independent form whatever locale the stream or the process carries.

#include <ostream>
#include <string>

class CdualStream {
public:
    virtual ~CdualStream() = default;

    // Writes the first character of a one-character string (the formatter's punctuation).
    virtual CdualStream& operator<<(const wchar_t* s) = 0;
    virtual CdualStream& operator<<(const char& c) = 0;
    // Shortest of fixed and exponent form with getPrecision() significant digits, like
    // printf's %g: 0.1, 1e-05, 1e+20, -0, nan, inf.
    virtual CdualStream& operator<<(const double& v) = 0;
    virtual CdualStream& operator<<(const bool& v) = 0; // the digit 1 or 0
    virtual CdualStream& operator<<(const unsigned int& v) = 0;
    virtual CdualStream& operator<<(const int& v) = 0;
    // UTF-8 of the text up to its first NUL.
    virtual CdualStream& operator<<(const std::wstring& s) = 0;
    virtual bool isNarrow() const = 0;
    virtual void writeXmlDeclarationStart() = 0;
    virtual long long setPrecision(long long precision) = 0; // returns the previous precision
    virtual long long getPrecision() const = 0;

    // Raw bytes, already in their written form (escaped text, fixed markup).
    virtual void writeBytes(const char* data, std::size_t size) = 0;
    // False once the underlying stream reported an error.
    virtual bool good() const = 0;
};

template <class StreamT>
class CdualStreamT;

template <>
class CdualStreamT<std::ostream> final : public CdualStream {
public:
    explicit CdualStreamT(std::ostream& out) : mOut(&out) {}

    CdualStream& operator<<(const wchar_t* s) override;
    CdualStream& operator<<(const char& c) override;
    CdualStream& operator<<(const double& v) override;
    CdualStream& operator<<(const bool& v) override;
    CdualStream& operator<<(const unsigned int& v) override;
    CdualStream& operator<<(const int& v) override;
    CdualStream& operator<<(const std::wstring& s) override;
    bool isNarrow() const override { return true; }
    void writeXmlDeclarationStart() override;
    long long setPrecision(long long precision) override;
    long long getPrecision() const override;
    void writeBytes(const char* data, std::size_t size) override;
    bool good() const override;

private:
    std::ostream* mOut;
};

// UTF-8 form of a wide string, cut at its first NUL; invalid code points become U+FFFD.
std::string toUtf8(const std::wstring& s);

// The written forms of numbers, shared by the stream and the escaping helpers.
namespace XmlNumberForm {
std::string formatDouble(double v, int precision);
std::string formatInt(int v);
std::string formatUnsigned(unsigned int v);
} // namespace XmlNumberForm
