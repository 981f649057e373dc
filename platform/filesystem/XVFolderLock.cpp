/*
 * Opens the folder itself and polls a non-blocking flock on it until the lock is held, the
 * patience runs out or locking proves unavailable. Each guard has its own open descriptor, so
 * guards within one process exclude each other too.
 */
#include "platform/filesystem/XVFolderLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

namespace Velmora::Oravex::Foundation {

XVFolderLock::XVFolderLock(const XVString& folder, int patienceMs, int pollMs)
{
    const std::string native = folder.isEmpty() ? std::string(".") : folder.getString();
    mFd = ::open(native.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (mFd < 0)
        return;
    using namespace std::chrono;
    const auto deadline = steady_clock::now() + milliseconds(patienceMs);
    for (;;) {
        if (::flock(mFd, LOCK_EX | LOCK_NB) == 0) {
            mState = State::Held;
            return;
        }
        if (errno != EWOULDBLOCK && errno != EINTR) {
            // A file system without advisory locks: its writers go unguarded.
            ::close(mFd);
            // Keeps the destructor from closing the descriptor again; the state stays Unguarded.
            mFd = -1;
            return;
        }
        // Tested after the attempt, so a patience of 0 still tries once.
        if (steady_clock::now() >= deadline) {
            mState = State::Busy;
            return;
        }
        std::this_thread::sleep_for(milliseconds(pollMs));
    }
}

XVFolderLock::~XVFolderLock()
{
    if (mFd >= 0) {
        if (mState == State::Held)
            ::flock(mFd, LOCK_UN);
        ::close(mFd);
    }
}

} // namespace Velmora::Oravex::Foundation
