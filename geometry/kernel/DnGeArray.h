#pragma once
// Growable array of the geometry library. It owns one block of `physicalLength` elements,
// of which the first `logicalLength` are in use. Growth follows a fixed rule (double while the
// block is under 64 KiB, then steps of 64 KiB worth of elements, never less than growLength).
// A failed allocation leaves an empty array without a block; indexes are not range-checked by
// operator[] (debug builds assert), the editing operations ignore indexes out of range.

#include <cassert>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <type_traits>

template <class T>
class DnGeArray {
public:
    explicit DnGeArray(int physicalLength = 0, int growLength = 8) : m_growLength(growLength)
    {
        if (physicalLength >= 1) {
            m_data = allocate(physicalLength);
            m_physicalLength = m_data != nullptr ? physicalLength : 0;
        }
    }

    DnGeArray(const DnGeArray& other) : m_growLength(other.m_growLength)
    {
        if (other.m_physicalLength > 0) {
            m_data = allocate(other.m_physicalLength);
            if (m_data != nullptr) {
                m_physicalLength = other.m_physicalLength;
                m_logicalLength = other.m_logicalLength;
                for (int i = 0; i < m_logicalLength; ++i)
                    m_data[i] = other.m_data[i];
            }
        }
    }

    // Reallocates only when the target's block is too small for the source's elements.
    DnGeArray& operator=(const DnGeArray& other)
    {
        if (this == &other)
            return *this;
        if (m_physicalLength < other.m_logicalLength) {
            delete[] m_data;
            m_data = allocate(other.m_logicalLength);
            if (m_data == nullptr) {
                m_physicalLength = 0;
                m_logicalLength = 0;
                return *this;
            }
            m_physicalLength = other.m_logicalLength;
        }
        m_logicalLength = other.m_logicalLength;
        for (int i = 0; i < m_logicalLength; ++i)
            m_data[i] = other.m_data[i];
        return *this;
    }

    ~DnGeArray() { delete[] m_data; }

    T& operator[](int i)
    {
        assert(i >= 0 && i < m_physicalLength);
        return m_data[i];
    }
    const T& operator[](int i) const
    {
        assert(i >= 0 && i < m_physicalLength);
        return m_data[i];
    }
    T& last() { return m_data[m_logicalLength - 1]; }
    const T& last() const { return m_data[m_logicalLength - 1]; }
    T* asArrayPtr() { return m_data; }
    const T* asArrayPtr() const { return m_data; }

    int length() const { return m_logicalLength; }
    int logicalLength() const { return m_logicalLength; }
    int physicalLength() const { return m_physicalLength; }
    int growLength() const { return m_growLength; }
    void setGrowLength(int growLength) { m_growLength = growLength; }
    bool isEmpty() const { return m_logicalLength == 0; }

    // Returns the new element's index, or -1 when the array could not grow.
    int append(const T& value) { return insertAt(m_logicalLength, value); }

    // Stores value at index i, shifting the later elements up. Returns i, or -1 when i is out
    // of [0, length] or the array could not grow.
    int insertAt(int i, const T& value)
    {
        if (i < 0 || i > m_logicalLength)
            return -1;
        // value may live in this array's block, which growth frees.
        const T copy = value;
        if (m_logicalLength >= m_physicalLength) {
            if (!reallocate(grownCapacity(m_logicalLength)))
                return -1;
        }
        for (int k = m_logicalLength; k > i; --k)
            m_data[k] = m_data[k - 1];
        m_data[i] = copy;
        ++m_logicalLength;
        return i;
    }

    void removeAt(int i)
    {
        if (m_logicalLength == 0 || i < 0 || i >= m_logicalLength)
            return;
        for (int k = i; k + 1 < m_logicalLength; ++k)
            m_data[k] = m_data[k + 1];
        --m_logicalLength;
    }

    void setAt(int i, const T& value)
    {
        if (i >= 0 && i < m_logicalLength)
            m_data[i] = value;
    }

