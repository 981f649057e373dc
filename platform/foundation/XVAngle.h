#pragma once
// An angle in radians. The value is kept as given; getRadians() reports it folded into
// [-pi, pi] (values already inside are returned unchanged, so both pi and -pi survive).
// Non-finite values pass through as they are, for callers to reject.

#include <cmath>
#include <numbers>

namespace Velmora::Oravex::Foundation {

class XVAngle {
public:
    constexpr XVAngle() = default;

    static XVAngle createFromRadians(double radians) { return XVAngle(radians); }
    static XVAngle createFromDegrees(double degrees) { return XVAngle(degrees * std::numbers::pi / 180.0); }

    double getRadians() const { return normalize(mRadians); }
    double getDegrees() const { return getRadians() * 180.0 / std::numbers::pi; }
    // The value as it was given, without folding (angular steps, spans of a full turn).
    constexpr double getUnnormalizedRadians() const { return mRadians; }

    static double normalize(double radians)
    {
        if (!std::isfinite(radians) || (radians >= -std::numbers::pi && radians <= std::numbers::pi))
            return radians;
        double r = std::remainder(radians, 2.0 * std::numbers::pi); // in [-pi, pi]
        if (r <= -std::numbers::pi)
            r += 2.0 * std::numbers::pi;
        return r;
    }

private:
    constexpr explicit XVAngle(double radians) : mRadians(radians) {}
    double mRadians = 0.0;
};

} // namespace Velmora::Oravex::Foundation
