// The built program's project file records how each scan was converted: one shot per scan
// with the settings the command line gave, read back from the archive with minizip and
// tinyxml2.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "conversion/ConverterTestSupport.h"
#include "project/ProjectTestSupport.h"

namespace fs = std::filesystem;

namespace {

using Attributes = std::vector<std::pair<std::string, std::string>>;

// Converts two generated scans with the built program, asks for a project file and checks the XML
// inside it against the command line. Shots are collected by name, then their paths, text settings
// and filter settings are compared. The two lookup helpers accept null, so they can be chained: a
// missing element becomes an empty attribute list and shows up as a failed comparison, not a
// crash. Attributes are kept in document order, so the comparisons depend on the order in which
// they were written.
Attributes attributesOf(const tinyxml2::XMLElement* element)
{
    Attributes out;
    if (element != nullptr)
        for (const tinyxml2::XMLAttribute* a = element->FirstAttribute(); a != nullptr; a = a->Next())
            out.emplace_back(a->Name(), a->Value());
    return out;
}

// Follows the first child with each tag in turn. Once a tag is missing the result stays null
// through the remaining steps, and an empty list returns the element itself.
const tinyxml2::XMLElement* path(const tinyxml2::XMLElement* element, std::initializer_list<const char*> tags)
{
    for (const char* tag : tags)
        element = element == nullptr ? nullptr : element->FirstChildElement(tag);
    return element;
}

TEST(XvConvertProject, EachSampleScanBecomesAShotWithTheCommandLinesSettings)
{
    const fs::path tools = fs::path(XV_BINARY_DIR) / "tools";
    if (!fs::exists(tools / "xvconvert") || !fs::exists(tools / "make_sample_scan"))
        GTEST_SKIP() << "the tools are not built in " << tools;
    xvtest::TempDir work("projectshots");
    const std::string samples = (work / "samples").string();
    const std::string out = (work / "out").string();
    fs::create_directories(samples);
    const std::string make = (tools / "make_sample_scan").string();
    ASSERT_EQ(std::system((make + " --pts " + samples + "/room.pts --rows 30 --columns 40").c_str()), 0);
    ASSERT_EQ(std::system((make + " --e57 " + samples + "/room-grid.e57 --rows 20 --columns 45").c_str()), 0);
    const std::string project = out + "/room.xvp";
    const std::string command =
        (tools / "xvconvert").string() + " --out " + out + " --temp " + (work / "tmp").string() + " --project " +
        project +
        " --columns x,y,z,i,r,g,b --skip 1 --min-range 0.5 --max-range 50 --min-intensity 1 --max-intensity 90"
        " --density 500 --up-axis y " +
        samples + "/room.pts " + samples + "/room-grid.e57 >/dev/null 2>&1";
    // Exit code 0 means that both inputs converted; the checks on two shots below rely on it.
    ASSERT_EQ(std::system(command.c_str()), 0);

    const project_test::ProjectXml xml(project);
    ASSERT_NE(xml.root(), nullptr);
    const auto* projectElement = xml.root()->FirstChildElement("Project");
    ASSERT_NE(projectElement, nullptr);
    // Keyed by shot name, so the order of the shots in the file does not matter.
    std::map<std::string, const tinyxml2::XMLElement*> shots;
    for (auto* shot = projectElement->FirstChildElement("ShotInfo"); shot != nullptr;
         shot = shot->NextSiblingElement("ShotInfo"))
        shots[shot->Attribute("name")] = shot;
    ASSERT_EQ(shots.size(), 2u);
    ASSERT_EQ(shots.count("room"), 1u);
    ASSERT_EQ(shots.count("room-grid"), 1u);

    const auto* text = shots["room"];
    EXPECT_STREQ(text->Attribute("type"), "UNSTRUCTURED");
    EXPECT_EQ(text->Attribute("path"), out + "/room.xvs");
    // Relative to the folder of the project file: room.xvp and room.xvs both lie in the output
    // folder, which leaves just the file name.
    EXPECT_STREQ(text->Attribute("relativePath"), "room.xvs");
    EXPECT_EQ(text->Attribute("rawScanPath"), samples + "/room.pts");
    // An absent attribute comes back as null, and here that is the expected way to say structured.
    EXPECT_EQ(shots["room-grid"]->Attribute("type"), nullptr) << "structured is the default, not written";
    EXPECT_EQ(shots["room-grid"]->Attribute("rawScanPath"), samples + "/room-grid.e57");

    const auto* textSettings = path(text, {"ScanImportSettings", "ScanImportTextSettings"});
    ASSERT_NE(textSettings, nullptr);
    EXPECT_STREQ(textSettings->Attribute("skipLines"), "1");
    // The names x,y,z,i,r,g,b from the command line are stored as their codes, 0 to 6, in the
    // order given.
    std::vector<std::string> columns;
    for (auto* c = textSettings->FirstChildElement("TextImportColumn"); c != nullptr;
         c = c->NextSiblingElement("TextImportColumn"))
        columns.emplace_back(c->Attribute("index"));
    EXPECT_EQ(columns, (std::vector<std::string>{"0", "1", "2", "3", "4", "5", "6"}));

    // The filter and advanced settings apply to both kinds of scan, so the text shot and the
    // gridded shot must carry the same values.
    for (const auto& [name, shot] : shots) {
        const auto* filters = path(shot, {"ScanImportSettings", "ScanImportFilterSettings"});
        EXPECT_EQ(attributesOf(path(filters, {"RangeClip"})), (Attributes{{"min", "0.5"}, {"max", "50"}})) << name;
        EXPECT_EQ(attributesOf(path(filters, {"IntensityClip"})), (Attributes{{"min", "1"}, {"max", "90"}})) << name;
        // The command line names no noise option, so MEDIUM is the level written by default.
        EXPECT_EQ(attributesOf(path(filters, {"NoiseFilter"})), (Attributes{{"level", "MEDIUM"}})) << name;
        EXPECT_EQ(attributesOf(path(shot, {"ScanImportSettings", "ScanImportAdvancedSettings"})),
                  (Attributes{{"density", "500"}, {"upDirection", "Y"}}))
            << name;
        // Only the presence of the size element is checked, not its numbers.
        EXPECT_NE(path(shot, {"OrientedBoundingBox", "tform", "S"}), nullptr) << name << ": the box has a size";
    }
}

} // namespace
