// xvconvert's own temporary folders: marked with their owner, swept when the owner is gone.
// The mark code is compiled in from the tool's source (the tool is not a library); the host
// test that compiles in HostSupport.cpp links against it too.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>

#include "tools/XvConvertProcess.h"
#include "tools/xvconvert/TempFolderOwnership.cpp"

using namespace XvConvert;
namespace fs = std::filesystem;

namespace {

// Builds temporary folders with and without owner marks and checks which of them the sweep
// deletes. A mark records a process by pid and start time, and a folder goes only if its mark is a
// regular, readable file whose process no longer exists. Each test works under its own private
// root: it creates folders, marks them with a live, ended or altered identity, sweeps the root and
// looks at what is left. The last test repeats this with the real program, killing one run and
// letting the next clean up.
class OwnTempFolders : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::random_device rd;
        mRoot = fs::temp_directory_path() / ("xv-owned-" + std::to_string(rd()) + std::to_string(rd()));
        fs::create_directories(mRoot);
        // The sweep skips a parent that is open to others, so the mode is set explicitly instead
        // of being left to the umask.
        fs::permissions(mRoot, fs::perms::owner_all, fs::perm_options::replace);
    }
    void TearDown() override
    {
        // The error code overload keeps a failed cleanup from throwing out of the teardown.
        std::error_code ec;
        fs::remove_all(mRoot, ec);
    }

    // Makes an unmarked, owner-only folder with one file at the top and one in a subfolder, so a
    // sweep has to descend to empty it. Marking is left to the caller.
    fs::path folder(const std::string& name) const
    {
        const fs::path path = mRoot / name;
        fs::create_directories(path / "scan");
        fs::permissions(path, fs::perms::owner_all, fs::perm_options::replace);
        std::ofstream(path / "scan" / "room_inter7_0.temp05") << "points";
        std::ofstream(path / "top.temp11") << "nodes";
        return path;
    }

    // The identity of a process that has ended: a child that reports itself and exits.
    static ProcessIdentity endedProcess()
    {
        // The first pipe tells the parent that the child is running, the second holds the child
        // until its identity has been read. Reading it after the child was reaped would find no
        // process.
        int ready[2];
        int release[2];
        if (::pipe(ready) != 0 || ::pipe(release) != 0)
            return {};
        const pid_t child = ::fork();
        if (child == 0) {
            // The child leaves through _exit, so it runs none of the exit handlers and flushes
            // none of the buffers it inherited from the test program.
            char byte = 1;
            (void)::write(ready[1], &byte, 1);
            (void)::read(release[0], &byte, 1);
            ::_exit(0);
        }
        char byte = 0;
        (void)::read(ready[0], &byte, 1);
        ProcessIdentity identity;
        readProcessIdentity(child, identity);
        (void)::write(release[1], &byte, 1);
        ::waitpid(child, nullptr, 0);
        for (int fd : {ready[0], ready[1], release[0], release[1]})
            ::close(fd);
        return identity;
    }

    fs::path mRoot;
};

TEST_F(OwnTempFolders, OnlyMarkedFoldersWhoseOwnerIsGoneAreRemoved)
{
    ProcessIdentity self;
    ASSERT_TRUE(readProcessIdentity(::getpid(), self));
    ASSERT_GT(self.startTicks, 0u);
    const ProcessIdentity ended = endedProcess();
    ASSERT_GT(ended.pid, 0);
    // A pid can be given out again, so the pid alone does not prove that the owner lives. One tick
    // of difference in the start time makes this identity a different process.
    ProcessIdentity reused = self;
    reused.startTicks = self.startTicks + 1; // this pid, but a process that started later

    std::string problem;
    ASSERT_TRUE(markTempFolderAsOwned(folder("dead").string(), ended, problem)) << problem;
    ASSERT_TRUE(markTempFolderAsOwned(folder("reused").string(), reused, problem)) << problem;
    ASSERT_TRUE(markTempFolderAsOwned(folder("alive").string(), self, problem)) << problem;
    folder("unmarked");
    fs::create_directories(mRoot / "garbled");
    // The pid is not a number, so no owner can be read from the mark, and the folder must stay.
    std::ofstream(mRoot / "garbled" / OwnerMarkName) << "xvconvert temporary folder\npid x\nstart 1\n";
    EXPECT_FALSE(markTempFolderAsOwned((mRoot / "alive").string(), self, problem)) << "the mark is exclusive";

    // Two are removed, "dead" and "reused"; the live, unmarked and garbled folders stay.
    EXPECT_EQ(removeAbandonedTempFolders(mRoot.string()), 2);
    EXPECT_FALSE(fs::exists(mRoot / "dead"));
    EXPECT_FALSE(fs::exists(mRoot / "reused"));
    EXPECT_TRUE(fs::exists(mRoot / "alive" / "scan" / "room_inter7_0.temp05"));
    EXPECT_TRUE(fs::exists(mRoot / "unmarked" / "top.temp11"));
    EXPECT_TRUE(fs::exists(mRoot / "garbled" / OwnerMarkName));
}

