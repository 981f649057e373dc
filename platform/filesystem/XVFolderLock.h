#pragma once
// An advisory lock on a folder itself, held for the guard's lifetime: writers in this process
// or another that take it never interleave their renames inside the folder. No lock file is
// left behind; the system releases the lock when the process ends.

#include "platform/foundation/XVString.h"

namespace Velmora::Oravex::Foundation {

class XVFolderLock {
public:
    enum class State {
        Held,      // the folder is this guard's
        Unguarded, // no lock to be had: the folder is missing, or its file system has none
        Busy,      // another holder kept it for longer than the patience allowed
    };

    // Waits for the folder at most patienceMs, trying again every pollMs.
    XVFolderLock(const XVString& folder, int patienceMs, int pollMs);
    XVFolderLock(const XVFolderLock&) = delete;
    XVFolderLock& operator=(const XVFolderLock&) = delete;
    ~XVFolderLock();

    State state() const { return mState; }

private:
    int mFd = -1;
    State mState = State::Unguarded;
};

} // namespace Velmora::Oravex::Foundation
