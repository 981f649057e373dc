/*
 * Writes memory parts back to back into a file from offset 0. Large totals are cut into pieces
 * that the calling thread and its helpers claim from an atomic counter; each piece is read through
 * once and then written. Reads and writes name their own offsets, so the threads share one
 * descriptor without sharing a file position. Results are errno values, 0 for success.
 */
#include "import/processing/SpreadFileWrite.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <memory>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace Velmora::Oravex::ImportExport::SpreadFileWrite {

namespace {

// Shorter runs are written in order on the calling thread: their pages are few.
constexpr std::uint64_t kSpreadMinimum = std::uint64_t{16} << 20;
// The file is taken and written in pieces of this size, handed out in file order.
constexpr std::uint64_t kPieceBytes = std::uint64_t{4} << 20;
// Threads that take pieces: the calling thread and three helpers.
constexpr unsigned kThreads = 4;
// Reads of a piece's holes go through a buffer of this size.
constexpr std::size_t kScratchBytes = std::size_t{256} << 10;

// Writes the bytes of file offsets [begin, end) from the parts.
int writeRange(int fd, const Part* parts, std::size_t count, std::uint64_t begin, std::uint64_t end)
{
    // begin never lies before partStart, so an empty part is skipped. With parts of 3 and 6 MiB,
    // the range from 4 to 8 MiB passes over the first and starts 1 MiB into the second.
    std::uint64_t partStart = 0;
    for (std::size_t i = 0; i < count && begin < end; ++i) {
        const std::uint64_t partEnd = partStart + parts[i].size;
        if (begin < partEnd) {
            const std::uint64_t stop = std::min(end, partEnd);
            const auto* data = static_cast<const unsigned char*>(parts[i].data) + (begin - partStart);
            if (const int error = writeAt(fd, data, static_cast<std::size_t>(stop - begin), begin))
                return error;
            begin = stop;
        }
        partStart = partEnd;
    }
    return 0;
}

} // namespace

int writeAt(int fd, const unsigned char* data, std::size_t n, std::uint64_t offset)
{
    while (n > 0) {
        const ssize_t done = ::pwrite(fd, data, n, static_cast<off_t>(offset));
        if (done < 0 && errno == EINTR)
            continue;
        // No progress counts as EIO, or the loop would never end.
        if (done <= 0)
            return done < 0 ? errno : EIO;
        data += done;
        n -= static_cast<std::size_t>(done);
        offset += static_cast<std::uint64_t>(done);
    }
    return 0;
}

// The bytes read are thrown away. An error or the end of the file just ends the pass, since the
// write that follows does not depend on it.
void takePages(int fd, std::uint64_t begin, std::uint64_t end, unsigned char* scratch, std::size_t scratchBytes)
{
    while (begin < end) {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(scratchBytes, end - begin));
        const ssize_t done = ::pread(fd, scratch, n, static_cast<off_t>(begin));
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0)
            return;
        begin += static_cast<std::uint64_t>(done);
    }
}

int writeParts(int fd, const Part* parts, std::size_t count)
{
    std::uint64_t total = 0;
    for (std::size_t i = 0; i < count; ++i)
        total += parts[i].size;
    // Sizing the file first gives takePages holes to read instead of the file's end. If that
    // fails, the ordered write still grows the file itself.
    if (total < kSpreadMinimum || ::ftruncate(fd, static_cast<off_t>(total)) != 0)
        return writeRange(fd, parts, count, 0, total);

    std::atomic<std::uint64_t> next{0};
    std::atomic<int> failure{0};
    const auto work = [&] {
        // Without the buffer only the read pass is skipped; a throwing new could end the process
        // from a helper thread.
        const std::unique_ptr<unsigned char[]> scratch(new (std::nothrow) unsigned char[kScratchBytes]);
        for (;;) {
            if (failure.load(std::memory_order_relaxed) != 0)
                return;
            const std::uint64_t begin = next.fetch_add(1, std::memory_order_relaxed) * kPieceBytes;
            if (begin >= total)
                return;
            // For 18 MiB the fifth piece is cut to 16 to 18 MiB, and the next index, at 20 MiB,
            // ends the loop.
            const std::uint64_t end = std::min(total, begin + kPieceBytes);
            if (scratch)
                takePages(fd, begin, end, scratch.get(), kScratchBytes);
            if (const int error = writeRange(fd, parts, count, begin, end)) {
                int none = 0;
                // Keeps the first error; the other threads stop before their next piece.
                failure.compare_exchange_strong(none, error);
                return;
            }
        }
    };
    std::vector<std::thread> helpers;
    // Reserved before a thread runs, so emplace_back need not reallocate while helpers are
    // joinable.
    helpers.reserve(kThreads - 1);
    const std::uint64_t pieces = (total + kPieceBytes - 1) / kPieceBytes;
    for (unsigned i = 1; i < kThreads && i < pieces; ++i) {
        try {
            helpers.emplace_back(work);
        } catch (const std::system_error&) {
            break; // fewer helpers; the calling thread takes what is left
        }
    }
    work();
    for (std::thread& helper : helpers)
        helper.join();
    return failure.load();
}

} // namespace Velmora::Oravex::ImportExport::SpreadFileWrite
