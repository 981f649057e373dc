/*
 * Builds scene, display, unit and asset elements in memory, writes them as XML and checks the text
 * after parsing it again. A test either fills a CxvpDocument through its root and passes it to
 * formatDocument, or wraps a single element in Written, whose first() gives the parsed element or
 * null when nothing was written. Two questions run through the tests: which attributes appear with
 * which values, and whether an element that holds nothing of its own is left out. Children are
 * attached by create and add methods, or by adoptIntoSlot and adoptIntoList with the parent's own
 * member as the target.
 */
#include "project/schema/CxvpDocument.h"
#include "xml/XmlTestSupport.h"

#include <gtest/gtest.h>

namespace {

using xmltest::Attributes;
using xmltest::Parsed;
using xmltest::Written;

// The input is row-major, so mRC comes from index 4 * (R - 1) + (C - 1), while the attributes are
// written column by column: m11, m21, m31, m41, then m12. The comparison covers names, values and
// order together, so a change in either the mapping or the writing order shows up here.
TEST(CxvpGlobalTransformation, SixteenAttributesInColumnOrderFromTheRowMajorMatrix)
{
    // The identity is its own transpose, so this half pins names, order and number format but
    // cannot tell rows from columns. The numbered matrix below does that.
    const double identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    auto* unit = new CxvpGlobalTransformation();
    unit->setFromRowMajor(identity);
    EXPECT_EQ(xmltest::attributesOf(Written(unit).first()), (Attributes{{"m11", "1"},
                                                                        {"m21", "0"},
                                                                        {"m31", "0"},
                                                                        {"m41", "0"},
                                                                        {"m12", "0"},
                                                                        {"m22", "1"},
                                                                        {"m32", "0"},
                                                                        {"m42", "0"},
                                                                        {"m13", "0"},
                                                                        {"m23", "0"},
                                                                        {"m33", "1"},
                                                                        {"m43", "0"},
                                                                        {"m14", "0"},
                                                                        {"m24", "0"},
                                                                        {"m34", "0"},
                                                                        {"m44", "1"}}));

    // Sixteen different values make each position traceable. The 5 at index 4 is row 2, column 1,
    // so it must come out as m21, the second attribute; the 2 at index 1 must come out as m12, the
    // fifth.
    const double numbered[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    auto* matrix = new CxvpGlobalTransformation();
    matrix->setFromRowMajor(numbered);
    EXPECT_EQ(xmltest::attributesOf(Written(matrix).first()), (Attributes{{"m11", "1"},
                                                                          {"m21", "5"},
                                                                          {"m31", "9"},
                                                                          {"m41", "13"},
                                                                          {"m12", "2"},
                                                                          {"m22", "6"},
                                                                          {"m32", "10"},
                                                                          {"m42", "14"},
                                                                          {"m13", "3"},
                                                                          {"m23", "7"},
                                                                          {"m33", "11"},
                                                                          {"m43", "15"},
                                                                          {"m14", "4"},
                                                                          {"m24", "8"},
                                                                          {"m34", "12"},
                                                                          {"m44", "16"}}));
}

// Four children are attached to the root, two with their inner element and two without. The bare
// ones must vanish from the XML, while an origin that is present counts as content even when all
// its coordinates are zero.
TEST(CxvpGeoReference, WrittenExactlyWhenItHoldsItsOrigin)
{
    CxvpDocument document;
    CxvpVelmora* root = document.createRoot();
    root->createGeoReference();
    // Just x is set, so the expected Y and Z of 0 show that an origin writes all three coordinates
    // once it exists.
    root->createLastActiveGeoReference()->createOrigin()->x = 1000;
    // This origin stays at 0, 0, 0 and must still keep GridOrigin in the output. Presence of the
    // child decides, not its values.
    root->createGridOrigin()->createOrigin();
    root->createCoordLabel();
    const Parsed parsed(xmltest::formatDocument(document));
    // Stops here on malformed XML, because the lines below dereference the parsed root.
    ASSERT_EQ(parsed.error, tinyxml2::XML_SUCCESS);
    EXPECT_EQ(parsed.root()->FirstChildElement("GeoReference"), nullptr);
    EXPECT_EQ(parsed.root()->FirstChildElement("CoordLabel"), nullptr);
    EXPECT_EQ(
        xmltest::attributesOf(parsed.root()->FirstChildElement("LastActiveGeoReference")->FirstChildElement("Origin")),
        (Attributes{{"X", "1000"}, {"Y", "0"}, {"Z", "0"}}));
    EXPECT_EQ(xmltest::attributesOf(parsed.root()->FirstChildElement("GridOrigin")->FirstChildElement("Origin")),
              (Attributes{{"X", "0"}, {"Y", "0"}, {"Z", "0"}}));
}

// Attaches the settings without touching their values, apart from one alpha, so the expected
// attributes are the defaults that the elements start with. Containers such as Nodes and
// LimitBoxes have no attributes of their own but must still appear as elements.
TEST(CxvpSceneSettings, EveryAlwaysWrittenSettingComesWithItsDefaultsFromTheRootCreators)
{
    CxvpDocument document;
    CxvpVelmora* root = document.createRoot();
    root->createUnitType();
    root->createUnitPrecision();
    root->createAutoUnitAdapt();
    root->adoptIntoSlot(root->globalTransformation, new CxvpGlobalTransformation());
    root->createCoordinateSystem();
    root->createShowAnnotations();
    root->createShowMirrorBall();
    root->createColorDisplayMode();
    root->createPreviewImage();
    root->createVoxelLayerCache()->addVoxelLayerCacheItem();
    // The slot argument reads root->coordLabel, which createCoordLabel has to set first. Since
    // C++17 the object expression before the arrow is evaluated before the arguments, so this
    // order holds in one statement. The label is needed because a CoordLabel without one is not
    // written.
    root->createCoordLabel()->adoptIntoSlot(root->coordLabel->label, new CxvpLabel());
    CxvpSimpleGradient* gradient = root->createBackgroundColor()->createSimpleGradient();
    gradient->addColorRGBA();
    // An alpha of 1 on the second colour tells the two siblings apart, so the check below also
    // proves that they keep the order in which they were added.
    gradient->addColorRGBA()->a = 1;
    // Same evaluation order as with the label: root->nodes is set by createVoxelTreeNodes before
    // the list argument is read.
    root->createVoxelTreeNodes()->adoptIntoList(root->nodes->voxelTreeRunTimes, new CxvpVoxelTreeRunTime());
    root->createPointCloudSegmentList();
    root->createLimitBoxes();
    root->createActiveColorRamp();

    const Parsed parsed(xmltest::formatDocument(document));
    ASSERT_EQ(parsed.error, tinyxml2::XML_SUCCESS);
    const tinyxml2::XMLElement* r = parsed.root();
    struct Expected {
        const char* tag;
        Attributes attributes;
    };
    // Holds the direct children of the root whose whole attribute list is compared. Elements with
    // nested content to inspect, and the sixteen-value matrix, are checked separately after the
    // loop. An empty list means that the element must exist and carry no attributes.
    const Expected expected[] = {
        {"UnitType", {{"Value", "1"}, {"IsSurveyMode", "0"}}},
        {"UnitPrecision", {{"Value", "3"}}},
        {"AutoUnitAdapt", {{"Value", "0"}}},
        {"CoordinateSystem", {{"Value", ""}}},
        {"ShowAnnotations", {{"ShowMeasurements", "1"}, {"ShowNotes", "1"}, {"ShowTags", "1"}}},
        {"ShowMirrorBall", {{"Value", "0"}}},
        {"ColorDisplayMode", {{"Value", "0"}}},
        {"PreviewImage", {{"ImageSize", "0"}}},
        {"Nodes", {}},
        {"PointCloudSegmentList", {}},
        {"LimitBoxes", {}},
        {"ActiveColorRamp", {}},
    };
    for (const Expected& e : expected) {
        // A failed lookup ends the test before the null element is read, and the streamed tag
        // names the entry that failed.
        ASSERT_NE(r->FirstChildElement(e.tag), nullptr) << e.tag;
        EXPECT_EQ(xmltest::attributesOf(r->FirstChildElement(e.tag)), e.attributes) << e.tag;
    }
    // Counts the attributes without looking at their values: a matrix that was never filled must
    // still write all sixteen.
    EXPECT_EQ(xmltest::attributesOf(r->FirstChildElement("GlobalTransformation")).size(), 16u);
    EXPECT_EQ(xmltest::attributesOf(r->FirstChildElement("VoxelLayerCache")->FirstChildElement()),
              (Attributes{{"uuid", ""}, {"crc", ""}, {"pointCloudUUID", ""}}));
    EXPECT_EQ(xmltest::attributesOf(r->FirstChildElement("CoordLabel")->FirstChildElement("Label")),
              (Attributes{{"X", ""}, {"Y", ""}, {"Z", ""}}));
    EXPECT_EQ(xmltest::attributesOf(r->FirstChildElement("Nodes")->FirstChildElement("VoxelTreeRunTime")),
              (Attributes{{"Id", ""}}));
    // Walks down to the first colour; its sibling is reached from it further down.
    const tinyxml2::XMLElement* colour =
        r->FirstChildElement("BackgroundColor")->FirstChildElement("SimpleGradient")->FirstChildElement("ColorRGBA");
    EXPECT_EQ(xmltest::attributesOf(colour), (Attributes{{"r", "0"}, {"g", "0"}, {"b", "0"}, {"a", "0"}}));
    EXPECT_EQ(xmltest::attributesOf(colour->NextSiblingElement("ColorRGBA")),
              (Attributes{{"r", "0"}, {"g", "0"}, {"b", "0"}, {"a", "1"}}));
}

// A background depends on its gradient for being written. The gradient itself needs no colours: an
// empty SimpleGradient is enough to bring the background into the XML.
TEST(CxvpBackgroundColor, WithoutAGradientItIsNotWritten)
{
    EXPECT_EQ(Written(new CxvpBackgroundColor()).first(), nullptr);
    auto* background = new CxvpBackgroundColor();
    background->createSimpleGradient();
    const Written written(background);
    ASSERT_NE(written.first(), nullptr);
    EXPECT_NE(written.first()->FirstChildElement("SimpleGradient"), nullptr);
}

// Emptiness passes upwards: a translation at its defaults is empty, so is a transform that holds
// just that, and so is a landing plane that holds just that transform. The bounding box gets the
// same kind of transform but stays, since it writes its sizes regardless.
TEST(CxvpAssets, IdentityLandingPlaneVanishesWhileTheBoxKeepsItsSizes)
{
    auto* assets = new CxvpProjectAssets();
    CxvpAssetInfo* asset = assets->addAssetInfo();
    asset->assetId = L"id-1";
    asset->assetName = L"Scan A";
    CxvpAssetBoundingBox* box = asset->createAssetBoundingBox();
    box->sizeX = 10, box->sizeY = 20, box->sizeZ = 5;
    // Leaves the translation at its defaults, so the transform must not show up as a child of the
    // written box.
    box->createTransform()->createTranslation();
    auto* landing = asset->adoptIntoSlot(asset->landingPlane, new CxvpAssetLandingPlane());
    landing->adoptIntoSlot(landing->transform, new CxvpTransform())->createTranslation();
    // No points are added, yet the container is expected in the output, unlike the landing plane.
    asset->createAssetAttachmentPoints();

    const Written written(assets);
    const tinyxml2::XMLElement* info = written.first()->FirstChildElement("AssetInfo");
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(xmltest::attributesOf(info), (Attributes{{"AssetId", "id-1"}, {"AssetName", "Scan A"}}));
    EXPECT_EQ(info->FirstChildElement("AssetLandingPlane"), nullptr);
    const tinyxml2::XMLElement* writtenBox = info->FirstChildElement("AssetBoundingBox");
    EXPECT_EQ(xmltest::attributesOf(writtenBox), (Attributes{{"sizeX", "10"}, {"sizeY", "20"}, {"sizeZ", "5"}}));
    EXPECT_EQ(writtenBox->FirstChildElement(), nullptr);
    EXPECT_NE(info->FirstChildElement("AssetAttachmentPoints"), nullptr);
}

// A plain CxvpTranslation at zero is dropped, but an attachment point at zero is a real position.
// Points therefore have to write x, y and z in full although they share the tag T and are handled
// here through the translation type.
TEST(CxvpAssets, EveryAttachmentPointIsWrittenAlsoOneAtTheOrigin)
{
    auto* points = new CxvpAssetAttachmentPoints();
    points->addTranslation()->x = 1;
    // The middle point is the critical one: if it were treated as an ordinary translation, two
    // elements would be found instead of three.
    CxvpTranslation* origin = points->addTranslation(); // seen through the plain translation type
    origin->x = origin->y = origin->z = 0;
    points->addTranslation()->z = 3;
    ASSERT_EQ(points->points.size(), 3u);

    const Written written(points);
    std::vector<Attributes> found;
    // Collects the children in document order without filtering by name, so an unexpected element
    // would fail the tag check rather than go unnoticed.
    for (const tinyxml2::XMLElement* t = written.first()->FirstChildElement(); t != nullptr;
         t = t->NextSiblingElement()) {
        EXPECT_STREQ(t->Name(), "T");
        found.push_back(xmltest::attributesOf(t));
    }
    EXPECT_EQ(found, (std::vector<Attributes>{{{"x", "1"}, {"y", "0"}, {"z", "0"}},
                                              {{"x", "0"}, {"y", "0"}, {"z", "0"}},
                                              {{"x", "0"}, {"y", "0"}, {"z", "3"}}}));
}

} // namespace
