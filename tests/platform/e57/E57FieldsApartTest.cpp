// Block reads of a scan whose bytestreams run through the packets at different speeds (every
// stream gets the same bytes per packet, so a 64-bit field is eight times as far into the file
// as an 8-bit one): each packet is checked once, the lagging fields read theirs again, and the
// values and failures are those of a field-by-field read, with or without a task runner.

#include "platform/e57/E57Reader.h"

#include "tests/support/e57/E57GridBuffers.h"
#include "tests/support/e57/E57TestWriter.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace Velmora::Oravex::E57;
using namespace Velmora::Oravex::E57::TestSupport;

// 600,000 records, about 13 MB of packets: several of the reader's checked stretches.
constexpr int64_t kRows = 600;
constexpr int64_t kColumns = 1000;
constexpr size_t kBytesPerStream = 4000;
constexpr size_t kBlock = 1000;

// Runs every task on a thread of its own, all at once.
void runOnThreads(std::size_t count, const std::function<void(std::size_t)>& task)
{
    std::vector<std::thread> threads;
    for (std::size_t k = 0; k < count; ++k)
        threads.emplace_back(task, k);
    for (std::thread& t : threads)
        t.join();
}

struct Shape {
    int64_t rows = kRows;
    int64_t columns = kColumns;
    size_t bytesPerStream = kBytesPerStream;
};

TestFile apartFile(bool packetsBetween = false, Shape shape = {})
{
    TestFile file;
    file.scans.push_back(makeGriddedSphericalScan("{apart}", shape.rows, shape.columns));
    file.scans[0].packets.bytesPerStream = shape.bytesPerStream;
    file.scans[0].packets.emptyPacketBetween = packetsBetween;
    file.scans[0].packets.indexPacketBetween = packetsBetween;
    return file;
}

struct Outcome {
    uint64_t records = 0;    // delivered before the end or the failure
    uint64_t mismatches = 0; // delivered values that are not the written ones
    std::string failure;
};

Outcome readAll(const Reader& reader, bool withRunner, Shape shape = {})
{
    Outcome outcome;
    GridBuffers b(kBlock);
    CompressedVectorReader points = reader.SetUpData3DPointsData(0, kBlock, b.data);
    if (withRunner)
        points.setTaskRunner(runOnThreads);
    try {
        while (const size_t n = points.read()) {
            for (size_t i = 0; i < n; ++i, ++outcome.records) {
                const int64_t r = int64_t(outcome.records) % shape.rows;
                const int64_t c = int64_t(outcome.records) / shape.rows;
                const bool same = b.row[i] == r && b.column[i] == c &&
                                  std::abs(b.range[i] - GridValues::range(r, c)) < 1e-9 && // scaled: 1e-3 steps
                                  b.azimuth[i] == GridValues::azimuth(c, shape.columns) &&
                                  b.elevation[i] == double(float(GridValues::elevation(r, shape.rows))) &&
                                  b.intensity[i] == double(GridValues::intensity(r, c)) &&
                                  b.red[i] == GridValues::red(r, c) && b.green[i] == GridValues::green(r, c) &&
                                  b.blue[i] == GridValues::blue(r, c);
                outcome.mismatches += same ? 0 : 1;
            }
        }
    } catch (const E57Exception& e) {
        outcome.failure = e.what();
    }
    return outcome;
}

// A data packet of the written scan: where it starts and where each of its bytestreams lies.
struct PacketPlace {
    uint64_t offset = 0;
    std::vector<uint64_t> streamStart;
};

std::vector<PacketPlace> dataPackets(const WrittenE57& written)
{
    const auto byte = [&](uint64_t logical) { return uint64_t(written.bytes.at(size_t(toPhysical(logical)))); };
    const auto u16 = [&](uint64_t logical) { return byte(logical) | (byte(logical + 1) << 8); };
    std::vector<PacketPlace> packets;
    for (uint64_t at = written.firstPacketLogicalOffsets[0]; at < written.xmlLogicalOffset && byte(at) <= 2;) {
        const uint64_t length = u16(at + 2) + 1;
        if (byte(at) == 1) {
            PacketPlace p;
            p.offset = at;
            uint64_t start = at + 6 + 2 * u16(at + 4);
            for (uint64_t k = 0; k < u16(at + 4); ++k) {
                p.streamStart.push_back(start);
                start += u16(at + 6 + 2 * k);
            }
            packets.push_back(p);
        }
        at += length;
    }
    return packets;
}

