// Damaged and hostile E57 input: every case ends in an E57Exception with a telling message, at
// the stage where the damage is first seen, and never in a crash or a hang.

#include "platform/e57/E57Reader.h"

#include "tests/support/e57/E57TestWriter.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace Velmora::Oravex::E57;
using namespace Velmora::Oravex::E57::TestSupport;

// Builds a small valid E57 file in memory, spoils it in one way per case, and runs the reader over
// the result to see which of four steps throws and with what message. Each row of the case table
// pairs a function that makes the bytes with the expected step and a part of the expected text;
// the parameterised test passes those bytes to the step-by-step run and compares both. The
// spoiling happens at three levels: raw bytes, which breaks page checksums, patched logical bytes,
// and the scan description or XML before writing. Two plain tests at the end cover the undamaged
// file and the use of readers after closing.
enum class Stage { Open, Header, SetUp, Read };

const char* stageName(Stage s)
{
    switch (s) {
        case Stage::Open:
            return "open";
        case Stage::Header:
            return "header";
        case Stage::SetUp:
            return "set-up";
        case Stage::Read:
            return "read";
    }
    return "?";
}

// The damage cases depend on this layout: three fields of doubles give three bytestreams, and a
// packet takes 6 + 3 * 2 bytes of header and 3 * 800 of data, 2412 in all. Changing the fields or
// the packet size shifts the offsets and lengths used in the table.
TestFile cartesianFile(size_t n = 400)
{
    std::vector<double> x, y, z;
    for (size_t i = 0; i < n; ++i) {
        x.push_back(double(i));
        y.push_back(-double(i));
        z.push_back(0.5 * double(i));
    }
    TestScan scan;
    scan.guid = "{damaged}";
    scan.fields.push_back(TestField::real("cartesianX", false, x));
    scan.fields.push_back(TestField::real("cartesianY", false, y));
    scan.fields.push_back(TestField::real("cartesianZ", false, z));
    // At 8 bytes a double, 800 bytes hold 100 values of each field, so 400 records need 400 / 100
    // packets.
    scan.packets.bytesPerStream = 800; // four data packets
    TestFile file;
    file.scans.push_back(scan);
    return file;
}

// Runs open, header, set-up and read to the end; returns the stage that threw and its message.
Stage firstFailure(std::vector<uint8_t> bytes, std::string& message)
{
    // Moved on just before each group of calls, so in the handler it names the group that was
    // running when the exception came.
    Stage stage = Stage::Open;
    try {
        Reader reader = Reader::fromMemory(std::move(bytes));
        stage = Stage::Header;
        E57Root root;
        reader.GetE57Root(root);
        Data3D header;
        reader.ReadData3D(0, header);
        int64_t r, c, p, g, l;
        bool byColumn;
        reader.GetData3DSizes(0, r, c, p, g, l, byColumn);
        stage = Stage::SetUp;
        // Blocks of 64 are smaller than a packet's 100 records, so reads also cross packet
        // borders; 400 records take six full blocks and one of 16. The vectors must outlive the
        // block reader, which writes through the raw pointers set below.
        std::vector<double> x(64), y(64), z(64);
        Data3DPointsData_d buffers;
        buffers.cartesianX = x.data();
        buffers.cartesianY = y.data();
        buffers.cartesianZ = z.data();
        CompressedVectorReader points = reader.SetUpData3DPointsData(0, x.size(), buffers);
        stage = Stage::Read;
        while (points.read() > 0) {
        }
    } catch (const E57Exception& e) {
        // Only E57Exception is caught here; an exception of another type leaves the function and
        // fails the test.
        message = e.what();
        return stage;
    }
    message = "no failure";
    // No enumerator has the value -1, so a run without failure can't match the stage of a case.
    // Callers must check for it before asking for a stage name.
    return Stage(-1);
}

// The bytes come from a function, so a file is built when its test runs and not while the static
// table is set up.
struct DamageCase {
    const char* name;
    std::function<std::vector<uint8_t>()> make;
    Stage stage;
    const char* messagePart;
};

// Edits the description before it is written, so the file is consistent apart from the edit. A
// record count of 401 for 400 written records thus passes set-up and runs short only during the
// read, while 2^60 is refused at set-up.
std::vector<uint8_t> writeWith(const std::function<void(TestFile&)>& edit)
{
    TestFile file = cartesianFile();
    edit(file);
    return writeE57(file).bytes;
}

