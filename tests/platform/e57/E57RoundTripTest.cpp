// Files written by the test writer read back value for value.

#include "platform/e57/E57Reader.h"

#include "tests/support/e57/E57GridBuffers.h"
#include "tests/support/e57/E57TestWriter.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <random>

namespace {

using namespace Velmora::Oravex::E57;
using namespace Velmora::Oravex::E57::TestSupport;

using TempDir = xvtest::TempFolder;

// Reads the whole grid in blocks and checks every record against the generating functions.
void expectGridValues(const Reader& reader, int64_t scan, int64_t rows, int64_t cols, size_t block)
{
    // Each read() fills b through b.data, so b has to outlive the block reader.
    GridBuffers b(block);
    CompressedVectorReader points = reader.SetUpData3DPointsData(scan, block, b.data);
    int64_t k = 0;
    while (size_t n = points.read()) {
        ASSERT_LE(n, block);
        // i restarts with each block while k runs through the whole scan, which ties every record
        // to its place in the grid whatever the block size.
        for (size_t i = 0; i < n; ++i, ++k) {
            // Records run down a column before moving to the next. With 23 rows, record 50 is row
            // 50 % 23 = 4 of column 50 / 23 = 2.
            const int64_t r = k % rows;
            const int64_t c = k / rows;
            // A failed ASSERT here leaves only this helper; the calling test carries on with its
            // next block size.
            ASSERT_EQ(b.row[i], r) << "record " << k;
            ASSERT_EQ(b.column[i], c) << "record " << k;
            ASSERT_NEAR(b.range[i], GridValues::range(r, c), 1e-9) << "record " << k;
            ASSERT_EQ(b.azimuth[i], GridValues::azimuth(c, cols)) << "record " << k;
            // The expected elevation is narrowed to float and widened again to match
            // single-precision storage; without that the exact comparison would fail on rounding.
            ASSERT_EQ(b.elevation[i], double(float(GridValues::elevation(r, rows)))) << "record " << k;
            ASSERT_EQ(b.intensity[i], double(GridValues::intensity(r, c))) << "record " << k;
            ASSERT_EQ(b.red[i], GridValues::red(r, c)) << "record " << k;
            ASSERT_EQ(b.green[i], GridValues::green(r, c)) << "record " << k;
            ASSERT_EQ(b.blue[i], GridValues::blue(r, c)) << "record " << k;
        }
    }
    // The loop checks only what was delivered, so the total is needed to notice a scan that ends
    // early.
    EXPECT_EQ(k, rows * cols);
    EXPECT_EQ(points.recordsRead(), uint64_t(rows * cols));
}

TestScan posedGrid(int64_t rows, int64_t cols)
{
    TestScan scan = makeGriddedSphericalScan("{grid-guid}", rows, cols);
    scan.name = "grid \xC3\xA4 scan";
    // The pose array holds the rotation as w, x, y, z and then the translation. w = z = sqrt(0.5)
    // is a quarter turn about the z axis, and all three translation values differ, so swapped
    // components show up.
    const double h = std::sqrt(0.5);
    scan.pose = std::array<double, 7>{h, 0.0, 0.0, h, 10.5, -20.25, 3.0};
    scan.sphericalBounds = std::array<double, 6>{1.0, 6.0, -1.2, 1.2, -3.0, 3.0};
    scan.sensorVendor = "vendor";
    return scan;
}

TEST(E57RoundTrip, GriddedSphericalScanKeepsHeaderGridAndEveryValue)
{
    // The two sizes differ, so exchanging rows and columns changes the result. They give 713
    // records.
    const int64_t rows = 23, cols = 31;
    TestFile file;
    file.scans.push_back(posedGrid(rows, cols));
    // Uneven cuts: every stream crosses packets at a different record, and the XML, section
    // header and packet headers straddle page checksums.
    file.scans[0].packets.firstPacketBytes = {13, 40, 20, 5, 1, 2, 0, 3, 7};
    file.scans[0].packets.bytesPerStream = 301;
    TempDir dir;
    const std::string path = dir.file("grid.e57");
    writeE57File(path, writeE57(file).bytes);

    Reader reader(path);
    ASSERT_EQ(reader.GetData3DCount(), 1);
    Data3D h;
    ASSERT_TRUE(reader.ReadData3D(0, h));
    EXPECT_EQ(h.name, "grid \xC3\xA4 scan");
    EXPECT_EQ(h.guid, "{grid-guid}");
    EXPECT_EQ(h.sensorVendor, "vendor");
    EXPECT_DOUBLE_EQ(h.pose.rotation.w, std::sqrt(0.5));
    EXPECT_DOUBLE_EQ(h.pose.rotation.z, std::sqrt(0.5));
    EXPECT_DOUBLE_EQ(h.pose.rotation.x, 0.0);
    EXPECT_DOUBLE_EQ(h.pose.translation.x, 10.5);
    EXPECT_DOUBLE_EQ(h.pose.translation.y, -20.25);
    EXPECT_DOUBLE_EQ(h.pose.translation.z, 3.0);
    // Index bounds are inclusive, so 23 rows have a maximum of 22, while GetData3DSizes below
    // reports the counts 23 and 31.
    EXPECT_EQ(h.indexBounds.rowMaximum, rows - 1);
    EXPECT_EQ(h.indexBounds.columnMaximum, cols - 1);
    EXPECT_DOUBLE_EQ(h.sphericalBounds.rangeMaximum, 6.0);
    EXPECT_DOUBLE_EQ(h.sphericalBounds.azimuthStart, -3.0);
    EXPECT_DOUBLE_EQ(h.intensityLimits.intensityMaximum, 2047.0);
    EXPECT_DOUBLE_EQ(h.colorLimits.colorBlueMaximum, 255.0);
    const auto& f = h.pointFields;
    EXPECT_TRUE(f.sphericalRangeField && f.sphericalAzimuthField && f.sphericalElevationField);
    EXPECT_TRUE(f.intensityField && f.colorRedField && f.colorGreenField && f.colorBlueField);
    EXPECT_TRUE(f.rowIndexField && f.columnIndexField);
    // The terms are joined with "or", so a single one of these absent fields being reported fails
    // the check.
    EXPECT_FALSE(f.cartesianXField || f.sphericalInvalidStateField || f.timeStampField);

    int64_t r = 0, c = 0, points = 0, groups = 0, largest = 0;
    bool byColumn = true;
    ASSERT_TRUE(reader.GetData3DSizes(0, r, c, points, groups, largest, byColumn));
    EXPECT_EQ(r, rows);
    EXPECT_EQ(c, cols);
    EXPECT_EQ(points, rows * cols);

    // The sizes cover one full column per read, single records, 64 records that end in mid-column,
    // the exact total of 713, and a buffer larger than the scan. Each pass sets up a new block
    // reader on the same Reader and must start at the first record.
    for (size_t block : {size_t(rows), size_t(1), size_t(64), size_t(rows * cols), size_t(5000)}) {
        SCOPED_TRACE(block);
        expectGridValues(reader, 0, rows, cols, block);
    }
}

TEST(E57RoundTrip, ReaderOverMemoryMatchesReaderOverFile)
{
    TestFile file;
    file.scans.push_back(posedGrid(9, 14));
    file.scans[0].packets.bytesPerStream = 50;
    // The byte vector is a temporary that is gone after this statement, so the Reader has to keep
    // the data itself for the reads that follow.
    Reader reader = Reader::fromMemory(writeE57(file).bytes);
    expectGridValues(reader, 0, 9, 14, 9);
}

TEST(E57RoundTrip, CartesianScaledIntegersWithOffsetAndNegativeMinimum)
{
    const size_t n = 1500;
    std::vector<double> x, y, z;
    std::vector<int64_t> state;
    // The fixed seed makes the values repeat from run to run with the same standard library, so a
    // failure can be reproduced.
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> u(-49.0, 49.0);
    for (size_t i = 0; i < n; ++i) {
        // Rounding to the field's step before adding its offset gives a value that a scaled
        // integer can hold. A draw of 12.34567 becomes 12.3457, which is raw 123457, and x is
        // 22.3457. Draws stay within 49, so raw values stay within 490000 and fit the declared
        // 500000.
        x.push_back(std::round(u(rng) * 1e4) / 1e4 + 10.0);
        y.push_back(std::round(u(rng) * 1e4) / 1e4 - 0.5);
        z.push_back(std::round(u(rng) * 100) / 100);
        // The states cycle through 0, 1 and 2. Coordinates are compared for all records below, so
        // those marked invalid must arrive as stored too.
        state.push_back(int64_t(i % 3));
    }
    TestScan scan;
    scan.guid = "{cartesian}";
    // The order is minimum then maximum for x, y and z. Each pair is the range of the draws, -49
    // to 49, moved by that axis's offset: 10 for x, -0.5 for y and none for z.
    scan.cartesianBounds = std::array<double, 6>{-39, 59, -49.5, 48.5, -49, 49};
    scan.fields.push_back(TestField::scaled("cartesianX", -500000, 500000, 1e-4, 10.0, x));
    scan.fields.push_back(TestField::scaled("cartesianY", -500000, 500000, 1e-4, -0.5, y));
    scan.fields.push_back(TestField::scaled("cartesianZ", -5000, 5000, 0.01, 0.0, z));
    scan.fields.push_back(TestField::integer("cartesianInvalidState", 0, 2, state));
    scan.packets.bytesPerStream = 777;
    TestFile file;
    file.scans.push_back(scan);
    Reader reader = Reader::fromMemory(writeE57(file).bytes);

    Data3D h;
    ASSERT_TRUE(reader.ReadData3D(0, h));
    EXPECT_DOUBLE_EQ(h.cartesianBounds.xMinimum, -39.0);
    EXPECT_DOUBLE_EQ(h.cartesianBounds.zMaximum, 49.0);
    EXPECT_TRUE(h.pointFields.cartesianInvalidStateField);
    int64_t rows = -1, cols = -1, points = 0, groups = 0, largest = 0;
    bool byColumn = false;
    ASSERT_TRUE(reader.GetData3DSizes(0, rows, cols, points, groups, largest, byColumn));
    EXPECT_EQ(rows, 0);
    EXPECT_EQ(cols, 0);
    EXPECT_EQ(points, int64_t(n));

    std::vector<double> bx(100), by(100), bz(100);
    std::vector<int8_t> bs(100);
    Data3DPointsData_d buffers;
    buffers.cartesianX = bx.data();
    buffers.cartesianY = by.data();
    buffers.cartesianZ = bz.data();
    buffers.cartesianInvalidState = bs.data();
    CompressedVectorReader reading = reader.SetUpData3DPointsData(0, 100, buffers);
    size_t k = 0;
    while (size_t got = reading.read())
        for (size_t i = 0; i < got; ++i, ++k) {
            // The tolerance absorbs the rounding of raw * scale + offset. It is far below the
            // finest step of 1e-4, so a raw value that is off by one still fails.
            ASSERT_NEAR(bx[i], x[k], 1e-9);
            ASSERT_NEAR(by[i], y[k], 1e-9);
            ASSERT_NEAR(bz[i], z[k], 1e-9);
            ASSERT_EQ(bs[i], state[k]);
        }
    EXPECT_EQ(k, n);
}

TEST(E57RoundTrip, TwoScansInOneFileReadIndependently)
{
    TestFile file;
    file.scans.push_back(posedGrid(6, 8));
    TestScan cart;
    cart.guid = "{second}";
    cart.name = "second";
    cart.pose = std::array<double, 7>{1, 0, 0, 0, 5, 0, 0};
    cart.fields.push_back(TestField::real("cartesianX", false, {1, 2, 3, 4, 5}));
    cart.fields.push_back(TestField::real("cartesianY", false, {-1, -2, -3, -4, -5}));
    cart.fields.push_back(TestField::real("cartesianZ", true, {0.5, 1.5, 2.5, 3.5, 4.5}));
    file.scans.push_back(cart);
    Reader reader = Reader::fromMemory(writeE57(file).bytes);
    ASSERT_EQ(reader.GetData3DCount(), 2);

    Data3D h;
    ASSERT_TRUE(reader.ReadData3D(1, h));
    EXPECT_EQ(h.name, "second");
    EXPECT_EQ(h.pointsSize, 5);
    EXPECT_DOUBLE_EQ(h.pose.translation.x, 5.0);
    EXPECT_FALSE(h.pointFields.rowIndexField);

    // Both block readers open at once, read interleaved.
    std::vector<double> x(2), y(2), z(2);
    Data3DPointsData_d buffers;
    buffers.cartesianX = x.data();
    buffers.cartesianY = y.data();
    buffers.cartesianZ = z.data();
    // Each block reader needs its own position and its own buffers, since both now draw on the
    // same Reader.
    CompressedVectorReader second = reader.SetUpData3DPointsData(1, 2, buffers);
    GridBuffers g(48);
    CompressedVectorReader first = reader.SetUpData3DPointsData(0, 48, g.data);
    std::vector<double> xs;
    while (size_t n = second.read()) {
        for (size_t i = 0; i < n; ++i)
            xs.push_back(x[i] + y[i] + z[i]);
        // The 48 records of the grid fit into one block, so the first call delivers them all. The
        // later calls return 0, and recordsRead() must stay at 48.
        first.read();
    }
    EXPECT_EQ(xs, (std::vector<double>{0.5, 1.5, 2.5, 3.5, 4.5}));
    EXPECT_EQ(first.recordsRead(), 48u);
    // The earlier block readers are still alive here, and a new one on the same scan must begin at
    // its first record.
    expectGridValues(reader, 0, 6, 8, 6);
}

// Fields of odd bit widths, a zero-bit field, a 64-bit Integer without bounds and floats, all
// cut into packets at awkward byte counts.
struct PacketCase {
    const char* name;
    PacketPlan plan;
};

// GoogleTest finds this function through the namespace of PacketCase, so it has to stay next to
// the type. Without it a failing case would be printed as raw bytes.
void PrintTo(const PacketCase& c, std::ostream* os) { *os << c.name; }

class E57PacketBoundaries : public ::testing::TestWithParam<PacketCase> {};

TEST_P(E57PacketBoundaries, EveryValueSurvivesTheCut)
{
    const size_t n = 203;
    std::vector<int64_t> row, column, wide, constant;
    std::vector<double> intensity, range, x;
    for (size_t i = 0; i < n; ++i) {
        row.push_back(int64_t(i % 6));                    // 3 bits
        // 37 shares no factor with 2048, so the values spread over all eleven bits and a misplaced
        // bit is unlikely to go unnoticed.
        column.push_back(int64_t((i * 37) % 2048));       // 11 bits
        intensity.push_back(double((i * 7919) % 131072)); // 17 bits
        const int64_t extremes[] = {INT64_MIN, INT64_MAX, -1, 0, 1};
        // The first five records are the limits of the 64-bit range and the values around zero;
        // the rest are large but well below 2^53, so a double holds them exactly.
        wide.push_back(i < 5 ? extremes[i] : int64_t(i * 1234567891ll) - 77);
        constant.push_back(5);
        range.push_back(0.25 * double(i) - 3.0);
        // The reference is rounded to float first, so the value read back from a single-precision
        // field can be compared exactly.
        x.push_back(double(float(1.0 / (1.0 + double(i)))));
    }
    TestScan scan;
    scan.fields.push_back(TestField::integer("rowIndex", 0, 5, row));
    scan.fields.push_back(TestField::integer("columnIndex", 0, 2047, column));
    TestField in = TestField::integer("intensity", 0, 131071, {});
    for (double v : intensity)
        in.integers.push_back(int64_t(v));
    scan.fields.push_back(in);
    // The two zeros do not limit the values: with writeBounds off the bounds are left out of the
    // file, and the field needs its full 64 bits.
    TestField ts = TestField::integer("timeStamp", 0, 0, wide);
    ts.writeBounds = false;
    scan.fields.push_back(ts);
    // Equal minimum and maximum leave nothing to store, so this stream has zero bits per record.
    // The reader must supply 5 from the minimum and must not wait for bytes that never come.
    scan.fields.push_back(TestField::integer("returnIndex", 5, 5, constant));
    scan.fields.push_back(TestField::real("sphericalRange", false, range));
    scan.fields.push_back(TestField::real("cartesianX", true, x));
    scan.packets = GetParam().plan;
    TestFile file;
    file.scans.push_back(scan);
    Reader reader = Reader::fromMemory(writeE57(file).bytes);

    // 203 records make four full blocks and a last one of three, so block ends and packet ends
    // fall in different places.
    const size_t block = 50;
    std::vector<int32_t> br(block), bc(block);
    std::vector<double> bi(block), bt(block), brange(block), bx(block);
    std::vector<int8_t> bret(block);
    Data3DPointsData_d buffers;
    buffers.rowIndex = br.data();
    buffers.columnIndex = bc.data();
    buffers.intensity = bi.data();
    buffers.timeStamp = bt.data();
    buffers.returnIndex = bret.data();
    buffers.sphericalRange = brange.data();
    buffers.cartesianX = bx.data();
    CompressedVectorReader points = reader.SetUpData3DPointsData(0, block, buffers);
    size_t k = 0;
    while (size_t got = points.read())
        for (size_t i = 0; i < got; ++i, ++k) {
            ASSERT_EQ(br[i], row[k]) << k;
            ASSERT_EQ(bc[i], column[k]) << k;
            ASSERT_EQ(bi[i], intensity[k]) << k;
            // INT64_MAX has no exact double and rounds to 2^63. The expected value goes through
            // the same conversion, so the comparison can still be exact.
            ASSERT_EQ(bt[i], double(wide[k])) << k;
            ASSERT_EQ(bret[i], 5) << k;
            ASSERT_EQ(brange[i], range[k]) << k;
            ASSERT_EQ(bx[i], x[k]) << k;
        }
    EXPECT_EQ(k, n);
}

// The widest stream takes 203 * 8 = 1624 bytes, so 60000 per stream fits everything into one
// packet. At one byte per stream an 11-bit value needs more than one packet and a double needs
// eight, so the decoder must carry partial values over. The names become test name suffixes and
// must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Cuts, E57PacketBoundaries,
    ::testing::Values(PacketCase{"OnePacket", PacketPlan{60000, {}, false, false, false}},
                      PacketCase{"OneBytePerStream", PacketPlan{1, {}, false, false, false}},
                      PacketCase{"ThreeBytesPerStream", PacketPlan{3, {}, false, false, false}},
                      PacketCase{"UnevenFirstPacketWithEmptyBuffers",
                                 PacketPlan{97, {0, 5, 0, 9, 0, 0, 3}, false, false, false}},
                      PacketCase{"EmptyAndIndexPacketsBetween", PacketPlan{41, {}, true, true, true}},
                      PacketCase{"FloatsSplitInsideAValue", PacketPlan{7, {1, 1, 1, 1, 1, 5, 3}, true, false, false}}),
    [](const ::testing::TestParamInfo<PacketCase>& info) { return std::string(info.param.name); });

