/*
 * Checks, mostly through two tables, what registration elements write. One table pairs a newly
 * built element with the attributes it must produce, the other with whether it is written at all.
 * A case holds a factory; the parameterised test calls it, formats the result through Written and
 * inspects the first element found. Plain tests then cover nesting, child order and the slots
 * filled by creators. The recurring distinction is between attributes written whatever their value
 * and those left out at their default.
 */
#include "project/schema/CxvpDocument.h"
#include "project/schema/CxvpRegistrationElements.h"
#include "xml/XmlTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace {

using xmltest::Attributes;
using xmltest::Parsed;
using xmltest::Written;

// Lists direct children in document order and with repeats, so one comparison catches missing,
// extra and misplaced elements.
std::vector<std::string> childTags(const tinyxml2::XMLElement* element)
{
    std::vector<std::string> tags;
    for (const auto* child = element->FirstChildElement(); child != nullptr; child = child->NextSiblingElement())
        tags.emplace_back(child->Name());
    return tags;
}

struct AttributeCase {
    // Printed on failure, because the default names of parameterised tests carry an index and say
    // nothing about the case.
    const char* what;
    // A factory instead of a finished element: the tree is built when the test runs, and
    // registering the table creates no elements.
    std::function<CxmlElement*()> make;
    Attributes expected;
};

// Each case builds one element and names the attributes that must be written, in order;
// an element that must not be written at all expects no element.
class WrittenAttributes : public ::testing::TestWithParam<AttributeCase> {};

TEST_P(WrittenAttributes, MatchTheTable)
{
    const Written written(GetParam().make());
    // A skipped element gives null, and the test stops before reading attributes from it. An empty
    // expected list therefore means written without attributes, not skipped.
    ASSERT_NE(written.first(), nullptr) << GetParam().what;
    EXPECT_EQ(written.attributes(), GetParam().expected) << GetParam().what;
}

