/*
 * Checks how view states, cameras, state groups and the project navigator are turned into XML.
 * Elements are built through their parents, written by Written, formatRoot, formatDocument or a
 * CxmlFormatter, and then inspected as parsed elements or, for indentation, as raw text. The tests
 * cover the order of children, optional attributes, elements that disappear without children, and
 * the nesting depth at which writing is refused.
 */
#include "project/schema/CxvpDocument.h"
#include "project/xml/XmlConstants.h"
#include "xml/XmlTestSupport.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

using xmltest::Attributes;
using xmltest::Parsed;
using xmltest::Written;

// Fills a view state with each kind of child it is expected to write and compares the sequence of
// their tags. FOV and PointSize are absent from a default view state, so they appear here because
// they are set.
TEST(CxvpViewState, ChildrenFollowTheBuildersOrderAndOptionalAttributesAppearWhenSet)
{
    auto* view = new CxvpViewState();
    view->id = L"{00000000-0000-0000-0000-000000000001}";
    view->title = L"Front";
    view->fov = 0.75;
    view->pointSize = 2;
    CxvpCamera* camera = view->createCamera();
    camera->createEye()->x = 1;
    camera->createCenter();
    camera->createUp()->z = 1;
    // adoptIntoSlot hands back the element it was given, with its own type, which is why the
    // vertex can be added in the same expression.
    view->adoptIntoSlot(view->limitBox, new CxvpLimitBox())->addVertex()->x = 5;
    CxvpClippingBoundaries* clipping = view->createClippingBoundaries();
    // The list argument goes through clipping->allSpatialFilters, which createAllSpatialFilters
    // sets. The call before the arrow is evaluated first, so the pointer is valid by then.
    clipping->createAllSpatialFilters()
        ->adoptIntoList(clipping->allSpatialFilters->clipNodes, new CxvpClipNode())
        ->guid = L"g";
    clipping->adoptIntoSlot(clipping->operationFlag, new CxvpOperationFlag())->value = 2;
    view->adoptIntoSlot(view->regions, new CxvpRegions())->addStatus()->id = L"r";
    // Done as a statement of its own so that view->defaultRegionStatus is set before the next line
    // reads it. The status child is needed too, or the element would be left out.
    view->adoptIntoSlot(view->defaultRegionStatus, new CxvpDefaultRegionStatus());
    view->defaultRegionStatus->adoptIntoSlot(view->defaultRegionStatus->status, new CxvpStatus())->visible = 1;
    view->adoptIntoSlot(view->scanLocations, new CxvpScanLocations())->addStatus();
    view->adoptIntoSlot(view->visibleAnnotations, new CxvpVisibleAnnnotations())->addGUID()->value = L"{a}";
    // The gradient is what keeps the background in the output; without it the last expected name
    // would be absent.
    view->adoptIntoSlot(view->backgroundColor, new CxvpBackgroundColor())->createSimpleGradient()->addColorRGBA();

    const Written written(view);
    ASSERT_EQ(written.parsed->error, tinyxml2::XML_SUCCESS);
    const tinyxml2::XMLElement* v = written.first();
    EXPECT_EQ(xmltest::attributesOf(v), (Attributes{{"ID", "{00000000-0000-0000-0000-000000000001}"},
                                                    {"Title", "Front"},
                                                    {"FOV", "0.75"},
                                                    {"PointSize", "2"}}));
    // Takes the direct children in document order, so an extra, absent or misplaced child changes
    // the list.
    std::vector<std::string> names;
    for (const tinyxml2::XMLElement* c = v->FirstChildElement(); c != nullptr; c = c->NextSiblingElement())
        names.emplace_back(c->Name());
    EXPECT_EQ(names,
              (std::vector<std::string>{"Camera", "LimitBox", "ClippingBoundaries", "Regions", "DefaultRegionStatus",
                                        "ScanLocations", "VisibleAnnotations", "BackgroundColor"}));
    EXPECT_EQ(xmltest::attributesOf(v->FirstChildElement("Camera")->FirstChildElement("Eye")),
              (Attributes{{"X", "1"}, {"Y", "0"}, {"Z", "0"}}));
    EXPECT_EQ(xmltest::attributesOf(v->FirstChildElement("LimitBox")->FirstChildElement("Vertex")),
              (Attributes{{"x", "5"}, {"y", "0"}, {"z", "0"}}));
    const tinyxml2::XMLElement* clip = v->FirstChildElement("ClippingBoundaries");
    EXPECT_STREQ(clip->FirstChildElement("AllSpatialFilters")->FirstChildElement("ClipNode")->Attribute("guid"), "g");
    EXPECT_STREQ(clip->FirstChildElement("OperationFlag")->Attribute("Value"), "2");
    EXPECT_STREQ(v->FirstChildElement("VisibleAnnotations")->FirstChildElement("GUID")->Attribute("Value"), "{a}");
}

