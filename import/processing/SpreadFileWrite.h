#pragma once
// Writes a large run of bytes into a new, empty file with the page-cache pages it needs taken on
// several threads. A buffered write allocates (and the kernel clears) every page it fills while
// it holds the file's lock, so one writer is bound by the page allocation; here the file is first
// sized, then pieces of it are read as holes (which takes their pages without that lock) on a few
// threads, each piece written once its pages are there. The bytes, the size and the errors are
// those of writing the run in order. Stateless; safe from any thread.

#include <cstddef>
#include <cstdint>

namespace Velmora::Oravex::ImportExport::SpreadFileWrite {

// Bytes in a row, written one after the other from the file's start.
struct Part {
    const void* data = nullptr;
    std::size_t size = 0;
};

// Writes the parts in order from offset 0 into fd (opened for reading and writing, empty). 0 on
// success, else the errno of the first write that failed (the file then holds part of the bytes).
int writeParts(int fd, const Part* parts, std::size_t count);

// Writes n bytes at the offset, going on after short writes and interruptions; 0 or the errno.
int writeAt(int fd, const unsigned char* data, std::size_t n, std::uint64_t offset);

// Reads [begin, end) of a sized file through scratch: its unwritten holes read back as zeros and
// leave their pages in the page cache for a write. A failed read only leaves the pages to it.
void takePages(int fd, std::uint64_t begin, std::uint64_t end, unsigned char* scratch, std::size_t scratchBytes);

} // namespace Velmora::Oravex::ImportExport::SpreadFileWrite
