#include "platform/foundation/NormalUtils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <numbers>
#include <random>
#include <set>
#include <vector>

using namespace Velmora::Oravex::Foundation;

namespace {

// Worst angle between a direction and its decoded code: half a quantisation step (1/254) on
// both axes of the unfolded square moves the point on the octahedron by at most sqrt(6)/254,
// seen from at least 1/sqrt(3) away, so at most 3 * sqrt(2) / 254 radians.
const double kBoundRadians = 3.0 * std::numbers::sqrt2 / 254.0;
// The decoded direction is rounded to 32-bit floats: a few float epsilons of angle on top.
constexpr double kFloatRounding = 1e-6;

double angleBetween(const XVVector3T<double>& a, const XVVector3T<float>& b)
{
    const XVVector3T<double> bd(b.x, b.y, b.z);
    // atan2 of |a x b| and a.b stays accurate for tiny angles, where acos does not.
    const double cross = a.cross(bd).length();
    return std::atan2(cross, a.dot(bd));
}

bool bytesAreNonZero(int code) { return (code & 0xFF) != 0 && ((code >> 8) & 0xFF) != 0; }

} // namespace

TEST(NormalUtils, AxisDirectionsDecodeExactlyUnderDistinctNonZeroCodes)
{
    const std::vector<XVVector3T<float>> axes = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    std::set<int> codes;
    for (const auto& a : axes) {
        const int code = NormalUtils::indexForNormal(a * 3.0f); // length does not matter
        ASSERT_GT(code, 0);
        ASSERT_LE(code, 0xFFFF);
        EXPECT_TRUE(bytesAreNonZero(code)) << code;
        codes.insert(code);
        EXPECT_EQ(NormalUtils::normalForIndex(code), a);
    }
    EXPECT_EQ(codes.size(), axes.size());
}

TEST(NormalUtils, TwoMillionRandomDirectionsComeBackWithinTheStatedBound)
{
    std::mt19937_64 gen(20261226);
    std::normal_distribution<double> g;
    double worst = 0.0;
    int zeroCodes = 0;
    for (int i = 0; i < 2000000; ++i) {
        XVVector3T<double> d(g(gen), g(gen), g(gen));
        if (d.length() < 1e-6)
            continue;
        d = d.normalized();
        const XVVector3T<float> n(static_cast<float>(d.x), static_cast<float>(d.y), static_cast<float>(d.z));
        const int code = NormalUtils::indexForNormal(n);
        if (code <= 0 || code > 0xFFFF || !bytesAreNonZero(code)) {
            ++zeroCodes;
            continue;
        }
        worst = std::max(worst, angleBetween(d, NormalUtils::normalForIndex(code)));
    }
    const double degrees = 180.0 / std::numbers::pi;
    std::printf("normal code: largest angle error %.6f degrees over 2,000,000 directions (bound %.6f)\n",
                worst * degrees, kBoundRadians * degrees);
    EXPECT_EQ(zeroCodes, 0);
    EXPECT_LE(worst, kBoundRadians + kFloatRounding);
    // The bound is the true one, not a loose one: random directions come close to it.
    EXPECT_GT(worst, 0.98 * kBoundRadians);
    EXPECT_LT(kBoundRadians * degrees, 1.0);
}

TEST(NormalUtils, DirectionsAtThePolesAndOnTheFoldsKeepTheirPrecision)
{
    const float tiny = 1e-30f, denormal = std::numeric_limits<float>::denorm_min();
    const std::vector<XVVector3T<float>> cases = {
        {0.0f, 0.0f, 1.0f},      {0.0f, 0.0f, -1.0f},    {-0.0f, -0.0f, -1.0f},   {tiny, -tiny, -1.0f},
        {-tiny, tiny, 1.0f},     {denormal, 0.0f, 0.0f}, {0.0f, 0.0f, -denormal}, {1e-3f, 1e-3f, -1.0f},
        {-1e-3f, -1e-3f, -1.0f}, {1.0f, 1.0f, 0.0f},     {1.0f, -1.0f, -1e-7f},   {-1.0f, 0.0f, -1e-7f},
        {0.5f, 0.5f, -0.0f},     {3e38f, 3e38f, -3e38f}, {-1.0f, 1.0f, -1.0f},    {1.0f, 1.0f, 1.0f}};
    for (const auto& n : cases) {
        const int code = NormalUtils::indexForNormal(n);
        ASSERT_TRUE(code > 0 && code <= 0xFFFF && bytesAreNonZero(code)) << n.x << " " << n.y << " " << n.z;
        const XVVector3T<double> d = XVVector3T<double>(n.x, n.y, n.z).normalized();
        EXPECT_LE(angleBetween(d, NormalUtils::normalForIndex(code)), kBoundRadians + kFloatRounding)
            << n.x << " " << n.y << " " << n.z;
    }
}

TEST(NormalUtils, ZeroAndNonFiniteVectorsGetCodeZero)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const std::vector<XVVector3T<float>> cases = {{0, 0, 0},       {-0.0f, -0.0f, -0.0f}, {nan, 0, 1},  {0, nan, 1},
                                                  {0, 0, nan},     {inf, 0, 0},           {0, -inf, 0}, {1, 1, inf},
                                                  {nan, nan, nan}, {-inf, inf, 0}};
    for (const auto& n : cases)
        EXPECT_EQ(NormalUtils::indexForNormal(n), 0) << n.x << " " << n.y << " " << n.z;
    EXPECT_EQ(NormalUtils::kNoNormal, 0);
    // Every code with a zero byte, and anything outside 16 bits, decodes to no direction.
    for (const int code : {0, 0x0001, 0x00FF, 0x0100, 0xFF00, -1, 0x10000})
        EXPECT_EQ(NormalUtils::normalForIndex(code), XVVector3T<float>()) << code;
}

TEST(NormalUtils, EveryDirectionCodeDecodesToAUnitVectorThatEncodesBackToItself)
{
    int directions = 0;
    for (int code = 0; code <= 0xFFFF; ++code) {
        const XVVector3T<float> n = NormalUtils::normalForIndex(code);
        if (!bytesAreNonZero(code)) {
            ASSERT_EQ(n, XVVector3T<float>()) << code;
            continue;
        }
        ++directions;
        ASSERT_NEAR(n.length(), 1.0f, 1e-6f) << code;
        // The two edges of the unfolded square that meet at the lower pole name one direction
        // twice, so a code may come back as its twin: compare directions, not codes.
        const int again = NormalUtils::indexForNormal(n);
        const XVVector3T<double> d(n.x, n.y, n.z);
        ASSERT_LE(angleBetween(d, NormalUtils::normalForIndex(again)), 1e-5) << code << " -> " << again;
    }
    EXPECT_EQ(directions, 255 * 255);
}
