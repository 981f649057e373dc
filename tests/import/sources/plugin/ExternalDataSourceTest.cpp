/*
 * Writes a small text file of four scans next to a plug-in library, then reads it through the
 * structured and unstructured sources that wrap a plug-in's file parser. The sources in a test
 * share the fixture's single parser, which they receive as a raw pointer, and each picks its scan
 * by index. A pass runs as open(), then advancePoint(), then the getters for the current point,
 * until advancePoint() returns false. errorCode tells a finished pass from a failed one.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>

#include "plugin/PluginTestSupport.h"
#include "import/sources/plugin/ExternalStructuredDataSource.h"
#include "import/sources/plugin/ExternalUnstructuredDataSource.h"
#include "import/sources/plugin/ImportPluginMgr.h"

using namespace Velmora::Oravex;
using namespace Velmora::Oravex::ImportExport;
using Foundation::XVString;
using Foundation::XVVector2T;
using Foundation::XVVector3T;
using Foundation::XVVector4T;

namespace {

// Scan 0: unstructured, coordinate mode 1, translated by (100, 0, 0), in EPSG:32633.
// Scan 1: the same points in mode 0. Scan 2: structured with 0 rows (grid from the steps).
const char* kScanFile =
    "xvts\n"
    "scan moved 0 1 EPSG:32633 0 0 0 0 0 0 0 0 0 1 0 0 100 0 1 0 0 0 0 1 0 0 0 0 1\n"
    "p 1 2 3 10 20 300 0.25 1 0 0 7.5 4\n"
    "p 9 9 9 1 2 3 0.75 0 0 0 0 0\n"
    "scan plain 0 0 - 0 0 0 0 0 0 0 0 0 1 0 0 100 0 1 0 0 0 0 1 0 0 0 0 1\n"
    "p 1 2 3 10 20 30 0.25 1 0 0 0 0\n"
    "scan grid 1 0 - 0 0 0 0 6.283185307179586 0 0 0.0017453292519943296 0.1 "
    "1 0 0 5 0 1 0 6 0 0 1 7 0 0 0 1\n"
    "p 0 0 0 1 1 1 1 1 0.5 -0.25 0 0\n"
    "p 1 0 0 1 1 1 1 1 0.5 -0.25 0 0\n"
    "scan feet 0 0 EPSG:2263 0 0 0 0 0 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1\n"
    "p 1 2 3 0 0 0 0 1 0 0 0 0\n";

// Holds the folder and the parser that each test reads from. The scan file lies in the same folder
// as the library, so one path serves both loading and reading.
class ExternalDataSourceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder.writeFile("scans.xvts", kScanFile);
        // Loading must come first: getPlugin() chooses among the libraries loaded here and would
        // return null otherwise.
        ASSERT_EQ(ImportPluginMgr::instance().loadPlugins(XVString(folder.path().wstring())),
                  Foundation::StatusSuccess);
        IXVImportPlugin* plugin = ImportPluginMgr::instance().getPlugin(XVString(file()));
        ASSERT_NE(plugin, nullptr);
        // The caller owns the parser that createFileParser() returns, hence the unique_ptr.
        parser.reset(plugin->createFileParser(XVString(L".xvts")));
        ASSERT_NE(parser, nullptr);
    }
    void TearDown() override { parser.reset(); }
    std::wstring file() const { return (folder.path() / "scans.xvts").wstring(); }

    xvtest::PluginFolder folder{{"xvts_current"}};
    // Declared after the folder, so it is destroyed before it even if TearDown() did not run.
    std::unique_ptr<IXVImportPluginFileParser> parser;
};

} // namespace

TEST_F(ExternalDataSourceTest, UnstructuredModeOneAppliesHeaderTransformAndModeZeroDoesNot)
{
    ExternalUnstructuredDataSource moved(parser.get(), file(), 0);
    // The import stage has the parser open the file to read the header before the source opens.
    ASSERT_TRUE(parser->openFile(XVString(file())));
    // Read before the source's own open(), which works because the parser already holds the
    // header.
    EXPECT_EQ(moved.getMetaData().sourceKind, 7);
    ASSERT_TRUE(moved.open());
    // Both records count, including the second one, whose position is marked invalid.
    EXPECT_EQ(moved.getPointCt(), 2u);
    std::wstring message;
    moved.getStatusMessage(message);
    EXPECT_EQ(message, L"Reading \"moved\"");

    ASSERT_TRUE(moved.advancePoint());
    XVVector3T<double> p;
    moved.getPosition(p);
    // Translation in the header matrix: 1 + 100 = 101. The rest of the matrix is the identity, so
    // y and z stay 2 and 3.
    EXPECT_DOUBLE_EQ(p.x, 101.0);
    EXPECT_DOUBLE_EQ(p.y, 2.0);
    EXPECT_DOUBLE_EQ(p.z, 3.0);
    XVVector4T<unsigned char> c;
    moved.getColor(c);
    EXPECT_EQ(c.x, 10);
    // 300 = 256 + 44, so 44 is expected, not a value clamped to 255.
    EXPECT_EQ(c.z, 300 & 0xFF); // low byte of an out-of-range channel
    float intensity = 0;
    moved.getIntensity(intensity);
    EXPECT_FLOAT_EQ(intensity, 0.25f);
    double t = 0;
    moved.getTimestamp(t);
    EXPECT_DOUBLE_EQ(t, 7.5);
    unsigned char cls = 0;
    moved.getClassification(cls);
    EXPECT_EQ(cls, 4);
    // One of two points taken: 1 / 2.
    EXPECT_DOUBLE_EQ(moved.getStatusProgress(), 0.5);

    ASSERT_TRUE(moved.advancePoint()); // invalid position: delivered at the origin, then posed
    moved.getPosition(p);
    // The record holds 9 9 9. A result of 100 and not 109 shows that those coordinates were
    // dropped before the translation was added.
    EXPECT_DOUBLE_EQ(p.x, 100.0);
    moved.getIntensity(intensity);
    // Only the position is replaced; the other attributes still come from the record.
    EXPECT_FLOAT_EQ(intensity, 0.75f);
    EXPECT_FALSE(moved.advancePoint());
    // Running out of points is a normal end: false, with no error set.
    EXPECT_EQ(moved.errorCode, Foundation::IXVUserDataSource::ErrorNone);
    EXPECT_TRUE(moved.close());

    ExternalUnstructuredDataSource plain(parser.get(), file(), 1);
    ASSERT_TRUE(plain.open());
    ASSERT_TRUE(plain.advancePoint());
    plain.getPosition(p);
    // This scan carries the same matrix with 100 in it, but in mode 0 the position is passed on as
    // stored, so x is 1 and not 101.
    EXPECT_DOUBLE_EQ(p.x, 1.0);
    // Unstructured scans keep an identity pose in their metadata.
    EXPECT_DOUBLE_EQ(plain.getMetaData().translation.x, 0.0);
}

TEST_F(ExternalDataSourceTest, UnitScaleFollowsTheScanSystemThenTheTarget)
{
    // Scan 1 has "-" for its coordinate system, so neither the scan nor the empty target gives a
    // unit.
    ExternalUnstructuredDataSource plain(parser.get(), file(), 1);
    plain.updateUnitScale(XVString()); // nothing known: stays 1
    ASSERT_TRUE(plain.open());
    ASSERT_TRUE(plain.advancePoint());
    XVVector3T<double> p;
    plain.getPosition(p);
    EXPECT_DOUBLE_EQ(p.z, 3.0);

    ExternalUnstructuredDataSource metric(parser.get(), file(), 0); // scan system in metres
    // In each case the scale is set before open(), so that it is in place for the first point.
    metric.updateUnitScale(XVString(L"EPSG:2263"));                 // target in US feet
    ASSERT_TRUE(metric.open());
    ASSERT_TRUE(metric.advancePoint());
    metric.getPosition(p);
    // Had the target's feet been used, z would be about 0.9144 instead of 3.
    EXPECT_NEAR(p.z, 3.0, 1e-12); // the scan's own metre unit wins

    ExternalUnstructuredDataSource feet(parser.get(), file(), 3); // scan system in US survey feet
    feet.updateUnitScale(XVString(L"EPSG:32633"));
    ASSERT_TRUE(feet.open());
    ASSERT_TRUE(feet.advancePoint());
    feet.getPosition(p);
    // 3 US survey feet are about 0.9144018 m. The international foot would give 0.9144, about
    // 1.8e-6 less, which the tolerance of 1e-9 tells apart.
    EXPECT_NEAR(p.z, 3.0 * 1200.0 / 3937.0, 1e-9);
}

TEST_F(ExternalDataSourceTest, StructuredSourceGridPoseAndAngles)
{
    ExternalStructuredDataSource grid(parser.get(), file(), 2);
    ASSERT_TRUE(grid.open());
    // The matrix is stored row by row, so the translation (5, 6, 7) is the fourth number of each
    // of its first three rows.
    EXPECT_DOUBLE_EQ(grid.getMetaData().translation.x, 5.0);
    EXPECT_DOUBLE_EQ(grid.getMetaData().translation.z, 7.0);

    // A point at the origin has no direction to compute, so the stored 0.5 and -0.25 are the only
    // angles available.
    ASSERT_TRUE(grid.advancePoint()); // at the origin: the record's own angles
    XVVector2T<float> azEl;
    grid.getAzEl(azEl);
    EXPECT_FLOAT_EQ(azEl.x, 0.5f);
    EXPECT_FLOAT_EQ(azEl.y, -0.25f);
    // The record still stores 0.5 and -0.25, but (1, 0, 0) lies at azimuth 0 and elevation 0, so a
    // result of zero proves the position wins.
    ASSERT_TRUE(grid.advancePoint()); // on +x: computed from the position
    grid.getAzEl(azEl);
    EXPECT_NEAR(azEl.x, 0.0f, 1e-6);
    EXPECT_NEAR(azEl.y, 0.0f, 1e-6);
    EXPECT_FALSE(grid.advancePoint());

    const auto& info = grid.getStructuredScanInfo();
    // The full circle divided by the azimuth step: 6.283185307179586 / 0.0017453292519943296 =
    // 3600.
    EXPECT_EQ(info.columns, 3600);
    EXPECT_EQ(info.rows, 0);
    EXPECT_DOUBLE_EQ(info.azimuthMax, 2 * std::numbers::pi);
}

TEST_F(ExternalDataSourceTest, OpenFailsWithInternalErrorForMissingFileOrScan)
{
    ExternalUnstructuredDataSource missing(parser.get(), L"/nonexistent/file.xvts", 0);
    EXPECT_FALSE(missing.open());
    EXPECT_EQ(missing.errorCode, Foundation::IXVUserDataSource::ErrorInternal);

    // The file holds scans 0 to 3, so index 9 fails although the file itself can be read.
    ExternalStructuredDataSource noScan(parser.get(), file(), 9);
    EXPECT_FALSE(noScan.open());
    EXPECT_EQ(noScan.errorCode, Foundation::IXVUserDataSource::ErrorInternal);
}

TEST_F(ExternalDataSourceTest, EmptyScanReportsInitializingAndZeroProgress)
{
    folder.writeFile("empty.xvts", "xvts\nscan nothing 0 0 - 0 0 0 0 0 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1\n");
    ExternalUnstructuredDataSource empty(parser.get(), (folder.path() / "empty.xvts").wstring(), 0);
    ASSERT_TRUE(empty.open());
    std::wstring message;
    empty.getStatusMessage(message);
    EXPECT_EQ(message, L"Initializing \"nothing\"");
    // With no points a plain division would be 0 / 0; the result has to be 0, and a NaN would fail
    // this comparison.
    EXPECT_EQ(empty.getStatusProgress(), 0.0);
    EXPECT_FALSE(empty.advancePoint());
    EXPECT_EQ(empty.errorCode, Foundation::IXVUserDataSource::ErrorNone);
}

TEST_F(ExternalDataSourceTest, MovedFromSourceIsEmptyAndHarmless)
{
    ExternalUnstructuredDataSource first(parser.get(), file(), 1);
    ExternalUnstructuredDataSource second(std::move(first));
    // Using the moved-from object is deliberate here: it must refuse to open and count no points,
    // while the object that took over still works.
    EXPECT_FALSE(first.open());
    EXPECT_EQ(first.getPointCt(), 0u);
    EXPECT_TRUE(second.open());
}
