/*
 * Stores fixed-width records of doubles in one flat array and chains them through a parallel array
 * of next indices, with -1 ending the chain. New records take the next free slot wherever they are
 * inserted, so a node's index stays valid as the list grows, while curve order is found only by
 * following the links. Insertion works at a cursor, which append first moves to the tail.
 * Whole-list changes run over the slots in storage order, since each record is changed
 * independently of its neighbours.
 */
#include "geometry/curves/sampling/DnGeSampleNodeList.h"

#include <cstddef>
#include <cstring>
#include <limits>
#include <new>

#include "geometry/curves/numerics/NmMatrix.h"
#include "geometry/curves/numerics/NmVector.h"

namespace {
// Bytes of one slot of both arrays; keeps sizes in size_t.
std::size_t dataCount(std::uint32_t capacity, std::uint32_t width)
{
    return static_cast<std::size_t>(capacity) * static_cast<std::size_t>(width);
}
} // namespace

DnGeSampleNodeList::DnGeSampleNodeList(std::uint32_t width) { setWidth(width); }

DnGeSampleNodeList::~DnGeSampleNodeList() { release(); }

void DnGeSampleNodeList::release()
{
    delete[] m_next;
    delete[] m_data;
    m_next = nullptr;
    m_data = nullptr;
    m_capacity = 0;
}

bool DnGeSampleNodeList::allocate(std::uint32_t capacity)
{
    auto* next = new (std::nothrow) std::int32_t[capacity]();
    auto* data = new (std::nothrow) double[dataCount(capacity, m_width) > 0 ? dataCount(capacity, m_width) : 1]();
    // Both arrays or neither: the members change only once both exist, and deleting a null pointer
    // does nothing.
    if (next == nullptr || data == nullptr) {
        delete[] next;
        delete[] data;
        return false;
    }
    m_next = next;
    m_data = data;
    m_capacity = capacity;
    return true;
}

// Drops all nodes. With an unchanged width the storage is kept and zeroed; otherwise it is
// replaced, and a failed allocation leaves the capacity at 0, which insertAfterCurrent checks.
void DnGeSampleNodeList::setWidth(std::uint32_t width)
{
    if (width != m_width || m_next == nullptr) {
        release();
        m_width = width;
        allocate(kInitialCapacity);
    } else {
        std::memset(m_next, 0, sizeof(std::int32_t) * m_capacity);
        std::memset(m_data, 0, sizeof(double) * dataCount(m_capacity, m_width));
    }
    m_tail = m_current = -1;
    m_count = 0;
}

void DnGeSampleNodeList::clear()
{
    if (m_next != nullptr)
        std::memset(m_next, 0, sizeof(std::int32_t) * m_capacity);
    if (m_data != nullptr)
        std::memset(m_data, 0, sizeof(double) * dataCount(m_capacity, m_width));
    m_count = 0;
    m_tail = m_current = -1;
}

// Grows by the larger of 256 slots and the current capacity, so that a long run of
// insertions copies each record only a few times.
bool DnGeSampleNodeList::grow()
{
    const std::uint64_t step = m_capacity > kInitialCapacity ? m_capacity : kInitialCapacity;
    const std::uint64_t wanted = static_cast<std::uint64_t>(m_capacity) + step;
    // Slots are linked by 32-bit signed indices, which bounds the capacity.
    if (wanted > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()))
        return false;
    // Dividing the limit avoids computing a byte count that could itself overflow.
    if (m_width > 0 && wanted > std::numeric_limits<std::size_t>::max() / sizeof(double) / m_width)
        return false;
    const auto capacity = static_cast<std::uint32_t>(wanted);
    auto* next = new (std::nothrow) std::int32_t[capacity]();
    auto* data = new (std::nothrow) double[dataCount(capacity, m_width) > 0 ? dataCount(capacity, m_width) : 1]();
    if (next == nullptr || data == nullptr) {
        delete[] next;
        delete[] data;
        return false;
    }
    if (m_count > 0) {
        // Records keep their slots, so the copied links stay correct, but pointers into the old
        // data array become invalid.
        std::memcpy(next, m_next, sizeof(std::int32_t) * static_cast<std::size_t>(m_count));
        std::memcpy(data, m_data, sizeof(double) * dataCount(static_cast<std::uint32_t>(m_count), m_width));
    }
    delete[] m_next;
    delete[] m_data;
    m_next = next;
    m_data = data;
    m_capacity = capacity;
    return true;
}

