/*
 * Checks the project section that a saved repository produces, mostly through one shared fixture.
 * The fixture fills a repository with every record kind, saves it once and keeps the parsed XML;
 * its tests then only read that tree, so they can run in any order. Further tests use repositories
 * of their own for the fresh and the over-deep case, or call the group writer directly for level
 * names and cycles. Comparing whole attribute lists pins the order and also the values that are
 * left out because they equal a default.
 */
#include "RegistrationTestSupport.h"

#include "project/ProjectConstants.h"
#include "project/registration/RegistrationDataWriter.h"
#include "project/schema/CxvpRegistrationElements.h"

#include <gtest/gtest.h>

#include <cfloat>

namespace {

using namespace registration_test;
using Data::XVDataRepository;
using project_test::ProjectXml;
using xmltest::Attributes;

// Only the translation is set; the rotation keeps its default. Zero components are left out on
// writing, so a shift of (10, 0, 0) comes back as a T with x alone.
Foundation::XVTransform translation(double x, double y, double z)
{
    Foundation::XVTransform transform;
    transform.setTranslation({x, y, z});
    return transform;
}

// One repository holding every kind of record, filled through the public operations and
// saved once; each test reads one part of the written section.
class FilledRepository : public ::testing::Test {
protected:
    // Runs once before the first test of the suite. Records are added in an order that often
    // differs from the expected output, so that key order and insertion order can be told apart.
    static void SetUpTestSuite()
    {
        // The suite shares these objects through static pointers, since the set-up runs without a
        // fixture instance; TearDownTestSuite deletes them.
        folder = new test_support::ScratchFolder();
        repository = new XVDataRepository();
        XVDataRepository& r = *repository;
        r.setProjectPaths(Foundation::XVString("/p/site.xvp"), Foundation::XVString("/p/cache"));
        r.setCustomerKey(L"key-1");

        // The second constructor argument comes back as rawScanPath. The other shots are built
        // without it and carry no such attribute.
        auto plain = std::make_shared<Data::XVShot>(plainId, Foundation::XVString("/raw/plain.e57"));
        plain->name = "plain";
        plain->filePath = "/p/plain.xvs";
        plain->relativeFilePath = "plain.xvs";
        plain->pcpGuid = "pcp-1";
        // Set to false so that the attribute appears: HasRGB is written as 0 here and is missing
        // on shots that keep the default.
        plain->hasRGB = false;
        plain->originalTransform = translation(1, 2, 3);
        Foundation::XVRotationMatrix stretched;
        stretched(0, 0) = 2; // not a rotation: written as it stands
        // The box has a pose of its own, separate from the shot's: (4, 5, 6) comes back as T, the
        // matrix as R and the extents (2, 3, 4) as S.
        plain->orientedBBox = Foundation::XVOrientedBoundingBox(Foundation::XVTransform(stretched, {4, 5, 6}),
                                                                Foundation::XVVector3T<double>(2, 3, 4));
        r.addShot(plain);

        auto laser = std::make_shared<Data::XVLaserShot>(laserId);
        laser->name = "laser";
        laser->shot360Id = "s";
        laser->shot360Ver = "sv";
        laser->thumbnail360Id = "t";
        laser->thumbnail360Ver = "tv";
        laser->header360Id = "h";
        laser->header360Ver = "hv";
        laser->hash = "#";
        r.addShot(laser);

        auto free = std::make_shared<Data::XVUnstructuredShot>(freeId);
        free->scaleAdjustment = Data::XVUnstructuredShot::ScaleFree;
        free->hasIntensity = false;
        r.addShot(free);
        auto odd = std::make_shared<Data::XVUnstructuredShot>(oddScaleId);
        // Neither of the two known adjustments, so the shot is written without a scaleAdjustment
        // attribute.
        odd->scaleAdjustment = 5;
        r.addShot(odd);
        // The flag puts the shot on the secondary list, which is written after the primary one.
        r.addShot(std::make_shared<Data::XVShot>(secondaryId), true);

        Data::XVAutoRegInfo autoReg;
        autoReg.phase = 2;
        Data::PairMatchResult withPairs;
        withPairs.status = 1;
        withPairs.weight = 0.75;
        withPairs.matchCount = 12;
        withPairs.noMatchCount = 3;
        withPairs.overlap = 0.5;
        withPairs.balance = 0.25;
        withPairs.quality = 0.125;
        withPairs.transform = translation(0, 0, 1);
        withPairs.matchedPairs = {{5, 6}, {7, 8}};
        // The key is an ordered pair, so (2, 1) and (1, 2) are separate entries. This one is
        // stored first but written second, because the output follows the key order.
        autoReg.pairMatches[{2, 1}] = withPairs;
        // A default result has no pose and no matched pairs; it shows which children a
        // MatchingScan keeps even then.
        autoReg.pairMatches[{1, 2}] = Data::PairMatchResult();
        r.setAutoRegInfo(autoReg);

        // The only group with every registration value filled in. The two below it leave most
        // values at their defaults to show which attributes disappear.
        auto top = std::make_shared<Data::XVLaserGroup>(topGroupId, Foundation::XVString("top"));
        top->registrationInfo.registered = true;
        top->registrationInfo.bundleAdjusted = true;
        top->registrationInfo.level = Data::XVLaserRegistrationInfo::FineAligned;
        top->registrationInfo.results.status = Data::XVLaserRegistrationResults::StatusOk;
        top->registrationInfo.results.overlap = 0.5;
        top->registrationInfo.results.quality = 0.9;
        top->registrationInfo.results.orthonormality = 1e-6;
        top->registrationInfo.results.adjustmentResidual = 0.01;
        top->registrationInfo.results.transform = translation(10, 0, 0);
        auto middle = std::make_shared<Data::XVLaserGroup>(Foundation::XVUUID(), Foundation::XVString("middle"));
        middle->registrationInfo.results.status = Data::XVLaserRegistrationResults::StatusQualityWarning;
        middle->registrationInfo.results.transform = translation(0, 10, 0);
        auto bottom = std::make_shared<Data::XVLaserGroup>(Foundation::XVUUID(), Foundation::XVString("bottom"));
        bottom->registrationInfo.level = 9;          // unknown: the default
        bottom->registrationInfo.results.status = 7; // unknown: the default
        bottom->registrationInfo.results.transform = translation(0, 0, 10);
        middle->addChild(bottom);
        top->addChild(middle);
        // Only the top group is handed over; the writer reaches the other two through their
        // parents.
        r.addGroup(top);

        Data::XVMap map;
        map.name = "floor";
        map.bounds = Foundation::XVBox({-1, -2, -3}, {1, 2, 3});
        map.transform = translation(0, 0, -1);
        map.map360Id = "m";
        r.addMap(map);

        Data::XVVirtualScan virtualScan;
        virtualScan.name = "view";
        virtualScan.cameraEye = {1, 2, 3};
        virtualScan.cameraUp = {0, 0, 1};
        r.addVirtualScan(virtualScan);
        // A scan with nothing set, to show that the camera element is dropped when eye and up are
        // both zero.
        r.addVirtualScan(Data::XVVirtualScan());

        Data::MonumentRecord flaggedEnabled;
        flaggedEnabled.monument = 1;
        flaggedEnabled.monumentId = "M-b";
        flaggedEnabled.markerType = 2;
        flaggedEnabled.position[0] = 5;
        // The copies differ from the first record only where a field is reassigned, so position,
        // marker type and the monument flag carry over unless changed.
        Data::MonumentRecord flaggedDisabled = flaggedEnabled;
        flaggedDisabled.monumentId = "M-a";
        flaggedDisabled.enabled = 0;
        Data::MonumentRecord unflagged = flaggedEnabled;
        unflagged.monument = 0;
        unflagged.monumentId = "M-c";
        // Stored as b, a, c. The map keys decide the output order, and the third record is left
        // out because its monument flag is 0.
        r.setMonument(L"b", flaggedEnabled);
        r.setMonument(L"a", flaggedDisabled);
        r.setMonument(L"c", unflagged);

        auto plainObservation = std::make_shared<Data::Observation>();
        plainObservation->monumentId = "M-a";
        plainObservation->shotId = plainId;
        plainObservation->position[2] = 4;
        auto sphere = std::make_shared<Data::SphereObservation>();
        sphere->radius = 0.1;
        sphere->radialResidual = 0.002;
        // A quarter turn about z. The diagonal entries must be zeroed by hand on the next line,
        // since the pose does not start out as zeros there.
        sphere->pose[0][1] = -1;
        sphere->pose[1][0] = 1;
        sphere->pose[0][0] = sphere->pose[1][1] = 0;
        sphere->pose[0][3] = 99; // translation column: not part of "R"
        auto board = std::make_shared<Data::CheckerboardObservation>();
        board->enabled = 0;
        board->normal[2] = 1;
        board->up[1] = 1;
        auto mislabelled = std::make_shared<Data::Observation>();
        mislabelled->kind = Data::Observation::KindSphere; // says sphere, is not one
        mislabelled->monumentId = "M-x";
        // Observations are written in the order they are added, whatever their kind, which is why
        // plain ones end up both first and last.
        r.addObservation(plainObservation);
        r.addObservation(sphere);
        r.addObservation(board);
        r.addObservation(mislabelled);
        EXPECT_FALSE(r.addObservation(nullptr));

        Data::XVPublishInfo late;
        late.userId = "u2";
        late.success = false;
        Data::XVPublishInfo early;
        early.userId = "u1";
        early.cloudFilePath = "cloud/site.xvp";
        // The entry under "z" is stored before the one under "m", yet the output lists "m" first
        // because it follows the keys.
        r.setPublishInfo(Foundation::XVString("z"), late);
        r.setPublishInfo(Foundation::XVString("m"), early);

        r.setGridTransform(translation(0, 0, 7));

        const std::int32_t types[] = {Data::AttachmentRecord::TypeImage, Data::AttachmentRecord::TypePdf,
                                      Data::AttachmentRecord::TypeBinary, Data::AttachmentRecord::TypePdf};
        // The types cover three names, with the PDF type used twice. The last attachment has its
        // written flag at 0, so only the first three reach the file.
        for (int i = 0; i < 4; ++i) {
            Data::AttachmentRecord attachment;
            attachment.type = types[i];
            attachment.sourcePath = "/src/" + std::to_string(i);
            attachment.written = i < 3 ? 1 : 0;
            r.addAttachment(attachment);
        }

        // Has to come after all records are added, since the tests see only what this save wrote.
        // Ownership passes from the smart pointer to the static one, which the tear-down deletes.
        xml = saveAndRead(r, folder->file("site.xvp")).release();
        ASSERT_NE(xml, nullptr) << std::string(r.getErrorText().begin(), r.getErrorText().end());
    }
    // If the set-up stopped at its last check, xml is still null and deleting it does nothing.
    static void TearDownTestSuite()
    {
        delete xml;
        delete repository;
        delete folder;
    }
    // Looks only at direct children of the root. The parsed document must exist, so this is usable
    // only after a successful set-up.
    static const tinyxml2::XMLElement* project() { return xml->root()->FirstChildElement("Project"); }

