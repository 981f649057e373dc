/*
 * Builds the angular grid and converts between cells and directions. The constructor runs
 * buildAxis() once per axis, which fixes the signed increment and the cell count; the model is
 * valid only if both succeed. Lookups then divide an angle's distance from the first limit by the
 * increment, and referenceAngle() goes the other way. Nothing is folded, so angles and limits must
 * already lie in the same turn.
 */
#include "platform/foundation/XVSphericalModel.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace Velmora::Oravex::Foundation {

namespace {

// Builds one axis; false when the axis makes the model invalid.
bool buildAxis(double step, double first, double second, XVSphericalModel::AngularParameters& axis,
               std::uint64_t& count)
{
    count = 0;
    // The sign of the step is dropped and taken from the order of the limits, so a stored
    // increment can be passed back in as the step.
    step = std::abs(step);
    axis.first = first;
    axis.second = second;
    axis.increment = (second < first) ? -step : step;
    // The angles are stored before this test, so an invalid model still reports what it was given.
    if (!std::isfinite(step) || !std::isfinite(first) || !std::isfinite(second) || !(step > 0.0))
        return false;
    const double cells = std::abs(first - second) / step;
    // Tested before llround(), whose result is unspecified when out of range; the 0.5 admits just
    // those values that still round to kMaxCount.
    if (!std::isfinite(cells) || cells >= static_cast<double>(XVSphericalModel::kMaxCount) + 0.5)
        return false;
    // The cells need not fill the span exactly: 2 pi at 1 rad is 6.28 and gives 6 columns, pi
    // gives 3 rows.
    const long long rounded = std::llround(cells);
    if (rounded < 1)
        return false;
    count = static_cast<std::uint64_t>(rounded);
    return true;
}

double referenceAngle(const XVSphericalModel::AngularParameters& axis, std::uint64_t index)
{
    const double i = static_cast<double>(index);
    // From pi with increment -1, column 0 covers pi down to pi - 1, and its lower edge is pi - 1,
    // hence the extra step.
    return axis.increment < 0.0 ? axis.first + (i + 1.0) * axis.increment : axis.first + i * axis.increment;
}

} // namespace

XVSphericalModel::XVSphericalModel()
    : XVSphericalModel(XVAngle::createFromRadians(1.0), XVAngle::createFromRadians(1.0),
                       XVAngle::createFromRadians(std::numbers::pi), XVAngle::createFromRadians(-std::numbers::pi),
                       XVAngle::createFromRadians(std::numbers::pi / 2),
                       XVAngle::createFromRadians(-std::numbers::pi / 2))
{
}

XVSphericalModel::XVSphericalModel(XVAngle azimuthStep, XVAngle elevationStep, XVAngle azimuthFirst,
                                   XVAngle azimuthSecond, XVAngle elevationFirst, XVAngle elevationSecond)
{
    const bool azOk = buildAxis(azimuthStep.getUnnormalizedRadians(), azimuthFirst.getUnnormalizedRadians(),
                                azimuthSecond.getUnnormalizedRadians(), mAzimuth, mColumns);
    const bool elOk = buildAxis(elevationStep.getUnnormalizedRadians(), elevationFirst.getUnnormalizedRadians(),
                                elevationSecond.getUnnormalizedRadians(), mElevation, mRows);
    mValid = azOk && elOk;
    // One bad axis clears both counts, so callers never see a grid with only rows or only columns.
    if (!mValid) {
        mColumns = 0;
        mRows = 0;
    }
}

XVSphericalModel XVSphericalModel::standardPanorama(XVAngle step)
{
    return XVSphericalModel(
        step, step, XVAngle::createFromRadians(std::numbers::pi), XVAngle::createFromRadians(-std::numbers::pi),
        XVAngle::createFromRadians(std::numbers::pi / 2), XVAngle::createFromRadians(-std::numbers::pi / 2));
}

void XVSphericalModel::getAngleInformation(double& azimuthStart, double& azimuthIncrement, double& elevationStart,
                                           double& elevationIncrement) const
{
    azimuthStart = mAzimuth.first;
    azimuthIncrement = mAzimuth.increment;
    elevationStart = mElevation.first;
    elevationIncrement = mElevation.increment;
}

void XVSphericalModel::polarFromImage(std::uint64_t column, std::uint64_t row, double& azimuth, double& elevation) const
{
    azimuth = referenceAngle(mAzimuth, column);
    elevation = referenceAngle(mElevation, row);
}

XVVector2T<double> XVSphericalModel::polarFromImage(std::uint64_t column, std::uint64_t row) const
{
    XVVector2T<double> out;
    polarFromImage(column, row, out.x, out.y);
    return out;
}

bool XVSphericalModel::imageFromCartesian(const XVVector3T<double>& p, std::int64_t& column, std::int64_t& row) const
{
    if (!mValid)
        return false;
    const double d = p.length();
    if (!(d > 0.0) || !std::isfinite(d))
        return false;
    const double azimuth = std::atan2(p.y, p.x);
    // Rounding can push the quotient just past 1, where asin() would return NaN.
    const double elevation = std::asin(std::clamp(p.z / d, -1.0, 1.0));
    // Truncation also sends quotients between -1 and 0 to cell 0: with first limit 1.0 and
    // increment -0.5, azimuth 1.2 gives -0.4 and so column 0.
    const double c = std::trunc((azimuth - mAzimuth.first) / mAzimuth.increment);
    const double r = std::trunc((elevation - mElevation.first) / mElevation.increment);
    // Compared as doubles before the casts, and negated so that NaN is refused as well.
    if (!(c >= 0.0 && c < static_cast<double>(mColumns) && r >= 0.0 && r < static_cast<double>(mRows)))
        return false;
    column = static_cast<std::int64_t>(c);
    row = static_cast<std::int64_t>(r);
    return true;
}

double XVSphericalModel::computeTargetPrecision(unsigned bits) const
{
    if (!mValid)
        return 1e-5;
    bits = std::clamp(bits, 2u, 31u);
    // For 8 bits this is 254: an offset of one full cell becomes 254, and 255 remains spare.
    const double largestOffset = static_cast<double>((std::uint64_t{1} << bits) - 2);
    // The coarser axis sets the precision, so offsets on both axes fit.
    const double step = std::max(std::abs(mAzimuth.increment), std::abs(mElevation.increment));
    return step / largestOffset;
}

bool XVSphericalModel::operator==(const XVSphericalModel& o) const
{
    // Exact comparison without tolerance; a model holding a NaN angle is unequal even to itself.
    return mAzimuth.first == o.mAzimuth.first && mAzimuth.second == o.mAzimuth.second &&
           mAzimuth.increment == o.mAzimuth.increment && mElevation.first == o.mElevation.first &&
           mElevation.second == o.mElevation.second && mElevation.increment == o.mElevation.increment &&
           mColumns == o.mColumns && mRows == o.mRows && mValid == o.mValid;
}

} // namespace Velmora::Oravex::Foundation
