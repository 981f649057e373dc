// Replacing an existing project file: the previous file is replaced only once its backup is
// made, a failed save says why in words and leaves nothing of its own behind, and saves that
// run at the same time in several processes each end whole.
#include "project/ProjectAssembly.h"

#include "platform/engine/EngineConfig.h"
#include "platform/foundation/XVString.h"

#include "ProjectTestSupport.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

using namespace Velmora::Oravex;
using namespace project_test;
using Data::assembleProject;

namespace fs = std::filesystem;

namespace {

std::string narrow(const std::wstring& text) { return Foundation::XVString(text).getString(); }

// The error code overload makes a missing folder give an empty set and no exception. Subfolders
// appear by name only, and the set makes comparisons independent of directory order.
std::set<std::string> namesIn(const std::string& folder)
{
    std::set<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec))
        names.insert(e.path().filename().string());
    return names;
}

} // namespace

TEST(ProjectReplacement, APreviousFileWhoseBackupCannotBeMadeIsKept)
{
    enum class Block { FileNamedLikeTheSupportFolder, SupportFolderRefusesWrites };
    const struct {
        const char* what;
        Block block;
    } cases[] = {
        {"a file named like the support folder", Block::FileNamedLikeTheSupportFolder},
        {"a support folder that refuses writes", Block::SupportFolderRefusesWrites},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test_support::ScratchFolder dir;
        const auto scans = writeScans(dir, 1);
        const std::string project = dir.file("site.xvp");
        const std::string support = dir.file("site Support");
        // This save finds no earlier file and so needs no backup. The obstacle is set up only
        // afterwards, which leaves the second save with a file it must keep.
        ASSERT_EQ(assembleProject(scans, wide(project), false).code, 100);
        const std::string first = readAll(project);
        // Declared after dir, so that on an early exit the lock is released before the scratch
        // folder is destroyed.
        std::unique_ptr<WriteLock> lock;
        if (c.block == Block::FileNamedLikeTheSupportFolder) {
            writeAll(support, "not a folder");
        } else {
            fs::create_directory(support);
            lock = std::make_unique<WriteLock>(support);
            // Where the lock has no effect the save would succeed, so the case is left out with a
            // note in the output.
            if (!lock->locked()) {
                std::cout << "skipped: this file system lets every write through\n";
                continue;
            }
        }
        const Data::ProjectAssemblyResult result = assembleProject(scans, wide(project), false);
        EXPECT_EQ(result.code, -1);
        EXPECT_NE(narrow(result.reason).find("site Support"), std::string::npos) << narrow(result.reason);
        // Comparing inside EXPECT_TRUE keeps the binary archives out of the failure message.
        EXPECT_TRUE(readAll(project) == first) << "the previous project file is replaced only with a backup";
        lock.reset();
        // The exact listing also shows that the failed save left no temporary file next to the
        // project.
        EXPECT_EQ(namesIn(dir.path().string()), (std::set<std::string>{"scan0.xvs", "site.xvp", "site Support"}));
    }
}

TEST(ProjectReplacement, ALongProjectNameWhoseBackupNamesFitIsBackedUp)
{
    test_support::ScratchFolder dir;
    const auto scans = writeScans(dir, 1);
    // 251 bytes with ".xvp": the support folder and "….xvp.bk1" are 255, the longest name.
    const std::string base(247, 'n');
    const std::string project = dir.file(base + ".xvp");
    const std::string support = dir.file(base + " Support");
    std::vector<std::string> saved;
    // The first save has nothing to back up and the other four back up saved[0] to saved[3]. Three
    // backups are kept, so saved[0] drops out, bk1 holds the oldest one left, saved[1], and bk3
    // the newest, saved[3].
    for (int i = 0; i < 5; ++i) {
        const Data::ProjectAssemblyResult result = assembleProject(scans, wide(project), false);
        ASSERT_EQ(result.code, 100) << narrow(result.reason);
        saved.push_back(readAll(project));
    }
    const std::string backup = support + "/" + base + ".xvp.bk";
    EXPECT_TRUE(readAll(backup + "1") == saved[1]);
    EXPECT_TRUE(readAll(backup + "2") == saved[2]);
    EXPECT_TRUE(readAll(backup + "3") == saved[3]);
    EXPECT_EQ(namesIn(support).size(), 3u);
}

