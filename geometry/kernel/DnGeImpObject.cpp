/*
 * Maintains a graph of two-ended links between objects, which carries change notifications and can
 * postpone an object's deletion. Each link sits in the lists of both its ends, and its kind
 * decides which end is told when the other changes. release() deletes an object at once unless a
 * link still needs it; then the link takes a hold, and removing that link later lets the object
 * go. unlink() therefore collects released objects in a queue, which its callers delete
 * afterwards. Deliveries register a stack frame on the list so that handlers may remove links or
 * destroy the sender midway.
 */
#include "geometry/kernel/DnGeImpObject.h"

#include <cstring>
#include <new>

#include "geometry/kernel/DnGeMatrix3d.h"

namespace {
// Compares the text, not the pointer; a null name matches no link.
bool sameName(const DnGeLink* link, const char* kindName)
{
    return kindName != nullptr && std::strcmp(link->kindName(), kindName) == 0;
}
} // namespace

DnGeImpObject::DnGeImpObject() = default;

// Takes nothing from the source: links tie particular objects together, so a copy does not inherit
// them.
DnGeImpObject::DnGeImpObject(const DnGeImpObject&) {}

DnGeImpObject& DnGeImpObject::operator=(const DnGeImpObject&) { return *this; }

// Listeners are told first, while the links still exist. Derived destructors have already run by
// then, so a handler sees just the base part of this object.
DnGeImpObject::~DnGeImpObject()
{
    notifyDeleted();
    if (m_links != nullptr) {
        // A delivery running further up the stack on this object must stop touching it.
        for (DnGeLinkPendingFrame* f = m_links->pending; f != nullptr; f = f->previous)
            f->ownerDestroyed = true;
        m_links->pending = nullptr;
    }
    // The list is read afresh on each pass, because unlink frees it with its last link and
    // deleting a queued object may remove further links from it.
    while (m_links != nullptr && m_links->first != nullptr) {
        DnGeArray<DnGeImpObject*> queue(0, 4);
        unlink(m_links->first, queue, true);
        deleteQueued(queue);
    }
    delete m_links;
    m_links = nullptr;
}

bool DnGeImpObject::isKindOf(int code, bool) const { return code == DnGeEntityId::kObject; }

int DnGeImpObject::type(bool) const { return DnGeEntityId::kObject; }

// The base has nothing to duplicate and gives null, so callers must test the result.
DnGeImpObject* DnGeImpObject::copy(const DnGeImpObject*) const { return nullptr; }

DnGeImpObject* DnGeImpObject::copy() const { return nullptr; }

void DnGeImpObject::linkedObjectModified(DnGeLink*) {}

void DnGeImpObject::linkedObjectDeleted(DnGeLink*) {}

// A class that overrides just linkedObjectModified thus hears of transforms too; domain changes
// are not forwarded this way.
void DnGeImpObject::linkedObjectTransformed(DnGeLink* link, const DnGeMatrix3d&) { linkedObjectModified(link); }

void DnGeImpObject::linkedObjectDomainChanged(DnGeLink*) {}

// Being noexcept, a failed allocation makes the new expression yield null without running the
// constructor.
void* DnGeImpObject::operator new(std::size_t size) noexcept { return ::operator new(size, std::nothrow); }

void* DnGeImpObject::operator new(std::size_t size, const DnGeImpObject*) noexcept
{
    return ::operator new(size, std::nothrow);
}

void DnGeImpObject::operator delete(void* block) noexcept { ::operator delete(block); }

// Counterpart of the owner form of new; the language calls it if a constructor throws.
void DnGeImpObject::operator delete(void* block, const DnGeImpObject*) noexcept { ::operator delete(block); }

// Inserts at the head, so searches meet the newest link first. The link keeps separate neighbours
// for each end, hence the object passed to nextRef and prevRef.
void DnGeImpObject::pushLink(DnGeLink* link)
{
    if (m_links == nullptr)
        m_links = new DnGeLinkList;
    DnGeLink* head = m_links->first;
    link->nextRef(this) = head;
    link->prevRef(this) = nullptr;
    if (head != nullptr)
        head->prevRef(this) = link;
    m_links->first = link;
}

