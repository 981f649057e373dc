// Two runs of the built xvconvert converting into one output folder at the same time: the
// final scan files are each one whole conversion, and no intermediate file stays behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "E2ETestSupport.h"
#include "tools/XvConvertProcess.h"
#include "xvs/XvsTestReader.h"

namespace {

namespace fs = std::filesystem;
using namespace Velmora::Oravex::ImportExport::E2E;

// Each case starts both processes before waiting for either, so that their work can overlap in the
// shared output folder.
TEST(ConcurrentRuns, TwoRunsIntoOneFolderLeaveWholeScanFiles)
{
    if (!fs::exists(xvtest::builtXvconvert()))
        GTEST_SKIP() << "xvconvert is not built";
    RunFolders folders;
    const fs::path text = writeRoomText(folders.in(), "room", 40, 80);
    const fs::path grid = writeGriddedE57(folders.in(), "dome", 30, 60);
    // The same text twice, and two files whose scans share a name.
    fs::create_directories(folders.in() / "other");
    // Same file name in another folder, so both runs aim at room.xvs. The sizes passed differ, 30
    // by 70 against 40 by 80, so the two scans are not interchangeable.
    const fs::path twin = writeRoomText(folders.in() / "other", "room", 30, 70);
    const struct {
        const char* what;
        fs::path first, second;
        std::vector<std::string> outputs;
    } cases[] = {
        {"same text", text, text, {"room.xvs"}},
        {"same scan name", text, twin, {"room.xvs"}},
        {"same gridded scan", grid, grid, {"Station A.xvs", "Station A.xvc"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Whether the runs collide depends on timing, so each case is repeated to give different
        // overlaps a chance.
        for (int round = 0; round < 20; ++round) {
            SCOPED_TRACE(round);
            folders.resetOutputs();
            xvtest::XvConvertProcess a;
            xvtest::XvConvertProcess b;
            // Each run has a temporary folder of its own, which leaves the output folder as the
            // only place where they can meet.
            ASSERT_TRUE(
                a.start({"--out", folders.out().string(), "--temp", (folders.tmp() / "a").string(), c.first.string()}));
            ASSERT_TRUE(b.start(
                {"--out", folders.out().string(), "--temp", (folders.tmp() / "b").string(), c.second.string()}));
            const xvtest::XvConvertResult ra = a.wait();
            const xvtest::XvConvertResult rb = b.wait();
            EXPECT_EQ(ra.exitCode, 0) << ra.out << ra.err;
            EXPECT_EQ(rb.exitCode, 0) << rb.out << rb.err;
            for (const std::string& name : c.outputs) {
                const fs::path path = folders.out() / name;
                ASSERT_TRUE(fs::is_regular_file(path)) << name << " in " << joined(listTree(folders.out()));
                if (path.extension() == ".xvs") {
                    xvs_test::XvsFile file;
                    ASSERT_TRUE(xvs_test::readXvsFile(path.string(), file)) << name;
                    // The message is built only when the check fails, and then the list has a
                    // first entry to print.
                    EXPECT_TRUE(file.problems.empty()) << name << ": " << file.problems.front();
                    // The count the file states has to match the points it really keeps, which a
                    // mix of two conversions would break.
                    EXPECT_EQ(file.pointCount, file.keptPointTotal()) << name;
                }
            }
            for (const std::string& entry : listTree(folders.out())) {
                EXPECT_EQ(entry.find("_temp"), std::string::npos) << entry;
                EXPECT_EQ(entry.find(".temp"), std::string::npos) << entry;
            }
            // Stops at the first bad round, so one fault is not reported again by the rest of the
            // 60 rounds.
            if (::testing::Test::HasFailure())
                return;
        }
    }
}

} // namespace
