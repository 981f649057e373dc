/*
 * Opens the folder that holds the project file and tries for an exclusive lock on it until it gets
 * one, flock fails for another reason, or time runs out. The outcome stays in mState, which tells
 * the destructor whether there is a lock to give back before the descriptor is closed.
 */
#include "project/ProjectFolderLock.h"

#include "project/ProjectConstants.h"

#include "platform/filesystem/XVFileSystem.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

namespace Velmora::Oravex::Data {

ProjectFolderLock::ProjectFolderLock(const Foundation::XVString& projectPath)
{
    const Foundation::XVString parent = Foundation::XVFileSystem::parentPath(projectPath);
    // A bare file name has no parent part, so the current folder is locked.
    const std::string folder = parent.isEmpty() ? std::string(".") : parent.getString();
    mFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (mFd < 0)
        return;
    using namespace std::chrono;
    const auto deadline = steady_clock::now() + milliseconds(ProjectConstants::kFolderLockPatienceMs);
    for (;;) {
        if (::flock(mFd, LOCK_EX | LOCK_NB) == 0) {
            mState = State::Held;
            return;
        }
        if (errno != EWOULDBLOCK && errno != EINTR) {
            // A file system without advisory locks: saves there go unguarded.
            ::close(mFd);
            mFd = -1;
            return;
        }
        // Tested after a try, so even a patience of 0 gets one attempt.
        if (steady_clock::now() >= deadline) {
            mState = State::Busy;
            return;
        }
        std::this_thread::sleep_for(milliseconds(ProjectConstants::kFolderLockPollMs));
    }
}

ProjectFolderLock::~ProjectFolderLock()
{
    if (mFd >= 0) {
        if (mState == State::Held)
            ::flock(mFd, LOCK_UN);
        ::close(mFd);
    }
}

} // namespace Velmora::Oravex::Data
