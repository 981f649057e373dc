#pragma once
// Page layer of an E57 file: the file is a run of 1024-byte pages, each 1020 bytes of payload
// followed by a big-endian CRC-32C of that payload. PagedFile hands out "logical" bytes (the
// payloads joined) and checks the CRC of every page it touches. Created by Reader on a file
// or a memory buffer; shared with the CompressedVectorReaders of that Reader; one thread at
// a time, except the reads that bring their own scratch buffer (several threads at once).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Velmora::Oravex::E57 {

// Random-access bytes of the stored file.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual uint64_t size() const = 0;
    // Reads exactly n bytes at the offset or throws E57Exception; safe on several threads at once.
    virtual void readAt(uint64_t offset, void* out, size_t n) = 0;
};

std::unique_ptr<ByteSource> openFileByteSource(const std::string& utf8Path);
std::unique_ptr<ByteSource> makeMemoryByteSource(std::vector<uint8_t> bytes);

// CRC-32C (Castagnoli, reflected, initial and final value 0xFFFFFFFF).
uint32_t crc32c(const uint8_t* data, size_t n);

class PagedFile {
public:
    explicit PagedFile(std::unique_ptr<ByteSource> source);

    uint64_t physicalLength() const { return physicalLength_; }
    uint64_t logicalLength() const { return logicalLength_; }

    // Copies n logical bytes starting at the logical offset; throws when the range leaves the
    // file or a touched page fails its checksum.
    void readLogical(uint64_t logicalOffset, uint8_t* out, size_t n);
    // The same read for callers on several threads, each with a scratch buffer of its own.
    void readLogical(uint64_t logicalOffset, uint8_t* out, size_t n, std::vector<uint8_t>& scratch) const;

    // Copies `count` whole stored pages from `firstPage` on, unchecked: the caller checks each
    // page it uses (pageIntact) and reports a bad one as a logical read would
    // (throwChecksumMismatch).
    void readPages(uint64_t firstPage, size_t count, uint8_t* out) const;
    static bool pageIntact(const uint8_t* page);
    [[noreturn]] static void throwChecksumMismatch(uint64_t page);

    // An offset that points into a page's CRC field is rejected (throws).
    static uint64_t physicalToLogical(uint64_t physical);
    static uint64_t logicalToPhysical(uint64_t logical);

    // Releases the underlying file; later reads throw.
    void close() { source_.reset(); }

private:
    std::unique_ptr<ByteSource> source_;
    uint64_t physicalLength_ = 0;
    uint64_t logicalLength_ = 0;
    std::vector<uint8_t> pages_; // scratch for the physical pages of one read
};

} // namespace Velmora::Oravex::E57
