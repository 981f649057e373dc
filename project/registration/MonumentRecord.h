#pragma once
// A surveyed registration target as the repository's target set keeps it, keyed by a text
// of the host's choice. Only records with the monument flag set are written as monuments.
// A plain value record.

#include "platform/foundation/XVString.h"
#include "platform/foundation/XVUUID.h"

#include <cstdint>

namespace Velmora::Oravex::Data {

struct MonumentRecord {
    Foundation::XVUUID id; // fresh at construction
    Foundation::XVString monumentId;
    std::int32_t markerType = 0;
    double position[3] = {0.0, 0.0, 0.0};
    double further[3] = {0.0, 0.0, 0.0}; // not written
    std::uint8_t monument = 0;
    std::uint8_t enabled = 1;
    std::uint64_t words[7] = {}; // not written
};

} // namespace Velmora::Oravex::Data