TEST(E57RoundTrip, ExtensionFieldInThePrototypeShiftsTheStreamNumbers)
{
    TestScan scan;
    scan.fields.push_back(TestField::real("cartesianX", false, {1, 2, 3}));
    // The unknown field sits between x and y, so the streams are x 0, xx:foo 1, y 2 and z 3. It
    // has no buffer, but it must still be counted; otherwise y would be decoded from its bytes.
    scan.fields.push_back(TestField::integer("xx:foo", -3, 9, {9, -3, 4}));
    scan.fields.push_back(TestField::real("cartesianY", false, {4, 5, 6}));
    scan.fields.push_back(TestField::real("cartesianZ", false, {7, 8, 9}));
    TestFile file;
    // The prefix in the field name needs a namespace declaration for the XML to be well formed
    // under namespace rules.
    file.rootAttributes = " xmlns:xx=\"http://example.com/xx\"";
    file.scans.push_back(scan);
    Reader reader = Reader::fromMemory(writeE57(file).bytes);
    std::vector<double> x(3), y(3), z(3);
    Data3DPointsData_d buffers;
    buffers.cartesianX = x.data();
    buffers.cartesianY = y.data();
    buffers.cartesianZ = z.data();
    CompressedVectorReader points = reader.SetUpData3DPointsData(0, 3, buffers);
    ASSERT_EQ(points.read(), 3u);
    EXPECT_EQ(y, (std::vector<double>{4, 5, 6}));
    EXPECT_EQ(z, (std::vector<double>{7, 8, 9}));
    EXPECT_EQ(points.read(), 0u);
}

