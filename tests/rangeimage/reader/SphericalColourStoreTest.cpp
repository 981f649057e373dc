/*
 * Tests the store that hands a decoded colour image from one reader to the next, so the same JPEG
 * block need not be decoded twice. A reader opened without colour checks its colour block and
 * leaves the result in the store; a later reader of the same bytes takes it out. Entries are
 * matched by grid and block content, not by file name. The store is shared by the whole process,
 * so the fixture empties it around each test.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "rangeimage/reader/SphericalColourStore.h"
#include "rangeimage/reader/SphericalScanReader.h"
#include "tests/support/xvc/TestXvcWriter.h"
#include "TempFolder.h"

using namespace Velmora::Oravex;
using Data::SphericalColourStore;
using Data::SphericalScanReader;
using XvcTest::TestImage;

namespace {

// 100 x 50 grid of one colour with two ranged pixels.
TestImage colouredImage(std::uint8_t red, std::uint8_t green, std::uint8_t blue)
{
    TestImage image;
    image.angleUnit = 1e-4;
    image.resize();
    // Arguments are column, row, range, azimuth offset, elevation offset and intensity.
    image.setPixel(3, 7, 100000, 0, 0, 32767);
    image.setPixel(60, 20, 25000, 100, 50, 1000);
    image.fillColor(red, green, blue);
    return image;
}

Foundation::XVString xv(const std::string& path) { return Foundation::XVString(path); }

// The colour image a reader decodes itself, with nothing in the store.
SphericalColourStore::Image decodedAfresh(const std::string& path)
{
    // The store must be empty first, or the reader could take a kept image and the comparison
    // would prove nothing about decoding.
    SphericalColourStore::release();
    SphericalScanReader reader(xv(path), 4, true);
    return reader.colorImage;
}

class SphericalColourStoreTest : public ::testing::Test {
protected:
    void SetUp() override { SphericalColourStore::release(); }
    void TearDown() override { SphericalColourStore::release(); }
};

} // namespace

TEST_F(SphericalColourStoreTest, ReaderAfterColourCheckTakesTheSameImageTheDecodeGives)
{
    xvtest::TempFolder dir;
    const auto path = dir.file("scan.xvc");
    XvcTest::writeXvc(path, colouredImage(200, 100, 50));
    const SphericalColourStore::Image expected = decodedAfresh(path);
    // The outer vector holds the 50 rows.
    ASSERT_EQ(expected.size(), 50u);

    {
        // The inner block destroys this reader before the next one opens, so the image can only
        // survive through the store.
        SphericalScanReader check(xv(path), 4, false);
        ASSERT_TRUE(check.colourBlockDecodes());
        EXPECT_TRUE(check.colorImage.empty());
    }
    EXPECT_EQ(SphericalColourStore::size(), 1u);
    SphericalScanReader reader(xv(path), 4, true);
    EXPECT_EQ(SphericalColourStore::size(), 0u); // taken, not copied
    EXPECT_EQ(reader.colorImage, expected);
    // Row 7, column 3 starts at byte 3 * 3 = 9 of its row. The fourth value comes from the
    // intensity, not the image: 32767 * 255 / 65535 = 127.49, truncated.
    EXPECT_EQ(reader.getRawPixel(3, 7).color,
              (Foundation::XVVector4T<std::uint8_t>{expected[7][9], expected[7][10], expected[7][11], 127}));
}

TEST_F(SphericalColourStoreTest, FileRewrittenAfterTheCheckIsDecodedFromItsOwnBytes)
{
    xvtest::TempFolder dir;
    const auto path = dir.file("scan.xvc");
    XvcTest::writeXvc(path, colouredImage(200, 100, 50));
    {
        SphericalScanReader check(xv(path), 4, false);
        ASSERT_TRUE(check.colourBlockDecodes());
    }
    // Same grid, same sizes of everything, other colours.
    XvcTest::writeXvc(path, colouredImage(20, 220, 90));
    SphericalScanReader reader(xv(path), 4, true);
    EXPECT_EQ(SphericalColourStore::size(), 1u); // the old entry matched nothing
    const auto p = reader.getRawPixel(3, 7);
    // JPEG is lossy, so the colours are compared with a tolerance.
    EXPECT_NEAR(p.color.x, 20, 3);
    EXPECT_NEAR(p.color.y, 220, 3);
    EXPECT_NEAR(p.color.z, 90, 3);
    // decodedAfresh empties the store, so it has to run after the size check above.
    EXPECT_EQ(reader.colorImage, decodedAfresh(path));
}

TEST_F(SphericalColourStoreTest, EntriesMatchOnGridSizeAndBytesAndTheOldestGoesFirst)
{
    const std::vector<std::uint8_t> block{1, 2, 3, 4};
    // Two rows of nine bytes, which is three RGB pixels each, to fit the 2 x 3 grid.
    const SphericalColourStore::Image image(2, std::vector<std::uint8_t>(9, 7));
    SphericalColourStore::keep(2, 3, block, image);
    SphericalColourStore::Image out;
    EXPECT_FALSE(SphericalColourStore::take(3, 3, block.data(), block.size(), out)); // other grid
    // Each failed attempt differs from the entry in one respect only: grid, length, then the last
    // byte. None may remove the entry or touch the output.
    EXPECT_FALSE(SphericalColourStore::take(2, 3, block.data(), block.size() - 1, out));
    const std::vector<std::uint8_t> other{1, 2, 3, 5};
    EXPECT_FALSE(SphericalColourStore::take(2, 3, other.data(), other.size(), out));
    EXPECT_TRUE(out.empty());
    EXPECT_TRUE(SphericalColourStore::take(2, 3, block.data(), block.size(), out));
    EXPECT_EQ(out, image);
    // A successful take removes the entry, so the same request fails the second time.
    EXPECT_FALSE(SphericalColourStore::take(2, 3, block.data(), block.size(), out));

    // Keeps the blocks {0}, {1} and {2}. The test needs a capacity below three, so that the first
    // block has been pushed out while the last is still there.
    for (std::uint8_t k = 0; k < 3; ++k)
        SphericalColourStore::keep(2, 3, std::vector<std::uint8_t>{k}, image);
    EXPECT_EQ(SphericalColourStore::size(), SphericalColourStore::kCapacity);
    const std::uint8_t first = 0;
    const std::uint8_t last = 2;
    EXPECT_FALSE(SphericalColourStore::take(2, 3, &first, 1, out));
    EXPECT_TRUE(SphericalColourStore::take(2, 3, &last, 1, out));
    SphericalColourStore::release();
    EXPECT_EQ(SphericalColourStore::size(), 0u);
}
