/*
 * Writes a document tree as indented UTF-8 XML. format writes the declaration and optional
 * DOCTYPE, then writeElement walks the tree with its own stack, calling writeOpenTag on the way
 * down and writeCloseTag on the way up. During the walk each element calls back into the
 * writeAttribute and writeText overloads, which escape strings before they reach the stream.
 * mDepth is shared by the indentation, the tag pair and the nesting check, so it must rise and
 * fall in step with the stack. Failures are returned as false with the reason in mError.
 */
#include "project/xml/CxmlFormatter.h"

#include "platform/foundation/XVUnicode.h"
#include "project/xml/CdualStream.h"
#include "project/xml/CxmlAttribute.h"
#include "project/xml/CxmlDocument.h"
#include "project/xml/CxmlElement.h"
#include "project/xml/XmlConstants.h"

#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

namespace {

using Velmora::Oravex::Foundation::appendUtf8;
using Velmora::Oravex::Foundation::kReplacementCharacter;

// XML 1.0 Char production, apart from TAB, LF and CR, which the callers treat themselves.
char32_t xmlCarriable(wchar_t w)
{
    const auto c = static_cast<char32_t>(static_cast<std::uint32_t>(w));
    // One forbidden character would make a reader reject the whole document, so a stray 0x0B, for
    // example, goes out as the replacement character instead.
    if (c < 0x20 || c == 0xFFFE || c == 0xFFFF || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF)
        return kReplacementCharacter;
    return c;
}

} // namespace

namespace XmlEscape {

// Values are written between double quotes, so apostrophes can stay as they are, and a
// greater-than sign is legal inside an attribute. Text after the first NUL is cut off.
std::string attributeValue(const std::wstring& value)
{
    const std::wstring_view text(value.c_str());
    std::string out;
    out.reserve(text.size());
    for (wchar_t c : text) {
        switch (c) {
            case L'"':
                out += XmlConstants::kEntityQuote;
                break;
            case L'<':
                out += XmlConstants::kEntityLess;
                break;
            // Every ampersand is escaped, also one that already begins an entity: a reader then
            // gets back exactly the text that was stored.
            case L'&':
                out += XmlConstants::kEntityAmpersand;
                break;
            // A reader turns raw tabs and line breaks in an attribute into spaces; character
            // references survive that normalization.
            case L'\t':
                out += XmlConstants::kReferenceTab;
                break;
            case L'\n':
                out += XmlConstants::kReferenceLineFeed;
                break;
            case L'\r':
                out += XmlConstants::kReferenceCarriageReturn;
                break;
            default:
                appendUtf8(out, xmlCarriable(c));
                break;
        }
    }
    return out;
}

std::string text(const std::wstring& value)
{
    const std::wstring_view chars(value.c_str());
    std::string out;
    out.reserve(chars.size());
    for (wchar_t c : chars) {
        switch (c) {
            case L'&':
                out += XmlConstants::kEntityAmpersand;
                break;
            case L'<':
                out += XmlConstants::kEntityLess;
                break;
            // Escaped because the sequence "]]>" may not appear in element content. Quotes need no
            // escaping here.
            case L'>':
                out += XmlConstants::kEntityGreater;
                break;
            case L'\t':
            case L'\n':
            case L'\r':
                out.push_back(static_cast<char>(c));
                break;
            default:
                appendUtf8(out, xmlCarriable(c));
                break;
        }
    }
    return out;
}

} // namespace XmlEscape

// The formatter owns the adaptor but not the stream, which must stay alive as long as the
// formatter does.
CxmlFormatter::CxmlFormatter(std::ostream& out) : mStream(std::make_unique<CdualStreamT<std::ostream>>(out)) {}

CxmlFormatter::~CxmlFormatter() = default;

bool CxmlFormatter::format(const CxmlDocument& document)
{
    mError.clear();
    const CxmlElement* root = document.getRoot();
    // The nesting is checked before the first byte, so a refused document leaves no partial file.
    if (root != nullptr && !root->isEmpty() && !checkNesting(*root))
        return false;
    mStream->writeXmlDeclarationStart();
    if (root == nullptr) {
        writeAscii(XmlConstants::kStandaloneEnd);
        *mStream << L"\n";
        return checkStream();
    }
    // The DOCTYPE repeats the root's tag because XML validity requires the two names to match. The
    // standalone ending is used only when no DTD is named.
    if (!document.dtdName().empty()) {
        writeAscii(XmlConstants::kDoctypeOpen);
        *mStream << root->tag();
        writeAscii(XmlConstants::kDoctypeSystem);
        *mStream << document.dtdName();
        writeAscii(XmlConstants::kDtdSuffix);
    } else {
        writeAscii(XmlConstants::kStandaloneEnd);
    }
    *mStream << L"\n";
    return writeElement(*root);
}

bool CxmlFormatter::writeElement(const CxmlElement& element)
{
    mError.clear();
    // An empty element counts as success and writes nothing, not even its non-empty descendants.
    if (element.isEmpty())
        return true;
    if (!checkNesting(element))
        return false;

    // An explicit stack instead of recursion; checkNesting bounds its height.
    struct Frame {
        const CxmlElement* element;
        int nextChild;
    };
    std::vector<Frame> open;
    writeOpenTag(element);
    if (element.childCount() > 0)
        open.push_back({&element, 0});
    // The top frame is addressed by index because push_back may move the frames. The child index
    // is advanced before the child is visited, so the parent resumes at the next one.
    while (!open.empty()) {
        const std::size_t top = open.size() - 1;
        const CxmlElement& parent = *open[top].element;
        if (open[top].nextChild < parent.childCount()) {
            const CxmlElement* child = parent.childAt(open[top].nextChild++);
            if (child->isEmpty())
                continue;
            writeOpenTag(*child);
            if (child->childCount() > 0)
                open.push_back({child, 0});
        } else {
            writeCloseTag(parent);
            open.pop_back();
        }
    }
    return checkStream();
}

