/*
 * Renders scans into a preview JPEG and decodes that JPEG with libjpeg itself, so that an encoder
 * fault cannot hide behind a matching decoder. Fixture scans go into a scratch folder, and the
 * preview is driven in the order start, add scans, generate, read the data and size. The remaining
 * cases cover refused sizes, pixel buffers that do not fit the stated dimensions, and a scan whose
 * leaf block makes absurd claims.
 */
#include "platform/engine/JpegMemoryEncoder.h"
#include "platform/engine/PreviewImage.h"
#include "platform/engine/XVEngineState.h"

#include "ScratchFolder.h"
#include "xvs/ScanHeaderFixture.h"

#include <gtest/gtest.h>

#include <fstream>

#include <csetjmp>
#include <cstdio>
#include <jpeglib.h>

using namespace Velmora::Oravex;

namespace {

std::wstring wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }

struct DecodeTrap {
    // Must stay the first member: libjpeg passes back a pointer to it, and decodeError casts that
    // pointer to the whole DecodeTrap to reach jump.
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
};

// An error_exit handler may not return to libjpeg, so this jumps to the setjmp in decode, which
// then sees 1 and reports failure.
void decodeError(j_common_ptr info) { std::longjmp(reinterpret_cast<DecodeTrap*>(info->err)->jump, 1); }

