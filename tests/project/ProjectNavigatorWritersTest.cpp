/*
 * Builds navigator snapshots in memory, hands them to writeProjectNavigator and checks the XML
 * that results. Trees are put together with the region and scan helpers or by chained add calls;
 * WrittenNavigator runs the writer and parses the formatted text, and childNames and attributesOf
 * turn an element into plain values to compare. The depth test calls the writer directly, because
 * it also formats what a stopped write left in the tree. The last test writes no XML and only
 * destroys a very deep snapshot.
 */
#include "project/ProjectNavigatorWriters.h"

#include "project/schema/CxvpNavigatorElements.h"
#include "project/schema/CxvpViewStateElements.h"
#include "project/xml/XmlConstants.h"
#include "xml/XmlTestSupport.h"

#include <gtest/gtest.h>

using namespace Velmora::Oravex;
using namespace Velmora::Oravex::Data;
using xmltest::Attributes;

namespace {

// Lists the direct children in document order as "Tag:ID", so a nested group needs a call of its
// own. An element without an ID keeps the colon with nothing after it, as in "Regions:".
std::vector<std::string> childNames(const tinyxml2::XMLElement* e)
{
    std::vector<std::string> names;
    for (const tinyxml2::XMLElement* c = e->FirstChildElement(); c != nullptr; c = c->NextSiblingElement())
        names.emplace_back(std::string(c->Name()) + ":" + (c->Attribute("ID") ? c->Attribute("ID") : ""));
    return names;
}

// The view's type decides the tag a state node gets: "view3d" comes out as ViewState and "plan" as
// ViewState25D.
SavedViews twoViews()
{
    SavedViews views;
    auto v3 = std::make_unique<Engine::ViewState3D>();
    v3->id = L"view3d";
    auto v25 = std::make_unique<Engine::ViewState25D>();
    v25->id = L"plan";
    views.push_back(std::move(v3));
    views.push_back(std::move(v25));
    return views;
}

// The title is derived from the id, so "r1" gets "t-r1". The flags are plain bytes, which lets a
// test pass values above 1; the index keeps its default unless the caller sets it.
RegionNode region(std::uint32_t kind, const wchar_t* id, std::uint8_t visible = 0, std::uint8_t isolate = 0)
{
    RegionNode node;
    node.kind = kind;
    node.id = id;
    node.title = std::wstring(L"t-") + id;
    node.visible = visible;
    node.isolateVisible = isolate;
    return node;
}

// The title is left unset, which is why the scan test expects an empty Title attribute.
ScanNode scan(std::uint32_t kind, const wchar_t* id, std::uint8_t visible = 0, std::uint8_t virtualScan = 0)
{
    ScanNode node;
    node.kind = kind;
    node.id = id;
    node.visible = visible;
    node.virtualScan = virtualScan;
    return node;
}

// Elements returned by root() belong to the parsed document held here, so a test keeps this object
// in a named local while it reads them.
struct WrittenNavigator {
    WrittenNavigator(const ProjectNavigatorSnapshot& snapshot, const SavedViews& views)
    {
        auto* navigator = new CxvpProjectNavigator();
        // The 1 is the level of the navigator element itself, from which the writer counts the
        // depth of what it adds.
        writeProjectNavigator(navigator, snapshot, views, 1, result);
        parsed = std::make_unique<xmltest::Parsed>(xmltest::formatRoot(navigator));
    }
    const tinyxml2::XMLElement* root() const { return parsed->root(); }
    NavigatorWriteResult result;
    std::unique_ptr<xmltest::Parsed> parsed;
};

TEST(NavigatorWriter, StateTreeKeepsKnownViewsAndGroupsAndSkipsUnknownIds)
{
    const SavedViews views = twoViews();
    ProjectNavigatorSnapshot snapshot;
    snapshot.states.emplace();
    // No view in the list has this id, so the node yields no element at all.
    snapshot.states->add({1, L"missing", L"gone"});
    snapshot.states->add({1, L"view3d", L"Front"});
    // Kind 7 is still written as a group here, since only nodes of kind 1 are looked up among the
    // views. Regions and scans of kind 7 are dropped instead.
    StateNode& group = snapshot.states->add({7, L"g7", L"Group"});
    group.add({1, L"plan", L"Plan"});
    // A view may be listed more than once. The title comes from the node and not from the view, so
    // this entry reads "Again" while the top one reads "Front".
    group.add({0, L"inner", L"Inner"}).add({1, L"view3d", L"Again"});
    snapshot.states->add({1, L"plan", L"Top"});

    const WrittenNavigator written(snapshot, views);
    ASSERT_TRUE(written.result.ok());
    const tinyxml2::XMLElement* states = written.root()->FirstChildElement("States");
    ASSERT_NE(states, nullptr);
    EXPECT_EQ(childNames(states), (std::vector<std::string>{"ViewState:view3d", "StateGroup:g7", "ViewState25D:plan"}));
    const tinyxml2::XMLElement* g = states->FirstChildElement("StateGroup");
    EXPECT_EQ(xmltest::attributesOf(g), (Attributes{{"ID", "g7"}, {"Title", "Group"}}));
    EXPECT_EQ(childNames(g), (std::vector<std::string>{"ViewState25D:plan", "StateGroup:inner"}));
    EXPECT_EQ(xmltest::attributesOf(g->FirstChildElement("StateGroup")->FirstChildElement("ViewState")),
              (Attributes{{"ID", "view3d"}, {"Title", "Again"}}));
    // Only the states were emplaced in the snapshot; a part that is not set leaves no empty
    // element behind.
    EXPECT_EQ(written.root()->FirstChildElement("DefaultRegion"), nullptr);
    EXPECT_EQ(written.root()->FirstChildElement("Regions"), nullptr);
    EXPECT_EQ(written.root()->FirstChildElement("Scans"), nullptr);
}

TEST(NavigatorWriter, RegionsPutTheDefaultRegionApartAndSkipUnknownKinds)
{
    ProjectNavigatorSnapshot snapshot;
    snapshot.regions.emplace();
    snapshot.regions->defaultRegion = region(1, L"default", 1);
    snapshot.regions->defaultRegion.index = 0;
    snapshot.regions->rootGroup = region(0, L"root", 0, 9);
    // A reference returned by add is used only before its parent gets another child, so the test
    // does not depend on it staying valid after a later add. The visible value 5 must come out as
    // "1".
    RegionNode& r1 = snapshot.regions->rootGroup.add(region(1, L"r1", 5, 0));
    r1.index = 3;
    RegionNode& g = snapshot.regions->rootGroup.add(region(0, L"g", 1, 1));
    g.add(region(1, L"r2"));
    // "under-odd" has a known kind but disappears with its parent: an unknown kind drops its whole
    // subtree, and the children are not moved up.
    g.add(region(7, L"odd")).add(region(1, L"under-odd"));
    snapshot.regions->rootGroup.add(region(7, L"skipped"));

    const WrittenNavigator written(snapshot, {});
    const tinyxml2::XMLElement* nav = written.root();
    EXPECT_EQ(childNames(nav), (std::vector<std::string>{"DefaultRegion:", "Regions:"}));
    EXPECT_EQ(
        xmltest::attributesOf(nav->FirstChildElement("DefaultRegion")->FirstChildElement("Region")),
        (Attributes{
            {"ID", "default"}, {"Title", "t-default"}, {"Index", "0"}, {"Visible", "1"}, {"IsolateVisible", "0"}}));
    const tinyxml2::XMLElement* regions = nav->FirstChildElement("Regions");
    // Of the root group only the isolation flag is written, with 9 reduced to "1"; its id and
    // title do not appear.
    EXPECT_EQ(xmltest::attributesOf(regions), (Attributes{{"Isolated", "1"}}));
    EXPECT_EQ(childNames(regions), (std::vector<std::string>{"Region:r1", "RegionGroup:g"}));
    EXPECT_STREQ(regions->FirstChildElement("Region")->Attribute("Index"), "3");
    EXPECT_STREQ(regions->FirstChildElement("Region")->Attribute("Visible"), "1");
    const tinyxml2::XMLElement* group = regions->FirstChildElement("RegionGroup");
    EXPECT_EQ(xmltest::attributesOf(group),
              (Attributes{{"ID", "g"}, {"Title", "t-g"}, {"Visible", "1"}, {"IsolateVisible", "1"}}));
    EXPECT_EQ(childNames(group), (std::vector<std::string>{"Region:r2"}));
}

TEST(NavigatorWriter, ScanTreeWritesScansAndGroupsWithTheRootsIsolation)
{
    ProjectNavigatorSnapshot snapshot;
    snapshot.scans = scan(0, L"root");
    snapshot.scans->isolateVisible = 0;
    // The virtual scan value is written as the number it is, so 2 stays "2" and is not reduced to
    // 1 as a visibility flag is.
    snapshot.scans->add(scan(1, L"s1", 1, 2));
    ScanNode& g = snapshot.scans->add(scan(0, L"g", 0));
    g.add(scan(1, L"s2"));
    g.add(scan(7, L"odd")).add(scan(1, L"hidden"));

    const WrittenNavigator written(snapshot, {});
    const tinyxml2::XMLElement* scans = written.root()->FirstChildElement("Scans");
    ASSERT_NE(scans, nullptr);
    EXPECT_EQ(xmltest::attributesOf(scans), (Attributes{{"Isolated", "0"}}));
    EXPECT_EQ(childNames(scans), (std::vector<std::string>{"Scan:s1", "ScanGroup:g"}));
    EXPECT_EQ(
        xmltest::attributesOf(scans->FirstChildElement("Scan")),
        (Attributes{{"ID", "s1"}, {"Title", ""}, {"VirtualScan", "2"}, {"Visible", "1"}, {"IsolateVisible", "0"}}));
    EXPECT_EQ(childNames(scans->FirstChildElement("ScanGroup")), (std::vector<std::string>{"Scan:s2"}));
}

TEST(NavigatorWriter, TreesDeeperThanTheFileAllowsStopWithAReason)
{
    struct Case {
        std::size_t groups;
        bool fits;
    };
    // Navigator at level 1 here: "States" at 2, the first group at 3.
    const std::size_t deepest = XmlConstants::kMaxElementDepth - 2;
    // With n nested groups the last one sits at level n + 2, so kMaxElementDepth - 2 groups end
    // exactly on the limit and one more crosses it. The third case goes far beyond it.
    const Case cases[] = {{deepest, true}, {deepest + 1, false}, {100000, false}};
    for (const Case& c : cases) {
        ProjectNavigatorSnapshot snapshot;
        snapshot.states.emplace();
        snapshot.scans = scan(0, L"root");
        // Both optionals must be set before their values are taken by address. The two chains then
        // grow in step, so the limit is reached in both at the same number of groups.
        StateNode* state = &*snapshot.states;
        ScanNode* scanGroup = &*snapshot.scans;
        for (std::size_t i = 0; i < c.groups; ++i) {
            state = &state->add({0, L"g", L""});
            scanGroup = &scanGroup->add(scan(0, L"g"));
        }
        auto* navigator = new CxvpProjectNavigator();
        NavigatorWriteResult result;
        writeProjectNavigator(navigator, snapshot, {}, 1, result);
        EXPECT_EQ(result.ok(), c.fits) << c.groups;
        if (!c.fits) {
            EXPECT_NE(result.error.find(L"nested deeper"), std::wstring::npos);
        }
        bool formatted = false;
        // The tree is formatted after a stopped write too, so the writer has to stop adding
        // elements at the limit and not merely report an error.
        CxmlDocument document;
        document.setRoot(navigator);
        xmltest::formatDocument(document, &formatted);
        EXPECT_TRUE(formatted) << "what was written stays within the formatter's bound: " << c.groups;
    }
}

TEST(NavigatorSnapshot, AVeryDeepSnapshotIsReleasedWithoutRecursion)
{
    auto snapshot = std::make_unique<ProjectNavigatorSnapshot>();
    snapshot->states.emplace();
    snapshot->regions.emplace();
    snapshot->scans.emplace();
    StateNode* s = &*snapshot->states;
    RegionNode* r = &snapshot->regions->rootGroup;
    ScanNode* n = &*snapshot->scans;
    // Releasing such a chain by nested destructor calls would take stack space for 200000 levels.
    // Reaching the end of the test is the check.
    for (int i = 0; i < 200000; ++i) {
        s = &s->add({0, L"", L""});
        r = &r->add(RegionNode());
        n = &n->add(ScanNode());
    }
    snapshot.reset();
    SUCCEED();
}

} // namespace
