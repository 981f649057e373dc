// Ctrl-C in the last moments of a run that also assembles a project file: the program stops
// before it begins the project file, with the exit status of an interrupted run.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "E2ETestSupport.h"
#include "tools/XvConvertProcess.h"

namespace {

namespace fs = std::filesystem;
using namespace Velmora::Oravex::ImportExport::E2E;

constexpr std::chrono::seconds HangGuard{60};

TEST(ProjectInterrupt, CtrlCAsTheLastScanFinishesLeavesTheProjectUnwritten)
{
    if (!fs::exists(xvtest::builtXvconvert()))
        GTEST_SKIP() << "xvconvert is not built";
    RunFolders folders;
    const fs::path text = writeRoomText(folders.in(), "room", 40, 80);
    // The run's own temporary folder shows when the project save has begun.
    const fs::path systemTemp = folders.root() / "systemtmp";
    fs::create_directories(systemTemp);
    const fs::path project = folders.root() / "site.xvp";
    xvtest::XvConvertProcess process;
    ASSERT_TRUE(process.start({"--out", folders.out().string(), "--temp", folders.tmp().string(), "--project",
                               project.string(), text.string()},
                              {"TMPDIR=" + systemTemp.string()}));
    // The scan file appears as the conversion ends, before the host notices that it has;
    // the run is held there while the interrupt is delivered.
    while (process.running() && !fs::exists(folders.out() / "room.xvs"))
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    process.signal(SIGSTOP);
    const bool saveBegun = fs::exists(project) || !listTree(systemTemp / "Velmora" / "PYLORA").empty();
    process.signal(SIGINT);
    process.signal(SIGCONT);
    const xvtest::XvConvertResult run = process.wait(HangGuard);
    ASSERT_FALSE(run.hung);
    if (saveBegun)
        GTEST_SKIP() << "the project save had begun before the interrupt reached the run";
    EXPECT_EQ(run.exitCode, 130) << run.out << run.err;
    EXPECT_FALSE(fs::exists(project)) << run.out;
    EXPECT_TRUE(listTree(systemTemp / "Velmora" / "PYLORA").empty());
}

} // namespace
