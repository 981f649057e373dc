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
// code of their points' positions quantised to 2^10 steps per axis of `cube`; equal codes keep
// list order. The codes are taken in point order and only then looked up in list order, so a
// shuffled list costs no random reads of the points. The steps are four times finer than the
// cells of the insertion depth: finer codes would sort points that land in one leaf anyway.
template <typename PointT>
std::vector<std::int32_t> voxelCurveOrder(const std::vector<PointT>& points, const std::vector<std::int32_t>& listed,
                                          const Foundation::XVBox& cube)
{
    struct KeyedIndex {
        std::uint32_t key;
        std::int32_t index;
    };
    constexpr int kAxisBits = 10;
    constexpr std::uint32_t kSteps = 1u << kAxisBits;

    const Foundation::XVVector3T<double> origin = cube.getMin();
    const double edge = cube.getMax().x - cube.getMin().x;
    const double scale = edge > 0.0 && std::isfinite(edge) ? static_cast<double>(kSteps) / edge : 0.0;
    const auto quantise = [scale](double value, double low) -> std::uint32_t {
        const double t = (value - low) * scale;
        if (!(t >= 0.0))
            return 0;
        if (t >= static_cast<double>(kSteps - 1))
            return kSteps - 1;
        return static_cast<std::uint32_t>(t);
    };
    // The ten bits of v, two zero bits after each.
    const auto spread = [](std::uint32_t v) {
        v &= 0x3FF;
        v = (v | (v << 16)) & 0x030000FFu;
        v = (v | (v << 8)) & 0x0300F00Fu;
        v = (v | (v << 4)) & 0x030C30C3u;
        v = (v | (v << 2)) & 0x09249249u;
        return v;
    };
    std::vector<std::uint32_t> codes(points.size());
    for (std::size_t i = 0; i < points.size(); ++i) {
        const Foundation::XVVector3T<double>& p = points[i].position;
        codes[i] = spread(quantise(p.x, origin.x)) | (spread(quantise(p.y, origin.y)) << 1) |
                   (spread(quantise(p.z, origin.z)) << 2);
    }
    const std::size_t n = listed.size();
    std::vector<KeyedIndex> keyed(n);
    for (std::size_t j = 0; j < n; ++j)
        keyed[j] = {codes[static_cast<std::size_t>(listed[j])], static_cast<std::int32_t>(j)};
    std::vector<std::uint32_t>().swap(codes);
    // Ascending by key, equal keys in list order: a stable radix sort of the 30-bit keys from
    // the lowest digit up, started from list order.
    constexpr int kDigitBits = kAxisBits;
    constexpr int kDigits = 3;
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
