#pragma once
// Unit normals packed into 16 bits (octahedral mapping). The normal is divided by the sum
// of its absolute components, the lower half-space is folded over the diagonals, and the
// resulting (u, v) in [-1, 1]^2 is quantised to 255 levels per axis:
//   qu = round((u + 1) / 2 * 254), qv = round((v + 1) / 2 * 254), code = qu | (qv << 8).
// 254 steps keep 0 exactly representable, so the axis directions survive unchanged.
// The code 0xFFFF (kNoNormal) stands for "no normal": the zero vector or a non-finite one.

#include "platform/foundation/XVVector.h"

#include <cstdint>

namespace Velmora::Oravex::Foundation {

class NormalUtils {
public:
    NormalUtils() = delete;

    static constexpr int kNoNormal = 0xFFFF;

    // A code in [0, 0xFFFF]; the normal need not be unit length.
    static int indexForNormal(const XVVector3T<float>& normal);
    // The unit normal of a code; kNoNormal and codes with a byte above 254 give (0, 0, 0).
    static XVVector3T<float> normalForIndex(int code);
};

} // namespace Velmora::Oravex::Foundation