// The offset counts from the start of the first scan's section header, in logical bytes, that is
// without the page checksums. The cases expect complaints about the section, so the patch must
// leave the page checksums valid.
std::vector<uint8_t> damageSection(uint64_t offsetInSection, std::vector<uint8_t> value)
{
    WrittenE57 w = writeE57(cartesianFile());
    patchLogical(w.bytes, w.sectionLogicalOffsets[0] + offsetInSection, value);
    return w.bytes;
}

// In a data packet, byte 0 is the type, bytes 2 and 3 the length less one, bytes 4 and 5 the
// number of bytestreams, and from byte 6 on come the stream lengths, two bytes each, low byte
// first.
std::vector<uint8_t> damageFirstPacket(uint64_t offsetInPacket, std::vector<uint8_t> value)
{
    WrittenE57 w = writeE57(cartesianFile());
    patchLogical(w.bytes, w.firstPacketLogicalOffsets[0] + offsetInPacket, value);
    return w.bytes;
}

// Supplies a complete root around one scan, so that the scan body alone decides how the file
// fails.
std::string xmlWithScan(const std::string& scanBody)
{
    return "<?xml version=\"1.0\"?><e57Root type=\"Structure\" xmlns=\"http://www.astm.org/COMMIT/E57/2010-e57-v1.0\">"
           "<formatName type=\"String\">ASTM E57 3D Imaging Data File</formatName><guid type=\"String\">g</guid>"
           "<versionMajor type=\"Integer\">1</versionMajor><versionMinor type=\"Integer\"/>"
           "<data3D type=\"Vector\"><vectorChild type=\"Structure\">" +
           scanBody + "</vectorChild></data3D></e57Root>";
}

std::vector<uint8_t> withXml(const std::string& xml)
{
    TestFile file = cartesianFile();
    file.xmlOverride = xml;
    return writeE57(file).bytes;
}