TEST(E57FieldsApart, EveryValueArrivesWithOrWithoutARunner)
{
    for (const bool packetsBetween : {false, true}) {
        const Reader reader = Reader::fromMemory(writeE57(apartFile(packetsBetween)).bytes);
        for (const bool withRunner : {false, true}) {
            SCOPED_TRACE(std::string(packetsBetween ? "empty and index packets, " : "") +
                         (withRunner ? "runner" : "one thread"));
            const Outcome o = readAll(reader, withRunner);
            EXPECT_EQ(o.failure, "");
            EXPECT_EQ(o.records, uint64_t(kRows * kColumns));
            EXPECT_EQ(o.mismatches, 0u);
        }
    }
}

TEST(E57FieldsApart, FieldsMoreTablesBehindThanTheReaderKeepsReadEveryValue)
{
    // Eight bytes a stream and packet: the azimuth takes a packet per record, the colours one per
    // eight, so the colour fields fall tens of thousands of packets behind, more than the
    // reader keeps the bytestream tables of.
    const Shape shape{200, 1000, 8};
    const Reader reader = Reader::fromMemory(writeE57(apartFile(false, shape)).bytes);
    for (const bool withRunner : {false, true}) {
        SCOPED_TRACE(withRunner ? "runner" : "one thread");
        const Outcome o = readAll(reader, withRunner, shape);
        EXPECT_EQ(o.failure, "");
        EXPECT_EQ(o.records, uint64_t(shape.rows * shape.columns));
        EXPECT_EQ(o.mismatches, 0u);
    }
}

TEST(E57FieldsApart, ADamagedPageFailsTheBlockInWhichTheFastestFieldReachesItsPacket)
{
    // A byte of the elevation stream (32 bits a value: 1,000 values a packet) of data packet 200,
    // past the first stretch, on a page of its own: the azimuth (64 bits: 500 values a packet)
    // reaches that packet first, at record 100,000, and a read of a whole packet checks every one
    // of its pages.
    const WrittenE57 written = writeE57(apartFile());
    const std::vector<PacketPlace> packets = dataPackets(written);
    ASSERT_GT(packets.size(), 201u);
    const PacketPlace& p = packets[200];
    const uint64_t damaged = p.streamStart[2] + 2000;
    ASSERT_NE(damaged / 1020, p.offset / 1020);
    std::vector<uint8_t> bytes = written.bytes;
    bytes.at(size_t(toPhysical(damaged))) ^= 0x21;
    const Reader reader = Reader::fromMemory(bytes);
    for (const bool withRunner : {false, true}) {
        SCOPED_TRACE(withRunner ? "runner" : "one thread");
        const Outcome o = readAll(reader, withRunner);
        EXPECT_EQ(o.records, 100000u);
        EXPECT_EQ(o.mismatches, 0u);
        EXPECT_EQ(o.failure, "E57: checksum mismatch in page " + std::to_string(damaged / 1020) + " (corrupted file)");
    }
}

TEST(E57FieldsApart, ValuesThatDoNotFitInOneBlockNameTheEarlierFieldOfThePrototype)
{
    // In block 10 the column (later in the prototype) fails at record 10,100 and the green
    // channel at record 10,900: a field-by-field read meets the green channel first.
    TestFile file = apartFile();
    for (TestField& f : file.scans[0].fields) {
        if (f.name == "colorGreen") {
            f.maximum = 100000;
            f.integers[10900] = 70000;
        }
        if (f.name == "columnIndex") {
            f.kind = FieldKind::FloatDouble;
            f.reals.assign(f.integers.begin(), f.integers.end());
            f.integers.clear();
            f.reals[10100] = 1e12;
        }
    }
    const Reader reader = Reader::fromMemory(writeE57(file).bytes);
    for (const bool withRunner : {false, true}) {
        SCOPED_TRACE(withRunner ? "runner" : "one thread");
        const Outcome o = readAll(reader, withRunner);
        EXPECT_EQ(o.records, 10000u);
        EXPECT_EQ(o.failure, "E57: a value of field \"colorGreen\" does not fit its buffer");
    }
}

TEST(E57FieldsApart, AFileCutShortAfterTheOpenFailsWithTheReadError)
{
    xvtest::TempFolder folder;
    const std::string path = (folder.path() / "apart.e57").string();
    const WrittenE57 written = writeE57(apartFile());
    writeE57File(path, written.bytes);
    for (const bool withRunner : {false, true}) {
        SCOPED_TRACE(withRunner ? "runner" : "one thread");
        writeE57File(path, written.bytes);
        const Reader reader(path);
        // Past the first stretch of packets, so the cut is met by a read of several pages at once.
        std::filesystem::resize_file(path, toPhysical(written.firstPacketLogicalOffsets[0]) + 6000 * 1024);
        const Outcome o = readAll(reader, withRunner);
        EXPECT_LT(o.records, uint64_t(kRows * kColumns));
        EXPECT_GT(o.records, 0u);
        EXPECT_EQ(o.mismatches, 0u);
        EXPECT_NE(o.failure.find("read error"), std::string::npos) << o.failure;
    }
}

} // namespace
