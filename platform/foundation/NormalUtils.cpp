/*
 * Packs a direction into 16 bits by projecting it onto an octahedron and unfolding that into a
 * square: u goes in the low byte, v in the high byte. Decoding reverses the steps and restores
 * unit length, so the input's length is lost.
 */
#include "platform/foundation/NormalUtils.h"

#include <algorithm>
#include <cmath>

namespace Velmora::Oravex::Foundation {

namespace {
// An even count puts zero exactly on level 127: (0, 0, 1) is stored as bytes 128 and 128, code
// 32896, and decodes without error.
constexpr double kLevels = 254.0;
// Stored levels are shifted by one so that a zero byte never names a direction.
constexpr int kLevelBias = 1;

// Zero must count as positive: (0, 0, -1) then folds to u = v = 1, code 65535, instead of sharing
// the centre with (0, 0, 1).
double signOf(double v) { return v < 0.0 ? -1.0 : 1.0; }
} // namespace

int NormalUtils::indexForNormal(const XVVector3T<float>& n)
{
    const double x = n.x, y = n.y, z = n.z;
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z))
        return kNoNormal;
    // Cannot overflow in double for finite float components, so only the zero vector gives 0.
    const double l1 = std::abs(x) + std::abs(y) + std::abs(z);
    if (!(l1 > 0.0))
        return kNoNormal;
    double u = x / l1, v = y / l1;
    if (z < 0.0) {
        const double fu = (1.0 - std::abs(v)) * signOf(u);
        const double fv = (1.0 - std::abs(u)) * signOf(v);
        u = fu;
        v = fv;
    }
    const auto quantise = [](double t) {
        return static_cast<int>(std::lround(std::clamp((t + 1.0) * 0.5 * kLevels, 0.0, kLevels))) + kLevelBias;
    };
    return quantise(u) | (quantise(v) << 8);
}

XVVector3T<float> NormalUtils::normalForIndex(int code)
{
    if (code < 0 || code > 0xFFFF)
        return {};
    const int qu = (code & 0xFF) - kLevelBias, qv = ((code >> 8) & 0xFF) - kLevelBias;
    if (qu < 0 || qv < 0)
        return {};
    double u = qu / kLevels * 2.0 - 1.0, v = qv / kLevels * 2.0 - 1.0;
    const double z = 1.0 - std::abs(u) - std::abs(v);
    if (z < 0.0) {
        const double fu = (1.0 - std::abs(v)) * signOf(u);
        const double fv = (1.0 - std::abs(u)) * signOf(v);
        u = fu;
        v = fv;
    }
    const double len = std::sqrt(u * u + v * v + z * z);
    return {static_cast<float>(u / len), static_cast<float>(v / len), static_cast<float>(z / len)};
}

} // namespace Velmora::Oravex::Foundation