TEST(E57RoundTrip, BuffersForAbsentFieldsStayUntouchedAndInvalidStatesArriveRaw)
{
    TestScan scan;
    scan.fields.push_back(TestField::real("sphericalRange", false, {1, 0, 0, 4}));
    scan.fields.push_back(TestField::real("sphericalAzimuth", false, {0.1, 0.2, 0, 0.4}));
    scan.fields.push_back(TestField::real("sphericalElevation", false, {0.5, 0.6, 0, 0.8}));
    scan.fields.push_back(TestField::integer("sphericalInvalidState", 0, 2, {0, 1, 2, 0}));
    TestFile file;
    file.scans.push_back(scan);
    Reader reader = Reader::fromMemory(writeE57(file).bytes);
    // x and red are filled with marker values and the scan has neither field, so any write to them
    // shows. Azimuth and elevation are the reverse: stored in the scan but given no buffer, which
    // must not disturb the fields that are bound.
    std::vector<double> range(4), x(4, -7.0);
    std::vector<int8_t> state(4, -1);
    std::vector<uint16_t> red(4, 999);
    Data3DPointsData_d buffers;
    buffers.sphericalRange = range.data();
    buffers.sphericalInvalidState = state.data();
    buffers.cartesianX = x.data();
    buffers.colorRed = red.data();
    CompressedVectorReader points = reader.SetUpData3DPointsData(0, 4, buffers);
    ASSERT_EQ(points.read(), 4u);
    EXPECT_EQ(state, (std::vector<int8_t>{0, 1, 2, 0}));
    // Records with state 1 or 2 keep their stored range; the reader neither drops nor replaces
    // them, so judging the state is left to the caller.
    EXPECT_EQ(range, (std::vector<double>{1, 0, 0, 4}));
    EXPECT_EQ(x, std::vector<double>(4, -7.0));
    EXPECT_EQ(red, std::vector<uint16_t>(4, 999));
}

