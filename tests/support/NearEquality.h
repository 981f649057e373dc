#pragma once
// Near equality of three-component values (the foundation's vectors, the geometry kernel's
// points and vectors, anything with x, y and z): every component within an absolute tolerance.
// The failure message names the values and the largest difference.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <type_traits>

namespace xvtest {

// The expected value takes the type of the actual one, so it may be written as {x, y, z}.
template <typename A>
::testing::AssertionResult near3(const A& a, const std::type_identity_t<A>& b, double tolerance)
{
    const double dx = std::abs(static_cast<double>(a.x) - static_cast<double>(b.x));
    const double dy = std::abs(static_cast<double>(a.y) - static_cast<double>(b.y));
    const double dz = std::abs(static_cast<double>(a.z) - static_cast<double>(b.z));
    const double worst = std::max({dx, dy, dz});
    // A NaN component never counts as near.
    if (worst <= tolerance)
        return ::testing::AssertionSuccess();
    std::ostringstream text;
    text.precision(17);
    text << "(" << a.x << ", " << a.y << ", " << a.z << ") and (" << b.x << ", " << b.y << ", " << b.z << ") differ by "
         << worst << ", more than " << tolerance;
    return ::testing::AssertionFailure() << text.str();
}

} // namespace xvtest
