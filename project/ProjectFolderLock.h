#pragma once
// Keeps other saves, in this process or another, out of a project's folder while one save
// backs up the previous project file and puts the new one in its place: the rotation of the
// backups is a series of renames that two saves must not interleave. The lock is an advisory
// lock on the folder itself, so no lock file is ever left behind; it is released with the
// guard, and by the system when the process ends.

#include "platform/foundation/XVString.h"

namespace Velmora::Oravex::Data {

class ProjectFolderLock {
public:
    enum class State {
        Held,      // this save has the folder to itself
        Unguarded, // no lock to be had: the folder is missing, or its file system has none
        Busy,      // another save held the folder for longer than a save's replacement takes
    };

    // Waits for the folder of `projectPath`, at most ProjectConstants::kFolderLockPatienceMs.
    explicit ProjectFolderLock(const Foundation::XVString& projectPath);
    ProjectFolderLock(const ProjectFolderLock&) = delete;
    ProjectFolderLock& operator=(const ProjectFolderLock&) = delete;
    ~ProjectFolderLock();

    State state() const { return mState; }

private:
    int mFd = -1;
    State mState = State::Unguarded;
};

} // namespace Velmora::Oravex::Data
