/*
 * Pins how project data reacts when its geo-reference, world transform, limit box or labels
 * change, what a reset leaves behind, and what the content analytics report. State is set through
 * the project's setters and public fields, then read back from the project and the views, ramps
 * and boxes it holds. The reset and analytics tests read their result from the recorder that
 * Foundation::getAnalyticsRecorder() returns. Tests share that recorder, so each of these clears
 * it just before the call it measures and again at its end.
 */
#include "project/ProjectContentAnalytics.h"
#include "project/XVProjectData.h"

#include "platform/analytics/XVAnalytics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace Velmora::Oravex;
using Data::XVProjectData;
using V = Foundation::XVVector3T<double>;

namespace {

// Counts over everything recorded since the last clearEvents(), so a caller that wants an exact
// number has to clear first.
std::size_t countEvents(Foundation::XVAnalyticsEventKind kind)
{
    std::size_t n = 0;
    for (const auto& e : Foundation::getAnalyticsRecorder().getEvents())
        if (e.kind == kind)
            ++n;
    return n;
}

TEST(ProjectGeoReference, ShiftKeepsTheWrittenCameraPointsAndSetsTheFlagByLength)
{
    XVProjectData data;
    const V g{1000, 2000, 0};
    data.setGeoReference(g);
    EXPECT_TRUE(data.geoReferenceSet);
    EXPECT_EQ(data.getGeoReference(), g);
    // The eye is stored relative to the geo-reference: 4 - 1000 = -996, 4 - 2000 = -1996, 4 - 0 =
    // 4. Adding g gives back the point that would be written, (4,4,4).
    EXPECT_EQ(data.orbitCamEye, (V{-996, -1996, 4}));
    EXPECT_EQ(g + data.orbitCamEye, (V{4, 4, 4}));
    EXPECT_EQ(g + data.homeView.eye, (V{4, 4, 4}));
    EXPECT_EQ(g + data.homeView.center, (V{0, 0, 0}));
    // Up is a direction, not a point, so the shift must not touch it.
    EXPECT_EQ(data.orbitCamUp, (V{0, 0, 1}));
    // The default box is placed for the first time: it moves by minus g.
    EXPECT_EQ(data.limitBoxes[0]->getPosition(), (V{-1000, -2000, 0}));

    // A second shift keeps the written points as well.
    data.setGeoReference({10, 20, 30});
    // Going from (1000,2000,0) to (10,20,30) has to undo the old shift as well as apply the new
    // one: the stored eye becomes (-6,-16,-26), and the sum is (4,4,4) again.
    EXPECT_EQ(V(10, 20, 30) + data.orbitCamEye, (V{4, 4, 4}));

    // One move from an old to a new geo-reference: whether the stored eye changes, and what the
    // flag reads afterwards.
    struct Case {
        V from, to;
        bool changes, setAfter;
    };
    const Case cases[] = {
        {{5, 5, 5}, {5 + 9e-7, 5, 5}, false, true}, // closer than 1e-6: nothing at all
        {{5, 5, 5}, {1e-5, 0, 0}, true, false},     // a geo-reference of 1e-5 counts as none
        {{0, 0, 0}, {2e-5, 0, 0}, true, true},
        {{1, 1, 1}, {std::nan(""), 0, 0}, false, true},
        {{1, 1, 1}, {std::numeric_limits<double>::infinity(), 0, 0}, false, true},
    };
    for (const Case& c : cases) {
        XVProjectData d;
        d.setGeoReference(c.from);
        // Forced on so that a call that does nothing can be told from one that clears the flag. In
        // the 1e-5 row the setter itself has to turn it off, while in the NaN and infinity rows it
        // has to stay as it was.
        d.geoReferenceSet = true;
        const V eye = d.orbitCamEye;
        d.setGeoReference(c.to);
        EXPECT_EQ(d.geoReferenceSet, c.setAfter) << c.to.x;
        // The streamed x names the failing row, since the loop gives no other hint.
        EXPECT_EQ(d.orbitCamEye != eye, c.changes) << c.to.x;
    }
}

TEST(ProjectGeoReference, WorldTransformIsInstalledOnceAndReachesTheViews)
{
    XVProjectData data;
    // The view has to be in the list before the transform is installed, because the test expects
    // the call to reach views already there.
    data.viewStates.push_back(std::make_unique<Engine::ViewState3D>());
    data.setGeoReference({1, 2, 3});
    Foundation::XVTransform t(Foundation::XVRotationMatrix(), {100, 0, 0});
    data.setToGlobalFromWorld(t);
    // The coordinate info and the limit box get the transform as given, (100,0,0). Only the view
    // below gets it combined with the geo-reference: 100 - 1 = 99, 0 - 2 = -2, 0 - 3 = -3.
    EXPECT_EQ(data.getWorldCoordInfo()->getToGlobalFromWorld().getTranslation(), (V{100, 0, 0}));
    EXPECT_EQ(data.limitBoxes[0]->getAdditionalTransform().getTranslation(), (V{100, 0, 0}));
    const auto* view = dynamic_cast<Engine::ViewState3D*>(data.viewStates[0].get());
    // World-to-global after the shift by minus the geo-reference.
    EXPECT_EQ(view->getWorldToGlobal().getTranslation(), (V{99, -2, -3}));

    // The filter's reset count serves as witness: if the nearly equal transform below were
    // installed again, the count would be expected to rise.
    const unsigned resets = data.getLimitBoxFilter().getResetCount();
    Foundation::XVTransform near = t;
    near.setTranslation({100 + 5e-6, 0, 0});
    data.setToGlobalFromWorld(near);
    EXPECT_EQ(data.getLimitBoxFilter().getResetCount(), resets) << "within 1e-5 nothing happens";
    // Compared exactly: the old 100 must still be there, not 100.000005.
    EXPECT_EQ(data.getWorldCoordInfo()->getToGlobalFromWorld().getTranslation().x, 100.0);
}

TEST(ProjectColorRamps, RangeFollowsTheActiveLimitBoxInWholeUnitsWithinThe32BitRange)
{
    // Heights of the active box and the ramp range expected from them. The lower end rounds down
    // and the upper end up, so -1.5..7.2 gives -2..8, while whole numbers such as 0..5 stay.
    // Heights of 1e12 stop at the limits of a 32-bit integer.
    struct Case {
        double zMin, zMax;
        double lo, hi;
    };
    const double big = 1e12;
    const Case cases[] = {
        {-1.5, 7.2, -2, 8},
        {0, 5, 0, 5},
        {-big, big, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()},
    };
    for (const Case& c : cases) {
        XVProjectData data;
        data.colorRamps.push_back(std::make_unique<Engine::ktColorRamp>(L"height"));
        auto box = std::make_unique<Engine::ktLimitBox>(Foundation::XVBox({-1, -1, c.zMin}, {1, 1, c.zMax}), true);
        // The raw pointer is taken before the box moves into the list. Moving a unique_ptr leaves
        // the object where it is, so the active pointer stays valid.
        data.setActiveLimitBox(box.get());
        data.limitBoxes.push_back(std::move(box));
        data.updateColorRampRange();
        EXPECT_EQ(data.colorRamps[0]->getRangeMin(), c.lo) << c.zMin;
        EXPECT_EQ(data.colorRamps[0]->getRangeMax(), c.hi) << c.zMax;
    }
    // An empty or absent active box, or heights that are not numbers, leave the range alone.
    XVProjectData data;
    data.colorRamps.push_back(std::make_unique<Engine::ktColorRamp>(L"height"));
    // A start range that none of the boxes below would produce, so a change would show.
    data.colorRamps[0]->setRangeMinMax(3, 4);
    Engine::ktLimitBox empty{Foundation::XVBox(), true};
    Engine::ktLimitBox notANumber{Foundation::XVBox({0, 0, 0}, {1, 1, std::nan("")}), true};
    // The cast is needed because the elements of a braced list must share one type; a bare nullptr
    // would not compile here.
    for (Engine::ktLimitBox* box : {&empty, static_cast<Engine::ktLimitBox*>(nullptr), &notANumber}) {
        data.setActiveLimitBox(box);
        data.updateColorRampRange();
        EXPECT_EQ(data.colorRamps[0]->getRangeMin(), 3.0);
        EXPECT_EQ(data.colorRamps[0]->getRangeMax(), 4.0);
    }
    // The two local boxes are destroyed before data, so the active pointer goes back to a box that
    // data owns.
    data.setActiveLimitBox(data.limitBoxes[0].get());
}

TEST(ProjectCoordinateLabels, CaptionsWrapEachLabel)
{
    XVProjectData data;
    data.setCoordinateLabels(L"E", L"N", L"H");
    EXPECT_EQ(data.coordinateLabels, (std::array<std::wstring, 3>{L"E", L"N", L"H"}));
    // Each caption is a space, the label, a colon and a space.
    EXPECT_EQ(data.coordinateLabelTexts, (std::array<std::wstring, 3>{L" E: ", L" N: ", L" H: "}));
}

TEST(ProjectReset, LeavesOneActiveLimitBoxAnEmptyPathANewIdAndOneResetEvent)
{
    XVProjectData data;
    data.setProjectPath(L"/p/site.xvp");
    // /p is the folder of the project path and stands twice, which shows that reset removes one
    // entry and keeps the later one.
    data.projectFolders = {L"/p", L"/q", L"/p"};
    data.limitBoxes.push_back(std::make_unique<Engine::ktLimitBox>(Foundation::XVBox({0, 0, 0}, {1, 1, 1}), false));
    // The second box is made active so that reset has to move the active pointer as well as
    // shorten the list.
    data.setActiveLimitBox(data.limitBoxes.back().get());
    data.viewStates.push_back(std::make_unique<Engine::ViewState3D>());
    data.markups.push_back(std::make_unique<Engine::XVMarkup>());
    data.attachedProjects.push_back(std::make_shared<Engine::XVAttachedProject>());
    data.measurements.push_back(std::make_unique<Engine::ktMeasurement>());
    data.navigatorState = std::make_unique<Data::ProjectNavigatorSnapshot>();
    data.setCoordinateLabels(L"E", L"N", L"H");
    data.setGeoReference({7, 8, 9});
    data.gridOrigin = {1, 1, 1};
    data.previewImageSize = 99;
    data.saveViewSettings = false;
    // Copied before the reset, which gives the project a new id.
    const Foundation::XVUUID oldId = data.projectId;

    // The setup calls above may have recorded events too; clearing here makes the count of one
    // belong to reset() alone.
    Foundation::getAnalyticsRecorder().clearEvents();
    EXPECT_TRUE(data.reset());
    EXPECT_EQ(countEvents(Foundation::XVAnalyticsEventKind::ProjectReset), 1u);
    ASSERT_EQ(data.limitBoxes.size(), 1u);
    EXPECT_EQ(data.getActiveLimitBox(), data.limitBoxes[0].get());
    EXPECT_EQ(data.limitBoxes[0]->getBox(), Foundation::XVBox({-5, -5, 0}, {5, 5, 5}));
    EXPECT_TRUE(data.getProjectPath().empty());
    EXPECT_EQ(data.projectFolders, (std::vector<std::wstring>{L"/q", L"/p"})) << "only the first occurrence goes";
    EXPECT_NE(data.projectId, oldId);
    EXPECT_TRUE(data.viewStates.empty());
    EXPECT_TRUE(data.markups.empty());
    EXPECT_TRUE(data.attachedProjects.empty());
    EXPECT_TRUE(data.measurements.empty());
    EXPECT_EQ(data.navigatorState, nullptr);
    EXPECT_EQ(data.coordinateLabelTexts[0], L" x: ");
    EXPECT_EQ(data.getGeoReference(), (V{0, 0, 0}));
    EXPECT_FALSE(data.geoReferenceSet);
    EXPECT_EQ(data.gridOrigin, (V{0, 0, 0}));
    EXPECT_EQ(data.previewImageSize, 0u);
    EXPECT_EQ(data.statusByte0, 1);
    EXPECT_FALSE(data.saveViewSettings) << "the view-settings switch keeps its value";
    EXPECT_EQ(data.getProject()->getScanCount(), 0);
    EXPECT_EQ(data.getViewportColorProvider().getActiveColor().rgba, Engine::ViewportColor::getDefaultCustom().rgba);
    Foundation::getAnalyticsRecorder().clearEvents();
}

// The fields the content figures read, filled as a host would.
struct ContentProject {
    XVProjectData data;

