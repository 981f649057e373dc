/*
 * Drives the two E57 sources, one for plain points and one for gridded scans, over fixture files
 * and files written by the tests. A file is first registered with the shared E57FileManager; a
 * source then finds its scan by path and name, is opened, advanced point by point, asked for
 * values and closed. The plain source applies the scan's pose to positions, while the structured
 * one keeps the scanner's frame and reports pose, angles and grid separately. The end of the
 * points and a failure both make advancePoint return false, so the tests also check errorCode.
 * Later tests feed in forged sizes and damaged bytes, for which an error or an exception is an
 * accepted end.
 */
#include "import/sources/e57/E57FileManager.h"
#include "import/sources/e57/E57StructuredDataSource.h"
#include "import/sources/e57/E57UnstructuredDataSource.h"

#include "import/sources/e57/E57TestFolder.h"
#include "platform/foundation/XVMath.h"
#include "NearEquality.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>

namespace Velmora::Oravex::ImportExport {
namespace {

using namespace Foundation;
using E57::TestSupport::GridValues;
using E57::TestSupport::makeGriddedSphericalScan;
using E57::TestSupport::TestField;
using E57::TestSupport::TestFile;
using E57::TestSupport::TestScan;
using TestSupport::cartesianScan;
using TestSupport::e57Fixture;
using TestSupport::E57TestFolder;

constexpr double kPi = std::numbers::pi;

double deg(double d) { return XVMath::toRadians(d); }

// Registers the file and hands the path back, so that the call can wrap the expression that makes
// the path. It does not check the outcome, which lets tests of broken or missing files use it too.
std::wstring registered(const std::wstring& path)
{
    E57FileManager::instance().addParentFile(path);
    return path;
}

// Collects the extents and the coordinate sum of the points. The limits start inverted, so the
// first point replaces both; with no points they stay inverted. The caller divides the sum by its
// own count to get the mean.
struct Box {
    XVVector3T<double> lo{1e300, 1e300, 1e300};
    XVVector3T<double> hi{-1e300, -1e300, -1e300};
    XVVector3T<double> sum{0, 0, 0};
    void add(const XVVector3T<double>& p)
    {
        lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
        hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
        sum = {sum.x + p.x, sum.y + p.y, sum.z + p.z};
    }
};

TEST(E57UnstructuredDataSource, ReadsTheFixturePointSetsWhole)
{
    struct Case {
        const char* file;
        const wchar_t* name;
        uint64_t points;
        XVVector3T<double> lo, hi, mean;
        bool colour;
    };
    // The expected figures carry six decimals, which is why the comparisons below allow 1e-6.
    const Case cases[] = {
        {"bunnyDouble.e57",
         L"bunny",
         30571,
         {-0.094689, 0.040011, -0.061873},
         {0.061009, 0.187321, 0.058799},
         {-0.027513, 0.103078, 0.008644},
         false},
        {"ColouredCubeFloat.e57",
         L"ColouredCubeFloat",
         7680,
         {-0.5, -0.5, -0.5},
         {0.5, 0.5, 0.5},
         {-0.006474, 0.002326, -0.003983},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::wstring path = registered(e57Fixture(c.file));
        E57UnstructuredDataSource source(path, c.name);
        std::wstring message;
        // The message depends on the stage: it says Initializing before open and Reading once
        // points have been fetched.
        source.getStatusMessage(message);
        EXPECT_EQ(message, std::wstring(L"Initializing \"") + c.name + L"\"");

        ASSERT_TRUE(source.open());
        EXPECT_EQ(source.errorCode, IXVUserDataSource::ErrorNone);
        EXPECT_EQ(source.getPointCt(), c.points);
        const XVScanMetaData& meta = source.getMetaData();
        EXPECT_EQ(meta.sourceKind, 134);
        EXPECT_TRUE(meta.structured);
        EXPECT_EQ(meta.scanFormat.hasColor(), c.colour);
        EXPECT_FALSE(meta.scanFormat.hasIntensity());

        Box box;
        uint64_t delivered = 0;
        bool coloured = true;
        while (source.advancePoint()) {
            XVVector3T<double> p;
            source.getPosition(p);
            box.add(p);
            // The odd start colour shows whether getColor wrote anything. A coloured scan must set
            // alpha to 255; a scan with neither colour nor intensity must leave 1, 2, 3, 4 in
            // place.
            XVVector4T<unsigned char> rgba(1, 2, 3, 4);
            source.getColor(rgba);
            coloured = coloured && (c.colour ? rgba.w == 255 : rgba == XVVector4T<unsigned char>(1, 2, 3, 4));
            ++delivered;
        }
        // Tells a normal end from a read error, since advancePoint returns false for both.
        EXPECT_EQ(source.errorCode, IXVUserDataSource::ErrorNone);
        EXPECT_EQ(delivered, c.points);
        EXPECT_TRUE(coloured);
        EXPECT_TRUE(xvtest::near3(box.lo, c.lo, 1e-6));
        EXPECT_TRUE(xvtest::near3(box.hi, c.hi, 1e-6));
        const double n = double(delivered);
        EXPECT_TRUE(xvtest::near3(c.mean, {box.sum.x / n, box.sum.y / n, box.sum.z / n}, 1e-6));
        EXPECT_DOUBLE_EQ(source.getStatusProgress(), 1.0);
        source.getStatusMessage(message);
        EXPECT_EQ(message, std::wstring(L"Reading \"") + c.name + L"\"");

        EXPECT_TRUE(source.close());
        // Closing clears the count and the progress, and the source then delivers nothing more.
        EXPECT_EQ(source.getPointCt(), 0u);
        EXPECT_EQ(source.getStatusProgress(), 0.0);
        EXPECT_FALSE(source.advancePoint());
    }
}

TEST(E57UnstructuredDataSource, BrokenAndEmptyFixturesFailCleanly)
{
    // An empty point set opens and ends at once with no error.
    const std::wstring zero = registered(e57Fixture("ZeroPoints.e57"));
    // The scan name is taken from the manager, so the test does not depend on what the fixture
    // calls its scan.
    const std::vector<std::wstring> zeroNames = E57FileManager::instance().getSubFiles(zero);
    ASSERT_EQ(zeroNames.size(), 1u);
    E57UnstructuredDataSource empty(zero, zeroNames[0]);
    ASSERT_TRUE(empty.open());
    EXPECT_EQ(empty.getPointCt(), 0u);
    EXPECT_FALSE(empty.advancePoint());
    EXPECT_EQ(empty.errorCode, IXVUserDataSource::ErrorNone);
    EXPECT_TRUE(empty.close());

    // A damaged binary section is reported by an exception from the reader, not a crash.
    const std::wstring invalid = registered(e57Fixture("InvalidCVHeader.e57"));
    E57UnstructuredDataSource damaged(invalid, L"InvalidCVHeader");
    // The exception may come from open or from a later advancePoint. If open merely returned
    // false, nothing would be thrown and the test would fail.
    EXPECT_THROW(
        {
            if (damaged.open())
                while (damaged.advancePoint()) {
                }
        },
        std::exception);
    // The source must still close in good order after an exception has passed through it.
    EXPECT_TRUE(damaged.close());

    // Files without a registered scan of that name fail to open.
    struct Case {
        const char* file;
        const wchar_t* name;
    };
    // Three files provide no scan of the given name at all. The fourth is a readable file asked
    // for a name it lacks. The last asks a missing file for bunny, a name the file registered just
    // before does have, so names must be looked up per file.
    const Case unopenable[] = {
        {"bad-crc.e57", L"bad-crc"},
        {"empty.e57", L"empty"},
        {"test filename äöü.e57", L"test filename äöü"},
        {"bunnyDouble.e57", L"no such scan"},
        {"missing.e57", L"bunny"},
    };
    for (const Case& c : unopenable) {
        SCOPED_TRACE(c.file);
        const std::wstring path = registered(e57Fixture(c.file));
        E57UnstructuredDataSource u(path, c.name);
        EXPECT_FALSE(u.open());
        EXPECT_EQ(u.errorCode, IXVUserDataSource::ErrorInternal);
        // After a failed open the source stays usable as an object and simply has no points.
        EXPECT_FALSE(u.advancePoint());
        E57StructuredDataSource s(path, c.name);
        EXPECT_FALSE(s.open());
        EXPECT_EQ(s.errorCode, IXVUserDataSource::ErrorInternal);
    }
}

TEST(E57StructuredDataSource, GriddedSphericalScanGivesItsGridAndAngles)
{
    constexpr int64_t rows = 12, cols = 36;
    E57TestFolder folder;
    TestFile file;
    file.scans.push_back(makeGriddedSphericalScan("{grid}", rows, cols));
    file.scans.back().name = "grid";
    // The pose is a quaternion with its real part first, here the identity, followed by the
    // translation 5, 6, 7.
    file.scans.back().pose = std::array<double, 7>{1, 0, 0, 0, 5, 6, 7};
    const std::wstring path = registered(folder.write("grid.e57", file));
    ASSERT_TRUE(E57FileManager::instance().isStructured(path, L"grid"));

    E57StructuredDataSource source(path, L"grid");
    ASSERT_TRUE(source.open());
    // 12 rows by 36 columns give 432 records.
    EXPECT_EQ(source.getPointCt(), uint64_t(rows * cols));
    EXPECT_EQ(source.getRawStructuredScanInfo().rows, rows);
    EXPECT_EQ(source.getRawStructuredScanInfo().columns, cols);
    EXPECT_TRUE(source.getMetaData().scanFormat.hasColor());
    EXPECT_TRUE(source.getMetaData().scanFormat.hasIntensity());

    int64_t k = 0;
    int mismatches = 0;
    while (source.advancePoint()) {
        // Records run column by column: with 12 rows, k = 13 is row 1 of column 1.
        const int64_t c = k / rows, r = k % rows;
        const double range = GridValues::range(r, c);
        const double az = GridValues::azimuth(c, cols);
        // The expected elevation goes through float so that it carries the same rounding as the
        // delivered one; the tight 1e-9 limit on the position would fail otherwise.
        const double el = double(float(GridValues::elevation(r, rows)));
        XVVector3T<double> p;
        source.getPosition(p); // the scanner's own frame: the pose is not applied
        const XVVector3T<double> d = XVMath::azElToCartesian(az, el);
        XVVector2T<float> azEl;
        source.getAzEl(azEl);
        float intensity = -1.0f;
        source.getIntensity(intensity);
        XVVector4T<unsigned char> rgba;
        source.getColor(rgba);
        // Positions allow a tiny error, but angles and colour must match exactly. Intensity is
        // scaled by its maximum of 2047, so 2047 would give 1.
        const bool ok =
            std::abs(p.x - range * d.x) < 1e-9 && std::abs(p.y - range * d.y) < 1e-9 &&
            std::abs(p.z - range * d.z) < 1e-9 && azEl.x == float(az) && azEl.y == float(el) &&
            std::abs(intensity - float(GridValues::intensity(r, c)) / 2047.0f) < 1e-6f &&
            rgba == XVVector4T<unsigned char>(uint8_t(GridValues::red(r, c)), uint8_t(GridValues::green(r, c)),
                                              uint8_t(GridValues::blue(r, c)), 255);
        // Counted rather than checked one by one, so a systematic error gives a single failure and
        // not 432.
        mismatches += ok ? 0 : 1;
        ++k;
    }
    EXPECT_EQ(mismatches, 0);
    EXPECT_EQ(k, rows * cols);
    EXPECT_EQ(source.errorCode, IXVUserDataSource::ErrorNone);

    const XVStructuredScanInfo& info = source.getStructuredScanInfo();
    EXPECT_EQ(info.rows, rows);
    EXPECT_EQ(info.columns, cols);
    // The extents are those of the delivered points, widened by 1e-6 radian on each side. They are
    // read after the loop, when all points have passed.
    EXPECT_NEAR(info.azimuthMax, GridValues::azimuth(cols - 1, cols) + 1e-6, 1e-12);
    EXPECT_NEAR(info.azimuthMin, GridValues::azimuth(0, cols) - 1e-6, 1e-12);
    EXPECT_NEAR(info.elevationMax, double(float(GridValues::elevation(rows - 1, rows))) + 1e-6, 1e-12);
    EXPECT_NEAR(info.elevationMin, double(float(GridValues::elevation(0, rows))) - 1e-6, 1e-12);
    // The translation is reported in the metadata, unchanged, while the positions above did not
    // include it.
    EXPECT_TRUE(xvtest::near3(source.getMetaData().translation, {5, 6, 7}, 0.0));
    source.close();
}

TEST(E57DataSources, PosesPlaceEachScanOfATwoScanFile)
{
    E57TestFolder folder;
    TestFile file;
    file.scans.push_back(cartesianScan("{a}", {1.0, 0.0}, {0.0, 2.0}, {0.0, 0.0}));
    file.scans.back().name = "A";
    file.scans.back().pose = std::array<double, 7>{1, 0, 0, 0, 10, 20, 30};
    // A turn by 90 degrees needs the cosine and the sine of 45 degrees, and both are the square
    // root of 0.5.
    const double h = std::sqrt(0.5); // 90 degrees about z
    file.scans.push_back(cartesianScan("{b}", {1.0, 0.0}, {0.0, 2.0}, {0.0, 0.0}));
    file.scans.back().name = "B";
    file.scans.back().pose = std::array<double, 7>{h, 0, 0, h, 1, 0, 0};
    const std::wstring path = registered(folder.write("two.e57", file));
    ASSERT_EQ(E57FileManager::instance().getSubFiles(path), (std::vector<std::wstring>{L"A", L"B"}));

    struct Case {
        const wchar_t* name;
        std::vector<XVVector3T<double>> expected;
    };
    // Both scans store (1, 0, 0) and (0, 2, 0). A only shifts them by (10, 20, 30). B turns them
    // first, to (0, 1, 0) and (-2, 0, 0), and then adds (1, 0, 0), which gives (1, 1, 0) and (-1,
    // 0, 0). Shifting before turning would give other points.
    const Case cases[] = {
        {L"A", {{11, 20, 30}, {10, 22, 30}}},
        {L"B", {{1, 1, 0}, {-1, 0, 0}}},
    };
    for (const Case& c : cases) {
        E57UnstructuredDataSource source(path, c.name);
        ASSERT_TRUE(source.open());
        for (const auto& e : c.expected) {
            ASSERT_TRUE(source.advancePoint());
            XVVector3T<double> p;
            source.getPosition(p);
            EXPECT_TRUE(xvtest::near3(p, e, 1e-12));
        }
        EXPECT_FALSE(source.advancePoint());
    }

    // The structured source keeps the scanner's frame and reports the pose instead.
    E57StructuredDataSource b(path, L"B");
    ASSERT_TRUE(b.open());
    ASSERT_TRUE(b.advancePoint());
    XVVector3T<double> p;
    b.getPosition(p);
    EXPECT_TRUE(xvtest::near3(p, {1, 0, 0}, 0.0));
    const XVRotationMatrix& r = b.getMetaData().rotation.getAsMatrix();
    // The reported rotation takes the x axis to the y axis, so a caller can place the points with
    // it.
    EXPECT_TRUE(xvtest::near3(r * XVVector3T<double>(1, 0, 0), {0, 1, 0}, 1e-12));
    EXPECT_TRUE(xvtest::near3(b.getMetaData().translation, {1, 0, 0}, 0.0));
}

TEST(E57StructuredDataSource, AnglesPastThePoleAreFoldedKeepingTheirDirection)
{
    struct Case {
        double range, azimuthDeg, elevationDeg;
        double foldedAzimuthDeg, foldedElevationDeg;
    };
    // An elevation of 100 degrees is 10 past the pole: it becomes 80, and the azimuth turns by
    // 180, from 10 to 190, written as -170. Whole turns are removed first, so 460 acts like 100
    // and 300 like -60. 300 is not past a pole once reduced, so its azimuth stays. 350 with a
    // normal elevation only wraps to -10.
    const Case cases[] = {
        {2.0, 10.0, 100.0, -170.0, 80.0}, {1.0, 0.0, 300.0, 0.0, -60.0},     {1.5, 20.0, 200.0, -160.0, -20.0},
        {3.0, 350.0, 10.0, -10.0, 10.0},  {1.0, -30.0, -45.0, -30.0, -45.0}, {1.0, 40.0, -100.0, -140.0, -80.0},
        {2.5, 170.0, 460.0, -10.0, 80.0},
    };
    std::vector<double> r, a, e;
    for (const Case& c : cases) {
        r.push_back(c.range);
        a.push_back(deg(c.azimuthDeg));
        e.push_back(deg(c.elevationDeg));
    }
    TestScan scan;
    scan.name = "fold";
    scan.fields = {TestField::real("sphericalRange", false, r), TestField::real("sphericalAzimuth", false, a),
                   TestField::real("sphericalElevation", false, e)};
    E57TestFolder folder;
    const std::wstring path = registered(folder.write("fold.e57", TestFile{"{f}", "", {scan}, std::nullopt}));
    E57StructuredDataSource source(path, L"fold");
    ASSERT_TRUE(source.open());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.elevationDeg);
        ASSERT_TRUE(source.advancePoint());
        XVVector3T<double> p;
        source.getPosition(p); // from the angles as stored
        // Sine and cosine accept angles of any size, so the stored angles give the right place
        // without folding.
        const XVVector3T<double> d = XVMath::azElToCartesian(deg(c.azimuthDeg), deg(c.elevationDeg));
        EXPECT_TRUE(xvtest::near3(p, {c.range * d.x, c.range * d.y, c.range * d.z}, 1e-12));
        XVVector2T<float> azEl;
        source.getAzEl(azEl);
        EXPECT_NEAR(azEl.x, deg(c.foldedAzimuthDeg), 1e-6);
        EXPECT_NEAR(azEl.y, deg(c.foldedElevationDeg), 1e-6);
        // The folded angles point where the position lies.
        const XVVector2T<double> direction = XVMath::cartesianToAzEl(p);
        // The two azimuths can be compared directly because no case lies at plus or minus 180
        // degrees, where equal directions may differ in sign.
        EXPECT_NEAR(azEl.x, direction.x, 1e-6);
        EXPECT_NEAR(azEl.y, direction.y, 1e-6);
    }
    EXPECT_FALSE(source.advancePoint());
}

TEST(E57DataSources, InvalidRecordsAreSkippedUpToTheLastBlock)
{
    // 1,030 records without rows: two blocks of 1,024 and 6; the last three are invalid.
    std::vector<double> xs, zeros;
    std::vector<int64_t> states;
    for (int i = 0; i < 1030; ++i) {
        xs.push_back(i);
        zeros.push_back(0.0);
        // Records 1 and 5 have state 1 and the last three have state 2; either value means that
        // there is no position to deliver. That makes five skipped records of 1,030.
        states.push_back(i == 1 || i == 5 ? 1 : (i >= 1027 ? 2 : 0));
    }
    TestScan scan = cartesianScan("{inv}", xs, zeros, zeros);
    scan.name = "inv";
    scan.fields.push_back(TestField::integer("cartesianInvalidState", 0, 2, states));
    E57TestFolder folder;
    const std::wstring path = registered(folder.write("inv.e57", TestFile{"{f}", "", {scan}, std::nullopt}));
    E57UnstructuredDataSource source(path, L"inv");
    ASSERT_TRUE(source.open());
    std::vector<double> seen;
    while (source.advancePoint()) {
        XVVector3T<double> p;
        source.getPosition(p);
        seen.push_back(p.x);
    }
    // The search for a valid record after 1026 runs off the end of the data, which must count as a
    // normal end.
    EXPECT_EQ(source.errorCode, IXVUserDataSource::ErrorNone);
    ASSERT_EQ(seen.size(), 1025u);
    EXPECT_EQ(seen[0], 0.0);
    // With 1 and 5 left out, the sequence starts 0, 2, 3, 4, 6, so index 4 holds 6. Each x equals
    // its record number, which makes any shift visible.
    EXPECT_EQ(seen[1], 2.0);
    EXPECT_EQ(seen[4], 6.0);
    EXPECT_EQ(seen.back(), 1026.0);
}

TEST(E57StructuredDataSource, GridKeepsCellsWithoutAPositionButWithAngles)
{
    // Three cells: the first has a position and angles, the second only angles and the third
    // neither. The 9.0 coordinates belong to records marked invalid and must not appear in the
    // result.
    TestScan scan = cartesianScan("{g}", {1.0, 9.0, 9.0}, {0.0, 9.0, 9.0}, {0.0, 9.0, 9.0});
    scan.name = "cells";
    scan.indexBounds = std::array<int64_t, 4>{0, 10, 0, 10};
    scan.fields.push_back(TestField::integer("cartesianInvalidState", 0, 2, {0, 1, 1}));
    scan.fields.push_back(TestField::real("sphericalRange", false, {1.0, 0.0, 0.0}));
    scan.fields.push_back(TestField::real("sphericalAzimuth", false, {0.0, 0.5, 0.7}));
    scan.fields.push_back(TestField::real("sphericalElevation", false, {0.0, 0.25, 0.3}));
    scan.fields.push_back(TestField::integer("sphericalInvalidState", 0, 2, {0, 0, 2}));
    scan.fields.push_back(TestField::integer("rowIndex", 0, 10, {3, 4, 5}));
    scan.fields.push_back(TestField::integer("columnIndex", 0, 10, {6, 7, 8}));
    E57TestFolder folder;
    const std::wstring path = registered(folder.write("cells.e57", TestFile{"{f}", "", {scan}, std::nullopt}));
    ASSERT_TRUE(E57FileManager::instance().isStructured(path, L"cells"));

    E57StructuredDataSource source(path, L"cells");
    ASSERT_TRUE(source.open());
    ASSERT_TRUE(source.advancePoint());
    XVVector2T<float> azEl;
    source.getAzEl(azEl);
    EXPECT_EQ(azEl.x, 0.0f); // from the position
    ASSERT_TRUE(source.advancePoint());
    // Starts away from zero, so the check proves that the missing position is written as the
    // origin.
    XVVector3T<double> p(5, 5, 5);
    source.getPosition(p);
    EXPECT_TRUE(xvtest::near3(p, {0, 0, 0}, 0.0));
    source.getAzEl(azEl);
    EXPECT_FLOAT_EQ(azEl.x, 0.5f);
    EXPECT_FLOAT_EQ(azEl.y, 0.25f);
    EXPECT_FALSE(source.advancePoint()); // neither a position nor angles
    const XVStructuredScanInfo& info = source.getRawStructuredScanInfo();
    // The index bounds include both ends, so 0 to 10 makes 11 rows, although only three cells have
    // records.
    EXPECT_EQ(info.rows, 11);
    EXPECT_EQ(info.columns, 11);
}

TEST(E57StructuredDataSource, AzimuthExtentsIgnoreThePolesAndFullCirclesKeepTheColumns)
{
    E57TestFolder folder;
    {
        TestScan scan;
        scan.name = "poles";
        // Near a pole the azimuth says little about the covered width. The points at 88 and -87
        // degrees therefore must not widen the azimuth range to 2.0 and -2.0, while the one at
        // 86.9 still counts and sets the maximum of 0.2. All four count for the elevation.
        scan.fields = {TestField::real("sphericalRange", false, {1.0, 1.0, 1.0, 1.0}),
                       TestField::real("sphericalAzimuth", false, {0.1, 2.0, -2.0, 0.2}),
                       TestField::real("sphericalElevation", false, {0.0, deg(88.0), deg(-87.0), deg(86.9)})};
        const std::wstring path = registered(folder.write("poles.e57", TestFile{"{f}", "", {scan}, std::nullopt}));
        E57StructuredDataSource source(path, L"poles");
        ASSERT_TRUE(source.open());
        // Reads to the end without using the points, since the extents are taken from what has
        // been delivered.
        while (source.advancePoint()) {
        }
        const XVStructuredScanInfo& raw = source.getRawStructuredScanInfo();
        EXPECT_NEAR(raw.azimuthMax, 0.2 + 1e-6, 1e-12);
        EXPECT_NEAR(raw.azimuthMin, 0.1 - 1e-6, 1e-12);
        EXPECT_NEAR(raw.elevationMax, deg(88.0) + 1e-6, 1e-12);
        EXPECT_NEAR(raw.elevationMin, deg(-87.0) - 1e-6, 1e-12);
    }
    {
        // 40 columns around the whole circle, 11 rows; the index bounds claim 50 columns.
        constexpr int rows = 11, cols = 40;
        std::vector<double> r, a, e;
        std::vector<int64_t> ri, ci;
        for (int c = 0; c < cols; ++c)
            for (int k = 0; k < rows; ++k) {
                r.push_back(1.0);
                // The first column lies at -pi and the last just short of pi. Widening by 1e-6
                // would carry both ends outside the circle.
                a.push_back(c == cols - 1 ? kPi - 1e-7 : -kPi + 2.0 * kPi * c / (cols - 1));
                e.push_back(-0.5 + 0.1 * k);
                ri.push_back(k);
                ci.push_back(c);
            }
        TestScan scan;
        scan.name = "circle";
        // Columns 0 to 49 are claimed although the records use only 0 to 39.
        scan.indexBounds = std::array<int64_t, 4>{0, rows - 1, 0, 49};
        scan.fields = {TestField::real("sphericalRange", false, r), TestField::real("sphericalAzimuth", false, a),
                       TestField::real("sphericalElevation", false, e), TestField::integer("rowIndex", 0, rows - 1, ri),
                       TestField::integer("columnIndex", 0, 49, ci)};
        const std::wstring path = registered(folder.write("circle.e57", TestFile{"{f}", "", {scan}, std::nullopt}));
        E57StructuredDataSource source(path, L"circle");
        ASSERT_TRUE(source.open());
        int n = 0;
        while (source.advancePoint())
            ++n;
        EXPECT_EQ(n, rows * cols);
        const XVStructuredScanInfo& info = source.getStructuredScanInfo();
        // On a full circle the claimed column count stays, so this is 50 and not 40.
        EXPECT_EQ(info.columns, 50);
        EXPECT_EQ(info.rows, rows);
        // The widened limits are cut back to exactly pi and -pi.
        EXPECT_DOUBLE_EQ(info.azimuthMax, kPi);
        EXPECT_DOUBLE_EQ(info.azimuthMin, -kPi);
    }
}

TEST(E57DataSources, ColourAndIntensityAreScaledByTheHeaderLimits)
{
    struct Case {
        const char* name;
        std::array<double, 2> intensityLimits;
        std::array<double, 6> colourLimits;
        bool withColour;
        double intensity;
        int64_t red, green, blue;
        float expectedIntensity;
        XVVector4T<unsigned char> expectedColour; // from (9, 9, 9, 9)
    };
    // Traced values: in half, 500 of 1000 is 0.5. In flatRed, green is 255 * 255 / 510 = 127.5,
    // cut to 127, and red keeps the 9 it had before. In over, blue 0 lies below its minimum of 10
    // and gives 0. In grey, (200 - 100) / 200 is 0.5, so each channel becomes 127.
    const Case cases[] = {
        {"half", {0, 1000}, {0, 255, 0, 255, 0, 255}, true, 500.0, 128, 0, 255, 0.5f, {128, 0, 255, 255}},
        // Values past the colour limits are pinned, never wrapped.
        {"over", {0, 1000}, {0, 255, 0, 255, 10, 255}, true, 1000.0, 300, 511, 0, 1.0f, {255, 255, 0, 255}},
        // A channel whose limits span nothing is left as it was.
        {"flatRed", {0, 1000}, {7, 7, 0, 510, 0, 255}, true, 0.0, 7, 255, 51, 0.0f, {9, 127, 51, 255}},
        // Without colour the intensity gives a grey.
        {"grey", {100, 300}, {0, 0, 0, 0, 0, 0}, false, 200.0, 0, 0, 0, 0.5f, {127, 127, 127, 255}},
        // Intensity limits that span nothing: a fixed value, no division by zero.
        {"flatIntensity", {5, 5}, {0, 0, 0, 0, 0, 0}, false, 5.0, 0, 0, 0, 0.0f, {0, 0, 0, 255}},
    };
    E57TestFolder folder;
    TestFile file;
    // Each case becomes a scan of its own in one shared file, so limits taken from a neighbouring
    // scan would show up.
    for (const Case& c : cases) {
        TestScan s = cartesianScan(std::string("{") + c.name + "}", {1.0}, {2.0}, {3.0});
        s.name = c.name;
        s.intensityLimits = c.intensityLimits;
        s.fields.push_back(TestField::real("intensity", false, {c.intensity}));
        if (c.withColour) {
            s.colorLimits = c.colourLimits;
            s.fields.push_back(TestField::integer("colorRed", 0, 511, {c.red}));
            s.fields.push_back(TestField::integer("colorGreen", 0, 511, {c.green}));
            s.fields.push_back(TestField::integer("colorBlue", 0, 511, {c.blue}));
        }
        file.scans.push_back(s);
    }
    const std::wstring path = registered(folder.write("colours.e57", file));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::wstring name(c.name, c.name + std::strlen(c.name));
        E57UnstructuredDataSource source(path, name);
        ASSERT_TRUE(source.open());
        ASSERT_TRUE(source.advancePoint());
        float intensity = -1.0f;
        source.getIntensity(intensity);
        EXPECT_FLOAT_EQ(intensity, c.expectedIntensity);
        // The nines make a channel that is left alone distinguishable from one set to 0 or 255.
        XVVector4T<unsigned char> rgba(9, 9, 9, 9);
        source.getColor(rgba);
        EXPECT_EQ(rgba, c.expectedColour);
    }
}

