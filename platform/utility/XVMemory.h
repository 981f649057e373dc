#pragma once
// Delayed release of large structures. A caller wraps what it wants released in an
// IXVDeleteOperation whose destructor does the releasing, and hands it over with
// delayedDelete; from then on the caller no longer touches what the operation releases.
// The operation is performed at once on the calling thread: the system creates no threads
// to defer it to, and keeping released trees alive would only hold memory longer.

#include <memory>

namespace Velmora::Oravex::Foundation {

class IXVDeleteOperation {
public:
    IXVDeleteOperation() = default;
    IXVDeleteOperation(const IXVDeleteOperation&) = delete;
    IXVDeleteOperation& operator=(const IXVDeleteOperation&) = delete;
    virtual ~IXVDeleteOperation() = default;
};

class XVMemory {
public:
    XVMemory() = delete;
    static void delayedDelete(std::unique_ptr<IXVDeleteOperation>&& operation)
    {
        std::unique_ptr<IXVDeleteOperation> owned = std::move(operation);
        owned.reset();
    }
};

} // namespace Velmora::Oravex::Foundation