// Default elements show which attributes are unconditional; changed ones show which appear on
// leaving the default. An attribute added to an element belongs in its default case if it is
// unconditional, and otherwise in a changed case.
INSTANTIATE_TEST_SUITE_P(
    RegistrationElements, WrittenAttributes,
    ::testing::Values(
        AttributeCase{"default project",
                      [] { return new CxvpProject(); },
                      {{"ver", "1.0.0"}, {"app", "Velmora Pylora"}, {"path", ""}, {"cache", ""}}},
        AttributeCase{"default shot writes only the always attributes",
                      [] { return new CxvpShotInfo(); },
                      {{"id", ""}, {"path", ""}, {"relativePath", ""}}},
        AttributeCase{"shot without colour or intensity, unstructured, free",
                      [] {
                          // Five attributes join those of the default shot. HasRGB and
                          // HasIntensity are absent by default and appear as 0 once cleared, while
                          // type and scaleAdjustment are written as names, not numbers. The new
                          // attributes are interleaved with the unconditional ones, so name comes
                          // before id.
                          auto* shot = new CxvpShotInfo();
                          shot->name = L"a";
                          shot->hasRGB = false;
                          shot->hasIntensity = false;
                          shot->type = CxvpShotInfo::Unstructured;
                          shot->scaleAdjustment = CxvpShotInfo::Free;
                          return shot;
                      },
                      {{"name", "a"},
                       {"id", ""},
                       {"HasRGB", "0"},
                       {"HasIntensity", "0"},
                       {"path", ""},
                       {"relativePath", ""},
                       {"type", "UNSTRUCTURED"},
                       {"scaleAdjustment", "FREE"}}},
        AttributeCase{"shot type outside the table",
                      [] {
                          // 9 has no name in the type table. It differs from the default, so the
                          // attribute is written, but with empty text instead of the number.
                          auto* shot = new CxvpShotInfo();
                          shot->type = 9;
                          return shot;
                      },
                      {{"id", ""}, {"path", ""}, {"relativePath", ""}, {"type", ""}}},
        AttributeCase{"default registration info writes isReg alone",
                      [] { return new CxvpLaserRegistrationInfo(); },
                      {{"isReg", "0"}}},
        AttributeCase{"registration info away from every default",
                      [] {
                          // Each field leaves its default, so the seven attributes missing from
                          // the default case appear after isReg. Numbers use the shortest general
                          // form: 1e-5 is written as 1e-05 and 2 without a decimal point.
                          auto* info = new CxvpLaserRegistrationInfo();
                          info->isReg = true;
                          info->level = CxvpLaserRegistrationInfo::FineAligned;
                          info->overlap = 0.5;
                          info->quality = 0.25;
                          info->orthonormality = 1e-5;
                          info->adjustmentResidual = 2;
                          info->status = CxvpLaserRegistrationInfo::Ok;
                          info->isBundleAdjusted = true;
                          return info;
                      },
                      {{"isReg", "1"},
                       {"level", "FINE_ALIGNED"},
                       {"overlap", "0.5"},
                       {"quality", "0.25"},
                       {"orthonormality", "1e-05"},
                       {"adjustmentResidual", "2"},
                       {"status", "OK"},
                       {"isBundleAdjusted", "1"}}},
        AttributeCase{
            "map writes id and name always", [] { return new CxvpElevationMap(); }, {{"id", ""}, {"name", ""}}},
        AttributeCase{"default publishing record writes success as 1",
                      [] { return new CxvpPublishInfoTarget(); },
                      {{"userId", ""},
                       {"projectFileId", ""},
                       {"parentFolderId", ""},
                       {"cloudFilePath", ""},
                       {"cloudFolderPath", ""},
                       {"lastModifiedDate", ""},
                       {"success", "1"}}},
        AttributeCase{"default attachment writes its image type",
                      [] { return new CxvpAttachment(); },
                      {{"UUID", ""},
                       {"type", "ATTACHMENT_TYPE_IMAGE"},
                       {"sourcePath", ""},
                       {"projectPath", ""},
                       {"projectRelativePath", ""}}},
        AttributeCase{"attachment type outside the table is written empty",
                      [] {
                          // As with the shot type, a value without a name gives empty text.
                          // attachment360Id is absent from the default attachment, so setting it
                          // is what makes it appear, at the end of the list.
                          auto* attachment = new CxvpAttachment();
                          attachment->type = 4;
                          attachment->attachment360Id = L"c";
                          return attachment;
                      },
                      {{"UUID", ""},
                       {"type", ""},
                       {"sourcePath", ""},
                       {"projectPath", ""},
                       {"projectRelativePath", ""},
                       {"attachment360Id", "c"}}},
        AttributeCase{"default monument",
                      [] { return new CxvpMonumentTarget(); },
                      {{"monumentId", ""}, {"markerType", "4"}, {"enabled", "1"}, {"adjustmentAvgResidual", "0"}}},
        AttributeCase{"monument that is not ground truth",
                      [] {
                          // Two flags that follow different rules: enabled is written in both
                          // states, as 1 in the default case and 0 here, while isGroundTruth is
                          // left out by default and shows up once it is false.
                          auto* monument = new CxvpMonumentTarget();
                          monument->guid = L"g";
                          monument->isGroundTruth = false;
                          monument->enabled = false;
                          return monument;
                      },
                      {{"guid", "g"},
                       {"monumentId", ""},
                       {"markerType", "4"},
                       {"enabled", "0"},
                       {"isGroundTruth", "0"},
                       {"adjustmentAvgResidual", "0"}}},
        AttributeCase{"default observation",
                      [] { return new CxvpObservationTarget(); },
                      {{"monumentId", ""}, {"shotId", ""}, {"enabled", "1"}}},
        AttributeCase{"default sphere observation",
                      [] { return new CxvpSphereObservation(); },
                      {{"radius", "0"}, {"radialresidual", "0"}}},
        AttributeCase{"matching metrics write all five zeros",
                      [] { return new CxvpMatchingMetrics(); },
                      {{"match", "0"}, {"noMatch", "0"}, {"overlap", "0"}, {"balance", "0"}, {"quality", "0"}}},
        AttributeCase{
            "match counts above the signed range stay positive",
            [] {
                // 4000000000 exceeds 2147483647, the largest signed 32-bit value. Formatting it
                // through a signed 32-bit type would give -294967296.
                auto* metrics = new CxvpMatchingMetrics();
                metrics->match = 4000000000u;
                return metrics;
            },
            {{"match", "4000000000"}, {"noMatch", "0"}, {"overlap", "0"}, {"balance", "0"}, {"quality", "0"}}},
        AttributeCase{"id pair and matching scan write zeros",
                      [] {
                          // The expected list covers the scan's own attributes, status and weight,
                          // which are written at zero. The pair's leftId sits on the child element
                          // and is not part of this comparison.
                          auto* scan = new CxvpMatchingScan();
                          scan->addIdPair()->leftId = -3;
                          return scan;
                      },
                      {{"status", "0"}, {"weight", "0"}}},
        AttributeCase{"phase 0 writes no attribute",
                      [] {
                          // The phase stays at 0 and gives no attribute, so the list is empty,
                          // while the element itself must still be there with its results map
                          // below it.
                          auto* info = new CxvpAutoRegInfo();
                          info->createMatchingResultsMap();
                          return info;
                      },
                      {}},
        AttributeCase{"range clip from 0 to 10 writes max alone",
                      [] {
                          // min stays at 0 and is left out, so a missing min stands for a range
                          // that starts at 0.
                          auto* clip = new CxvpRangeClip();
                          clip->max = 10;
                          return clip;
                      },
                      {{"max", "10"}}},
        AttributeCase{"noise level 2 is medium",
                      [] {
                          // The level is written by name. Level 0 has no such case here because it
                          // makes the whole filter vanish, as the second table shows.
                          auto* noise = new CxvpNoiseFilter();
                          noise->level = CxvpNoiseFilter::Medium;
                          return noise;
                      },
                      {{"level", "MEDIUM"}}},
        AttributeCase{"noise level outside the table is written empty",
                      [] {
                          // 4 is not 0, so the filter is kept, but it has no name and leaves the
                          // attribute empty.
                          auto* noise = new CxvpNoiseFilter();
                          noise->level = 4;
                          return noise;
                      },
                      {{"level", ""}}},
        AttributeCase{"advanced settings with the target system alone",
                      [] {
                          // One setting is enough to keep the element, and the settings still at
                          // their defaults add nothing. With none set it is skipped, as the second
                          // table shows.
                          auto* advanced = new CxvpScanImportAdvancedSettings();
                          advanced->targetCS = L"EPSG:25832";
                          return advanced;
                      },
                      {{"targetCS", "EPSG:25832"}}},
        AttributeCase{"up direction 7 is written empty; density keeps its unsigned value",
                      [] {
                          // Assigned in the opposite order to the one expected: density is written
                          // before upDirection whatever the order of assignment. 3000000000 is
                          // above the signed 32-bit range and would turn into -1294967296 if it
                          // were formatted as signed.
                          auto* advanced = new CxvpScanImportAdvancedSettings();
                          advanced->upDirection = 7;
                          advanced->density = 3000000000u;
                          return advanced;
                      },
                      {{"density", "3000000000"}, {"upDirection", ""}}},
        AttributeCase{"every up direction name",
                      [] {
                          // The enumerator is written with an underscore, as NEG_Y. originalCS
                          // follows upDirection in the output.
                          auto* advanced = new CxvpScanImportAdvancedSettings();
                          advanced->upDirection = CxvpScanImportAdvancedSettings::NegY;
                          advanced->originalCS = L"EPSG:4326";
                          return advanced;
                      },
                      {{"upDirection", "NEG_Y"}, {"originalCS", "EPSG:4326"}}},
        AttributeCase{"text settings away from their defaults",
                      [] {
                          // The separator starts with a space, which must survive: trimming it
                          // would change which characters split a line. The column is a child
                          // element, so its index does not appear in this list.
                          auto* text = new CxvpScanImportTextSettings();
                          text->unitScale = 0.001;
                          text->skipLines = 2;
                          text->separator = L" ,";
                          text->addTextImportColumn()->index = 0;
                          return text;
                      },
                      {{"unitScale", "0.001"}, {"skipLines", "2"}, {"separator", " ,"}}},
        AttributeCase{
            "text column writes its index always", [] { return new CxvpTextImportColumn(); }, {{"index", "0"}}},
        AttributeCase{"checkerboard orientation writes the non-zero components",
                      [] {
                          // Components at 0 are left out, and a negative one counts as non-zero,
                          // so two of them are written.
                          auto* orientation = new CxvpCheckerboardOrientation();
                          orientation->nz = 1;
                          orientation->upx = -1;
                          return orientation;
                      },
                      {{"nz", "1"}, {"upx", "-1"}}}));