TEST(ProjectReplacement, AFailedSaveNamesItsCauseAndLeavesNothingBehind)
{
    const struct {
        const char* what;
        const char* project; // relative to the test folder
        bool folderInTheWay;
        const char* cause;
    } cases[] = {
        {"missing folder", "no/such/folder/site.xvp", false, "does not exist"},
        {"a folder named like the project file", "site.xvp", true, "a folder of that name is in the way"},
        {"a file name over the limit", nullptr, false, "the file name is too long"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test_support::ScratchFolder dir;
        const auto scans = writeScans(dir, 1);
        // A null path stands for a name built here: 252 characters plus ".xvp" make 256, one more
        // than the 255 a file name may have.
        const std::string project =
            c.project != nullptr ? dir.file(c.project) : dir.file(std::string(252, 'n') + ".xvp");
        if (c.folderInTheWay)
            fs::create_directories(project + "/inside");
        // Taken after the scans and the obstacle are in place, so a difference can only come from
        // the save.
        const std::set<std::string> before = namesIn(dir.path().string());
        const Data::ProjectAssemblyResult result = assembleProject(scans, wide(project), false);
        EXPECT_EQ(result.code, -1);
        EXPECT_NE(narrow(result.reason).find(c.cause), std::string::npos) << narrow(result.reason);
        EXPECT_EQ(namesIn(dir.path().string()), before);
    }
}

TEST(ProjectReplacement, SavesOfOneProjectFromSeveralProcessesEachEndWhole)
{
    test_support::ScratchFolder dir;
    const auto scans = writeScans(dir, 2);
    const std::string project = dir.file("site.xvp");
    // Set before the forks, so the children inherit it. The setting outlives this test in the
    // process, which is why it is turned on again at the end.
    Engine::getProjectConfig().setPreviewRenderingEnabled(false);
    // With a project already there, the 100 saves that follow all replace a file and go through
    // the backup step.
    ASSERT_EQ(assembleProject(scans, wide(project), false).code, 100);
    constexpr int kProcesses = 4;
    constexpr int kRounds = 25;
    int failedRuns = 0;
    for (int round = 0; round < kRounds; ++round) {
        // The children wait on a pipe, so that their saves start together.
        int gate[2];
        ASSERT_EQ(::pipe(gate), 0);
        std::vector<pid_t> children;
        for (int k = 0; k < kProcesses; ++k) {
            const pid_t pid = ::fork();
            ASSERT_GE(pid, 0);
            // The child first closes its own copy of the write end, since an open copy would keep
            // end of file from arriving. It leaves through _exit, so neither the rest of the test
            // nor the destructor of dir runs in it.
            if (pid == 0) {
                ::close(gate[1]);
                char go = 0;
                // End of file makes read return 0, which counts as released; only an error of -1
                // does not.
                const bool released = ::read(gate[0], &go, 1) >= 0;
                const bool saved = released && assembleProject(scans, wide(project), false).code == 100;
                ::_exit(saved ? 0 : 1);
            }
            children.push_back(pid);
        }
        ::close(gate[0]);
        ::close(gate[1]); // end of file releases every child at once
        for (const pid_t pid : children) {
            int status = 0;
            ::waitpid(pid, &status, 0);
            // A child ended by a signal counts as failed, as does one with a nonzero exit status.
            failedRuns += (WIFEXITED(status) && WEXITSTATUS(status) == 0) ? 0 : 1;
        }
    }
    Engine::getProjectConfig().setPreviewRenderingEnabled(true);
    EXPECT_EQ(failedRuns, 0) << "of " << kProcesses * kRounds << " saves";
    ProjectXml xml(project);
    EXPECT_NE(xml.root(), nullptr);
    const std::string support = dir.file("site Support");
    // However the saves interleaved, three backups remain and no temporary file, and the loop
    // below parses each of them to show that none was cut short.
    EXPECT_EQ(namesIn(support), (std::set<std::string>{"site.xvp.bk1", "site.xvp.bk2", "site.xvp.bk3"}));
    for (const std::string& name : namesIn(support))
        EXPECT_NE(ProjectXml(support + "/" + name).root(), nullptr) << name;
}