TEST(E57DataSources, ColourAndIntensityFollowEachRecordAcrossBlocksAndSkippedRecords)
{
    // 3,000 records, blocks of 1,024 worked out on the workers; every seventh is invalid. Each
    // delivered point must carry its own record's colour and intensity, not a neighbour's.
    constexpr int kRecords = 3000;
    std::vector<double> xs, zeros, intensities;
    std::vector<int64_t> states, reds, greens, blues;
    for (int i = 0; i < kRecords; ++i) {
        // The x coordinate is the record number, so a delivered point tells which record it came
        // from.
        xs.push_back(i);
        zeros.push_back(0.0);
        intensities.push_back(i);
        // Invalid records are 3, 10, 17 and so on. 1,024 is not a multiple of seven, so the gaps
        // fall at different places in each block.
        states.push_back(i % 7 == 3 ? 1 : 0);
        reds.push_back(i % 256);
        // The odd factors give neighbouring records different bytes in every channel, so a colour
        // shifted by one record is noticed.
        greens.push_back((i * 7) % 256);
        blues.push_back((i * 13) % 256);
    }
    const auto scanWith = [&](const std::string& name, bool withColour) {
        TestScan s = cartesianScan("{" + name + "}", xs, zeros, zeros);
        s.name = name;
        // The limits match the values 0 to 2999, so each record has its own intensity.
        // Neighbouring records often share a grey, and the intensity is what tells them apart
        // there.
        s.intensityLimits = {0.0, double(kRecords - 1)};
        s.fields.push_back(TestField::integer("cartesianInvalidState", 0, 2, states));
        s.fields.push_back(TestField::real("intensity", false, intensities));
        if (withColour) {
            s.colorLimits = {0, 255, 0, 255, 0, 255};
            s.fields.push_back(TestField::integer("colorRed", 0, 255, reds));
            s.fields.push_back(TestField::integer("colorGreen", 0, 255, greens));
            s.fields.push_back(TestField::integer("colorBlue", 0, 255, blues));
        }
        return s;
    };
    E57TestFolder folder;
    const std::wstring path = registered(folder.write(
        "shades.e57", TestFile{"{f}", "", {scanWith("rgb", true), scanWith("grey", false)}, std::nullopt}));
    for (const bool withColour : {true, false}) {
        SCOPED_TRACE(withColour ? "colour" : "grey");
        E57UnstructuredDataSource source(path, withColour ? L"rgb" : L"grey");
        ASSERT_TRUE(source.open());
        int delivered = 0, mismatches = 0;
        while (source.advancePoint()) {
            XVVector3T<double> p;
            source.getPosition(p);
            const int i = static_cast<int>(p.x);
            float intensity = -1.0f;
            source.getIntensity(intensity);
            XVVector4T<unsigned char> rgba(9, 9, 9, 9);
            source.getColor(rgba);
            // Divided in double and then narrowed, because the comparison below is exact and
            // another order could round differently.
            const float expectedIntensity = static_cast<float>(double(i) / double(kRecords - 1));
            // The grey is intensity * 255 / range, truncated.
            const auto grey = static_cast<unsigned char>(double(i) * 255.0 / double(kRecords - 1));
            const XVVector4T<unsigned char> expected =
                withColour ? XVVector4T<unsigned char>(static_cast<unsigned char>(reds[i]),
                                                       static_cast<unsigned char>(greens[i]),
                                                       static_cast<unsigned char>(blues[i]), 255)
                           : XVVector4T<unsigned char>(grey, grey, grey, 255);
            // A delivered record that should have been skipped counts as a mismatch, even when its
            // values agree.
            if (i % 7 == 3 || intensity != expectedIntensity || !(rgba == expected))
                ++mismatches;
            ++delivered;
        }
        EXPECT_EQ(source.errorCode, IXVUserDataSource::ErrorNone);
        // The number of skipped records is 3003 / 7 = 429, the last being 2999, which leaves 2571.
        EXPECT_EQ(delivered, kRecords - (kRecords + 3) / 7);
        EXPECT_EQ(mismatches, 0);
    }
}

