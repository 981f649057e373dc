#pragma once
// The angular grid of a structured scan: columns along azimuth, rows along elevation.
// It is built from six angles: the azimuth step, the elevation step, then the two azimuth
// limits and the two elevation limits, each in the order "first, second". Angles are used
// as given (not folded). The grid walks from the first limit towards the second, so its
// signed increment is -step when the second limit is below the first (the usual case:
// maximum first) and +step otherwise.
//
// The counts are rebuilt as round-to-nearest of span / step, so a model rebuilt from its own
// stored parameters (getAzimuthParameters / getElevationParameters, with the step taken as
// minus the increment) is identical. A model with a non-finite angle, a zero step, a count
// below 1 or above kMaxCount is invalid and reports zero rows and columns.
//
// Cell (column, row) has the reference angles start + (index + 1) * increment when the
// increment is negative and start + index * increment otherwise: the lower edge of the
// cell, so the angle of every point in it lies at or above its reference angle.

#include "platform/foundation/XVAngle.h"
#include "platform/foundation/XVVector.h"

#include <cstdint>

namespace Velmora::Oravex::Foundation {

class XVSphericalModel {
public:
    struct AngularParameters {
        double first = 0.0;     // first angle limit
        double second = 0.0;    // second angle limit
        double increment = 0.0; // signed angle per column (or row)
    };

    static constexpr std::uint64_t kMaxCount = 0x7FFFFFFF;

    // Steps of 1 rad, azimuth from pi to -pi, elevation from pi/2 to -pi/2.
    XVSphericalModel();
    XVSphericalModel(XVAngle azimuthStep, XVAngle elevationStep, XVAngle azimuthFirst, XVAngle azimuthSecond,
                     XVAngle elevationFirst, XVAngle elevationSecond);

    // The whole sphere (azimuth pi to -pi, elevation pi/2 to -pi/2) at one step on both axes.
    static XVSphericalModel standardPanorama(XVAngle step);

    bool isValid() const { return mValid; }
    std::uint64_t getRowCount() const { return mRows; }
    std::uint64_t getColumnCount() const { return mColumns; }

    AngularParameters getAzimuthParameters() const { return mAzimuth; }
    AngularParameters getElevationParameters() const { return mElevation; }
    void getAngleInformation(double& azimuthStart, double& azimuthIncrement, double& elevationStart,
                             double& elevationIncrement) const;

    // Reference angles (azimuth, elevation) of a cell, as described above.
    void polarFromImage(std::uint64_t column, std::uint64_t row, double& azimuth, double& elevation) const;
    XVVector2T<double> polarFromImage(std::uint64_t column, std::uint64_t row) const;

    // The cell that holds the direction of a point (azimuth atan2(y, x), elevation
    // asin(z / |p|)), with the index rule the range-image encoder uses (truncation toward
    // zero). False, with the outputs unchanged, for the origin, a non-finite point, an
    // invalid model or a cell outside the grid.
    bool imageFromCartesian(const XVVector3T<double>& point, std::int64_t& column, std::int64_t& row) const;

    // Radians per step of a `bits`-bit angle offset such that the offset of any angle inside
    // a cell, rounded to the nearest step, fits in `bits` bits with one step to spare.
    // `bits` is clamped to [2, 31]; an invalid model gives 1e-5.
    double computeTargetPrecision(unsigned bits) const;

    bool operator==(const XVSphericalModel& o) const;

private:
    AngularParameters mAzimuth;
    AngularParameters mElevation;
    std::uint64_t mColumns = 0;
    std::uint64_t mRows = 0;
    bool mValid = false;
};

static_assert(sizeof(XVSphericalModel::AngularParameters) == 24);

} // namespace Velmora::Oravex::Foundation