// Leaves all created children untouched, so the values are those that the create methods leave in
// place: projection type 1, 45 for the four angles and 1024 for the two ortho sizes.
TEST(CxvpCameras, HomeCameraFromItsCreatorsWritesTheCreatorValues)
{
    auto* home = new CxvpOrbitCamHomeCamera();
    home->createEye();
    home->createCenter();
    home->createUp();
    home->createProjectionType();
    home->createLeftFOV();
    home->createRightFOV();
    home->createBottomFOV();
    home->createTopFOV();
    home->createOrthoWidth();
    home->createOrthoHeight();
    const Written written(home);
    const tinyxml2::XMLElement* h = written.first();
    ASSERT_NE(h, nullptr);
    // Covers the children with a single Value attribute. Eye, Center and Up are created above but
    // are not part of this comparison.
    const std::pair<const char*, const char*> expected[] = {
        {"ProjectionType", "1"}, {"leftFOV", "45"},      {"rightFOV", "45"},     {"bottomFOV", "45"},
        {"topFOV", "45"},        {"orthoWidth", "1024"}, {"orthoHeight", "1024"}};
    for (const auto& [tag, value] : expected) {
        ASSERT_NE(h->FirstChildElement(tag), nullptr) << tag;
        EXPECT_EQ(xmltest::attributesOf(h->FirstChildElement(tag)), (Attributes{{"Value", value}})) << tag;
    }
}

// A camera or viewport has nothing to say without children and must be skipped wherever it sits:
// directly under the root or inside a view state.
TEST(CxvpCameras, CamerasAndViewportWithoutChildrenAreNotWritten)
{
    auto* root = new CxvpVelmora();
    root->createOrbitCamCamera();
    root->createActiveViewport();
    root->adoptIntoSlot(root->orbitCamHomeCamera, new CxvpOrbitCamHomeCamera());
    // The view state itself is written in any case, so its lack of child elements proves that the
    // camera was dropped.
    root->createViewStates()->addViewState()->createCamera();
    const Parsed parsed(xmltest::formatRoot(root));
    ASSERT_EQ(parsed.error, tinyxml2::XML_SUCCESS);
    EXPECT_EQ(parsed.root()->FirstChildElement("OrbitCamCamera"), nullptr);
    EXPECT_EQ(parsed.root()->FirstChildElement("OrbitCamHomeCamera"), nullptr);
    EXPECT_EQ(parsed.root()->FirstChildElement("ActiveViewport"), nullptr);
    EXPECT_EQ(parsed.root()->FirstChildElement("ViewStates")->FirstChildElement("ViewState")->FirstChildElement(),
              nullptr);

    // The opposite case: one child is enough to bring the viewport back. The camera slot also
    // takes a plain CxmlElement with a tag of its own.
    auto* viewport = new CxvpActiveViewport();
    viewport->adoptIntoSlot(viewport->camera, new CxmlElement(L"EngineCamera"));
    const Written written(viewport);
    ASSERT_NE(written.first(), nullptr);
    EXPECT_NE(written.first()->FirstChildElement("EngineCamera"), nullptr);
}

// Looks at the raw text first, because parsing discards the indentation. The root has no tab,
// ProjectNavigator has one and States two, so g1 starts with three tabs, g2 with four and g3 with
// five.
TEST(CxvpStateGroup, GroupsNestedThreeDeepAreWrittenOneTabDeeperEach)
{
    CxvpDocument document;
    CxvpStates* states = document.createRoot()->createProjectNavigator()->createStates();
    CxvpStateGroup* outer = states->addStateGroup();
    outer->id = L"g1";
    CxvpStateGroup* middle = outer->addStateGroup();
    middle->id = L"g2";
    // Gives g2 a child of another type ahead of g3, so the text shows both kinds at the same
    // depth.
    middle->addViewState25D()->id = L"v25";
    CxvpStateGroup* inner = middle->addStateGroup();
    inner->id = L"g3";
    inner->title = L"Inner";
    const std::string bytes = xmltest::formatDocument(document);
    EXPECT_NE(bytes.find("\n\t\t\t<StateGroup ID=\"g1\" Title=\"\">\n"
                         "\t\t\t\t<StateGroup ID=\"g2\" Title=\"\">\n"
                         "\t\t\t\t\t<ViewState25D ID=\"v25\" "),
              std::string::npos)
        << bytes;
    // g3 has no children and closes itself on one line, while g2 and g1 get closing tags at the
    // same indentation as their opening tags.
    EXPECT_NE(
        bytes.find("\n\t\t\t\t\t<StateGroup ID=\"g3\" Title=\"Inner\"/>\n\t\t\t\t</StateGroup>\n\t\t\t</StateGroup>\n"),
        std::string::npos)
        << bytes;

    const Parsed parsed(bytes);
    ASSERT_EQ(parsed.error, tinyxml2::XML_SUCCESS);
    const tinyxml2::XMLElement* g3 = parsed.root()
                                         ->FirstChildElement("ProjectNavigator")
                                         ->FirstChildElement("States")
                                         ->FirstChildElement("StateGroup")
                                         ->FirstChildElement("StateGroup")
                                         ->FirstChildElement("StateGroup");
    ASSERT_NE(g3, nullptr);
    EXPECT_EQ(xmltest::attributesOf(g3), (Attributes{{"ID", "g3"}, {"Title", "Inner"}}));
}

