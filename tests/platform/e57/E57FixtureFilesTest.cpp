// Reading the E57 files in the shared fixtures, written by other software.

#include "platform/e57/E57Reader.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace Velmora::Oravex::E57;

std::string fixture(const std::string& name) { return std::string(XV_FIXTURES_DIR) + "/e57/" + name; }

// The bounds start inverted, so the first valid point replaces both ends of each axis. With no
// valid point they stay at plus and minus the largest double, so bounds and mean have a meaning
// only when count is above zero.
struct Stats {
    size_t count = 0;
    size_t invalid = 0;
    std::array<double, 3> min{std::numeric_limits<double>::max(), std::numeric_limits<double>::max(),
                              std::numeric_limits<double>::max()};
    std::array<double, 3> max{-std::numeric_limits<double>::max(), -std::numeric_limits<double>::max(),
                              -std::numeric_limits<double>::max()};
    std::array<double, 3> sum{0, 0, 0};
    uint16_t maxRed = 0;
};

// Reads every cartesian point of scan 0 in blocks of the given size.
Stats readCartesian(const Reader& reader, size_t block)
{
    std::vector<double> x(block), y(block), z(block);
    // State and red start at zero because a read leaves the buffer of an absent field alone. A
    // scan without invalid states then counts every point as valid, and one without colour ends
    // with maxRed at 0.
    std::vector<int8_t> state(block, 0);
    std::vector<uint16_t> red(block, 0), green(block), blue(block);
    Data3DPointsData_d buffers;
    buffers.cartesianX = x.data();
    buffers.cartesianY = y.data();
    buffers.cartesianZ = z.data();
    buffers.cartesianInvalidState = state.data();
    buffers.colorRed = red.data();
    buffers.colorGreen = green.data();
    buffers.colorBlue = blue.data();
    // The block reader fills these vectors through raw pointers on each read(), so they must not
    // be resized or destroyed while it is in use.
    CompressedVectorReader points = reader.SetUpData3DPointsData(0, block, buffers);
    Stats s;
    // read() returns how many records it put into the buffers, and 0 at the end. The last block is
    // usually short: 30571 records in blocks of 1024 give 29 full blocks and one of 875. Entries
    // from n on do not belong to the current block.
    while (size_t n = points.read()) {
        for (size_t i = 0; i < n; ++i) {
            // Any non-zero state keeps the point out of the bounds and sums but still counts it,
            // so count + invalid equals the records delivered.
            if (state[i] != 0) {
                ++s.invalid;
                continue;
            }
            const double p[3] = {x[i], y[i], z[i]};
            for (int a = 0; a < 3; ++a) {
                s.min[a] = std::min(s.min[a], p[a]);
                s.max[a] = std::max(s.max[a], p[a]);
                s.sum[a] += p[a];
            }
            s.maxRed = std::max(s.maxRed, red[i]);
            ++s.count;
        }
    }
    // A further read after the end must report 0 again, not throw or start over.
    EXPECT_EQ(points.read(), 0u);
    points.close();
    EXPECT_FALSE(points.isOpen());
    return s;
}

TEST(E57FixtureFiles, BunnyHeaderMatchesTheKnownFacts)
{
    Reader reader(fixture("bunnyDouble.e57"));
    ASSERT_TRUE(reader.IsOpen());
    E57Root root;
    ASSERT_TRUE(reader.GetE57Root(root));
    EXPECT_EQ(root.formatName, "ASTM E57 3D Imaging Data File");
    EXPECT_EQ(root.guid, "{19AA90ED-145E-4B3B-922C-80BC00648844}");
    EXPECT_EQ(root.versionMajor, 1u);
    EXPECT_EQ(root.versionMinor, 0u);
    EXPECT_EQ(root.data3DSize, 1);
    ASSERT_EQ(reader.GetData3DCount(), 1);

    Data3D scan;
    ASSERT_TRUE(reader.ReadData3D(0, scan));
    EXPECT_EQ(scan.name, "bunny");
    EXPECT_EQ(scan.guid, "{9CA24C38-C93E-40E8-A366-F49977C7E3EB}");
    EXPECT_EQ(scan.pointsSize, 30571);
    EXPECT_TRUE(scan.pointFields.cartesianXField && scan.pointFields.cartesianYField &&
                scan.pointFields.cartesianZField);
    EXPECT_TRUE(scan.pointFields.cartesianInvalidStateField);
    EXPECT_FALSE(scan.pointFields.intensityField);
    EXPECT_FALSE(scan.pointFields.colorRedField);
    EXPECT_FALSE(scan.pointFields.sphericalRangeField);
    EXPECT_FALSE(scan.pointFields.rowIndexField);
    EXPECT_DOUBLE_EQ(scan.pose.rotation.w, 1.0);
    EXPECT_DOUBLE_EQ(scan.pose.translation.x, 0.0);

    // The start values differ from what is expected below, so a result of 0 or false proves that
    // the call wrote its outputs.
    int64_t rows = -1, columns = -1, points = -1, groups = -1, largest = -1;
    bool byColumn = true;
    ASSERT_TRUE(reader.GetData3DSizes(0, rows, columns, points, groups, largest, byColumn));
    EXPECT_EQ(rows, 0);
    EXPECT_EQ(columns, 0); // unstructured: no index bounds and no line grouping
    EXPECT_EQ(points, 30571);
    EXPECT_EQ(groups, 0);
    EXPECT_FALSE(byColumn);

    // An index one past the last scan, or a negative one, gives false and no exception.
    EXPECT_FALSE(reader.ReadData3D(1, scan));
    EXPECT_FALSE(reader.ReadData3D(-1, scan));
}