// Produces one of three shapes: a self-closed tag, text on one line between its tags, or an
// opening tag whose children follow on their own lines. Only the last leaves the element open and
// raises mDepth; writeElement pushes a frame on the same childCount test, so each rise has its
// writeCloseTag.
void CxmlFormatter::writeOpenTag(const CxmlElement& element)
{
    writeIndent();
    *mStream << L"<" << element.tag();
    element.writeAttributes(*this);
    for (int i = 0; i < element.attributeCount(); ++i)
        writeAttribute(element.attributeAt(i));
    // The count includes empty children, so an element whose children are all skipped still gets
    // separate opening and closing lines.
    if (element.childCount() == 0) {
        if (element.hasText()) {
            *mStream << L">";
            element.writeText(*this);
            *mStream << L"<" << L"/" << element.tag() << L">";
        } else {
            *mStream << L"/" << L">";
        }
        *mStream << L"\n";
        return;
    }
    *mStream << L">" << L"\n";
    if (element.hasText()) {
        element.writeText(*this);
        *mStream << L"\n";
    }
    ++mDepth;
}

void CxmlFormatter::writeCloseTag(const CxmlElement& element)
{
    // Lowered before indenting, so the closing tag lines up with its opening tag.
    --mDepth;
    writeIndent();
    *mStream << L"<" << L"/" << element.tag() << L">" << L"\n";
}

void CxmlFormatter::writeIndent()
{
    // One tab per open ancestor: an element two levels below the root gets two.
    for (std::uint32_t i = 0; i < mDepth; ++i)
        *mStream << L"\t";
}

void CxmlFormatter::writeAscii(const char* text) { mStream->writeBytes(text, std::strlen(text)); }

// Walks the subtree with a heap-allocated stack, so even a far too deep tree cannot exhaust the
// call stack. It writes nothing and changes only mError.
bool CxmlFormatter::checkNesting(const CxmlElement& element)
{
    struct Pending {
        const CxmlElement* element;
        std::size_t level;
    };
    // Levels count from 1: at mDepth 0 the starting element is level 1 and its grandchild level 3.
    // A level equal to kMaxElementDepth is still accepted.
    std::vector<Pending> pending{{&element, static_cast<std::size_t>(mDepth) + 1}};
    while (!pending.empty()) {
        const Pending current = pending.back();
        pending.pop_back();
        if (current.level > XmlConstants::kMaxElementDepth) {
            mError = L"The document is nested more than " + std::to_wstring(XmlConstants::kMaxElementDepth) +
                     L" elements deep (below \"" + element.tag() +
                     L"\"); a file this deep could not be read back, so it " + L"is not written.";
            return false;
        }
        for (int i = 0; i < current.element->childCount(); ++i) {
            const CxmlElement* child = current.element->childAt(i);
            // Empty children are passed over just as in writeElement, so a deep branch that would
            // not be written cannot cause a refusal.
            if (!child->isEmpty())
                pending.push_back({child, current.level + 1});
        }
    }
    return true;
}

// An ostream keeps its error state until it is cleared, so one test after the walk also catches an
// earlier failed write.
bool CxmlFormatter::checkStream()
{
    if (mStream->good())
        return true;
    mError = L"The output stream reported a write error; the document is incomplete.";
    return false;
}

// Only the value is escaped; the name goes out as given and must already be a valid XML name.
void CxmlFormatter::writeAttribute(const std::wstring& name, const std::wstring& value)
{
    *mStream << L" " << name << L"=" << L"\"";
    const std::string escaped = XmlEscape::attributeValue(value);
    mStream->writeBytes(escaped.data(), escaped.size());
    *mStream << L"\"";
}

// Without this overload a wide string literal would convert to bool rather than to std::wstring
// and be written as 1. Null gives an empty value.
void CxmlFormatter::writeAttribute(const std::wstring& name, const wchar_t* value)
{
    writeAttribute(name, std::wstring(value != nullptr ? value : L""));
}

void CxmlFormatter::writeAttribute(const std::wstring& name, int value)
{
    *mStream << L" " << name << L"=" << L"\"" << value << L"\"";
}

void CxmlFormatter::writeAttribute(const std::wstring& name, unsigned int value)
{
    *mStream << L" " << name << L"=" << L"\"" << value << L"\"";
}

void CxmlFormatter::writeAttribute(const std::wstring& name, double value)
{
    *mStream << L" " << name << L"=" << L"\"" << value << L"\"";
}

void CxmlFormatter::writeAttribute(const std::wstring& name, bool value)
{
    *mStream << L" " << name << L"=" << L"\"" << value << L"\"";
}

void CxmlFormatter::writeAttribute(const CxmlAttribute* attribute)
{
    if (attribute != nullptr)
        writeAttribute(attribute->name, attribute->value);
}

// Element classes call this from their own writeText, so escaping happens here; passing text that
// is already escaped would escape its ampersands again.
void CxmlFormatter::writeText(const std::wstring& text)
{
    const std::string escaped = XmlEscape::text(text);
    mStream->writeBytes(escaped.data(), escaped.size());
}