// The formatter must refuse a tree deeper than the limit in XmlConstants, and do so as a whole:
// false is returned, a reason is set and the stream stays empty. A tree within the limit gives
// true, no error text and some output.
TEST(CxvpStateGroup, GroupTreeTooDeepToReadBackFailsTheWriteWithAReason)
{
    for (const std::size_t groups : {std::size_t{20}, std::size_t{5000}}) {
        CxvpDocument document;
        CxvpStateGroup* group = document.createRoot()->createProjectNavigator()->createStates()->addStateGroup();
        // Starts at 1 because the first group already exists; each round goes one level deeper, so
        // 20 groups end up at depth 23 with the three elements above them.
        for (std::size_t i = 1; i < groups; ++i)
            group = group->addStateGroup();
        std::ostringstream out;
        CxmlFormatter formatter(out);
        // Velmora, ProjectNavigator and States stand above the groups.
        const bool fits = groups + 3 <= XmlConstants::kMaxElementDepth;
        EXPECT_EQ(formatter.format(document), fits);
        EXPECT_EQ(formatter.errorText().empty(), fits);
        EXPECT_EQ(out.str().empty(), !fits);
    }
}

// Compares two navigators: in the first the default region and its status have no child and must
// vanish, in the second each has one and must appear.
TEST(CxvpNavigator, DefaultRegionAndDefaultRegionStatusAppearOnlyWithTheirChild)
{
    auto* navigator = new CxvpProjectNavigator();
    navigator->createDefaultRegion();
    navigator->adoptIntoSlot(navigator->regions, new CxvpRegions());
    navigator->regions->addRegionGroup()->addRegion()->index = 4;
    navigator->createScans()->addScanGroup()->addScan()->virtualScan = 1;
    auto* status = new CxvpDefaultRegionStatus();
    // Attached through the general addChild, not a slot, so being left out depends on the element
    // itself and not on how it was added.
    navigator->addChild(status);
    Written without(navigator);
    ASSERT_NE(without.first(), nullptr);
    EXPECT_EQ(without.first()->FirstChildElement("DefaultRegion"), nullptr);
    EXPECT_EQ(without.first()->FirstChildElement("DefaultRegionStatus"), nullptr);
    // Follows the nesting Regions, RegionGroup, Region; an index of 4 shows that the set value
    // arrives while the other attributes keep their defaults.
    const tinyxml2::XMLElement* region =
        without.first()->FirstChildElement("Regions")->FirstChildElement("RegionGroup")->FirstChildElement("Region");
    EXPECT_EQ(xmltest::attributesOf(region),
              (Attributes{{"ID", ""}, {"Title", ""}, {"Index", "4"}, {"Visible", "0"}, {"IsolateVisible", "0"}}));
    EXPECT_STREQ(without.first()
                     ->FirstChildElement("Scans")
                     ->FirstChildElement("ScanGroup")
                     ->FirstChildElement("Scan")
                     ->Attribute("VirtualScan"),
                 "1");

    auto* withChildren = new CxvpProjectNavigator();
    CxvpDefaultRegion* defaultRegion = withChildren->createDefaultRegion();
    defaultRegion->adoptIntoSlot(defaultRegion->region, new CxvpRegion())->title = L"All";
    auto* statusWithChild = new CxvpDefaultRegionStatus();
    // The status keeps its defaults. Its mere presence makes the parent worth writing, and it
    // comes out with an empty ID and Visible 0.
    statusWithChild->adoptIntoSlot(statusWithChild->status, new CxvpStatus());
    withChildren->addChild(statusWithChild);
    Written with(withChildren);
    EXPECT_STREQ(with.first()->FirstChildElement("DefaultRegion")->FirstChildElement("Region")->Attribute("Title"),
                 "All");
    EXPECT_EQ(
        xmltest::attributesOf(with.first()->FirstChildElement("DefaultRegionStatus")->FirstChildElement("Status")),
        (Attributes{{"ID", ""}, {"Visible", "0"}}));
}

} // namespace