TEST(E57DataSources, ShadesOfWholeAndOtherValuesAreTheScaledValuesBitForBit)
{
    // Whole values below and above the sizes the source looks up, fractions, -0, negative and
    // huge values: colour bytes and intensities are (v - minimum) * 255 / range and
    // (v - minimum) / range exactly, as the record's own arithmetic gives them.
    const std::vector<double> intensities = {-0.0, 0.0, 1.0, 255.0, 255.5, 256.0, 4095.0, 65535.0, 65536.0, 1e9, -3.0};
    const std::vector<int64_t> channel = {0, 1, 255, 256, 999, 1000, 1001, 4096, 65535, 7, 300};
    const size_t n = intensities.size();
    // Negated on purpose: !(s > 0.0) also catches a value that is not a number. Both ends are
    // handled before the cast, since converting a double outside the byte range is undefined. For
    // example 999 of 1000 gives 254.7 and becomes 254, while 1001 gives 255.
    const auto byteOf = [](double v, double minimum, double range) {
        const double s = (v - minimum) * 255.0 / range;
        return static_cast<unsigned char>(!(s > 0.0) ? 0 : s >= 255.0 ? 255 : static_cast<unsigned char>(s));
    };
    const auto scanWith = [&](const std::string& name, bool withColour) {
        TestScan s = cartesianScan("{" + name + "}", std::vector<double>(n, 1.0), std::vector<double>(n, 2.0),
                                   std::vector<double>(n, 3.0));
        s.name = name;
        // Some values lie outside these limits. The intensity is not cut to 0 to 1, so 1e9 stays
        // large and -3 stays negative; only the grey made from it is held within a byte.
        s.intensityLimits = {0.0, 4095.0};
        s.fields.push_back(TestField::real("intensity", false, intensities));
        if (withColour) {
            // Green has a minimum of 3 and so a range of 497: the values 0 and 1 give 0, and 300
            // gives 297 * 255 / 497, cut to 152. Each channel has other limits, so mixing them up
            // would show.
            s.colorLimits = {0, 1000, 3, 500, 0, 65535};
            s.fields.push_back(TestField::integer("colorRed", 0, 65535, channel));
            s.fields.push_back(TestField::integer("colorGreen", 0, 65535, channel));
            s.fields.push_back(TestField::integer("colorBlue", 0, 65535, channel));
        }
        return s;
    };
    E57TestFolder folder;
    const std::wstring path = registered(folder.write(
        "wholes.e57", TestFile{"{f}", "", {scanWith("rgb", true), scanWith("grey", false)}, std::nullopt}));
    for (const bool withColour : {true, false}) {
        SCOPED_TRACE(withColour ? "colour" : "grey");
        E57UnstructuredDataSource source(path, withColour ? L"rgb" : L"grey");
        ASSERT_TRUE(source.open());
        for (size_t i = 0; i < n; ++i) {
            SCOPED_TRACE(i);
            ASSERT_TRUE(source.advancePoint());
            float intensity = 7.0f;
            source.getIntensity(intensity);
            const float expected = static_cast<float>((intensities[i] - 0.0) / 4095.0);
            // Compares the bits, because == treats -0 and 0 as equal, and the first value must
            // keep its negative sign.
            EXPECT_EQ(std::memcmp(&intensity, &expected, sizeof(float)), 0) << intensity << " " << expected;
            XVVector4T<unsigned char> rgba(9, 9, 9, 9);
            source.getColor(rgba);
            const double c = static_cast<double>(channel[i]);
            const unsigned char grey = byteOf(intensities[i], 0.0, 4095.0);
            EXPECT_EQ(rgba, withColour ? XVVector4T<unsigned char>(byteOf(c, 0, 1000), byteOf(c, 3, 497),
                                                                   byteOf(c, 0, 65535), 255)
                                       : XVVector4T<unsigned char>(grey, grey, grey, 255));
        }
        EXPECT_FALSE(source.advancePoint());
    }
}

