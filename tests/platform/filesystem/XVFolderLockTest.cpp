#include "platform/filesystem/XVFileSystem.h"
#include "platform/filesystem/XVFolderLock.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

using namespace Velmora::Oravex::Foundation;

namespace {

// One holder at a time, across processes; a missing folder gives no lock rather than a wait.
TEST(XVFolderLock, OneHolderAtATimeAndNoneForAMissingFolder)
{
    XVString root;
    ASSERT_TRUE(XVFileSystem::createTempDirectory(root, XVString(L"xv-folder-lock")));
    {
        const XVFolderLock first(root, 1000, 5);
        ASSERT_EQ(first.state(), XVFolderLock::State::Held);
        // flock belongs to the open file: a child process opens its own and must wait.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const XVFolderLock second(root, 50, 5);
            ::_exit(second.state() == XVFolderLock::State::Busy ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the second holder was not kept out";
    }
    const XVFolderLock after(root, 50, 5);
    EXPECT_EQ(after.state(), XVFolderLock::State::Held) << "the lock outlived its guard";
    const XVFolderLock missing(XVFileSystem::combine(root, XVString(L"gone")), 50, 5);
    EXPECT_EQ(missing.state(), XVFolderLock::State::Unguarded);
    EXPECT_TRUE(XVFileSystem::isWritableFolder(root));
    EXPECT_FALSE(XVFileSystem::isWritableFolder(XVFileSystem::combine(root, XVString(L"gone"))));
    XVFileSystem::removeAll(root);
}

} // namespace