const DamageCase kCases[] = {
    {"ChecksumOfHeaderPage",
     [] {
         auto b = writeE57(cartesianFile()).bytes;
         b[100] ^= 1;
         return b;
     },
     Stage::Open, "checksum"},
    {"ChecksumOfDataPage",
     [] {
         auto b = writeE57(cartesianFile()).bytes;
         // Byte 500 of page 3, counted from 0, changed without renewing the checksum. Set-up does
         // not get as far as this page, so the mismatch shows only when the points are read.
         b[3 * 1024 + 500] ^= 0x40;
         return b;
     },
     Stage::Read, "checksum"},
    {"TruncatedByAPage",
     [] {
         auto b = writeE57(cartesianFile()).bytes;
         // Dropping exactly one page keeps the size a multiple of 1024, so only the length
         // recorded in the file header can reveal the cut.
         b.resize(b.size() - 1024);
         return b;
     },
     Stage::Open, "file length"},
    {"TruncatedMidPage",
     [] {
         auto b = writeE57(cartesianFile()).bytes;
         b.resize(b.size() - 300);
         return b;
     },
     Stage::Open, "1024-byte pages"},
    {"EmptyFile", [] { return std::vector<uint8_t>(); }, Stage::Open, "1024-byte pages"},
    {"WrongSignature",
     [] {
         auto b = writeE57(cartesianFile()).bytes;
         patchLogical(b, 0, {'X'});
         return b;
     },
     Stage::Open, "signature"},
    {"NewerMajorVersion",
     [] {
         auto b = writeE57(cartesianFile()).bytes;
         patchLogical(b, 8, {2});
         return b;
     },
     Stage::Open, "version"},
    {"OtherPageSize",
     [] {
         auto b = writeE57(cartesianFile()).bytes;
         patchLogicalU64(b, 40, 512);
         return b;
     },
     Stage::Open, "page size"},
    {"XmlPastTheEnd",
     [] {
         auto b = writeE57(cartesianFile()).bytes;
         patchLogicalU64(b, 32, uint64_t(1) << 40);
         return b;
     },
     Stage::Open, "XML section"},
    {"XmlOffsetInAChecksum",
     [] {
         auto b = writeE57(cartesianFile()).bytes;
         // Bytes 1020 to 1023 of a page are its checksum, so physical offset 1022 can't be the
         // start of any content.
         patchLogicalU64(b, 24, 1022);
         return b;
     },
     Stage::Open, "checksum"},
    {"XmlNotWellFormed",
     [] { return withXml("<e57Root type=\"Structure\" xmlns=\"http://www.astm.org/COMMIT/E57/2010-e57-v1.0\">"); },
     Stage::Open, "E57 XML"},
    {"XmlRootNotE57", [] { return withXml("<?xml version=\"1.0\"?><html><body/></html>"); }, Stage::Open,
     "not an E57 file"},
    {"XmlRootWithoutNamespace", [] { return withXml("<e57Root type=\"Structure\"/>"); }, Stage::Open,
     "not an E57 file"},
    {"XmlUnknownNodeType", [] { return withXml(xmlWithScan("<guid type=\"Text\">a</guid>")); }, Stage::Open,
     "type attribute"},
    {"XmlElementWithoutType", [] { return withXml(xmlWithScan("<guid>a</guid>")); }, Stage::Open, "no type attribute"},
    {"XmlTextInsideStructure", [] { return withXml(xmlWithScan("stray text")); }, Stage::Open, "text inside"},
    {"XmlDocumentTypeWithEntities",
     [] {
         // The entity b would expand to 4 * 10 letters; the expected message is about the document
         // type itself, not about the expanded text.
         return withXml(
             "<?xml version=\"1.0\"?><!DOCTYPE e57Root [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;\">]>"
             "<e57Root type=\"Structure\" xmlns=\"http://www.astm.org/COMMIT/E57/2010-e57-v1.0\">&b;</e57Root>");
     },
     Stage::Open, "document type"},
    {"XmlDuplicateChildNames",
     [] { return withXml(xmlWithScan("<guid type=\"String\">a</guid><guid type=\"String\">b</guid>")); }, Stage::Open,
     "two children"},
    {"XmlIntegerOutOfBounds",
     [] {
         // The value 9 exceeds its own maximum of 5. The guid and an empty points node are there
         // so that the header step reaches the index bounds.
         return withXml(
             xmlWithScan("<guid type=\"String\">a</guid><points type=\"CompressedVector\" fileOffset=\"48\" "
                         "recordCount=\"0\"><prototype type=\"Structure\"/></points><indexBounds "
                         "type=\"Structure\"><rowMaximum type=\"Integer\" maximum=\"5\">9</rowMaximum></indexBounds>"));
     },
     Stage::Header, "outside its bounds"},
    {"ScanWithoutGuid",
     [] {
         return withXml(
             xmlWithScan("<points type=\"CompressedVector\" fileOffset=\"48\" recordCount=\"0\"><prototype "
                         "type=\"Structure\"/></points>"));
     },
     Stage::Header, "no guid"},
    {"ScanWithoutPoints", [] { return withXml(xmlWithScan("<guid type=\"String\">a</guid>")); }, Stage::Header,
     "no points"},
    {"PointsWithoutFileOffset",
     [] {
         return withXml(
             xmlWithScan("<guid type=\"String\">a</guid><points type=\"CompressedVector\" recordCount=\"0\"/>"));
     },
     Stage::Open, "fileOffset"},
    {"ZeroRecordsAtFileOffsetZero",
     [] {
         // Opening and reading the header accept offset 0, and set-up must refuse it even though
         // there are no records to fetch.
         return withXml(
             xmlWithScan("<guid type=\"String\">a</guid><points type=\"CompressedVector\" fileOffset=\"0\" "
                         "recordCount=\"0\"><prototype type=\"Structure\"/><codecs type=\"Vector\"/></points>"));
     },
     Stage::SetUp, "fileOffset"},
    {"SectionIdNotCompressedVector", [] { return damageSection(0, {0xB6}); }, Stage::SetUp, "section header"},
    {"SectionReservedByteSet", [] { return damageSection(5, {1}); }, Stage::SetUp, "section header"},
    {"SectionLengthNotMultipleOfFour",
     [] {
         WrittenE57 w = writeE57(cartesianFile());
         const uint64_t s = w.sectionLogicalOffsets[0];
         // 9602 leaves a remainder of 2 when divided by 4 and stays below the 4 * 2412 = 9648
         // bytes of the packets, so the length is misaligned but does not run past the file.
         patchLogicalU64(w.bytes, s + 8, (w.firstPacketLogicalOffsets[0] - s) + 9602);
         return w.bytes;
     },
     Stage::SetUp, "section header"},
    {"SectionLengthPastTheFile",
     [] {
         WrittenE57 w = writeE57(cartesianFile());
         patchLogicalU64(w.bytes, w.sectionLogicalOffsets[0] + 8, uint64_t(1) << 40);
         return w.bytes;
     },
     Stage::SetUp, "section header"},
    {"DataOffsetOutsideTheSection",
     [] {
         WrittenE57 w = writeE57(cartesianFile());
         // The field holds a physical offset, hence the conversion. The XML is a real place in the
         // file, but not within the section.
         patchLogicalU64(w.bytes, w.sectionLogicalOffsets[0] + 16, toPhysical(w.xmlLogicalOffset));
         return w.bytes;
     },
     Stage::SetUp, "outside its section"},
    {"FirstPacketNotData", [] { return damageFirstPacket(0, {2}); }, Stage::SetUp, "data packet"},
    {"UnknownPacketType", [] { return damageFirstPacket(0, {9}); }, Stage::SetUp, "unknown packet type"},
    {"PacketLengthPastTheSection",
     [] {
         // The stored 0xFFFF means 65536 bytes, which is a multiple of 4 but far more than the
         // section holds.
         return damageFirstPacket(2, {0xFF, 0xFF});
     },
     Stage::SetUp, "past the end of the section"},
    {"PacketLengthNotMultipleOfFour",
     [] {
         // 0x0102 is 258, so the packet claims 259 bytes.
         return damageFirstPacket(2, {0x02, 0x01});
     },
     Stage::SetUp, "multiple of 4"},
    {"BytestreamLengthPastThePacket",
     [] {
         // Gives the first bytestream 0x7FF0 = 32752 bytes inside a packet of 2412. Set-up does
         // not look at the stream lengths, so the failure belongs to the read.
         return damageFirstPacket(6, {0xF0, 0x7F});
     },
     Stage::Read, "past the end of the data packet"},
    {"BytestreamCountNotThePrototypes", [] { return damageFirstPacket(4, {2}); }, Stage::Read, "bytestreams"},
    {"RecordCountLargerThanTheData",
     [] { return writeWith([](TestFile& f) { f.scans[0].recordCountOverride = 401; }); }, Stage::Read, "recordCount"},
    {"RecordCountFarLargerThanTheSection",
     [] { return writeWith([](TestFile& f) { f.scans[0].recordCountOverride = uint64_t(1) << 60; }); }, Stage::SetUp,
     "recordCount"},
};

