#pragma once
// The containment test of Foundation::XVBox::contains (closed bounds, false for NaN) over runs
// of points, without branches: two points at a time in vector registers where the target has
// them. A value type made per query box.

#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/foundation/XVBox.h"

namespace Velmora::Oravex::ImportExport {

class VoxelBoxTest {
public:
    explicit VoxelBoxTest(const Foundation::XVBox& box)
        : mLo{box.getMin().x, box.getMin().y, box.getMin().z}, mHi{box.getMax().x, box.getMax().y, box.getMax().z}
    {
    }

    bool contains(double x, double y, double z) const
    {
        return (x >= mLo[0]) & (x <= mHi[0]) & (y >= mLo[1]) & (y <= mHi[1]) & (z >= mLo[2]) & (z <= mHi[2]);
    }

    // Entries [first, last) of the coordinate columns: each entry number is written at
    // out[count] and kept (count advanced) when its point lies in the box. Returns the count.
    std::size_t keep(const double* xs, const double* ys, const double* zs, std::uint32_t first, std::uint32_t last,
                     std::uint32_t* out, std::size_t count) const
    {
        std::uint32_t e = first;
#if defined(__SSE2__)
        const __m128d lx = _mm_set1_pd(mLo[0]), hx = _mm_set1_pd(mHi[0]);
        const __m128d ly = _mm_set1_pd(mLo[1]), hy = _mm_set1_pd(mHi[1]);
        const __m128d lz = _mm_set1_pd(mLo[2]), hz = _mm_set1_pd(mHi[2]);
        for (; e + 2 <= last; e += 2) {
            const __m128d x = _mm_loadu_pd(xs + e);
            const __m128d y = _mm_loadu_pd(ys + e);
            const __m128d z = _mm_loadu_pd(zs + e);
            // Ordered comparisons: false for NaN, as the scalar operators.
            const __m128d inX = _mm_and_pd(_mm_cmpge_pd(x, lx), _mm_cmple_pd(x, hx));
            const __m128d inY = _mm_and_pd(_mm_cmpge_pd(y, ly), _mm_cmple_pd(y, hy));
            const __m128d inZ = _mm_and_pd(_mm_cmpge_pd(z, lz), _mm_cmple_pd(z, hz));
            const int inside = _mm_movemask_pd(_mm_and_pd(_mm_and_pd(inX, inY), inZ));
            out[count] = e;
            count += static_cast<std::size_t>(inside & 1);
            out[count] = e + 1;
            count += static_cast<std::size_t>(inside >> 1);
        }
#endif
        for (; e < last; ++e) {
            out[count] = e;
            count += contains(xs[e], ys[e], zs[e]) ? 1 : 0;
        }
        return count;
    }

    // The (x, y, z) triples [0, n) of `xyz` that lie in the box, moved to the front in their
    // order. Returns how many.
    std::size_t keepTriples(double* xyz, std::size_t n) const
    {
        std::size_t count = 0;
        for (std::size_t i = 0; i < n; ++i) {
            const double x = xyz[3 * i], y = xyz[3 * i + 1], z = xyz[3 * i + 2];
            xyz[3 * count] = x;
            xyz[3 * count + 1] = y;
            xyz[3 * count + 2] = z;
            count += contains(x, y, z) ? 1 : 0;
        }
        return count;
    }

    // How many of the (x, y, z) triples [0, n) lie in the box.
    std::size_t countTriples(const double* xyz, std::size_t n) const
    {
        std::size_t count = 0;
        for (std::size_t i = 0; i < n; ++i)
            count += contains(xyz[3 * i], xyz[3 * i + 1], xyz[3 * i + 2]) ? 1 : 0;
        return count;
    }

private:
    double mLo[3];
    double mHi[3];
};

} // namespace Velmora::Oravex::ImportExport
