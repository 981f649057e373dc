#pragma once
// The automatic-registration record of a project: its phase and, per pair of scans, the
// match result with its transform, metrics and matched id pairs. A plain value record that
// a host fills and sets on a repository; written only while the phase is above 0.

#include "platform/foundation/XVTransform.h"

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

namespace Velmora::Oravex::Data {

struct PairMatchKey {
    std::int32_t leftId = 0;
    std::int32_t rightId = 0;
    friend bool operator<(const PairMatchKey& a, const PairMatchKey& b)
    {
        return std::pair(a.leftId, a.rightId) < std::pair(b.leftId, b.rightId);
    }
};

struct PairMatchResult {
    std::int32_t status = 0;
    double weight = 0.0;
    std::uint32_t matchCount = 0;
    std::uint32_t noMatchCount = 0;
    double overlap = 0.0;
    double balance = 0.0;
    double quality = 0.0;
    Foundation::XVTransform transform;
    std::vector<PairMatchKey> matchedPairs;
};

struct XVAutoRegInfo {
    std::int32_t phase = 0;
    std::map<PairMatchKey, PairMatchResult> pairMatches; // in key order: left, then right
};

} // namespace Velmora::Oravex::Data