TEST(E57FixtureFiles, BunnyPointsGiveTheKnownBoundsAndMeanForAnyBlockSize)
{
    Reader reader(fixture("bunnyDouble.e57"));
    // One Reader serves four block readers in turn, and each must start again at record 0. Size
    // 777 leaves a last block of 268, size 1 makes every read a single record, and 40000 exceeds
    // the scan, so one read delivers it whole.
    for (size_t block : {size_t(1024), size_t(1), size_t(777), size_t(40000)}) {
        SCOPED_TRACE(block);
        const Stats s = readCartesian(reader, block);
        ASSERT_EQ(s.count + s.invalid, 30571u);
        // The reference values are rounded to six decimals, which is why the comparisons allow
        // 1e-6.
        const double min[3] = {-0.094689, 0.040011, -0.061873};
        const double max[3] = {0.061009, 0.187321, 0.058799};
        const double mean[3] = {-0.027513, 0.103078, 0.008644};
        for (int a = 0; a < 3; ++a) {
            EXPECT_NEAR(s.min[a], min[a], 1e-6);
            EXPECT_NEAR(s.max[a], max[a], 1e-6);
            EXPECT_NEAR(s.sum[a] / double(s.count), mean[a], 1e-6);
        }
    }
}

TEST(E57FixtureFiles, ColouredCubeReadsSinglePrecisionPointsAndColour)
{
    Reader reader(fixture("ColouredCubeFloat.e57"));
    ASSERT_EQ(reader.GetData3DCount(), 1);
    Data3D scan;
    ASSERT_TRUE(reader.ReadData3D(0, scan));
    EXPECT_EQ(scan.name, "");
    EXPECT_EQ(scan.pointsSize, 7680);
    EXPECT_TRUE(scan.pointFields.colorRedField && scan.pointFields.colorGreenField && scan.pointFields.colorBlueField);
    EXPECT_FALSE(scan.pointFields.intensityField);
    EXPECT_DOUBLE_EQ(scan.colorLimits.colorRedMaximum, 255.0);

    const Stats s = readCartesian(reader, 1000);
    // count leaves out invalid points, so equality with the full size also shows that none is
    // marked invalid.
    ASSERT_EQ(s.count, 7680u);
    const double mean[3] = {-0.006474, 0.002326, -0.003983};
    for (int a = 0; a < 3; ++a) {
        EXPECT_NEAR(s.min[a], -0.5, 1e-6);
        EXPECT_NEAR(s.max[a], 0.5, 1e-6);
        EXPECT_NEAR(s.sum[a] / double(s.count), mean[a], 1e-6);
    }
    // Above zero proves that the red buffer was filled, as it starts at zero. At most 255 shows
    // that the values are not stretched to the range of the 16-bit buffer.
    EXPECT_GT(s.maxRed, 0);
    EXPECT_LE(s.maxRed, 255);

    // The same points into single-precision buffers.
    std::vector<float> x(512), y(512), z(512);
    Data3DPointsData buffers;
    buffers.cartesianX = x.data();
    buffers.cartesianY = y.data();
    buffers.cartesianZ = z.data();
    CompressedVectorReader points = reader.SetUpData3DPointsData(0, x.size(), buffers);
    size_t total = 0;
    // The sum is kept in double so that 7680 additions do not build up single-precision error
    // beyond the 1e-6 tolerance.
    double sumX = 0;
    while (size_t n = points.read()) {
        for (size_t i = 0; i < n; ++i)
            sumX += x[i];
        total += n;
    }
    EXPECT_EQ(total, 7680u);
    EXPECT_NEAR(sumX / 7680.0, mean[0], 1e-6);
}