// Elements that carry nothing are skipped with their subtree; others are written even when
// they hold nothing but their defaults.
struct EmptinessCase {
    const char* what;
    std::function<CxmlElement*()> make;
    // True when the element must appear in the output, even if it carries no attribute or child
    // there.
    bool written;
};

class Emptiness : public ::testing::TestWithParam<EmptinessCase> {};

TEST_P(Emptiness, DecidesWhetherTheElementIsWritten)
{
    // A null first element is a valid result in this table, so it is compared with the expectation
    // instead of being asserted against.
    const Written written(GetParam().make());
    EXPECT_EQ(written.first() != nullptr, GetParam().written) << GetParam().what;
}

// Several cases differ by one step, such as a child added or a value changed, and that step is
// what decides between skipped and written.
INSTANTIATE_TEST_SUITE_P(
    RegistrationElements, Emptiness,
    ::testing::Values(
        EmptinessCase{"camera with nine zeros", [] { return new CxvpCameraParameters(); }, false},
        EmptinessCase{"camera with one value",
                      [] {
                          // One non-zero value among the nine is enough, and its sign does not
                          // matter.
                          auto* camera = new CxvpCameraParameters();
                          camera->cameraEyeZ = -0.5;
                          return camera;
                      },
                      true},
        EmptinessCase{"grid transform without a transform", [] { return new CxvpToGridTransform(); }, false},
        EmptinessCase{"grid transform holding an identity",
                      [] {
                          // The adopted transform holds a zero translation and a unit scaling.
                          // Both are neutral, so the transform is empty, and the grid transform
                          // around it is empty too.
                          auto* grid = new CxvpToGridTransform();
                          grid->adoptIntoSlot(grid->transform, new CxvpTransform());
                          grid->transform->createTranslation();
                          grid->transform->createScaling();
                          return grid;
                      },
                      false},
        EmptinessCase{"grid transform holding a translation",
                      [] {
                          // Same structure as the case before, but y is 2: the translation is no
                          // longer neutral, which keeps the transform and through it the grid
                          // transform.
                          auto* grid = new CxvpToGridTransform();
                          grid->adoptIntoSlot(grid->transform, new CxvpTransform());
                          grid->transform->createTranslation()->y = 2;
                          return grid;
                      },
                      true},
        EmptinessCase{"checkerboard observation without children", [] { return new CxvpCheckerboardObservation(); },
                      false},
        EmptinessCase{"checkerboard observation with an empty orientation",
                      [] {
                          // The orientation has all its components at zero and writes nothing, so
                          // having it as a child does not keep the observation.
                          auto* board = new CxvpCheckerboardObservation();
                          board->createCheckerboardOrientation();
                          return board;
                      },
                      false},
        EmptinessCase{"checkerboard observation with an extracted observation",
                      [] {
                          // Nothing is set at any level, yet the chain is kept: a default
                          // observation writes its ids and its enabled flag unconditionally, so it
                          // is not empty, and neither are the two elements around it.
                          auto* board = new CxvpCheckerboardObservation();
                          auto* extracted = board->adoptIntoSlot(board->extracted, new CxvpExtractedTarget());
                          extracted->adoptIntoSlot(extracted->observation, new CxvpObservationTarget());
                          return board;
                      },
                      true},
        EmptinessCase{"extracted observation holding an identity rotation alone",
                      [] {
                          // A new rotation is the identity. Without an observation beside it, the
                          // extracted target has nothing to write.
                          auto* extracted = new CxvpExtractedTarget();
                          extracted->adoptIntoSlot(extracted->rotation, new CxvpRotation());
                          return extracted;
                      },
                      false},
        EmptinessCase{"pair-match result without children", [] { return new CxvpPairMatchResult(); }, false},
        EmptinessCase{"pair-match result with its id pair",
                      [] {
                          // An id pair writes both ids even at 0, so creating it is enough to keep
                          // the result.
                          auto* result = new CxvpPairMatchResult();
                          result->createIdPair();
                          return result;
                      },
                      true},
        EmptinessCase{"noise filter at level 0", [] { return new CxvpNoiseFilter(); }, false},
        EmptinessCase{"intensity clip at 0 and 0", [] { return new CxvpIntensityClip(); }, false},
        EmptinessCase{"advanced settings with nothing set", [] { return new CxvpScanImportAdvancedSettings(); }, false},
        EmptinessCase{"filter settings with three empty filters",
                      [] {
                          // Unlike the grid transform, this element does not depend on its
                          // children: the three filters are skipped one by one, but the element
                          // around them stays.
                          auto* filters = new CxvpScanImportFilterSettings();
                          filters->createNoiseFilter();
                          filters->createRangeClip();
                          filters->createIntensityClip();
                          return filters;
                      },
                      true},
        EmptinessCase{"virtual scan with an all-zero camera",
                      [] {
                          // The camera has nine zeros and is skipped, while the scan is written
                          // regardless of it.
                          auto* scan = new CxvpVirtualScanLocations();
                          scan->adoptIntoSlot(scan->camera, new CxvpCameraParameters());
                          return scan;
                      },
                      true}));

