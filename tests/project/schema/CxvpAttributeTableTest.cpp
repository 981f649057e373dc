// The table mechanism on its own, with a class of every attribute type, including the
// enumeration and boolean rows that later element classes rely on.

#include "project/schema/CxvpElement.h"
#include "xml/XmlTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using xmltest::Attributes;

// The values have a gap between 1 and 5, so a name has to be found by value and cannot be taken by
// position.
enum ShotKind : std::int32_t { Structured = 0, Unstructured = 1, Virtual = 5 };

constexpr CxvpEnumName kShotKindNames[] = {
    {Structured, L"STRUCTURED"},
    {Unstructured, L"UNSTRUCTURED"},
    {Virtual, L"VIRTUAL"},
};

// Has a row for each value type and pairs up presence rules: type and kind share one enumeration
// and default but differ in when they are written. The order of the rows is the order of the
// attributes in the XML.
class SampleElement : public CxvpTableElement<SampleElement> {
public:
    static CxvpAttributeTable<SampleElement> attributeTable()
    {
        using E = SampleElement;
        // Static, so the rows are built once and outlive the call that returns them.
        static const CxvpAttributeSpec<E> table[] = {
            cxvpEnum(L"type", &E::type, CxvpPresence::Always, Structured, kShotKindNames),
            cxvpEnum(L"kind", &E::kind, CxvpPresence::WhenNotDefault, Structured, kShotKindNames),
            cxvpBool(L"hasRGB", &E::hasRgb, CxvpPresence::WhenNotDefault, true),
            cxvpBool(L"flag", &E::flag, CxvpPresence::Always, false),
            cxvpText(L"path", &E::path, CxvpPresence::WhenNotEmpty),
            cxvpText(L"ver", &E::ver, CxvpPresence::WhenNotDefault, L"1.0.0"),
            cxvpUnsigned(L"count", &E::count, CxvpPresence::WhenNotDefault, 4u),
            cxvpDouble(L"residual", &E::residual, CxvpPresence::WhenNotDefault, -1.0),
        };
        return table;
    }
    // The defaults are applied in the constructor body, after the {} initialisers of the members
    // have run. Applied any earlier, from the base class, they would be overwritten: residual
    // would end at 0 instead of -1.
    SampleElement() : CxvpTableElement(L"Sample") { applyAttributeDefaults(); }
    bool atDefaults() const { return attributesAtDefaults(); }

    std::int32_t type{};
    std::int32_t kind{};
    bool hasRgb{};
    bool flag{};
    std::wstring path;
    std::wstring ver;
    std::uint32_t count{};
    double residual{};
};

// Puts the element under a root, formats it and reads its attributes back from the text. The
// "<skipped>" entry keeps an element that was not written apart from one written without
// attributes.
Attributes written(SampleElement* element)
{
    auto* root = new CxmlElement(L"Root");
    root->addChild(element);
    const xmltest::Parsed parsed(xmltest::formatRoot(root));
    const tinyxml2::XMLElement* e = parsed.root()->FirstChildElement();
    return e == nullptr ? Attributes{{"<skipped>", ""}} : xmltest::attributesOf(e);
}

TEST(CxvpAttributeTable, ConstructorTakesEveryDefaultFromTheTable)
{
    // hasRgb, ver, count and residual have defaults that differ from a zeroed member, so they
    // prove that the table was applied; type and flag would look the same without it.
    const SampleElement e;
    EXPECT_EQ(e.type, Structured);
    EXPECT_TRUE(e.hasRgb);
    EXPECT_FALSE(e.flag);
    EXPECT_EQ(e.ver, L"1.0.0");
    EXPECT_EQ(e.count, 4u);
    EXPECT_EQ(e.residual, -1.0);
    EXPECT_TRUE(e.atDefaults());
    SampleElement changed;
    // NaN is unequal to every number, so it can never count as the default.
    changed.residual = std::nan("");
    EXPECT_FALSE(changed.atDefaults());
}

TEST(CxvpAttributeTable, EveryTypeFollowsItsPresenceRule)
{
    struct Case {
        const char* what;
        // The lambdas below capture nothing and so convert to plain function pointers.
        void (*change)(SampleElement&);
        Attributes attributes;
    };
    // Only the two rows marked Always show up on an untouched element.
    const Attributes defaults{{"type", "STRUCTURED"}, {"flag", "0"}};
    // Two cases write empty texts. A value without a name, such as 3 or -1, gives an empty
    // attribute instead of dropping it. An empty ver is written because it differs from "1.0.0",
    // whereas path, marked WhenNotEmpty, is left out when empty.
    const Case cases[] = {
        {"defaults", [](SampleElement&) {}, defaults},
        {"enum by name",
         [](SampleElement& e) { e.type = Virtual, e.kind = Unstructured; },
         {{"type", "VIRTUAL"}, {"kind", "UNSTRUCTURED"}, {"flag", "0"}}},
        {"enum outside its table",
         [](SampleElement& e) { e.type = 3, e.kind = -1; },
         {{"type", ""}, {"kind", ""}, {"flag", "0"}}},
        {"booleans as digits",
         [](SampleElement& e) { e.hasRgb = false, e.flag = true; },
         {{"type", "STRUCTURED"}, {"hasRGB", "0"}, {"flag", "1"}}},
        {"texts",
         [](SampleElement& e) { e.path = L"a b", e.ver = L""; },
         {{"type", "STRUCTURED"}, {"flag", "0"}, {"path", "a b"}, {"ver", ""}}},
        {"numbers",
         [](SampleElement& e) { e.count = 0, e.residual = 0.25; },
         {{"type", "STRUCTURED"}, {"flag", "0"}, {"count", "0"}, {"residual", "0.25"}}},
        {"nan differs from every default",
         [](SampleElement& e) { e.residual = std::nan(""); },
         {{"type", "STRUCTURED"}, {"flag", "0"}, {"residual", "nan"}}},
    };
    for (const Case& c : cases) {
        // A fresh element for each case, so that changes do not add up.
        auto* element = new SampleElement();
        c.change(*element);
        EXPECT_EQ(written(element), c.attributes) << c.what;
    }
}

TEST(CxvpAttributeTable, TypeIndependentEntriesDescribeEachRow)
{
    const SampleElement e;
    // The indexes below follow the order of the rows in attributeTable(); inserting or moving a
    // row means adjusting them and this count.
    ASSERT_EQ(e.attributeTableSize(), 8u);
    EXPECT_EQ(e.attributeTableEntry(0).type, CxvpValueType::Enum);
    EXPECT_EQ(e.attributeTableEntry(2).type, CxvpValueType::Bool);
    EXPECT_EQ(e.attributeTableEntry(4).presence, CxvpPresence::WhenNotEmpty);
    EXPECT_EQ(e.attributeTableEntry(6).type, CxvpValueType::UInt32);
    EXPECT_STREQ(e.attributeTableEntry(7).name, L"residual");
    EXPECT_EQ(std::wstring(cxvpEnumName(kShotKindNames, Virtual)), L"VIRTUAL");
    // 2 is the position of VIRTUAL in the array but not the value of any entry, so the result is
    // the empty name.
    EXPECT_EQ(std::wstring(cxvpEnumName(kShotKindNames, 2)), L"");
}

} // namespace
