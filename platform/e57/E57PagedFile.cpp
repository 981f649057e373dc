/*
 * Turns the checksummed pages of a stored E57 file into a plain run of payload bytes. A
 * ByteSource, backed by an open file descriptor or by a vector, supplies raw bytes at physical
 * offsets, and PagedFile owns it until close. A logical read finds the pages its range touches,
 * fetches them in one call into a scratch buffer, checks each page's CRC-32C and copies out just
 * the payload part. The CRC runs on the SSE4.2 instruction where the processor has it and on Boost
 * otherwise, with the same result.
 */
#include "platform/e57/E57PagedFile.h"

#include "platform/e57/E57Constants.h"
#include "platform/e57/E57Exception.h"

#include <boost/crc.hpp>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#if defined(__x86_64__)
#include <nmmintrin.h>
#endif
#include <sys/stat.h>
#include <unistd.h>

namespace Velmora::Oravex::E57 {

namespace {

constexpr size_t kScratchPages = 80; // covers the largest packet (64 KiB) plus a page

class FileByteSource final : public ByteSource {
public:
    explicit FileByteSource(const std::string& path) : path_(path)
    {
        // Non-blocking so that a FIFO in place of the file cannot stall the open.
        fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd_ < 0)
            throw E57Exception("E57: cannot open \"" + path + "\": " + std::strerror(errno));
        struct stat st {};
        // The destructor does not run for an object whose constructor throws, so the descriptor
        // has to be closed here by hand.
        if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
            ::close(fd_);
            throw E57Exception("E57: \"" + path + "\" is not a regular file");
        }
        // The size is taken once at opening, and later range checks use this value even if the
        // file changes on disk.
        size_ = static_cast<uint64_t>(st.st_size);
    }
    ~FileByteSource() override { ::close(fd_); }

    uint64_t size() const override { return size_; }

    void readAt(uint64_t offset, void* out, size_t n) override
    {
        // Written as a subtraction because offset + n could wrap around. A zero-length read at
        // exactly the end passes.
        if (offset > size_ || n > size_ - offset)
            throw E57Exception("E57: read past the end of \"" + path_ + "\"");
        auto* dst = static_cast<uint8_t*>(out);
        while (n > 0) {
            // pread takes its own offset and leaves the descriptor's file position alone, so
            // concurrent reads do not disturb each other. It may return fewer bytes than asked,
            // hence the loop.
            const ssize_t got = ::pread(fd_, dst, n, static_cast<off_t>(offset));
            if (got < 0 && errno == EINTR)
                continue;
            // A result of 0 means end of file inside a range that was valid at opening, as when
            // the file has shrunk since; without this test the loop would never end.
            if (got <= 0)
                throw E57Exception("E57: read error in \"" + path_ + "\"");
            dst += got;
            offset += static_cast<uint64_t>(got);
            n -= static_cast<size_t>(got);
        }
    }

private:
    std::string path_;
    int fd_ = -1;
    uint64_t size_ = 0;
};

class MemoryByteSource final : public ByteSource {
public:
    explicit MemoryByteSource(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
    uint64_t size() const override { return bytes_.size(); }
    void readAt(uint64_t offset, void* out, size_t n) override
    {
        if (offset > bytes_.size() || n > bytes_.size() - offset)
            throw E57Exception("E57: read past the end of the buffer");
        // The data pointer of an empty vector may be null, and memcpy must not be given a null
        // pointer even for zero bytes.
        if (n > 0)
            std::memcpy(out, bytes_.data() + offset, n);
    }

private:
    std::vector<uint8_t> bytes_;
};

} // namespace

std::unique_ptr<ByteSource> openFileByteSource(const std::string& utf8Path)
{
    return std::make_unique<FileByteSource>(utf8Path);
}

std::unique_ptr<ByteSource> makeMemoryByteSource(std::vector<uint8_t> bytes)
{
    return std::make_unique<MemoryByteSource>(std::move(bytes));
}

namespace {

uint32_t crc32cPortable(const uint8_t* data, size_t n)
{
    // The parameters are polynomial, initial value, final XOR, and reflection of input and output.
    // They must keep matching crc32cHardware, or files would verify on one processor and fail on
    // another.
    boost::crc_optimal<32, 0x1EDC6F41, 0xFFFFFFFF, 0xFFFFFFFF, true, true> crc;
    crc.process_bytes(data, n);
    return crc.checksum();
}

#if defined(__x86_64__)
// The SSE4.2 crc32 instruction computes exactly this checksum (Castagnoli, reflected); every
// page of every point read passes through here, so it decides the reading speed.
__attribute__((target("sse4.2"))) uint32_t crc32cHardware(const uint8_t* data, size_t n)
{
    uint64_t crc = 0xFFFFFFFFu;
    for (; n >= 8; n -= 8, data += 8) {
        uint64_t word;
        // Copying through memcpy permits any alignment of data.
        std::memcpy(&word, data, 8);
        crc = _mm_crc32_u64(crc, word);
    }
    // The CRC occupies the low 32 bits, so the cast loses nothing. The loop below handles the last
    // 0 to 7 bytes.
    auto crc32 = static_cast<uint32_t>(crc);
    for (; n > 0; --n, ++data)
        crc32 = _mm_crc32_u8(crc32, *data);
    return ~crc32;
}
#endif

} // namespace

uint32_t crc32c(const uint8_t* data, size_t n)
{
#if defined(__x86_64__)
    // The processor is queried on the first call only; initialisation of a local static is
    // thread-safe.
    static const bool hardware = __builtin_cpu_supports("sse4.2");
    if (hardware)
        return crc32cHardware(data, n);
#endif
    return crc32cPortable(data, n);
}