bool DnGeSampleNodeList::insertAfterCurrent(const NmVector& record)
{
    if (m_capacity == 0) {
        // A default-constructed list takes the width of its first record.
        setWidth(static_cast<std::uint32_t>(record.size() > 0 ? record.size() : 0));
        if (m_capacity == 0)
            return false;
    }
    if (static_cast<std::uint32_t>(m_count) == m_capacity && !grow())
        return false;
    const int slot = m_current == -1 ? 0 : m_count;
    double* target = m_data + dataCount(static_cast<std::uint32_t>(slot), m_width);
    // A longer record is cut to the width, and a shorter one is filled up with zeros below.
    const int n = record.size() < static_cast<int>(m_width) ? record.size() : static_cast<int>(m_width);
    for (int k = 0; k < n; ++k)
        target[k] = record[k];
    for (int k = n; k < static_cast<int>(m_width); ++k)
        target[k] = 0.0;
    if (m_current == -1) {
        m_next[0] = -1;
        m_tail = m_current = 0;
        m_count = 1;
        return true;
    }
    // The new node must take over the old successor before that link is overwritten. Inserting
    // after node 0 in 0, 1, 2 uses slot 3 and gives the order 0, 3, 1, 2, with the tail still 2.
    m_next[slot] = m_next[m_current];
    m_next[m_current] = slot;
    if (m_tail == m_current)
        m_tail = slot;
    m_current = slot;
    ++m_count;
    return true;
}

bool DnGeSampleNodeList::append(const NmVector& record)
{
    // In an empty list the tail is -1, which makes the insertion start the chain at slot 0.
    m_current = m_tail;
    return insertAfterCurrent(record);
}

void DnGeSampleNodeList::getAt(int i, NmVector& out) const
{
    if (out.size() != static_cast<int>(m_width))
        out.resize(static_cast<int>(m_width));
    const double* r = recordAt(i);
    for (int k = 0; k < static_cast<int>(m_width); ++k)
        out[k] = r[k];
}

// Needs a non-empty list, as the cursor is -1 otherwise.
void DnGeSampleNodeList::getCurrent(NmVector& out) const { getAt(m_current, out); }

// Counts both ends, so a == b gives 1. An empty list also gives 1, because the bound stops the
// loop before any link is read.
int DnGeSampleNodeList::countBetween(int a, int b) const
{
    int n = 1;
    // Bounded by the node count so that an unreachable b cannot loop.
    for (int i = a; i != b && i >= 0 && n <= m_count; i = m_next[i])
        ++n;
    return n;
}

int DnGeSampleNodeList::middleBetween(int a, int b) const
{
    const int n = countBetween(a, b);
    // Position of the middle node, counted from 1: nine nodes give the fifth, four give the
    // second, and two give a itself.
    const int k = (n + 1) / 2;
    if (k < 2)
        return a;
    int i = a;
    for (int step = 0; step < k - 1 && i >= 0; ++step)
        i = m_next[i];
    return i;
}

// Each record is multiplied as one vector, tangent part included, and the width becomes the row
// count of m.
void DnGeSampleNodeList::transformAll(const NmMatrix& m)
{
    const auto rows = static_cast<std::uint32_t>(m.rows());
    const int cols = m.cols();
    double* target = m_data;
    if (rows != m_width) {
        // Another width means another spacing of the records, so they cannot be rewritten in
        // place. The new array covers the full capacity to leave room for later insertions, and if
        // it cannot be had the list stays unchanged.
        target = new (std::nothrow) double[dataCount(m_capacity, rows) > 0 ? dataCount(m_capacity, rows) : 1]();
        if (target == nullptr)
            return;
    }
    NmVector r(static_cast<int>(m_width));
    for (int i = 0; i < m_count; ++i) {
        // Works on a copy, since out may be the same storage as the record being read.
        getAt(i, r);
        double* out = target + dataCount(static_cast<std::uint32_t>(i), rows);
        for (std::uint32_t row = 0; row < rows; ++row) {
            double s = 0.0;
            for (int c = 0; c < cols && c < static_cast<int>(m_width); ++c)
                s += m(static_cast<int>(row), c) * r[c];
            out[row] = s;
        }
    }
    if (target != m_data) {
        delete[] m_data;
        m_data = target;
    }
    m_width = rows;
}

void DnGeSampleNodeList::translateAll(const NmVector& v)
{
    // Only the leading components covered by v move: with records of width 6, a v of three values
    // shifts the points and leaves the tangents as they are.
    const int n = v.size() < static_cast<int>(m_width) ? v.size() : static_cast<int>(m_width);
    for (int i = 0; i < m_count; ++i) {
        double* r = m_data + dataCount(static_cast<std::uint32_t>(i), m_width);
        for (int k = 0; k < n; ++k)
            r[k] += v[k];
    }
}
