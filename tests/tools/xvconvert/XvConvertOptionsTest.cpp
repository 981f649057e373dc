// The host program's command line, compiled in from its own source (the tool is not a library).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/xvconvert/ConvertOptions.cpp"

using namespace XvConvert;

namespace {

// Feeds argument lists to the command-line parser and checks the outcome, the options it filled in
// and, on errors, that there is a message. Scan settings land in one scanSettings record meant for
// every input, next to flags that tell whether a text setting was given or left at its default.
// Valid command lines, defaults, help and version, project options and refusals are covered in
// turn. No file is opened, so the paths used here need not exist.
ParseResult parse(std::vector<std::string> arguments) { return parseConvertOptions(arguments); }

TEST(XvConvertOptions, SettingsReachTheScanRecordOfEveryInput)
{
    // Mixes both spellings, "--temp=/tmp/t" and "--out" followed by its value, and puts inputs
    // before and after the options.
    const ParseResult r = parse({"room.pts",
                                 "--out",
                                 "/data/out",
                                 "--temp=/tmp/t",
                                 "--columns",
                                 "x,y,z,i,r,g,b",
                                 "--separators",
                                 "\\s,\\t",
                                 "--skip",
                                 "1",
                                 "--scale",
                                 "0.001",
                                 "--min-range",
                                 "0.5",
                                 "--max-range=80",
                                 "--min-intensity",
                                 "5",
                                 "--max-intensity",
                                 "95",
                                 "--density",
                                 "250",
                                 "--up-axis",
                                 "-y",
                                 "--source-crs",
                                 "EPSG:4326",
                                 "--target-crs",
                                 "EPSG:25832",
                                 "--no-normals",
                                 "--no-index",
                                 "--plugins",
                                 "/opt/plugins",
                                 "b\xc3\xa4r.e57"});
    ASSERT_EQ(r.outcome, ParseOutcome::Convert) << r.message;
    const ConvertOptions& o = r.options;
    // Inputs keep their order, and the UTF-8 bytes c3 a4 arrive as the single wide character
    // U+00E4.
    EXPECT_EQ(o.inputFiles, (std::vector<std::wstring>{L"room.pts", L"b\u00e4r.e57"}));
    EXPECT_EQ(o.outputDirectory, L"/data/out");
    EXPECT_EQ(o.tempDirectory, L"/tmp/t");
    EXPECT_EQ(o.pluginDirectory, L"/opt/plugins");
    const auto& s = o.scanSettings;
    EXPECT_EQ(s.textProperties.columns, (std::vector<std::int32_t>{0, 1, 2, 3, 4, 5, 6}));
    // The argument is a run of characters, not a comma-separated list: \s becomes a space, the
    // comma stands for itself and \t becomes a tab.
    EXPECT_EQ(s.textProperties.separators, L" ,\t");
    EXPECT_EQ(s.textProperties.skipLines, 1);
    EXPECT_EQ(s.textProperties.scale, 0.001);
    // These flags matter later: makeScanRecord guesses the columns from the file unless
    // columnsGiven is set.
    EXPECT_TRUE(o.columnsGiven && o.separatorsGiven && o.skipLinesGiven && o.textScaleGiven);
    EXPECT_EQ(s.minRange, 0.5);
    EXPECT_EQ(s.maxRange, 80.0);
    EXPECT_EQ(s.minIntensity, 5.0f);
    EXPECT_EQ(s.maxIntensity, 95.0f);
    EXPECT_EQ(s.density, 250);
    // Negative axes are the positive code plus 3, so -y is 1 + 3 = 4.
    EXPECT_EQ(s.upAxis, 4);
    EXPECT_EQ(s.sourceCoordinateSystem, L"EPSG:4326");
    EXPECT_EQ(s.targetCoordinateSystem, L"EPSG:25832");
    EXPECT_FALSE(s.computeNormals);
    EXPECT_FALSE(s.createIndexedScan);
    // Only the normals and the indexed scan were switched off, so the range image must keep its
    // default of true.
    EXPECT_TRUE(s.createRangeImage);
}

TEST(XvConvertOptions, WithoutOptionsTheRecordDefaultsStand)
{
    const ParseResult r = parse({"a.xyz"});
    ASSERT_EQ(r.outcome, ParseOutcome::Convert);
    const auto& s = r.options.scanSettings;
    // Code 2 is the z axis.
    EXPECT_EQ(s.upAxis, 2);
    EXPECT_EQ(s.density, 0);
    EXPECT_TRUE(s.computeNormals && s.createRangeImage && s.createIndexedScan);
    // Defaults must not count as given, or the column guess for text files would be bypassed.
    EXPECT_FALSE(r.options.columnsGiven || r.options.separatorsGiven);
    EXPECT_TRUE(r.options.outputDirectory.empty() && r.options.tempDirectory.empty());
}

TEST(XvConvertOptions, UpAxisNamesAndCodes)
{
    // Letters work in either case with an optional sign, and the numeric codes are taken directly.
    // 0 and 5 are the two ends of the range; 6 is refused in the last test.
    const std::pair<const char*, std::int32_t> cases[] = {{"x", 0},  {"+Y", 1}, {"z", 2}, {"-x", 3},
                                                          {"-Y", 4}, {"-z", 5}, {"0", 0}, {"5", 5}};
    for (const auto& [text, code] : cases) {
        const ParseResult r = parse({"--up-axis", text, "f.pts"});
        ASSERT_EQ(r.outcome, ParseOutcome::Convert) << text;
        EXPECT_EQ(r.options.scanSettings.upAxis, code) << text;
    }
}

TEST(XvConvertOptions, HelpAndVersionWinOverEverythingElse)
{
    // Help and version need no input file, and their position among the arguments does not matter.
    EXPECT_EQ(parse({"a.pts", "--help"}).outcome, ParseOutcome::ShowHelp);
    EXPECT_EQ(parse({"-h"}).outcome, ParseOutcome::ShowHelp);
    EXPECT_EQ(parse({"--version", "a.pts"}).outcome, ParseOutcome::ShowVersion);
    EXPECT_NE(usageText().find("--columns"), std::string::npos);
}

TEST(XvConvertOptions, FilesAfterDoubleDashMayStartWithADash)
{
    // After the double dash nothing is read as an option, so "--odd.pts" is not rejected as
    // unknown and a single dash is kept as a plain file name.
    const ParseResult r = parse({"--", "--odd.pts", "-"});
    ASSERT_EQ(r.outcome, ParseOutcome::Convert);
    EXPECT_EQ(r.options.inputFiles, (std::vector<std::wstring>{L"--odd.pts", L"-"}));
}

TEST(XvConvertOptions, ProjectOptionsNameTheFileAndItsVariant)
{
    const ParseResult plain = parse({"a.pts", "--project", "out/site.xvp"});
    ASSERT_EQ(plain.outcome, ParseOutcome::Convert);
    EXPECT_EQ(plain.options.projectFile, L"out/site.xvp");
    // Without further flags assets are off and the preview is on; the second command line turns
    // both around.
    EXPECT_FALSE(plain.options.projectAssets);
    EXPECT_TRUE(plain.options.projectPreview);
    const ParseResult assets = parse({"--project=site.xvp", "--assets", "--no-preview", "a.pts"});
    ASSERT_EQ(assets.outcome, ParseOutcome::Convert);
    EXPECT_EQ(assets.options.projectFile, L"site.xvp");
    EXPECT_TRUE(assets.options.projectAssets);
    EXPECT_FALSE(assets.options.projectPreview);
    EXPECT_EQ(assets.options.inputFiles, (std::vector<std::wstring>{L"a.pts"}));
    // The extension check ignores case.
    EXPECT_EQ(parse({"--project", "out/SITE.XVP", "a.pts"}).outcome, ParseOutcome::Convert);
}

TEST(XvConvertOptions, BadArgumentsAreRefusedWithAMessage)
{
    // Each row includes an input file, so the refusal comes from the option and not from a lack of
    // inputs. Some limits follow from the types: 99999999999 does not fit in 32 bits, and 1e300 is
    // finite as a double but too large for the float that holds an intensity. Ranges must not be
    // reversed, switches such as --no-normals take no value, and --assets or --no-preview without
    // --project is an error.
    const std::vector<std::vector<std::string>> cases = {
        {"--frobnicate", "a.pts"},
        {"a.pts", "--out"},
        {"--out", "", "a.pts"},
        {"--columns", "x,y,i", "a.pts"},
        {"--columns", "x,y,z,q", "a.pts"},
        {"--columns", "x,,y,z", "a.pts"},
        {"--separators", "", "a.pts"},
        {"--separators", "\\q", "a.pts"},
        {"--separators", ",\\", "a.pts"},
        {"--skip", "-1", "a.pts"},
        {"--skip", "1x", "a.pts"},
        {"--skip", "99999999999", "a.pts"},
        {"--scale", "0", "a.pts"},
        {"--scale", "nan", "a.pts"},
        {"--scale", "inf", "a.pts"},
        {"--max-range", "-3", "a.pts"},
        {"--min-range", "5", "--max-range", "2", "a.pts"},
        {"--min-intensity", "60", "--max-intensity", "40", "a.pts"},
        {"--max-intensity", "1e300", "a.pts"},
        {"--density", "1001", "a.pts"},
        {"--density", "12.5", "a.pts"},
        {"--up-axis", "w", "a.pts"},
        {"--up-axis", "6", "a.pts"},
        {"--no-normals=yes", "a.pts"},
        {"--project", "", "a.pts"},
        // Anything but a project file name would be replaced by the project file.
        {"--project", "out/a.xvs", "a.pts"},
        {"--project", "a.pts", "a.pts"},
        {"--project", "out/", "a.pts"},
        {"--project", "out/.xvp", "a.pts"},
        {"--assets", "a.pts"},
        {"--no-preview", "a.pts"},
        {"--project", "p.xvp", "--assets=1", "a.pts"},
    };
    for (const auto& arguments : cases) {
        const ParseResult r = parse(arguments);
        // Prints the whole argument list, since a failure inside the loop would not otherwise tell
        // which row it came from.
        EXPECT_EQ(r.outcome, ParseOutcome::Error) << ::testing::PrintToString(arguments);
        EXPECT_FALSE(r.message.empty()) << ::testing::PrintToString(arguments);
    }
}

} // namespace
