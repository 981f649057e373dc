/*
 * Hands decoded images from one reader to another through a process-wide queue under one mutex:
 * keep appends at the back and take removes what it matches, so a kept image is handed out at most
 * once.
 */
#include "rangeimage/reader/SphericalColourStore.h"

#include <cstring>
#include <deque>
#include <mutex>
#include <utility>

namespace Velmora::Oravex::Data {

namespace {

struct Entry {
    std::uint64_t rows = 0;
    std::uint64_t columns = 0;
    std::vector<std::uint8_t> block;
    SphericalColourStore::Image image;
};

std::mutex gMutex;

// Oldest first.
std::deque<Entry>& entries()
{
    // Callers hold gMutex for as long as they use the returned reference.
    static std::deque<Entry> kept;
    return kept;
}

} // namespace

void SphericalColourStore::keep(std::uint64_t rows, std::uint64_t columns, std::vector<std::uint8_t> block, Image image)
{
    Entry entry{rows, columns, std::move(block), std::move(image)};
    // Locals are destroyed in reverse order, so this must stay declared above the lock.
    Entry dropped;
    const std::lock_guard<std::mutex> lock(gMutex);
    std::deque<Entry>& kept = entries();
    if (kept.size() >= kCapacity) {
        dropped = std::move(kept.front()); // freed after the lock is given back
        kept.pop_front();
    }
    kept.push_back(std::move(entry));
}

bool SphericalColourStore::take(std::uint64_t rows, std::uint64_t columns, const std::uint8_t* block, std::size_t size,
                                Image& image)
{
    Entry found;
    bool matched = false;
    {
        const std::lock_guard<std::mutex> lock(gMutex);
        std::deque<Entry>& kept = entries();
        for (auto it = kept.begin(); it != kept.end(); ++it) {
            // Sizes are compared first, so memcmp stays within the kept block; with size 0 it is
            // skipped and block is not read.
            if (it->rows != rows || it->columns != columns || it->block.size() != size ||
                (size > 0 && std::memcmp(it->block.data(), block, size) != 0))
                continue;
            found = std::move(*it);
            kept.erase(it);
            matched = true;
            break;
        }
    }
    // A match with an empty image has still left the queue, but is reported as false.
    if (!matched || found.image.empty())
        return false;
    image.swap(found.image);
    return true;
}

void SphericalColourStore::release()
{
    // The swap keeps the locked part short, as the entries are freed after the unlock.
    std::deque<Entry> dropped;
    const std::lock_guard<std::mutex> lock(gMutex);
    dropped.swap(entries());
}

std::size_t SphericalColourStore::size()
{
    const std::lock_guard<std::mutex> lock(gMutex);
    return entries().size();
}

} // namespace Velmora::Oravex::Data
