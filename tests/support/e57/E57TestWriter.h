/*
 * Builds a whole E57 file in memory and hands back both the bytes and the places where its parts
 * landed. A test fills a TestFile with scans and fields, and writeE57 packs each field into a bit
 * stream, cuts the streams into packets, adds the XML and then the file header. That work happens
 * in one logical byte buffer without checksums; the split into 1024-byte pages comes last, so
 * offsets stored inside the file must go through toPhysical. The reported offsets stay logical,
 * which is what patchLogical and patchLogicalU64 expect. writeE57File puts the bytes on disk, and
 * makeGriddedSphericalScan supplies a ready scan whose values GridValues can recompute.
 */
#pragma once
// Test-only writer of small E57 files: scans described field by field (Integer, ScaledInteger,
// single and double Float), cut into data packets as the test asks (so values and fields cross
// packet boundaries at chosen bytes), optional empty and index packets, poses, bounds and
// limits. It writes valid pages with CRC-32C checksums and reports where things landed so a
// test can damage one byte on purpose. Header-only so benchmarks can use it too.

#include <array>
#include <bit>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <boost/crc.hpp>

namespace Velmora::Oravex::E57::TestSupport {

// A new kind needs a case in encodeStream and prototypeXml, and a look at widthOf, whose default
// branch would size it from its integer bounds.
enum class FieldKind { Integer, ScaledInteger, FloatSingle, FloatDouble };

// One column of a scan, stored as one bytestream. The name goes unescaped into the prototype as an
// element name, so it must be a valid XML name.
struct TestField {
    std::string name;
    FieldKind kind = FieldKind::FloatDouble;
    int64_t minimum = 0;
    int64_t maximum = 0;
    bool writeBounds = true; // Integer without bounds attributes spans the full 64 bits
    // For ScaledInteger the value is raw * scale + offset; encodeStream inverts this when the
    // field was given as reals.
    double scale = 1.0;
    double offset = 0.0;
    std::vector<int64_t> integers; // Integer values, or ScaledInteger raw values
    std::vector<double> reals;     // Float values, or ScaledInteger scaled values

    // A ScaledInteger counts its raw integers if it has some, otherwise its reals. encodeStream
    // picks its source by the same rule, so the two must change together.
    size_t count() const { return kind == FieldKind::Integer || !integers.empty() ? integers.size() : reals.size(); }