    static inline test_support::ScratchFolder* folder = nullptr;
    static inline XVDataRepository* repository = nullptr;
    static inline ProjectXml* xml = nullptr;
    // The tests rely on each default-constructed id being different, and compare the written text
    // with these constants. They are fixed before the set-up runs and stay the same for the whole
    // suite.
    static inline const Foundation::XVUUID plainId{}, laserId{}, freeId{}, oddScaleId{}, secondaryId{}, topGroupId{};
};

TEST_F(FilledRepository, ProjectHoldsEveryRecordKindInThePassOrder)
{
    ASSERT_NE(project(), nullptr);
    EXPECT_EQ(
        attributesOf(project()),
        (Attributes{{"ver", "1.0.0"}, {"app", "Velmora Pylora"}, {"path", "/p/site.xvp"}, {"cache", "/p/cache"}}));
    // Equal neighbours count as one run, so five shots give a single ShotInfo entry. "observation"
    // is listed twice because the sphere and the checkerboard stand between the two plain ones.
    EXPECT_EQ(tagRuns(project()),
              (std::vector<std::string>{"ShotInfo", "AutoRegInfo", "GroupInfo", "map", "VirtualScan", "monument",
                                        "observation", "sphereobservation", "checkerboardobservation", "observation",
                                        "PublishInfo", "GridTransform", "Attachment"}));
    // The customer key goes into the metadata element, a sibling of Project, and not into the
    // project's own attributes.
    const auto* metaData = xml->root()->FirstChildElement("ProjectMetaData");
    ASSERT_NE(metaData, nullptr);
    EXPECT_STREQ(metaData->Attribute("DorvaneCustomerKey"), "key-1");
}

TEST_F(FilledRepository, ShotsOfEachKindCarryTheirAttributesPrimaryListFirst)
{
    const auto shots = children(project(), "ShotInfo");
    // Four shots from the primary list and one from the secondary.
    ASSERT_EQ(shots.size(), 5u);
    EXPECT_EQ(attributesOf(shots[0]), (Attributes{{"name", "plain"},
                                                  {"id", text(plainId)},
                                                  {"PCPid", "pcp-1"},
                                                  {"HasRGB", "0"},
                                                  {"path", "/p/plain.xvs"},
                                                  {"relativePath", "plain.xvs"},
                                                  {"rawScanPath", "/raw/plain.e57"}}));
    // Empty path and relativePath are written all the same, whereas PCPid and rawScanPath are
    // missing when they have no value. A laser shot carries no type attribute; it shows only
    // through its 360 ids.
    EXPECT_EQ(attributesOf(shots[1]), (Attributes{{"name", "laser"},
                                                  {"id", text(laserId)},
                                                  {"path", ""},
                                                  {"relativePath", ""},
                                                  {"shot360GUID", "s"},
                                                  {"shot360GUIDver", "sv"},
                                                  {"thumbnail360GUID", "t"},
                                                  {"thumbnail360GUIDver", "tv"},
                                                  {"header360GUID", "h"},
                                                  {"header360GUIDver", "hv"},
                                                  {"hash", "#"}}));
    // No name was set, so that attribute is missing, and the non-default intensity flag appears as
    // 0.
    EXPECT_EQ(attributesOf(shots[2]), (Attributes{{"id", text(freeId)},
                                                  {"HasIntensity", "0"},
                                                  {"path", ""},
                                                  {"relativePath", ""},
                                                  {"type", "UNSTRUCTURED"},
                                                  {"scaleAdjustment", "FREE"}}));
    // An adjustment outside the record's two values keeps the locked default, never written.
    EXPECT_EQ(attributesOf(shots[3]),
              (Attributes{{"id", text(oddScaleId)}, {"path", ""}, {"relativePath", ""}, {"type", "UNSTRUCTURED"}}));
    EXPECT_EQ(attributesOf(shots[4]), (Attributes{{"id", text(secondaryId)}, {"path", ""}, {"relativePath", ""}}));
}

TEST_F(FilledRepository, ShotPoseAndOrientedBoxKeepTheBoxRotationAsItStands)
{
    const auto* shot = children(project(), "ShotInfo")[0];
    EXPECT_EQ(childTags(shot), (std::vector<std::string>{"tform", "OrientedBoundingBox", "ScanImportSettings"}));
    EXPECT_EQ(attributesOf(shot->FirstChildElement("tform")->FirstChildElement("T")),
              (Attributes{{"x", "1"}, {"y", "2"}, {"z", "3"}}));
    const auto* box = shot->FirstChildElement("OrientedBoundingBox")->FirstChildElement("tform");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(childTags(box), (std::vector<std::string>{"T", "R", "S"}));
    EXPECT_EQ(attributesOf(box->FirstChildElement("T")), (Attributes{{"x", "4"}, {"y", "5"}, {"z", "6"}}));
    // The 2 is the only entry that differs from the identity, so it is the only one written. A
    // writer that normalised the matrix would lose it.
    EXPECT_EQ(attributesOf(box->FirstChildElement("R")), (Attributes{{"xx", "2"}}));
    EXPECT_EQ(attributesOf(box->FirstChildElement("S")), (Attributes{{"x", "2"}, {"y", "3"}, {"z", "4"}}));
    // An identity pose leaves the shot without "tform".
    EXPECT_EQ(childTags(children(project(), "ShotInfo")[1]),
              (std::vector<std::string>{"OrientedBoundingBox", "ScanImportSettings"}));
}

TEST_F(FilledRepository, DefaultImportSettingsGiveMediumNoiseFullClipsAndZUp)
{
    const auto* settings = children(project(), "ShotInfo")[0]->FirstChildElement("ScanImportSettings");
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(childTags(settings), (std::vector<std::string>{"ScanImportTextSettings", "ScanImportFilterSettings",
                                                             "ScanImportAdvancedSettings"}));
    EXPECT_EQ(attributesOf(settings->FirstChildElement("ScanImportTextSettings")), (Attributes{{"unitScale", "1"}}));
    const auto* filters = settings->FirstChildElement("ScanImportFilterSettings");
    EXPECT_EQ(childTags(filters), (std::vector<std::string>{"NoiseFilter", "RangeClip", "IntensityClip"}));
    EXPECT_EQ(attributesOf(filters->FirstChildElement("NoiseFilter")), (Attributes{{"level", "MEDIUM"}}));
    // This is the largest float printed with 15 significant digits. The lower limit keeps its
    // default and gets no attribute.
    EXPECT_EQ(attributesOf(filters->FirstChildElement("RangeClip")), (Attributes{{"max", "3.40282346638529e+38"}}));
    EXPECT_EQ(attributesOf(filters->FirstChildElement("IntensityClip")), (Attributes{{"max", "3.40282346638529e+38"}}));
    EXPECT_EQ(attributesOf(settings->FirstChildElement("ScanImportAdvancedSettings")),
              (Attributes{{"upDirection", "Z"}}));
}

TEST_F(FilledRepository, GroupsNestDepthFirstWithRegistrationInfoBeforeTheirChildren)
{
    const auto* top = project()->FirstChildElement("GroupInfo");
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(attributesOf(top), (Attributes{{"name", "top"}, {"id", text(topGroupId)}}));
    // A map element follows the pose even though no map was set on these groups, and nested groups
    // come last.
    const std::vector<std::string> withChild = {"LaserRegInfo", "tform", "map", "GroupInfo"};
    EXPECT_EQ(childTags(top), withChild);
    // The residual and the other metrics appear only because they are non-zero. The orthonormality
    // of 0.000001 is printed in exponent form.
    EXPECT_EQ(attributesOf(top->FirstChildElement("LaserRegInfo")), (Attributes{{"isReg", "1"},
                                                                                {"level", "FINE_ALIGNED"},
                                                                                {"overlap", "0.5"},
                                                                                {"quality", "0.9"},
                                                                                {"orthonormality", "1e-06"},
                                                                                {"adjustmentResidual", "0.01"},
                                                                                {"status", "OK"},
                                                                                {"isBundleAdjusted", "1"}}));
    EXPECT_EQ(attributesOf(top->FirstChildElement("tform")->FirstChildElement("T")), (Attributes{{"x", "10"}}));

    const auto* middle = top->FirstChildElement("GroupInfo");
    EXPECT_EQ(childTags(middle), withChild);
    // Here isReg is written although it is 0, while the default level and the zero metrics are
    // left out.
    EXPECT_EQ(attributesOf(middle->FirstChildElement("LaserRegInfo")),
              (Attributes{{"isReg", "0"}, {"status", "QUALITY_WARNING"}}));
    const auto* bottom = middle->FirstChildElement("GroupInfo");
    ASSERT_NE(bottom, nullptr);
    EXPECT_EQ(childTags(bottom), (std::vector<std::string>{"LaserRegInfo", "tform", "map"}));
    // Level 9 and status 7 match no known name, so both attributes are missing instead of holding
    // a raw number.
    EXPECT_EQ(attributesOf(bottom->FirstChildElement("LaserRegInfo")), (Attributes{{"isReg", "0"}}));
    // Counts direct children only, which shows that nested groups are not repeated at the project
    // level.
    EXPECT_EQ(children(project(), "GroupInfo").size(), 1u);
}

TEST_F(FilledRepository, MapsAndVirtualScansCarryBoundsPoseAndCamera)
{
    // Direct children only, so this finds the map added to the repository and not the one inside
    // GroupInfo.
    const auto* map = project()->FirstChildElement("map");
    ASSERT_NE(map, nullptr);
    // Compares just the second attribute, which fixes both its value and its position in the list.
    EXPECT_EQ(attributesOf(map)[1], (std::pair<std::string, std::string>{"name", "floor"}));
    EXPECT_STREQ(map->Attribute("map360GUID"), "m");
    EXPECT_EQ(childTags(map), (std::vector<std::string>{"bounds", "tform"}));
    EXPECT_EQ(
        attributesOf(map->FirstChildElement("bounds")),
        (Attributes{{"minx", "-1"}, {"miny", "-2"}, {"minz", "-3"}, {"maxx", "1"}, {"maxy", "2"}, {"maxz", "3"}}));

    const auto scans = children(project(), "VirtualScan");
    ASSERT_EQ(scans.size(), 2u);
    // The up vector comes before the eye, and its zero x and y are left out.
    EXPECT_EQ(attributesOf(scans[0]->FirstChildElement("camera")),
              (Attributes{{"cameraUpZ", "1"}, {"cameraEyeX", "1"}, {"cameraEyeY", "2"}, {"cameraEyeZ", "3"}}));
    EXPECT_EQ(scans[1]->FirstChildElement(), nullptr) << "an all-zero camera is not written";
}

TEST_F(FilledRepository, FlaggedMonumentsAreWrittenInKeyOrder)
{
    // Two of the three stored records carry the flag.
    const auto monuments = children(project(), "monument");
    ASSERT_EQ(monuments.size(), 2u);
    // The disabled monument is still written, with enabled as 0. A zero average residual is
    // written too, unlike the zero values elsewhere that are skipped.
    EXPECT_EQ(
        attributesOf(monuments[0]),
        (Attributes{{"monumentId", "M-a"}, {"markerType", "2"}, {"enabled", "0"}, {"adjustmentAvgResidual", "0"}}));
    EXPECT_STREQ(monuments[1]->Attribute("monumentId"), "M-b");
    // The position was copied from the first record and only its x is non-zero.
    EXPECT_EQ(attributesOf(monuments[1]->FirstChildElement("T")), (Attributes{{"x", "5"}}));
}

TEST_F(FilledRepository, ObservationsOfEachKindAndAMislabelledOneAsPlain)
{
    const auto plain = children(project(), "observation");
    // The second entry is the record whose kind claims a sphere. The element follows the object's
    // real type, so the kind field alone cannot turn it into a sphere.
    ASSERT_EQ(plain.size(), 2u);
    EXPECT_EQ(attributesOf(plain[0]), (Attributes{{"monumentId", "M-a"}, {"shotId", text(plainId)}, {"enabled", "1"}}));
    EXPECT_EQ(attributesOf(plain[0]->FirstChildElement("T")), (Attributes{{"z", "4"}}));
    EXPECT_STREQ(plain[1]->Attribute("monumentId"), "M-x");

    const auto* sphere = project()->FirstChildElement("sphereobservation");
    ASSERT_NE(sphere, nullptr);
    EXPECT_EQ(attributesOf(sphere), (Attributes{{"radius", "0.1"}, {"radialresidual", "0.002"}}));
    // A sphere keeps only its own values as attributes; the common part sits one level down, where
    // a plain observation and the rotation are nested.
    EXPECT_EQ(childTags(sphere), (std::vector<std::string>{"extractedobservation"}));
    const auto* extracted = sphere->FirstChildElement("extractedobservation");
    EXPECT_EQ(childTags(extracted), (std::vector<std::string>{"observation", "R"}));
    // The first letter is the row and the second the column, so pose[0][1] = -1 becomes xy. The
    // zeros on the diagonal are written because they differ from the identity, while zz is
    // untouched and left out. The 99 does not show up.
    EXPECT_EQ(attributesOf(extracted->FirstChildElement("R")),
              (Attributes{{"xx", "0"}, {"xy", "-1"}, {"yx", "1"}, {"yy", "0"}}));

    const auto* board = project()->FirstChildElement("checkerboardobservation");
    ASSERT_NE(board, nullptr);
    EXPECT_EQ(childTags(board), (std::vector<std::string>{"extractedobservation", "checkerboardorientation"}));
    // The third attribute, after monumentId and shotId, so this also checks the position of the
    // flag.
    EXPECT_EQ(attributesOf(board->FirstChildElement("extractedobservation")->FirstChildElement("observation"))[2],
              (std::pair<std::string, std::string>{"enabled", "0"}));
    // From normal[2] and up[1]; the zero components of both vectors are left out.
    EXPECT_EQ(attributesOf(board->FirstChildElement("checkerboardorientation")),
              (Attributes{{"nz", "1"}, {"upy", "1"}}));
}

TEST_F(FilledRepository, PairMatchResultsCarryIdsMetricsAndMatchedPairsInKeyOrder)
{
    const auto* info = project()->FirstChildElement("AutoRegInfo");
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(attributesOf(info), (Attributes{{"Phase", "2"}}));
    const auto results = children(info->FirstChildElement("PairMatchMap"), "PairMatchResult");
    ASSERT_EQ(results.size(), 2u);
    // The pair (1, 2) comes first although it was stored second.
    EXPECT_EQ(attributesOf(results[0]->FirstChildElement("IdPair")), (Attributes{{"leftId", "1"}, {"rightId", "2"}}));
    // A default result still writes its metrics element, but neither a pose nor any pairs.
    EXPECT_EQ(childTags(results[0]->FirstChildElement("MatchingScan")), (std::vector<std::string>{"MatchingMetrics"}));

    const auto* scan = results[1]->FirstChildElement("MatchingScan");
    EXPECT_EQ(attributesOf(results[1]->FirstChildElement("IdPair")), (Attributes{{"leftId", "2"}, {"rightId", "1"}}));
    EXPECT_EQ(attributesOf(scan), (Attributes{{"status", "1"}, {"weight", "0.75"}}));
    // IdPair serves twice in this tree: under PairMatchResult it names the two sides, and under
    // MatchingScan there is one for each matched pair.
    EXPECT_EQ(childTags(scan), (std::vector<std::string>{"tform", "MatchingMetrics", "IdPair", "IdPair"}));
    EXPECT_EQ(
        attributesOf(scan->FirstChildElement("MatchingMetrics")),
        (Attributes{{"match", "12"}, {"noMatch", "3"}, {"overlap", "0.5"}, {"balance", "0.25"}, {"quality", "0.125"}}));
    // The second matched pair, which shows that the pairs keep their stored order.
    EXPECT_EQ(attributesOf(children(scan, "IdPair")[1]), (Attributes{{"leftId", "7"}, {"rightId", "8"}}));
}

TEST_F(FilledRepository, PublishingRecordsGridTransformAndWrittenAttachments)
{
    const auto published = children(project(), "PublishInfo");
    ASSERT_EQ(published.size(), 2u);
    // Empty strings are written here instead of being left out. The success flag was never set on
    // this record, so the 1 is its default.
    EXPECT_EQ(attributesOf(published[0]), (Attributes{{"userId", "u1"},
                                                      {"projectFileId", ""},
                                                      {"parentFolderId", ""},
                                                      {"cloudFilePath", "cloud/site.xvp"},
                                                      {"cloudFolderPath", ""},
                                                      {"lastModifiedDate", ""},
                                                      {"success", "1"}}));
    EXPECT_STREQ(published[1]->Attribute("success"), "0");

    EXPECT_EQ(
        attributesOf(project()->FirstChildElement("GridTransform")->FirstChildElement("tform")->FirstChildElement("T")),
        (Attributes{{"z", "7"}}));

    const auto attachments = children(project(), "Attachment");
    // Four attachments were added; the last one lacks the flag.
    ASSERT_EQ(attachments.size(), 3u) << "an attachment without the written flag is skipped";
    const char* types[] = {"ATTACHMENT_TYPE_IMAGE", "ATTACHMENT_TYPE_PDF", "ATTACHMENT_TYPE_BINARY"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_STREQ(attachments[i]->Attribute("type"), types[i]);
        // One operand is a std::string, so this compares the characters and not the pointers.
        EXPECT_EQ(attachments[i]->Attribute("sourcePath"), "/src/" + std::to_string(i));
    }
}

TEST(RegistrationDataWriter, FreshRepositoryGivesMetadataAndAnEmptyProject)
{
    test_support::ScratchFolder folder;
    XVDataRepository repository;
    const auto xml = saveAndRead(repository, folder.file("new.xvp"));
    ASSERT_NE(xml, nullptr);
    const auto* metaData = xml->root()->FirstChildElement("ProjectMetaData");
    ASSERT_NE(metaData, nullptr);
    // The full list also shows that the customer key attribute is missing when no key was set.
    EXPECT_EQ(attributesOf(metaData), (Attributes{{"MajorVersion", "1"},
                                                  {"MinorVersion", "6"},
                                                  {"PatchVersion", "0"},
                                                  {"OldestCompatibleReaderMajorVersion", "1"},
                                                  {"OldestCompatibleReaderMinorVersion", "0"},
                                                  {"OldestCompatibleReaderPatchVersion", "0"}}));
    // Two entries are present already after the first save.
    EXPECT_EQ(children(metaData, "SaveInformation").size(), 2u);
    const auto* project = xml->root()->FirstChildElement("Project");
    ASSERT_NE(project, nullptr);
    EXPECT_EQ(attributesOf(project),
              (Attributes{{"ver", "1.0.0"}, {"app", "Velmora Pylora"}, {"path", ""}, {"cache", ""}}));
    // Without records the Project element is still written, but it has no children, and it comes
    // last under the root.
    EXPECT_EQ(project->FirstChildElement(), nullptr);
    EXPECT_EQ(xml->root()->LastChildElement(), project);
}

// Writes one group through the group writer and reads it back.
struct WrittenGroup {
    explicit WrittenGroup(const Data::XVLaserGroup& group, std::size_t nesting)
    {
        auto* element = new CxvpGroupInfo();
        // The third argument bounds how many group levels may be written, which lets a test choose
        // the depth without going through a full save.
        Data::writeGroupInfo(group, element, nesting);
        // The group is placed under a plain root so that the parsed document has the level that
        // group() steps through.
        auto* root = new CxmlElement(L"Root");
        root->addChild(element);
        parsed = std::make_unique<xmltest::Parsed>(xmltest::formatRoot(root));
    }
    // The returned element belongs to the parsed document, so the WrittenGroup has to stay alive
    // while it is used.
    const tinyxml2::XMLElement* group() const { return parsed->root()->FirstChildElement("GroupInfo"); }
    std::unique_ptr<xmltest::Parsed> parsed;
};

TEST(RegistrationDataWriter, EveryRegistrationLevelAndStatusMapsOneUp)
{
    struct Case {
        std::int32_t level;
        std::int32_t status;
        const char* levelText;  // null: not written
        const char* statusText; // null: not written
    };
    // Levels 1 to 5 have names. Level 0 as well as 6 and -1, just outside the range, write
    // nothing. For the status only 0 and 1 have names, so 2, 3 and -1 give no attribute.
    const Case cases[] = {{0, 0, nullptr, "OK"},
                          {1, 1, "NOT_ALIGNED", "QUALITY_WARNING"},
                          {2, 2, "USER_ALIGNED", nullptr},
                          {3, -1, "AUTO_ALIGNED", nullptr},
                          {4, 3, "COARSE_ALIGNED", nullptr},
                          {5, 0, "FINE_ALIGNED", "OK"},
                          {6, 0, nullptr, "OK"},
                          {-1, 0, nullptr, "OK"}};
    for (const Case& c : cases) {
        Data::XVLaserGroup group;
        group.registrationInfo.level = c.level;
        group.registrationInfo.results.status = c.status;
        const WrittenGroup written(group, 1);
        const auto* info = written.group()->FirstChildElement("LaserRegInfo");
        ASSERT_NE(info, nullptr);
        const char* level = info->Attribute("level");
        const char* status = info->Attribute("status");
        // A missing attribute is null, which a std::string cannot be built from. Turning it into
        // "-" lets one comparison cover both absent and present values.
        EXPECT_EQ(level ? std::string(level) : "-", c.levelText ? c.levelText : "-") << c.level;
        EXPECT_EQ(status ? std::string(status) : "-", c.statusText ? c.statusText : "-") << c.status;
    }
}

TEST(RegistrationDataWriter, GroupTreeDeeperThanTheBoundIsCutAndTheSaveStillSucceeds)
{
    // Twenty groups more than the writer accepts, so the cut is certain to happen.
    constexpr std::size_t kChain = Data::ProjectConstants::kMaxGroupNesting + 20;
    auto top = std::make_shared<Data::XVLaserGroup>();
    std::shared_ptr<Data::XVLaserGroup> last = top;
    // Starts at 1 because the top group already counts as the first link; the finished chain holds
    // kChain groups.
    for (std::size_t i = 1; i < kChain; ++i) {
        auto child = std::make_shared<Data::XVLaserGroup>();
        child->registrationInfo.results.transform = translation(1, 0, 0);
        last->addChild(child);
        last = child;
    }
    test_support::ScratchFolder folder;
    XVDataRepository repository;
    repository.addGroup(top);
    const auto xml = saveAndRead(repository, folder.file("deep.xvp"));
    ASSERT_NE(xml, nullptr) << std::string(repository.getErrorText().begin(), repository.getErrorText().end());
    std::size_t levels = 0;
    // Each group has at most one child, so following the first nested GroupInfo down counts the
    // whole depth.
    for (auto* g = xml->root()->FirstChildElement("Project")->FirstChildElement("GroupInfo"); g != nullptr;
         g = g->FirstChildElement("GroupInfo"))
        ++levels;
    // Exactly the bound is written: the twenty deepest groups are dropped, and the save itself
    // still reports no failure.
    EXPECT_EQ(levels, Data::ProjectConstants::kMaxGroupNesting);
}

TEST(RegistrationDataWriter, AGroupTreeLinkedIntoACycleIsWrittenOnceAlongEachPath)
{
    auto a = std::make_shared<Data::XVLaserGroup>(Foundation::XVUUID(), Foundation::XVString("a"));
    auto b = std::make_shared<Data::XVLaserGroup>(Foundation::XVUUID(), Foundation::XVString("b"));
    a->addChild(b);
    // Together the links give both groups the children b and a, so each group can reach itself
    // directly and through the other.
    a->addChild(a); // each level would otherwise double the tree
    b->addChild(a);
    b->addChild(b);
    {
        // The full depth bound is passed on purpose: the output stops after two levels, so it is
        // the cycle check that ends it and not the bound.
        const WrittenGroup written(*a, Data::ProjectConstants::kMaxGroupNesting);
        const auto* top = written.group();
        ASSERT_NE(top, nullptr);
        // Of the two children only b is new on this path; the link back to the group itself is
        // skipped.
        EXPECT_EQ(children(top, "GroupInfo").size(), 1u);
        const auto* child = top->FirstChildElement("GroupInfo");
        EXPECT_STREQ(child->Attribute("name"), "b");
        // Both children of b, a and b itself, are already on the path from the top, so nothing is
        // nested below it.
        EXPECT_EQ(child->FirstChildElement("GroupInfo"), nullptr);
        EXPECT_EQ(a->getGroup(b->getId()), b);
        // An id that matches neither group forces the search through every link, so it returns
        // only if visited groups are not entered again.
        EXPECT_EQ(b->getGroup(Foundation::XVUUID()), nullptr) << "the look-up ends on a cycle";
    }
    // The groups hold each other through shared pointers, so without clearing the links their
    // counts would never reach zero and neither would be freed.
    a->clearChildren();
    b->clearChildren();
}

TEST(RegistrationDataWriter, NullElementsAndEmptyHandlesWriteNothing)
{
    // The calls without an assertion pass if they return at all: a null element must be accepted
    // and ignored.
    Data::writeShotInfo(nullptr, nullptr);
    CxvpShotInfo shot;
    // The element is real but the shot handle is empty, so the element has to stay without
    // children.
    Data::writeShotInfo(nullptr, &shot);
    EXPECT_EQ(shot.childCount(), 0);
    Data::writeGroupInfo(Data::XVLaserGroup(), nullptr, 3);
    Data::writeMap(Data::XVMap(), nullptr);
    Data::writeVirtualScan(Data::XVVirtualScan(), nullptr);
    Data::writePublishInfo(Data::XVPublishInfo(), nullptr);
    XVDataRepository repository;
    EXPECT_FALSE(repository.addGroup(nullptr));
    auto group = std::make_shared<Data::XVLaserGroup>();
    EXPECT_TRUE(repository.addGroup(group));
    // Adding the same group again is refused because its id is already in the repository; the
    // first call is the one that registers it.
    EXPECT_FALSE(repository.addGroup(group)) << "a known id";
}

} // namespace
