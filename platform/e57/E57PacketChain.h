#pragma once
// The packets of one compressed vector section, checked once, in file order, the first time a
// field needs them: each extend() reads the next stretch of about 1 MiB in one read, has the
// pages' checksums taken side by side and checks the packets of the stretch as a read of each
// would (same failures, same order), keeping the stretch's bytes. The fields then find their
// bytestream of a checked packet in that stretch, or read it again from the file when they lag
// behind it. Owned by one block reader; extend() runs on one thread while no field reads, and
// dataPacketFrom() on several threads at once between extends.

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

    enum class Next { Data, Unchecked, End };

    PacketChain(PagedFile& file, std::string scanName, uint64_t firstPacket, uint64_t sectionEnd, int streamCount);

    // Checks the packet header at the offset (type, length, bounds) and returns type and length.
    void readPacketStart(uint64_t offset, uint8_t& type, uint64_t& length);

    // Checks the next stretch of packets. A packet that fails ends the checks: its failure is
    // rethrown to every field that reaches it. Without a runner the checksums are taken here.
    void extend(const TaskRunner& runner);

    // The first data packet at or after `offset` (a packet start) with that bytestream of it:
    // End past the last packet, Unchecked when the packets there are yet to be checked. Throws
    // the failure of the packet reached, or the error of reading a packet again.
    Next dataPacketFrom(uint64_t offset, int stream, FieldBuffers& buffers, StreamView& view,
                        uint64_t& nextOffset) const;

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
    uint64_t stretchBase_ = 0;
    uint64_t loadedStart_ = 0;
    uint64_t loadedEnd_ = 0;
    uint64_t stretchStart_ = UINT64_MAX;
    std::vector<uint8_t> packet_; // a data packet checked from the file
};

} // namespace Velmora::Oravex::E57