TEST(E57RoundTrip, ZeroRecordScanAndUnboundReadsCountRecords)
{
    TestScan empty;
    empty.fields.push_back(TestField::real("cartesianX", false, {}));
    empty.fields.push_back(TestField::real("cartesianY", false, {}));
    empty.fields.push_back(TestField::real("cartesianZ", false, {}));
    TestScan three;
    three.fields.push_back(TestField::integer("intensity", 0, 100, {1, 2, 3}));
    TestFile file;
    file.scans = {empty, three};
    Reader reader = Reader::fromMemory(writeE57(file).bytes);
    std::vector<double> x(4);
    Data3DPointsData_d buffers;
    buffers.cartesianX = x.data();
    CompressedVectorReader none = reader.SetUpData3DPointsData(0, 4, buffers);
    EXPECT_EQ(none.read(), 0u);
    EXPECT_EQ(none.read(), 0u);

    // With no buffer bound, read() still advances by up to the block size of 2, so three records
    // give 2, then 1, then 0.
    CompressedVectorReader counting = reader.SetUpData3DPointsData(1, 2, Data3DPointsData_d{});
    EXPECT_EQ(counting.read(), 2u);
    EXPECT_EQ(counting.read(), 1u);
    EXPECT_EQ(counting.read(), 0u);
}

