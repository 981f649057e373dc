#pragma once
// A synthetic structured scan with known contents per cell, for round trips through the
// generator and the readers: 100 x 50 cells of 0.01 rad, one point per cell at a jittered
// direction inside it (some inner cells left empty), then farther duplicates of some cells
// and points outside the grid, which must all end up in the side file as given.

#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/foundation/XVAngle.h"
#include "platform/foundation/XVSphericalModel.h"
#include "tests/support/rangeimage/SyntheticScan.h"

namespace xvtest {

struct RoundTripCell {
    bool filled = false;
    SourcePoint point;
};

struct RoundTripScan {
    F::XVSphericalModel model;
    std::vector<RoundTripCell> cells; // row-major
    std::vector<SourcePoint> extras;  // expected side points, in order
    std::vector<SourcePoint> points;  // the source's points, in delivery order
    std::uint64_t columns = 0, rows = 0;

    std::uint64_t filledCount() const
    {
        std::uint64_t n = 0;
        for (const auto& c : cells)
            n += c.filled;
        return n;
    }
};

inline F::XVVector4T<unsigned char> roundTripColour(std::uint64_t c, std::uint64_t r)
{
    return {std::uint8_t(c * 2), std::uint8_t(r * 5), 128, 255};
}

inline RoundTripScan makeRoundTripScan()
{
    const auto a = F::XVAngle::createFromRadians;
    RoundTripScan s;
    s.model = F::XVSphericalModel(a(0.01), a(0.01), a(0.5), a(-0.5), a(0.25), a(-0.25));
    s.columns = s.model.getColumnCount();
    s.rows = s.model.getRowCount();
    s.cells.resize(s.columns * s.rows);
    std::uint32_t seed = 12345;
    auto jitter = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return 0.05 + 0.9 * double(seed >> 8) / double(1u << 24);
    };
    for (std::uint64_t r = 0; r < s.rows; ++r)
        for (std::uint64_t c = 0; c < s.columns; ++c) {
            const std::uint64_t i = r * s.columns + c;
            // Empty cells lie inside, where the panorama's black pixels get filled.
            if (i % 37 == 5 && r > 0 && c > 0 && r + 1 < s.rows && c + 1 < s.columns)
                continue;
            const double az = 0.5 - (double(c) + jitter()) * 0.01;
            const double el = 0.25 - (double(r) + jitter()) * 0.01;
            const double range = 2.0 + 0.01 * double(c) + 0.003 * double(r);
            const float intensity = float(double(c * 50 + r) / 5000.0);
            s.cells[i].filled = true;
            s.cells[i].point = pointAt(az, el, range, roundTripColour(c, r), intensity);
            s.points.push_back(s.cells[i].point);
        }
    // Farther points in filled cells, then points outside the grid.
    for (std::uint64_t k = 0; k < 40; ++k) {
        const std::uint64_t i = (k * 131 + 7) % s.cells.size();
        if (!s.cells[i].filled)
            continue;
        const auto& base = s.cells[i].point;
        const double d = std::sqrt(base.position.lengthSquared());
        SourcePoint far = base;
        far.position = base.position * ((d + 1.0 + 0.01 * double(k)) / d);
        far.color = {9, 8, 7, 255};
        far.intensity = 0.5f;
        s.extras.push_back(far);
    }
    for (int k = 0; k < 5; ++k)
        s.extras.push_back(pointAt(0.6 + 0.1 * k, 0.1, 4.0 + k, F::XVVector4T<unsigned char>{1, 2, 3, 255}, 0.25f));
    s.points.insert(s.points.end(), s.extras.begin(), s.extras.end());
    return s;
}

} // namespace xvtest