    // The bounds are inclusive and also fix the bit width; a value outside them makes encodeStream
    // throw.
    static TestField integer(std::string n, int64_t lo, int64_t hi, std::vector<int64_t> values)
    {
        TestField f;
        f.name = std::move(n);
        f.kind = FieldKind::Integer;
        f.minimum = lo;
        f.maximum = hi;
        f.integers = std::move(values);
        return f;
    }
    // Takes scaled values, while lo and hi bound the raw integers: with scale 0.001 and offset 0,
    // the value 1.053 is checked and stored as 1053.
    static TestField scaled(std::string n, int64_t lo, int64_t hi, double scale, double offset,
                            std::vector<double> values)
    {
        TestField f;
        f.name = std::move(n);
        f.kind = FieldKind::ScaledInteger;
        f.minimum = lo;
        f.maximum = hi;
        f.scale = scale;
        f.offset = offset;
        f.reals = std::move(values);
        return f;
    }
    // With single set, the values stay doubles here and are narrowed to float in encodeStream, so
    // a test comparing against its own doubles must allow for that rounding.
    static TestField real(std::string n, bool single, std::vector<double> values)
    {
        TestField f;
        f.name = std::move(n);
        f.kind = single ? FieldKind::FloatSingle : FieldKind::FloatDouble;
        f.reals = std::move(values);
        return f;
    }
};

// How a scan's bytestreams are cut into data packets.
struct PacketPlan {
    // Counts bytes, not records, so the streams of one packet may hold different numbers of
    // records: 4000 bytes are 500 doubles but 2909 whole 11-bit values and part of the next. It
    // must be above zero when bytes remain after the first packet, or the packet loop would make
    // no progress.
    size_t bytesPerStream = 4000;         // per stream and packet, after the first packet
    std::vector<size_t> firstPacketBytes; // per stream, for the first packet (optional)
    bool emptyPacketBetween = false;      // an empty packet after every data packet but the last
    bool indexPacketBetween = false;      // an index packet after every data packet but the last
    // This is the index packet that the section header points to; those placed between data
    // packets are not referenced there.
    bool indexPacketAtEnd = false;
};

// An unset optional leaves its element out of the XML altogether. Bounds and limits are written as
// given and not compared with the field values, so a test can make them disagree.
struct TestScan {
    std::string guid = "{scan}";
    std::optional<std::string> name;
    std::optional<std::array<double, 7>> pose;            // w, x, y, z, tx, ty, tz
    std::optional<std::array<int64_t, 4>> indexBounds;    // rowMin, rowMax, colMin, colMax
    std::optional<std::array<double, 6>> cartesianBounds; // xMin, xMax, yMin, yMax, zMin, zMax
    std::optional<std::array<double, 6>> sphericalBounds; // rMin, rMax, elMin, elMax, azStart, azEnd
    std::optional<std::array<double, 2>> intensityLimits;
    std::optional<std::array<double, 6>> colorLimits; // rMin, rMax, gMin, gMax, bMin, bMax
    std::optional<std::string> sensorVendor;
    std::vector<TestField> fields;
    // Replaces just the recordCount attribute; the streams keep their real number of records,
    // which lets a test declare more or fewer than are stored.
    std::optional<uint64_t> recordCountOverride;
    PacketPlan packets;
    std::string extraXml; // appended inside the scan Structure
};

struct TestFile {
    std::string guid = "{file}";
    // Inserted directly after the quote that closes the xmlns attribute, so a non-empty value must
    // begin with a space.
    std::string rootAttributes; // e.g. extension namespace declarations
    std::vector<TestScan> scans;
    // The scan sections are still written. They lie before the XML, so their offsets do not depend
    // on it, and a test can write once, edit the returned xml and write again with that as the
    // override.
    std::optional<std::string> xmlOverride; // written instead of the generated XML
};

// Both offset vectors run parallel to TestFile::scans. They are logical offsets; use toPhysical
// before indexing into bytes with them.
struct WrittenE57 {
    std::vector<uint8_t> bytes;                  // the physical file
    std::vector<uint64_t> sectionLogicalOffsets; // one per scan
    std::vector<uint64_t> firstPacketLogicalOffsets;
    uint64_t xmlLogicalOffset = 0;
    // The text as stored, including the spaces added to pad it.
    std::string xml;
};

// Each page holds 1020 content bytes followed by a 4-byte checksum. Logical 2050 is byte 10 of
// page 2, so it becomes 2 * 1024 + 10 = 2058. The result never falls on a checksum byte.
inline uint64_t toPhysical(uint64_t logical) { return logical / 1020 * 1024 + logical % 1020; }

// The reflected Castagnoli polynomial, with all-ones start value and final xor. The usual check
// input "123456789" gives 0xE3069283.
inline uint32_t testCrc32c(const uint8_t* data, size_t n)
{
    boost::crc_optimal<32, 0x1EDC6F41, 0xFFFFFFFF, 0xFFFFFFFF, true, true> crc;
    crc.process_bytes(data, n);
    return crc.checksum();
}

// Recomputes the checksum of each complete page; a shorter tail is left alone. This also repairs a
// checksum that was damaged on purpose, so such damage must be done after the last call.
inline void refreshPageChecksums(std::vector<uint8_t>& file)
{
    for (size_t page = 0; page + 1024 <= file.size(); page += 1024) {
        const uint32_t crc = testCrc32c(file.data() + page, 1020);
        // The checksum is stored high byte first, unlike the header and packet numbers, which are
        // little-endian.
        file[page + 1020] = uint8_t(crc >> 24);
        file[page + 1021] = uint8_t(crc >> 16);
        file[page + 1022] = uint8_t(crc >> 8);
        file[page + 1023] = uint8_t(crc);
    }
}

// Overwrites logical bytes of a written file and re-computes the checksums.
inline void patchLogical(std::vector<uint8_t>& file, uint64_t logical, const std::vector<uint8_t>& bytes)
{
    // Every byte is mapped by itself, so a patch may run across a page boundary without touching
    // the checksum between. An offset beyond the file throws from at().
    for (size_t i = 0; i < bytes.size(); ++i)
        file.at(size_t(toPhysical(logical + i))) = bytes[i];
    // With the checksums valid again, a reader gets past the page check and meets the changed
    // content itself.
    refreshPageChecksums(file);
}

// Little-endian, as the 64-bit header fields are stored, so it can replace a section length or an
// offset. An offset given as the value must already be physical.
inline void patchLogicalU64(std::vector<uint8_t>& file, uint64_t logical, uint64_t value)
{
    std::vector<uint8_t> b(8);
    for (int i = 0; i < 8; ++i)
        b[size_t(i)] = uint8_t(value >> (8 * i));
    patchLogical(file, logical, b);
}

namespace detail {

// Seventeen significant digits are enough for a double to survive the trip through text unchanged.
inline std::string number(double v)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.17g", v);
    return buf;
}

// A CDATA section cannot contain its own end mark. Where the text has one, its two brackets finish
// the current section and the angle bracket starts the next, so a parser joins the pieces back
// into the original text.
inline std::string cdata(const std::string& s)
{
    std::string out = "<![CDATA[";
    for (size_t i = 0; i < s.size(); ++i) {
        if (s.compare(i, 3, "]]>") == 0) {
            out += "]]]]><![CDATA[>";
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out + "]]>";
}

// Bits per record. Bounds 0 to 2047 give 11 and 0 to 100000 give 17; equal bounds give 0, so the
// field takes up no stream bytes.
inline unsigned widthOf(const TestField& f)
{
    switch (f.kind) {
        case FieldKind::FloatSingle:
            return 32;
        case FieldKind::FloatDouble:
            return 64;
        default:
            if (!f.writeBounds)
                return 64;
            // Subtracting as unsigned keeps the full 64-bit span from overflowing a signed type.
            return unsigned(std::bit_width(uint64_t(f.maximum) - uint64_t(f.minimum)));
    }
}

// Packs values without gaps, lowest bits first, into bytes that fill from their low end. Writing
// 0x5A3 in 11 bits gives A3 then 05, and the next value starts at bit 3 of that second byte.
class BitWriter {
public:
    void put(uint64_t value, unsigned width)
    {
        while (width > 0) {
            const unsigned used = unsigned(bits_ % 8);
            if (used == 0)
                bytes.push_back(0);
            // At most the free bits of the current byte, so a wide value is spread over several
            // rounds.
            const unsigned take = std::min(8u - used, width);
            bytes.back() |= uint8_t((value & ((1u << take) - 1)) << used);
            value = take < 64 ? value >> take : 0;
            width -= take;
            bits_ += take;
        }
    }
    std::vector<uint8_t> bytes;

private:
    uint64_t bits_ = 0;
};

// Turns the first records values into one continuous bit stream. Packets are cut from it later, so
// a value may end up split between two of them.
inline std::vector<uint8_t> encodeStream(const TestField& f, size_t records)
{
    BitWriter w;
    const unsigned width = widthOf(f);
    // Without bounds the stored number is the distance from INT64_MIN, so 0 is written as 2 to the
    // power 63.
    const int64_t lo = f.writeBounds ? f.minimum : INT64_MIN;
    const int64_t hi = f.writeBounds ? f.maximum : INT64_MAX;
    for (size_t i = 0; i < records; ++i) {
        switch (f.kind) {
            case FieldKind::Integer:
            case FieldKind::ScaledInteger: {
                int64_t raw = 0;
                if (f.kind == FieldKind::Integer || !f.integers.empty())
                    raw = f.integers.at(i);
                else
                    raw = int64_t(std::floor((f.reals.at(i) - f.offset) / f.scale + 0.5));
                // Checked before packing, because a value outside the bounds would wrap in the
                // subtraction or lose its high bits and give a wrong but readable number.
                if (raw < lo || raw > hi)
                    throw std::logic_error("test E57 writer: value outside the bounds of " + f.name);
                // The file holds the distance from the minimum, not the value itself.
                w.put(uint64_t(raw) - uint64_t(lo), width);
                break;
            }
            case FieldKind::FloatSingle:
                w.put(std::bit_cast<uint32_t>(float(f.reals.at(i))), 32);
                break;
            case FieldKind::FloatDouble:
                w.put(std::bit_cast<uint64_t>(f.reals.at(i)), 64);
                break;
        }
    }
    return w.bytes;
}

// Writes into existing bytes, so the caller must have resized the buffer first; the same holds for
// putU64.
inline void putU16(std::vector<uint8_t>& out, size_t at, uint64_t v)
{
    out[at] = uint8_t(v);
    out[at + 1] = uint8_t(v >> 8);
}

inline void putU64(std::vector<uint8_t>& out, size_t at, uint64_t v)
{
    for (int i = 0; i < 8; ++i)
        out[at + size_t(i)] = uint8_t(v >> (8 * i));
}

// Describes a field to the reader. The bounds written here must match those used by widthOf and
// encodeStream, since a reader derives the bit width from them.
inline std::string prototypeXml(const TestField& f)
{
    std::string x = "<" + f.name;
    switch (f.kind) {
        case FieldKind::Integer:
            x += " type=\"Integer\"";
            if (f.writeBounds)
                x += " minimum=\"" + std::to_string(f.minimum) + "\" maximum=\"" + std::to_string(f.maximum) + "\"";
            break;
        case FieldKind::ScaledInteger:
            x += " type=\"ScaledInteger\" minimum=\"" + std::to_string(f.minimum) + "\" maximum=\"" +
                 std::to_string(f.maximum) + "\" scale=\"" + number(f.scale) + "\" offset=\"" + number(f.offset) + "\"";
            break;
        case FieldKind::FloatSingle:
            x += " type=\"Float\" precision=\"single\"";
            break;
        case FieldKind::FloatDouble:
            x += " type=\"Float\"";
            break;
    }
    return x + "/>";
}

inline std::string floatElement(const char* name, double v)
{
    return std::string("<") + name + " type=\"Float\">" + number(v) + "</" + name + ">";
}

// The names and values arrays run in parallel and must both hold n entries.
inline std::string structure(const char* name, const char* const* names, const double* values, size_t n)
{
    std::string x = std::string("<") + name + " type=\"Structure\">";
    for (size_t i = 0; i < n; ++i)
        x += floatElement(names[i], values[i]);
    return x + "</" + name + ">";
}

} // namespace detail

// Writes the sections first, then the XML that quotes their offsets, and finally the header, whose
// numbers are known only at the end. Throws std::logic_error for unequal field lengths, values
// outside their bounds or a packet that is too large.
inline WrittenE57 writeE57(const TestFile& file)
{
    using namespace detail;
    WrittenE57 out;
    // The logical content of the file. The first 48 bytes are kept free for the file header.
    std::vector<uint8_t> L(48, 0);
    std::string scansXml;

    for (const TestScan& scan : file.scans) {
        const size_t records = scan.fields.empty() ? 0 : scan.fields.front().count();
        for (const TestField& f : scan.fields)
            if (f.count() != records)
                throw std::logic_error("test E57 writer: fields of different lengths in " + scan.guid);
        std::vector<std::vector<uint8_t>> streams;
        for (const TestField& f : scan.fields)
            streams.push_back(encodeStream(f, records));

        const uint64_t start = L.size();
        out.sectionLogicalOffsets.push_back(start);
        // Space for the section header, filled in once the packets are written. For the first scan
        // the section starts at 48 and its first packet at 80.
        L.resize(L.size() + 32, 0);
        out.firstPacketLogicalOffsets.push_back(L.size());
        // Bytes of each stream already placed in packets.
        std::vector<size_t> pos(streams.size(), 0);
        auto remaining = [&] {
            for (size_t k = 0; k < streams.size(); ++k)
                if (pos[k] < streams[k].size())
                    return true;
            return false;
        };
        uint64_t firstData = L.size();
        // With no stream bytes to write, the section still gets a data packet: 8 bytes long,
        // stored as 7, with zero streams. The data offset thus points at a real packet.
        if (!remaining()) {
            const uint8_t zeroRecords[8] = {1, 0, 7, 0, 0, 0, 0, 0};
            L.insert(L.end(), zeroRecords, zeroRecords + 8);
        }
        for (size_t packetIndex = 0; remaining(); ++packetIndex) {
            std::vector<size_t> take(streams.size());
            // Six header bytes plus a two-byte length per stream; nine fields make 24 bytes before
            // the first data.
            size_t content = 6 + 2 * streams.size();
            for (size_t k = 0; k < streams.size(); ++k) {
                size_t want = packetIndex == 0 && k < scan.packets.firstPacketBytes.size()
                                  ? scan.packets.firstPacketBytes[k]
                                  : scan.packets.bytesPerStream;
                take[k] = std::min(want, streams[k].size() - pos[k]);
                content += take[k];
            }
            // Packets are rounded up to a multiple of four; the zeros from the resize below serve
            // as padding.
            const size_t length = (content + 3) / 4 * 4;
            // The length is stored minus one in 16 bits, so 65536 is the largest that fits. At
            // 4000 bytes per stream, 16 full streams fit (64038 bytes before rounding) and 17 do
            // not.
            if (length > 65536)
                throw std::logic_error("test E57 writer: packet over 64 KiB");
            // Positions are kept as indexes because growing L may move its storage.
            const size_t at = L.size();
            L.resize(at + length, 0);
            L[at] = 1;
            putU16(L, at + 2, length - 1);
            putU16(L, at + 4, streams.size());
            size_t p = at + 6 + 2 * streams.size();
            for (size_t k = 0; k < streams.size(); ++k) {
                putU16(L, at + 6 + 2 * k, take[k]);
                // An empty stream may have a null data pointer, which memcpy must not be given.
                if (take[k] > 0)
                    std::memcpy(L.data() + p, streams[k].data() + pos[k], take[k]);
                p += take[k];
                pos[k] += take[k];
            }
            // Asked again after the streams have advanced, so nothing is inserted behind the last
            // data packet.
            if (remaining()) {
                if (scan.packets.emptyPacketBetween) {
                    const size_t e = L.size();
                    L.resize(e + 12, 0xAB); // the body of an empty packet carries no meaning
                    L[e] = 2;
                    L[e + 1] = 0;
                    putU16(L, e + 2, 11);
                }
                if (scan.packets.indexPacketBetween) {
                    const size_t e = L.size();
                    // An index packet with one entry: the record number at byte 16 stays 0 and
                    // byte 24 holds the physical offset of the first data packet.
                    L.resize(e + 32, 0);
                    L[e] = 0;
                    putU16(L, e + 2, 31);
                    putU16(L, e + 4, 1);
                    putU64(L, e + 24, toPhysical(firstData));
                }
            }
        }
        uint64_t indexPhysical = 0;
        if (scan.packets.indexPacketAtEnd) {
            const size_t e = L.size();
            L.resize(e + 32, 0);
            // The type byte is left at the zero from the resize, which marks an index packet.
            putU16(L, e + 2, 31);
            putU16(L, e + 4, 1);
            putU64(L, e + 24, toPhysical(firstData));
            indexPhysical = toPhysical(e);
        }
        L[start] = 1;
        // The section length is logical and covers its header and packets, whereas the two offsets
        // after it are physical. An index offset of zero means no index.
        putU64(L, size_t(start) + 8, L.size() - start);
        putU64(L, size_t(start) + 16, toPhysical(firstData));
        putU64(L, size_t(start) + 24, indexPhysical);

        std::string x = "<vectorChild type=\"Structure\"><guid type=\"String\">" + cdata(scan.guid) + "</guid>";
        if (scan.name)
            x += "<name type=\"String\">" + cdata(*scan.name) + "</name>";
        if (scan.sensorVendor)
            x += "<sensorVendor type=\"String\">" + cdata(*scan.sensorVendor) + "</sensorVendor>";
        if (scan.pose) {
            const auto& p = *scan.pose;
            static const char* const q[] = {"w", "x", "y", "z"};
            static const char* const t[] = {"x", "y", "z"};
            x += "<pose type=\"Structure\">" + structure("rotation", q, p.data(), 4) +
                 structure("translation", t, p.data() + 4, 3) + "</pose>";
        }
        if (scan.indexBounds) {
            const auto& b = *scan.indexBounds;
            x += "<indexBounds type=\"Structure\"><rowMinimum type=\"Integer\">" + std::to_string(b[0]) +
                 "</rowMinimum><rowMaximum type=\"Integer\">" + std::to_string(b[1]) +
                 "</rowMaximum><columnMinimum type=\"Integer\">" + std::to_string(b[2]) +
                 "</columnMinimum><columnMaximum type=\"Integer\">" + std::to_string(b[3]) +
                 "</columnMaximum></indexBounds>";
        }
        if (scan.cartesianBounds) {
            static const char* const n[] = {"xMinimum", "xMaximum", "yMinimum", "yMaximum", "zMinimum", "zMaximum"};
            x += structure("cartesianBounds", n, scan.cartesianBounds->data(), 6);
        }
        if (scan.sphericalBounds) {
            static const char* const n[] = {"rangeMinimum",     "rangeMaximum", "elevationMinimum",
                                            "elevationMaximum", "azimuthStart", "azimuthEnd"};
            x += structure("sphericalBounds", n, scan.sphericalBounds->data(), 6);
        }
        if (scan.intensityLimits) {
            static const char* const n[] = {"intensityMinimum", "intensityMaximum"};
            x += structure("intensityLimits", n, scan.intensityLimits->data(), 2);
        }
        if (scan.colorLimits) {
            static const char* const n[] = {"colorRedMinimum",   "colorRedMaximum",  "colorGreenMinimum",
                                            "colorGreenMaximum", "colorBlueMinimum", "colorBlueMaximum"};
            x += structure("colorLimits", n, scan.colorLimits->data(), 6);
        }
        // fileOffset leads to the section header, not to the first packet.
        x += "<points type=\"CompressedVector\" fileOffset=\"" + std::to_string(toPhysical(start)) +
             "\" recordCount=\"" + std::to_string(scan.recordCountOverride.value_or(records)) +
             "\"><prototype type=\"Structure\">";
        // The prototype must list the fields in the order of the streams, since a reader pairs
        // them by position.
        for (const TestField& f : scan.fields)
            x += prototypeXml(f);
        x += "</prototype><codecs type=\"Vector\" allowHeterogeneousChildren=\"1\"/></points>";
        x += scan.extraXml + "</vectorChild>";
        scansXml += x;
    }

    std::string xml = file.xmlOverride.value_or(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<e57Root type=\"Structure\" "
        "xmlns=\"http://www.astm.org/COMMIT/E57/2010-e57-v1.0\"" +
        file.rootAttributes +
        ">"
        "<formatName type=\"String\"><![CDATA[ASTM E57 3D Imaging Data File]]></formatName>"
        "<guid type=\"String\">" +
        cdata(file.guid) +
        "</guid>"
        "<versionMajor type=\"Integer\">1</versionMajor><versionMinor type=\"Integer\">0</versionMinor>"
        "<e57LibraryVersion type=\"String\"><![CDATA[test writer]]></e57LibraryVersion>"
        "<data3D type=\"Vector\" allowHeterogeneousChildren=\"1\">" +
        scansXml +
        "</data3D>"
        "<images2D type=\"Vector\" allowHeterogeneousChildren=\"1\"/></e57Root>\n");
    // Spaces after the root element are harmless to a parser and are counted in the XML length
    // stored in the header.
    while (xml.size() % 4 != 0)
        xml += ' ';
    out.xmlLogicalOffset = L.size();
    out.xml = xml;
    L.insert(L.end(), xml.begin(), xml.end());
    // Fills the last page so that the copy below deals in whole pages.
    while (L.size() % 1020 != 0)
        L.push_back(0);

    std::memcpy(L.data(), "ASTM-E57", 8);
    L[8] = 1;
    // The file length includes the checksums, while the XML length two lines down counts text
    // bytes alone.
    putU64(L, 16, L.size() / 1020 * 1024);
    putU64(L, 24, toPhysical(out.xmlLogicalOffset));
    putU64(L, 32, xml.size());
    putU64(L, 40, 1024);

    out.bytes.resize(L.size() / 1020 * 1024);
    // Spreads the content over the pages, leaving four bytes free at the end of each for the
    // checksum.
    for (size_t page = 0; page < L.size() / 1020; ++page)
        std::memcpy(out.bytes.data() + page * 1024, L.data() + page * 1020, 1020);
    refreshPageChecksums(out.bytes);
    return out;
}

inline void writeE57File(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    // A failed open also leaves the stream in an error state, so this one check covers opening and
    // writing.
    if (!f)
        throw std::runtime_error("test E57 writer: cannot write " + path);
}

// A gridded spherical scan, column after column: range as a millimetre ScaledInteger, azimuth
// double, elevation single, 11-bit intensity, 8-bit colour, row and column index. Values are a
// function of (row, column) so a test can recompute them.
struct GridValues {
    // Whole millimetres from 1.0 to 5.999, repeating after 5000 steps. Row 2, column 3 gives 14 +
    // 39 = 53, so 1.053, stored as raw 1053.
    static double range(int64_t r, int64_t c) { return 1.0 + 0.001 * double((r * 7 + c * 13) % 5000); }
    // The end value 3.0 is not reached: four columns give -3, -1.5, 0 and 1.5.
    static double azimuth(int64_t c, int64_t cols) { return -3.0 + 6.0 * double(c) / double(cols); }
    static double elevation(int64_t r, int64_t rows) { return -1.2 + 2.4 * double(r) / double(rows); }
    static int64_t intensity(int64_t r, int64_t c) { return (r * 31 + c * 17) % 2048; }
    static int64_t red(int64_t r, int64_t c) { return (r + 2 * c) % 256; }
    static int64_t green(int64_t r, int64_t c) { return (3 * r + c) % 256; }
    static int64_t blue(int64_t r, int64_t c) { return (r * c) % 256; }
};

// rows and cols must be at least 1, because the index bounds run to rows - 1 and cols - 1. A
// single row or column gives an index field of zero bits.
inline TestScan makeGriddedSphericalScan(const std::string& guid, int64_t rows, int64_t cols)
{
    TestScan s;
    s.guid = guid;
    s.indexBounds = std::array<int64_t, 4>{0, rows - 1, 0, cols - 1};
    s.intensityLimits = std::array<double, 2>{0.0, 2047.0};
    s.colorLimits = std::array<double, 6>{0, 255, 0, 255, 0, 255};
    std::vector<double> range, az, el;
    std::vector<int64_t> in, red, green, blue, row, col;
    for (int64_t c = 0; c < cols; ++c)
        for (int64_t r = 0; r < rows; ++r) {
            range.push_back(GridValues::range(r, c));
            az.push_back(GridValues::azimuth(c, cols));
            // Rounded to single here because the file stores it so; the field then holds exactly
            // the value a reader gets back.
            el.push_back(double(float(GridValues::elevation(r, rows))));
            in.push_back(GridValues::intensity(r, c));
            red.push_back(GridValues::red(r, c));
            green.push_back(GridValues::green(r, c));
            blue.push_back(GridValues::blue(r, c));
            row.push_back(r);
            col.push_back(c);
        }
    // The upper bound makes the raw value 17 bits wide, so values straddle byte boundaries,
    // although the largest one used is 5999.
    s.fields.push_back(TestField::scaled("sphericalRange", 0, 100000, 0.001, 0.0, std::move(range)));
    s.fields.push_back(TestField::real("sphericalAzimuth", false, std::move(az)));
    s.fields.push_back(TestField::real("sphericalElevation", true, std::move(el)));
    s.fields.push_back(TestField::integer("intensity", 0, 2047, std::move(in)));
    s.fields.push_back(TestField::integer("colorRed", 0, 255, std::move(red)));
    s.fields.push_back(TestField::integer("colorGreen", 0, 255, std::move(green)));
    s.fields.push_back(TestField::integer("colorBlue", 0, 255, std::move(blue)));
    s.fields.push_back(TestField::integer("rowIndex", 0, rows - 1, std::move(row)));
    s.fields.push_back(TestField::integer("columnIndex", 0, cols - 1, std::move(col)));
    return s;
}

} // namespace Velmora::Oravex::E57::TestSupport