TEST(E57RoundTrip, LimitsFallBackToThePrototypeRange)
{
    TestScan scan;
    // The only stored value is 10.0, so limits taken from the data would be 10 at both ends and
    // would not match the checks below.
    scan.fields.push_back(TestField::scaled("intensity", -100, 900, 0.5, 10.0, {10.0}));
    scan.fields.push_back(TestField::integer("colorRed", 0, 4095, {7}));
    scan.fields.push_back(TestField::integer("colorGreen", 16, 235, {16}));
    scan.fields.push_back(TestField::integer("colorBlue", 0, 255, {0}));
    TestFile file;
    file.scans.push_back(scan);
    Reader reader = Reader::fromMemory(writeE57(file).bytes);
    Data3D h;
    ASSERT_TRUE(reader.ReadData3D(0, h));
    // The prototype's raw range is converted to real units: -100 * 0.5 + 10 = -40 and 900 * 0.5 +
    // 10 = 460.
    EXPECT_DOUBLE_EQ(h.intensityLimits.intensityMinimum, -40.0);
    EXPECT_DOUBLE_EQ(h.intensityLimits.intensityMaximum, 460.0);
    EXPECT_DOUBLE_EQ(h.colorLimits.colorRedMaximum, 4095.0);
    EXPECT_DOUBLE_EQ(h.colorLimits.colorGreenMinimum, 16.0);
    EXPECT_DOUBLE_EQ(h.colorLimits.colorGreenMaximum, 235.0);
}

