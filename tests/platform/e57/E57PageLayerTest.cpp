// The page layer: checksum parameters and the mapping between stored and logical offsets.

#include "platform/e57/E57Exception.h"
#include "platform/e57/E57PagedFile.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using namespace Velmora::Oravex::E57;

TEST(E57PageLayer, ChecksumIsCrc32cWithItsCheckValue)
{
    const char* text = "123456789";
    EXPECT_EQ(crc32c(reinterpret_cast<const uint8_t*>(text), 9), 0xE3069283u);
    // Lengths that are not a multiple of the 8-byte step of the fast path.
    std::vector<uint8_t> page(1020);
    // 1020 bytes are 127 steps of eight and a tail of four; dropping one byte leaves a tail of
    // three. Changing the last byte must change the result, which proves that the tail is
    // included.
    for (size_t i = 0; i < page.size(); ++i)
        page[i] = uint8_t(i * 31 + 7);
    const uint32_t whole = crc32c(page.data(), page.size());
    EXPECT_NE(whole, crc32c(page.data(), page.size() - 1));
    page[1019] ^= 1;
    EXPECT_NE(whole, crc32c(page.data(), page.size()));
}

TEST(E57PageLayer, OffsetsMapBetweenStoredAndLogicalBytes)
{
    // A stored page has 1020 data bytes and 4 checksum bytes. Stored offset 740736 is page 723,
    // byte 384, so its logical offset is 723 * 1020 + 384 = 737844. Offsets inside a checksum have
    // no logical counterpart and throw.
    const struct {
        uint64_t physical;
        uint64_t logical;
    } cases[] = {{0, 0}, {48, 48}, {1019, 1019}, {1024, 1020}, {2043, 2039}, {740736, 737844}};
    for (const auto& c : cases) {
        EXPECT_EQ(PagedFile::physicalToLogical(c.physical), c.logical) << c.physical;
        EXPECT_EQ(PagedFile::logicalToPhysical(c.logical), c.physical) << c.logical;
    }
    for (uint64_t inChecksum : {1020u, 1023u, 2044u})
        EXPECT_THROW(PagedFile::physicalToLogical(inChecksum), E57Exception) << inChecksum;
}

TEST(E57PageLayer, LogicalReadsSkipChecksumsAndStopAtTheEnd)
{
    std::vector<uint8_t> file(3 * 1024);
    for (size_t page = 0; page < 3; ++page) {
        for (size_t i = 0; i < 1020; ++i)
            file[page * 1024 + i] = uint8_t(page * 100 + i % 100);
        const uint32_t crc = crc32c(file.data() + page * 1024, 1020);
        // The checksum is stored with its most significant byte first.
        for (int b = 0; b < 4; ++b)
            file[page * 1024 + 1020 + size_t(b)] = uint8_t(crc >> (24 - 8 * b));
    }
    PagedFile paged(makeMemoryByteSource(file));
    EXPECT_EQ(paged.logicalLength(), 3060u);
    std::vector<uint8_t> got(6);
    // Logical bytes 1017 to 1019 end page 0 and the next three begin page 1, with the four
    // checksum bytes left out.
    paged.readLogical(1017, got.data(), got.size());
    EXPECT_EQ(got, (std::vector<uint8_t>{17, 18, 19, 100, 101, 102}));
    // 3055 + 6 is 3061, one byte past the end, and the read throws instead of returning a short
    // result.
    EXPECT_THROW(paged.readLogical(3055, got.data(), got.size()), E57Exception);
    file[2 * 1024 + 5] ^= 1;
    PagedFile damaged(makeMemoryByteSource(file));
    damaged.readLogical(0, got.data(), got.size()); // untouched pages still read
    // Logical 2040 is byte 0 of page 2 while the changed byte is number 5, so the whole page is
    // verified even for a one-byte read.
    EXPECT_THROW(damaged.readLogical(2040, got.data(), 1), E57Exception);
}

} // namespace
