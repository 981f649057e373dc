// One row per element class: a default-constructed element writes exactly the attributes the
// format marks "always", with their defaults, in order, and vanishes when the format says a
// default element is empty. Each table row's presence rule is then exercised on its own.

#include "project/schema/CxvpDocument.h"
#include "xml/XmlTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <type_traits>

namespace {

using xmltest::Attributes;
using xmltest::Written;

// Gives the text expected for a real attribute, with up to 15 significant digits and no trailing
// zeros, so 0.5 becomes "0.5" and 45.0 becomes "45". The writer has to agree with this format,
// since the results are compared as strings. The longest output of this format is far below 64
// characters.
std::string printed(double v)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.15g", v);
    return buffer;
}

// Casts each wide character to a char, which is correct for ASCII text. An attribute name or
// default text outside ASCII would be mangled and the comparisons would stop being meaningful. The
// text must be non-null and end with a zero.
std::string narrow(const wchar_t* text)
{
    std::string out;
    for (const wchar_t* p = text; *p != 0; ++p)
        out.push_back(static_cast<char>(*p));
    return out;
}

// Sets one row's member away from its default and returns the text it must be written as.
template <class E>
std::string moveAwayFromDefault(E& element, const CxvpAttributeSpec<E>& row)
{
    // The row stores its member as a variant of member pointers, so the visit picks the branch for
    // the actual type at run time while each branch is compiled for one type. Every branch must
    // change the value for certain, or the attribute might rightly be left out and the caller's
    // check would fail.
    return std::visit(
        [&](auto member) -> std::string {
            auto& value = element.*member;
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<T, std::wstring>) {
                // The suffix makes the value differ from any default, including an empty one, and
                // contains three characters that need care in an XML attribute. The expected text
                // has them unescaped because it is compared after parsing.
                value = std::wstring(row.info.defaultText) + L"v&<\"";
                return narrow(row.info.defaultText) + "v&<\"";
            } else if constexpr (std::is_same_v<T, double>) {
                // A half is exact in binary and gives a fraction to print: a default of 0 becomes
                // 0.5, and one of 45 becomes 45.5.
                value = row.info.defaultReal + 0.5;
                return printed(value);
            } else if constexpr (std::is_same_v<T, bool>) {
                // A bool has just one other value, so the default is inverted: default 0 gives
                // true and "1", any other default gives false and "0".
                value = row.info.defaultInteger == 0;
                return value ? "1" : "0";
            } else {
                // Handles the remaining member types as integers; a default of 1 becomes 8. A new
                // member type that is not an integer needs its own branch above, because this one
                // casts the sum and prints it with to_string.
                value = static_cast<T>(row.info.defaultInteger + 7);
                return std::to_string(value);
            }
        },
        row.member);
}

// Runs once per row and compares that element against the whole table, so a table of 3 rows gives
// 3 elements and 9 attribute checks. This catches a row that is written wrongly and also one that
// wrongly appears because another was changed.
template <class E>
void checkRowsOfTable(CxvpAttributeTable<E> table)
{
    for (std::size_t moved = 0; moved < table.size(); ++moved) {
        // A fresh element for each round keeps the other rows at their defaults; reusing one would
        // let earlier changes pile up.
        auto* element = new E();
        const std::string expected = moveAwayFromDefault(*element, table[moved]);
        const Written written(element);
        const tinyxml2::XMLElement* e = written.first();
        // Must hold even for classes that are empty by default: one changed attribute is enough to
        // make a translation, for example, appear. A failed assertion returns from this helper
        // only, so the calling test goes on with its next class.
        ASSERT_NE(e, nullptr) << narrow(table[moved].info.name);
        for (std::size_t i = 0; i < table.size(); ++i) {
            // Yields null when the attribute was not written, which keeps an absent attribute
            // apart from one written as an empty string.
            const char* value = e->Attribute(narrow(table[i].info.name).c_str());
            if (i == moved) {
                ASSERT_NE(value, nullptr) << narrow(table[i].info.name);
                EXPECT_EQ(value, expected);
            } else {
                // Compares two booleans, so it fails both when an "always" row is absent and when
                // any other row is written at its default.
                EXPECT_EQ(value != nullptr, table[i].info.presence == CxvpPresence::Always)
                    << narrow(table[i].info.name);
            }
        }
    }
}

// Every row on its own: moved away from its default it is written with its value; the other
// rows, still at their defaults, are written exactly when they are "always".
template <class E>
void checkEachRowsPresenceRule()
{
    // Classes without a static attributeTable are skipped at compile time, which lets one
    // ClassCase type serve elements with and without rows. The check then passes without testing
    // anything for them.
    if constexpr (requires { E::attributeTable(); })
        checkRowsOfTable<E>(E::attributeTable());
}

