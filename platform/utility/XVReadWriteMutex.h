#pragma once
// A lock with shared readers and one exclusive writer. The lower-case names let
// std::shared_lock and std::unique_lock hold it.

#include <shared_mutex>

namespace Velmora::Oravex::Foundation {

class XVReadWriteMutex {
public:
    XVReadWriteMutex() = default;
    XVReadWriteMutex(const XVReadWriteMutex&) = delete;
    XVReadWriteMutex& operator=(const XVReadWriteMutex&) = delete;
    virtual ~XVReadWriteMutex() = default;

    void lockRead() { mMutex.lock_shared(); }
    void unlockRead() { mMutex.unlock_shared(); }
    void lockWrite() { mMutex.lock(); }
    void unlockWrite() { mMutex.unlock(); }

    void lock() { mMutex.lock(); }
    void unlock() { mMutex.unlock(); }
    bool try_lock() { return mMutex.try_lock(); }
    void lock_shared() { mMutex.lock_shared(); }
    void unlock_shared() { mMutex.unlock_shared(); }
    bool try_lock_shared() { return mMutex.try_lock_shared(); }

private:
    std::shared_mutex mMutex;
};

} // namespace Velmora::Oravex::Foundation
