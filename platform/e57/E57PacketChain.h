#pragma once
// The packets of one compressed vector section, checked once, in file order, the first time a
// field needs them: each extend() has the next stretch of about 4 MiB read and its pages'
// checksums taken side by side, then checks the packets of the stretch as a read of each would
// (same failures, same order), keeping the stretch's bytes and the bytestream table of each
// data packet (up to about 1 MiB of tables). The fields then find their bytestream of a checked
// packet in that stretch, or read just its bytes again from the file when they lag behind it. Owned by one block
// reader; extend() runs on one thread while no field reads, and dataPacketFrom() on several threads at once between
// extends.

#include "platform/e57/E57PagedFile.h"
#include "platform/e57/E57TaskRunner.h"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <vector>

namespace Velmora::Oravex::E57 {

class PacketChain {
public:
    // One field's bytes of a data packet: in the stretch kept, or in the field's own buffers.
    struct StreamView {
        const uint8_t* data = nullptr;
        uint64_t bytes = 0;
        bool inStretch = false; // valid only until the next extend()
    };

    // What a field keeps for the packets it reads again: the bytes of its stream (with zero
    // padding behind them), the packet header and the stored pages of a read.
    struct FieldBuffers {
        std::vector<uint8_t> stream;
        std::vector<uint8_t> header;
        std::vector<uint8_t> pages;
    };

    // Where a field stands: the packet it looks at next, and how many data packets lie before it.
    struct Cursor {
        uint64_t offset = 0;
        uint64_t sequence = 0;
    };

    enum class Next { Data, Unchecked, End };

    PacketChain(PagedFile& file, std::string scanName, uint64_t firstPacket, uint64_t sectionEnd, int streamCount);

    // Checks the packet header at the offset (type, length, bounds) and returns type and length.
    void readPacketStart(uint64_t offset, uint8_t& type, uint64_t& length);

    // Checks the next stretch of packets. A packet that fails ends the checks: its failure is
    // rethrown to every field that reaches it. Without a runner the checksums are taken here.
    void extend(const TaskRunner& runner);

    // The first data packet at or after the cursor with that bytestream of it, the cursor moved
    // past it: End past the last packet, Unchecked when the packets there are yet to be checked.
    // Throws the failure of the packet reached, or the error of reading a packet again.
    Next dataPacketFrom(Cursor& cursor, int stream, FieldBuffers& buffers, StreamView& view) const;

    uint64_t checkedEnd() const { return checkedEnd_; }
    bool checkedToSectionEnd() const { return atEnd_; }
    bool failed() const { return failure_ != nullptr; }

    [[noreturn]] void fail(const std::string& what, uint64_t logicalOffset) const;

private:
    bool holds(uint64_t offset, uint64_t n) const;
    // Logical bytes for the checks: from the stretch (reporting its first bad page among those
    // read) or from the file.
    void checkedRead(uint64_t offset, uint8_t* out, size_t n);
    void checkDataPacket(uint64_t offset, uint64_t length);
    void loadStretch(uint64_t from, const TaskRunner& runner);
    void noteTable(uint64_t offset, uint64_t length, const uint8_t* packet);
    // The bytestream `stream` of a checked data packet from its table; from the stretch or read
    // again into the field's buffers.
    void streamOf(uint64_t offset, size_t count, const uint8_t* lengths, size_t stream, FieldBuffers& buffers,
                  StreamView& view) const;

    PagedFile& file_;
    std::string scanName_;
    uint64_t sectionEnd_ = 0;
    int streamCount_ = 0;

    uint64_t checkedEnd_ = 0; // every packet before this one passed its checks
    bool atEnd_ = false;
    std::exception_ptr failure_; // of the packet at checkedEnd_

    // The stretch read last: logical bytes from stretchBase_ on (whole pages), holding
    // [loadedStart_, loadedEnd_); its packets from stretchStart_ to checkedEnd_ were checked.
    bool stretchLoaded_ = false;
    std::vector<uint8_t> stretch_;
    std::vector<uint8_t> stretchPages_;
    std::vector<uint8_t> pageIntact_; // per page of the stretch
    std::vector<uint8_t> readFailed_; // per task of a stretch's load
    uint64_t stretchBase_ = 0;
    uint64_t loadedStart_ = 0;
    uint64_t loadedEnd_ = 0;
    uint64_t stretchStart_ = UINT64_MAX;
    std::vector<uint8_t> packet_; // a data packet checked from the file

    // Bytestream tables of the data packets checked last, in order: entry k of the ring holds
    // data packet number k (offset, length, bytestream count, then a 16-bit length per stream).
    std::vector<uint8_t> tables_;
    size_t tableBytes_ = 0;
    size_t tableCapacity_ = 0; // entries
    uint64_t tablesFirst_ = 0; // number of the oldest entry kept
    uint64_t tablesEnd_ = 0;   // number of data packets checked
};

} // namespace Velmora::Oravex::E57
