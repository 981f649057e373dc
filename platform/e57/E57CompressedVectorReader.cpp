/*
 * Decodes the point records of an E57 compressed vector, where each field is a separate bit-packed
 * stream cut into data packets, into typed buffers of the caller, one block per read.
 * makeCompressedVectorReader() validates the section and gives each bound field its own codec and
 * packet cursor. read() lets the fields decode independently; a field that reaches unchecked
 * packets waits until the shared PacketChain is extended, then resumes from the position and
 * partial value kept in its Field. The bound buffers must have room for a whole block.
 */
#include "platform/e57/E57CompressedVectorReader.h"

#include "platform/e57/E57Constants.h"
#include "platform/e57/E57Exception.h"
#include "platform/e57/E57PacketChain.h"
#include "platform/e57/E57ReaderState.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

namespace Velmora::Oravex::E57 {

namespace {

uint64_t readU64(const uint8_t* p)
{
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i)
        v = (v << 8) | p[i];
    return v;
}

unsigned bitWidth(const XmlNode& node)
{
    switch (node.type) {
        case NodeType::Integer:
        case NodeType::ScaledInteger:
            // The stream stores each integer as its distance above the minimum, so the width
            // covers the span: -5 to 5 gives a span of 10 and 4 bits. Subtracting as unsigned
            // avoids signed overflow for very wide limits. Equal limits give width 0, a field with
            // no stored bits.
            return static_cast<unsigned>(std::bit_width(uint64_t(node.maximum) - uint64_t(node.minimum)));
        case NodeType::Float:
            return node.singlePrecision ? 32u : 64u;
        default:
            return 8u; // strings: at least one prefix byte per record
    }
}

enum class SourceKind { Integer, Scaled, Float32, Float64 };

// What turns the raw bits of one field into values. minimum applies to integer and scaled fields,
// scale and offset to scaled ones only. name points into the XML node, which must outlive the
// codec because the error message reads it.
struct ValueCodec {
    SourceKind kind = SourceKind::Integer;
    unsigned width = 0;
    int64_t minimum = 0;
    double scale = 1.0;
    double offset = 0.0;
    const std::string* name = nullptr;
};

[[noreturn]] void valueOutOfRange(const ValueCodec& codec)
{
    throw E57Exception("E57: a value of field \"" + *codec.name + "\" does not fit its buffer");
}

// Reads width bits, least significant first. It loads 8 bytes, and a ninth when the value spills
// over, so memory past the value's last byte must be readable. For width 60 at shift 5 the load
// leaves 59 bits and the ninth byte supplies the last one. The memcpy matches the stream's byte
// order on a little-endian host.
inline uint64_t extractBits(const uint8_t* data, uint64_t bitPos, unsigned width)
{
    const size_t byte = static_cast<size_t>(bitPos >> 3);
    const unsigned shift = static_cast<unsigned>(bitPos & 7);
    uint64_t v;
    std::memcpy(&v, data + byte, 8);
    v >>= shift;
    if (shift + width > 64)
        v |= uint64_t(data[byte + 8]) << (64 - shift);
    return width >= 64 ? v : v & ((uint64_t(1) << width) - 1);
}

template <typename Dst>
inline Dst toIntegerBuffer(int64_t v, const ValueCodec& codec)
{
    // The limits of the integer buffer types fit in int64_t, so the check is exact; a value of 200
    // for an Int8 buffer throws instead of wrapping.
    if (v < int64_t(std::numeric_limits<Dst>::min()) || v > int64_t(std::numeric_limits<Dst>::max()))
        valueOutOfRange(codec);
    return static_cast<Dst>(v);
}

template <typename Dst>
inline Dst realToIntegerBuffer(double v, const ValueCodec& codec)
{
    const double r = std::nearbyint(v);
    // The negated form also rejects NaN, for which both comparisons are false. Rounding comes
    // first, so 127.4 still fits an Int8 buffer as 127.
    if (!(r >= double(std::numeric_limits<Dst>::min()) && r <= double(std::numeric_limits<Dst>::max())))
        valueOutOfRange(codec);
    return static_cast<Dst>(r);
}

template <SourceKind Kind, typename Dst>
inline Dst convertValue(uint64_t raw, const ValueCodec& codec)
{
    if constexpr (Kind == SourceKind::Integer) {
        const int64_t v = static_cast<int64_t>(uint64_t(codec.minimum) + raw);
        if constexpr (std::is_floating_point_v<Dst>)
            return static_cast<Dst>(v);
        else
            return toIntegerBuffer<Dst>(v, codec);
    } else {
        double v;
        // With minimum -1000, raw 1500, scale 0.001 and offset 10, the stored integer is 500 and
        // the value 10.5.
        if constexpr (Kind == SourceKind::Scaled)
            v = double(static_cast<int64_t>(uint64_t(codec.minimum) + raw)) * codec.scale + codec.offset;
        else if constexpr (Kind == SourceKind::Float32)
            v = double(std::bit_cast<float>(static_cast<uint32_t>(raw)));
        else
            v = std::bit_cast<double>(raw);
        if constexpr (std::is_floating_point_v<Dst>)
            return static_cast<Dst>(v);
        else
            return realToIntegerBuffer<Dst>(v, codec);
    }
}

template <SourceKind Kind, typename Dst>
void decodeRunTyped(const uint8_t* data, uint64_t bitPos, size_t count, void* out, const ValueCodec& codec)
{
    Dst* dst = static_cast<Dst*>(out);
    const unsigned width = codec.width;
    if constexpr (Kind == SourceKind::Float64 && std::is_same_v<Dst, double>) {
        if ((bitPos & 7) == 0) { // floats in a stream are byte-aligned unless split oddly
            std::memcpy(dst, data + (bitPos >> 3), count * 8);
            return;
        }
    }
    // At most 7 skipped bits plus 56 make 63, within the 64 loaded. Width 0 also comes here: the
    // mask is 0, so every raw value is 0.
    if (width <= 56) {
        // One 8-byte load holds any value this narrow, whatever its bit offset within a byte.
        const uint64_t mask = (uint64_t(1) << width) - 1;
        for (size_t i = 0; i < count; ++i, bitPos += width) {
            uint64_t v;
            std::memcpy(&v, data + (bitPos >> 3), 8);
            dst[i] = convertValue<Kind, Dst>((v >> (bitPos & 7)) & mask, codec);
        }
        return;
    }
    for (size_t i = 0; i < count; ++i, bitPos += width)
        dst[i] = convertValue<Kind, Dst>(extractBits(data, bitPos, width), codec);
}

template <SourceKind Kind>
void decodeRunKind(BufferType type, const uint8_t* data, uint64_t bitPos, size_t count, void* out,
                   const ValueCodec& codec)
{
    switch (type) {
        case BufferType::Int8:
            decodeRunTyped<Kind, int8_t>(data, bitPos, count, out, codec);
            break;
        case BufferType::UInt16:
            decodeRunTyped<Kind, uint16_t>(data, bitPos, count, out, codec);
            break;
        case BufferType::Int32:
            decodeRunTyped<Kind, int32_t>(data, bitPos, count, out, codec);
            break;
        case BufferType::Float32:
            decodeRunTyped<Kind, float>(data, bitPos, count, out, codec);
            break;
        case BufferType::Float64:
            decodeRunTyped<Kind, double>(data, bitPos, count, out, codec);
            break;
        // Nothing is written, so out may be null here; decodeField() still moves through the
        // stream and counts the records.
        case BufferType::Skip:
            break;
    }
}

void decodeRun(BufferType type, const uint8_t* data, uint64_t bitPos, size_t count, void* out, const ValueCodec& codec)
{
    switch (codec.kind) {
        case SourceKind::Integer:
            decodeRunKind<SourceKind::Integer>(type, data, bitPos, count, out, codec);
            break;
        case SourceKind::Scaled:
            decodeRunKind<SourceKind::Scaled>(type, data, bitPos, count, out, codec);
            break;
        case SourceKind::Float32:
            decodeRunKind<SourceKind::Float32>(type, data, bitPos, count, out, codec);
            break;
        case SourceKind::Float64:
            decodeRunKind<SourceKind::Float64>(type, data, bitPos, count, out, codec);
            break;
    }
}

size_t bufferElementSize(BufferType type)
{
    switch (type) {
        case BufferType::Int8:
            return 1;
        case BufferType::UInt16:
            return 2;
        case BufferType::Int32:
            return 4;
        case BufferType::Float32:
            return 4;
        case BufferType::Float64:
            return 8;
        case BufferType::Skip:
            return 0;
    }
    return 0;
}

} // namespace

