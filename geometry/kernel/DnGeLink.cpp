/*
 * Keeps the process-wide list of link kinds and finds them by name. The registry is constructed on
 * the first call to registry(), which a namespace-scope constant triggers at load, and its
 * constructor adds the default rows. Additions go in as copies at the head, so a later kind hides
 * an earlier one of the same name. A mutex guards list walks and changes, but find hands out a
 * pointer into the list that is valid only until the kinds are cleared.
 */
#include "geometry/kernel/DnGeLink.h"

#include "geometry/kernel/DnGeKernelConstants.h"

#include <cstring>
#include <mutex>
#include <new>

namespace {

// Returns null for a null name and also when allocation fails. A kind left without a name is never
// matched by find.
char* duplicateName(const char* name)
{
    if (name == nullptr)
        return nullptr;
    const std::size_t n = std::strlen(name) + 1;
    char* copy = new (std::nothrow) char[n];
    if (copy != nullptr)
        std::memcpy(copy, name, n);
    return copy;
}

class Registry {
public:
    Registry() { fillDefaults(); }
    ~Registry() { clearLocked(); }

    // Adds the rows without emptying the list, so a second call puts a new set in front while
    // pointers to the older kinds stay valid. It takes the mutex itself, so the caller must not
    // hold it.
    void fillDefaults()
    {
        struct Row {
            const char* name;
            int first, second, e0, e1, e2, e3;
            bool notifyFirst, notifySecond;
        };
        // Columns follow the DnGeLinkKind constructor. The first row joins types 7 and 15 and
        // tells the first object when the second changes, but not the reverse. Since rows are
        // pushed at the head, the last one is searched first.
        static const Row kRows[] = {
            {kDnGeLinkPointOnCurve, 7, 15, 0, -1, 1, 1, true, false},
            {kDnGeLinkPointOnSurface, 8, 28, 0, -1, 1, 1, true, false},
            {kDnGeLinkExactOffsetCurve, 15, 15, 0, -1, 0, -1, true, false},
            {kDnGeLinkExactOffsetSurface, 51, 28, 0, -1, 1, 1, true, false},
            {kDnGeLinkCompositeCurve, 47, 15, 0, -1, 1, -1, true, false},
            {kDnGeLinkCurveCurveInt, 60, 15, 0, -1, 2, 2, true, false},
            {kDnGeLinkCurveSamplePoints, 15, 41, 0, 1, 0, -1, true, true},
            {kDnGeLinkCurveIntervalBoundBlock, 15, 75, 0, 1, 0, -1, true, true},
            {kDnGeLinkCurveSampleData, 15, 72, 0, 1, 0, -1, true, true},
            {kDnGeLinkCompositeInvalidArc, 47, 17, 0, -1, 0, -1, true, false},
            {kDnGeLinkExternalObject, 1, 77, 0, 1, 0, 1, true, true},
            {kDnGeLinkCurveSurfaceInt, 78, 1, 0, -1, 2, 2, true, false},
            {kDnGeLinkSurfaceSurfaceInt, 79, 28, 0, -1, 2, 2, true, false},
        };
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const Row& r : kRows) {
            appendLocked(
                DnGeLinkKind(r.name, r.first, r.second, r.e0, r.e1, r.e2, r.e3, r.notifyFirst, r.notifySecond));
        }
    }

    const DnGeLinkKind* find(const char* name)
    {
        if (name == nullptr)
            return nullptr;
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const DnGeLinkKind* k = m_head; k != nullptr; k = k->next) {
            if (k->m_name != nullptr && std::strcmp(k->m_name, name) == 0)
                return k;
        }
        return nullptr;
    }

    void append(const DnGeLinkKind& kind)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        appendLocked(kind);
    }

    void clear()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        clearLocked();
    }

private:
    void appendLocked(const DnGeLinkKind& kind)
    {
        // If this allocation fails the kind is silently left out, and a later find for its name
        // returns null or an older kind.
        DnGeLinkKind* copy = new (std::nothrow) DnGeLinkKind(kind);
        if (copy == nullptr)
            return;
        copy->next = m_head;
        m_head = copy;
    }

    // Takes no lock itself: clear() holds the mutex, and the destructor runs when the registry is
    // going away.
    void clearLocked()
    {
        while (m_head != nullptr) {
            // The successor must be read before the node is deleted.
            DnGeLinkKind* next = m_head->next;
            delete m_head;
            m_head = next;
        }
    }

    std::mutex m_mutex;
    DnGeLinkKind* m_head = nullptr;
};

Registry& registry()
{
    // C++ initialises a local static once even when threads race here, and its destructor frees
    // the kinds at exit.
    static Registry instance;
    return instance;
}

// Builds the registry while the library loads rather than on the first link.
const bool gRegistryBuiltAtLoad = (registry(), true);

} // namespace

DnGeLinkKind::DnGeLinkKind(const char* name, int first, int second, int extra0, int extra1, int extra2, int extra3,
                           bool notifyFirstSide, bool notifySecondSide)
    : m_name(duplicateName(name)),
      firstType(first),
      secondType(second),
      extra{extra0, extra1, extra2, extra3},
      notifyFirst(notifyFirstSide ? 1 : 0),
      notifySecond(notifySecondSide ? 1 : 0)
{
}

// The copy gets its own name and a null next, so it belongs to no list until appendLocked links
// it.
DnGeLinkKind::DnGeLinkKind(const DnGeLinkKind& other)
    : m_name(duplicateName(other.m_name)),
      firstType(other.firstType),
      secondType(other.secondType),
      extra{other.extra[0], other.extra[1], other.extra[2], other.extra[3]},
      next(nullptr),
      notifyFirst(other.notifyFirst),
      notifySecond(other.notifySecond)
{
}

// Leaves next alone, so assigning to a kind that sits in a list does not break the chain.
DnGeLinkKind& DnGeLinkKind::operator=(const DnGeLinkKind& other)
{
    if (this == &other)
        return *this;
    char* name = duplicateName(other.m_name);
    delete[] m_name;
    m_name = name;
    firstType = other.firstType;
    secondType = other.secondType;
    for (int i = 0; i < 4; ++i)
        extra[i] = other.extra[i];
    notifyFirst = other.notifyFirst;
    notifySecond = other.notifySecond;
    return *this;
}

DnGeLinkKind::~DnGeLinkKind() { delete[] m_name; }

void DnGeLinkKindRegistry::registerDefaults() { registry().fillDefaults(); }

const DnGeLinkKind* DnGeLinkKindRegistry::find(const char* name)
{
    (void)gRegistryBuiltAtLoad;
    return registry().find(name);
}

void DnGeLinkKindRegistry::append(const DnGeLinkKind& kind) { registry().append(kind); }

void DnGeLinkKindRegistry::clear() { registry().clear(); }
