#pragma once
// The engine's display unit settings: which linear unit the project shows, how many
// decimals, and whether the unit adapts to the size shown. A save stores a US survey unit as
// its international counterpart plus a survey-mode flag.

#include "platform/foundation/XVUnitService.h"

#include <cstdint>

namespace Velmora::Oravex::Engine {

class EngineUnits {
public:
    std::int32_t getUnitType() const { return mUnit; }
    void setUnitType(std::int32_t unit) { mUnit = unit; }
    std::int32_t getUnitPrecision() const { return mPrecision; }
    void setUnitPrecision(std::int32_t p) { mPrecision = p; }
    bool getUnitAdapted() const { return mAdapted; }
    void setUnitAdapted(bool on) { mAdapted = on; }

    // The international unit of a type; `survey` tells whether the type was a US survey unit.
    static void getInternationalUnitType(std::int32_t type, bool& survey, std::int32_t& international);
    // The unit a US customary display uses for an international type. US customary feet and
    // miles are the international ones, so the type comes back unchanged; survey units are
    // never produced here (the survey flag says that), whatever `customary` is.
    static void getUSUnitType(std::int32_t international, bool customary, std::int32_t& type);

private:
    std::int32_t mUnit = Foundation::UnitMetre;
    std::int32_t mPrecision = 3;
    bool mAdapted = false;
};

} // namespace Velmora::Oravex::Engine
