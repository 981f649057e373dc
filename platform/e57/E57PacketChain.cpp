#include "platform/e57/E57PacketChain.h"

#include "platform/e57/E57Constants.h"
#include "platform/e57/E57Exception.h"

#include <algorithm>
#include <cstring>

namespace Velmora::Oravex::E57 {

namespace {

// One stretch checks this many logical bytes of packets; more than the largest packet, so every
// stretch holds at least its first packet whole.
constexpr uint64_t kStretchBytes = uint64_t(4) << 20;
static_assert(kStretchBytes >= kMaxPacketSize + 2 * kPagePayloadSize);

// Storage for the bytestream tables of checked packets.
constexpr size_t kTableStorageBytes = size_t(1) << 20;

// Pages one task reads and checks.
constexpr size_t kPagesPerTask = 64;

// Zero bytes behind a field's own copy of its stream and behind the stretch, so a bit
// extraction may load 8 bytes (plus one) at any position inside the stream.
constexpr size_t kTailPadding = 16;

uint16_t readU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// A table entry: packet offset (8 bytes), length (4), bytestream count (2), then the lengths.
constexpr size_t kTableHead = 14;

} // namespace

PacketChain::PacketChain(PagedFile& file, std::string scanName, uint64_t firstPacket, uint64_t sectionEnd,
                         int streamCount)
    : file_(file),
      scanName_(std::move(scanName)),
      sectionEnd_(sectionEnd),
      streamCount_(streamCount),
      checkedEnd_(firstPacket)
{
    tableBytes_ = kTableHead + 2 * static_cast<size_t>(std::max(streamCount, 0));
    tableCapacity_ = std::max<size_t>(1, kTableStorageBytes / tableBytes_);
}

void PacketChain::noteTable(uint64_t offset, uint64_t length, const uint8_t* packet)
{
    const size_t count = readU16(packet + 4);
    const size_t slot = static_cast<size_t>(tablesEnd_ % tableCapacity_);
    if (tables_.size() < (slot + 1) * tableBytes_)
        tables_.resize((slot + 1) * tableBytes_);
    uint8_t* e = tables_.data() + slot * tableBytes_;
    std::memcpy(e, &offset, 8);
    const auto length32 = static_cast<uint32_t>(length);
    std::memcpy(e + 8, &length32, 4);
    std::memcpy(e + 12, packet + 4, 2);
    std::memcpy(e + kTableHead, packet + kDataPacketHeaderSize, 2 * count);
    ++tablesEnd_;
    if (tablesEnd_ - tablesFirst_ > tableCapacity_)
        ++tablesFirst_;
}

void PacketChain::fail(const std::string& what, uint64_t logicalOffset) const
{
    throw E57Exception("E57: " + what + " at physical offset " +
                       std::to_string(PagedFile::logicalToPhysical(logicalOffset)) + " (compressed vector \"" +
                       scanName_ + "\")");
}

bool PacketChain::holds(uint64_t offset, uint64_t n) const
{
    // Without a stretch every packet is read from the file as it is checked.
    return !stretchLoaded_ || (offset >= loadedStart_ && offset <= loadedEnd_ && n <= loadedEnd_ - offset);
}

void PacketChain::checkedRead(uint64_t offset, uint8_t* out, size_t n)
{
    if (!stretchLoaded_ || n == 0 || !holds(offset, n)) {
        file_.readLogical(offset, out, n);
        return;
    }
    const uint64_t firstPage = stretchBase_ / kPagePayloadSize;
    for (uint64_t page = offset / kPagePayloadSize; page <= (offset + n - 1) / kPagePayloadSize; ++page)
        if (pageIntact_[size_t(page - firstPage)] == 0)
            PagedFile::throwChecksumMismatch(page);
    std::memcpy(out, stretch_.data() + (offset - stretchBase_), n);
}

void PacketChain::readPacketStart(uint64_t offset, uint8_t& type, uint64_t& length)
{
    if (sectionEnd_ - offset < 4)
        fail("packet header runs past the end of the section", offset);
    uint8_t head[4];
    checkedRead(offset, head, 4);
    type = head[0];
    length = uint64_t(readU16(head + 2)) + 1;
    if (length % 4 != 0)
        fail("packet length " + std::to_string(length) + " is not a multiple of 4", offset);
    if (length > sectionEnd_ - offset)
        fail("packet length runs past the end of the section", offset);
    switch (type) {
        case kDataPacketType:
            if (length < kDataPacketHeaderSize)
                fail("data packet shorter than its header", offset);
            break;
        case kIndexPacketType:
            if (length < kIndexPacketHeaderSize)
                fail("index packet shorter than its header", offset);
            break;
        case kEmptyPacketType:
            if (length < kEmptyPacketHeaderSize)
                fail("empty packet shorter than its header", offset);
            break;
        default:
            fail("unknown packet type " + std::to_string(type), offset);
    }
}

void PacketChain::checkDataPacket(uint64_t offset, uint64_t length)
{
    const uint8_t* p = nullptr;
    if (stretchLoaded_) {
        const uint64_t firstPage = stretchBase_ / kPagePayloadSize;
        for (uint64_t page = offset / kPagePayloadSize; page <= (offset + length - 1) / kPagePayloadSize; ++page)
            if (pageIntact_[size_t(page - firstPage)] == 0)
                PagedFile::throwChecksumMismatch(page);
        p = stretch_.data() + (offset - stretchBase_);
    } else {
        packet_.resize(static_cast<size_t>(length));
        file_.readLogical(offset, packet_.data(), packet_.size());
        p = packet_.data();
    }
    const size_t count = readU16(p + 4);
    if (count != 0 && count != size_t(streamCount_))
        fail("data packet holds " + std::to_string(count) + " bytestreams, the prototype " +
                 std::to_string(streamCount_),
             offset);
    size_t content = kDataPacketHeaderSize + 2 * count;
    if (content > length)
        fail("data packet bytestream table runs past the packet", offset);
    for (size_t k = 0; k < count; ++k)
        content += readU16(p + kDataPacketHeaderSize + 2 * k);
    if (content > length)
        fail("bytestream lengths run past the end of the data packet", offset);
    if (length - content > 3)
        fail("data packet has more than 3 padding bytes", offset);
    for (size_t i = content; i < length; ++i)
        if (p[i] != 0)
            fail("data packet padding is not zero", offset);
    noteTable(offset, length, p);
}

void PacketChain::loadStretch(uint64_t from, const TaskRunner& runner)
{
    stretchLoaded_ = false;
    stretchStart_ = UINT64_MAX;
    const uint64_t want = std::min(sectionEnd_, from + kStretchBytes);
    const uint64_t firstPage = from / kPagePayloadSize;
    const size_t count = static_cast<size_t>((want - 1) / kPagePayloadSize - firstPage + 1);
    stretchPages_.resize(count * kPhysicalPageSize);
    stretch_.resize(count * kPagePayloadSize + kTailPadding);
    pageIntact_.resize(count);
    const size_t tasks = (count + kPagesPerTask - 1) / kPagesPerTask;
    readFailed_.assign(tasks, 0);
    // Each task reads its pages, takes their checksums and joins their payloads.
    const auto loadPages = [this, count, firstPage](std::size_t task) {
        const size_t begin = task * kPagesPerTask;
        const size_t end = std::min(count, begin + kPagesPerTask);
        uint8_t* pages = stretchPages_.data() + begin * kPhysicalPageSize;
        try {
            file_.readPages(firstPage + begin, end - begin, pages);
        } catch (...) {
            readFailed_[task] = 1;
            return;
        }
        for (size_t i = begin; i < end; ++i) {
            const uint8_t* page = stretchPages_.data() + i * kPhysicalPageSize;
            pageIntact_[i] = PagedFile::pageIntact(page) ? 1 : 0;
            std::memcpy(stretch_.data() + i * kPagePayloadSize, page, kPagePayloadSize);
        }
    };
    if (runner && tasks > 1)
        runner(tasks, loadPages);
    else
        for (size_t t = 0; t < tasks; ++t)
            loadPages(t);
    // Pages that cannot be read at once are read and checked packet by packet, and fail where
    // a read of the file does.
    if (std::find(readFailed_.begin(), readFailed_.end(), 1) != readFailed_.end())
        return;
    stretchBase_ = firstPage * kPagePayloadSize;
    loadedStart_ = from;
    loadedEnd_ = want;
    stretchStart_ = from;
    stretchLoaded_ = true;
}

void PacketChain::extend(const TaskRunner& runner)
{
    if (failure_ || atEnd_)
        return;
    const uint64_t from = checkedEnd_;
    loadStretch(from, runner);
    uint64_t offset = from;
    try {
        // Each turn checks one packet and moves past it, up to the end of the stretch.
        while (offset < sectionEnd_) {
            if (offset - from >= kStretchBytes)
                break;
            if (sectionEnd_ - offset >= 4 && !holds(offset, 4))
                break;
            uint8_t type = 0;
            uint64_t length = 0;
            readPacketStart(offset, type, length);
            if (type == kDataPacketType) {
                if (!holds(offset, length))
                    break; // the next stretch starts with this packet
                checkDataPacket(offset, length);
            }
            offset += length; // index and empty packets carry no records
            checkedEnd_ = offset;
        }
        if (offset >= sectionEnd_) {
            atEnd_ = true;
            if (offset != sectionEnd_)
                fail("packets do not end at the section end", offset);
        }
    } catch (...) {
        failure_ = std::current_exception();
    }
}

void PacketChain::streamOf(uint64_t offset, size_t count, const uint8_t* lengths, size_t stream, FieldBuffers& buffers,
                           StreamView& view) const
{
    if (count == 0) {
        view = StreamView{};
        return;
    }
    size_t start = kDataPacketHeaderSize + 2 * count;
    for (size_t k = 0; k < stream; ++k)
        start += readU16(lengths + 2 * k);
    const size_t bytes = readU16(lengths + 2 * stream);
    if (offset >= stretchStart_) {
        view = StreamView{stretch_.data() + (offset - stretchBase_) + start, bytes, true};
        return;
    }
    buffers.stream.resize(bytes + kTailPadding);
    file_.readLogical(offset + start, buffers.stream.data(), bytes, buffers.pages);
    view = StreamView{buffers.stream.data(), bytes, false};
}

PacketChain::Next PacketChain::dataPacketFrom(Cursor& cursor, int stream, FieldBuffers& buffers, StreamView& view) const
{
    const size_t s = static_cast<size_t>(stream);
    // Each turn moves past one checked packet.
    while (cursor.offset < checkedEnd_) {
        if (cursor.sequence >= tablesEnd_)
            break; // only index and empty packets are left before the unchecked ones
        if (cursor.sequence >= tablesFirst_) {
            // The table kept for the next data packet, wherever index and empty packets put it.
            const uint8_t* e = tables_.data() + static_cast<size_t>(cursor.sequence % tableCapacity_) * tableBytes_;
            uint64_t offset = 0;
            uint32_t length = 0;
            std::memcpy(&offset, e, 8);
            std::memcpy(&length, e + 8, 4);
            streamOf(offset, readU16(e + 12), e + kTableHead, s, buffers, view);
            cursor.offset = offset + length;
            ++cursor.sequence;
            return Next::Data;
        }
        const uint64_t offset = cursor.offset;
        if (offset >= stretchStart_) {
            const uint8_t* p = stretch_.data() + (offset - stretchBase_);
            const uint64_t length = uint64_t(readU16(p + 2)) + 1;
            cursor.offset += length;
            if (p[0] != kDataPacketType)
                continue;
            streamOf(offset, readU16(p + 4), p + kDataPacketHeaderSize, s, buffers, view);
            ++cursor.sequence;
            return Next::Data;
        }
        // Behind the stretch and the tables: this field's part of the packet is read again. Its
        // check read the first four bytes from the pages that hold them and, for a data packet,
        // every page of it; the header is read no further than those pages until the type is
        // known.
        const size_t need = kDataPacketHeaderSize + 2 * (s + 1);
        buffers.header.resize(need);
        uint8_t* h = buffers.header.data();
        const uint64_t pagesEnd = ((offset + 3) / kPagePayloadSize + 1) * kPagePayloadSize;
        const size_t first = static_cast<size_t>(std::min<uint64_t>({need, pagesEnd - offset, checkedEnd_ - offset}));
        file_.readLogical(offset, h, first, buffers.pages);
        const uint64_t length = uint64_t(readU16(h + 2)) + 1;
        cursor.offset += length;
        if (h[0] != kDataPacketType)
            continue;
        ++cursor.sequence;
        if (first < kDataPacketHeaderSize)
            file_.readLogical(offset + first, h + first, kDataPacketHeaderSize - first, buffers.pages);
        const size_t count = readU16(h + 4);
        // A checked packet's table holds an entry for every bytestream of the prototype.
        const size_t have = std::max(first, kDataPacketHeaderSize);
        if (count > 0 && have < need)
            file_.readLogical(offset + have, h + have, need - have, buffers.pages);
        streamOf(offset, count, h + kDataPacketHeaderSize, s, buffers, view);
        return Next::Data;
    }
    if (failure_)
        std::rethrow_exception(failure_);
    return atEnd_ ? Next::End : Next::Unchecked;
}

} // namespace Velmora::Oravex::E57
