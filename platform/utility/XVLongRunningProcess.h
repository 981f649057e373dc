#pragma once
// First base of every task object: the queries a host polls from any thread and the
// cancel request. A task derives from this and from XVIThreadWorker; the host runs it
// through the worker's start() on a thread of its own.

#include <cstdint>
#include <string>

namespace Velmora::Oravex::Foundation {

class XVLongRunningProcess {
public:
    XVLongRunningProcess() = default;
    XVLongRunningProcess(const XVLongRunningProcess&) = default;
    XVLongRunningProcess& operator=(const XVLongRunningProcess&) = default;
    virtual ~XVLongRunningProcess() = default;

    virtual bool isCancelled() const = 0;
    virtual int getProgress() const = 0;
    virtual int getTotalProgress() const = 0;
    virtual std::uint64_t getRemainingTime() const = 0;      // seconds
    virtual std::uint64_t getTotalRemainingTime() const = 0; // seconds
    virtual std::wstring getProgressString() = 0;
    virtual std::wstring getDialogTitle() = 0;
    virtual void cancel() = 0;
    virtual void startLongRunningProcess() = 0;
};

} // namespace Velmora::Oravex::Foundation