TEST(E57DataSources, SizesThatTheFileCannotHoldAreRefused)
{
    E57TestFolder folder;
    TestScan claims = cartesianScan("{c}", {1.0, 2.0}, {1.0, 2.0}, {1.0, 2.0});
    claims.name = "claims";
    // The header claims about a million million records while the file holds two. Opening must
    // refuse this before the count is used for anything.
    claims.recordCountOverride = uint64_t(1) << 40;
    // Row index bounds far beyond the records must not size the buffers.
    TestScan rows = cartesianScan("{r}", {1.0, 2.0, 3.0}, {0.0, 0.0, 0.0}, {0.0, 0.0, 0.0});
    rows.name = "rows";
    // Unlike the record count, an oversized row range does not stop the file from opening; its
    // three records are still delivered.
    rows.indexBounds = std::array<int64_t, 4>{0, int64_t(1) << 40, 0, 0};
    TestFile file;
    file.scans = {claims, rows};
    const std::wstring path = registered(folder.write("forged.e57", file));

    E57UnstructuredDataSource refused(path, L"claims");
    EXPECT_FALSE(refused.open());
    EXPECT_EQ(refused.errorCode, IXVUserDataSource::ErrorInternal);
    E57StructuredDataSource refusedToo(path, L"claims");
    EXPECT_FALSE(refusedToo.open());

    E57UnstructuredDataSource source(path, L"rows");
    ASSERT_TRUE(source.open());
    int n = 0;
    while (source.advancePoint())
        ++n;
    EXPECT_EQ(n, 3);
}