TEST_F(OwnTempFolders, EntriesThatAreNotRegularFilesAreLeftWithTheirFolder)
{
    // The owner is gone for every mark made in this test, so whatever survives the sweep does so
    // because of its file type.
    const ProcessIdentity ended = endedProcess();
    const fs::path outside = mRoot / "users-file.txt";
    std::ofstream(outside) << "keep";
    fs::create_directories(mRoot / "users-folder");
    std::ofstream(mRoot / "users-folder" / "data.txt") << "keep";

    const fs::path linked = folder("linked");
    fs::create_symlink(outside, linked / "link.temp05");
    fs::create_directory_symlink(mRoot / "users-folder", linked / "scan" / "folder-link");
    const fs::path piped = folder("piped");
    ASSERT_EQ(::mkfifo((piped / "scan" / "fifo.temp05").c_str(), 0600), 0);
    const fs::path markLink = folder("mark-link");
    const fs::path foreignMark = mRoot / "foreign-mark";
    std::string problem;
    ASSERT_TRUE(markTempFolderAsOwned(linked.string(), ended, problem));
    ASSERT_TRUE(markTempFolderAsOwned(piped.string(), ended, problem));
    fs::create_directories(foreignMark);
    ASSERT_TRUE(markTempFolderAsOwned(foreignMark.string(), ended, problem));
    // The link leads to a well-formed mark of an ended process, so only the fact that it is a link
    // protects this folder.
    fs::create_symlink(foreignMark / OwnerMarkName, markLink / OwnerMarkName);

    EXPECT_EQ(removeAbandonedTempFolders(mRoot.string()), 1); // only the folder "foreign-mark"
    // Regular files went, the links and the FIFO stayed, and nothing they point at was touched.
    EXPECT_FALSE(fs::exists(linked / "top.temp11"));
    // is_symlink looks at the link itself, while exists would follow it to its target.
    EXPECT_TRUE(fs::is_symlink(linked / "link.temp05"));
    EXPECT_TRUE(fs::is_symlink(linked / "scan" / "folder-link"));
    // The mark stays as long as the folder could not be emptied, so the folder remains
    // recognisable as an abandoned one.
    EXPECT_TRUE(fs::exists(linked / OwnerMarkName));
    EXPECT_TRUE(fs::is_fifo(piped / "scan" / "fifo.temp05"));
    EXPECT_TRUE(fs::exists(piped / OwnerMarkName));
    EXPECT_TRUE(fs::exists(markLink / "top.temp11")) << "a linked mark is not a mark";
    EXPECT_TRUE(fs::exists(outside));
    EXPECT_TRUE(fs::exists(mRoot / "users-folder" / "data.txt"));
}

TEST_F(OwnTempFolders, ParentOpenToOthersIsNotSwept)
{
    const fs::path dead = folder("dead");
    std::string problem;
    ASSERT_TRUE(markTempFolderAsOwned(dead.string(), endedProcess(), problem));
    // The folder is marked and its owner has ended, so the open mode of the parent is the only
    // reason left for a count of 0.
    fs::permissions(mRoot, fs::perms::all, fs::perm_options::replace);
    EXPECT_EQ(removeAbandonedTempFolders(mRoot.string()), 0);
    EXPECT_TRUE(fs::exists(dead / "top.temp11"));
    // A parent that does not exist gives 0 as well, not an error.
    EXPECT_EQ(removeAbandonedTempFolders((mRoot / "missing").string()), 0);
}

// A run killed in the middle leaves its folder; the next run removes it and marks its own.
TEST_F(OwnTempFolders, NextRunRemovesTheFolderOfAKilledRun)
{
    if (!fs::exists(xvtest::builtXvconvert()))
        GTEST_SKIP() << "xvconvert is not built";
    const fs::path tmp = mRoot / "tmp";
    const fs::path out = mRoot / "out";
    fs::create_directories(tmp);
    const fs::path big = mRoot / "big.pts";
    {
        std::ofstream scan(big);
        // One and a half million points keep the first run busy long enough to be caught while its
        // folder exists.
        for (int k = 0; k < 1500000; ++k)
            scan << (k % 1000) * 0.01 << ' ' << (k / 1000 % 1000) * 0.01 << ' ' << (k % 7) * 0.1 << "\n";
    }
    // Both runs get the same TMPDIR, so the second looks where the first left its folder, and the
    // machine's real temporary directory is not involved.
    const std::vector<std::string> environment{"TMPDIR=" + tmp.string()};
    xvtest::XvConvertProcess killed;
    ASSERT_TRUE(killed.start({"--out", out.string(), big.string()}, environment));
    fs::path left;
    // Polls every millisecond until a marked folder appears or the process ends. The error code
    // covers the time before the xvconvert folder exists, when the listing is simply empty.
    while (left.empty() && killed.running()) {
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(tmp / "xvconvert", ec))
            if (fs::exists(entry.path() / OwnerMarkName))
                left = entry.path();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // SIGKILL cannot be caught, so the program gets no chance to remove its folder.
    killed.signal(SIGKILL);
    const xvtest::XvConvertResult first = killed.wait();
    // A killed run is reported as 128 + 9 = 137. With any other code the run finished first, and
    // there is no abandoned folder to test.
    if (first.exitCode != 128 + SIGKILL)
        GTEST_SKIP() << "the first run ended before it could be killed";
    ASSERT_FALSE(left.empty());
    ASSERT_TRUE(fs::exists(left / OwnerMarkName));

    const fs::path small = mRoot / "small.pts";
    std::ofstream(small) << "0 0 0\n1 0 0\n0 1 0\n0 0 1\n";
    const xvtest::XvConvertResult second = xvtest::runXvconvert({"--out", out.string(), small.string()}, environment);
    EXPECT_EQ(second.exitCode, 0) << second.err;
    EXPECT_FALSE(fs::exists(left)) << left;
    EXPECT_TRUE(fs::is_empty(tmp / "xvconvert")) << "the second run removed its own folder at its end";
}

} // namespace
