#pragma once
// The process-wide lock of project saves. It covers the engine-state half of a save; a save
// that finds it held fails at once instead of waiting. ProjectSaveLockGuard tries the lock
// on construction and releases it on every way out of the scope that holds it.

#include "platform/utility/XVMutex.h"

namespace Velmora::Oravex::Data {

// Built on first use, for the life of the process.
Foundation::XVMutex& getProjectSaveLock();

class ProjectSaveLockGuard {
public:
    ProjectSaveLockGuard() : mHeld(getProjectSaveLock().tryLock()) {}
    ProjectSaveLockGuard(const ProjectSaveLockGuard&) = delete;
    ProjectSaveLockGuard& operator=(const ProjectSaveLockGuard&) = delete;
    ~ProjectSaveLockGuard()
    {
        if (mHeld)
            getProjectSaveLock().unlock();
    }
    // False when another save held the lock.
    bool isHeld() const { return mHeld; }

private:
    bool mHeld;
};

} // namespace Velmora::Oravex::Data