TEST(E57DataSources, AMovedSourceCarriesItsStateAndLeavesAnEmptyOne)
{
    const std::wstring path = registered(e57Fixture("bunnyDouble.e57"));
    E57UnstructuredDataSource first(path, L"bunny");
    ASSERT_TRUE(first.open());
    ASSERT_TRUE(first.advancePoint());
    // Moved in the middle of reading: the new source carries on with the second point and still
    // reports the full count.
    E57UnstructuredDataSource second(std::move(first));
    EXPECT_TRUE(second.advancePoint());
    EXPECT_EQ(second.getPointCt(), 30571u);

    XVVector3T<double> p(7, 7, 7);
    first.getPosition(p); // NOLINT(bugprone-use-after-move): the empty state is the contract
    // The untouched sevens show that an emptied source writes no position.
    EXPECT_TRUE(xvtest::near3(p, {7, 7, 7}, 0.0));
    EXPECT_EQ(first.getPointCt(), 0u);
    // The emptied source has nothing to open any more, and reading and closing it do no harm.
    EXPECT_FALSE(first.open());
    EXPECT_FALSE(first.advancePoint());
    EXPECT_TRUE(first.close());

    E57StructuredDataSource s1(path, L"bunny");
    // Moved before it was opened, the new source takes over what it needs to open the scan, and
    // the old one reports a grid without columns.
    E57StructuredDataSource s2(std::move(s1));
    EXPECT_FALSE(s1.open());
    EXPECT_EQ(s1.getStructuredScanInfo().columns, 0);
    EXPECT_TRUE(s2.open());
}

} // namespace
} // namespace Velmora::Oravex::ImportExport

