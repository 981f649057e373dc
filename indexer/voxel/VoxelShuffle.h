#pragma once
// The fixed-seed shuffle of the voxel build. The same input must give the same scan file on
// every platform, so the draw rule is written out here instead of relying on the standard
// library's shuffle or distributions (whose sequences differ between implementations); only
// the Mersenne twister itself, whose output the standard fixes, is taken from <random>.

#include <cstdint>
#include <random>
#include <utility>
#include <vector>

namespace Velmora::Oravex::ImportExport {

inline constexpr std::uint32_t VoxelShuffleSeed = 8675309;

// An unbiased draw from [0, m) for 1 <= m <= 2^32: an output r is taken when it lies below the
// largest multiple of m that fits in 32 bits (or when every output does), otherwise the next.
inline std::uint32_t drawVoxelShuffleIndex(std::mt19937& generator, std::uint64_t m)
{
    constexpr std::uint64_t kMax = 0xFFFFFFFFull;
    for (;;) {
        const std::uint64_t r = generator();
        if (r / m < kMax / m || kMax % m == m - 1)
            return static_cast<std::uint32_t>(r % m);
    }
}

// Permutes the list in place: for t = 1 .. n-1, j = draw(t + 1), and entries t and j are
// swapped when they differ. A fresh generator seeded with VoxelShuffleSeed serves each call.
template <typename T>
void shuffleVoxelPoints(std::vector<T>& list)
{
    std::mt19937 generator(VoxelShuffleSeed);
    const std::size_t n = list.size();
    for (std::size_t t = 1; t < n; ++t) {
        const std::size_t j = drawVoxelShuffleIndex(generator, static_cast<std::uint64_t>(t) + 1);
        if (j != t)
            std::swap(list[t], list[j]);
    }
}

} // namespace Velmora::Oravex::ImportExport
