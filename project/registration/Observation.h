#pragma once
// Observations of registration targets in shots: a plain observation of a monument, and the
// extracted sphere and checkerboard targets with their measured shape. Shared through
// std::shared_ptr: a host creates them and adds them to a repository's targets; the writer
// works on clones. The kind is a member the host may set; the writer trusts it only when the
// object really is of that kind.

#include "platform/foundation/XVString.h"
#include "platform/foundation/XVUUID.h"

#include <cstdint>
#include <memory>

namespace Velmora::Oravex::Data {

class Observation {
public:
    enum Kind : std::int32_t { KindPlain = 1, KindCheckerboard = 2, KindSphere = 3 };

    Observation() = default;
    Observation(const Observation&) = default;
    Observation& operator=(const Observation&) = default;
    virtual ~Observation() = default;

    // A new, independent copy of the same kind.
    virtual std::shared_ptr<Observation> clone() const { return std::make_shared<Observation>(*this); }
    std::int32_t getKind() const { return kind; }

    std::int32_t kind = KindPlain;
    Foundation::XVUUID shotId;
    Foundation::XVString monumentId;
    double position[3] = {0.0, 0.0, 0.0};
    std::uint8_t enabled = 1;
    // Row-major 4 by 4; the upper-left 3 by 3 block is the target's rotation.
    double pose[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
};

class SphereObservation : public Observation {
public:
    SphereObservation() { kind = KindSphere; }
    std::shared_ptr<Observation> clone() const override { return std::make_shared<SphereObservation>(*this); }

    double radius = 0.0;
    double radialResidual = 0.0;
};

class CheckerboardObservation : public Observation {
public:
    CheckerboardObservation() { kind = KindCheckerboard; }
    std::shared_ptr<Observation> clone() const override { return std::make_shared<CheckerboardObservation>(*this); }

    double normal[3] = {0.0, 0.0, 0.0};
    double up[3] = {0.0, 0.0, 0.0};
};

} // namespace Velmora::Oravex::Data