namespace Velmora::Oravex::ImportExport {
namespace {

// Reads every registered scan of the file through both sources; reader errors arrive as
// exceptions. Returns the points delivered before the end or the error.
uint64_t readAllScans(const std::wstring& path)
{
    uint64_t delivered = 0;
    // Registration stands outside the try blocks, so an exception from it would fail the calling
    // test.
    E57FileManager::instance().addParentFile(path);
    for (const std::wstring& name : E57FileManager::instance().getSubFiles(path)) {
        // Each source has its own try block, so an error in one scan or one source does not stop
        // the rest. The counter lives outside, so points delivered before an exception still
        // count. After an exception close is skipped and the destructor has to clean up.
        try {
            E57UnstructuredDataSource u(path, name);
            if (u.open())
                while (u.advancePoint())
                    ++delivered;
            u.close();
        } catch (const std::exception&) {
        }
        try {
            E57StructuredDataSource s(path, name);
            if (s.open())
                while (s.advancePoint())
                    ++delivered;
            (void)s.getStructuredScanInfo();
            s.close();
        } catch (const std::exception&) {
        }
    }
    return delivered;
}

TEST(E57DataSources, DamagedFilesEndInAnErrorNeverACrash)
{
    using namespace E57::TestSupport;
    TestFile file;
    file.scans.push_back(makeGriddedSphericalScan("{grid}", 12, 20));
    file.scans.back().name = "grid";
    file.scans.back().packets.bytesPerStream = 64;
    const WrittenE57 good = writeE57(file);
    E57TestFolder folder;
    const std::wstring intact = folder.write("intact.e57", file);
    // Both sources deliver all 240 points, 480 together. This intact count is the upper limit for
    // the damaged files below.
    EXPECT_EQ(readAllScans(intact), 2u * 12 * 20);

    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases;
    cases.push_back({"truncated to half", {good.bytes.begin(), good.bytes.begin() + long(good.bytes.size() / 2)}});
    // 1,024 bytes are one E57 page, so the header is still there but what it refers to is gone.
    cases.push_back({"first page only", {good.bytes.begin(), good.bytes.begin() + 1024}});
    cases.push_back({"all zero", std::vector<uint8_t>(good.bytes.size(), 0)});
    // Each patched variant starts from a new copy of the intact bytes, so it carries one kind of
    // damage only.
    std::vector<uint8_t> packet = good.bytes;
    patchLogical(packet, good.firstPacketLogicalOffsets[0] + 2, {0xFF, 0xFF}); // packet length
    cases.push_back({"packet length", packet});
    std::vector<uint8_t> streams = good.bytes;
    // The two bytes are in little-endian order and claim 64 streams.
    patchLogical(streams, good.firstPacketLogicalOffsets[0] + 4, {0x40, 0x00}); // stream count
    cases.push_back({"stream count", streams});
    std::vector<uint8_t> values = good.bytes;
    // Overwrites every third byte in a stretch of 60, 20 bytes in all, behind the start of the
    // first packet.
    for (uint64_t at = good.firstPacketLogicalOffsets[0] + 30; at < good.firstPacketLogicalOffsets[0] + 90; at += 3)
        patchLogical(values, at, {0xA5});
    cases.push_back({"scrambled values", values});
    std::vector<uint8_t> section = good.bytes;
    patchLogicalU64(section, good.sectionLogicalOffsets[0] + 8, uint64_t(1) << 60); // section length
    cases.push_back({"section length", section});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = std::string(c.what) + ".e57";
        writeE57File((folder.path() / name).string(), c.bytes);
        // Only an upper limit is checked: damage may cost points or change their values, but must
        // not produce more points than the records hold. The loop going on to the next case shows
        // that no exception escaped.
        EXPECT_LE(readAllScans(toWString((folder.path() / name).string())), 2u * 12 * 20);
    }
}

} // namespace
} // namespace Velmora::Oravex::ImportExport

