// A synthetic structured scan through the generator and back through the library's reader.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include <png.h>
#include <tbb/global_control.h>

#include "rangeimage/generation/RangeImageGeneration.h"
#include "rangeimage/reader/SphericalScanReader.h"
#include "tests/support/rangeimage/RoundTripScan.h"

namespace {

using namespace Velmora::Oravex;
using Data::SphericalScanReader;
using Foundation::XVString;

// The checks move from the files on disk, through count and box, to each decoded cell and the
// extra points. The ASSERT lines guard what later lines index or divide by, so a wrong size or an
// invalid reader ends the test there.
TEST(RangeImageRoundTrip, ReaderGivesBackEveryCellWithinTheQuantisationStep)
{
    const xvtest::RoundTripScan scan = xvtest::makeRoundTripScan();
    ASSERT_EQ(scan.columns, 100u);
    ASSERT_EQ(scan.rows, 50u);
    xvtest::TempFolder dir;
    xvtest::VectorStructuredSource source(scan.points);
    Foundation::XVBox bound;
    std::uint64_t count = 0;
    ASSERT_TRUE(Data::generateRangeImageFile(source, scan.model, (dir / "Scan 1.xvs").wstring(), false, bound, count,
                                             nullptr, nullptr));

    // The files the format names, at their sizes; the temporary name is gone.
    EXPECT_TRUE(std::filesystem::exists(dir / "Scan 1.xvc"));
    EXPECT_FALSE(std::filesystem::exists(dir / "Scan 1.xvc_temp"));
    // Each extra point takes 28 bytes, three 8-byte doubles and four colour bytes, after a lead of
    // 4 bytes. With no extras the expected size would be 4.
    EXPECT_EQ(std::filesystem::file_size(dir / "Scan 1.diff"), 4u + 28u * scan.extras.size());
    EXPECT_EQ(std::filesystem::file_size(dir / "Scan 1.llt"), 524288u);
    // libpng wants this struct zeroed and its version set before the read begins. Beginning the
    // read parses only the header, which is enough for size and format, so the image must be freed
    // by hand afterwards.
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&png, (dir / "Scan 1.thumbnail").c_str()));
    EXPECT_EQ(png.width, 512u);
    EXPECT_EQ(png.height, 512u);
    EXPECT_TRUE(png.format & PNG_FORMAT_FLAG_ALPHA);
    png_image_free(&png);

    EXPECT_EQ(count, scan.filledCount());
    Foundation::XVBox expectedBound;
    for (const auto& p : scan.points)
        expectedBound.updateBounds(p.position);
    // The comparison is exact, so the box has to come from the source positions and not from the
    // quantised ones.
    EXPECT_EQ(bound, expectedBound);

    const XVString path((dir / "Scan 1.xvc").wstring().c_str());
    EXPECT_EQ(SphericalScanReader::validateFile(path), 0);
    SphericalScanReader reader(path, 250, true);
    ASSERT_TRUE(reader.isValid());
    ASSERT_GT(reader.getColorBlockSize(), 0u);
    EXPECT_EQ(reader.getDamagedTileCount(), 0u);
    ASSERT_TRUE(reader.model == scan.model);
    const double precision = reader.angleUnit;
    EXPECT_EQ(precision, scan.model.computeTargetPrecision(8));

    double colourError = 0.0;
    std::uint64_t colourSamples = 0;
    for (std::uint64_t r = 0; r < scan.rows; ++r)
        for (std::uint64_t c = 0; c < scan.columns; ++c) {
            // Cells are stored row by row, while the reader takes the column first: column 3 of
            // row 2 is cell 203.
            const auto& cell = scan.cells[r * scan.columns + c];
            const SphericalScanReader::RawPixel px = reader.getRawPixel(c, r);
            if (!cell.filled) {
                // An unfilled cell decodes to the origin with zero alpha. Skipping it also keeps
                // it out of the colour average.
                ASSERT_EQ(px.x, 0.0) << c << "," << r;
                ASSERT_EQ(px.color.w, 0);
                continue;
            }
            const auto& p = cell.point.position;
            // The distance turns an angle error into a length. Half a step in azimuth plus half a
            // step in elevation shifts a point by at most about d times the step, so the tolerance
            // has to grow with range.
            const double d = std::sqrt(p.lengthSquared());
            // Half a range step plus half an angle step on each axis.
            const double tolerance = 0.5e-4 + d * precision + 1e-9;
            ASSERT_NEAR(px.x, p.x, tolerance) << c << "," << r;
            ASSERT_NEAR(px.y, p.y, tolerance) << c << "," << r;
            ASSERT_NEAR(px.z, p.z, tolerance) << c << "," << r;
            // Intensity is truncated, not rounded: 0.5 becomes 32767. The alpha byte is derived
            // from that 16-bit value and truncated again, giving 127.
            const auto i16 = std::uint16_t(std::trunc(double(cell.point.intensity) * 65535.0));
            ASSERT_EQ(px.intensity, i16) << c << "," << r;
            ASSERT_EQ(px.color.w, std::uint8_t(std::trunc(i16 * 255.0 / 65535.0)));
            const auto colour = xvtest::roundTripColour(c, r);
            // JPEG at quality 98 with subsampled chroma: small per pixel, tiny on average.
            ASSERT_NEAR(px.color.x, colour.x, 12) << c << "," << r;
            ASSERT_NEAR(px.color.y, colour.y, 12) << c << "," << r;
            ASSERT_NEAR(px.color.z, colour.z, 12) << c << "," << r;
            colourError +=
                std::abs(px.color.x - colour.x) + std::abs(px.color.y - colour.y) + std::abs(px.color.z - colour.z);
            ++colourSamples;
        }
    // Every sample added three channel differences, hence the factor 3. The average limit catches
    // a small shift of all pixels that the limit of 12 per channel would let through.
    EXPECT_LT(colourError / double(3 * colourSamples), 2.0);

    ASSERT_EQ(reader.getDiffPointCount(), scan.extras.size());
    for (std::size_t i = 0; i < scan.extras.size(); ++i) {
        // A copy: the side-file record is packed, so its doubles may sit unaligned.
        const Data::DiffPoint d = reader.getDiffPoint(i);
        // The EXPECT macros bind their arguments by reference, so the packed doubles are first
        // copied into aligned locals. The extras are compared exactly because they keep full
        // doubles instead of cell offsets.
        const double x = d.x, y = d.y, z = d.z;
        EXPECT_EQ(x, scan.extras[i].position.x) << i;
        EXPECT_EQ(y, scan.extras[i].position.y);
        EXPECT_EQ(z, scan.extras[i].position.z);
        EXPECT_EQ(d.color.x, scan.extras[i].color.x);
        EXPECT_EQ(d.color.w, std::uint8_t(std::trunc(scan.extras[i].intensity * 255.0)));
    }
}

} // namespace