    template <class M>
    M& add(std::unique_ptr<M> m)
    {
        // The reference is taken before the move empties m. It stays valid as the vector grows,
        // since the vector holds pointers, and its concrete type lets the caller set fields such
        // as endpoint.
        M& ref = *m;
        data.measurements.push_back(std::move(m));
        return ref;
    }
    // Fills in the path and nothing else, so the figures by file type have to come from the path
    // text.
    void attach(const wchar_t* path)
    {
        auto p = std::make_shared<Engine::XVAttachedProject>();
        p->filePath = path;
        data.attachedProjects.push_back(p);
    }
};

// Later matches overwrite earlier ones, so the newest event wins and a second send needs no clear
// in between. With no match a default event comes back.
Foundation::XVAnalyticsEvent lastContentEvent()
{
    Foundation::XVAnalyticsEvent found;
    for (const auto& e : Foundation::getAnalyticsRecorder().getEvents())
        if (e.kind == Foundation::XVAnalyticsEventKind::Waypoint &&
            e.category == Foundation::XVString("annotationStats"))
            found = e;
    return found;
}

std::string prop(const Foundation::XVAnalyticsEvent& e, const char* key)
{
    const auto it = e.properties.find(Foundation::XVString(key));
    // The marker tells a property that was not sent from one sent empty or as "0".
    return it == e.properties.end() ? std::string("<absent>") : it->second.getString();
}

TEST(ProjectContentAnalytics, EmptyProjectSendsNineZeros)
{
    XVProjectData data;
    Foundation::getAnalyticsRecorder().clearEvents();
    Data::sendProjectContentAnalytics(data);
    const Foundation::XVAnalyticsEvent e = lastContentEvent();
    EXPECT_EQ(e.type.getString(), "waypoint");
    EXPECT_TRUE(e.name.getString().empty());
    EXPECT_TRUE(e.extra.empty());
    // The filled project in the next test sends ten properties, one more than an empty one.
    ASSERT_EQ(e.properties.size(), 9u);
    for (const auto& [key, value] : e.properties)
        EXPECT_EQ(value.getString(), "0") << key.getString();
    Foundation::getAnalyticsRecorder().clearEvents();
}

TEST(ProjectContentAnalytics, CountsMeasurementsByKindAndAttachedProjectsByFileType)
{
    ContentProject p;
    auto cylinder = std::make_shared<Engine::XVCylinderEndpoint>();
    auto point = std::make_shared<Engine::XVEndpoint>();
    {
        auto d = std::make_unique<Engine::ktDistanceMeasurement>();
        d->first = cylinder;
        d->second = cylinder; // both ends: counted once
        // The two kinds of snap frame feed separate figures: this one the global count,
        // SnapFrameFixed below the local count.
        d->snapFrame = std::make_unique<Engine::SnapFrameGlobal>();
        p.add(std::move(d));
    }
    {
        auto d = std::make_unique<Engine::ktDistanceMeasurement>();
        d->first = point;
        d->second = cylinder;
        d->snapFrame = std::make_unique<Engine::SnapFrameFixed>();
        p.add(std::move(d));
    }
    p.add(std::make_unique<Engine::ktDistanceMeasurement>());                     // no ends, not snapped
    // Distances are counted by kind, not by class, so this plain measurement brings
    // annoDistanceCount to 4. It has no ends or snap frame to add to the other distance figures.
    p.add(std::make_unique<Engine::ktMeasurement>(Engine::kMeasurementDistance)); // kind 0 of another type
    p.add(std::make_unique<Engine::ktMeasurement>(Engine::kMeasurementAngle));
    p.add(std::make_unique<Engine::ktMeasurement>(Engine::kMeasurementNote));
    p.add(std::make_unique<Engine::ktMeasurement>(Engine::kMeasurementNote));
    p.add(std::make_unique<Engine::ktMeasurement>(9)); // counted nowhere
    // Single points are reported only when they sit on a cylinder, so this one counts and the next
    // does not.
    p.add(std::make_unique<Engine::SinglePointMeasurement>()).endpoint = cylinder;
    p.add(std::make_unique<Engine::SinglePointMeasurement>()).endpoint = point;
    p.data.markups.push_back(std::make_unique<Engine::XVMarkup>());
    p.attach(L"/a/one.xvp");
    // Extensions are grouped without regard to case: .xvp and .XVP together give xvp:2.
    p.attach(L"/a/two.XVP");
    p.attach(L"/b/scan.xvs");

    Foundation::getAnalyticsRecorder().clearEvents();
    Data::sendProjectContentAnalytics(p.data);
    Foundation::XVAnalyticsEvent e = lastContentEvent();
    const std::pair<const char*, const char*> expected[] = {
        {"annoDistanceCount", "4"},
        {"annoDistanceCylinderCount", "2"},
        {"annoDistanceOrthoGlobalCount", "1"},
        {"annoDistanceOrthoLocalCount", "1"},
        {"annoAngleCount", "1"},
        {"annoNoteCount", "2"},
        {"annoSingleCylinderCount", "1"},
        {"annoMarkupCount", "1"},
        {"attachedProjectCount", "3"},
        {"attachedProjectExtCount", "xvp:2,xvs:1"},
    };
    EXPECT_EQ(e.properties.size(), 10u);
    for (const auto& [key, value] : expected)
        EXPECT_EQ(prop(e, key), value) << key;

    p.attach(L"/c/noextension");
    Data::sendProjectContentAnalytics(p.data);
    e = lastContentEvent();
    // A path without an extension is still listed, under an empty name, which leaves just ":1" at
    // the front.
    EXPECT_EQ(prop(e, "attachedProjectExtCount"), ":1,xvp:2,xvs:1") << "the empty extension sorts first";
    Foundation::getAnalyticsRecorder().clearEvents();
}

TEST(ProjectContentAnalytics, CylinderEndpointTest)
{
    EXPECT_TRUE(Data::isCylinderEndpoint(std::make_shared<Engine::XVCylinderEndpoint>()));
    EXPECT_FALSE(Data::isCylinderEndpoint(std::make_shared<Engine::XVEndpoint>()));
    // Null answers false, so an end that was not set can be asked about without a check.
    EXPECT_FALSE(Data::isCylinderEndpoint(nullptr));
}

} // namespace