// GoogleTest finds this by argument-dependent lookup and prints the case name instead of the raw
// bytes of the struct.
void PrintTo(const DamageCase& c, std::ostream* os) { *os << c.name; }

class E57DamagedInput : public ::testing::TestWithParam<DamageCase> {};

TEST_P(E57DamagedInput, FailsWithAClearException)
{
    const DamageCase& c = GetParam();
    std::string message;
    const Stage stage = firstFailure(c.make(), message);
    // Compared as integers so that a mismatch prints readable numbers, including -1 for a run that
    // did not fail.
    EXPECT_EQ(int(stage), int(c.stage)) << "failed at " << (int(stage) >= 0 ? stageName(stage) : "none") << ": "
                                        << message;
    EXPECT_NE(message.find(c.messagePart), std::string::npos) << message;
}

// The case names become part of the test names, so they must be unique and made of letters and
// digits only.
INSTANTIATE_TEST_SUITE_P(Cases, E57DamagedInput, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<DamageCase>& info) { return std::string(info.param.name); });

// The control for the table: if the unspoiled file failed too, the failures above would prove
// nothing about the damage.
TEST(E57DamagedInputSanity, TheUndamagedFileReadsCompletely)
{
    std::string message;
    EXPECT_EQ(int(firstFailure(writeE57(cartesianFile()).bytes, message)), -1) << message;
}

TEST(E57DamagedInputSanity, ClosedReaderAndBlockReaderRefuseFurtherUse)
{
    Reader reader = Reader::fromMemory(writeE57(cartesianFile()).bytes);
    std::vector<double> x(8);
    Data3DPointsData_d buffers;
    buffers.cartesianX = x.data();
    // Only x has a buffer, so this also shows that a scan can be read with some of its fields left
    // out.
    CompressedVectorReader points = reader.SetUpData3DPointsData(0, x.size(), buffers);
    EXPECT_EQ(points.read(), 8u);
    EXPECT_TRUE(reader.Close());
    EXPECT_FALSE(reader.Close());
    EXPECT_FALSE(points.isOpen());
    EXPECT_THROW(points.read(), E57Exception);
    EXPECT_THROW(reader.GetData3DCount(), E57Exception);
    EXPECT_THROW(reader.SetUpData3DPointsData(0, 8, buffers), E57Exception);
    // Uses a fresh open reader, so that the exception comes from the block size of 0 and not from
    // the reader closed above.
    EXPECT_THROW(Reader::fromMemory(writeE57(cartesianFile()).bytes).SetUpData3DPointsData(0, 0, buffers),
                 E57Exception);
}

} // namespace