TEST(E57RoundTrip, LineGroupingGivesTheGridWhenIndexBoundsAreAbsent)
{
    TestScan scan;
    scan.fields.push_back(TestField::real("cartesianX", false, {1, 2}));
    // Grouping by columnIndex makes each group one column. The ten group records give the columns,
    // and the largest allowed pointCount, 50, gives the rows.
    scan.extraXml =
        "<pointGroupingSchemes type=\"Structure\"><groupingByLine type=\"Structure\">"
        "<idElementName type=\"String\"><![CDATA[columnIndex]]></idElementName>"
        "<groups type=\"CompressedVector\" fileOffset=\"48\" recordCount=\"10\"><prototype type=\"Structure\">"
        "<idElementValue type=\"Integer\" minimum=\"0\" maximum=\"9\"/>"
        "<startPointIndex type=\"Integer\" minimum=\"0\" maximum=\"499\"/>"
        "<pointCount type=\"Integer\" minimum=\"0\" maximum=\"50\"/>"
        "</prototype><codecs type=\"Vector\" allowHeterogeneousChildren=\"1\"/></groups>"
        "</groupingByLine></pointGroupingSchemes>";
    TestFile file;
    file.scans.push_back(scan);
    Reader reader = Reader::fromMemory(writeE57(file).bytes);
    Data3D h;
    ASSERT_TRUE(reader.ReadData3D(0, h));
    EXPECT_EQ(h.pointGroupingSchemes.groupingByLine.idElementName, "columnIndex");
    EXPECT_EQ(h.pointGroupingSchemes.groupingByLine.groupsSize, 10);
    EXPECT_EQ(h.pointGroupingSchemes.groupingByLine.pointCountSize, 50);
    int64_t rows = 0, cols = 0, points = 0, groups = 0, largest = 0;
    bool byColumn = false;
    ASSERT_TRUE(reader.GetData3DSizes(0, rows, cols, points, groups, largest, byColumn));
    EXPECT_EQ(rows, 50);
    EXPECT_EQ(cols, 10);
    // The number of points comes from the scan's own two records, not from 10 * 50 in the
    // grouping.
    EXPECT_EQ(points, 2);
    EXPECT_EQ(groups, 10);
    EXPECT_EQ(largest, 50);
    EXPECT_TRUE(byColumn);
}

