/*
 * Turns the XML section into a tree of typed nodes and reads numbers and strings out of that tree
 * on request. Parsing is event driven: Xerces calls the builder for each start tag, text run and
 * end tag, and the builder keeps the open elements on a stack, handing each one to its parent when
 * it closes. Structure and attributes are checked while the tree grows, so a bad file stops the
 * parse with an exception. Element text is stored as it came and is interpreted only by the value
 * accessors, which apply the bounds read from the attributes. Xerces must be initialised before a
 * parser is created, and its exceptions are converted so that callers can catch E57Exception.
 */
#include "platform/e57/E57XmlTree.h"

#include "platform/e57/E57Constants.h"
#include "platform/e57/E57Exception.h"
#include "platform/foundation/XVUnicode.h"

#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/sax/SAXParseException.hpp>
#include <xercesc/sax2/Attributes.hpp>
#include <xercesc/sax2/DefaultHandler.hpp>
#include <xercesc/sax2/SAX2XMLReader.hpp>
#include <xercesc/sax2/XMLReaderFactory.hpp>
#include <xercesc/util/OutOfMemoryException.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/SecurityManager.hpp>
#include <xercesc/util/XMLException.hpp>
#include <xercesc/util/XMLUni.hpp>

#include <charconv>
#include <cfloat>
#include <mutex>
#include <unordered_set>

