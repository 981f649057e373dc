// The early range and offset streams must leave the written range image byte for byte what a
// write that compresses every tile whole gives, whatever order the grid's columns are filled
// in, including cells changed after their tile column was started.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <random>
#include <vector>

#include "rangeimage/writer/EarlyTileStreams.h"
#include "rangeimage/writer/SphericalScanWriter.h"
#include "tests/support/rangeimage/TestFiles.h"
#include "tests/support/rangeimage/WriterPlanes.h"

namespace {

using namespace Velmora::Oravex;
using Data::EarlyTileStreams;
using Data::SphericalScanWriter;
using Foundation::XVSphericalModel;
using Foundation::XVString;

constexpr std::uint64_t kColumns = 530;
constexpr std::uint64_t kRows = 170;

XVSphericalModel gridModel() { return xvtest::writerGridModel(kColumns, kRows, 0.002); }

using Planes = xvtest::WriterPlanes;

// Smooth ranges with noise, as a scan gives, so the streams are neither trivial nor random.
Planes finalPlanes(unsigned seed)
{
    Planes p(kColumns * kRows);
    std::mt19937 rng(seed);
    for (std::uint64_t r = 0; r < kRows; ++r)
        for (std::uint64_t c = 0; c < kColumns; ++c) {
            const std::uint64_t i = r * kColumns + c;
            p.range[i] = (c % 97 == 0) ? 0u : std::uint32_t(20000 + 30 * r + 7 * c + rng() % 50);
            p.azimuth[i] = std::uint8_t(rng() % 4 == 0 ? rng() : 128);
            p.elevation[i] = std::uint8_t(r % 2 == 0 ? 64 : rng());
            p.intensity[i] = std::uint16_t(rng());
            p.colour[i * 3] = std::uint8_t(c);
            p.colour[i * 3 + 1] = std::uint8_t(r);
            p.colour[i * 3 + 2] = 9;
        }
    return p;
}

// A block of records: the grid columns it reaches, and whether it leaves them as they end
// (else it writes values that a later block overwrites).
struct Block {
    std::uint64_t first, last;
    bool final;
};

enum class Order { ColumnByColumn, BackAndForth, EveryBlockEverywhere, ReversedWithAGap };

std::vector<Block> blocksFor(Order order)
{
    std::vector<Block> blocks;
    switch (order) {
        case Order::ColumnByColumn:
            for (std::uint64_t c = 0; c < kColumns; c += 37)
                blocks.push_back({c, std::min(kColumns - 1, c + 36), true});
            break;
        case Order::BackAndForth:
            // Every stretch is first filled with values that a later block replaces, after the
            // stretches in between were placed and their columns started.
            for (std::uint64_t c = 0; c < kColumns; c += 60)
                blocks.push_back({c, std::min(kColumns - 1, c + 59), false});
            for (std::uint64_t c = 0; c < kColumns; c += 60)
                blocks.push_back({c, std::min(kColumns - 1, c + 59), true});
            for (std::uint64_t c = 0; c < kColumns; c += 120)
                blocks.push_back({c, std::min(kColumns - 1, c + 9), true});
            break;
        case Order::EveryBlockEverywhere:
            for (int b = 0; b < 6; ++b)
                blocks.push_back({0, kColumns - 1, b == 5});
            break;
        case Order::ReversedWithAGap: {
            // Right to left, two stretches in the middle left for last.
            blocks.push_back({0, kColumns - 1, false});
            std::vector<Block> deferred;
            for (std::uint64_t c = kColumns; c > 0;) {
                const std::uint64_t first = c >= 50 ? c - 50 : 0;
                (first >= 130 && first < 250 ? deferred : blocks).push_back({first, c - 1, true});
                c = first;
            }
            blocks.insert(blocks.end(), deferred.begin(), deferred.end());
            break;
        }
    }
    return blocks;
}

void applyBlock(Planes& into, const Planes& final, const Block& block, std::mt19937& rng)
{
    for (std::uint64_t r = 0; r < kRows; ++r)
        for (std::uint64_t c = block.first; c <= block.last; ++c) {
            const std::uint64_t i = r * kColumns + c;
            into.range[i] = block.final ? final.range[i] : std::uint32_t(rng());
            into.azimuth[i] = block.final ? final.azimuth[i] : std::uint8_t(rng());
            into.elevation[i] = block.final ? final.elevation[i] : std::uint8_t(rng());
        }
}

bool writeFile(const std::filesystem::path& path, const Planes& p, const EarlyTileStreams* early)
{
    SphericalScanWriter writer(gridModel(), 1e-4);
    return writer.write(XVString(path.wstring().c_str()), p.colour.data(), p.range.data(), p.azimuth.data(),
                        p.elevation.data(), p.intensity.data(), nullptr, 0, early);
}

class EarlyTileStreamsOrder : public ::testing::TestWithParam<Order> {};

TEST_P(EarlyTileStreamsOrder, WrittenFileIsTheWholeWriteWhateverOrderTheColumnsAreFilledIn)
{
    ASSERT_EQ(gridModel().getColumnCount(), kColumns);
    ASSERT_EQ(gridModel().getRowCount(), kRows);
    xvtest::TempFolder dir;
    const Planes final = finalPlanes(11);
    Planes planes(kColumns * kRows);
    planes.colour = final.colour;
    planes.intensity = final.intensity;
    std::mt19937 rng(5);
    const std::vector<Block> blocks = blocksFor(GetParam());
    std::uint64_t earlyTiles = 0;
    {
        EarlyTileStreams early(kColumns, kRows, 50, planes.range.data(), planes.azimuth.data(),
                               planes.elevation.data());
        for (std::size_t b = 0; b < blocks.size(); ++b) {
            early.reach(blocks[b].first, blocks[b].last);
            applyBlock(planes, final, blocks[b], rng);
            if (b + 1 < blocks.size())
                early.startSettled(blocks[b + 1].first, blocks[b + 1].last);
            // Every other block, the work started so far ends before the next block is placed.
            if (b % 2 == 0)
                early.waitForStarted();
        }
        early.startSettled(1, 0, true);
        early.waitForStarted();
        early.finish();
        for (std::uint64_t tc = 0; tc * 50 < kColumns; ++tc)
            for (std::uint64_t tr = 0; tr * 50 < kRows; ++tr)
                earlyTiles += early.tile(tc, tr) != nullptr;
        ASSERT_TRUE(writeFile(dir / "early.xvc", planes, &early));
    }
    ASSERT_TRUE(planes.range == final.range && planes.azimuth == final.azimuth && planes.elevation == final.elevation);
    ASSERT_TRUE(writeFile(dir / "whole.xvc", final, nullptr));
    // Once all records are placed every tile column is started, unless it was started twice
    // already (the orders that come back to columns they left), and its work is waited for.
    if (GetParam() == Order::ColumnByColumn || GetParam() == Order::EveryBlockEverywhere)
        EXPECT_EQ(earlyTiles, 11u * 4u);
    else
        EXPECT_GT(earlyTiles, 0u);
    const auto a = xvtest::readFileBytes(dir / "early.xvc");
    const auto b = xvtest::readFileBytes(dir / "whole.xvc");
    ASSERT_GT(a.size(), 1000u);
    EXPECT_TRUE(a == b);
}

INSTANTIATE_TEST_SUITE_P(Orders, EarlyTileStreamsOrder,
                         ::testing::Values(Order::ColumnByColumn, Order::BackAndForth, Order::EveryBlockEverywhere,
                                           Order::ReversedWithAGap));

TEST(EarlyTileStreams, ColumnsLeftBehindAreDeflatedBeforeTheLastBlockAndStopLeavesTheRestToTheWriter)
{
    Planes planes = finalPlanes(3);
    EarlyTileStreams early(kColumns, kRows, 50, planes.range.data(), planes.azimuth.data(), planes.elevation.data());
    // Columns 0-99 placed, then 100-199 placed while 200-299 come next: tile columns 0 and 1
    // are settled, 2 and 3 are not.
    early.reach(0, 99);
    early.startSettled(100, 199);
    early.reach(100, 199);
    early.startSettled(200, 299);
    early.waitForStarted();
    early.finish();
    EXPECT_NE(early.tile(0, 0), nullptr);
    EXPECT_NE(early.tile(1, 3), nullptr);
    EXPECT_EQ(early.tile(2, 0), nullptr);
    EXPECT_EQ(early.tile(4, 0), nullptr);
    EXPECT_EQ(early.tile(0, 4), nullptr);
    EXPECT_EQ(early.tile(11, 0), nullptr);
    EXPECT_FALSE(early.covers(kColumns, kRows, 40));
}

} // namespace