// Counts the leaves below a node, each of which has its own byte stream: a structure of three
// floats counts 3. The sum gives the chain's stream count and also the stream index of a child
// that follows nested ones. The depth limit bounds the recursion on deeply nested input.
int countTerminalFields(const XmlNode& node, int depth)
{
    if (depth > kMaxXmlDepth)
        throw E57Exception("E57: prototype nested too deeply");
    switch (node.type) {
        case NodeType::Integer:
        case NodeType::ScaledInteger:
        case NodeType::Float:
        case NodeType::String:
            return 1;
        case NodeType::Structure:
        case NodeType::Vector: {
            int n = 0;
            for (const auto& c : node.children)
                n += countTerminalFields(*c, depth + 1);
            return n;
        }
        default:
            throw E57Exception("E57: a point prototype may not hold a " + std::string(nodeTypeName(node.type)) +
                               " (\"" + node.name + "\")");
    }
}

struct CompressedVectorReader::Impl {
    // The decoding state of one bound field. Position, carry and cursor last from one read to the
    // next, because a block may end in the middle of a packet; done, waiting and error belong to
    // the current read only.
    struct Field {
        FieldBinding binding;
        ValueCodec codec;
        size_t elementSize = 0;
        const uint8_t* data = nullptr; // the field's bytes of its current packet
        bool dataInStretch = false;    // they lie in the chain's stretch, not in `buffers`
        uint64_t bitsAvailable = 0;
        uint64_t bitPos = 0;
        uint64_t carry = 0; // low bits of a value that began in an earlier packet
        unsigned carryBits = 0;
        PacketChain::Cursor cursor;
        bool exhausted = false;
        PacketChain::FieldBuffers buffers;
        // The current read: values decoded, whether the field waits for packets to be checked,
        // and why it failed.
        size_t done = 0;
        bool waiting = false;
        std::exception_ptr error;
    };

