/*
 * Builds small element trees, formats them into memory and compares the bytes, in part after
 * reading them back with tinyxml2. Trees are made with new and handed to a parent, a document or
 * formatRoot(), and no test deletes them afterwards. TypedElement supplies attributes of five
 * types, EmptyElement a node to be left out, and chain() a tree of a given depth for the nesting
 * bound. The element tests check text folding and indexed access without a formatter.
 */
#include "project/xml/CdualStream.h"
#include "project/xml/CxmlAttribute.h"
#include "project/xml/CxmlDocument.h"
#include "project/xml/CxmlElement.h"
#include "project/xml/CxmlFormatter.h"
#include "project/xml/XmlConstants.h"
#include "xml/XmlTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <sstream>

namespace {

using xmltest::Attributes;
using xmltest::Parsed;

const std::string kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";

// An element with one typed attribute of each kind, written in a fixed order.
class TypedElement : public CxmlElement {
public:
    explicit TypedElement(std::wstring tag = L"Typed") : CxmlElement(std::move(tag)) {}
    // attributeBytes() relies on s being followed directly by i, so changing this order breaks its
    // search.
    void writeAttributes(CxmlFormatter& f) const override
    {
        f.writeAttribute(L"s", text);
        f.writeAttribute(L"i", integer);
        f.writeAttribute(L"u", unsignedValue);
        f.writeAttribute(L"d", real);
        f.writeAttribute(L"b", flag);
    }
    std::wstring text = L"t";
    int integer = -3;
    unsigned int unsignedValue = 7;
    double real = 0.1;
    bool flag = true;
};

// Reports itself empty whatever it holds, so tests can give it children and check that the whole
// subtree is left out.
class EmptyElement : public CxmlElement {
public:
    EmptyElement() : CxmlElement(L"Empty") {}
    bool isEmpty() const override { return true; }
};

// Cuts the written value of s out of the formatted root. The four characters that open the
// attribute are skipped, and the value runs up to the quote before i, so s="t" i="-3" gives t. A
// quote inside the value does not end the cut early, because it is expected as &quot;.
std::string attributeBytes(const std::wstring& value)
{
    auto* root = new TypedElement(L"Root");
    root->text = value;
    const std::string bytes = xmltest::formatRoot(root);
    const std::size_t begin = bytes.find(" s=\"") + 4;
    return bytes.substr(begin, bytes.find("\" i=", begin) - begin);
}

TEST(CxmlFormatter, RootWithoutChildrenIsTheDeclarationAndOneSelfClosingLine)
{
    CxmlElement* root = new CxmlElement(L"Velmora");
    root->addAttribute(new CxmlAttribute(L"Version", L"1.0"));
    EXPECT_EQ(xmltest::formatRoot(root), kDeclaration + "<Velmora Version=\"1.0\"/>\n");
}

TEST(CxmlFormatter, DocumentWithoutRootIsOnlyTheDeclaration)
{
    CxmlDocument document;
    EXPECT_EQ(xmltest::formatDocument(document), kDeclaration);
}

TEST(CxmlFormatter, DtdNameGivesADoctypeLine)
{
    CxmlDocument document;
    document.setDtdName(L"grammar");
    document.setRoot(new CxmlElement(L"R"));
    // Setting a DTD name drops standalone from the declaration. The doctype takes its first name
    // from the root element and adds .dtd to the given one.
    EXPECT_EQ(xmltest::formatDocument(document),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE R SYSTEM \"grammar.dtd\">\n<R/>\n");
}

TEST(CxmlFormatter, NestingIsOneTabPerLevelWithLineFeedsOnly)
{
    auto* root = new CxmlElement(L"A");
    auto* b = new CxmlElement(L"B");
    auto* c = new CxmlElement(L"C");
    root->addChild(b);
    b->addChild(c);
    c->addChild(new CxmlElement(L"D"));
    root->addChild(new CxmlElement(L"E"));
    const std::string bytes = xmltest::formatRoot(root);
    EXPECT_EQ(bytes, kDeclaration + "<A>\n\t<B>\n\t\t<C>\n\t\t\t<D/>\n\t\t</C>\n\t</B>\n\t<E/>\n</A>\n");
    EXPECT_EQ(bytes.find('\r'), std::string::npos);

    const Parsed parsed(bytes);
    ASSERT_EQ(parsed.error, tinyxml2::XML_SUCCESS);
    EXPECT_STREQ(parsed.root()->FirstChildElement("B")->FirstChildElement("C")->FirstChildElement()->Name(), "D");
}

TEST(CxmlFormatter, EmptyChildWritesNoBytesAndItsParentKeepsOpenAndCloseLines)
{
    auto* root = new CxmlElement(L"A");
    auto* parent = new CxmlElement(L"P");
    auto* skipped = new EmptyElement();
    // The child of a skipped element must not surface either. P still has an entry in its child
    // list, so it gets separate open and close lines instead of the self-closing form.
    skipped->addChild(new CxmlElement(L"Hidden"));
    parent->addChild(skipped);
    root->addChild(parent);
    EXPECT_EQ(xmltest::formatRoot(root), kDeclaration + "<A>\n\t<P>\n\t</P>\n</A>\n");
}

TEST(CxmlFormatter, EmptyRootLeavesOnlyTheDeclaration)
{
    EXPECT_EQ(xmltest::formatRoot(new EmptyElement()), kDeclaration);
}

TEST(CxmlFormatter, TypedAttributesComeFirstThenFreeAttributesInOrder)
{
    auto* root = new TypedElement(L"R");
    root->addAttribute(new CxmlAttribute(L"free1", L"x"));
    root->addAttribute(new CxmlAttribute(L"free2", L""));
    const std::string bytes = xmltest::formatRoot(root);
    EXPECT_EQ(bytes, kDeclaration + "<R s=\"t\" i=\"-3\" u=\"7\" d=\"0.1\" b=\"1\" free1=\"x\" free2=\"\"/>\n");
    const Parsed parsed(bytes);
    ASSERT_EQ(parsed.error, tinyxml2::XML_SUCCESS);
    EXPECT_EQ(xmltest::attributesOf(parsed.root()).size(), 7u);
}

TEST(CxmlFormatter, AttributeValuesAreEscapedSoAReaderGetsTheTextBack)
{
    struct Case {
        std::wstring value;
        std::string bytes;
    };
    // An ampersand is escaped even where the text already looks like an entity, so &lt; is written
    // as &amp;lt; and reads back as the same four characters. Tab, line feed and carriage return
    // become numeric references because a conforming reader turns raw ones in an attribute value
    // into spaces.
    const Case cases[] = {
        {L"a\"b<c>d'e&f", "a&quot;b&lt;c>d'e&amp;f"},
        {L"&amp;", "&amp;amp;"},
        {L"x&amp;y", "x&amp;amp;y"},
        {L"&lt;", "&amp;lt;"},
        {L"\"\"<<&&", "&quot;&quot;&lt;&lt;&amp;&amp;"},
        {L"", ""},
        {L"tab\tlf\ncr\r", "tab&#9;lf&#10;cr&#13;"},
        {L"caf\u00E9", "caf\xC3\xA9"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(attributeBytes(c.value), c.bytes);
        auto* root = new TypedElement(L"Root");
        root->text = c.value;
        const Parsed parsed(xmltest::formatRoot(root));
        ASSERT_EQ(parsed.error, tinyxml2::XML_SUCCESS) << c.bytes;
        EXPECT_EQ(std::string(parsed.root()->Attribute("s")), toUtf8(c.value));
    }
}

TEST(CxmlFormatter, CharactersXmlCannotCarryBecomeReplacementCharacters)
{
    const std::wstring value{L'a', static_cast<wchar_t>(1), L'b', static_cast<wchar_t>(0xFFFE),
                             static_cast<wchar_t>(0xDC00)};
    // The literal is split because b is a hex digit and would be read as part of the escape before
    // it.
    EXPECT_EQ(attributeBytes(value),
              "a\xEF\xBF\xBD"
              "b\xEF\xBF\xBD\xEF\xBF\xBD");
    // Length 8 takes in the NUL and the four letters after it, so the cut is not made by the
    // string constructor.
    EXPECT_EQ(attributeBytes(std::wstring(L"cut\0here", 8)), "cut");
}

TEST(CxmlFormatter, TextIsEscapedAndWrittenWithoutIndentation)
{
    auto* root = new CxmlElement(L"R");
    auto* leaf = new CxmlElement(L"Leaf");
    leaf->appendText(L"a<b & c>d");
    root->addChild(leaf);
    // The text of R is added after its child yet comes out before it, on a line of its own,
    // whereas the childless Leaf keeps its text between its tags. Unlike in attributes, the
    // greater-than sign is escaped in text.
    root->appendText(L"top");
    const std::string bytes = xmltest::formatRoot(root);
    EXPECT_EQ(bytes, kDeclaration + "<R>\ntop\n\t<Leaf>a&lt;b &amp; c&gt;d</Leaf>\n</R>\n");
    const Parsed parsed(bytes);
    ASSERT_EQ(parsed.error, tinyxml2::XML_SUCCESS);
    EXPECT_STREQ(parsed.root()->FirstChildElement("Leaf")->GetText(), "a<b & c>d");
}

TEST(CxmlElement, AppendTextFoldsWhitespaceAndBreaksLongLines)
{
    const std::wstring letters85(85, L'q');
    const std::wstring letters79(79, L'q');
    struct Case {
        std::wstring input;
        std::wstring folded;
    };
    // A run of blanks, tabs and line feeds becomes one space, and a run at the start is dropped; a
    // carriage return is not folded. The space becomes a line feed once the line holds 80
    // characters: 79 letters keep the space, 80 get the break, and the count then starts again, so
    // x and y stay together.
    const Case cases[] = {
        {L"  a\t\nb", L"a b"},
        {L"a  b ", L"a b "},
        {L"\r x", L"\r x"},
        {L"", L""},
        {L" \t\n", L""},
        {letters85 + L" x", letters85 + L"\nx"},
        {letters79 + L" x", letters79 + L" x"},
        {std::wstring(80, L'q') + L" x y", std::wstring(80, L'q') + L"\nx y"},
    };
    for (const Case& c : cases) {
        CxmlElement element(L"T");
        element.appendText(c.input);
        EXPECT_EQ(element.text(), c.folded);
        EXPECT_EQ(element.hasText(), !c.folded.empty());
    }
    // Leading whitespace is dropped per call and not per element, so the second call adds only b.
    CxmlElement twice(L"T");
    twice.appendText(L"a");
    twice.appendText(L"  b");
    EXPECT_EQ(twice.text(), L"ab");
}

TEST(CxmlElement, IndexedAccessOutsideTheListThrowsTheSubscriptError)
{
    CxmlElement element(L"E");
    element.addChild(nullptr);
    element.addAttribute(nullptr);
    EXPECT_EQ(element.childCount(), 0);
    EXPECT_EQ(element.attributeCount(), 0);
    auto* child = new CxmlElement(L"C");
    element.addChild(child);
    EXPECT_EQ(element.childAt(0), child);
    // One child makes 0 the only valid index, with -1 and 1 right beside it. The attribute list is
    // empty, so the same indexes are out of range there too.
    for (int index : {-1, 1, 1000}) {
        try {
            element.childAt(index);
            ADD_FAILURE() << "no exception for " << index;
        } catch (const std::out_of_range& e) {
            EXPECT_STREQ(e.what(), "invalid vector subscript");
        }
        EXPECT_THROW(element.attributeAt(index), std::out_of_range);
    }
}

TEST(CxmlDocument, SecondRootIsRefusedAndTheFirstStays)
{
    CxmlDocument document;
    auto* first = new CxmlElement(L"First");
    CxmlElement second(L"Second");
    EXPECT_TRUE(document.setRoot(first));
    EXPECT_FALSE(document.setRoot(&second));
    EXPECT_EQ(document.getRoot(), first);
}

// The depth counts the root, so chain(3) is a root with two descendants, and chain(0) still gives
// one element. The loop extends the tip instead of recursing, so 300000 levels do not use up the
// stack. The caller has to hand the root on to an owner.
CxmlElement* chain(std::size_t depth)
{
    auto* root = new CxmlElement(L"L");
    CxmlElement* tip = root;
    for (std::size_t i = 1; i < depth; ++i) {
        auto* next = new CxmlElement(L"L");
        tip->addChild(next);
        tip = next;
    }
    return root;
}

TEST(CxmlFormatter, DeepestAllowedTreeIsWrittenAndReadBack)
{
    CxmlDocument document;
    document.setRoot(chain(XmlConstants::kMaxElementDepth));
    bool ok = false;
    const std::string bytes = xmltest::formatDocument(document, &ok);
    EXPECT_TRUE(ok);
    const Parsed parsed(bytes);
    EXPECT_EQ(parsed.error, tinyxml2::XML_SUCCESS);
    // The root has no tab, so the element at the bound has one tab fewer than the bound. The line
    // feed put in front of the search text makes the tab count exact.
    const std::string deepest = std::string(XmlConstants::kMaxElementDepth - 1, '\t') + "<L/>\n";
    EXPECT_NE(bytes.find("\n" + deepest), std::string::npos);
}

TEST(CxmlFormatter, TreeDeeperThanTheBoundFailsWithAReasonAndWritesNothing)
{
    for (std::size_t depth : {XmlConstants::kMaxElementDepth + 1, std::size_t{200000}}) {
        CxmlDocument document;
        document.setRoot(chain(depth));
        std::ostringstream out;
        CxmlFormatter formatter(out);
        EXPECT_FALSE(formatter.format(document));
        EXPECT_NE(formatter.errorText().find(L"nested"), std::wstring::npos);
        // Nothing reaches the stream, not even the declaration, and the depth counter is back at 0
        // after the failure.
        EXPECT_EQ(out.str(), "");
        EXPECT_EQ(formatter.depth(), 0u);
    }
}

TEST(CxmlFormatter, EmptyElementsDoNotCountTowardsTheBound)
{
    CxmlElement* root = chain(XmlConstants::kMaxElementDepth);
    auto* hidden = new EmptyElement();
    hidden->addChild(chain(10));
    CxmlElement* tip = root;
    while (tip->childCount() > 0)
        tip = tip->childAt(0);
    // The hidden element sits one level below the bound and its own chain reaches ten further, yet
    // the format succeeds because a skipped subtree is not counted.
    tip->addChild(hidden);
    CxmlDocument document;
    document.setRoot(root);
    bool ok = false;
    xmltest::formatDocument(document, &ok);
    EXPECT_TRUE(ok);
}

TEST(CxmlFormatter, StreamErrorFailsTheFormatWithAReason)
{
    CxmlDocument document;
    document.setRoot(new CxmlElement(L"R"));
    std::ostringstream out;
    out.setstate(std::ios::failbit);
    CxmlFormatter formatter(out);
    EXPECT_FALSE(formatter.format(document));
    EXPECT_FALSE(formatter.errorText().empty());
}

TEST(CxmlFormatter, NumbersIgnoreAGroupingGlobalLocale)
{
    const xmltest::ScopedGlobalLocale global(xmltest::groupingLocale());
    auto* root = new TypedElement(L"R");
    root->integer = 1234567;
    root->unsignedValue = 4000000000u;
    root->real = 1234567.5;
    const std::string bytes = xmltest::formatRoot(root);
    EXPECT_NE(bytes.find("i=\"1234567\" u=\"4000000000\" d=\"1234567.5\""), std::string::npos) << bytes;

    struct Case {
        double value;
        const char* text;
    };
    for (const Case& c :
         {Case{0.1, "0.1"}, Case{1.0 / 3.0, "0.333333333333333"}, Case{1e-5, "1e-05"}, Case{1e20, "1e+20"},
          Case{static_cast<double>(FLT_MAX), "3.40282346638529e+38"}, Case{-0.0, "-0"}}) {
        auto* element = new TypedElement(L"R");
        element->real = c.value;
        const Parsed parsed(xmltest::formatRoot(element));
        ASSERT_EQ(parsed.error, tinyxml2::XML_SUCCESS);
        EXPECT_STREQ(parsed.root()->Attribute("d"), c.text);
    }
}

TEST(CxmlFormatter, DestroyingAVeryDeepTreeDoesNotRecurse)
{
    CxmlDocument document;
    // The tree is destroyed when document leaves scope, after SUCCEED(), so running out of stack
    // would show as a crash of the test program and not as a failed expectation.
    document.setRoot(chain(300000));
    SUCCEED();
}

} // namespace
