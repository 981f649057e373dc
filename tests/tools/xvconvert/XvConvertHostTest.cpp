// The host program's pieces around the converter, compiled in from its own source (the tool
// is not a library), and the built program run on the sample scans as a user runs it.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "conversion/ConverterTestSupport.h"
#include "import/selection/ImportFileManager.h"
#include "tools/xvconvert/HostSupport.cpp"

using namespace Velmora::Oravex;
using namespace Velmora::Oravex::ImportExport;
using namespace XvConvert;
using Foundation::XVString;
namespace fs = std::filesystem;

namespace {

// Checks the host's helper functions directly and then the whole tool through the shell. The
// helpers guess text columns, build scan records, format progress, and drop scans that have no
// output left to write; the summary is built from the converter, the status registry and the
// reasons for the dropped scans. The last test generates sample scans, converts them and compares
// the printed summary line by line.
TEST(XvConvertHost, TextColumnsFollowTheFirstDataLine)
{
    xvtest::TempDir dir("columns");
    const struct {
        const char* text;
        std::vector<std::int32_t> columns;
    } cases[] = {
        {"3\n1 2 3 40 255 0 0\n", {0, 1, 2, 3, 4, 5, 6}},
        {"# header\n1,2,3,10,20,30\n", {0, 1, 2, 4, 5, 6}},
        {"1;2;3;0.5\n", {0, 1, 2, 3}},
        {"1 2 3\n", {0, 1, 2}},
        {"x y z\n", {0, 1, 2}},
        {"", {0, 1, 2}},
    };
    // Codes 0 to 6 stand for x, y, z, i, r, g, b. A lone number or a # line is passed over; seven
    // values fill all the codes, six skip code 3 and give 0, 1, 2, 4, 5, 6, and text or an empty
    // file falls back to 0, 1, 2.
    for (const auto& c : cases) {
        {
            std::ofstream(dir / "s.pts") << c.text;
        }
        EXPECT_EQ(guessTextColumns((dir / "s.pts").wstring(), L" \t,;"), c.columns) << c.text;
    }

    ConvertOptions options;
    {
        std::ofstream(dir / "s.xyz") << "1 2 3 9\n";
    }
    // With no columns given, the record takes the guess from the file: four values on the line
    // give 0, 1, 2, 3.
    ScanImportData scan = makeScanRecord(options, (dir / "s.xyz").wstring());
    EXPECT_EQ(scan.textProperties.columns, (std::vector<std::int32_t>{0, 1, 2, 3}));
    EXPECT_EQ(scan.textProperties.separators, L" \t,;");
    EXPECT_TRUE(scan.scanName.empty());
    // Given columns win over the guess, even in an unusual order and with four values on the line.
    options.columnsGiven = true;
    options.scanSettings.textProperties.columns = {2, 1, 0};
    EXPECT_EQ(makeScanRecord(options, (dir / "s.xyz").wstring()).textProperties.columns,
              (std::vector<std::int32_t>{2, 1, 0}));
    // No such file exists here: the columns stay empty and the relative name still becomes an
    // absolute path.
    EXPECT_TRUE(makeScanRecord(ConvertOptions(), L"scan.e57").textProperties.columns.empty());
    EXPECT_TRUE(makeScanRecord(ConvertOptions(), L"scan.e57").filePath.starts_with(L"/"));
    // Non-ASCII names pass as UTF-8, whatever the C locale.
    const std::wstring umlaut = makeScanRecord(ConvertOptions(), L"R\u00e4um 1.e57").filePath;
    EXPECT_TRUE(umlaut.starts_with(L"/") && umlaut.ends_with(L"/R\u00e4um 1.e57")) << XVString(umlaut).getString();
}

TEST(XvConvertHost, ProgressLinesShowPercentTextAndTimeLeft)
{
    EXPECT_EQ(formatRemaining(75), "1:15");
    // 3725 seconds are 3600 + 2 * 60 + 5, and minutes get two digits once hours are shown.
    EXPECT_EQ(formatRemaining(3725), "1:02:05");
    const ProgressView running{"Converting \"a\" (1 of 2)", 50, 75};
    EXPECT_EQ(formatProgressLine(running), "50% Converting \"a\" (1 of 2), 1:15 left");
    // Half of the 24 cells are filled at 50 percent, and the line is padded to exactly the width
    // asked for, or cut to it as with 20 below.
    const std::string bar = formatProgressBar(running, 100);
    EXPECT_EQ(bar.size(), 100u);
    EXPECT_EQ(bar.rfind("[############------------]  50%  Converting \"a\" (1 of 2)  1:15 left", 0), 0u) << bar;
    EXPECT_EQ(formatProgressBar(running, 20).size(), 20u);
    // 200 percent is capped at 100, and the 9 seconds left are not printed.
    const ProgressView done{"Completed", 200, 9};
    EXPECT_EQ(formatProgressLine(done), "100% Completed");
}

TEST(XvConvertHost, ScansThatCannotProduceAnythingAreTakenOutWithAReason)
{
    // The manager is reached through a global accessor, so it is reset here and again at the end
    // to keep records from crossing between tests.
    ImportUtils::getImportFileManager().reset();
    xvtest::TempDir dir("nothing");
    xvtest::TempDir out("nothing-out");
    xvtest::writeTextScan(dir / "flat.pts", 20);
    xvtest::writeGriddedE57(dir / "grid.e57", "dome", 12, 12);
    xvtest::writeGriddedE57(dir / "kept.e57", "kept", 12, 12);
    {
        // This existing range image is what sets "kept" apart from "dome": both have range images
        // switched off, but only "dome" has no .xvc to fall back on.
        std::ofstream(out / "kept.xvc") << "present";
    }
    ImportStatusManager registry;
    PointCloudConverter converter(registry);
    converter.setOutputDirectory(out.wpath());
    ScanImportData flat = xvtest::textRecord(dir / "flat.pts");
    flat.createIndexedScan = false;
    ScanImportData grid = xvtest::fileRecord(dir / "grid.e57");
    grid.createRangeImage = false;
    ScanImportData kept = xvtest::fileRecord(dir / "kept.e57");
    kept.createRangeImage = false;
    converter.addUnconvertedScan(flat);
    converter.addUnconvertedScan(grid);
    converter.addUnconvertedScan(kept);

    const auto skipped = removeScansWithNothingToDo(converter);
    // The map is keyed by scan name, which for an E57 scan is the name stored in the file:
    // grid.e57 appears as "dome".
    ASSERT_EQ(skipped.size(), 2u);
    EXPECT_NE(skipped.at(L"flat").find("--no-index"), std::string::npos);
    EXPECT_NE(skipped.at(L"dome").find("dome.xvc"), std::string::npos);
    EXPECT_TRUE(converter.getScans()[0].isRemoved && converter.getScans()[1].isRemoved);
    EXPECT_FALSE(converter.getScans()[2].isRemoved);

    const auto summary = summarizeScans(converter, registry, skipped);
    // Scans taken out still get a summary entry, in the order they were added.
    ASSERT_EQ(summary.size(), 3u);
    EXPECT_FALSE(summary[0].succeeded);
    // rfind with position 0 matches only at the start, so this compares a prefix.
    EXPECT_EQ(formatSummaryLine(summary[0]).rfind("flat  0 not converted  0 points  -  (not converted: --no-index", 0),
              0u)
        << formatSummaryLine(summary[0]);
    ImportUtils::getImportFileManager().reset();
}

// The main job's own steps: make the sample scans, convert them, read the summary.
TEST(XvConvertHost, TheSampleScansConvertWithTheBuiltProgram)
{
    const fs::path tools = fs::path(XV_BINARY_DIR) / "tools";
    if (!fs::exists(tools / "xvconvert") || !fs::exists(tools / "make_sample_scan"))
        GTEST_SKIP() << "the tools are not built in " << tools;
    xvtest::TempDir work("mainjob");
    const std::string samples = (work / "samples").string();
    const std::string out = (work / "out").string();
    fs::create_directories(samples);
    const std::string make = (tools / "make_sample_scan").string();
    // 60 * 120 gives the 7200 points expected in the summary, and 40 * 90 below gives 3600.
    ASSERT_EQ(std::system((make + " --pts " + samples + "/room.pts --rows 60 --columns 120").c_str()), 0);
    ASSERT_EQ(std::system((make + " --e57 " + samples + "/room-grid.e57 --rows 40 --columns 90").c_str()), 0);
    const std::string summary = (work / "summary.txt").string();
    const std::string command = (tools / "xvconvert").string() + " --out " + out + " --temp " +
                                (work / "tmp").string() + " " + samples + "/room.pts " + samples + "/room-grid.e57 " +
                                samples + "/absent.pts >" + summary + " 2>/dev/null";
    const int result = std::system(command.c_str());
    // std::system returns a wait status, so the exit code may be read only after a normal exit is
    // confirmed.
    ASSERT_TRUE(WIFEXITED(result));
    EXPECT_EQ(WEXITSTATUS(result), 1) << "the absent file fails";
    std::ifstream in(summary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    // One missing input turns the exit code to 1 but does not stop the others; each input has its
    // line, in command-line order.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "room  100 StatusSuccess  7200 points  " + out + "/room.xvs");
    EXPECT_EQ(lines[1],
              "room-grid  100 StatusSuccess  3600 points  " + out + "/room-grid.xvs + " + out + "/room-grid.xvc");
    EXPECT_EQ(lines[2], "absent  1001 StatusPathError  0 points  -  (" + samples + "/absent.pts does not exist)");
    EXPECT_TRUE(xvtest::listFiles(work / "tmp").empty());
}

} // namespace
