// File operations that keep a run's files apart from other processes' and from the user's:
// exclusive unique files, removal of regular files only, and inputs opened without blocking.
#include "platform/filesystem/XVFileSystem.h"
#include "platform/filesystem/XVInputFile.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <future>
#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace Velmora::Oravex::Foundation;
namespace fs = std::filesystem;

namespace {

// GoogleTest builds a new fixture for each test, so each creates its own folder and removes it
// with everything inside. The fixed file names used below therefore do not meet those of another
// test.
class ExclusiveFiles : public ::testing::Test {
protected:
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test goes on with an
    // empty root path.
    void SetUp() override { ASSERT_TRUE(XVFileSystem::createTempDirectory(mRoot, XVString(L"xv-platform-tests"))); }
    void TearDown() override { XVFileSystem::removeAll(mRoot); }
    fs::path root() const { return fs::path(mRoot.getString()); }
    XVString mRoot;
};

TEST_F(ExclusiveFiles, UniqueFilesAreNewEmptyAndDistinctAcrossThreads)
{
    constexpr int Threads = 8;
    constexpr int PerThread = 50;
    // Sized before the threads start, and each thread appends only to its own inner list, so no
    // lock is needed.
    std::vector<std::vector<std::string>> made(Threads);
    std::vector<std::thread> workers;
    for (int t = 0; t < Threads; ++t)
        workers.emplace_back([&, t] {
            for (int k = 0; k < PerThread; ++k) {
                XVString created;
                if (XVFileSystem::createUniqueFile(mRoot, XVString(L"room"), XVString(L".xvs_temp"), created))
                    made[t].push_back(created.getString());
            }
        });
    // The lists may be read only once their writers have finished.
    for (std::thread& w : workers)
        w.join();
    std::set<std::string> all;
    for (const auto& list : made)
        all.insert(list.begin(), list.end());
    // The set drops repeated paths, so 8 * 50 = 400 entries show both that no call failed and that
    // no name was given out twice.
    EXPECT_EQ(all.size(), static_cast<std::size_t>(Threads * PerThread));
    for (const std::string& path : all) {
        const fs::path p(path);
        EXPECT_EQ(p.parent_path(), root());
        EXPECT_TRUE(p.filename().string().starts_with("room-")) << path;
        EXPECT_EQ(p.extension(), ".xvs_temp");
        EXPECT_TRUE(fs::is_regular_file(p));
        EXPECT_EQ(fs::file_size(p), 0u);
    }
    XVString created;
    // The folder must already exist; a missing one makes the call fail.
    EXPECT_FALSE(XVFileSystem::createUniqueFile(XVString((root() / "missing").string()), XVString(L"a"),
                                                XVString(L".x"), created));
}

TEST_F(ExclusiveFiles, RemoveRegularFileLeavesFoldersLinksAndFifos)
{
    std::ofstream(root() / "scan.xvc") << "data";
    fs::create_directory(root() / "scan.diff");
    std::ofstream(root() / "target") << "keep";
    fs::create_symlink(root() / "target", root() / "scan.llt");
    // Opening a pipe for reading waits until a writer appears, so a removal that opened the file
    // to learn its type would hang here.
    ASSERT_EQ(::mkfifo((root() / "scan.thumbnail").c_str(), 0600), 0);

    EXPECT_TRUE(XVFileSystem::removeRegularFile(XVString((root() / "scan.xvc").string())));
    EXPECT_FALSE(fs::exists(root() / "scan.xvc"));
    // The link is refused although it leads to a regular file: the entry itself is judged, not
    // what it points to. A name that does not exist also gives false.
    for (const char* name : {"scan.diff", "scan.llt", "scan.thumbnail", "absent.xvs"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(XVFileSystem::removeRegularFile(XVString((root() / name).string())));
    }
    EXPECT_TRUE(fs::is_directory(root() / "scan.diff"));
    EXPECT_TRUE(fs::is_symlink(root() / "scan.llt"));
    EXPECT_TRUE(fs::is_fifo(root() / "scan.thumbnail"));
    EXPECT_TRUE(fs::exists(root() / "target"));
}

TEST_F(ExclusiveFiles, OnlyARegularFileThatIsNoLinkIsPlain)
{
    std::ofstream(root() / "doc.xml") << "<a/>";
    fs::create_symlink(root() / "doc.xml", root() / "link.xml");
    fs::create_directory(root() / "folder.xml");
    ASSERT_EQ(::mkfifo((root() / "pipe.xml").c_str(), 0600), 0);
    EXPECT_TRUE(XVFileSystem::isPlainFile(XVString((root() / "doc.xml").string())));
    EXPECT_TRUE(XVFileSystem::isFile(XVString((root() / "link.xml").string()))) << "isFile follows the link";
    // link.xml passed isFile just above but fails here, because isPlainFile does not follow links.
    for (const char* name : {"link.xml", "folder.xml", "pipe.xml", "absent.xml"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(XVFileSystem::isPlainFile(XVString((root() / name).string())));
    }
    EXPECT_FALSE(XVFileSystem::isPlainFile(XVString()));
}

TEST_F(ExclusiveFiles, InputsOtherThanRegularFilesAreRefusedWithoutBlocking)
{
    const fs::path fifo = root() / "scan.pts";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fs::create_directory(root() / "folder.pts");
    std::ofstream(root() / "room.pts") << "1 2 3\n";

    // The pipe tests that opening does not wait. /dev/zero opens at once but never ends, so it has
    // to be turned away by its type.
    for (const fs::path& path : {fifo, root() / "folder.pts", fs::path("/dev/zero")}) {
        SCOPED_TRACE(path.string());
        // Runs on a thread of its own so that a blocked open becomes a timeout instead of hanging
        // the whole test run.
        auto refused = std::async(std::launch::async, [&] {
            std::string problem;
            std::FILE* file = openRegularFileForReading(path.string(), problem);
            const bool checked = checkRegularInputFile(path.string(), problem);
            if (file != nullptr)
                std::fclose(file);
            return file == nullptr && !checked && problem.find("is not a regular file") != std::string::npos;
        });
        if (refused.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
            // The future's destructor waits for its thread, so leaving with FAIL alone would still
            // hang. Opening the write end releases a reader stuck on the pipe, and O_NONBLOCK
            // makes this open fail at once when there is no reader.
            const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
            if (writer >= 0)
                ::close(writer);
            FAIL() << "the open blocked";
        }
        EXPECT_TRUE(refused.get());
    }

    std::string problem;
    std::FILE* file = openRegularFileForReading((root() / "room.pts").string(), problem);
    ASSERT_NE(file, nullptr) << problem;
    char text[16] = {};
    // The text is six bytes including the newline. The array starts zeroed, so it is terminated
    // for the string comparison.
    EXPECT_EQ(std::fread(text, 1, sizeof text, file), 6u);
    EXPECT_STREQ(text, "1 2 3\n");
    // Opening may need O_NONBLOCK to get past a pipe, but the stream handed out must not keep it.
    EXPECT_EQ(::fcntl(fileno(file), F_GETFL) & O_NONBLOCK, 0) << "ordinary blocking reads";
    std::fclose(file);
    // A missing file is reported with the system's own error text, which keeps it distinct from
    // one of the wrong type.
    EXPECT_FALSE(checkRegularInputFile((root() / "absent.pts").string(), problem));
    EXPECT_NE(problem.find("No such file"), std::string::npos) << problem;
}

} // namespace
