#include "platform/e57/E57CompressedVectorReader.h"

#include "platform/e57/E57Constants.h"
#include "platform/e57/E57Exception.h"
#include "platform/e57/E57ReaderState.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

namespace Velmora::Oravex::E57 {

namespace {

// Packet bytes are stored with this many zero bytes behind them, so a bit extraction may load
// 8 bytes (plus one) at any position inside the packet without a bounds test.
constexpr size_t kPacketTailPadding = 16;

uint16_t readU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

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
            return static_cast<unsigned>(std::bit_width(uint64_t(node.maximum) - uint64_t(node.minimum)));
        case NodeType::Float:
            return node.singlePrecision ? 32u : 64u;
        default:
            return 8u; // strings: at least one prefix byte per record
    }
}

struct DataPacket {
    uint64_t offset = 0; // logical
    uint64_t length = 0;
    std::vector<uint8_t> bytes;
    std::vector<uint32_t> bufferStart;
    std::vector<uint32_t> bufferLength;
};

enum class SourceKind { Integer, Scaled, Float32, Float64 };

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
    if (v < int64_t(std::numeric_limits<Dst>::min()) || v > int64_t(std::numeric_limits<Dst>::max()))
        valueOutOfRange(codec);
    return static_cast<Dst>(v);
}

template <typename Dst>
inline Dst realToIntegerBuffer(double v, const ValueCodec& codec)
{
    const double r = std::nearbyint(v);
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
    struct Field {
        FieldBinding binding;
        ValueCodec codec;
        size_t elementSize = 0;
        std::shared_ptr<const DataPacket> packet;
        const uint8_t* data = nullptr;
        uint64_t bitsAvailable = 0;
        uint64_t bitPos = 0;
        uint64_t carry = 0; // low bits of a value that began in an earlier packet
        unsigned carryBits = 0;
        uint64_t nextPacketOffset = 0;
        bool exhausted = false;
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
    std::vector<std::shared_ptr<const DataPacket>> cache; // most recent last
    std::vector<uint8_t> scratch;

    [[noreturn]] void fail(const std::string& what, uint64_t logicalOffset) const
    {
        throw E57Exception("E57: " + what + " at physical offset " +
                           std::to_string(PagedFile::logicalToPhysical(logicalOffset)) + " (compressed vector \"" +
                           scanName + "\")");
    }

    // Reads the common packet start; returns type and length after checking both.
    void packetStart(uint64_t offset, uint8_t& type, uint64_t& length)
    {
        if (sectionEnd - offset < 4)
            fail("packet header runs past the end of the section", offset);
        uint8_t head[4];
        state->file.readLogical(offset, head, 4);
        type = head[0];
        length = uint64_t(readU16(head + 2)) + 1;
        if (length % 4 != 0)
            fail("packet length " + std::to_string(length) + " is not a multiple of 4", offset);
        if (length > sectionEnd - offset)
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

    std::shared_ptr<const DataPacket> loadDataPacket(uint64_t offset, uint64_t length)
    {
        auto packet = std::make_shared<DataPacket>();
        packet->offset = offset;
        packet->length = length;
        packet->bytes.assign(static_cast<size_t>(length) + kPacketTailPadding, 0);
        state->file.readLogical(offset, packet->bytes.data(), static_cast<size_t>(length));
        const uint8_t* p = packet->bytes.data();
        const size_t count = readU16(p + 4);
        if (count != 0 && count != size_t(streamCount))
            fail("data packet holds " + std::to_string(count) + " bytestreams, the prototype " +
                     std::to_string(streamCount),
                 offset);
        size_t content = kDataPacketHeaderSize + 2 * count;
        if (content > length)
            fail("data packet bytestream table runs past the packet", offset);
        packet->bufferStart.resize(count);
        packet->bufferLength.resize(count);
        for (size_t k = 0; k < count; ++k) {
            const uint16_t n = readU16(p + kDataPacketHeaderSize + 2 * k);
            packet->bufferStart[k] = static_cast<uint32_t>(content);
            packet->bufferLength[k] = n;
            content += n;
        }
        if (content > length)
            fail("bytestream lengths run past the end of the data packet", offset);
        if (length - content > 3)
            fail("data packet has more than 3 padding bytes", offset);
        for (size_t i = content; i < length; ++i)
            if (p[i] != 0)
                fail("data packet padding is not zero", offset);
        return packet;
    }

    // The first data packet at or after the offset; null at the end of the section.
    std::shared_ptr<const DataPacket> dataPacketFrom(uint64_t offset)
    {
        while (offset < sectionEnd) {
            for (const auto& cached : cache)
                if (cached->offset == offset)
                    return cached;
            uint8_t type = 0;
            uint64_t length = 0;
            packetStart(offset, type, length);
            if (type == kDataPacketType) {
                auto packet = loadDataPacket(offset, length);
                if (cache.size() >= 8)
                    cache.erase(cache.begin());
                cache.push_back(packet);
                return packet;
            }
            offset += length; // index and empty packets carry no records
        }
        if (offset != sectionEnd)
            fail("packets do not end at the section end", offset);
        return nullptr;
    }

    bool advance(Field& f)
    {
        auto packet = dataPacketFrom(f.nextPacketOffset);
        if (!packet) {
            f.exhausted = true;
            f.packet.reset();
            f.data = nullptr;
            f.bitsAvailable = f.bitPos = 0;
            return false;
        }
        f.nextPacketOffset = packet->offset + packet->length;
        if (packet->bufferStart.empty()) {
            f.data = nullptr;
            f.bitsAvailable = 0;
        } else {
            f.data = packet->bytes.data() + packet->bufferStart[size_t(f.binding.stream)];
            f.bitsAvailable = uint64_t(packet->bufferLength[size_t(f.binding.stream)]) * 8;
        }
        f.bitPos = 0;
        f.packet = std::move(packet);
        return true;
    }

    // Decodes up to n values of one field into its buffer from index 0; returns how many.
    size_t decodeField(Field& f, size_t n)
    {
        uint8_t* out = static_cast<uint8_t*>(f.binding.buffer);
        const unsigned width = f.codec.width;
        if (width == 0) {
            // A field whose minimum equals its maximum stores nothing: every value is the minimum.
            const uint8_t zero[16] = {};
            decodeRun(f.binding.bufferType, zero, 0, n, out, f.codec);
            return n;
        }
        size_t done = 0;
        while (done < n) {
            if (f.exhausted)
                break;
            const uint64_t remaining = f.bitsAvailable - f.bitPos;
            if (f.carryBits > 0) {
                const unsigned need = width - f.carryBits;
                if (remaining >= need) {
                    const uint64_t high = extractBits(f.data, f.bitPos, need);
                    uint64_t raw = f.carry | (high << f.carryBits);
                    f.bitPos += need;
                    f.carryBits = 0;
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
                    advance(f);
                }
                continue;
            }
            const uint64_t available = remaining / width;
            if (available == 0) {
                // The value continues in a later packet of this field.
                f.carry = remaining > 0 ? extractBits(f.data, f.bitPos, unsigned(remaining)) : 0;
                f.carryBits = unsigned(remaining);
                f.bitPos += remaining;
                advance(f);
                continue;
            }
            const size_t run = static_cast<size_t>(std::min<uint64_t>(available, n - done));
            decodeRun(f.binding.bufferType, f.data, f.bitPos, run, out ? out + done * f.elementSize : nullptr, f.codec);
            f.bitPos += uint64_t(run) * width;
            done += run;
        }
        return done;
    }

    size_t read()
    {
        if (!open)
            throw E57Exception("E57: read on a closed compressed vector reader");
        if (!state->open)
            throw E57Exception("E57: read after the file was closed");
        if (delivered >= recordCount)
            return 0;
        const size_t n = static_cast<size_t>(std::min<uint64_t>(blockSize, recordCount - delivered));
        for (Field& f : fields) {
            const size_t got = decodeField(f, n);
            if (got < n)
                throw E57Exception("E57: the point data of \"" + scanName + "\" ends after " +
                                   std::to_string(delivered + got) + " records, but recordCount is " +
                                   std::to_string(recordCount));
        }
        delivered += n;
        return n;
    }
};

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
    const uint64_t start = PagedFile::physicalToLogical(points.fileOffset);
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

    uint8_t type = 0;
    uint64_t length = 0;
    impl->packetStart(dataLogical, type, length);
    if (type != kDataPacketType)
        throw E57Exception("E57: compressed vector \"" + points.name + "\" does not start with a data packet");

    // A declared count the section cannot possibly hold is refused before any read.
    uint64_t bitsPerRecord = 0;
    if (prototype->isNumeric() || prototype->type == NodeType::String)
        bitsPerRecord = bitWidth(*prototype);
    for (const auto& field : prototype->children)
        if (field->isNumeric() || field->type == NodeType::String)
            bitsPerRecord += bitWidth(*field);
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
        f.nextPacketOffset = dataLogical;
        impl->fields.push_back(std::move(f));
    }
    return CompressedVectorReader(std::move(impl));
}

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

void CompressedVectorReader::close()
{
    if (!impl_)
        return;
    impl_->open = false;
    impl_->fields.clear();
    impl_->cache.clear();
}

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
    for (std::size_t k = 0; k < moved.size(); ++k)
        impl_->fields[k].binding.buffer = moved[k];
}

uint64_t CompressedVectorReader::recordCount() const { return impl_ ? impl_->recordCount : 0; }
uint64_t CompressedVectorReader::recordsRead() const { return impl_ ? impl_->delivered : 0; }

} // namespace Velmora::Oravex::E57