TEST(CxvpVirtualScanLocations, AnAllZeroCameraLeavesTheScanSelfClosing)
{
    auto* scan = new CxvpVirtualScanLocations();
    // The emptiness table shows that the scan stays; this test adds that the camera leaves no
    // trace inside it.
    scan->adoptIntoSlot(scan->camera, new CxvpCameraParameters());
    const Written written(scan);
    ASSERT_NE(written.first(), nullptr);
    EXPECT_EQ(written.first()->FirstChildElement(), nullptr);
}

TEST(CxvpScanImportFilterSettings, EmptyFiltersGiveASelfClosingElementWithoutAttributes)
{
    // The two children follow different rules. The filter settings are written even with empty
    // filters, while the advanced settings are skipped as long as nothing is set, so a single tag
    // is expected below.
    auto* settings = new CxvpScanImportSettings();
    CxvpScanImportFilterSettings* filters = settings->createScanImportFilterSettings();
    filters->createNoiseFilter();
    filters->createRangeClip();
    filters->createIntensityClip();
    settings->createScanImportAdvancedSettings();
    const Written written(settings);
    ASSERT_NE(written.first(), nullptr);
    EXPECT_EQ(childTags(written.first()), (std::vector<std::string>{"ScanImportFilterSettings"}));
    const auto* filterElement = written.first()->FirstChildElement();
    // A filter element without attributes or children shows that the three filters were dropped,
    // not written at their defaults.
    EXPECT_EQ(filterElement->FirstAttribute(), nullptr);
    EXPECT_EQ(filterElement->FirstChildElement(), nullptr);
}