    std::shared_ptr<Reader::State> state;
    std::string scanName;
    uint64_t sectionStart = 0;
    uint64_t sectionEnd = 0;
    uint64_t firstPacket = 0;
    int streamCount = 0;
    uint64_t recordCount = 0;
    uint64_t delivered = 0;
    size_t blockSize = 0;
    bool open = true;
    std::vector<Field> fields;
    std::unique_ptr<PacketChain> chain;
    TaskRunner runner;
    bool distinctBuffers = true; // no two fields write the same buffer, so they may run side by side
    std::vector<size_t> pending;

    // Must run again whenever a binding's buffer changes, since decodePending() relies on the
    // result when it hands fields to the runner. Null buffers are not written and do not count as
    // shared.
    void noteBuffers()
    {
        distinctBuffers = true;
        for (size_t i = 0; i < fields.size(); ++i)
            for (size_t k = i + 1; k < fields.size(); ++k)
                if (fields[i].binding.buffer != nullptr && fields[i].binding.buffer == fields[k].binding.buffer)
                    distinctBuffers = false;
    }

    // Moves the field to its next data packet; false at the end of the section (exhausted) or
    // when that packet is yet to be checked (waiting).
    bool advance(Field& f)
    {
        PacketChain::StreamView view;
        switch (chain->dataPacketFrom(f.cursor, f.binding.stream, f.buffers, view)) {
            case PacketChain::Next::Unchecked:
                f.waiting = true;
                return false;
            case PacketChain::Next::End:
                f.exhausted = true;
                f.data = nullptr;
                f.dataInStretch = false;
                f.bitsAvailable = f.bitPos = 0;
                return false;
            case PacketChain::Next::Data:
                break;
        }
        f.data = view.data;
        f.dataInStretch = view.inStretch;
        f.bitsAvailable = view.bytes * 8;
        f.bitPos = 0;
        return true;
    }

