#pragma once
// An atomic value that can live in a copyable record. Record fields such as a scan's
// "removed" flag are written by one thread and polled by others, yet the records themselves are
// copied by value between tasks; copying takes a snapshot of the current value.

#include <atomic>

namespace Velmora::Oravex::ImportExport {

template <typename T>
class CopyableAtomic {
public:
    constexpr CopyableAtomic() noexcept : m_value(T{}) {}
    constexpr CopyableAtomic(T value) noexcept : m_value(value) {}
    CopyableAtomic(const CopyableAtomic& other) noexcept : m_value(other.load()) {}
    CopyableAtomic& operator=(const CopyableAtomic& other) noexcept
    {
        store(other.load());
        return *this;
    }
    CopyableAtomic& operator=(T value) noexcept
    {
        store(value);
        return *this;
    }

    T load() const noexcept { return m_value.load(std::memory_order_acquire); }
    void store(T value) noexcept { m_value.store(value, std::memory_order_release); }
    operator T() const noexcept { return load(); }
    // Stores desired only while the value is still expected; otherwise expected receives the
    // current value. Lets a writer move a state without overwriting one set meanwhile.
    bool compareExchange(T& expected, T desired) noexcept
    {
        return m_value.compare_exchange_strong(expected, desired, std::memory_order_acq_rel, std::memory_order_acquire);
    }

private:
    std::atomic<T> m_value;
};

} // namespace Velmora::Oravex::ImportExport