PagedFile::PagedFile(std::unique_ptr<ByteSource> source) : source_(std::move(source))
{
    physicalLength_ = source_->size();
    // An empty file or a partial last page is refused, so later code can divide by the page size
    // exactly. A length of 3072 gives 3 pages and 3060 logical bytes.
    if (physicalLength_ == 0 || physicalLength_ % kPhysicalPageSize != 0)
        throw E57Exception("E57: file length " + std::to_string(physicalLength_) +
                           " is not a whole number of 1024-byte pages (truncated file?)");
    logicalLength_ = physicalLength_ / kPhysicalPageSize * kPagePayloadSize;
}

uint64_t PagedFile::physicalToLogical(uint64_t physical)
{
    // Physical 2053 is page 2, byte 5, hence logical 2 * 1020 + 5 = 2045. Physical 1022 has rest
    // 1022, which lies in the checksum, and throws.
    const uint64_t page = physical / kPhysicalPageSize;
    const uint64_t rest = physical % kPhysicalPageSize;
    if (rest >= kPagePayloadSize)
        throw E57Exception("E57: physical offset " + std::to_string(physical) + " points into a page checksum");
    return page * kPagePayloadSize + rest;
}

uint64_t PagedFile::logicalToPhysical(uint64_t logical)
{
    // The inverse mapping: logical 2045 is payload byte 5 of page 2, hence physical 2 * 1024 + 5 =
    // 2053. The result never points into a checksum.
    return logical / kPagePayloadSize * kPhysicalPageSize + logical % kPagePayloadSize;
}

void PagedFile::readLogical(uint64_t logicalOffset, uint8_t* out, size_t n)
{
    // Packet-sized reads reuse one scratch buffer; a large one-off read (the XML) gets its own.
    std::vector<uint8_t> large;
    // Counts the pages touched, not just n / 1020: 50 bytes at offset 1000 end at byte 1049 and so
    // need 2 pages.
    const uint64_t pages = n == 0 ? 0 : (logicalOffset % kPagePayloadSize + n - 1) / kPagePayloadSize + 1;
    readLogical(logicalOffset, out, n, pages > kScratchPages ? large : pages_);
}

void PagedFile::readLogical(uint64_t logicalOffset, uint8_t* out, size_t n, std::vector<uint8_t>& scratch) const
{
    // Must come before lastPage is computed, where n - 1 would wrap for n = 0.
    if (n == 0)
        return;
    if (!source_)
        throw E57Exception("E57: read from a closed file");
    if (logicalOffset > logicalLength_ || n > logicalLength_ - logicalOffset)
        throw E57Exception("E57: logical range " + std::to_string(logicalOffset) + "+" + std::to_string(n) +
                           " lies past the end of the file");
    const uint64_t firstPage = logicalOffset / kPagePayloadSize;
    const uint64_t lastPage = (logicalOffset + n - 1) / kPagePayloadSize;
    const size_t pageCount = static_cast<size_t>(lastPage - firstPage + 1);
    // The scratch buffer keeps its capacity between calls, so repeated reads of similar size do
    // not allocate again.
    scratch.resize(pageCount * kPhysicalPageSize);
    source_->readAt(firstPage * kPhysicalPageSize, scratch.data(), scratch.size());

    uint64_t pos = logicalOffset;
    size_t written = 0;
    for (size_t i = 0; i < pageCount; ++i) {
        const uint8_t* page = scratch.data() + i * kPhysicalPageSize;
        // The whole page is verified even if one byte of it is wanted. Pages are checked as they
        // are copied, so after a throw out may already hold data from earlier pages.
        if (!pageIntact(page))
            throwChecksumMismatch(firstPage + i);
        // Only the first page can start in its middle. For 50 bytes at offset 1000 the loop takes
        // 20 bytes from byte 1000 of the first page, then 30 from byte 0 of the next.
        const size_t inPage = static_cast<size_t>(pos % kPagePayloadSize);
        const size_t take = std::min<size_t>(kPagePayloadSize - inPage, n - written);
        std::memcpy(out + written, page + inPage, take);
        written += take;
        pos += take;
    }
}

void PagedFile::readPages(uint64_t firstPage, size_t count, uint8_t* out) const
{
    if (count == 0)
        return;
    if (!source_)
        throw E57Exception("E57: read from a closed file");
    const uint64_t pages = physicalLength_ / kPhysicalPageSize;
    if (firstPage > pages || count > pages - firstPage)
        throw E57Exception("E57: pages " + std::to_string(firstPage) + "+" + std::to_string(count) +
                           " lie past the end of the file");
    // The output includes the checksum fields, so out must have room for count * 1024 bytes, not
    // count * 1020.
    source_->readAt(firstPage * kPhysicalPageSize, out, count * kPhysicalPageSize);
}

bool PagedFile::pageIntact(const uint8_t* page)
{
    // The checksum is stored high byte first, unlike the little-endian numbers of the file header.
    const uint32_t stored = (uint32_t(page[1020]) << 24) | (uint32_t(page[1021]) << 16) | (uint32_t(page[1022]) << 8) |
                            uint32_t(page[1023]);
    return crc32c(page, kPagePayloadSize) == stored;
}

void PagedFile::throwChecksumMismatch(uint64_t page)
{
    throw E57Exception("E57: checksum mismatch in page " + std::to_string(page) + " (corrupted file)");
}

} // namespace Velmora::Oravex::E57