    // Decodes the field's values of this read into its buffer, from f.done on, until it has n,
    // its data ends, or it waits for packets to be checked.
    void decodeField(Field& f, size_t n)
    {
        uint8_t* out = static_cast<uint8_t*>(f.binding.buffer);
        const unsigned width = f.codec.width;
        if (width == 0) {
            // A field whose minimum equals its maximum stores nothing: every value is the minimum.
            const uint8_t zero[16] = {};
            // With width 0 the bit position never moves, so these 16 zero bytes serve all n
            // values.
            decodeRun(f.binding.bufferType, zero, 0, n, out, f.codec);
            f.done = n;
            return;
        }
        size_t& done = f.done;
        // Each pass finishes a split value, decodes a run of whole values, or moves on to the next
        // packet. All progress is kept in the Field, so after a return while waiting another call
        // continues at f.done.
        while (done < n) {
            if (f.exhausted)
                break;
            const uint64_t remaining = f.bitsAvailable - f.bitPos;
            // Finishes a value split across packets. With width 12 and 8 bits carried, the next 4
            // bits are shifted up by 8 and joined to the carry. A packet too short for that adds
            // its bits to the carry, and the loop goes on with the next.
            if (f.carryBits > 0) {
                const unsigned need = width - f.carryBits;
                if (remaining >= need) {
                    const uint64_t high = extractBits(f.data, f.bitPos, need);
                    uint64_t raw = f.carry | (high << f.carryBits);
                    f.bitPos += need;
                    f.carryBits = 0;
                    // Padded to 16 bytes because the decoder loads 8 bytes at a time and may touch
                    // a ninth.
                    uint8_t tmp[16] = {};
                    std::memcpy(tmp, &raw, 8);
                    decodeRun(f.binding.bufferType, tmp, 0, 1, out ? out + done * f.elementSize : nullptr, f.codec);
                    ++done;
                } else {
                    if (remaining > 0) {
                        f.carry |= extractBits(f.data, f.bitPos, unsigned(remaining)) << f.carryBits;
                        f.carryBits += unsigned(remaining);
                        f.bitPos += remaining;
                    }
                    // At the end of the section advance() also returns false but leaves waiting
                    // clear; the next pass then stops at the exhausted check with done below n,
                    // which read() reports.
                    if (!advance(f) && f.waiting)
                        return;
                }
                continue;
            }
            const uint64_t available = remaining / width;
            if (available == 0) {
                // The value continues in a later packet of this field.
                f.carry = remaining > 0 ? extractBits(f.data, f.bitPos, unsigned(remaining)) : 0;
                f.carryBits = unsigned(remaining);
                f.bitPos += remaining;
                if (!advance(f) && f.waiting)
                    return;
                continue;
            }
            const size_t run = static_cast<size_t>(std::min<uint64_t>(available, n - done));
            decodeRun(f.binding.bufferType, f.data, f.bitPos, run, out ? out + done * f.elementSize : nullptr, f.codec);
            f.bitPos += uint64_t(run) * width;
            done += run;
        }
    }

    // Runs one task per pending field, through the runner only if there are several and no two
    // fields share a buffer. A task's exception is stored in its Field, so it does not pass
    // through the runner. The runner must finish all tasks before it returns, since read() looks
    // at the waiting flags right after.
    void decodePending(size_t n)
    {
        const auto task = [this, n](std::size_t i) {
            Field& f = fields[pending[i]];
            f.waiting = false;
            try {
                decodeField(f, n);
            } catch (...) {
                f.error = std::current_exception();
                f.waiting = false;
            }
        };
        if (runner && distinctBuffers && pending.size() > 1)
            runner(pending.size(), task);
        else
            for (size_t i = 0; i < pending.size(); ++i)
                task(i);
    }