namespace Velmora::Oravex::ImportExport {
namespace {

// A gridded spherical scan of `rows` rows over columns 0..covered-1 of an index range of
// `claimed` columns; the azimuth falls from +1 to -1 radian across the covered columns.
// `invalidAll` marks every record invalid.
E57::TestSupport::TestScan partialGrid(int rows, int covered, int claimed, bool invalidAll)
{
    using E57::TestSupport::TestField;
    std::vector<double> r, a, e;
    std::vector<int64_t> ri, ci, state;
    for (int c = 0; c < covered; ++c)
        for (int k = 0; k < rows; ++k) {
            r.push_back(2.0);
            // Needs at least two covered columns, or the divisor is zero. With 40 columns, column
            // 0 lies at 1 and column 39 at -1, a step of 2 / 39 between them.
            a.push_back(1.0 - 2.0 * c / (covered - 1));
            e.push_back(-0.5 + 0.1 * k);
            ri.push_back(k);
            ci.push_back(c);
            state.push_back(invalidAll ? 2 : 0);
        }
    E57::TestSupport::TestScan scan;
    scan.name = "partial";
    // Bounds include both ends, hence the minus one; the claimed count may exceed the covered
    // columns.
    scan.indexBounds = std::array<int64_t, 4>{0, rows - 1, 0, claimed - 1};
    scan.fields = {
        TestField::real("sphericalRange", false, r),     TestField::real("sphericalAzimuth", false, a),
        TestField::real("sphericalElevation", false, e), TestField::integer("sphericalInvalidState", 0, 2, state),
        TestField::integer("rowIndex", 0, rows - 1, ri), TestField::integer("columnIndex", 0, claimed - 1, ci)};
    return scan;
}

TEST(E57StructuredDataSource, DerivedColumnsFollowTheAzimuthTheScanCovers)
{
    struct Case {
        const char* what;
        int covered, claimed;
        bool invalidAll;
        int columns, rows;
    };
    // The derived column count follows the covered share of the azimuth: 40 covered columns of 100
    // give 40. This differs from a full circle, where the claimed count is kept.
    const Case cases[] = {
        {"40 of 100 columns", 40, 100, false, 40, 11},
        {"every column", 60, 60, false, 60, 11},
        // Nothing delivered: the file's grid is all there is, and nothing divides by zero.
        {"no valid record", 40, 100, true, 100, 11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        E57TestFolder folder;
        const std::wstring path = registered(folder.write(
            "partial.e57", TestFile{"{f}", "", {partialGrid(11, c.covered, c.claimed, c.invalidAll)}, std::nullopt}));
        ASSERT_TRUE(E57FileManager::instance().isStructured(path, L"partial"));
        E57StructuredDataSource source(path, L"partial");
        ASSERT_TRUE(source.open());
        // The grid is derived from the delivered points, so the scan is read to its end before it
        // is asked for.
        while (source.advancePoint()) {
        }
        EXPECT_EQ(source.errorCode, IXVUserDataSource::ErrorNone);
        const XVStructuredScanInfo& info = source.getStructuredScanInfo();
        EXPECT_EQ(info.columns, c.columns);
        // Without any delivered point only the column count is checked.
        if (!c.invalidAll) {
            EXPECT_EQ(info.rows, c.rows);
        }
        // The raw grid keeps the file's claim in every case, also where the derived one is
        // smaller.
        EXPECT_EQ(source.getRawStructuredScanInfo().columns, c.claimed);
    }
}

} // namespace
} // namespace Velmora::Oravex::ImportExport