TEST(E57FixtureFiles, ZeroPointScanDeliversNothing)
{
    Reader reader(fixture("ZeroPoints.e57"));
    ASSERT_EQ(reader.GetData3DCount(), 1);
    Data3D scan;
    ASSERT_TRUE(reader.ReadData3D(0, scan));
    EXPECT_EQ(scan.pointsSize, 0);
    int64_t rows, columns, points, groups, largest;
    bool byColumn;
    ASSERT_TRUE(reader.GetData3DSizes(0, rows, columns, points, groups, largest, byColumn));
    EXPECT_EQ(points, 0);
    // The first read returns 0, so the loop body never runs and the bounds keep their start
    // values; only the count can be checked.
    const Stats s = readCartesian(reader, 16);
    EXPECT_EQ(s.count, 0u);
}

// The scan's metadata reads normally and reports zero points, yet set-up still examines the binary
// section and throws. An empty scan therefore gets no exemption from the header check.
TEST(E57FixtureFiles, InvalidSectionHeaderFailsOnlyWhenPointsAreSetUp)
{
    Reader reader(fixture("InvalidCVHeader.e57"));
    ASSERT_EQ(reader.GetData3DCount(), 1);
    Data3D scan;
    ASSERT_TRUE(reader.ReadData3D(0, scan));
    EXPECT_EQ(scan.pointsSize, 0);
    std::vector<double> x(8), y(8), z(8);
    Data3DPointsData_d buffers;
    buffers.cartesianX = x.data();
    buffers.cartesianY = y.data();
    buffers.cartesianZ = z.data();
    try {
        reader.SetUpData3DPointsData(0, x.size(), buffers);
        FAIL() << "set-up of a damaged section succeeded";
    } catch (const std::exception& e) {
        // Matching part of the message tells this failure from any other exception, such as one
        // for a missing file.
        EXPECT_NE(std::string(e.what()).find("section header"), std::string::npos) << e.what();
    }
}

TEST(E57FixtureFiles, PageChecksumMismatchFailsTheOpen)
{
    try {
        // Only the constructor runs here, so the mismatch has to be found while opening, before
        // any accessor is called.
        Reader reader(fixture("bad-crc.e57"));
        FAIL() << "opened a file with a bad checksum";
    } catch (const std::exception& e) {
        EXPECT_NE(std::string(e.what()).find("checksum"), std::string::npos) << e.what();
    }
}

TEST(E57FixtureFiles, FilesWithoutScansOpenIncludingANonAsciiPath)
{
    // The second name holds the UTF-8 bytes of three umlauts, written as escapes so that the
    // source encoding does not matter. The dot after the last escape is no hex digit and so ends
    // it.
    for (const char* name : {"empty.e57", "test filename \xC3\xA4\xC3\xB6\xC3\xBC.e57"}) {
        SCOPED_TRACE(name);
        Reader reader(fixture(name));
        EXPECT_TRUE(reader.IsOpen());
        EXPECT_EQ(reader.GetData3DCount(), 0);
        EXPECT_EQ(reader.GetImage2DCount(), 0);
        E57Root root;
        ASSERT_TRUE(reader.GetE57Root(root));
        EXPECT_EQ(root.data3DSize, 0);
        Data3D scan;
        EXPECT_FALSE(reader.ReadData3D(0, scan));
        EXPECT_TRUE(reader.Close());
        EXPECT_FALSE(reader.IsOpen());
        // Once closed, the count throws where an open file without scans returns 0, so callers can
        // tell the two apart.
        EXPECT_THROW(reader.GetData3DCount(), E57Exception);
    }
}

TEST(E57FixtureFiles, MissingFileDirectoryAndFifoThrowWithoutBlocking)
{
    EXPECT_THROW(Reader(fixture("no-such-file.e57")), E57Exception);
    EXPECT_THROW(Reader(std::string(XV_FIXTURES_DIR) + "/e57"), E57Exception);
    // The process id keeps test processes running at the same time from colliding on one name.
    const std::filesystem::path fifo =
        std::filesystem::temp_directory_path() / ("xv-e57-fifo-" + std::to_string(::getpid()));
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // A plain blocking open of a FIFO for reading waits until a writer appears, and none ever does
    // here. A reader that opened it that way would hang the test, not fail it.
    EXPECT_THROW(Reader(fifo.string()), E57Exception);
    std::filesystem::remove(fifo);
}

} // namespace
