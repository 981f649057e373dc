/*
 * Checks the two preview pictures made from a range image: a flat 512 x 256 picture of the whole
 * sphere and a round 512 x 512 thumbnail. Most tests build an RGB panorama in memory, pass it to
 * the renderer or writer, then compare the output bytes with values worked out by hand. One test
 * instead compares each output byte with a slow reference renderer kept here. The PNG test takes
 * its expected pixels from the production renderer, so it covers the file encoding alone and
 * relies on the other tests for the picture itself.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <numbers>
#include <vector>

#include <png.h>

#include "platform/foundation/XVAngle.h"
#include "rangeimage/preview/RangeImagePreviews.h"
#include "tests/support/rangeimage/TestFiles.h"

namespace {

using namespace Velmora::Oravex;
using Foundation::XVAngle;
using Foundation::XVSphericalModel;
using Foundation::XVString;
constexpr double kPi = std::numbers::pi;

// Takes plain radians in the order steps, azimuth start and end, elevation start and end. Steps
// are passed as positive sizes even though the angles run from high to low.
XVSphericalModel model(double azStep, double elStep, double a0, double a1, double e0, double e1)
{
    const auto a = XVAngle::createFromRadians;
    return XVSphericalModel(a(azStep), a(elStep), a(a0), a(a1), a(e0), a(e1));
}

std::vector<std::uint8_t> solid(const XVSphericalModel& m, std::uint8_t r, std::uint8_t g, std::uint8_t b)
{
    // Pixels are packed row by row with three bytes each and no padding, the layout that both
    // preview functions are given in these tests.
    std::vector<std::uint8_t> rgb(m.getRowCount() * m.getColumnCount() * 3);
    for (std::size_t i = 0; i < rgb.size(); i += 3) {
        rgb[i] = r;
        rgb[i + 1] = g;
        rgb[i + 2] = b;
    }
    return rgb;
}

XVString pathOf(const std::filesystem::path& p) { return XVString(p.wstring().c_str()); }

// Rows of the .llt that hold at least one drawn pixel.
std::vector<bool> drawnRows(const std::vector<std::uint8_t>& llt)
{
    // Only the first channel is looked at, so a picture tested this way must be painted with
    // non-zero red; black pixels would count as not drawn.
    std::vector<bool> rows(256, false);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 512; ++x)
            if (llt[(y * 512 + x) * 4] != 0)
                rows[y] = true;
    return rows;
}

TEST(LltPreview, FullSphereFillsTheWholeImageWithAlphaZero)
{
    xvtest::TempFolder dir;
    // A span of 2 pi at 2 pi / 720 gives 720 columns, and a span of pi at pi / 360 gives 360 rows.
    // Neither is a multiple of the output size, so the scaling is exercised too.
    const XVSphericalModel m = model(2 * kPi / 720, kPi / 360, kPi, -kPi, kPi / 2, -kPi / 2);
    ASSERT_EQ(m.getColumnCount(), 720u);
    ASSERT_EQ(m.getRowCount(), 360u);
    const auto rgb = solid(m, 10, 20, 30);
    ASSERT_TRUE(Data::writeLltImage(m, rgb.data(), pathOf(dir / "s.llt")));
    const auto llt = xvtest::readFileBytes(dir / "s.llt");
    // 512 * 256 * 4 = 524288, so the file is bare pixel data with no header.
    ASSERT_EQ(llt.size(), 524288u);
    for (std::size_t i = 0; i < llt.size(); i += 4) {
        ASSERT_EQ(llt[i], 10) << "pixel " << i / 4;
        ASSERT_EQ(llt[i + 1], 20);
        ASSERT_EQ(llt[i + 2], 30);
        ASSERT_EQ(llt[i + 3], 0);
    }
}

TEST(LltPreview, PartialScanCoversOnlyItsPartOfTheSphereAndKeepsOrientation)
{
    xvtest::TempFolder dir;
    // Azimuth pi/2 .. -pi/2 (columns 128..383), elevation 0.5 .. -0.5.
    const XVSphericalModel m = model(0.01, 0.01, kPi / 2, -kPi / 2, 0.5, -0.5);
    std::vector<std::uint8_t> rgb(m.getRowCount() * m.getColumnCount() * 3);
    for (std::uint64_t r = 0; r < m.getRowCount(); ++r)
        for (std::uint64_t c = 0; c < m.getColumnCount(); ++c) {
            std::uint8_t* px = &rgb[(r * m.getColumnCount() + c) * 3];
            px[0] = 100;
            px[1] = c < m.getColumnCount() / 2 ? 1 : 2; // left half 1, right half 2
            px[2] = r < m.getRowCount() / 2 ? 1 : 2;    // top half 1, bottom half 2
        }
    ASSERT_TRUE(Data::writeLltImage(m, rgb.data(), pathOf(dir / "p.llt")));
    const auto llt = xvtest::readFileBytes(dir / "p.llt");
    ASSERT_EQ(llt.size(), 524288u);
    // Elevation pi / 2 is row 0. 1.0708 * 256 / pi = 87.26 and 2.0708 * 256 / pi = 168.74, both
    // cut down to whole rows.
    const int yTop = int((kPi / 2 - 0.5) * 256 / kPi);    // 87
    const int yBottom = int((kPi / 2 + 0.5) * 256 / kPi); // 168
    ASSERT_EQ(yTop, 87);
    ASSERT_EQ(yBottom, 168);
    const auto rows = drawnRows(llt);
    // The drawn band is half open: row 87 is painted, row 168 is not.
    for (int y = 0; y < 256; ++y)
        EXPECT_EQ(rows[y], y >= yTop && y < yBottom) << "row " << y;
    auto at = [&](int x, int y) { return &llt[(std::size_t(y) * 512 + x) * 4]; };
    // The pixels on both sides of each vertical border pin the columns exactly; a shift by one
    // column in either direction fails here.
    EXPECT_EQ(at(127, 120)[0], 0);
    EXPECT_EQ(at(128, 120)[0], 100);
    EXPECT_EQ(at(383, 120)[0], 100);
    EXPECT_EQ(at(384, 120)[0], 0);
    // Samples near the left, right, top and bottom edges tell the halves apart, so a mirrored or
    // upside-down picture is caught.
    EXPECT_EQ(at(130, yTop)[1], 1);
    EXPECT_EQ(at(380, yTop)[1], 2);
    EXPECT_EQ(at(200, yTop)[2], 1);
    EXPECT_EQ(at(200, yBottom - 1)[2], 2);
    // The fourth byte stays zero for painted and unpainted pixels alike, so it cannot be used to
    // tell them apart.
    for (std::size_t i = 3; i < llt.size(); i += 4)
        ASSERT_EQ(llt[i], 0);
}

TEST(LltPreview, MissingFolderFails)
{
    xvtest::TempFolder dir;
    const XVSphericalModel m = model(0.01, 0.01, 0.5, -0.5, 0.25, -0.25);
    const auto rgb = solid(m, 1, 1, 1);
    // The folder "none" does not exist and the writer is expected to report failure, not to create
    // it.
    EXPECT_FALSE(Data::writeLltImage(m, rgb.data(), pathOf(dir / "none" / "p.llt")));
}

// The centre of a 512 pixel square lies between pixels 255 and 256, so the distance is at least
// 0.707 and does not reach zero.
double distanceFromCentre(int x, int y) { return std::hypot(x - 255.5, y - 255.5); }

TEST(PolarThumbnail, BlackPanoramaGivesAnOpaqueDiscWithTransparentCorners)
{
    const std::uint64_t rows = 512, columns = 1024;
    std::vector<std::uint8_t> rgb(rows * columns * 3, 0);
    std::vector<std::uint8_t> out(512 * 512 * 4, 0);
    ASSERT_TRUE(Data::renderPolarThumbnail(rows, columns, rgb.data(), out.data()));
    for (int y = 0; y < 512; ++y)
        for (int x = 0; x < 512; ++x) {
            const std::uint8_t* px = &out[(std::size_t(y) * 512 + x) * 4];
            // Distances from 255 up to 256 are left unchecked, which leaves the rim of the disc
            // open in this test.
            const double d = distanceFromCentre(x, y);
            if (d >= 256.0) {
                ASSERT_EQ(px[0] | px[1] | px[2] | px[3], 0) << x << "," << y;
            } else if (d < 255.0) {
                ASSERT_EQ(px[3], 255) << x << "," << y;
                // Black input leaves alpha as the only sign that a pixel was drawn.
                ASSERT_EQ(px[0] | px[1] | px[2], 0);
            }
        }
}

TEST(PolarThumbnail, RadiusPicksThePanoramaRowFromTheBottomUp)
{
    // One panorama row per output pixel of radius: the ring at distance d is row rows-1-d.
    const std::uint64_t rows = 256, columns = 600;
    std::vector<std::uint8_t> rgb(rows * columns * 3, 0);
    for (std::uint64_t r = 0; r < rows; ++r)
        for (std::uint64_t c = 0; c < columns; ++c) {
            // With 256 rows the row number fits in one byte, so the red value of an output pixel
            // names the panorama row it came from.
            rgb[(r * columns + c) * 3] = std::uint8_t(r);
            rgb[(r * columns + c) * 3 + 1] = 9;
        }
    std::vector<std::uint8_t> out(512 * 512 * 4, 0);
    ASSERT_TRUE(Data::renderPolarThumbnail(rows, columns, rgb.data(), out.data()));
    struct Probe {
        int x, y;
    };
    for (Probe p : {Probe{265, 255}, Probe{255, 400}, Probe{100, 100}, Probe{300, 310}}) {
        // Radius 0 is raised to 1, as in the reference renderer below. For (265, 255) the distance
        // is 9.51, the ring is 9 and the expected red is 246; for (100, 100) it is 219.9, ring 219
        // and red 36.
        const int ring = std::max(1, int(distanceFromCentre(p.x, p.y)));
        const std::uint8_t* px = &out[(std::size_t(p.y) * 512 + p.x) * 4];
        EXPECT_EQ(px[0], 255 - ring) << p.x << "," << p.y;
        EXPECT_EQ(px[1], 9);
        EXPECT_EQ(px[3], 255);
    }
}

TEST(PolarThumbnail, SmallPanoramaStillFillsTheDisc)
{
    const std::uint64_t rows = 50, columns = 100;
    std::vector<std::uint8_t> rgb(rows * columns * 3, 200);
    std::vector<std::uint8_t> out(512 * 512 * 4, 0);
    ASSERT_TRUE(Data::renderPolarThumbnail(rows, columns, rgb.data(), out.data()));
    std::size_t opaque = 0;
    for (int y = 0; y < 512; ++y)
        for (int x = 0; x < 512; ++x) {
            const std::uint8_t* px = &out[(std::size_t(y) * 512 + x) * 4];
            if (distanceFromCentre(x, y) < 250.0) {
                ASSERT_EQ(px[3], 255) << x << "," << y;
                ASSERT_EQ(px[0], 200);
            }
            opaque += px[3] == 255;
        }
    // A disc of radius 250 covers about 196350 pixels, which leaves some slack above the limit.
    EXPECT_GT(opaque, 190000u);
}

// The polar preview as defined, pixel by pixel with its own atan2 and double sums.
std::vector<std::uint8_t> polarByDefinition(std::uint64_t rows, std::uint64_t columns, const std::uint8_t* rgb)
{
    std::vector<std::uint8_t> out(512 * 512 * 4, 0);
    // Panorama rows per output pixel of radius: 50 rows give 0.195, 2000 rows give 7.8125.
    const double s = double(rows) / 256.0;
    const double columnsPerRadian = double(columns) / (2.0 * kPi);
    for (int oy = 0; oy < 512; ++oy)
        for (int ox = 0; ox < 512; ++ox) {
            const double dx = ox - 255.5, dy = oy - 255.5;
            std::uint64_t r0 = std::uint64_t(std::sqrt(dx * dx + dy * dy) * s);
            // The row number is used below to compute a circumference to divide by; row 0 would
            // make that divisor zero.
            r0 = std::max<std::uint64_t>(r0, 1);
            // Takes at least one row. With 50 rows, adding 0.195 and truncating gives r0 again,
            // and without the lower bound the range would be empty.
            const std::uint64_t r1 = std::max<std::uint64_t>(std::uint64_t(double(r0) + s), r0 + 1);
            const std::uint64_t c0 = std::uint64_t((std::atan2(dy, dx) + kPi) * columnsPerRadian);
            double sum[3] = {0, 0, 0};
            std::uint64_t count = 0;
            for (std::uint64_t r = r0; r < r1 && r < rows; ++r) {
                // Columns that share one output pixel at this radius. With 600 columns, row 1 has
                // a circumference of 6 and spans 100 more columns; row 200 has 1256 and spans
                // none.
                const std::uint64_t span = columns / std::uint64_t(double(r) * 2.0 * kPi);
                for (std::uint64_t c = c0; c <= c0 + span && c < columns; ++c) {
                    // Rows are counted from the bottom of the panorama, so the bottom row is
                    // nearest the centre. Columns past the right edge are dropped and do not wrap
                    // to the left.
                    for (int k = 0; k < 3; ++k)
                        sum[k] += rgb[((rows - 1 - r) * columns + c) * 3 + k];
                    ++count;
                }
            }
            // From distance 256 on, r0 reaches the row count and nothing is summed, so the pixel
            // keeps its transparent zero.
            if (count == 0)
                continue;
            std::uint8_t* px = &out[(std::size_t(oy) * 512 + ox) * 4];
            // The mean is truncated, not rounded; the comparison is byte for byte, so the renderer
            // must do the same.
            for (int k = 0; k < 3; ++k)
                px[k] = std::uint8_t(sum[k] / double(count));
            px[3] = 255;
        }
    return out;
}

TEST(PolarThumbnail, EveryPixelMatchesTheDefinitionForSmallEvenAndLargePanoramas)
{
    // Fewer rows than radii, one row per radius, a fractional and a large row step, a
    // single-column panorama.
    struct Size {
        std::uint64_t rows, columns;
    };
    for (const Size size :
         {Size{7, 13}, Size{50, 100}, Size{256, 600}, Size{333, 1001}, Size{2000, 4000}, Size{300, 1}}) {
        std::vector<std::uint8_t> rgb(size.rows * size.columns * 3);
        // The fixed start value gives the same noise in every run, so a failure can be repeated.
        // The top byte is used because the low bits of such a generator repeat quickly.
        std::uint32_t state = 12345;
        for (std::uint8_t& byte : rgb) {
            state = state * 1664525u + 1013904223u;
            byte = std::uint8_t(state >> 24);
        }
        std::vector<std::uint8_t> out(512 * 512 * 4, 0);
        ASSERT_TRUE(Data::renderPolarThumbnail(size.rows, size.columns, rgb.data(), out.data()));
        const auto expected = polarByDefinition(size.rows, size.columns, rgb.data());
        std::size_t differing = 0;
        // Counting the differences gives one message per size instead of up to a million.
        for (std::size_t i = 0; i < out.size(); ++i)
            differing += out[i] != expected[i];
        EXPECT_EQ(differing, 0u) << size.rows << " x " << size.columns;
    }
}

TEST(PolarThumbnail, EmptyPanoramaIsRefused)
{
    std::vector<std::uint8_t> out(512 * 512 * 4, 0);
    std::uint8_t rgb[3] = {1, 2, 3};
    EXPECT_FALSE(Data::renderPolarThumbnail(0, 10, rgb, out.data()));
    EXPECT_FALSE(Data::renderPolarThumbnail(10, 0, rgb, out.data()));
}

TEST(ThumbnailFile, IsA512SquareRgbaPngOfTheRenderedDisc)
{
    xvtest::TempFolder dir;
    const XVSphericalModel m = model(0.01, 0.01, 0.5, -0.5, 0.25, -0.25);
    std::vector<std::uint8_t> rgb(m.getRowCount() * m.getColumnCount() * 3);
    for (std::size_t i = 0; i < rgb.size(); ++i)
        rgb[i] = std::uint8_t(i * 7);
    ASSERT_TRUE(Data::writeThumbnail(m, rgb.data(), pathOf(dir / "s.thumbnail")));
    std::vector<std::uint8_t> expected(512 * 512 * 4, 0);
    Data::renderPolarThumbnail(m.getRowCount(), m.getColumnCount(), rgb.data(), expected.data());

    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&image, (dir / "s.thumbnail").c_str()));
    EXPECT_EQ(image.width, 512u);
    EXPECT_EQ(image.height, 512u);
    // Until it is overwritten, the format describes the file itself, so the alpha check must come
    // before the next assignment.
    EXPECT_EQ(image.format & PNG_FORMAT_FLAG_ALPHA, PNG_FORMAT_FLAG_ALPHA);
    // From here on the format is the one requested for the decoded pixels, and PNG_IMAGE_SIZE
    // depends on it: 512 * 512 * 4 bytes.
    image.format = PNG_FORMAT_RGBA;
    std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr));
    EXPECT_TRUE(pixels == expected);

    EXPECT_FALSE(Data::writeThumbnail(m, rgb.data(), pathOf(dir / "none" / "s.thumbnail")));
}

} // namespace