// Any numeric stored type goes into any buffer type when the value fits.
TEST(E57RoundTrip, StoredTypesConvertIntoEveryBufferType)
{
    TestScan scan;
    scan.fields.push_back(TestField::real("rowIndex", false, {3.0, -2.0}));
    // The buffer receives the scaled value, not the stored integer: 65.0 is stored as raw 130 at a
    // scale of 0.5 and must arrive as 65.
    scan.fields.push_back(TestField::scaled("colorRed", 0, 1000, 0.5, 0.0, {65.0, 500.0}));
    scan.fields.push_back(TestField::integer("intensity", -8, 8, {-8, 7}));
    scan.fields.push_back(TestField::real("isColorInvalid", true, {1.0, 0.0}));
    // A minimum of 100 has to be added back to what is stored, so losing it would give 50 and 100
    // here.
    scan.fields.push_back(TestField::integer("timeStamp", 100, 200, {150, 200}));
    TestFile file;
    file.scans.push_back(scan);
    Reader reader = Reader::fromMemory(writeE57(file).bytes);
    std::vector<int32_t> row(2);
    std::vector<uint16_t> red(2);
    std::vector<float> intensity(2);
    std::vector<int8_t> colorInvalid(2);
    std::vector<double> stamp(2);
    Data3DPointsData buffers;
    buffers.rowIndex = row.data();
    buffers.colorRed = red.data();
    buffers.intensity = intensity.data();
    buffers.isColorInvalid = colorInvalid.data();
    buffers.timeStamp = stamp.data();
    CompressedVectorReader points = reader.SetUpData3DPointsData(0, 2, buffers);
    ASSERT_EQ(points.read(), 2u);
    EXPECT_EQ(row, (std::vector<int32_t>{3, -2}));
    EXPECT_EQ(red, (std::vector<uint16_t>{65, 500}));
    EXPECT_EQ(intensity, (std::vector<float>{-8.0f, 7.0f}));
    EXPECT_EQ(colorInvalid, (std::vector<int8_t>{1, 0}));
    EXPECT_EQ(stamp, (std::vector<double>{150.0, 200.0}));
}

