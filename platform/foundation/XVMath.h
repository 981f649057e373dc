#pragma once
// Small numeric helpers. Angles are in radians. Directions: azimuth is measured in the
// x-y plane from +x towards +y (atan2(y, x), in [-pi, pi]); elevation from the x-y plane
// towards +z (in [-pi/2, pi/2]).

#include "platform/foundation/XVVector.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace Velmora::Oravex::Foundation {

class XVMath {
public:
    XVMath() = delete;

    static bool equals(double a, double b, double tolerance) { return std::abs(a - b) <= tolerance; }

    template <typename T>
    static T clamp(T value, T low, T high)
    {
        return value < low ? low : (high < value ? high : value);
    }

    static double toRadians(double degrees) { return degrees * (std::numbers::pi / 180.0); }
    static double toDegrees(double radians) { return radians * (180.0 / std::numbers::pi); }

    template <typename T>
    static T max3(T a, T b, T c)
    {
        return std::max(a, std::max(b, c));
    }
    template <typename T>
    static T min3(T a, T b, T c)
    {
        return std::min(a, std::min(b, c));
    }

    // (azimuth, elevation) of the direction of p; the origin gives (0, 0).
    static XVVector2T<double> cartesianToAzEl(const XVVector3T<double>& p)
    {
        if (p.x == 0.0 && p.y == 0.0 && p.z == 0.0)
            return {0.0, 0.0};
        return {std::atan2(p.y, p.x), std::atan2(p.z, std::hypot(p.x, p.y))};
    }
    static XVVector2T<double> cartesianToAzEl(double x, double y, double z)
    {
        return cartesianToAzEl(XVVector3T<double>(x, y, z));
    }

    // The unit vector of a direction.
    static XVVector3T<double> azElToCartesian(double azimuth, double elevation)
    {
        const double ce = std::cos(elevation);
        return {ce * std::cos(azimuth), ce * std::sin(azimuth), std::sin(elevation)};
    }

    // Cylindrical polar form: (azimuth in [-pi, pi], distance from the z axis, height z).
    static XVVector3T<double> cartesianToPolar(const XVVector3T<double>& p)
    {
        return {std::atan2(p.y, p.x), std::hypot(p.x, p.y), p.z};
    }
};

} // namespace Velmora::Oravex::Foundation