namespace {

// The same scan is written once with one thread and once with eight, and the four files of each
// run must match byte for byte.
TEST(RangeImageRoundTrip, GeneratedFilesDoNotDependOnTheThreadCount)
{
    const xvtest::RoundTripScan scan = xvtest::makeRoundTripScan();
    xvtest::TempFolder dir;
    for (std::size_t threads : {std::size_t(1), std::size_t(8)}) {
        // The limit lasts as long as this object. TBB applies the smallest active limit, so the
        // one-thread limit has to end with its pass or the second pass would not get eight.
        tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
        xvtest::VectorStructuredSource source(scan.points);
        Foundation::XVBox bound;
        std::uint64_t count = 0;
        const auto name = std::string("t").append(std::to_string(threads)).append(".xvs");
        ASSERT_TRUE(Data::generateRangeImageFile(source, scan.model, (dir / name).wstring(), true, bound, count,
                                                 nullptr, nullptr));
    }
    for (const char* ext : {".xvc", ".diff", ".llt", ".thumbnail"}) {
        const auto one = xvtest::readFileBytes(dir / (std::string("t1") + ext));
        const auto eight = xvtest::readFileBytes(dir / (std::string("t8") + ext));
        // Two empty results would also compare equal, so emptiness is ruled out first.
        EXPECT_FALSE(one.empty()) << ext;
        EXPECT_TRUE(one == eight) << ext;
    }
}

} // namespace
