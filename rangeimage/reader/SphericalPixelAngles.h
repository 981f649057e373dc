#pragma once
// Sine and cosine of every column's and row's reference angle and of every offset step of a
// range image, so a stored pixel is turned into its point without a trigonometric call. The
// reader builds one for its file; whoever holds the planes a file is written from builds the
// same one from the model the file's header gives back, and decodes the same points.

#include <cstdint>
#include <vector>

#include "platform/foundation/XVSphericalModel.h"
#include "rangeimage/reader/SphericalScanPixels.h"

namespace Velmora::Oravex::Data {

class SphericalPixelAngles {
public:
    void build(const Foundation::XVSphericalModel& model, double angleUnit);

    bool covers(std::uint64_t column, std::uint64_t row) const
    {
        return column < mColumnAngles.size() && row < mRowAngles.size();
    }

    // The point of a stored pixel of a covered cell: the reference angles plus the offsets,
    // by the angle-sum identities.
    void point(const SphericalTilePixel& stored, std::uint64_t column, std::uint64_t row, double rangeUnit, double& x,
               double& y, double& z) const
    {
        const SinCos& a0 = mColumnAngles[column];
        const SinCos& e0 = mRowAngles[row];
        const SinCos& da = mOffsetAngles[stored.azimuthOffset];
        const SinCos& de = mOffsetAngles[stored.elevationOffset];
        const double cosAz = a0.cos * da.cos - a0.sin * da.sin;
        const double sinAz = a0.sin * da.cos + a0.cos * da.sin;
        const double cosEl = e0.cos * de.cos - e0.sin * de.sin;
        const double sinEl = e0.sin * de.cos + e0.cos * de.sin;
        const double range = stored.range * rangeUnit;
        x = range * cosEl * cosAz;
        y = range * cosEl * sinAz;
        z = range * sinEl;
    }

private:
    struct SinCos {
        double sin = 0.0;
        double cos = 1.0;
    };
    std::vector<SinCos> mColumnAngles;
    std::vector<SinCos> mRowAngles;
    std::vector<SinCos> mOffsetAngles;
};

} // namespace Velmora::Oravex::Data
