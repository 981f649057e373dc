// What xvconvert's summary names as a scan's output, and what it reads of an input before the
// conversion, run through the built program and the host's own pieces.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <vector>

#include "conversion/ConverterTestSupport.h"
#include "tools/XvConvertProcess.h"
#include "tools/xvconvert/HostSupport.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        result.push_back(line);
    return result;
}

TEST(XvConvertSummary, ListsOnlyRegularFilesThisRunWrote)
{
    if (!fs::exists(xvtest::builtXvconvert()))
        GTEST_SKIP() << "xvconvert is not built";
    xvtest::TempDir work("summary");
    const fs::path out = work / "out";
    fs::create_directories(out);
    xvtest::writeTextScan(work / "room.pts", 300);
    xvtest::writeTextScan(work / "hall.pts", 300);
    xvtest::writeGriddedE57(work / "dome.e57", "dome", 12, 12);
    // A user's folder where room.xvs would go, and a scan file left by an earlier run of hall
    // whose input is now damaged.
    fs::create_directories(out / "room.xvs");
    std::ofstream(out / "hall.xvs") << "earlier run";
    std::ofstream(work / "hall.pts", std::ios::trunc) << "not a number\n";

    const xvtest::XvConvertResult run =
        xvtest::runXvconvert({"--out", out.string(), "--temp", (work / "tmp").string(), (work / "room.pts").string(),
                              (work / "hall.pts").string(), (work / "dome.e57").string()});
    EXPECT_EQ(run.exitCode, 1) << run.err;
    const std::vector<std::string> summary = lines(run.out);
    ASSERT_EQ(summary.size(), 3u) << run.out;
    // The files column lists nothing; the reason in brackets may name the file it could not write.
    const auto files = [](const std::string& line) { return line.substr(0, line.find(" (")); };
    EXPECT_EQ(files(summary[0]).find(out.string()), std::string::npos) << summary[0];
    EXPECT_NE(summary[0].find("cannot write the scan file " + (out / "room.xvs").string()), std::string::npos)
        << summary[0];
    EXPECT_EQ(files(summary[1]).find(out.string()), std::string::npos) << summary[1];
    EXPECT_NE(summary[2].find("100 StatusSuccess"), std::string::npos) << summary[2];
    EXPECT_NE(summary[2].find((out / "dome.xvs").string()), std::string::npos) << summary[2];
    EXPECT_NE(summary[2].find((out / "dome.xvc").string()), std::string::npos) << summary[2];
    EXPECT_TRUE(fs::is_directory(out / "room.xvs"));
}

TEST(XvConvertSummary, SnapshotTellsReplacedFilesFromUntouchedOnes)
{
    using namespace XvConvert;
    xvtest::TempDir out("snapshot");
    std::ofstream(out / "kept.xvs") << "old";
    std::ofstream(out / "replaced.xvs") << "old";
    fs::create_directories(out / "folder.xvc");
    const OutputSnapshot before = snapshotOutputs(out.wpath());
    std::ofstream(out / "replaced.xvs.part") << "new";
    fs::rename(out / "replaced.xvs.part", out / "replaced.xvs");
    std::ofstream(out / "new.xvc") << "new";
    EXPECT_FALSE(writtenSince((out / "kept.xvs").string(), before));
    EXPECT_TRUE(writtenSince((out / "replaced.xvs").string(), before));
    EXPECT_TRUE(writtenSince((out / "new.xvc").string(), before));
    EXPECT_FALSE(writtenSince((out / "folder.xvc").string(), before));
    EXPECT_FALSE(writtenSince((out / "missing.xvs").string(), before));
}

TEST(XvConvertSummary, ColumnGuessReadsABoundedSampleAndNeverWaitsOnAFifo)
{
    using namespace XvConvert;
    xvtest::TempDir dir("guess");
    const fs::path fifo = dir / "pipe.pts";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // 3 MiB without a line end, then a line that would say x y z i.
    {
        std::ofstream endless(dir / "endless.pts", std::ios::binary);
        endless << std::string(3 << 20, '7') << "\n1 2 3 4\n";
    }
    for (const fs::path& path : {fifo, dir / "endless.pts"}) {
        SCOPED_TRACE(path.string());
        auto guess = std::async(std::launch::async, [&] { return guessTextColumns(path.wstring(), L" \t,;"); });
        if (guess.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
            const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
            if (writer >= 0)
                ::close(writer);
            FAIL() << "the guess blocked";
        }
        EXPECT_EQ(guess.get(), (std::vector<std::int32_t>{0, 1, 2}));
    }
}

} // namespace