    // A field's unread bytes in the stretch move to its own buffer before the stretch is reused.
    void keepStreamsOutOfStretch()
    {
        // Goes over all fields, not just the pending ones: a field that has finished its block may
        // still have unread values in the stretch for the next read.
        for (Field& f : fields) {
            if (!f.dataInStretch)
                continue;
            f.dataInStretch = false;
            if (f.bitPos >= f.bitsAvailable) {
                f.data = nullptr;
                f.bitsAvailable = f.bitPos = 0;
                continue;
            }
            const size_t bytes = static_cast<size_t>(f.bitsAvailable / 8);
            // The whole packet content is copied, so bitPos stays valid; the 16 extra zero bytes
            // cover the decoder's loads past the end.
            f.buffers.stream.assign(bytes + 16, 0);
            std::memcpy(f.buffers.stream.data(), f.data, bytes);
            f.data = f.buffers.stream.data();
        }
    }

    size_t read()
    {
        if (!open)
            throw E57Exception("E57: read on a closed compressed vector reader");
        if (!state->open)
            throw E57Exception("E57: read after the file was closed");
        if (delivered >= recordCount)
            return 0;
        // With a block size of 1000 and 2500 records, successive calls return 1000, 1000, 500 and
        // then 0.
        const size_t n = static_cast<size_t>(std::min<uint64_t>(blockSize, recordCount - delivered));
        pending.clear();
        for (size_t k = 0; k < fields.size(); ++k) {
            fields[k].done = 0;
            fields[k].waiting = false;
            fields[k].error = nullptr;
            pending.push_back(k);
        }
        // The fields decode side by side; those that reach packets not yet checked wait while the
        // chain checks the next stretch, then go on. Every turn checks at least one packet or
        // ends the checks, so the turns end with the section.
        for (;;) {
            decodePending(n);
            // Finished, exhausted and failed fields leave the list. A failure in one does not stop
            // the others, so the report below can follow field order instead of timing.
            std::erase_if(pending, [this](size_t k) { return !fields[k].waiting; });
            if (pending.empty())
                break;
            keepStreamsOutOfStretch();
            const uint64_t before = chain->checkedEnd();
            chain->extend(runner);
            // An extend() that neither advances nor ends the checks would repeat the same turn
            // without end, so it is turned into a failure of the chain.
            if (chain->checkedEnd() == before && !chain->failed() && !chain->checkedToSectionEnd())
                chain->fail("packets cannot be checked further", before);
        }
        // What a field-by-field read would have met first: fields in order, each its own values
        // in order.
        for (const Field& f : fields) {
            if (f.error)
                std::rethrow_exception(f.error);
            if (f.done < n)
                throw E57Exception("E57: the point data of \"" + scanName + "\" ends after " +
                                   std::to_string(delivered + f.done) + " records, but recordCount is " +
                                   std::to_string(recordCount));
        }
        delivered += n;
        return n;
    }
};

