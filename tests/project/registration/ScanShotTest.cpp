/*
 * Runs the whole assembly on scan files made for the test and reads the ShotInfo elements back
 * from the archive. One scan is structured and has a raw file, the other is unstructured with text
 * import settings, so the two shots show which attributes appear for which kind of source. The
 * last test covers assembly from a plain list of files, which writes no shots.
 */
#include "RegistrationTestSupport.h"

#include "project/ProjectAssembly.h"

#include <gtest/gtest.h>

namespace {

using namespace registration_test;

// Brings an id into the form getString() gives, which is how the archive holds it. A text that
// cannot be parsed marks the test as failed but does not stop it.
std::string plainId(const std::string& braced)
{
    Foundation::XVUUID id;
    EXPECT_TRUE(Foundation::XVUUID::fromString(Foundation::XVString(braced), id)) << braced;
    return id.getString();
}

TEST(ScanShot, AssembledProjectHoldsOneShotPerScanWithItsConversion)
{
    test_support::ScratchFolder dir;
    xvs_test::ScanHeaderSpec gridded;
    gridded.id = xvs_test::freshScanId();
    // Only the x bounds are changed; an x range that does not start at 0 shows that the box centre
    // is a midpoint and not half the size.
    gridded.boundsMin[0] = 2;
    gridded.boundsMax[0] = 6; // x 2..6, y 0..20, z 0..5
    gridded.translation[2] = 100;
    gridded.hasColor = false;
    xvs_test::ScanHeaderSpec text;
    text.id = xvs_test::freshScanId();
    // The scan files have to exist before the assembly, which takes the id, bounds, translation
    // and colour flag from them: ScanShotSource is given none of these below.
    ASSERT_TRUE(xvs_test::writeScanFile(dir.file("grid.xvs"), gridded));
    ASSERT_TRUE(xvs_test::writeScanFile(dir.file("room.xvs"), text));

    std::vector<Data::ScanShotSource> scans(2);
    scans[0].scanFile = project_test::wide(dir.file("grid.xvs"));
    // No such file is created; for the raw scan the test only expects the path to be carried over.
    scans[0].rawFile = project_test::wide(dir.file("raw/grid.e57"));
    scans[0].structured = true;
    scans[0].importSettings.minRange = 0.5;
    scans[0].importSettings.maxRange = 80;
    scans[1].scanFile = project_test::wide(dir.file("room.xvs"));
    scans[1].structured = false;
    scans[1].importSettings.textProperties.columns = {0, 1, 2, 3};
    scans[1].importSettings.textProperties.separators = L",";
    scans[1].importSettings.advanced.upAxis = 1;
    scans[1].importSettings.advanced.density = 500;

    // The archive lies in the same folder as the scans, so the relative paths expected below are
    // simply "grid.xvs" and "raw/grid.e57".
    const std::string archive = dir.file("site.xvp");
    const Data::ProjectAssemblyResult result = Data::assembleProject(scans, project_test::wide(archive), false);
    ASSERT_EQ(result.code, 100) << std::string(result.reason.begin(), result.reason.end());
    const project_test::ProjectXml xml(archive);
    ASSERT_NE(xml.root(), nullptr);
    const auto shots = children(xml.root()->FirstChildElement("Project"), "ShotInfo");
    ASSERT_EQ(shots.size(), 2u);

    // A structured scan gets no type attribute, and HasRGB appears because this scan has no
    // colour.
    EXPECT_EQ(attributesOf(shots[0]), (Attributes{{"name", "grid"},
                                                  {"id", plainId(gridded.id)},
                                                  {"HasRGB", "0"},
                                                  {"path", dir.file("grid.xvs")},
                                                  {"relativePath", "grid.xvs"},
                                                  {"rawScanPath", dir.file("raw/grid.e57")},
                                                  {"relativeRawScanPath", "raw/grid.e57"}}));
    // Only z is expected, as the zero x and y are left out.
    EXPECT_EQ(attributesOf(shots[0]->FirstChildElement("tform")->FirstChildElement("T")), (Attributes{{"z", "100"}}));
    const auto* box = shots[0]->FirstChildElement("OrientedBoundingBox")->FirstChildElement("tform");
    // The centre of the bounds moved by the translation: x (2 + 6) / 2 = 4, y (0 + 20) / 2 = 10, z
    // (0 + 5) / 2 + 100 = 102.5.
    EXPECT_EQ(attributesOf(box->FirstChildElement("T")), (Attributes{{"x", "4"}, {"y", "10"}, {"z", "102.5"}}));
    // The scale holds full edge lengths, not half ones: x 6 - 2 = 4, y 20, z 5. The translation
    // has no part in it.
    EXPECT_EQ(attributesOf(box->FirstChildElement("S")), (Attributes{{"x", "4"}, {"y", "20"}, {"z", "5"}}));
    const auto* range = shots[0]
                            ->FirstChildElement("ScanImportSettings")
                            ->FirstChildElement("ScanImportFilterSettings")
                            ->FirstChildElement("RangeClip");
    EXPECT_EQ(attributesOf(range), (Attributes{{"min", "0.5"}, {"max", "80"}}));

    // No rawFile was set for this scan, so both raw path attributes are missing.
    EXPECT_EQ(attributesOf(shots[1]), (Attributes{{"name", "room"},
                                                  {"id", plainId(text.id)},
                                                  {"path", dir.file("room.xvs")},
                                                  {"relativePath", "room.xvs"},
                                                  {"type", "UNSTRUCTURED"}}));
    const auto* settings = shots[1]->FirstChildElement("ScanImportSettings");
    const auto* textSettings = settings->FirstChildElement("ScanImportTextSettings");
    // unitScale is written although the test never sets it, while skipLines, also untouched, is
    // left out.
    EXPECT_EQ(attributesOf(textSettings), (Attributes{{"unitScale", "1"}, {"separator", ","}}));
    EXPECT_EQ(children(textSettings, "TextImportColumn").size(), 4u);
    EXPECT_EQ(attributesOf(settings->FirstChildElement("ScanImportAdvancedSettings")),
              (Attributes{{"density", "500"}, {"upDirection", "Y"}}));
}

TEST(ScanShot, PlainFileListAssemblyStillWritesNoShots)
{
    test_support::ScratchFolder dir;
    const auto scans = project_test::writeScans(dir, 1);
    const std::string archive = dir.file("p.xvp");
    ASSERT_EQ(Data::assembleProject(scans, project_test::wide(archive), false).code, 100);
    const project_test::ProjectXml xml(archive);
    ASSERT_NE(xml.root(), nullptr);
    // Project must have no child at all, which is stricter than having no ShotInfo.
    EXPECT_EQ(xml.root()->FirstChildElement("Project")->FirstChildElement(), nullptr);
}

} // namespace
