#pragma once
// Delayed release of large structures (trees of helper nodes). A caller wraps what it
// releases in an IXVDeleteOperation and hands it to XVMemory::delayedDelete, which takes it
// over; from then on the caller no longer touches what the operation releases.
// The operation is carried out at once on the calling thread, then destroyed: the system
// creates no threads to defer it to, and holding released trees would only keep memory
// longer. Callers rely on the hand-over, not on the moment.

#include <memory>
#include <utility>

namespace Velmora::Oravex::Foundation {

class IXVDeleteOperation {
public:
    IXVDeleteOperation() = default;
    IXVDeleteOperation(const IXVDeleteOperation&) = delete;
    IXVDeleteOperation& operator=(const IXVDeleteOperation&) = delete;
    virtual ~IXVDeleteOperation() = default;
    // Releases what the operation holds; a second call does nothing.
    virtual void performDelete() = 0;
};

// Owns one object; performDelete deletes it, and so does the destructor if it was not done.
template <typename T>
class XVGenericDeleteOperation final : public IXVDeleteOperation {
public:
    explicit XVGenericDeleteOperation(T* object) : mObject(object) {}
    ~XVGenericDeleteOperation() override { delete mObject; }
    void performDelete() override
    {
        delete mObject;
        mObject = nullptr;
    }

private:
    T* mObject;
};

// Holds a copy of a container of pointers (such as the eight children of a node);
// performDelete deletes each non-null one once. The destructor deletes nothing, so a
// container that was never handed over stays with its original owner.
template <typename Container>
class XVPtrContainerDeleteOperation final : public IXVDeleteOperation {
public:
    explicit XVPtrContainerDeleteOperation(const Container& pointers) : mPointers(pointers) {}
    void performDelete() override
    {
        for (auto& p : mPointers) {
            delete p;
            p = nullptr;
        }
    }

private:
    Container mPointers;
};

class XVMemory {
public:
    XVMemory() = delete;
    static void delayedDelete(std::unique_ptr<IXVDeleteOperation>&& operation)
    {
        std::unique_ptr<IXVDeleteOperation> owned = std::move(operation);
        if (owned)
            owned->performDelete();
    }
};

} // namespace Velmora::Oravex::Foundation