// Describes one element class with its C++ type hidden behind two functions, so that different
// classes fit in one vector and are walked by the same loop.
struct ClassCase {
    const char* tag;
    Attributes defaults; // what a default element writes, in order; empty with emptyByDefault
    bool emptyByDefault;
    // Returns a newly allocated element on each call, so no state is carried from one test to the
    // next.
    std::function<CxvpElement*()> make;
    std::function<void()> checkRows;
};

// Turns the type argument into the two functions of a ClassCase. The lambdas capture nothing, as
// the type is all they need. No element is created until one of them is called.
template <class E>
ClassCase row(const char* tag, Attributes defaults, bool emptyByDefault = false)
{
    return {tag, std::move(defaults), emptyByDefault, [] { return new E(); }, [] { checkEachRowsPresenceRule<E>(); }};
}

// Shared default lists. With emptyByDefault false, kNone means an element that is written with no
// attributes; with true it means that nothing is written at all.
const Attributes kNone;
const Attributes kIdTitle{{"ID", ""}, {"Title", ""}};
const Attributes kUpperZero{{"X", "0"}, {"Y", "0"}, {"Z", "0"}};
const Attributes kLowerZero{{"x", "0"}, {"y", "0"}, {"z", "0"}};

// Builds the full list anew for each test that walks it. A class is covered by both table tests
// through its one row here, so a new element class needs a row to be checked. The tag is not a
// unique key: CxvpTranslation and CxvpAttachmentPoint both use T, the first vanishing by default
// and the second writing three zeros. A changed default in the schema has to be matched here,
// because these texts are spelled out and not read from the tables.
std::vector<ClassCase> allClasses()
{
    return {
        // root and metadata
        row<CxvpVelmora>("Velmora", {{"Version", "1.0"}}),
        row<CxvpProjectId>("ProjectId", kNone, true),
        row<CxvpProjectMetaData>("ProjectMetaData", {{"MajorVersion", "1"},
                                                     {"MinorVersion", "0"},
                                                     {"PatchVersion", "0"},
                                                     {"OldestCompatibleReaderMajorVersion", "1"},
                                                     {"OldestCompatibleReaderMinorVersion", "0"},
                                                     {"OldestCompatibleReaderPatchVersion", "0"}}),
        row<CxvpSaveInformation>(
            "SaveInformation",
            {{"Application", ""}, {"ApplicationVersion", ""}, {"Timestamp", ""}, {"UserId", ""}, {"Count", "0"}}),
        // transforms and vectors
        row<CxvpTransform>("tform", kNone, true),
        row<CxvpTranslation>("T", kNone, true),
        row<CxvpRotation>("R", kNone, true),
        row<CxvpScaling>("S", kNone, true),
        row<CxvpBoundingBox>("bounds", kNone, true),
        row<CxvpOrientedBoundingBox>("OrientedBoundingBox", kNone, true),
        row<CxvpOrigin>("Origin", kUpperZero),
        row<CxvpEye>("Eye", kUpperZero),
        row<CxvpCenter>("Center", kUpperZero),
        row<CxvpUp>("Up", kUpperZero),
        row<CxvpVertex>("Vertex", kLowerZero),
        row<CxvpNormal>("Normal", kLowerZero),
        // view states and cameras
        row<CxvpViewStates>("ViewStates", kNone),
        row<CxvpViewStates25D>("ViewStates25D", kNone),
        row<CxvpViewState>("ViewState", kIdTitle),
        row<CxvpViewState25D>("ViewState25D", {{"ID", ""},
                                               {"Title", ""},
                                               {"ScanID", ""},
                                               {"DirectionX", "0"},
                                               {"DirectionY", "1"},
                                               {"DirectionZ", "0"},
                                               {"FOV", "1.5707963268"}}),
        row<CxvpCamera>("Camera", kNone, true),
        row<CxvpOrbitCamCamera>("OrbitCamCamera", kNone, true),
        row<CxvpOrbitCamHomeCamera>("OrbitCamHomeCamera", kNone, true),
        row<CxvpProjectionType>("ProjectionType", {{"Value", "1"}}),
        row<CxvpLeftFOV>("leftFOV", {{"Value", "45"}}),
        row<CxvpRightFOV>("rightFOV", {{"Value", "45"}}),
        row<CxvpBottomFOV>("bottomFOV", {{"Value", "45"}}),
        row<CxvpTopFOV>("topFOV", {{"Value", "45"}}),
        row<CxvpOrthoWidth>("orthoWidth", {{"Value", "1024"}}),
        row<CxvpOrthoHeight>("orthoHeight", {{"Value", "1024"}}),
        row<CxvpActiveViewport>("ActiveViewport", kNone, true),
        row<CxvpLimitBox>("LimitBox", {{"Visible", "0"}, {"NodeName", ""}, {"FirstTime", "0"}}),
        row<CxvpClippingBoundaries>("ClippingBoundaries", kNone, true),
        row<CxvpAllSpatialFilters>("AllSpatialFilters", kNone),
        row<CxvpClipNode>("ClipNode", kNone),
        row<CxvpOperationFlag>("OperationFlag", {{"Value", "0"}}),
        // navigator, regions, visibility
        row<CxvpProjectNavigator>("ProjectNavigator", kNone),
        row<CxvpStates>("States", kNone),
        row<CxvpStateGroup>("StateGroup", kIdTitle),
        row<CxvpDefaultRegion>("DefaultRegion", kNone, true),
        row<CxvpRegions>("Regions", {{"Isolated", "0"}}),
        row<CxvpRegionGroup>("RegionGroup", {{"ID", ""}, {"Title", ""}, {"Visible", "0"}, {"IsolateVisible", "0"}}),
        row<CxvpRegion>("Region",
                        {{"ID", ""}, {"Title", ""}, {"Index", "0"}, {"Visible", "0"}, {"IsolateVisible", "0"}}),
        row<CxvpStatus>("Status", {{"ID", ""}, {"Visible", "0"}}),
        row<CxvpDefaultRegionStatus>("DefaultRegionStatus", kNone, true),
        row<CxvpScanLocations>("ScanLocations", kNone),
        row<CxvpScans>("Scans", {{"Isolated", "0"}}),
        row<CxvpScanGroup>("ScanGroup", {{"ID", ""}, {"Title", ""}, {"Visible", "0"}, {"IsolateVisible", "0"}}),
        row<CxvpScan>("Scan",
                      {{"ID", ""}, {"Title", ""}, {"VirtualScan", "0"}, {"Visible", "0"}, {"IsolateVisible", "0"}}),
        row<CxvpVisibleAnnnotations>("VisibleAnnotations", kNone),
        row<CxvpGUID>("GUID", {{"Value", ""}}),
        // scene, display and units
        row<CxvpVoxelTreeNodes>("Nodes", kNone),
        row<CxvpVoxelTreeRunTime>("VoxelTreeRunTime", {{"Id", ""}}),
        row<CxvpPointCloudSegmentList>("PointCloudSegmentList", kNone),
        row<CxvpLimitBoxes>("LimitBoxes", kNone),
        row<CxvpActiveColorRamp>("ActiveColorRamp", kNone),
        row<CxvpVoxelLayerCache>("VoxelLayerCache", kNone),
        row<CxvpVoxelLayerCacheItem>("VoxelLayerCacheItem", {{"uuid", ""}, {"crc", ""}, {"pointCloudUUID", ""}}),
        row<CxvpGeoReference>("GeoReference", kNone, true),
        row<CxvpLastActiveGeoReference>("LastActiveGeoReference", kNone, true),
        row<CxvpGridOrigin>("GridOrigin", kNone, true),
        row<CxvpCoordLabel>("CoordLabel", kNone, true),
        row<CxvpLabel>("Label", {{"X", ""}, {"Y", ""}, {"Z", ""}}),
        row<CxvpUnitType>("UnitType", {{"Value", "1"}, {"IsSurveyMode", "0"}}),
        row<CxvpUnitPrecision>("UnitPrecision", {{"Value", "3"}}),
        row<CxvpAutoUnitAdapt>("AutoUnitAdapt", {{"Value", "0"}}),
        row<CxvpPreviewImage>("PreviewImage", {{"ImageSize", "0"}}),
        row<CxvpCoordinateSystem>("CoordinateSystem", {{"Value", ""}}),
        row<CxvpShowAnnotations>("ShowAnnotations", {{"ShowMeasurements", "1"}, {"ShowNotes", "1"}, {"ShowTags", "1"}}),
        row<CxvpShowMirrorBall>("ShowMirrorBall", {{"Value", "0"}}),
        row<CxvpColorDisplayMode>("ColorDisplayMode", {{"Value", "0"}}),
        row<CxvpGlobalTransformation>("GlobalTransformation", {{"m11", "0"},
                                                               {"m21", "0"},
                                                               {"m31", "0"},
                                                               {"m41", "0"},
                                                               {"m12", "0"},
                                                               {"m22", "0"},
                                                               {"m32", "0"},
                                                               {"m42", "0"},
                                                               {"m13", "0"},
                                                               {"m23", "0"},
                                                               {"m33", "0"},
                                                               {"m43", "0"},
                                                               {"m14", "0"},
                                                               {"m24", "0"},
                                                               {"m34", "0"},
                                                               {"m44", "0"}}),
        row<CxvpBackgroundColor>("BackgroundColor", kNone, true),
        row<CxvpSimpleGradient>("SimpleGradient", kNone),
        row<CxvpColorRGBA>("ColorRGBA", {{"r", "0"}, {"g", "0"}, {"b", "0"}, {"a", "0"}}),
        // assets
        row<CxvpProjectAssets>("AssetCollection", kNone),
        row<CxvpAssetInfo>("AssetInfo", {{"AssetId", ""}, {"AssetName", ""}}),
        row<CxvpAssetBoundingBox>("AssetBoundingBox", {{"sizeX", "0"}, {"sizeY", "0"}, {"sizeZ", "0"}}),
        row<CxvpAssetLandingPlane>("AssetLandingPlane", kNone, true),
        row<CxvpAssetAttachmentPoints>("AssetAttachmentPoints", kNone),
        row<CxvpAttachmentPoint>("T", kLowerZero),
    };
}