// Repeated calls create separate links of the same kind; removeLink takes away one per call.
bool DnGeImpObject::addLink(DnGeImpObject* other, const char* kindName)
{
    // A link joins two distinct objects; a self-link would also lock one mutex twice.
    if (other == nullptr || other == this)
        return false;
    // std::scoped_lock orders the two locks so that linking the pair the other way round on
    // another thread cannot deadlock.
    std::scoped_lock lock(m_mutex, other->m_mutex);
    const DnGeLinkKind* kind = DnGeLinkKindRegistry::find(kindName);
    if (kind == nullptr)
        return false;
    DnGeLink* link = new (std::nothrow) DnGeLink(this, other, kind);
    if (link == nullptr)
        return false;
    if (m_links == nullptr)
        m_links = new (std::nothrow) DnGeLinkList;
    if (other->m_links == nullptr)
        other->m_links = new (std::nothrow) DnGeLinkList;
    // Both lists are secured before either insertion, so a failure cannot leave the link in one
    // list alone.
    if (m_links == nullptr || other->m_links == nullptr) {
        delete link;
        return false;
    }
    pushLink(link);
    other->pushLink(link);
    return true;
}

// Returns true if the object may be deleted now. Otherwise one link that notifies the far end
// records the hold. A link already holding the far end is skipped, or two objects could keep each
// other alive: with a kind notifying both ends, releasing A sets kHoldsFirst, then releasing B
// finds that hold and deletes B, whose destructor frees A.
bool DnGeImpObject::dropHold()
{
    if (m_links == nullptr)
        return true;
    for (DnGeLink* l = m_links->first; l != nullptr; l = l->nextFor(this)) {
        if (l->m_first == this && l->m_kind->notifySecond && !l->holdsSecond()) {
            l->m_flags |= DnGeLink::kHoldsFirst;
            return false;
        }
        if (l->m_second == this && l->m_kind->notifyFirst && !l->holdsFirst()) {
            l->m_flags |= DnGeLink::kHoldsSecond;
            return false;
        }
    }
    return true;
}

// After true the object is gone and must not be touched.
bool DnGeImpObject::release()
{
    if (dropHold()) {
        delete this;
        return true;
    }
    return false;
}

bool DnGeImpObject::release(DnGeImpObject* object) { return object != nullptr && object->release(); }

DnGeLink* DnGeImpObject::firstLink() const { return m_links != nullptr ? m_links->first : nullptr; }

DnGeLink* DnGeImpObject::nextLink(const DnGeLink* link) const
{
    return link != nullptr ? link->nextFor(this) : nullptr;
}

DnGeLink* DnGeImpObject::findLink(const char* kindName) const
{
    for (DnGeLink* l = firstLink(); l != nullptr; l = l->nextFor(this)) {
        if (sameName(l, kindName))
            return l;
    }
    return nullptr;
}

DnGeLink* DnGeImpObject::findNextLink(const DnGeLink* link, const char* kindName) const
{
    if (link == nullptr)
        return nullptr;
    for (DnGeLink* l = link->nextFor(this); l != nullptr; l = l->nextFor(this)) {
        if (sameName(l, kindName))
            return l;
    }
    return nullptr;
}

// Entries are nulled rather than erased, so the indices of running delivery loops stay valid.
// Nested deliveries are covered by following the previous frames.
void DnGeImpObject::clearPending(DnGeLinkList* list, const DnGeLink* link)
{
    if (list == nullptr)
        return;
    for (DnGeLinkPendingFrame* f = list->pending; f != nullptr; f = f->previous) {
        for (int i = 0; i < f->links.length(); ++i) {
            if (f->links[i] == link)
                f->links[i] = nullptr;
        }
    }
}