TEST(CxvpProject, ChildrenAreWrittenInCreationOrderUnderTheRoot)
{
    // Goes through a real document instead of the Written helper, so the project is reached from
    // the root that the document itself created.
    CxvpDocument document;
    CxvpVelmora* root = document.createRoot();
    CxvpProject* project = root->createProject();
    ASSERT_EQ(root->project, project);
    // The import settings are created inside the shot and so do not appear among the project's own
    // children.
    project->addShotInfo()->createScanImportSettings();
    auto* info = project->adoptIntoSlot(project->autoRegInfo, new CxvpAutoRegInfo());
    // Each creator returns the new child, so one statement builds four levels and sets a value on
    // the innermost. leftId is left at its default.
    info->createMatchingResultsMap()->addPairMatchResult()->createIdPair()->rightId = 7;
    // Groups are kept in a list instead of a single slot, hence adoptIntoList; the place in the
    // output still follows the order of the calls.
    project->adoptIntoList(project->groups, new CxvpGroupInfo());
    project->addCheckerboardObservation(); // empty: skipped
    project->addSphereObservation();
    const Parsed parsed(xmltest::formatDocument(document));
    ASSERT_EQ(parsed.error, tinyxml2::XML_SUCCESS);
    const auto* projectElement = parsed.root()->FirstChildElement("Project");
    ASSERT_NE(projectElement, nullptr);
    EXPECT_EQ(childTags(projectElement),
              (std::vector<std::string>{"ShotInfo", "AutoRegInfo", "GroupInfo", "sphereobservation"}));
    // The lookup uses element names, which can differ from those of the creators:
    // createMatchingResultsMap writes PairMatchMap.
    const auto* pair = projectElement->FirstChildElement("AutoRegInfo")
                           ->FirstChildElement("PairMatchMap")
                           ->FirstChildElement("PairMatchResult")
                           ->FirstChildElement("IdPair");
    ASSERT_NE(pair, nullptr);
    // leftId is written as 0 although it was not set, so both ends of the pair are present.
    EXPECT_EQ(xmltest::attributesOf(pair), (Attributes{{"leftId", "0"}, {"rightId", "7"}}));
}

TEST(CxvpShotInfo, CreatorsFillTheirSlotsOnceAndAppendEveryChild)
{
    // The shot is inspected in memory and not handed to a writer, so it can live on the stack.
    CxvpShotInfo shot;
    CxvpTransform* first = shot.createTransform();
    CxvpTransform* second = shot.createTransform();
    // The second transform is a separate object that the slot ignores; code reading shot.transform
    // sees the first.
    EXPECT_EQ(shot.transform, first);
    EXPECT_NE(first, second);
    shot.createOrientedBoundingBox();
    shot.createScanImportSettings();
    // Two transforms, one box and one set of import settings make four children. Indices follow
    // the calls, so the settings created last are at index 3.
    EXPECT_EQ(shot.childCount(), 4);
    EXPECT_EQ(shot.childAt(3), shot.importSettings);
}

} // namespace
