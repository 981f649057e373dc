#pragma once
// Samples of a curve as a singly linked list of fixed-width records of doubles. The links sit
// in an index array beside a flat data array, so a sample can be inserted between two others
// without moving any record: a node keeps its index for the life of the list, and other
// structures refer to samples by index. The chain starts at node 0; slot order is insertion
// order. Indices are not tested; walks expect the end node to be reachable from the start.

#include <cstdint>

class NmMatrix;
class NmVector;

class DnGeSampleNodeList {
public:
    static constexpr std::uint32_t kInitialCapacity = 256;

    DnGeSampleNodeList() = default;
    explicit DnGeSampleNodeList(std::uint32_t width);
    DnGeSampleNodeList(const DnGeSampleNodeList&) = delete;
    DnGeSampleNodeList& operator=(const DnGeSampleNodeList&) = delete;
    ~DnGeSampleNodeList();

    // Empties the list; a new width reallocates the initial capacity.
    void setWidth(std::uint32_t width);
    // Empties the list, keeping its storage.
    void clear();

    std::uint32_t width() const { return m_width; }
    int count() const { return m_count; }
    int tail() const { return m_tail; }
    int current() const { return m_current; }
    std::uint32_t capacity() const { return m_capacity; }
    void setCurrent(int i) { m_current = i; }
    void advance() { m_current = m_next[m_current]; }
    // The cursor stands on the node after a.
    bool isSuccessorOf(int a) const { return m_current == m_next[a]; }
    int nextOf(int i) const { return m_next[i]; }

    // Writes the record after the current node (or as node 0 of an empty list); the new node
    // becomes current. False, with nothing changed, when the storage cannot grow.
    bool insertAfterCurrent(const NmVector& record);
    // Appends after the tail.
    bool append(const NmVector& record);

    // Copies the current node's (or node i's) record, resizing out to the width.
    void getCurrent(NmVector& out) const;
    void getAt(int i, NmVector& out) const;
    const double* recordAt(int i) const { return m_data + static_cast<std::size_t>(i) * m_width; }

    // Nodes from a to b inclusive along the chain (1 when a equals b).
    int countBetween(int a, int b) const;
    // The node halfway along the run a..b (a for runs of one or two nodes).
    int middleBetween(int a, int b) const;

    // Replaces every record r by m r; the width becomes m's row count. Nothing changes when
    // the new block cannot be obtained.
    void transformAll(const NmMatrix& m);
    // Adds v element by element to every record.
    void translateAll(const NmVector& v);

private:
    bool allocate(std::uint32_t capacity);
    bool grow();
    void release();

    std::uint32_t m_width = 0;
    std::int32_t* m_next = nullptr;
    double* m_data = nullptr;
    std::int32_t m_tail = -1;
    std::int32_t m_current = -1;
    std::int32_t m_count = 0;
    std::uint32_t m_capacity = 0;
};