// Checks the prototype, section header, first packet and record count, and throws at the first
// that does not hold, before a reader exists. The nodes named by the bindings must outlive the
// reader, because its fields keep pointers to them.
CompressedVectorReader makeCompressedVectorReader(std::shared_ptr<Reader::State> state, const XmlNode& points,
                                                  std::vector<FieldBinding> bindings, size_t blockSize)
{
    auto impl = std::make_unique<CompressedVectorReader::Impl>();
    impl->scanName = points.name;
    impl->recordCount = points.recordCount;
    impl->blockSize = blockSize;
    if (blockSize == 0)
        throw E57Exception("E57: the block size of a point read must be at least 1");

    const XmlNode* prototype = points.child("prototype");
    if (prototype == nullptr)
        throw E57Exception("E57: compressed vector \"" + points.name + "\" has no prototype");
    if (const XmlNode* codecs = points.child("codecs"); codecs != nullptr && !codecs->children.empty())
        throw E57Exception("E57: compressed vector \"" + points.name + "\" uses an unsupported codec");
    impl->streamCount = countTerminalFields(*prototype);

    PagedFile& file = state->file;
    // Offsets stored in the file count the page checksums; logical offsets leave them out, and the
    // section bounds and cursors below are logical.
    const uint64_t start = PagedFile::physicalToLogical(points.fileOffset);
    // The comparison with the file length precedes the subtraction, which would wrap round for a
    // start beyond the end.
    if (start < kFileHeaderSize || start > file.logicalLength() || file.logicalLength() - start < kSectionHeaderSize)
        throw E57Exception("E57: compressed vector \"" + points.name + "\" has an invalid fileOffset " +
                           std::to_string(points.fileOffset));
    uint8_t header[kSectionHeaderSize];
    file.readLogical(start, header, kSectionHeaderSize);
    bool reservedZero = true;
    for (int i = 1; i < 8; ++i)
        reservedZero = reservedZero && header[i] == 0;
    const uint64_t sectionLength = readU64(header + 8);
    const uint64_t dataPhysical = readU64(header + 16);
    const uint64_t indexPhysical = readU64(header + 24);
    // The length is compared with what is left after start, so start + sectionLength cannot
    // overflow. An index offset of 0 is accepted; any other must lie in a page's payload, not in
    // its checksum.
    if (header[0] != kCompressedVectorSectionId || !reservedZero || sectionLength % 4 != 0 ||
        sectionLength < kSectionHeaderSize || sectionLength > file.logicalLength() - start ||
        dataPhysical >= file.physicalLength() || indexPhysical >= file.physicalLength() ||
        (indexPhysical != 0 && indexPhysical % kPhysicalPageSize >= kPagePayloadSize))
        throw E57Exception("E57: bad compressed vector section header at physical offset " +
                           std::to_string(points.fileOffset) + " (\"" + points.name + "\")");
    impl->sectionStart = start;
    impl->sectionEnd = start + sectionLength;
    const uint64_t dataLogical = PagedFile::physicalToLogical(dataPhysical);
    if (dataLogical < start + kSectionHeaderSize || dataLogical >= impl->sectionEnd)
        throw E57Exception("E57: the first data packet of \"" + points.name + "\" lies outside its section");
    impl->firstPacket = dataLogical;
    impl->state = state;
    impl->chain = std::make_unique<PacketChain>(file, points.name, dataLogical, impl->sectionEnd, impl->streamCount);

    uint8_t type = 0;
    uint64_t length = 0;
    impl->chain->readPacketStart(dataLogical, type, length);
    if (type != kDataPacketType)
        throw E57Exception("E57: compressed vector \"" + points.name + "\" does not start with a data packet");

    // A declared count the section cannot possibly hold is refused before any read.
    uint64_t bitsPerRecord = 0;
    if (prototype->isNumeric() || prototype->type == NodeType::String)
        bitsPerRecord = bitWidth(*prototype);
    for (const auto& field : prototype->children)
        if (field->isNumeric() || field->type == NodeType::String)
            bitsPerRecord += bitWidth(*field);
    // Dividing avoids an overflow of count times bits: a section of 3200 bytes has 25600 bits, so
    // at 96 bits per record the limit is 266. Nested children are not counted and header bytes
    // are, which only loosens the limit. With 0 bits per record no limit applies.
    if (bitsPerRecord > 0 && impl->recordCount > (sectionLength * 8) / bitsPerRecord)
        throw E57Exception("E57: recordCount " + std::to_string(impl->recordCount) + " of \"" + points.name +
                           "\" is larger than its section can hold");

    // Without any buffer bound, one stored field still counts the records.
    if (bindings.empty())
        for (int s = 0; const auto& field : prototype->children) {
            if (field->isNumeric() && bitWidth(*field) > 0) {
                bindings.push_back(FieldBinding{field.get(), s, BufferType::Skip, nullptr});
                break;
            }
            // The stream index moves by leaves, not children: after a string and a structure of
            // three floats, the next child is stream 4. If no child qualifies, the reader has no
            // fields and read() only counts records.
            s += countTerminalFields(*field);
        }

    for (FieldBinding& b : bindings) {
        CompressedVectorReader::Impl::Field f;
        f.binding = b;
        const XmlNode& node = *b.field;
        f.codec.name = &node.name;
        f.codec.width = bitWidth(node);
        f.codec.minimum = node.minimum;
        f.codec.scale = node.scale;
        f.codec.offset = node.offset;
        switch (node.type) {
            case NodeType::Integer:
                f.codec.kind = SourceKind::Integer;
                break;
            case NodeType::ScaledInteger:
                f.codec.kind = SourceKind::Scaled;
                break;
            case NodeType::Float:
                f.codec.kind = node.singlePrecision ? SourceKind::Float32 : SourceKind::Float64;
                break;
            default:
                throw E57Exception("E57: field \"" + node.name + "\" is not numeric");
        }
        f.elementSize = bufferElementSize(b.bufferType);
        // Each field walks the packets with its own cursor from the first one, so fields may be in
        // different packets at the same time.
        f.cursor.offset = dataLogical;
        impl->fields.push_back(std::move(f));
    }
    impl->noteBuffers();
    return CompressedVectorReader(std::move(impl));
}

