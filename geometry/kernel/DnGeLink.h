#pragma once
// Named dependency links between two implementation objects. A link sits in the link lists of
// both its objects; its kind (looked up by name in the registry built at load) says which side
// is told of the other's changes, and a link may keep one of its objects alive ("hold").

#include <cstdint>

#include "geometry/kernel/DnGeArray.h"

class DnGeImpObject;
class DnGeLink;

struct DnGeLinkKind {
    DnGeLinkKind() = default;
    DnGeLinkKind(const char* name, int firstType, int secondType, int extra0, int extra1, int extra2, int extra3,
                 bool notifyFirst, bool notifySecond);
    DnGeLinkKind(const DnGeLinkKind& other);
    DnGeLinkKind& operator=(const DnGeLinkKind& other);
    ~DnGeLinkKind();

    const char* name() const { return m_name != nullptr ? m_name : ""; }

    char* m_name = nullptr; // own copy
    int firstType = 0;
    int secondType = 0;
    int extra[4] = {0, 0, 0, 0}; // recorded with the kind, read by nothing
    DnGeLinkKind* next = nullptr;
    std::uint8_t notifyFirst = 0;  // tell the first object when the second changes
    std::uint8_t notifySecond = 0; // tell the second object when the first changes
};

// Process-wide list of link kinds, filled with the library's kinds when first used (at load)
// and emptied at unload. Lookups and additions are serialised.
class DnGeLinkKindRegistry {
public:
    static void registerDefaults();
    // First kind whose name equals name byte for byte, or null.
    static const DnGeLinkKind* find(const char* name);
    // Registers a copy of kind at the head of the list.
    static void append(const DnGeLinkKind& kind);
    // Deletes every kind; only safe when no link refers to one.
    static void clear();
};

// Notification being delivered on one object: the links still to visit. Frames of nested
// deliveries are chained so that removing a link clears it in every frame.
struct DnGeLinkPendingFrame {
    DnGeArray<DnGeLink*> links{0, 10};
    DnGeLinkPendingFrame* previous = nullptr;
    bool ownerDestroyed = false;
};

struct DnGeLinkList {
    DnGeLinkPendingFrame* pending = nullptr;
    DnGeLink* first = nullptr;
};

class DnGeLink {
public:
    DnGeLink(DnGeImpObject* first, DnGeImpObject* second, const DnGeLinkKind* kind)
        : m_first(first), m_second(second), m_kind(kind)
    {
    }

    DnGeImpObject* firstObject() const { return m_first; }
    DnGeImpObject* secondObject() const { return m_second; }
    const DnGeLinkKind* kind() const { return m_kind; }
    const char* kindName() const { return m_kind != nullptr ? m_kind->name() : ""; }
    bool holdsFirst() const { return (m_flags & kHoldsFirst) != 0; }
    bool holdsSecond() const { return (m_flags & kHoldsSecond) != 0; }
    // The object at the other end from obj.
    DnGeImpObject* otherObject(const DnGeImpObject* obj) const { return m_second == obj ? m_first : m_second; }
    // The next link in obj's list (obj is one of this link's objects).
    DnGeLink* nextFor(const DnGeImpObject* obj) const { return m_first == obj ? m_nextFirst : m_nextSecond; }

private:
    friend class DnGeImpObject;
    static constexpr std::uint16_t kHoldsFirst = 1;
    static constexpr std::uint16_t kHoldsSecond = 2;
    DnGeLink*& nextRef(const DnGeImpObject* obj) { return m_first == obj ? m_nextFirst : m_nextSecond; }
    DnGeLink*& prevRef(const DnGeImpObject* obj) { return m_first == obj ? m_prevFirst : m_prevSecond; }

    DnGeImpObject* m_first;
    DnGeImpObject* m_second;
    DnGeLink* m_prevFirst = nullptr;
    DnGeLink* m_nextFirst = nullptr;
    DnGeLink* m_prevSecond = nullptr;
    DnGeLink* m_nextSecond = nullptr;
    const DnGeLinkKind* m_kind;
    std::uint16_t m_flags = 0;
};
