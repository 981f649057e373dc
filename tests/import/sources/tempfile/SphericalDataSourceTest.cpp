/*
 * Writes small .xvc images into a temporary folder and reads them back through
 * SphericalDataSource, checking positions, attributes, grid, progress and errors. Pixels sit on an
 * angular grid that is stored in tiles of 50 x 50, and a pixel with range 0 counts as not
 * measured. Such pixels are skipped by advancePoint() but still included in getPointCt(). Ranges
 * are whole steps of 1e-4, so the expected distances follow directly from the numbers given to
 * setPixel().
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "import/sources/tempfile/SphericalDataSource.h"
#include "tests/support/xvc/TestXvcWriter.h"
#include "TempFolder.h"

using namespace Velmora::Oravex;
using Data::SphericalDataSource;
using Foundation::IXVUserDataSource;
using XvcTest::TestImage;

namespace {

using TempDir = xvtest::TempFolder;

// A grid of 100 x 50 pixels, thus two tiles side by side. Column 3 falls into the first tile and
// column 60 into the second, so reading both points crosses a tile boundary.
TestImage twoPointImage()
{
    TestImage image;
    image.resize();
    image.setPixel(3, 7, 100000, 0, 0, 32767);
    image.setPixel(4, 7, 0, 0, 0, 999); // no range: never delivered
    image.setPixel(60, 20, 25000, 0, 0, 510);
    image.fillColor(200, 100, 50);
    return image;
}

// One 50 x 50 tile whose pixel k (in-tile order) has range 1000 + k steps.
TestImage numberedTile()
{
    // Half the azimuth span with half the columns keeps the angular step at 0.5 / 50 = 0.01.
    TestImage image;
    image.azimuth[0] = 0.25;
    image.azimuth[1] = -0.25;
    image.columns = 50;
    image.rows = 50;
    // Called once the dimensions are set and before any pixel is written.
    image.resize();
    // Pixels run down each column in turn: column 2, row 3 is k = 2 * 50 + 3 = 103 and gets range
    // 1103. The range thus tells which pixel a delivered point came from.
    for (std::uint32_t c = 0; c < 50; ++c)
        for (std::uint32_t r = 0; r < 50; ++r)
            image.setPixel(c, r, 1000 + c * 50 + r, 0, 0, 0);
    image.fillColor(1, 2, 3);
    return image;
}

// Drains an open source. The position is fetched after each successful advance, because the
// getters describe the current point only.
std::vector<Foundation::XVVector3T<double>> readAll(SphericalDataSource& source)
{
    std::vector<Foundation::XVVector3T<double>> points;
    while (source.advancePoint()) {
        Foundation::XVVector3T<double> p;
        source.getPosition(p);
        points.push_back(p);
    }
    return points;
}

} // namespace

TEST(SphericalDataSource, DeliversMeasuredPixelsWithTheirAttributes)
{
    TempDir dir;
    const auto path = dir.file("scan.xvc");
    XvcTest::writeXvc(path, twoPointImage());
    // A difference file with no entries leaves both points in place. It is optional: the tests
    // below open their scans without one.
    XvcTest::writeDiff(dir.file("scan.diff"), {});
    SphericalDataSource source(Foundation::XVString(path), 250, 1);
    ASSERT_TRUE(source.open());
    EXPECT_EQ(source.errorCode, IXVUserDataSource::ErrorNone);
    // All 100 * 50 grid cells, not the two measured pixels, so callers may treat it only as an
    // upper limit here.
    EXPECT_EQ(source.getPointCt(), 5000u);
    EXPECT_EQ(source.getStatusProgress(), 0.0);

    ASSERT_TRUE(source.advancePoint());
    Foundation::XVVector3T<double> p;
    source.getPosition(p);
    // Range 100000 * 1e-4 = 10, and x = 10 * cos(0.46) * cos(0.17), with azimuth and elevation as
    // checked below.
    EXPECT_NEAR(p.x, 8.831356919, 1e-9);
    Foundation::XVVector4T<unsigned char> color;
    source.getColor(color);
    // Colour returns only approximately, hence the tolerance of 3.
    EXPECT_NEAR(color.x, 200, 3);
    EXPECT_EQ(color.w, 127);
    float intensity = 0;
    source.getIntensity(intensity);
    // The stored intensity is divided by 255 and not clamped: 32767 becomes about 128.5.
    EXPECT_FLOAT_EQ(intensity, 32767.0f / 255.0f);
    Foundation::XVVector2T<float> azEl;
    source.getAzEl(azEl);
    // One column is 0.01 wide, and column 3 gives 0.5 - 4 * 0.01 = 0.46. Row 7 likewise gives 0.25
    // - 8 * 0.01 = 0.17.
    EXPECT_NEAR(azEl.x, 0.46, 1e-6);
    EXPECT_NEAR(azEl.y, 0.17, 1e-6);
    // Inside the first of two tiles.
    EXPECT_GT(source.getStatusProgress(), 0.5);
    // Progress is not points delivered over getPointCt(), which would be 1 / 5000 at this stage.
    EXPECT_LT(source.getStatusProgress(), 1.0);

    ASSERT_TRUE(source.advancePoint());
    source.getPosition(p);
    // 25000 * 1e-4 = 2.5, so this is the pixel in column 60; the one without a range was passed
    // over.
    EXPECT_NEAR(std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z), 2.5, 1e-9);
    source.getIntensity(intensity);
    EXPECT_FLOAT_EQ(intensity, 2.0f);
    EXPECT_FALSE(source.advancePoint());
    // The end of the pass sets progress to 1, although only two of the 5000 counted points were
    // delivered.
    EXPECT_EQ(source.getStatusProgress(), 1.0);

    const auto& info = source.getStructuredScanInfo();
    EXPECT_EQ(info.columns, 100);
    EXPECT_EQ(info.rows, 50);
    EXPECT_DOUBLE_EQ(info.azimuthMax, 0.5);
    EXPECT_DOUBLE_EQ(info.azimuthMin, -0.5);
    EXPECT_DOUBLE_EQ(info.elevationMax, 0.25);
    EXPECT_DOUBLE_EQ(info.elevationMin, -0.25);
    std::wstring message;
    source.getStatusMessage(message);
    EXPECT_EQ(message, Foundation::XVString(path).getWString());
    // The source does not call itself structured even though it reports a full grid above.
    EXPECT_FALSE(source.getMetaData().structured);
    EXPECT_EQ(source.getMetaData().scanFormat, Foundation::XVScanFormat(true, false, true));
    EXPECT_TRUE(source.close());

    // Opening again starts at the first tile.
    ASSERT_TRUE(source.open());
    EXPECT_EQ(readAll(source).size(), 2u);
}

TEST(SphericalDataSource, GridWithoutMeasurementsDeliversNothing)
{
    TempDir dir;
    const auto path = dir.file("empty.xvc");
    TestImage image;
    image.resize();
    image.fillColor(9, 9, 9);
    XvcTest::writeXvc(path, image);
    SphericalDataSource source(Foundation::XVString(path), 250, 1);
    // A scan without a single measurement is valid: it opens, and ends at once without an error.
    ASSERT_TRUE(source.open());
    EXPECT_EQ(source.getPointCt(), 5000u);
    EXPECT_FALSE(source.advancePoint());
    EXPECT_EQ(source.errorCode, IXVUserDataSource::ErrorNone);
    // Without a current point the direction is zero.
    Foundation::XVVector2T<float> azEl{1.0f, 1.0f};
    // The variable starts at 1, so the zeros show that the getter writes its output even with no
    // current point.
    source.getAzEl(azEl);
    EXPECT_EQ(azEl.x, 0.0f);
    EXPECT_EQ(azEl.y, 0.0f);
}

// With step n, n - 1 measured points are passed over before each one delivered. Pixels without a
// range do not count towards the step: for step 3 the measured sequence 0 1 2, 3 4 6, 7 8 9
// delivers 2, 6 and 9.
TEST(SphericalDataSource, StepPassesOverPointsBeforeEachDeliveredOne)
{
    TempDir dir;
    const auto path = dir.file("tile.xvc");
    auto image = numberedTile();
    image.setPixel(0, 5, 0, 0, 0, 0); // k = 5 has no range
    XvcTest::writeXvc(path, image);

    for (const auto& [step, expected] : std::vector<std::pair<int, std::vector<int>>>{
             {1, {0, 1, 2, 3, 4, 6, 7}},
             {3, {2, 6, 9, 12, 15}},
         }) {
        SphericalDataSource source(Foundation::XVString(path), 250, step);
        ASSERT_TRUE(source.open());
        std::vector<int> ks;
        // Turns the distance back into k: divided by 1e-4 and rounded it is 1000 + k. Rounding
        // absorbs the floating-point error.
        for (const auto& p : readAll(source))
            ks.push_back(int(std::lround(std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z) / 1e-4)) - 1000);
        // Must stop the test when it fails, since the next line reads expected.size() elements
        // from ks.
        ASSERT_GE(ks.size(), expected.size());
        EXPECT_EQ(std::vector<int>(ks.begin(), ks.begin() + expected.size()), expected) << step;
        // 2500 pixels less the one without a range are 2499, and 2499 / 3 = 833 with nothing left
        // over.
        EXPECT_EQ(ks.size(), step == 1 ? 2499u : 833u) << step;
    }
}

TEST(SphericalDataSource, UnusableFilesFailToOpenWithoutProgress)
{
    TempDir dir;
    struct Case {
        const char* name;
        // Puts the file for this case at the given path; the missing-file case leaves it absent.
        std::function<void(const std::string&)> make;
    };
    const std::vector<Case> cases = {
        {"missing file", [](const std::string&) {}},
        {"no colour block",
         [](const std::string& p) {
             auto image = twoPointImage();
             // The image is otherwise complete, so the missing colour alone has to make open()
             // fail.
             image.rgb.clear();
             XvcTest::writeXvc(p, image);
         }},
        {"wrong magic",
         [](const std::string& p) {
             XvcTest::writeXvc(p, twoPointImage());
             // Changes only the first byte; everything after it stays as written.
             XvcTest::overwriteBytes(p, 0, {'X'});
         }},
        {"cut inside the tile table",
         [](const std::string& p) {
             XvcTest::writeXvc(p, twoPointImage());
             XvcTest::truncateFile(p, 250);
         }},
    };
    for (const auto& c : cases) {
        const auto path = dir.file("bad.xvc");
        // The cases share one file name, so whatever the previous case wrote is removed first.
        std::filesystem::remove(path);
        c.make(path);
        SphericalDataSource source(Foundation::XVString(path), 250, 1);
        EXPECT_FALSE(source.open()) << c.name;
        EXPECT_EQ(source.errorCode, IXVUserDataSource::ErrorInternal) << c.name;
        EXPECT_EQ(source.getStatusProgress(), 0.0) << c.name;
    }
    // Never opened: nothing, no progress.
    SphericalDataSource unopened(Foundation::XVString(dir.file("none.xvc")), 250, 1);
    // Calling advancePoint() without open() is allowed and yields no point.
    EXPECT_FALSE(unopened.advancePoint());
    EXPECT_EQ(unopened.getStatusProgress(), 0.0);
}