// The special members are defined here because unique_ptr needs the complete Impl to delete it.
CompressedVectorReader::CompressedVectorReader(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
CompressedVectorReader::CompressedVectorReader(CompressedVectorReader&& other) noexcept = default;
CompressedVectorReader& CompressedVectorReader::operator=(CompressedVectorReader&& other) noexcept = default;
CompressedVectorReader::~CompressedVectorReader() = default;

size_t CompressedVectorReader::read()
{
    if (!impl_)
        throw E57Exception("E57: read on an empty compressed vector reader");
    return impl_->read();
}

bool CompressedVectorReader::isOpen() const { return impl_ && impl_->open && impl_->state->open; }

// May be called more than once. The Impl itself stays, so recordCount() and recordsRead() still
// answer, while read() throws.
void CompressedVectorReader::close()
{
    if (!impl_)
        return;
    impl_->open = false;
    impl_->fields.clear();
    impl_->chain.reset();
}

void CompressedVectorReader::setTaskRunner(TaskRunner runner)
{
    if (impl_)
        impl_->runner = std::move(runner);
}

// Points the bound fields at new buffers without touching their stream positions, so the next read
// continues with the next record and writes from the start of the new buffers. A field is matched
// by name and type, since its element size was fixed at creation. Requests that match no bound
// field are ignored.
void CompressedVectorReader::redirect(const Data3DPointsData_d& buffers)
{
    if (!impl_)
        throw E57Exception("E57: redirect of an empty compressed vector reader");
    const std::vector<BufferRequest> requests = bufferRequests(buffers);
    std::vector<void*> moved;
    moved.reserve(impl_->fields.size());
    for (const Impl::Field& f : impl_->fields) {
        if (f.binding.buffer == nullptr) { // the record counter of a read without buffers
            moved.push_back(nullptr);
            continue;
        }
        void* to = nullptr;
        for (const BufferRequest& r : requests)
            if (r.buffer != nullptr && f.binding.field->name == r.name && r.type == f.binding.bufferType)
                to = r.buffer;
        if (to == nullptr)
            throw E57Exception("E57: redirect leaves field \"" + f.binding.field->name + "\" without a buffer");
        moved.push_back(to);
    }
    // Bindings change only after every field has found its buffer, so a throw above leaves the old
    // ones in force.
    for (std::size_t k = 0; k < moved.size(); ++k)
        impl_->fields[k].binding.buffer = moved[k];
    impl_->noteBuffers();
}

uint64_t CompressedVectorReader::recordCount() const { return impl_ ? impl_->recordCount : 0; }
uint64_t CompressedVectorReader::recordsRead() const { return impl_ ? impl_->delivered : 0; }

} // namespace Velmora::Oravex::E57
