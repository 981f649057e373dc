#pragma once
// Root of every geometry implementation object. It carries the object's dependency links and
// a lock taken only while a link is added or removed. The virtual operations below, in this
// order, are the object interface every subclass implements or inherits:
//   0 destructor, 1 isKindOf, 2 type, 3 copy(owner), 4 copy(),
//   5 linkedObjectModified, 6 linkedObjectDeleted, 7 linkedObjectTransformed,
//   8 linkedObjectDomainChanged.
// Objects are allocated through the class allocation functions, which answer null instead of
// throwing when memory runs out. An object that is linked is used by one thread at a time;
// notifications, holds and destruction take no lock.

#include <cstddef>
#include <mutex>

#include "geometry/kernel/DnGeArray.h"
#include "geometry/kernel/DnGeEntityId.h"
#include "geometry/kernel/DnGeLink.h"

class DnGeMatrix3d;

class DnGeImpObject {
public:
    DnGeImpObject();
    // A copy starts without links.
    DnGeImpObject(const DnGeImpObject& other);
    // Assignment leaves both objects' links alone.
    DnGeImpObject& operator=(const DnGeImpObject& other);
    virtual ~DnGeImpObject();

    // Object level: code 67. Subclasses accept their own codes and ask the level above.
    virtual bool isKindOf(int code, bool useStored) const;
    virtual int type(bool useStored) const;
    // Copies allocated with an owner tag, or plainly; null when the class cannot be copied or
    // memory runs out.
    virtual DnGeImpObject* copy(const DnGeImpObject* owner) const;
    virtual DnGeImpObject* copy() const;
    virtual void linkedObjectModified(DnGeLink* link);
    virtual void linkedObjectDeleted(DnGeLink* link);
    // Defaults to linkedObjectModified.
    virtual void linkedObjectTransformed(DnGeLink* link, const DnGeMatrix3d& matrix);
    virtual void linkedObjectDomainChanged(DnGeLink* link);

    // Links ------------------------------------------------------------------------------
    // Links this (first) to other (second) with the named kind. False for an unknown name,
    // a null other, or other == this.
    bool addLink(DnGeImpObject* other, const char* kindName);
    // Hands the creator's hold on a newly linked object to a link; deletes the object when no
    // link can hold it. Returns true when the object was deleted.
    bool release();
    static bool release(DnGeImpObject* object);
    // Gives this object's hold to the first link that can take it; true when none can.
    bool dropHold();
    // Removes the first link of that kind from this (first) to other (second); objects no link
    // holds any more are deleted afterwards. False when there is no such link.
    bool removeLink(DnGeImpObject* other, const char* kindName);

    DnGeLink* firstLink() const;
    DnGeLink* nextLink(const DnGeLink* link) const;
    DnGeLink* findLink(const char* kindName) const;
    DnGeLink* findNextLink(const DnGeLink* link, const char* kindName) const;

    void notifyModified();
    void notifyDeleted();
    void notifyDomainChanged();
    void notifyTransformed(const DnGeMatrix3d& matrix);

    // Takes link out of both lists and deletes it; objects whose last hold went away are
    // appended to queue for the caller to delete once the lists are consistent.
    void unlink(DnGeLink* link, DnGeArray<DnGeImpObject*>& queue, bool fromDestructor);

    // Allocation: plain, or tagged with the object that creates this one.
    static void* operator new(std::size_t size) noexcept;
    static void* operator new(std::size_t size, const DnGeImpObject* owner) noexcept;
    static void operator delete(void* block) noexcept;
    static void operator delete(void* block, const DnGeImpObject* owner) noexcept;

private:
    enum class Notification { Modified, Deleted, DomainChanged, Transformed };
    void deliver(Notification what, const DnGeMatrix3d* matrix);
    void pushLink(DnGeLink* link);
    static void clearPending(DnGeLinkList* list, const DnGeLink* link);
    static void deleteQueued(DnGeArray<DnGeImpObject*>& queue);

    DnGeLinkList* m_links = nullptr;
    std::mutex m_mutex;
};
