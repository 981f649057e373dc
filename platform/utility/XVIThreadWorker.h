#pragma once
// Second base of every task object: start() does the whole work on the calling thread and
// returns when it is done, failed or cancelled; stop() may be called from another thread
// meanwhile and returns at once.

namespace Velmora::Oravex::Foundation {

class XVIThreadWorker {
public:
    XVIThreadWorker() = default;
    XVIThreadWorker(const XVIThreadWorker&) = default;
    XVIThreadWorker& operator=(const XVIThreadWorker&) = default;
    virtual ~XVIThreadWorker() = default;

    virtual void start() = 0;
    virtual void stop() = 0;
};

} // namespace Velmora::Oravex::Foundation
