/*
 * Fills the sine and cosine tables that point() combines, asking the model once per column and
 * once per row, not per pixel.
 */
#include "rangeimage/reader/SphericalPixelAngles.h"

#include <cmath>

namespace Velmora::Oravex::Data {

void SphericalPixelAngles::build(const Foundation::XVSphericalModel& model, double angleUnit)
{
    const std::uint64_t columns = model.getColumnCount();
    const std::uint64_t rows = model.getRowCount();
    mColumnAngles.resize(columns);
    mRowAngles.resize(rows);
    double azimuth = 0.0;
    double elevation = 0.0;
    // Azimuth is sampled along row 0 only, so it must not vary with the row; likewise elevation
    // with the column.
    for (std::uint64_t c = 0; c < columns; ++c) {
        model.polarFromImage(c, 0, azimuth, elevation);
        mColumnAngles[c] = {std::sin(azimuth), std::cos(azimuth)};
    }
    for (std::uint64_t r = 0; r < rows; ++r) {
        model.polarFromImage(0, r, azimuth, elevation);
        mRowAngles[r] = {std::sin(elevation), std::cos(elevation)};
    }
    // Entry 0 is sine 0, cosine 1, so a zero offset keeps the reference angle.
    mOffsetAngles.resize(256);
    for (std::size_t i = 0; i < 256; ++i)
        mOffsetAngles[i] = {std::sin(double(i) * angleUnit), std::cos(double(i) * angleUnit)};
}

} // namespace Velmora::Oravex::Data