TEST(E57RoundTrip, ValueThatDoesNotFitItsBufferThrows)
{
    TestScan scan;
    // 2^35 lies within the field's bounds, so the file itself is valid, but it exceeds a 32-bit
    // row. Keeping just the low 32 bits would give 0, which looks like a real row, so the reader
    // must throw instead.
    scan.fields.push_back(TestField::integer("rowIndex", 0, int64_t(1) << 40, {int64_t(1) << 35}));
    TestFile file;
    file.scans.push_back(scan);
    Reader reader = Reader::fromMemory(writeE57(file).bytes);
    std::vector<int32_t> row(1);
    Data3DPointsData_d buffers;
    buffers.rowIndex = row.data();
    CompressedVectorReader points = reader.SetUpData3DPointsData(0, 1, buffers);
    // Set-up succeeds because the types can be converted; the error depends on the value and so
    // appears only on reading.
    EXPECT_THROW(points.read(), E57Exception);
}

} // namespace

namespace {

TEST(E57RoundTrip, BlocksReadIntoAlternatingBufferSetsKeepEveryValue)
{
    const int64_t rows = 23, cols = 31;
    TestFile file;
    file.scans.push_back(posedGrid(rows, cols));
    file.scans[0].packets.bytesPerStream = 301; // values cut across packets between blocks
    const Reader reader = Reader::fromMemory(writeE57(file).bytes);
    const size_t block = 50;
    GridBuffers sets[2] = {GridBuffers(block), GridBuffers(block)};
    CompressedVectorReader points = reader.SetUpData3DPointsData(0, block, sets[0].data);

    // A set that leaves a bound field out is refused, and reading goes on as bound.
    Data3DPointsData_d partial = sets[1].data;
    partial.colorGreen = nullptr;
    // The refusal must leave the first binding in place: turn 0 below reads into sets[0] without
    // another redirect.
    EXPECT_THROW(points.redirect(partial), E57Exception);

    int64_t k = 0;
    for (size_t turn = 0;; ++turn) {
        GridBuffers& b = sets[turn % 2];
        // The new set has to be in place before read(), which writes to whichever buffers are
        // bound at that moment. A value cut between two blocks must survive the change.
        if (turn > 0)
            points.redirect(b.data);
        const size_t n = points.read();
        if (n == 0)
            break;
        for (size_t i = 0; i < n; ++i, ++k) {
            const int64_t r = k % rows;
            const int64_t c = k / rows;
            ASSERT_EQ(b.row[i], r) << "record " << k;
            ASSERT_EQ(b.column[i], c) << "record " << k;
            ASSERT_NEAR(b.range[i], GridValues::range(r, c), 1e-9) << "record " << k;
            ASSERT_EQ(b.azimuth[i], GridValues::azimuth(c, cols)) << "record " << k;
            ASSERT_EQ(b.intensity[i], double(GridValues::intensity(r, c))) << "record " << k;
            ASSERT_EQ(b.green[i], GridValues::green(r, c)) << "record " << k;
        }
        // The other set is left as the block before it wrote it.
        if (turn > 0 && n == block) {
            // k already stands after the current block, so the other set's block began two blocks
            // earlier. On turn 2, k is 150 and that block began at record 50, which is row 4. A
            // short last block is left out because k has then moved by less than a full block.
            EXPECT_EQ(sets[(turn + 1) % 2].row[0], (k - int64_t(2 * block)) % rows) << "turn " << turn;
        }
    }
    // 713 records make fourteen full blocks and one of 13, so both buffer sets are used many times
    // before the end.
    EXPECT_EQ(k, rows * cols);
}

} // namespace