namespace Velmora::Oravex::E57 {

namespace xc = XERCES_CPP_NAMESPACE;

// The names match the spellings accepted in the type attribute, so messages quote what the file
// would say. The switch has no default; the final return covers a value outside the enum.
const char* nodeTypeName(NodeType type)
{
    switch (type) {
        case NodeType::Structure:
            return "Structure";
        case NodeType::Vector:
            return "Vector";
        case NodeType::CompressedVector:
            return "CompressedVector";
        case NodeType::Integer:
            return "Integer";
        case NodeType::ScaledInteger:
            return "ScaledInteger";
        case NodeType::Float:
            return "Float";
        case NodeType::String:
            return "String";
        case NodeType::Blob:
            return "Blob";
    }
    return "?";
}

namespace {

bool isXmlSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The result is a view into the caller's characters, so it is valid only as long as they are. Text
// of nothing but whitespace becomes empty.
std::string_view trim(std::string_view s)
{
    while (!s.empty() && isXmlSpace(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isXmlSpace(s.back()))
        s.remove_suffix(1);
    return s;
}

// Used for attributes that must be present, so empty text fails here, whereas parseInt64 reads it
// as 0. " +42 " gives 42; "-1", "12x" and a number above the 64-bit range fail.
bool parseUInt64(std::string_view text, uint64_t& value)
{
    text = trim(text);
    // from_chars does not accept a leading plus sign, so it is removed first.
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    if (text.empty())
        return false;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Comparing the end pointer rejects trailing characters: for "12x" from_chars succeeds but
    // stops at the x.
    return ec == std::errc() && end == text.data() + text.size();
}

// Xerces text is UTF-16; the tree keeps UTF-8. Unpaired surrogates become U+FFFD.
void appendUtf8(std::string& out, const XMLCh* s, size_t n)
{
    for (size_t i = 0; i < n; ++i) {
        uint32_t c = s[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            // Each half of the pair carries 10 bits above 0x10000. For D83D DE00: 0x3D << 10 is
            // 0xF400, the low half adds 0x200, and the sum is 0x1F600.
            c = 0x10000 + ((c - 0xD800) << 10) + (uint32_t(s[i + 1]) - 0xDC00);
            // The low half has been used, so step over it; otherwise it would be seen again as an
            // unpaired surrogate.
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        Foundation::appendUtf8(out, static_cast<char32_t>(c));
    }
}

std::string toUtf8(const XMLCh* s)
{
    std::string out;
    if (s != nullptr)
        appendUtf8(out, s, xc::XMLString::stringLen(s));
    return out;
}

// Xerces keeps process-wide state; initialise it once and release it at exit.
struct XercesRuntime {
    XercesRuntime() { xc::XMLPlatformUtils::Initialize(); }
    ~XercesRuntime() { xc::XMLPlatformUtils::Terminate(); }
};

void ensureXerces()
{
    // A function-local static is constructed on the first call, and the language makes concurrent
    // first calls wait for it.
    static XercesRuntime runtime;
    (void)runtime;
}

// Lets u"" literals be passed to Xerces, whose XMLCh is a 16-bit unit but not necessarily the type
// char16_t.
const XMLCh* xstr(const char16_t* s) { return reinterpret_cast<const XMLCh*>(s); }

// Receives the content, error and lexical events of a single parse. Its handlers throw
// E57Exception straight through the parser to end the parse early.
class TreeBuilder final : public xc::DefaultHandler {
public:
    // Moves the tree out, leaving the builder without one. The result is null when no root element
    // was completed.
    std::unique_ptr<XmlNode> takeRoot() { return std::move(root_); }

    void startElement(const XMLCh* uri, const XMLCh* localname, const XMLCh* qname,
                      const xc::Attributes& attrs) override
    {
        // The new element is not on the stack yet, so exactly kMaxXmlDepth levels are accepted.
        // The limit also bounds recursion over the tree, including the nested destruction of child
        // nodes.
        if (static_cast<int>(stack_.size()) >= kMaxXmlDepth)
            throw E57Exception("E57 XML: elements nested deeper than " + std::to_string(kMaxXmlDepth));
        auto node = std::make_unique<XmlNode>();
        node->name = toUtf8(qname);
        if (stack_.empty()) {
            // Both the local and the qualified name must match, so a root written with a namespace
            // prefix is refused.
            if (root_ || toUtf8(localname) != kRootElementName || node->name != kRootElementName ||
                toUtf8(uri) != kE57Namespace)
                throw E57Exception(
                    "E57 XML: the root element is not an e57Root in the E57 namespace "
                    "(not an E57 file)");
        } else {
            const XmlNode& parent = *stack_.back().node;
            switch (parent.type) {
                case NodeType::Structure:
                case NodeType::Vector:
                    break;
                case NodeType::CompressedVector:
                    if (node->name != "prototype" && node->name != "codecs")
                        throw E57Exception("E57 XML: CompressedVector \"" + parent.name +
                                           "\" holds an unexpected child \"" + node->name + "\"");
                    break;
                // The remaining types hold a value or refer to binary data, so they are leaves.
                default:
                    throw E57Exception("E57 XML: element \"" + parent.name + "\" of type " + nodeTypeName(parent.type) +
                                       " holds a child element");
            }
        }
        // The type has to be known before the node is pushed, because the next child or text event
        // is judged by it.
        readAttributes(*node, attrs);
        if (stack_.empty() && node->type != NodeType::Structure)
            throw E57Exception("E57 XML: e57Root is not a Structure");
        stack_.push_back(Open{std::move(node), {}});
    }

    void endElement(const XMLCh*, const XMLCh*, const XMLCh*) override
    {
        // A node joins its parent only when it closes. Siblings close in document order, so
        // children keep that order, on which the depth-first bytestream numbering depends.
        Open done = std::move(stack_.back());
        stack_.pop_back();
        if (stack_.empty()) {
            root_ = std::move(done.node);
            return;
        }
        Open& parent = stack_.back();
        // Names must be unique within a Structure because child() looks them up; the children of a
        // Vector may share a name.
        if (parent.node->type == NodeType::Structure && !parent.names.insert(done.node->name).second)
            throw E57Exception("E57 XML: Structure \"" + parent.node->name + "\" has two children named \"" +
                               done.node->name + "\"");
        parent.node->children.push_back(std::move(done.node));
    }

    void characters(const XMLCh* chars, const XMLSize_t length) override
    {
        if (stack_.empty())
            return;
        XmlNode& node = *stack_.back().node;
        switch (node.type) {
            case NodeType::Integer:
            case NodeType::ScaledInteger:
            case NodeType::Float:
            case NodeType::String:
                // The parser may deliver one element's text in several pieces, so append rather
                // than assign. Whitespace is kept here and trimmed when a number is parsed.
                appendUtf8(node.text, chars, length);
                break;
            // Container and Blob elements may hold only the whitespace used for indentation; other
            // text is an error.
            default:
                for (XMLSize_t i = 0; i < length; ++i)
                    if (chars[i] != ' ' && chars[i] != '\t' && chars[i] != '\n' && chars[i] != '\r')
                        throw E57Exception("E57 XML: text inside " + std::string(nodeTypeName(node.type)) +
                                           " element \"" + node.name + "\"");
        }
    }

    // An E57 XML section has no document type; refusing one also rules out entity expansion.
    void startDTD(const XMLCh*, const XMLCh*, const XMLCh*) override
    {
        throw E57Exception("E57 XML: a document type declaration is not allowed");
    }

    // Recoverable errors end the parse just like fatal ones, while warnings are ignored.
    void error(const xc::SAXParseException& e) override { fail(e); }
    void fatalError(const xc::SAXParseException& e) override { fail(e); }
    void warning(const xc::SAXParseException&) override {}

private:
    // An element whose end tag has not been seen. It owns its node until then; names collects the
    // names of its closed children when it is a Structure.
    struct Open {
        std::unique_ptr<XmlNode> node;
        std::unordered_set<std::string> names;
    };

    [[noreturn]] static void fail(const xc::SAXParseException& e)
    {
        throw E57Exception("E57 XML: " + toUtf8(e.getMessage()) + " at line " + std::to_string(e.getLineNumber()) +
                           ", column " + std::to_string(e.getColumnNumber()));
    }

    // Returns false and leaves value untouched when the attribute is absent. An attribute that is
    // present but empty returns true with an empty string.
    static bool attribute(const xc::Attributes& attrs, const char16_t* name, std::string& value)
    {
        const XMLCh* v = attrs.getValue(xstr(name));
        if (v == nullptr)
            return false;
        value = toUtf8(v);
        return true;
    }

    static void badAttribute(const XmlNode& node, const char* attr, const std::string& value)
    {
        throw E57Exception("E57 XML: element \"" + node.name + "\" has an invalid " + attr + " attribute \"" + value +
                           "\"");
    }

    // Optional attributes that are absent keep the node's defaults.
    static void readAttributes(XmlNode& node, const xc::Attributes& attrs)
    {
        std::string value;
        if (!attribute(attrs, u"type", value))
            throw E57Exception("E57 XML: element \"" + node.name + "\" has no type attribute");
        static const std::pair<std::string_view, NodeType> kTypes[] = {{"Structure", NodeType::Structure},
                                                                       {"Vector", NodeType::Vector},
                                                                       {"CompressedVector", NodeType::CompressedVector},
                                                                       {"Integer", NodeType::Integer},
                                                                       {"ScaledInteger", NodeType::ScaledInteger},
                                                                       {"Float", NodeType::Float},
                                                                       {"String", NodeType::String},
                                                                       {"Blob", NodeType::Blob}};
        bool known = false;
        for (const auto& [typeName, type] : kTypes)
            if (value == typeName) {
                node.type = type;
                known = true;
            }
        if (!known)
            badAttribute(node, "type", value);

        switch (node.type) {
            case NodeType::Integer:
            case NodeType::ScaledInteger:
                if (attribute(attrs, u"minimum", value) && !parseInt64(value, node.minimum))
                    badAttribute(node, "minimum", value);
                if (attribute(attrs, u"maximum", value) && !parseInt64(value, node.maximum))
                    badAttribute(node, "maximum", value);
                // Also works when just one bound is given, since the other then stays at the
                // int64_t limit. Equal bounds are allowed and describe a constant.
                if (node.minimum > node.maximum)
                    throw E57Exception("E57 XML: element \"" + node.name + "\" has minimum above maximum");
                if (node.type == NodeType::ScaledInteger) {
                    // A zero scale would map every raw value to the offset. An empty scale
                    // attribute parses as 0 and is therefore refused too.
                    if (attribute(attrs, u"scale", value) && (!parseDouble(value, node.scale) || node.scale == 0.0))
                        badAttribute(node, "scale", value);
                    if (attribute(attrs, u"offset", value) && !parseDouble(value, node.offset))
                        badAttribute(node, "offset", value);
                }
                break;
            case NodeType::Float:
                if (attribute(attrs, u"precision", value)) {
                    if (value == "single")
                        node.singlePrecision = true;
                    else if (value != "double")
                        badAttribute(node, "precision", value);
                }
                // The default bounds depend on the precision, so they are set after it is read and
                // before explicit bounds replace them. FLT_MIN would not do for the lower one: it
                // is the smallest positive normal value.
                node.floatMaximum = node.singlePrecision ? double(FLT_MAX) : DBL_MAX;
                node.floatMinimum = -node.floatMaximum;
                if (attribute(attrs, u"minimum", value) && !parseDouble(value, node.floatMinimum))
                    badAttribute(node, "minimum", value);
                if (attribute(attrs, u"maximum", value) && !parseDouble(value, node.floatMaximum))
                    badAttribute(node, "maximum", value);
                break;
            case NodeType::Vector:
                // The flag is checked but not stored.
                if (attribute(attrs, u"allowHeterogeneousChildren", value) && value != "0" && value != "1")
                    badAttribute(node, "allowHeterogeneousChildren", value);
                break;
            case NodeType::CompressedVector:
                // Both attributes are required, as the points cannot be located or counted without
                // them.
                if (!attribute(attrs, u"fileOffset", value) || !parseUInt64(value, node.fileOffset))
                    badAttribute(node, "fileOffset", value);
                if (!attribute(attrs, u"recordCount", value) || !parseUInt64(value, node.recordCount))
                    badAttribute(node, "recordCount", value);
                // Counts are handed on as int64_t, for example in Data3D::pointsSize, so a larger
                // one would not fit: 9223372036854775807 passes and one more is refused.
                if (node.recordCount > uint64_t(INT64_MAX))
                    badAttribute(node, "recordCount", value);
                break;
            case NodeType::Blob:
                if (!attribute(attrs, u"fileOffset", value) || !parseUInt64(value, node.fileOffset))
                    badAttribute(node, "fileOffset", value);
                if (!attribute(attrs, u"length", value) || !parseUInt64(value, node.length))
                    badAttribute(node, "length", value);
                break;
            default:
                break;
        }
    }

    // The path from the root to the current element, innermost last.
    std::vector<Open> stack_;
    std::unique_ptr<XmlNode> root_;
};

} // namespace

// The value is meaningful only when true is returned: "12x" may store 12 and still fail. A number
// beyond int64_t fails rather than wrapping.
bool parseInt64(std::string_view text, int64_t& value)
{
    text = trim(text);
    // An element with no content stands for zero, so this is success and not an error.
    if (text.empty()) {
        value = 0;
        return true;
    }
    if (text.front() == '+')
        text.remove_prefix(1);
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // A lone "+" is empty by now but is not a number, so it fails, unlike text that was empty from
    // the start.
    return !text.empty() && ec == std::errc() && end == text.data() + text.size();
}

// Follows the same rules as parseInt64. A magnitude too large for a double, such as "1e999", is a
// failure.
bool parseDouble(std::string_view text, double& value)
{
    text = trim(text);
    if (text.empty()) {
        value = 0.0;
        return true;
    }
    if (text.front() == '+')
        text.remove_prefix(1);
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return !text.empty() && ec == std::errc() && end == text.data() + text.size();
}

// A linear search that returns the first match. The pointer belongs to the tree and must not
// outlive it.
const XmlNode* XmlNode::child(std::string_view childName) const
{
    for (const auto& c : children)
        if (c->name == childName)
            return c.get();
    return nullptr;
}

int64_t XmlNode::integerValue() const
{
    if (type != NodeType::Integer && type != NodeType::ScaledInteger)
        throw E57Exception("E57: element \"" + name + "\" is a " + nodeTypeName(type) + ", not an Integer");
    int64_t v = 0;
    if (!parseInt64(text, v))
        throw E57Exception("E57: element \"" + name + "\" holds a bad integer \"" + text + "\"");
    // Bounds are inclusive and, for a ScaledInteger, compare with the raw value before scaling.
    // Empty text counts as 0, so it is refused when the minimum is 1.
    if (v < minimum || v > maximum)
        throw E57Exception("E57: element \"" + name + "\" holds " + std::to_string(v) + ", outside its bounds");
    return v;
}

double XmlNode::numberValue() const
{
    switch (type) {
        case NodeType::Integer:
            return static_cast<double>(integerValue());
        case NodeType::ScaledInteger:
            // Raw 1500 with scale 0.001 and offset 10 gives 11.5. The bounds were already checked
            // on 1500 by integerValue().
            return static_cast<double>(integerValue()) * scale + offset;
        case NodeType::Float: {
            double v = 0.0;
            if (!parseDouble(text, v))
                throw E57Exception("E57: element \"" + name + "\" holds a bad number \"" + text + "\"");
            if (v < floatMinimum || v > floatMaximum)
                throw E57Exception("E57: element \"" + name + "\" holds a value outside its bounds");
            return v;
        }
        default:
            throw E57Exception("E57: element \"" + name + "\" is a " + nodeTypeName(type) + ", not a number");
    }
}

// Returns the node's own text untrimmed, as a reference that lives as long as the node.
const std::string& XmlNode::stringValue() const
{
    if (type != NodeType::String)
        throw E57Exception("E57: element \"" + name + "\" is a " + nodeTypeName(type) + ", not a String");
    return text;
}

std::unique_ptr<XmlNode> parseE57Xml(const uint8_t* xml, size_t length)
{
    ensureXerces();
    TreeBuilder builder;
    try {
        std::unique_ptr<xc::SAX2XMLReader> parser(xc::XMLReaderFactory::createXMLReader());
        // Namespace processing supplies the uri and local name that the root element check
        // compares.
        parser->setFeature(xc::XMLUni::fgSAX2CoreNameSpaces, true);
        parser->setFeature(xc::XMLUni::fgSAX2CoreNameSpacePrefixes, false);
        parser->setFeature(xc::XMLUni::fgSAX2CoreValidation, false);
        // Together with the disabled default entity resolution below, this keeps the parser from
        // fetching anything outside the given buffer.
        parser->setFeature(xc::XMLUni::fgXercesLoadExternalDTD, false);
        parser->setFeature(xc::XMLUni::fgXercesDisableDefaultEntityResolution, true);
        xc::SecurityManager security;
        // A second barrier behind startDTD, which already refuses the declarations that entities
        // would come from.
        security.setEntityExpansionLimit(16);
        parser->setProperty(xc::XMLUni::fgXercesSecurityManager, &security);
        parser->setContentHandler(&builder);
        parser->setErrorHandler(&builder);
        // Without this registration startDTD would not be called and a document type would go
        // unnoticed.
        parser->setLexicalHandler(&builder);
        // The false argument leaves ownership of the bytes with the caller, who must keep them
        // alive until parse returns.
        xc::MemBufInputSource source(reinterpret_cast<const XMLByte*>(xml), length, "e57-xml", false);
        parser->parse(source);
    } catch (const E57Exception&) {
        throw;
    } catch (const xc::SAXParseException& e) {
        throw E57Exception("E57 XML: " + toUtf8(e.getMessage()));
    } catch (const xc::OutOfMemoryException&) {
        throw E57Exception("E57 XML: out of memory while parsing");
    } catch (const xc::XMLException& e) {
        throw E57Exception("E57 XML: " + toUtf8(e.getMessage()));
    } catch (const xc::SAXException& e) {
        throw E57Exception("E57 XML: " + toUtf8(e.getMessage()));
    }
    std::unique_ptr<XmlNode> root = builder.takeRoot();
    if (!root)
        throw E57Exception("E57 XML: no root element");
    return root;
}

} // namespace Velmora::Oravex::E57