void DnGeImpObject::unlink(DnGeLink* link, DnGeArray<DnGeImpObject*>& queue, bool fromDestructor)
{
    if (link == nullptr)
        return;
    DnGeImpObject* objects[2] = {link->m_first, link->m_second};
    for (DnGeImpObject* obj : objects)
        clearPending(obj->m_links, link);

    for (DnGeImpObject* obj : objects) {
        DnGeLink* prev = link->prevRef(obj);
        DnGeLink* next = link->nextRef(obj);
        if (prev != nullptr) {
            prev->nextRef(obj) = next;
        } else if (obj->m_links != nullptr) {
            obj->m_links->first = next;
        }
        if (next != nullptr)
            next->prevRef(obj) = prev;
        // An empty list is freed unless a delivery still has a frame hung on it.
        if (obj->m_links != nullptr && obj->m_links->first == nullptr && obj->m_links->pending == nullptr) {
            delete obj->m_links;
            obj->m_links = nullptr;
        }
    }

    // The link is out of both lists by now, so dropHold cannot choose it again; it either moves
    // the hold to another link or lets the object be queued. An object already in its destructor
    // is left out, which avoids a second delete.
    if (link->holdsFirst() && !(link->m_first == this && fromDestructor)) {
        if (link->m_first->dropHold())
            queue.append(link->m_first);
    }
    if (link->holdsSecond() && !(link->m_second == this && fromDestructor)) {
        if (link->m_second->dropHold())
            queue.append(link->m_second);
    }
    delete link;
}

void DnGeImpObject::deleteQueued(DnGeArray<DnGeImpObject*>& queue)
{
    for (int i = 0; i < queue.length(); ++i)
        delete queue[i];
    queue.setLogicalLength(0);
}

// Directional: it matches where this object is the first end and other the second.
bool DnGeImpObject::removeLink(DnGeImpObject* other, const char* kindName)
{
    if (other == nullptr || other == this || kindName == nullptr)
        return false;
    DnGeArray<DnGeImpObject*> queue(0, 4);
    bool removed = false;
    {
        std::scoped_lock lock(m_mutex, other->m_mutex);
        for (DnGeLink* l = findLink(kindName); l != nullptr; l = findNextLink(l, kindName)) {
            if (l->m_first == this && l->m_second == other) {
                unlink(l, queue, false);
                removed = true;
                // The link has been freed, so the search cannot continue from it.
                break;
            }
        }
    }
    // Runs after the locks are released, since the queue may contain either object and so the
    // mutex just held.
    deleteQueued(queue);
    return removed;
}

void DnGeImpObject::notifyModified() { deliver(Notification::Modified, nullptr); }

void DnGeImpObject::notifyDeleted() { deliver(Notification::Deleted, nullptr); }

void DnGeImpObject::notifyDomainChanged() { deliver(Notification::DomainChanged, nullptr); }

void DnGeImpObject::notifyTransformed(const DnGeMatrix3d& matrix) { deliver(Notification::Transformed, &matrix); }

// Works from a snapshot of the links, so links added by a handler are not visited in this round.
void DnGeImpObject::deliver(Notification what, const DnGeMatrix3d* matrix)
{
    if (m_links == nullptr || m_links->first == nullptr)
        return;
    DnGeLinkPendingFrame frame;
    for (DnGeLink* l = m_links->first; l != nullptr; l = l->nextFor(this)) {
        const bool tellFirst = l->m_second == this && l->m_kind->notifyFirst;
        const bool tellSecond = l->m_first == this && l->m_kind->notifySecond;
        if (tellFirst || tellSecond)
            frame.links.append(l);
    }
    if (frame.links.isEmpty())
        return;

    DnGeLinkList* list = m_links;
    frame.previous = list->pending;
    list->pending = &frame;
    for (int i = 0; i < frame.links.length(); ++i) {
        DnGeLink* l = frame.links[i];
        if (l == nullptr)
            continue; // removed by an earlier handler
        DnGeImpObject* target = l->otherObject(this);
        switch (what) {
            case Notification::Modified:
                target->linkedObjectModified(l);
                break;
            case Notification::Deleted:
                target->linkedObjectDeleted(l);
                break;
            case Notification::DomainChanged:
                target->linkedObjectDomainChanged(l);
                break;
            case Notification::Transformed:
                target->linkedObjectTransformed(l, *matrix);
                break;
        }
        if (frame.ownerDestroyed)
            return; // a handler deleted this object
    }
    // The list is still ours: a list with a frame hung on it is never freed by unlink.
    m_links->pending = frame.previous;
    // Frees a list emptied during delivery, which unlink had to leave; with nested deliveries the
    // outermost one does this.
    if (m_links->first == nullptr && m_links->pending == nullptr) {
        delete m_links;
        m_links = nullptr;
    }
}
