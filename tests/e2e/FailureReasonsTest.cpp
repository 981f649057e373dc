// Every kind of failed scan a user can meet, converted by the built xvconvert in one run: each
// summary line carries the failing status and the library's reason in words, naming the file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "E2ETestSupport.h"
#include "tools/XvConvertProcess.h"

namespace {

namespace fs = std::filesystem;
namespace T = Velmora::Oravex::E57::TestSupport;
using Velmora::Oravex::ImportExport::E2E::RunFolders;

// The temporary stream is flushed and closed at the end of the statement, so the file is complete
// before the program under test opens it. Binary mode keeps the bytes as given, which the
// generated noise needs.
void writeText(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

fs::path fixture(const std::string& name) { return fs::path(XV_FIXTURES_DIR) / "e57" / name; }

// The summary line of each scan, by scan name.
std::map<std::string, std::string> summaryLines(const std::string& out)
{
    std::map<std::string, std::string> lines;
    std::istringstream in(out);
    // The name ends at the first double space, so "absent  1001 StatusPathError" is stored under
    // "absent". Lines without a double space are dropped, and a later line with the same name
    // replaces the earlier one.
    for (std::string line; std::getline(in, line);)
        if (const auto gap = line.find("  "); gap != std::string::npos)
            lines[line.substr(0, gap)] = line;
    return lines;
}

TEST(FailureReasons, EachFailedScanSaysWhatFailedOnWhichFile)
{
    if (!fs::exists(xvtest::builtXvconvert()))
        GTEST_SKIP() << "xvconvert is not built";
    RunFolders run;
    const fs::path in = run.in();
    // Since the summary is looked up by stem, two cases must not share one, even with different
    // extensions.
    const struct Case {
        const char* name; // the input's file name; the scan is named after its stem
        std::function<void(const fs::path&)> make;
        const char* status;
        std::vector<std::string> reason; // fragments; "@" stands for the input's path
    } cases[] = {
        {"absent.pts", [](const fs::path&) {}, "1001 StatusPathError", {"@ does not exist"}},
        {"notes.unknownext",
         [](const fs::path& p) { writeText(p, "1 2 3\n"); },
         "100001 StatusProcessorInitFailed",
         {"no reader for @", "\".unknownext\""}},
        {"noise.e57",
         [](const fs::path& p) {
             // Repeatable noise: the bytes start 7, 138, 13 and, as 131 is odd, run through all
             // 256 values before repeating. They do not begin with the signature an E57 file
             // needs.
             std::string bytes(5000, '\0');
             for (std::size_t i = 0; i < bytes.size(); ++i)
                 bytes[i] = static_cast<char>(i * 131 + 7);
             writeText(p, bytes);
         },
         "101 StatusFailed",
         {"E57: ", "(@)"}},
        {"noscans.e57",
         [](const fs::path& p) { T::writeE57File(p.string(), T::writeE57(T::TestFile{}).bytes); },
         "101 StatusFailed",
         {"@ holds no scans"}},
        {"nopoints.e57",
         [](const fs::path& p) { fs::copy_file(fixture("ZeroPoints.e57"), p); },
         "100014 StatusEmptyScan",
         {"@ holds no points to convert"}},
        {"badvector.e57",
         [](const fs::path& p) { fs::copy_file(fixture("InvalidCVHeader.e57"), p); },
         "100013 StatusImportFailed",
         {"E57: ", "(while reading @)"}},
        {"words.pts",
         [](const fs::path& p) { writeText(p, "x y z\nnot a number\n"); },
         "100014 StatusEmptyScan",
         {"@ holds no points to convert"}},
        {"apart.pts",
         [](const fs::path& p) { writeText(p, "1e308 1e308 1e308\n-1e308 -1e308 -1e308\n1 2 3\n"); },
         "StatusEmptyScan",
         {"the points of @ lie too far apart to index"}},
        {"unreadable.xvts",
         [](const fs::path& p) { writeText(p, "not the plug-in's format\n"); },
         "100001 StatusProcessorInitFailed",
         {"the plug-in for \".xvts\" files finds no scan it can read in @"}},
    };
    // All inputs go into one run, so the test also shows that one failed scan does not keep the
    // others from being reported.
    std::vector<std::string> arguments = {"--out",     run.out().string(),
                                          "--temp",    run.tmp().string(),
                                          "--plugins", (fs::path(XV_BINARY_DIR) / "tests/plugins/xvip").string()};
    for (const Case& c : cases) {
        // Each input is made just before its path is added. The maker for "absent.pts" does
        // nothing, so that path is passed on without a file behind it.
        c.make(in / c.name);
        arguments.push_back((in / c.name).string());
    }
    const xvtest::XvConvertResult result = xvtest::runXvconvert(arguments);
    // The exit code belongs to the whole run; which scan failed and why can only be read from the
    // summary lines.
    EXPECT_EQ(result.exitCode, 1) << result.out << result.err;
    const auto lines = summaryLines(result.out);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto it = lines.find(fs::path(c.name).stem().string());
        // A missing line ends the test here, because the checks below read through the iterator.
        ASSERT_NE(it, lines.end()) << result.out;
        const std::string& line = it->second;
        EXPECT_NE(line.find(c.status), std::string::npos) << line;
        // Taken by copy, since the placeholder is overwritten below while the case table stays
        // constant.
        for (std::string fragment : c.reason) {
            // Only the first "@" is replaced, so a fragment can name the path once. "(@)" becomes
            // the full input path in brackets, exactly as it was given on the command line.
            if (const auto at = fragment.find('@'); at != std::string::npos)
                fragment.replace(at, 1, (in / c.name).string());
            EXPECT_NE(line.find(fragment), std::string::npos) << line << "\nmissing: " << fragment;
        }
    }
}

} // namespace
