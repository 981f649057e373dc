/*
 * Builds project trees through the creators, formats them and checks both the raw bytes and the
 * tree that tinyxml2 parses back. The raw bytes show what the parsed tree hides, such as tabs,
 * line endings and escapes; the parsed tree shows names, order and attribute values. Children are
 * written in the order of the creator calls, and a repeated call appends another child while the
 * slot keeps the first.
 */
#include "project/schema/CxvpDocument.h"
#include "xml/XmlTestSupport.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <sstream>
#include <string>
#include <vector>

namespace {

using xmltest::Attributes;
using xmltest::Parsed;

// Includes the newline, so in the byte comparisons the root element has to start on the second
// line.
const std::string kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";

std::vector<std::string> childNames(const tinyxml2::XMLElement* parent)
{
    std::vector<std::string> names;
    for (const tinyxml2::XMLElement* c = parent->FirstChildElement(); c != nullptr; c = c->NextSiblingElement())
        names.emplace_back(c->Name());
    return names;
}

// Each line's leading TABs must equal the number of elements open around it.
void expectTabsFollowNesting(const std::string& bytes)
{
    // The declaration opens no element and is dropped. For a root with one self-closing child, the
    // root line has 0 tabs and raises open to 1, the child has 1 tab and leaves it at 1, and the
    // closing line lowers it to 0 before its own 0 tabs are compared.
    std::istringstream lines(bytes);
    std::string line;
    std::getline(lines, line); // declaration
    int open = 0;
    while (std::getline(lines, line)) {
        // A blank line, or one made of tabs alone, gives npos and ends the check. ASSERT macros
        // return from this void helper, not from the calling test.
        const std::size_t tabs = line.find_first_not_of('\t');
        ASSERT_NE(tabs, std::string::npos);
        const std::string rest = line.substr(tabs);
        ASSERT_EQ(rest[0], '<') << line;
        const bool closing = rest[1] == '/';
        if (closing)
            --open;
        EXPECT_EQ(static_cast<int>(tabs), open) << line;
        const bool selfClosing = rest.size() >= 2 && rest.compare(rest.size() - 2, 2, "/>") == 0;
        // The search starts at 1 so that a line beginning with a closing tag does not match
        // itself; it finds elements opened and closed on one line.
        const bool closedOnLine = rest.find("</", 1) != std::string::npos;
        if (!closing && !selfClosing && !closedOnLine)
            ++open;
    }
    EXPECT_EQ(open, 0);
}

TEST(CxvpDocument, FreshRootIsTheDeclarationAndOneSelfClosingVelmora)
{
    CxvpDocument document;
    CxvpVelmora* root = document.createRoot();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(document.root(), root);
    EXPECT_EQ(document.getRoot(), root);
    EXPECT_EQ(xmltest::formatDocument(document), kDeclaration + "<Velmora Version=\"1.0\"/>\n");

    // The document holds on to its first root. The second one is not attached to it, so the test
    // has to delete it.
    CxvpVelmora* second = document.createRoot();
    EXPECT_NE(second, root);
    EXPECT_EQ(document.root(), root);
    delete second;
}

TEST(CxvpDocument, WholeDocumentIsWellFormedTabIndentedAndLocaleIndependent)
{
    // Has to be in place before anything is formatted: number formatting that followed a grouping
    // locale could put separators into 1234567.5.
    const xmltest::ScopedGlobalLocale global(xmltest::groupingLocale());
    CxvpDocument document;
    CxvpVelmora* root = document.createRoot();
    root->createProjectId()->uuid = L"3f2504e0-4f89-11d3-9a0c-0305e82c3301";
    root->createVoxelTreeNodes()->adoptIntoList(root->nodes->voxelTreeRunTimes, new CxvpVoxelTreeRunTime())->id =
        L"scan-1";
    root->createGeoReference()->createOrigin();
    auto* label = root->createCoordLabel()->adoptIntoSlot(root->coordLabel->label, new CxvpLabel());
    // The text already contains entity spellings. Their ampersands must be escaped again, or
    // parsing would turn them into plain characters and the value would not survive the round
    // trip. The greater-than sign and the apostrophe stay unescaped.
    label->x = L"a\"b<c>d'e&f&amp;g&lt;";
    CxvpAssetInfo* asset = root->createProjectAssets()->addAssetInfo();
    CxvpAssetBoundingBox* box = asset->createAssetBoundingBox();
    // These three values pin the number format at 15 significant digits: one third ends after
    // fifteen threes, and FLT_MAX becomes 3.40282346638529e+38.
    box->sizeX = 1234567.5;
    box->sizeY = 1.0 / 3.0;
    box->sizeZ = static_cast<double>(FLT_MAX);
    box->createTransform()->createTranslation()->z = 1e-5;
    CxvpStateGroup* group = root->createProjectNavigator()->createStates()->addStateGroup();
    group->addStateGroup()->addViewState()->id = L"v1";
    root->createUnitPrecision();

    const std::string bytes = xmltest::formatDocument(document);
    EXPECT_EQ(bytes.compare(0, kDeclaration.size(), kDeclaration), 0);
    EXPECT_EQ(bytes.find('\r'), std::string::npos);
    EXPECT_EQ(bytes.back(), '\n');
    expectTabsFollowNesting(bytes);
    EXPECT_NE(bytes.find("X=\"a&quot;b&lt;c>d'e&amp;f&amp;amp;g&amp;lt;\""), std::string::npos);

    const Parsed parsed(bytes);
    ASSERT_EQ(parsed.error, tinyxml2::XML_SUCCESS);
    EXPECT_STREQ(parsed.root()->Name(), "Velmora");
    EXPECT_EQ(xmltest::attributesOf(parsed.root()), (Attributes{{"Version", "1.0"}}));
    EXPECT_EQ(childNames(parsed.root()),
              (std::vector<std::string>{"ProjectId", "Nodes", "GeoReference", "CoordLabel", "AssetCollection",
                                        "ProjectNavigator", "UnitPrecision"}));
    EXPECT_STREQ(parsed.root()->FirstChildElement("CoordLabel")->FirstChildElement("Label")->Attribute("X"),
                 "a\"b<c>d'e&f&amp;g&lt;");
    // The two unnamed steps go from the collection to its asset and on to the bounding box, each
    // being a first child.
    const tinyxml2::XMLElement* written =
        parsed.root()->FirstChildElement("AssetCollection")->FirstChildElement()->FirstChildElement();
    EXPECT_EQ(xmltest::attributesOf(written),
              (Attributes{{"sizeX", "1234567.5"}, {"sizeY", "0.333333333333333"}, {"sizeZ", "3.40282346638529e+38"}}));
    EXPECT_EQ(xmltest::attributesOf(written->FirstChildElement("tform")->FirstChildElement("T")),
              (Attributes{{"z", "1e-05"}}));
}

TEST(CxvpDocument, ChildrenAreWrittenInCreationOrderNotSlotOrder)
{
    CxvpDocument document;
    CxvpVelmora* root = document.createRoot();
    // ProjectId came first in the whole-document test; here it is created last and has to be
    // written last.
    root->createVoxelLayerCache();
    root->createProjectMetaData();
    root->createProjectId()->uuid = L"id";
    const Parsed parsed(xmltest::formatDocument(document));
    ASSERT_EQ(parsed.error, tinyxml2::XML_SUCCESS);
    EXPECT_EQ(childNames(parsed.root()), (std::vector<std::string>{"VoxelLayerCache", "ProjectMetaData", "ProjectId"}));
}

TEST(CxvpProjectId, EmptyIdIsSkippedAndASecondCreatorCallAddsASecondElement)
{
    CxvpDocument document;
    CxvpVelmora* root = document.createRoot();
    CxvpProjectId* first = root->createProjectId();
    // The empty id writes nothing itself, yet its presence as a child turns the self-closing root
    // into separate opening and closing tags.
    EXPECT_EQ(xmltest::formatDocument(document), kDeclaration + "<Velmora Version=\"1.0\">\n</Velmora>\n");

    first->uuid = L"a";
    CxvpProjectId* second = root->createProjectId();
    second->uuid = L"b";
    // Code that reads the slot sees the first id alone, although both are written.
    EXPECT_EQ(root->projectId, first);
    EXPECT_EQ(
        xmltest::formatDocument(document),
        kDeclaration + "<Velmora Version=\"1.0\">\n\t<ProjectId UUID=\"a\"/>\n\t<ProjectId UUID=\"b\"/>\n</Velmora>\n");
}

TEST(CxvpProjectMetaData, HistoryFollowsTheVersionsInWrittenAttributeOrder)
{
    auto* metadata = new CxvpProjectMetaData();
    metadata->minorVersion = 6;
    // An empty key must drop its attribute altogether rather than write it with no text.
    metadata->customerKey = L"";
    CxvpSaveInformation* save = metadata->addSaveInformation();
    save->application = L"host";
    save->applicationVersion = L"0.0.0.0";
    save->timestamp = L"2024-05-01 12:34:56";
    save->userId = L"user";
    save->count = 2;
    // A record with nothing set is still an entry in the history and is written, hence the two
    // children expected below.
    metadata->addSaveInformation();
    ASSERT_EQ(metadata->saveInformation.size(), 2u);

    const Parsed parsed(xmltest::formatRoot(metadata));
    ASSERT_EQ(parsed.error, tinyxml2::XML_SUCCESS);
    EXPECT_EQ(parsed.root()->Attribute("MinorVersion"), std::string("6"));
    EXPECT_EQ(parsed.root()->Attribute("DorvaneCustomerKey"), nullptr);
    EXPECT_EQ(xmltest::attributesOf(parsed.root()->FirstChildElement("SaveInformation")),
              (Attributes{{"Application", "host"},
                          {"ApplicationVersion", "0.0.0.0"},
                          {"Timestamp", "2024-05-01 12:34:56"},
                          {"UserId", "user"},
                          {"Count", "2"}}));
    EXPECT_EQ(childNames(parsed.root()).size(), 2u);
}

} // namespace
