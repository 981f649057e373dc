// The built xvconvert refuses coordinate-system options it could not use before it starts.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "tools/XvConvertProcess.h"

namespace fs = std::filesystem;

namespace {

// Runs the built program once for each row of unusable coordinate options and expects exit code 2,
// the matching message on stderr, nothing on stdout and no output folder, which together show that
// the refusal came before any conversion work. A last run with a usable pair and an absent input
// must get past that check and fail differently. The runs share one randomly named folder under
// the system's temporary directory, removed at the end.
TEST(XvConvertCoordinateOptions, UnusableSystemsAreRefusedBeforeTheConversionStarts)
{
    if (!fs::exists(xvtest::builtXvconvert()))
        GTEST_SKIP() << "xvconvert is not built";
    std::random_device rd;
    const fs::path work = fs::temp_directory_path() / ("xv-crs-" + std::to_string(rd()) + std::to_string(rd()));
    fs::create_directories(work);
    const fs::path scan = work / "room.pts";
    std::ofstream(scan) << "1 2 3\n4 5 6\n7 8 9\n";
    const fs::path out = work / "out";

    const struct {
        std::vector<std::string> options;
        std::string says;
    } cases[] = {
        {{"--source-crs", "/etc/passwd"}, "--source-crs '/etc/passwd': refused: it names a file"},
        {{"--source-crs", "EPSG:999999"}, "--source-crs 'EPSG:999999': not a known coordinate system"},
        {{"--source-crs", "EPSG:4326", "--target-crs", "+proj=utm +zone=33"},
         "--target-crs '+proj=utm +zone=33': refused"},
        {{"--target-crs", "EPSG:32633"}, "--target-crs needs --source-crs"},
        {{"--source-crs", ""}, "--source-crs needs a coordinate system"},
        {{"--source-crs", "EPSG:4326", "--target-crs", "ESRI:1"},
         "--target-crs 'ESRI:1': not a known coordinate system"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> arguments{"--out", out.string()};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        arguments.push_back(scan.string());
        SCOPED_TRACE(c.options.back());
        const xvtest::XvConvertResult run = xvtest::runXvconvert(arguments);
        EXPECT_EQ(run.exitCode, 2) << run.err;
        // A substring match, so a row may give only the start of its message, as the one ending in
        // "refused" does.
        EXPECT_NE(run.err.find("xvconvert: " + c.says), std::string::npos) << run.err;
        EXPECT_TRUE(run.out.empty()) << run.out;
        // The rows share this folder and the test never creates it, so one run that made it would
        // fail the later rows too.
        EXPECT_FALSE(fs::exists(out)) << "nothing was started";
    }

    // A usable pair passes the check: the run goes on (and reports the missing input).
    const xvtest::XvConvertResult usable =
        xvtest::runXvconvert({"--out", out.string(), "--source-crs", "EPSG:4326", "--target-crs", "EPSG:32633",
                              (work / "absent.pts").string()});
    // Exit code 1 instead of 2 separates a failed input from a refused command line.
    EXPECT_EQ(usable.exitCode, 1) << usable.err;
    EXPECT_NE(usable.out.find("absent"), std::string::npos) << usable.out;
    std::error_code ec;
    fs::remove_all(work, ec);
}

} // namespace