// Decodes with the library directly (not through our encoder); false for a corrupt image.
bool decode(const std::uint8_t* data, std::size_t size, int& width, int& height, std::vector<std::uint8_t>& rgb)
{
    jpeg_decompress_struct info{};
    DecodeTrap trap{};
    info.err = jpeg_std_error(&trap.mgr);
    // Has to follow jpeg_std_error, which installs the default handler that ends the process.
    trap.mgr.error_exit = decodeError;
    // Set before the first libjpeg call that can fail, since jumping to an unset buffer is
    // undefined.
    if (setjmp(trap.jump)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
    jpeg_read_header(&info, TRUE);
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    width = static_cast<int>(info.output_width);
    height = static_cast<int>(info.output_height);
    // Three bytes per pixel without row padding, so row y starts at y * width * 3; a 300 by 300
    // image takes 270000 bytes.
    rgb.assign(std::size_t(width) * std::size_t(height) * 3, 0);
    // jpeg_read_scanlines advances output_scanline, which serves both as the loop's progress and
    // as the next row to fill.
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = rgb.data() + std::size_t(info.output_scanline) * std::size_t(width) * 3;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

} // namespace

TEST(PreviewImage, RendersScansIntoA300By300Jpeg)
{
    test_support::ScratchFolder dir;
    xvs_test::ScanHeaderSpec spec;
    // A pure red wall of points along the scan's middle.
    for (int i = 0; i < 400; ++i) {
        // x and z stay fixed while y runs from 0 to 19.95 in steps of 0.05.
        xvs_test::FixturePoint p;
        p.x = 5.0;
        p.y = 20.0 * i / 400.0;
        p.z = 2.0;
        p.rgba[0] = 255;
        p.rgba[1] = 0;
        p.rgba[2] = 0;
        spec.points.push_back(p);
    }
    ASSERT_TRUE(xvs_test::writeScanFile(dir.file("a.xvs"), spec));

    Engine::XVEngineState engine;
    Engine::PreviewImage preview(engine);
    ASSERT_TRUE(preview.startPreviewImage(300, 300, 3));
    EXPECT_TRUE(preview.addScan(wide(dir.file("a.xvs"))));
    // A scan that cannot be opened is refused alone; the preview keeps the first one and still
    // renders.
    EXPECT_FALSE(preview.addScan(wide(dir.file("missing.xvs"))));
    ASSERT_TRUE(preview.generatePreviewImage());
    const std::uint8_t* data = preview.getJPEGData();
    const std::uint32_t size = preview.getJPEGSize();
    // Keeps size - 2 and size - 1 below from wrapping. FF D8 and FF D9 are the JPEG start and end
    // markers.
    ASSERT_GT(size, 4u);
    EXPECT_EQ(data[0], 0xFF);
    EXPECT_EQ(data[1], 0xD8);
    EXPECT_EQ(data[size - 2], 0xFF);
    EXPECT_EQ(data[size - 1], 0xD9);

    int w = 0, h = 0;
    std::vector<std::uint8_t> rgb;
    ASSERT_TRUE(decode(data, size, w, h, rgb));
    EXPECT_EQ(w, 300);
    EXPECT_EQ(h, 300);
    // The wall shows: some pixel is strongly red (JPEG blurs colours a little).
    bool red = false;
    for (std::size_t i = 0; i + 2 < rgb.size(); i += 3)
        red = red || (rgb[i] > 150 && rgb[i + 1] < 90 && rgb[i + 2] < 90);
    EXPECT_TRUE(red);
}

TEST(PreviewImage, RefusesBadSizesAndStillEncodesAnEmptyProject)
{
    Engine::XVEngineState engine;
    Engine::PreviewImage preview(engine);
    // The same object goes through four refusals here, and none of them may keep it from starting
    // properly afterwards.
    EXPECT_FALSE(preview.generatePreviewImage()) << "not started";
    EXPECT_FALSE(preview.startPreviewImage(0, 300, 3));
    EXPECT_FALSE(preview.startPreviewImage(300, 100000, 3));
    EXPECT_FALSE(preview.startPreviewImage(300, 300, 4));
    ASSERT_TRUE(preview.startPreviewImage(300, 300, 3));
    EXPECT_TRUE(preview.generatePreviewImage());
    EXPECT_GT(preview.getJPEGSize(), 0u);
}

TEST(PreviewImage, EncoderRejectsMismatchedBuffers)
{
    std::vector<std::uint8_t> out;
    // A 2 by 2 RGB image needs 2 * 2 * 3 = 12 bytes, so 10 are refused and the 12 further down are
    // accepted.
    EXPECT_FALSE(Engine::encodeJpegRgb(std::vector<std::uint8_t>(10), 2, 2, 90, out));
    EXPECT_TRUE(out.empty());
    EXPECT_FALSE(Engine::encodeJpegRgb({}, 0, 0, 90, out));
    EXPECT_TRUE(Engine::encodeJpegRgb(std::vector<std::uint8_t>(12, 128), 2, 2, 90, out));
}

TEST(PreviewImage, DamagedLeafBlockDoesNotStopTheImage)
{
    test_support::ScratchFolder dir;
    xvs_test::ScanHeaderSpec spec;
    spec.points.resize(50);
    ASSERT_TRUE(xvs_test::writeScanFile(dir.file("a.xvs"), spec));
    {
        // Claim four billion leaves and an enormous share in the leaf block.
        std::fstream f(dir.file("a.xvs"), std::ios::in | std::ios::out | std::ios::binary);
        // The header takes 98605 bytes, so this is the first byte after it.
        f.seekp(98605);
        const std::uint64_t leaves = 4000000000ull;
        f.write(reinterpret_cast<const char*>(&leaves), 8);
        f.seekp(98605 + 8 + 104);
        // Sixteen below 2^32, so adding just 16 in 32-bit arithmetic wraps to zero.
        const std::uint32_t share = 0xFFFFFFF0u;
        f.write(reinterpret_cast<const char*>(&share), 4);
    }
    // The inner scope has closed the stream, so both writes have reached the file before the scan
    // is read.
    Engine::XVEngineState engine;
    Engine::PreviewImage preview(engine);
    ASSERT_TRUE(preview.startPreviewImage(300, 300, 3));
    EXPECT_TRUE(preview.addScan(wide(dir.file("a.xvs"))));
    EXPECT_TRUE(preview.generatePreviewImage());
}
