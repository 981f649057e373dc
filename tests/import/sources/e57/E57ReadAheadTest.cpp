// The E57 sources read the next batch of records ahead while the caller takes the current one:
// a damaged page still fails exactly where reading reaches it (every earlier point handed on,
// the reader's own reason, again on a later call), and a pass ended early, or a source
// destroyed in the middle of one, neither hangs nor keeps a later pass from reading it whole.
// Runs of points taken from the structured source at once are the points, counts and grid the
// point-by-point getters give.

#include "import/sources/e57/E57FileManager.h"
#include "import/sources/e57/E57StructuredDataSource.h"
#include "import/sources/e57/E57UnstructuredDataSource.h"

#include "import/sources/e57/E57TestFolder.h"
#include "platform/e57/E57Exception.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace Velmora::Oravex::ImportExport {
namespace {

using E57::TestSupport::makeGriddedSphericalScan;
using E57::TestSupport::TestFile;
using E57::TestSupport::toPhysical;
using TestSupport::E57TestFolder;

// More records than the sources read in one batch (65,536), so a pass spans two batches.
constexpr int kRows = 300;
constexpr int kColumns = 400;
constexpr std::uint64_t kRecords = std::uint64_t(kRows) * kColumns;
constexpr std::uint64_t kBatch = std::uint64_t(1) << 16;

TestFile griddedFile()
{
    TestFile file;
    file.scans.push_back(makeGriddedSphericalScan("{ahead}", kRows, kColumns));
    file.scans.back().name = "ahead";
    return file;
}

template <typename Source>
std::uint64_t readWhole(const std::wstring& path)
{
    Source source(path, L"ahead");
    EXPECT_TRUE(source.open());
    std::uint64_t delivered = 0;
    while (source.advancePoint())
        ++delivered;
    source.close();
    return delivered;
}

TEST(E57ReadAhead, ADamagedPageInALaterBatchFailsWhereReadingReachesIt)
{
    const E57::TestSupport::WrittenE57 written = E57::TestSupport::writeE57(griddedFile());
    std::vector<std::uint8_t> bytes = written.bytes;
    // A payload byte near the end of the point data, its page checksum left as it was.
    const std::uint64_t first = written.firstPacketLogicalOffsets[0];
    const std::uint64_t damaged = first + (written.xmlLogicalOffset - first) * 19 / 20;
    bytes.at(static_cast<std::size_t>(toPhysical(damaged))) ^= 0x5A;
    E57TestFolder folder;
    const std::string name = (folder.path() / "damaged.e57").string();
    E57::TestSupport::writeE57File(name, bytes);
    const std::wstring path = toWString(name);
    E57FileManager::instance().addParentFile(path);

    for (const bool structured : {true, false}) {
        SCOPED_TRACE(structured ? "structured" : "unstructured");
        std::unique_ptr<Foundation::IXVUserDataSource> source;
        if (structured)
            source = std::make_unique<E57StructuredDataSource>(path, L"ahead");
        else
            source = std::make_unique<E57UnstructuredDataSource>(path, L"ahead");
        ASSERT_TRUE(source->open());
        std::uint64_t delivered = 0;
        std::string reason;
        try {
            while (source->advancePoint())
                ++delivered;
        } catch (const E57::E57Exception& e) {
            reason = e.what();
        }
        EXPECT_NE(reason.find("checksum mismatch"), std::string::npos) << reason;
        // The whole first batch, nothing of the batch that holds the damaged page.
        EXPECT_EQ(delivered, kBatch);
        EXPECT_THROW(source->advancePoint(), E57::E57Exception) << "the failure stays";
        source->close();
    }
    // Runs taken at once: the points before the damaged batch first, then the failure.
    E57StructuredDataSource source(path, L"ahead");
    ASSERT_TRUE(source.open());
    std::vector<StructuredOctreeImportPoint> run(5000);
    std::uint64_t delivered = 0;
    EXPECT_THROW(for (std::size_t n = source.takePoints(run.data(), run.size()); n > 0;
                      n = source.takePoints(run.data(), run.size())) delivered += n,
                 E57::E57Exception);
    EXPECT_EQ(delivered, kBatch);
    source.close();
}

TEST(E57ReadAhead, APassEndedEarlyLeavesTheSourceReadableAgain)
{
    E57TestFolder folder;
    const std::wstring path = folder.write("ahead.e57", griddedFile());
    E57FileManager::instance().addParentFile(path);
    ASSERT_EQ(readWhole<E57StructuredDataSource>(path), kRecords);

    // Closed while the next batch may still be read, then opened again.
    for (const std::uint64_t taken : {std::uint64_t{0}, std::uint64_t{10}, kBatch, kBatch + 1}) {
        SCOPED_TRACE(taken);
        E57StructuredDataSource source(path, L"ahead");
        ASSERT_TRUE(source.open());
        for (std::uint64_t k = 0; k < taken; ++k)
            ASSERT_TRUE(source.advancePoint());
        source.close();
        EXPECT_FALSE(source.advancePoint()) << "nothing after close";
        ASSERT_TRUE(source.open());
        std::uint64_t delivered = 0;
        while (source.advancePoint())
            ++delivered;
        EXPECT_EQ(delivered, kRecords);
        source.close();
    }
    // Destroyed open, in the middle of a pass.
    for (const std::uint64_t taken : {std::uint64_t{0}, std::uint64_t{100}}) {
        E57UnstructuredDataSource source(path, L"ahead");
        ASSERT_TRUE(source.open());
        for (std::uint64_t k = 0; k < taken; ++k)
            ASSERT_TRUE(source.advancePoint());
    }
    EXPECT_EQ(readWhole<E57UnstructuredDataSource>(path), kRecords);
}

// A gridded scan over two batches with records left out (invalid, a range that is not a
// number), a red channel whose limits span nothing and intensities.
TestFile mixedGrid()
{
    using E57::TestSupport::TestField;
    const int rows = 200;
    const int columns = 500;
    std::vector<double> r, a, e;
    std::vector<int64_t> ri, ci, state, in, red, green, blue;
    for (int c = 0; c < columns; ++c)
        for (int k = 0; k < rows; ++k) {
            const int at = c * rows + k;
            r.push_back(at % 97 == 5 ? std::numeric_limits<double>::quiet_NaN() : 1.0 + 0.01 * (at % 300));
            a.push_back(3.0 - 6.0 * c / (columns - 1));
            e.push_back(-1.4 + 2.8 * k / (rows - 1));
            ri.push_back(k);
            ci.push_back(c);
            state.push_back(at % 89 == 3 ? 1 : 0);
            in.push_back(at % 1000);
            red.push_back(at % 256);
            green.push_back((3 * at) % 256);
            blue.push_back((7 * at) % 256);
        }
    TestFile file;
    E57::TestSupport::TestScan scan;
    scan.name = "mixed";
    scan.guid = "{mixed}";
    scan.indexBounds = std::array<int64_t, 4>{0, rows - 1, 0, columns - 1};
    scan.intensityLimits = std::array<double, 2>{0.0, 999.0};
    scan.colorLimits = std::array<double, 6>{7, 7, 0, 255, 0, 255};
    scan.fields = {
        TestField::real("sphericalRange", false, r),     TestField::real("sphericalAzimuth", false, a),
        TestField::real("sphericalElevation", false, e), TestField::integer("sphericalInvalidState", 0, 2, state),
        TestField::integer("intensity", 0, 999, in),     TestField::integer("colorRed", 0, 255, red),
        TestField::integer("colorGreen", 0, 255, green), TestField::integer("colorBlue", 0, 255, blue),
        TestField::integer("rowIndex", 0, rows - 1, ri), TestField::integer("columnIndex", 0, columns - 1, ci)};
    file.scans.push_back(std::move(scan));
    return file;
}

// A gridded scan whose azimuths fall from column to column with jitter, whose elevations reach
// past 87 degrees, whose rows run backwards in every third column, whose column numbers fall and
// wrap round (so the largest one comes in the middle of a worker's chunk), and with whole
// stretches of records left out: the grid extents then depend on the order of the points.
TestFile irregularGrid()
{
    using E57::TestSupport::TestField;
    const int rows = 150;
    const int columns = 700;
    std::vector<double> r, a, e;
    std::vector<int64_t> ri, ci, state;
    for (int c = 0; c < columns; ++c)
        for (int k = 0; k < rows; ++k) {
            const int at = c * rows + k;
            const int row = c % 3 == 0 ? rows - 1 - k : k;
            r.push_back(2.0 + 0.001 * (at % 500));
            a.push_back(3.0 - 0.0085 * c + 1e-4 * ((at * 7919) % 13 - 6));
            e.push_back(-1.56 + 3.12 * row / (rows - 1));
            ri.push_back(row);
            ci.push_back((20 - c + columns) % columns);
            const bool leftOut = (c >= 200 && c < 210) || at % 37 == 11;
            state.push_back(leftOut ? 1 : 0);
        }
    TestFile file;
    E57::TestSupport::TestScan scan;
    scan.name = "irregular";
    scan.guid = "{irregular}";
    scan.indexBounds = std::array<int64_t, 4>{0, rows - 1, 0, columns - 1};
    scan.fields = {
        TestField::real("sphericalRange", false, r),     TestField::real("sphericalAzimuth", false, a),
        TestField::real("sphericalElevation", false, e), TestField::integer("sphericalInvalidState", 0, 2, state),
        TestField::integer("rowIndex", 0, rows - 1, ri), TestField::integer("columnIndex", 0, columns - 1, ci)};
    file.scans.push_back(std::move(scan));
    return file;
}

bool sameInfo(const Foundation::XVStructuredScanInfo& x, const Foundation::XVStructuredScanInfo& y)
{
    return x.columns == y.columns && x.rows == y.rows && x.azimuthMax == y.azimuthMax && x.azimuthMin == y.azimuthMin &&
           x.elevationMax == y.elevationMax && x.elevationMin == y.elevationMin;
}

void expectRunsAsPointByPoint(const TestFile& file, const std::string& stem, const std::wstring& name,
                              std::size_t records, bool withNonFinite)
{
    E57TestFolder folder;
    const std::wstring path = folder.write(stem + ".e57", file);
    E57FileManager::instance().addParentFile(path);

    // The getters fill one record reused from point to point, as a pass does.
    std::vector<StructuredOctreeImportPoint> expected;
    E57StructuredDataSource one(path, name);
    ASSERT_TRUE(one.open());
    StructuredOctreeImportPoint point{};
    while (one.advancePoint()) {
        one.getPosition(point.position);
        one.getColor(point.color);
        one.getIntensity(point.intensity);
        one.getAzEl(point.azEl);
        expected.push_back(point);
    }
    ASSERT_GT(expected.size(), kBatch);
    ASSERT_LT(expected.size(), records) << "some records are left out";
    ASSERT_EQ(one.getSkippedInput().nonFinitePoints > 0, withNonFinite);

    // Runs that end inside, at and just past the workers' chunks of records.
    for (const std::size_t run : {std::size_t{1}, std::size_t{511}, std::size_t{512}, std::size_t{513},
                                  std::size_t{777}, std::size_t{4096}, std::size_t{200000}}) {
        SCOPED_TRACE(run);
        E57StructuredDataSource source(path, name);
        ASSERT_TRUE(source.open());
        std::vector<StructuredOctreeImportPoint> taken(run);
        std::size_t at = 0;
        for (std::size_t n = source.takePoints(taken.data(), run); n > 0; n = source.takePoints(taken.data(), run)) {
            ASSERT_LE(at + n, expected.size());
            for (std::size_t k = 0; k < n; ++k, ++at)
                ASSERT_EQ(std::memcmp(&taken[k], &expected[at], sizeof(point)), 0) << "point " << at;
            EXPECT_EQ(source.getStatusProgress(), double(at) / double(source.getPointCt()));
        }
        EXPECT_EQ(at, expected.size());
        EXPECT_EQ(source.getSkippedInput().nonFinitePoints, one.getSkippedInput().nonFinitePoints);
        EXPECT_TRUE(sameInfo(source.getRawStructuredScanInfo(), one.getRawStructuredScanInfo()));
        EXPECT_TRUE(sameInfo(source.getStructuredScanInfo(), one.getStructuredScanInfo()));
        EXPECT_EQ(source.errorCode, Foundation::IXVUserDataSource::ErrorNone);
        source.close();
    }
    one.close();
}

TEST(E57ReadAhead, RunsOfPointsAreWhatThePointByPointGettersGive)
{
    expectRunsAsPointByPoint(mixedGrid(), "mixed", L"mixed", 100000, true);
    expectRunsAsPointByPoint(irregularGrid(), "irregular", L"irregular", 105000, false);
}

} // namespace
} // namespace Velmora::Oravex::ImportExport
