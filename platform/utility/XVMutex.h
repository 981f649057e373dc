#pragma once
// A plain (non-recursive) lock. lock() blocks until held; a thread never locks one mutex
// twice. The lower-case lock/unlock/try_lock names let std::lock_guard and
// std::unique_lock hold it.

#include <mutex>

namespace Velmora::Oravex::Foundation {

class XVMutex {
public:
    XVMutex() = default;
    XVMutex(const XVMutex&) = delete;
    XVMutex& operator=(const XVMutex&) = delete;
    virtual ~XVMutex() = default;

    void lock() { mMutex.lock(); }
    void unlock() { mMutex.unlock(); }
    bool tryLock() { return mMutex.try_lock(); }
    bool try_lock() { return mMutex.try_lock(); }

private:
    std::mutex mMutex;
};

// Holds an XVMutex for the lifetime of the object.
class XVMutexLocker {
public:
    explicit XVMutexLocker(XVMutex& mutex) : mMutex(mutex) { mMutex.lock(); }
    XVMutexLocker(const XVMutexLocker&) = delete;
    XVMutexLocker& operator=(const XVMutexLocker&) = delete;
    ~XVMutexLocker() { mMutex.unlock(); }

private:
    XVMutex& mMutex;
};

} // namespace Velmora::Oravex::Foundation
