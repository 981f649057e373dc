/*
 * Fills view objects, lets the view-state writers turn them into schema elements, then formats and
 * reparses the result so that the checks look at real XML. The 3D cases cover child order, the
 * view transform applied to camera, limit box and clip nodes, and the optional children that
 * vanish when their source is empty. The plan-view case covers the direction and the shorter id
 * form. A schema element is used for one write only; a second write starts from a new one.
 */
#include "project/ViewStateWriters.h"

#include "project/schema/CxvpNavigatorElements.h"
#include "project/schema/CxvpSceneElements.h"
#include "project/schema/CxvpViewStateElements.h"
#include "xml/XmlTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>

using namespace Velmora::Oravex;
using xmltest::Attributes;

namespace {

// Formats the element and holds the parsed document. Pointers from root() and below belong to that
// document, so this object has to outlive them.
struct Written {
    explicit Written(CxmlElement* element) : parsed(xmltest::formatRoot(element)) {}
    const tinyxml2::XMLElement* root() const { return parsed.root(); }
    xmltest::Parsed parsed;
};

// Lists direct children in document order, so comparing the result checks presence and order in
// one step. The element must not be null.
std::vector<std::string> childNames(const tinyxml2::XMLElement* e)
{
    std::vector<std::string> names;
    for (const tinyxml2::XMLElement* c = e->FirstChildElement(); c != nullptr; c = c->NextSiblingElement())
        names.emplace_back(c->Name());
    return names;
}

// A filter of another kind than a clip node.
class OtherFilter : public Engine::EngineSpatialFilter {
public:
    std::unique_ptr<Engine::EngineSpatialFilter> copy() const override { return std::make_unique<OtherFilter>(); }
};

// The rotation keeps its default value, and the clip-node test relies on that being a pure shift:
// a minimum x of 0 becomes 10.
Foundation::XVTransform translation(double x, double y, double z)
{
    return Foundation::XVTransform(Foundation::XVRotationMatrix(), {x, y, z});
}

// Passed to the writer as the id whose visibility entry goes to DefaultRegionStatus instead of
// Regions.
const wchar_t kUnassigned[] = L"{00000000-0000-0000-0000-000000000000}";

TEST(ViewStateWriter, FullViewWritesItsChildrenInOrderWithTheViewTransformApplied)
{
    Engine::ViewState3D view;
    view.id = L"v1";
    view.title = L"Front";
    view.fieldOfView = 0.5;
    view.parallelProjection = 1;
    view.colorMode = 3;
    view.eye = {0, 0, 0};
    view.center = {1, 0, 0};
    view.up = {0, 0, 1};
    // 90 degrees about z, then shifted by (1, 2, 3): the up vector turns but is not shifted.
    Foundation::XVRotationMatrix turn = Foundation::XVRotationMatrix::fromEulerAngles({0, 0, std::numbers::pi / 2});
    view.viewTransform = Foundation::XVTransform(turn, {1, 2, 3});
    // The turn maps x onto y, so this becomes (0, 1, 0). Had the shift been applied as well, the
    // result would be (1, 3, 3), which the checks below would catch.
    view.up = {1, 0, 0};
    // The corners go through turn and shift: (0.5, 0, 0) becomes (1, 2.5, 3) and (0, 0, 2) becomes
    // (1, 2, 5).
    view.limitBoxCorners = {{0.5f, 0, 0}, {0, 0, 2}};
    view.clipFilters = std::make_shared<Engine::EngineMultiSpatialFilter>(4);
    view.clipFilters->add(std::make_unique<Engine::PointClipNode>(Foundation::XVBox({0, 0, 0}, {1, 1, 1}), true));
    view.clipFilters->add(std::make_unique<OtherFilter>());
    // The unassigned id sits between two layers to show that it is taken out without disturbing
    // their order. The 7 shows that a non-zero value other than 1 is still written as 1.
    view.regionVisibility = {{L"layer-a", 1}, {kUnassigned, 0}, {L"layer-b", 7}};
    view.scanVisibility = {{L"scan-1", 1}, {L"scan-2", 0}};
    Foundation::XVUUID annotation;
    view.visibleAnnotationIds = {annotation};
    view.gradientColor1 = {0.25f, 0.5f, 1.0f, 1.0f};
    view.gradientColor2 = {0, 0, 0, 0.5f};

    auto* element = new CxvpViewState();
    Data::writeViewState3D(view, element, kUnassigned);
    const Written written(element);
    const tinyxml2::XMLElement* v = written.root();
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(childNames(v),
              (std::vector<std::string>{"Camera", "LimitBox", "ClippingBoundaries", "Regions", "DefaultRegionStatus",
                                        "ScanLocations", "VisibleAnnotations", "BackgroundColor"}));
    EXPECT_STREQ(v->Attribute("ID"), "v1");
    EXPECT_STREQ(v->Attribute("ParallelMode"), "1");
    EXPECT_STREQ(v->Attribute("ColorMode"), "3");

    const tinyxml2::XMLElement* camera = v->FirstChildElement("Camera");
    // The eye starts at the origin, so it lands exactly on the shift and can be compared as text.
    // The points below pass through the cosine of a rounded quarter turn and need a tolerance.
    EXPECT_EQ(xmltest::attributesOf(camera->FirstChildElement("Eye")),
              (Attributes{{"X", "1"}, {"Y", "2"}, {"Z", "3"}}));
    // The center (1, 0, 0) turns to (0, 1, 0) and is then shifted to (1, 3, 3).
    EXPECT_NEAR(camera->FirstChildElement("Center")->DoubleAttribute("X"), 1.0, 1e-12);
    EXPECT_NEAR(camera->FirstChildElement("Center")->DoubleAttribute("Y"), 3.0, 1e-12);
    const tinyxml2::XMLElement* up = camera->FirstChildElement("Up");
    EXPECT_NEAR(up->DoubleAttribute("X"), 0.0, 1e-12);
    EXPECT_NEAR(up->DoubleAttribute("Y"), 1.0, 1e-12);
    EXPECT_NEAR(up->DoubleAttribute("Z"), 0.0, 1e-12);

    const tinyxml2::XMLElement* box = v->FirstChildElement("LimitBox");
    const tinyxml2::XMLElement* corner = box->FirstChildElement("Vertex");
    ASSERT_NE(corner, nullptr);
    EXPECT_NEAR(corner->DoubleAttribute("x"), 1.0, 1e-12);
    EXPECT_NEAR(corner->DoubleAttribute("y"), 2.5, 1e-12);
    EXPECT_NEAR(corner->NextSiblingElement("Vertex")->DoubleAttribute("z"), 5.0, 1e-12);

    const tinyxml2::XMLElement* regions = v->FirstChildElement("Regions");
    EXPECT_EQ(xmltest::attributesOf(regions), (Attributes{{"Isolated", "0"}}));
    std::vector<Attributes> statuses;
    for (auto* s = regions->FirstChildElement("Status"); s != nullptr; s = s->NextSiblingElement("Status"))
        statuses.push_back(xmltest::attributesOf(s));
    EXPECT_EQ(statuses,
              (std::vector<Attributes>{{{"ID", "layer-a"}, {"Visible", "1"}}, {{"ID", "layer-b"}, {"Visible", "1"}}}));
    EXPECT_EQ(xmltest::attributesOf(v->FirstChildElement("DefaultRegionStatus")->FirstChildElement("Status")),
              (Attributes{{"ID", "{00000000-0000-0000-0000-000000000000}"}, {"Visible", "0"}}));
    EXPECT_STREQ(v->FirstChildElement("ScanLocations")->LastChildElement("Status")->Attribute("Visible"), "0");

    // The 3D view uses the legacy id form of 38 characters, two more than the plan view's 36.
    const std::string guid = v->FirstChildElement("VisibleAnnotations")->FirstChildElement("GUID")->Attribute("Value");
    EXPECT_EQ(guid, annotation.toLegacyString().getString());
    EXPECT_EQ(guid.size(), 38u);

    const tinyxml2::XMLElement* gradient = v->FirstChildElement("BackgroundColor")->FirstChildElement("SimpleGradient");
    // The first ColorRGBA comes from gradientColor1 and the last from gradientColor2. The chosen
    // fractions are exact in binary, so float values print without rounding digits.
    EXPECT_EQ(xmltest::attributesOf(gradient->FirstChildElement("ColorRGBA")),
              (Attributes{{"r", "0.25"}, {"g", "0.5"}, {"b", "1"}, {"a", "1"}}));
    EXPECT_STREQ(gradient->LastChildElement("ColorRGBA")->Attribute("a"), "0.5");
}

TEST(ViewStateWriter, ClipNodesAreWrittenFromShiftedCopiesAndOtherFiltersSkipped)
{
    // The first two fields choose the input: whether the view has a filter set, and whether that
    // set holds a clip node. The last two give the expected output: whether ClippingBoundaries
    // appears, and how many ClipNode children it has.
    struct Case {
        bool withSet;
        bool withClipNode;
        bool clipping;
        int clipNodes;
    };
    // A missing set leaves ClippingBoundaries out, but a set holding only the other filter still
    // writes it, with no ClipNode inside.
    const Case cases[] = {{false, false, false, 0}, {true, false, true, 0}, {true, true, true, 1}};
    for (const Case& c : cases) {
        Engine::ViewState3D view;
        view.viewTransform = translation(10, 0, 0);
        Engine::PointClipNode* own = nullptr;
        if (c.withSet) {
            view.clipFilters = std::make_shared<Engine::EngineMultiSpatialFilter>(2);
            view.clipFilters->add(std::make_unique<OtherFilter>());
            if (c.withClipNode) {
                auto node = std::make_unique<Engine::PointClipNode>(Foundation::XVBox({0, 0, 0}, {1, 1, 1}), true);
                // The raw pointer is taken before the move, since the set owns the node
                // afterwards. It stays usable because the view lives until the end of the
                // iteration.
                own = node.get();
                view.clipFilters->add(std::move(node));
            }
        }
        auto* element = new CxvpViewState();
        Data::writeViewState3D(view, element, kUnassigned);
        const Written written(element);
        const tinyxml2::XMLElement* clipping = written.root()->FirstChildElement("ClippingBoundaries");
        // Comparing the two booleans fails on a missing element as well as on an unexpected one;
        // the rest applies only when the element exists.
        ASSERT_EQ(clipping != nullptr, c.clipping);
        if (clipping == nullptr)
            continue;
        EXPECT_STREQ(clipping->FirstChildElement("OperationFlag")->Attribute("Value"), "2");
        const tinyxml2::XMLElement* filters = clipping->FirstChildElement("AllSpatialFilters");
        ASSERT_NE(filters, nullptr);
        int count = 0;
        for (auto* n = filters->FirstChildElement("ClipNode"); n != nullptr; n = n->NextSiblingElement("ClipNode"))
            ++count;
        EXPECT_EQ(count, c.clipNodes);
        if (own != nullptr) {
            const tinyxml2::XMLElement* node = filters->FirstChildElement("ClipNode");
            // The shifted copy keeps the id of its source. Only the copy moves, so writing the
            // same view again would not add the shift a second time.
            EXPECT_EQ(std::string(node->Attribute("guid")), own->getId().getString());
            EXPECT_STREQ(node->Attribute("MinX"), "10");
            EXPECT_EQ(own->getVolume().getMin().x, 0.0) << "the view's own clip node is not moved";
        }
    }
}

TEST(ViewStateWriter, EmptyViewStillWritesRegionsScanLocationsAndBackground)
{
    // With nothing filled in, there is no clip filter set, no entry for the unassigned id and no
    // annotation, so ClippingBoundaries, DefaultRegionStatus and VisibleAnnotations are absent.
    Engine::ViewState3D view;
    auto* element = new CxvpViewState();
    Data::writeViewState3D(view, element, kUnassigned);
    const Written written(element);
    EXPECT_EQ(childNames(written.root()),
              (std::vector<std::string>{"Camera", "LimitBox", "Regions", "ScanLocations", "BackgroundColor"}));
}

TEST(ViewStateWriter, PlanViewWritesOrdinaryIdsAndItsDirection)
{
    Engine::ViewState25D view;
    view.id = L"p";
    view.title = L"Plan";
    view.scanId = Foundation::XVUUID();
    view.direction = {0, 0, -1};
    view.fieldOfView = 1.25;
    view.colorMode = 2;
    const Foundation::XVUUID annotation;
    auto* element = new CxvpViewState25D();
    Data::writeViewState25D(view, element);
    {
        // First pass without annotations: the VisibleAnnotations element is left out rather than
        // written empty.
        const Written written(element);
        EXPECT_EQ(written.root()->FirstChildElement("VisibleAnnotations"), nullptr);
        EXPECT_EQ(std::string(written.root()->Attribute("ScanID")), view.scanId.getString());
        EXPECT_STREQ(written.root()->Attribute("DirectionZ"), "-1");
        EXPECT_STREQ(written.root()->Attribute("FOV"), "1.25");
    }
    view.visibleAnnotationIds = {annotation};
    // The same view is written again with one annotation, into a new element so that nothing from
    // the first pass can show up.
    element = new CxvpViewState25D();
    Data::writeViewState25D(view, element);
    const Written written(element);
    const std::string guid =
        written.root()->FirstChildElement("VisibleAnnotations")->FirstChildElement("GUID")->Attribute("Value");
    EXPECT_EQ(guid, annotation.getString());
    EXPECT_EQ(guid.size(), 36u);
}

} // namespace
