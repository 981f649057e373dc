#pragma once
// Unit normals packed into 16 bits (octahedral mapping); stateless, used from any thread.
// The normal is divided by the sum of its absolute components, the lower half-space is folded
// over the diagonals, and the resulting (u, v) in [-1, 1]^2 is quantised to 255 levels per
// axis, each level stored plus one:
//   qu = round((u + 1) / 2 * 254), qv = round((v + 1) / 2 * 254), code = (qu + 1) | ((qv + 1) << 8).
// 254 steps keep 0 exactly representable, so the axis directions survive unchanged. Neither
// byte of a direction's code is ever 0, so the code 0 (kNoNormal), which records are born
// with, means "no normal": the zero vector or a non-finite one.

#include "platform/foundation/XVVector.h"

#include <cstdint>

namespace Velmora::Oravex::Foundation {

class NormalUtils {
public:
    NormalUtils() = delete;

    static constexpr int kNoNormal = 0;

    // A code in [0, 0xFFFF]; the normal need not be unit length.
    static int indexForNormal(const XVVector3T<float>& normal);
    // The unit normal of a code; codes outside [0, 0xFFFF] and codes with a zero byte (among
    // them kNoNormal) give (0, 0, 0).
    static XVVector3T<float> normalForIndex(int code);
};

} // namespace Velmora::Oravex::Foundation
