// The draw of the fixed-seed shuffle, checked against its rule on the generator's raw outputs
// for bounds where the rejection matters: near 2^31 about half of the outputs are rejected,
// and at 2^32 - 1 and 2^32 the limits of the 32-bit range are reached.

#include <cstdint>
#include <random>

#include <gtest/gtest.h>

#include "indexer/voxel/VoxelShuffle.h"

namespace {

namespace ie = Velmora::Oravex::ImportExport;

TEST(VoxelShuffleDraw, FollowsTheRejectionRuleOverTheWholeRange)
{
    const std::uint64_t bounds[] = {
        2, 3, 7, 1000003, 0x7FFFFFFFull, 0x80000001ull, 3000000000ull, 0xFFFFFFFEull, 0xFFFFFFFFull, 0x100000000ull};
    for (const std::uint64_t m : bounds) {
        std::mt19937 drawn(ie::VoxelShuffleSeed);
        std::mt19937 raw(ie::VoxelShuffleSeed);
        constexpr std::uint64_t kMax = 0xFFFFFFFFull;
        for (int i = 0; i < 2000; ++i) {
            std::uint64_t expected = 0;
            for (;;) {
                const std::uint64_t r = raw();
                if (r / m < kMax / m || kMax % m == m - 1) {
                    expected = r % m;
                    break;
                }
            }
            ASSERT_EQ(ie::drawVoxelShuffleIndex(drawn, m), expected) << "m = " << m << ", draw " << i;
        }
        // Both consumed the same outputs.
        EXPECT_EQ(drawn(), raw()) << "m = " << m;
    }
}

} // namespace
