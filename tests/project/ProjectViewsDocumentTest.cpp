// Whole saves of a project with saved views, a navigator snapshot, a markup and an attached
// project, read back from the archive with minizip and tinyxml2.
#include "project/ProjectDescription.h"
#include "project/ProjectFileWriter.h"
#include "project/ProjectSaveLock.h"
#include "project/XVProjectData.h"
#include "project/registration/XVDataRepository.h"

#include "platform/analytics/XVAnalytics.h"

#include "ProjectTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace Velmora::Oravex;
using namespace project_test;
using Data::XVProjectData;

namespace {

std::vector<std::string> childNames(const tinyxml2::XMLElement* e)
{
    std::vector<std::string> names;
    for (const tinyxml2::XMLElement* c = e->FirstChildElement(); c != nullptr; c = c->NextSiblingElement())
        names.emplace_back(c->Name());
    return names;
}

// Follows the first child of each tag in turn. A missing step turns the result into null and the
// remaining tags keep it null, so a test can check the end of a long path without testing each
// level.
const tinyxml2::XMLElement* path(const tinyxml2::XMLElement* e, std::initializer_list<const char*> tags)
{
    for (const char* tag : tags)
        e = e == nullptr ? nullptr : e->FirstChildElement(tag);
    return e;
}

// Fills the project as a host would: views, navigator, markup, attached project.
void fillProject(XVProjectData& data)
{
    auto view = std::make_unique<Engine::ViewState3D>();
    view->id = L"front";
    view->title = L"Front";
    view->eye = {1, 0, 0};
    // The written eye is the local eye moved by this transform: (1, 0, 0) shifted by (0, 0, 10) is
    // saved as X 1 and Z 10.
    view->viewTransform.setTranslation({0, 0, 10});
    view->limitBoxCorners = {{0, 0, 0}, {1, 1, 1}};
    view->clipFilters = std::make_shared<Engine::EngineMultiSpatialFilter>(1);
    view->clipFilters->add(std::make_unique<Engine::PointClipNode>(Foundation::XVBox({0, 0, 0}, {2, 2, 2}), true));
    view->regionVisibility = {{L"layer", 1}};
    view->scanVisibility = {{L"scan", 1}};
    view->visibleAnnotationIds = {Foundation::XVUUID()};
    data.viewStates.push_back(std::move(view));
    auto plan = std::make_unique<Engine::ViewState25D>();
    plan->id = L"plan";
    plan->direction = {0, 0, -1};
    data.viewStates.push_back(std::move(plan));
    // With its saved flag cleared this view stays in the project data but must not reach the
    // archive, so ViewStates holds a single element.
    auto unsaved = std::make_unique<Engine::ViewState3D>();
    unsaved->id = L"draft";
    unsaved->saved = 0;
    data.viewStates.push_back(std::move(unsaved));

    auto snapshot = std::make_unique<Data::ProjectNavigatorSnapshot>();
    snapshot->states.emplace();
    snapshot->states->add({1, L"front", L"Front"});
    // Refers to a view that does not exist, so States ends up with two children and not three.
    snapshot->states->add({1, L"nowhere", L"Lost"});
    snapshot->states->add({0, L"group", L"Group"}).add({1, L"plan", L"Plan"});
    snapshot->regions.emplace();
    snapshot->regions->defaultRegion.kind = Data::RegionNode::kRegion;
    snapshot->regions->defaultRegion.id = L"unassigned";
    snapshot->regions->rootGroup.isolateVisible = 1;
    Data::RegionNode layer;
    layer.kind = Data::RegionNode::kRegion;
    layer.id = L"layer";
    snapshot->regions->rootGroup.add(std::move(layer));
    snapshot->scans.emplace();
    Data::ScanNode scan;
    scan.kind = Data::ScanNode::kScan;
    scan.id = L"scan";
    snapshot->scans->add(std::move(scan));
    // The project data takes over the snapshot, and the save uses it up: the pointer is null after
    // the first save, and a second save writes no navigator unless a new one is set.
    data.navigatorState = std::move(snapshot);

    auto markup = std::make_unique<Engine::XVMarkup>();
    // Four corners of a unit square, added before the triangles because those refer to them by
    // position. Both triangles share the diagonal from corner 0 to corner 2.
    for (const auto& p : {Foundation::XVVector3T<double>{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}})
        markup->mesh.addPosition(p);
    markup->mesh.addTriangle(0, 1, 2);
    markup->mesh.addTriangle(0, 2, 3);
    markup->annotation.localScanId = Foundation::XVUUID();
    data.markups.push_back(std::move(markup));

    auto attached = std::make_shared<Engine::XVAttachedProject>();
    // The test creates no file at this path; it only checks that both strings reach the XML
    // unchanged.
    attached->filePath = L"/x/other.xvp";
    attached->relativePath = L"../x/other.xvp";
    data.attachedProjects.push_back(attached);
}

bool save(XVProjectData& data, const std::string& project, std::wstring* error = nullptr)
{
    // Description, writer and repository are made anew for each save, so the error text belongs to
    // this call alone. It is copied out before the repository goes away, and on success as well as
    // on failure.
    Data::ProjectDescription description(data, wide(project));
    Data::ProjectFileWriter writer(wide(project));
    Data::XVDataRepository repository;
    const bool saved = repository.saveProject(writer, description, Foundation::XVString());
    if (error != nullptr)
        *error = repository.getErrorText();
    return saved;
}

std::string prop(const Foundation::XVAnalyticsEvent& e, const char* key)
{
    const auto it = e.properties.find(Foundation::XVString(key));
    // The marker tells a property that was never set from one set to an empty text.
    return it == e.properties.end() ? std::string("<absent>") : it->second.getString();
}

TEST(ProjectViewsDocument, ViewsNavigatorMarkupAndAttachedProjectReachTheArchive)
{
    test_support::ScratchFolder dir;
    const auto scans = writeScans(dir, 1);
    const std::string project = dir.file("site.xvp");
    // The recorder is shared by the whole process, so events of earlier tests have to go before
    // these are examined.
    Foundation::getAnalyticsRecorder().clearEvents();
    {
        // Lives in an inner block so that its destruction, and the reset event it records, comes
        // before the count at the end of the test.
        XVProjectData data;
        Foundation::XVCode code = Foundation::StatusNone;
        ASSERT_NE(data.addScan(scans[0], code, true), nullptr);
        fillProject(data);
        ASSERT_TRUE(save(data, project));
        EXPECT_EQ(data.navigatorState, nullptr) << "the snapshot is written once";

        const ProjectXml xml(project);
        ASSERT_NE(xml.root(), nullptr);
        const std::vector<std::string> tags = xml.childTags();
        // Gives the position of the first child with this tag. A tag that is not present gets
        // tags.size(), which lies behind all present ones.
        const auto at = [&](const char* tag) { return std::find(tags.begin(), tags.end(), tag) - tags.begin(); };
        EXPECT_LT(at("ViewStates25D"), at("LimitBoxes"));
        EXPECT_LT(at("LimitBoxes"), at("ProjectNavigator"));
        EXPECT_LT(at("ProjectNavigator"), at("OrbitCamCamera"));

        const tinyxml2::XMLElement* views = xml.root()->FirstChildElement("ViewStates");
        EXPECT_EQ(childNames(views), (std::vector<std::string>{"ViewState"})) << "the unsaved view is left out";
        const tinyxml2::XMLElement* view = views->FirstChildElement("ViewState");
        EXPECT_EQ(childNames(view),
                  (std::vector<std::string>{"Camera", "LimitBox", "ClippingBoundaries", "Regions", "ScanLocations",
                                            "VisibleAnnotations", "BackgroundColor"}));
        const tinyxml2::XMLElement* eye = path(view, {"Camera", "Eye"});
        EXPECT_STREQ(eye->Attribute("X"), "1");
        EXPECT_STREQ(eye->Attribute("Z"), "10");
        EXPECT_NE(path(view, {"ClippingBoundaries", "AllSpatialFilters", "ClipNode"}), nullptr);
        // A GUID has 32 digits and 4 hyphens, 36 characters in all; the pair of braces around it
        // makes 38.
        EXPECT_EQ(std::string(path(view, {"VisibleAnnotations", "GUID"})->Attribute("Value")).size(), 38u);
        EXPECT_STREQ(path(xml.root(), {"ViewStates25D", "ViewState25D"})->Attribute("DirectionZ"), "-1");

        const tinyxml2::XMLElement* nav = xml.root()->FirstChildElement("ProjectNavigator");
        ASSERT_NE(nav, nullptr);
        EXPECT_EQ(childNames(nav), (std::vector<std::string>{"States", "DefaultRegion", "Regions", "Scans"}));
        EXPECT_EQ(childNames(nav->FirstChildElement("States")), (std::vector<std::string>{"ViewState", "StateGroup"}));
        EXPECT_STREQ(path(nav, {"States", "StateGroup", "ViewState25D"})->Attribute("ID"), "plan");
        EXPECT_STREQ(path(nav, {"DefaultRegion", "Region"})->Attribute("ID"), "unassigned");
        // Comes from the isolation flag that fillProject set on the root group of the regions.
        EXPECT_STREQ(nav->FirstChildElement("Regions")->Attribute("Isolated"), "1");
        EXPECT_STREQ(path(nav, {"Scans", "Scan"})->Attribute("ID"), "scan");

        const tinyxml2::XMLElement* measurements = xml.root()->FirstChildElement("Measurements");
        EXPECT_EQ(childNames(measurements), (std::vector<std::string>{"XVMarkup", "AttachedProject"}));
        const tinyxml2::XMLElement* markup = measurements->FirstChildElement("XVMarkup");
        EXPECT_EQ(childNames(markup), (std::vector<std::string>{"FillColor", "AnnotationInfo", "VertexList",
                                                                "NormalList", "TriangleMesh"}));
        EXPECT_EQ(childNames(markup->FirstChildElement("TriangleMesh")),
                  (std::vector<std::string>{"Triangle", "Triangle"}));
        // The last triangle was added as 0, 2, 3, so a V3 of "3" shows that the order is kept and
        // that indices count from zero.
        EXPECT_STREQ(markup->FirstChildElement("TriangleMesh")->LastChildElement()->Attribute("V3"), "3");
        EXPECT_NE(path(markup, {"AnnotationInfo", "LocalScanAnnotation"}), nullptr);
        const tinyxml2::XMLElement* reference = path(measurements, {"AttachedProject", "FileReference"});
        ASSERT_NE(reference, nullptr);
        EXPECT_STREQ(reference->Attribute("path"), "/x/other.xvp");
        EXPECT_STREQ(reference->Attribute("relativePath"), "../x/other.xvp");

        Foundation::XVAnalyticsEvent stats;
        // A later match overwrites an earlier one. Only one save has run by now, so this is the
        // event of that save.
        for (const auto& e : Foundation::getAnalyticsRecorder().getEvents())
            if (e.category == Foundation::XVString("annotationStats"))
                stats = e;
        EXPECT_EQ(prop(stats, "annoMarkupCount"), "1");
        EXPECT_EQ(prop(stats, "attachedProjectCount"), "1");
        // The value pairs a file extension with its number of attached projects, here one "xvp".
        EXPECT_EQ(prop(stats, "attachedProjectExtCount"), "xvp:1");

        // The snapshot is gone, so the second save writes no navigator.
        ASSERT_TRUE(save(data, project));
        EXPECT_EQ(ProjectXml(project).root()->FirstChildElement("ProjectNavigator"), nullptr);
        // Drops what the two saves recorded while the project data still exists, so that only
        // events from its destruction are left to count.
        Foundation::getAnalyticsRecorder().clearEvents();
    }
    std::size_t resets = 0;
    for (const auto& e : Foundation::getAnalyticsRecorder().getEvents())
        resets += e.kind == Foundation::XVAnalyticsEventKind::ProjectReset ? 1 : 0;
    EXPECT_EQ(resets, 1u) << "destroying the project data resets it once";
    Foundation::getAnalyticsRecorder().clearEvents();
}

TEST(ProjectViewsDocument, ViewSettingsOffLeaveNavigatorViewportAndOrbitCamerasOut)
{
    test_support::ScratchFolder dir;
    const std::string project = dir.file("off.xvp");
    XVProjectData data;
    fillProject(data);
    // The project was filled with a navigator snapshot, so its absence from the file comes from
    // this setting and not from missing data.
    data.setSaveViewSettings(false);
    ASSERT_TRUE(save(data, project));
    const ProjectXml xml(project);
    ASSERT_NE(xml.root(), nullptr);
    for (const char* tag : {"ProjectNavigator", "ActiveViewport", "OrbitCamCamera", "OrbitCamHomeCamera"})
        EXPECT_EQ(xml.root()->FirstChildElement(tag), nullptr) << tag;
    EXPECT_NE(path(xml.root(), {"ViewStates", "ViewState"}), nullptr) << "saved views are written either way";
}

TEST(ProjectViewsDocument, GeoReferenceShiftKeepsTheWrittenOrbitEye)
{
    test_support::ScratchFolder dir;
    const std::string project = dir.file("geo.xvp");
    XVProjectData data;
    // The project is otherwise empty, so the orbit eye is the default one. It must be written as
    // (4, 4, 4); a shift that reached the file would show up as about a thousand in X and two
    // thousand in Y.
    data.setGeoReference({1000, 2000, 0});
    ASSERT_TRUE(save(data, project));
    const ProjectXml xml(project);
    const tinyxml2::XMLElement* eye = path(xml.root(), {"OrbitCamCamera", "Eye"});
    ASSERT_NE(eye, nullptr);
    EXPECT_STREQ(eye->Attribute("X"), "4");
    EXPECT_STREQ(eye->Attribute("Y"), "4");
    EXPECT_STREQ(eye->Attribute("Z"), "4");
}

TEST(ProjectViewsDocument, AnIndexBeyondThirtyTwoBitsFailsTheSaveWithItsReason)
{
    test_support::ScratchFolder dir;
    const std::string project = dir.file("big.xvp");
    XVProjectData data;
    auto markup = std::make_unique<Engine::XVMarkup>();
    // 1ull << 32 is 4294967296, one more than the largest 32-bit value. Cut down to 32 bits it
    // would turn into 0 and pass for a valid index, so the save has to fail instead.
    markup->mesh.addTriangle(0, 1, 1ull << 32);
    data.markups.push_back(std::move(markup));
    std::wstring error;
    EXPECT_FALSE(save(data, project, &error));
    EXPECT_NE(error.find(L"32-bit"), std::wstring::npos);
    // The save fails as a whole: no partly written archive is left under the project's name.
    EXPECT_FALSE(std::filesystem::exists(project));
}

TEST(ProjectViewsDocument, AFailedSaveReportsItsAnalyticsAndARefusedOneReportsNothing)
{
    test_support::ScratchFolder dir;
    struct Case {
        const char* what;
        bool lockBusy;
        bool badIndex;
        // A save that gets as far as building the document reports itself once although it fails.
        // One that is turned away at the lock has not started and reports nothing.
        std::size_t events; // project-saved notifications and "annotationStats" events each
    };
    const Case cases[] = {
        {"a builder fails", false, true, 1},
        {"the save lock is held elsewhere", true, false, 0},
    };
    for (const Case& c : cases) {
        // Both cases use the same name, so the second also relies on the first having left no
        // file.
        const std::string project = dir.file("failed.xvp");
        XVProjectData data;
        if (c.badIndex) {
            auto markup = std::make_unique<Engine::XVMarkup>();
            markup->mesh.addTriangle(0, 1, 1ull << 32);
            data.markups.push_back(std::move(markup));
        }
        // Cleared once the project is filled, so the counts cover the save alone and not events
        // left from the previous case.
        Foundation::getAnalyticsRecorder().clearEvents();
        bool saved = true;
        if (c.lockBusy) {
            // Holds the lock until the end of this block, so the save runs against it. The save
            // has to return false at once: waiting here would never end, because the holder is the
            // same thread.
            const Data::ProjectSaveLockGuard busy;
            saved = save(data, project);
        } else {
            saved = save(data, project);
        }
        EXPECT_FALSE(saved) << c.what;
        EXPECT_FALSE(std::filesystem::exists(project)) << c.what;
        std::size_t notified = 0;
        std::size_t stats = 0;
        for (const auto& e : Foundation::getAnalyticsRecorder().getEvents()) {
            // The notification and the statistics are separate events, so they are counted apart
            // and each must match the expected number.
            notified += e.kind == Foundation::XVAnalyticsEventKind::ProjectSaved ? 1 : 0;
            stats += e.category == Foundation::XVString("annotationStats") ? 1 : 0;
        }
        EXPECT_EQ(notified, c.events) << c.what;
        EXPECT_EQ(stats, c.events) << c.what;
    }
    Foundation::getAnalyticsRecorder().clearEvents();
}

// Run under the sanitizer build as well: every object made by a fill and a save is released
// by the project data's destruction, and no engine pointer outlives what it points at.
TEST(ProjectViewsDocument, RepeatedCreateFillSaveDestroyLeavesNothingBehind)
{
    test_support::ScratchFolder dir;
    const std::string project = dir.file("loop.xvp");
    // The path stays the same, so the first pass creates the file and the later ones replace it,
    // which takes the backup step through the loop as well.
    for (int i = 0; i < 1000; ++i) {
        auto data = std::make_unique<XVProjectData>();
        fillProject(*data);
        data->setGeoReference({1.0 * i, 0, 0});
        data->colorRamps.push_back(std::make_unique<Engine::ktColorRamp>(L"height"));
        // The active ramp is a plain pointer to an object that the list owns. The ramp is
        // therefore stored first, and it stays at its address even if the list grows, because the
        // list holds pointers.
        data->setActiveColorRamp(data->colorRamps.back().get());
        ASSERT_TRUE(save(*data, project)) << i;
        // Destroys the project while its active ramp is still set, so the release has to cope with
        // a pointer into its own list.
        data.reset();
    }
    Foundation::getAnalyticsRecorder().clearEvents();
}

} // namespace