    void setPhysicalLength(int n)
    {
        if (n < 0)
            n = 0;
        if (n == m_physicalLength)
            return;
        T* block = nullptr;
        if (n > 0) {
            block = allocate(n);
            if (block == nullptr)
                return; // keep the old block rather than lose the elements
        }
        const int keep = n < m_logicalLength ? n : m_logicalLength;
        for (int k = 0; k < keep; ++k)
            block[k] = m_data[k];
        delete[] m_data;
        m_data = block;
        m_physicalLength = n;
        if (m_logicalLength > n)
            m_logicalLength = n;
    }

    // Grows the block by the growth rule (at least to n) when n exceeds it. The length never
    // exceeds the capacity actually obtained.
    void setLogicalLength(int n)
    {
        if (n > m_physicalLength) {
            int capacity = grownCapacity(m_physicalLength);
            if (capacity < n)
                capacity = n;
            reallocate(capacity);
        }
        if (n < 0)
            n = 0;
        if (n > m_physicalLength)
            n = m_physicalLength;
        m_logicalLength = n;
    }

    // Index of the first element from start on that equals value bit for bit, or -1.
    int find(const T& value, int start = 0) const
    {
        if (start < 0)
            start = 0;
        for (int i = start; i < m_logicalLength; ++i) {
            if (equalElements(m_data[i], value))
                return i;
        }
        return -1;
    }
    bool find(const T& value, int& index, int start) const
    {
        const int found = find(value, start);
        if (found < 0)
            return false;
        index = found;
        return true;
    }
    bool contains(const T& value, int start = 0) const { return find(value, start) >= 0; }

    // Appends all of other's elements, growing the block to exactly the sum when needed.
    DnGeArray& appendArray(const DnGeArray& other)
    {
        const int count = other.m_logicalLength;
        if (count == 0)
            return *this;
        const std::int64_t total = static_cast<std::int64_t>(m_logicalLength) + count;
        if (total > maxElements())
            return *this;
        if (total > m_physicalLength) {
            if (this == &other) {
                DnGeArray copy(other);
                return appendArray(copy);
            }
            if (!reallocate(static_cast<int>(total)))
                return *this;
        }
        for (int k = 0; k < count; ++k)
            m_data[m_logicalLength + k] = other.m_data[k];
        m_logicalLength = static_cast<int>(total);
        return *this;
    }

    void reverse()
    {
        for (int i = 0, j = m_logicalLength - 1; i < j; ++i, --j) {
            T t = m_data[i];
            m_data[i] = m_data[j];
            m_data[j] = t;
        }
    }

private:
    static constexpr std::int64_t kGrowthBytes = 65536;

    static std::int64_t maxElements()
    {
        const std::int64_t bySize = static_cast<std::int64_t>(std::numeric_limits<std::size_t>::max() / sizeof(T));
        const std::int64_t byIndex = std::numeric_limits<int>::max();
        return bySize < byIndex ? bySize : byIndex;
    }

    static T* allocate(int n)
    {
        if (n <= 0 || n > maxElements())
            return nullptr;
        // Value-initialised: points and numbers start at zero.
        return new (std::nothrow) T[static_cast<std::size_t>(n)]();
    }

    int grownCapacity(int length) const
    {
        std::int64_t step = length;
        if (static_cast<std::int64_t>(length) * static_cast<std::int64_t>(sizeof(T)) >= kGrowthBytes) {
            step = kGrowthBytes / static_cast<std::int64_t>(sizeof(T));
        }
        if (m_growLength > step)
            step = m_growLength;
        if (step < 1)
            step = 1;
        std::int64_t capacity = static_cast<std::int64_t>(length) + step;
        if (capacity > maxElements())
            capacity = maxElements();
        return static_cast<int>(capacity);
    }

    bool reallocate(int capacity)
    {
        if (capacity <= m_physicalLength)
            return false;
        T* block = allocate(capacity);
        if (block == nullptr)
            return false;
        for (int k = 0; k < m_logicalLength; ++k)
            block[k] = m_data[k];
        delete[] m_data;
        m_data = block;
        m_physicalLength = capacity;
        return true;
    }

    static bool equalElements(const T& a, const T& b)
    {
        if constexpr (std::is_trivially_copyable_v<T>) {
            return std::memcmp(&a, &b, sizeof(T)) == 0;
        } else {
            return a == b;
        }
    }

    T* m_data = nullptr;
    int m_physicalLength = 0;
    int m_logicalLength = 0;
    int m_growLength = 8;
};