// Checks a default element from two sides: against the list written by hand above, and against the
// names its own table marks as "always". The first catches a changed table, the second a writer
// that departs from the table.
TEST(CxvpElementTables, DefaultElementWritesExactlyItsAlwaysAttributesOrNothingWhenEmpty)
{
    for (const ClassCase& c : allClasses()) {
        // Adds the tag to any failure message in this round, since the loop itself would not show
        // which class failed.
        SCOPED_TRACE(c.tag);
        CxvpElement* element = c.make();
        // Collects names with empty placeholders for values; the loop at the end compares just the
        // names, while the values are covered by c.defaults.
        Attributes fromTable;
        for (std::size_t i = 0; i < element->attributeTableSize(); ++i) {
            const CxvpAttributeInfo& info = element->attributeTableEntry(i);
            if (info.presence == CxvpPresence::Always)
                fromTable.emplace_back(narrow(info.name), "");
        }
        // Widens the tag by copying its characters one by one, which is right because the tags in
        // the list are ASCII.
        EXPECT_EQ(element->tag(), std::wstring(c.tag, c.tag + std::char_traits<char>::length(c.tag)));
        EXPECT_EQ(element->isEmpty(), c.emptyByDefault);

        // The element is not used after this point, so everything asked of it directly comes
        // first.
        const Written written(element);
        ASSERT_EQ(written.parsed->error, tinyxml2::XML_SUCCESS);
        // An empty element must leave no trace in the XML. The rest of the round is skipped
        // because there is no element to inspect.
        if (c.emptyByDefault) {
            EXPECT_EQ(written.first(), nullptr);
            continue;
        }
        ASSERT_NE(written.first(), nullptr);
        EXPECT_STREQ(written.first()->Name(), c.tag);
        const Attributes attributes = xmltest::attributesOf(written.first());
        // Order matters in this comparison, so the rows above must list their attributes in the
        // order in which they are written.
        EXPECT_EQ(attributes, c.defaults);
        // Equal sizes are required before the loop indexes both lists with the same counter.
        ASSERT_EQ(attributes.size(), fromTable.size());
        for (std::size_t i = 0; i < attributes.size(); ++i)
            EXPECT_EQ(attributes[i].first, fromTable[i].first);
    }
}

// Goes through the same class list, this time calling the typed row check stored in each case.
TEST(CxvpElementTables, EachRowIsWrittenByItsPresenceRule)
{
    for (const ClassCase& c : allClasses()) {
        SCOPED_TRACE(c.tag);
        c.checkRows();
    }
}

// Pins the range of attributeTableEntry to indexes from 0 up to, but not including,
// attributeTableSize.
TEST(CxvpElementTables, TableEntriesOutsideTheTableThrow)
{
    // With 3 rows, index 3 is the first one outside the table.
    CxvpTranslation translation;
    EXPECT_EQ(translation.attributeTableSize(), 3u);
    EXPECT_THROW(translation.attributeTableEntry(3), std::out_of_range);
    // A class with no rows has no valid index, so even 0 must throw.
    CxvpCamera camera;
    EXPECT_EQ(camera.attributeTableSize(), 0u);
    EXPECT_THROW(camera.attributeTableEntry(0), std::out_of_range);
}

} // namespace
