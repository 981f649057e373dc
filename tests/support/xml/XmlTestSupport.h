#pragma once
// Helpers of the XML writer tests: format a document or one element into bytes, and read the
// bytes back with tinyxml2 (never with the writer itself).

#include "project/xml/CxmlDocument.h"
#include "project/xml/CxmlElement.h"
#include "project/xml/CxmlFormatter.h"

#include <tinyxml2.h>

#include <locale>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace xmltest {

// The project file writer's stream set-up: precision 15.
inline std::string formatDocument(const CxmlDocument& document, bool* ok = nullptr)
{
    std::ostringstream out;
    out.precision(15);
    CxmlFormatter formatter(out);
    const bool written = formatter.format(document);
    if (ok != nullptr)
        *ok = written;
    return out.str();
}

// A document around one element (taken over), formatted.
inline std::string formatRoot(CxmlElement* root)
{
    CxmlDocument document;
    document.setRoot(root);
    return formatDocument(document);
}

// The attributes of an element in written order.
inline std::vector<std::pair<std::string, std::string>> attributesOf(const tinyxml2::XMLElement* element)
{
    std::vector<std::pair<std::string, std::string>> out;
    for (const tinyxml2::XMLAttribute* a = element->FirstAttribute(); a != nullptr; a = a->Next())
        out.emplace_back(a->Name(), a->Value());
    return out;
}

using Attributes = std::vector<std::pair<std::string, std::string>>;

// Parses bytes; the document keeps whitespace as written.
struct Parsed {
    explicit Parsed(const std::string& bytes) : document(true, tinyxml2::PRESERVE_WHITESPACE)
    {
        error = document.Parse(bytes.data(), bytes.size());
    }
    const tinyxml2::XMLElement* root() const { return document.RootElement(); }
    tinyxml2::XMLDocument document;
    tinyxml2::XMLError error;
};

// One element (taken over) written under a bare "Root" element and read back: the bytes, the
// parsed document, the element itself (null when the writer skipped it) and its attributes.
struct Written {
    explicit Written(CxmlElement* element)
    {
        auto* root = new CxmlElement(L"Root");
        root->addChild(element);
        bytes = formatRoot(root);
        parsed = std::make_unique<Parsed>(bytes);
    }
    const tinyxml2::XMLElement* first() const { return parsed->root()->FirstChildElement(); }
    Attributes attributes() const { return first() ? attributesOf(first()) : Attributes{}; }
    std::string bytes;
    std::unique_ptr<Parsed> parsed;
};

// Installs a global locale for the scope of a test; numbers written under it must not change.
class ScopedGlobalLocale {
public:
    explicit ScopedGlobalLocale(const std::locale& locale) : mPrevious(std::locale::global(locale)) {}
    ~ScopedGlobalLocale() { std::locale::global(mPrevious); }

private:
    std::locale mPrevious;
};

// A German-style number punctuation: decimal comma, dot grouping every three digits.
struct GroupingPunctuation : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    std::string do_grouping() const override { return "\3"; }
};

inline std::locale groupingLocale() { return std::locale(std::locale::classic(), new GroupingPunctuation); }

} // namespace xmltest
