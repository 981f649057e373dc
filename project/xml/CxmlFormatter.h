#pragma once
// Writes a CxmlDocument as UTF-8 XML on a std::ostream: the declaration line, one TAB per
// nesting level, LF line ends, self-closing empty elements, skipped empty elements. The
// caller opens the stream (and sets its precision, 15 for a project file), constructs one
// formatter over it, calls format once and checks the result; the stream is not owned.

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>

class CdualStream;
class CxmlAttribute;
class CxmlDocument;
class CxmlElement;

class CxmlFormatter {
public:
    explicit CxmlFormatter(std::ostream& out);
    CxmlFormatter(const CxmlFormatter&) = delete;
    CxmlFormatter& operator=(const CxmlFormatter&) = delete;
    virtual ~CxmlFormatter();

    // Writes the declaration and the root's tree. False, with the reason in errorText(), when
    // the tree is nested deeper than XmlConstants::kMaxElementDepth (nothing is written then)
    // or the stream reported a write error.
    bool format(const CxmlDocument& document);
    // Writes one element and its subtree at the current depth, under the same nesting bound.
    bool writeElement(const CxmlElement& element);

    // One attribute: a space, the name, "=", and the value in double quotes. Only text values
    // are escaped; numbers take the stream's precision and a locale-independent form.
    void writeAttribute(const std::wstring& name, const std::wstring& value);
    void writeAttribute(const std::wstring& name, const wchar_t* value);
    void writeAttribute(const std::wstring& name, int value);
    void writeAttribute(const std::wstring& name, unsigned int value);
    void writeAttribute(const std::wstring& name, double value);
    void writeAttribute(const std::wstring& name, bool value);
    void writeAttribute(const CxmlAttribute* attribute);
    // Element text, escaped for character data.
    void writeText(const std::wstring& text);

    // The reason of the last failed format or writeElement, empty after a success.
    const std::wstring& errorText() const { return mError; }
    CdualStream& stream() { return *mStream; }
    std::uint32_t depth() const { return mDepth; }

private:
    void writeIndent();
    void writeOpenTag(const CxmlElement& element);
    void writeCloseTag(const CxmlElement& element);
    void writeAscii(const char* text);
    bool checkNesting(const CxmlElement& element);
    bool checkStream();

    std::unique_ptr<CdualStream> mStream;
    std::uint32_t mDepth = 0;
    std::wstring mError;
};

// Escaping of the written forms, exposed for the readers of the rules.
namespace XmlEscape {
// Attribute value: '"' -> &quot;, '<' -> &lt;, '&' -> &amp;, TAB/LF/CR -> character references,
// other characters XML cannot carry -> U+FFFD; '>' and the apostrophe stay. Cut at a NUL.
std::string attributeValue(const std::wstring& value);
// Character data: '&', '<', '>' as entities, characters XML cannot carry -> U+FFFD. Cut at a NUL.
std::string text(const std::wstring& value);
} // namespace XmlEscape
