#pragma once
// A growable array of values handed across the foundation interfaces (folder listings,
// identifier lists, plug-in file types). Elements 0 to count() - 1 are valid; it grows by
// doubling its capacity as elements are appended.

#include <cstddef>
#include <initializer_list>
#include <utility>
#include <vector>

namespace Velmora::Oravex::Foundation {

template <typename T>
class XVBuffer {
public:
    XVBuffer() = default;
    XVBuffer(std::initializer_list<T> values) : mItems(values) {}
    explicit XVBuffer(std::vector<T> values) : mItems(std::move(values)) {}

    void append(const T& value) { mItems.push_back(value); }
    void append(T&& value) { mItems.push_back(std::move(value)); }
    void append(const XVBuffer& other) { mItems.insert(mItems.end(), other.mItems.begin(), other.mItems.end()); }

    std::size_t count() const noexcept { return mItems.size(); }
    std::size_t getCount() const noexcept { return mItems.size(); }
    std::size_t size() const noexcept { return mItems.size(); }
    bool isEmpty() const noexcept { return mItems.empty(); }
    bool empty() const noexcept { return mItems.empty(); }

    // Unchecked, as for an array: callers index 0 to count() - 1.
    T& operator[](std::size_t index) { return mItems[index]; }
    const T& operator[](std::size_t index) const { return mItems[index]; }

    void clear() noexcept { mItems.clear(); }
    void reserve(std::size_t n) { mItems.reserve(n); }
    void resize(std::size_t n) { mItems.resize(n); }
    void removeAt(std::size_t index)
    {
        if (index < mItems.size())
            mItems.erase(mItems.begin() + static_cast<std::ptrdiff_t>(index));
    }

    T* data() noexcept { return mItems.data(); }
    const T* data() const noexcept { return mItems.data(); }
    auto begin() noexcept { return mItems.begin(); }
    auto end() noexcept { return mItems.end(); }
    auto begin() const noexcept { return mItems.begin(); }
    auto end() const noexcept { return mItems.end(); }

    const std::vector<T>& toVector() const noexcept { return mItems; }

    bool operator==(const XVBuffer& other) const { return mItems == other.mItems; }

private:
    std::vector<T> mItems;
};

} // namespace Velmora::Oravex::Foundation
