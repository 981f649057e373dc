#pragma once
// Small scalar helpers shared by the geometry value types.

#include <cmath>

// True when |x| is strictly greater than 1e-10.
inline bool isNonZero(double x) { return std::fabs(x) > 1e-10; }

// atan2 that answers 0 for the undefined case (0, 0).
inline double atan2Safe(double y, double x) { return (y == 0.0 && x == 0.0) ? 0.0 : std::atan2(y, x); }

// True when value lies strictly inside (center - tol, center + tol).
inline bool isEqualWithin(double value, double center, double tol)
{
    return center - tol < value && value < center + tol;
}

inline constexpr double kDnGePi = 3.14159265358979323846;
