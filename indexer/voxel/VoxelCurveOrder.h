#pragma once
// The order in which the voxel build inserts a leaf's points: along a space-filling (Morton)
// curve over the leaf's cube, so that points taken one after another lie close in space.
// A pure function of the positions and the cube.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/foundation/XVBox.h"

namespace Velmora::Oravex::ImportExport {

// The positions 0 .. n-1 of the list `listed` (indices into `points`) ascending by the Morton
// code of their points' positions quantised to 2^21 steps per axis of `cube`; equal codes keep
// list order. The codes are taken in point order and only then looked up in list order, so a
// shuffled list costs no random reads of the points.
template <typename PointT>
std::vector<std::int32_t> voxelCurveOrder(const std::vector<PointT>& points, const std::vector<std::int32_t>& listed,
                                          const Foundation::XVBox& cube)
{
    struct KeyedIndex {
        std::uint64_t key;
        std::int32_t index;
    };

    const Foundation::XVVector3T<double> origin = cube.getMin();
    const double edge = cube.getMax().x - cube.getMin().x;
    const double scale = edge > 0.0 && std::isfinite(edge) ? 2097152.0 / edge : 0.0;
    const auto quantise = [scale](double value, double low) -> std::uint64_t {
        const double t = (value - low) * scale;
        if (!(t >= 0.0))
            return 0;
        if (t >= 2097151.0)
            return 2097151;
        return static_cast<std::uint64_t>(t);
    };
    const auto spread = [](std::uint64_t v) {
        v &= 0x1FFFFF;
        v = (v | (v << 32)) & 0x1F00000000FFFFull;
        v = (v | (v << 16)) & 0x1F0000FF0000FFull;
        v = (v | (v << 8)) & 0x100F00F00F00F00Full;
        v = (v | (v << 4)) & 0x10C30C30C30C30C3ull;
        v = (v | (v << 2)) & 0x1249249249249249ull;
        return v;
    };
    std::vector<std::uint64_t> codes(points.size());
    for (std::size_t i = 0; i < points.size(); ++i) {
        const Foundation::XVVector3T<double>& p = points[i].position;
        codes[i] = spread(quantise(p.x, origin.x)) | (spread(quantise(p.y, origin.y)) << 1) |
                   (spread(quantise(p.z, origin.z)) << 2);
    }
    const std::size_t n = listed.size();
    std::vector<KeyedIndex> keyed(n);
    for (std::size_t j = 0; j < n; ++j)
        keyed[j] = {codes[static_cast<std::size_t>(listed[j])], static_cast<std::int32_t>(j)};
    std::vector<std::uint64_t>().swap(codes);
    // Ascending by key, equal keys in list order: a stable radix sort of the 63-bit keys from
    // the lowest digit up, started from list order.
    constexpr int kDigitBits = 11;
    constexpr int kDigits = (63 + kDigitBits - 1) / kDigitBits;
    constexpr std::size_t kBuckets = std::size_t(1) << kDigitBits;
    std::vector<std::uint32_t> histogram(kDigits * kBuckets, 0);
    for (const KeyedIndex& entry : keyed)
        for (int d = 0; d < kDigits; ++d)
            ++histogram[d * kBuckets + ((entry.key >> (d * kDigitBits)) & (kBuckets - 1))];
    std::vector<KeyedIndex> other(n);
    for (int d = 0; d < kDigits; ++d) {
        std::uint32_t* count = &histogram[d * kBuckets];
        // A digit that every key shares leaves the order as it is.
        if (n == 0 || count[(keyed[0].key >> (d * kDigitBits)) & (kBuckets - 1)] == n)
            continue;
        std::uint32_t offset = 0;
        for (std::size_t b = 0; b < kBuckets; ++b) {
            const std::uint32_t c = count[b];
            count[b] = offset;
            offset += c;
        }
        for (const KeyedIndex& entry : keyed)
            other[count[(entry.key >> (d * kDigitBits)) & (kBuckets - 1)]++] = entry;
        keyed.swap(other);
    }
    std::vector<std::int32_t> order(n);
    for (std::size_t i = 0; i < n; ++i)
        order[i] = keyed[i].index;
    return order;
}

} // namespace Velmora::Oravex::ImportExport
