// Inputs that are not regular files (a FIFO above all, which blocks an open until a writer
// comes) and a cancel in the middle of a scan, through the built xvconvert: every run ends,
// non-regular inputs are refused with the path-error status and a reason.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "E2ETestSupport.h"
#include "tools/XvConvertProcess.h"

namespace {

namespace fs = std::filesystem;
using namespace Velmora::Oravex::ImportExport::E2E;

// Generous: a blocked open never ends, a refused input ends at once.
constexpr std::chrono::seconds HangGuard{30};

TEST(NonRegularInput, FifosAndFoldersAreRefusedAndTheRunEnds)
{
    if (!fs::exists(xvtest::builtXvconvert()))
        GTEST_SKIP() << "xvconvert is not built";
    RunFolders folders;
    const fs::path plugins = fs::path(XV_BINARY_DIR) / "tests/plugins/xvip";
    std::vector<fs::path> inputs;
    for (const char* name : {"pipe.pts", "pipe.xyz", "pipe.txt", "pipe.e57", "pipe.xvc", "pipe.xvts"}) {
        inputs.push_back(folders.in() / name);
        ASSERT_EQ(::mkfifo(inputs.back().c_str(), 0600), 0);
    }
    fs::create_directories(folders.in() / "folder.pts");
    inputs.push_back(folders.in() / "folder.pts");
    for (const fs::path& input : inputs) {
        SCOPED_TRACE(input.filename().string());
        const xvtest::XvConvertResult run = xvtest::runXvconvert(
            {"--out", folders.out().string(), "--plugins", plugins.string(), input.string()}, {}, HangGuard);
        EXPECT_FALSE(run.hung) << "the run blocked on the input";
        EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
        EXPECT_NE(run.out.find("1001 StatusPathError"), std::string::npos) << run.out;
        EXPECT_NE(run.out.find(input.string() + " is not a regular file"), std::string::npos) << run.out;
    }
    EXPECT_TRUE(listTree(folders.out()).empty()) << joined(listTree(folders.out()));
}

TEST(NonRegularInput, AFifoWhereARangeImageIsReusedIsNotOpened)
{
    if (!fs::exists(xvtest::builtXvconvert()))
        GTEST_SKIP() << "xvconvert is not built";
    RunFolders folders;
    const fs::path grid = writeGriddedE57(folders.in(), "dome", 20, 40);
    ASSERT_EQ(::mkfifo((folders.out() / "Station A.xvc").c_str(), 0600), 0);
    const xvtest::XvConvertResult run =
        xvtest::runXvconvert({"--out", folders.out().string(), "--no-range-image", grid.string()}, {}, HangGuard);
    EXPECT_FALSE(run.hung);
    EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
    EXPECT_TRUE(fs::is_fifo(folders.out() / "Station A.xvc"));
}

TEST(NonRegularInput, CtrlCInTheMiddleOfAScanEndsTheRun)
{
    if (!fs::exists(xvtest::builtXvconvert()))
        GTEST_SKIP() << "xvconvert is not built";
    RunFolders folders;
    const fs::path big = folders.in() / "big.pts";
    {
        std::ofstream scan(big);
        for (int k = 0; k < 1500000; ++k)
            scan << (k % 1000) * 0.01 << ' ' << (k / 1000 % 1000) * 0.01 << ' ' << (k % 7) * 0.1 << "\n";
    }
    xvtest::XvConvertProcess process;
    ASSERT_TRUE(process.start({"--out", folders.out().string(), "--temp", folders.tmp().string(), big.string()}));
    // Wait until the scan is under way: its temporary folder has been made.
    while (process.running() && fs::is_empty(folders.tmp()))
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    process.signal(SIGINT);
    const xvtest::XvConvertResult run = process.wait(HangGuard);
    EXPECT_FALSE(run.hung);
    if (run.exitCode == 0)
        GTEST_SKIP() << "the run ended before the interrupt reached it";
    EXPECT_EQ(run.exitCode, 130) << run.out << run.err;
    EXPECT_NE(run.out.find("big  102 StatusCancelled"), std::string::npos) << run.out;
    EXPECT_TRUE(listTree(folders.out()).empty()) << joined(listTree(folders.out()));
    EXPECT_TRUE(listTree(folders.tmp()).empty()) << joined(listTree(folders.tmp()));
}

} // namespace
