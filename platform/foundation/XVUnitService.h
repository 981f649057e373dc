#pragma once
// Linear units of coordinate systems. getUnitScale gives how many of the unit make one
// metre (3.28083989... for the international foot), so metres = value / getUnitScale(unit).
// An unknown unit gives 1.0, never 0, so dividing by the scale is always safe.

#include <cstdint>

namespace Velmora::Oravex::Foundation {

enum XVUnitType : std::int32_t {
    UnitUnknown = 0,
    UnitMetre = 1,
    UnitFoot = 2,         // international foot, 0.3048 m
    UnitUsSurveyFoot = 3, // 1200/3937 m
    UnitCentimetre = 4,
    UnitMillimetre = 5,
    UnitInch = 6, // 0.0254 m
    UnitKilometre = 7,
    UnitYard = 8,         // 0.9144 m
    UnitUsSurveyMile = 9, // 6336/3937 km
    UnitMile = 10,        // 1609.344 m
};

class XVUnitService {
public:
    XVUnitService() = delete;
    static double getUnitScale(std::int32_t unit);
    // Metres per unit; 1.0 for an unknown unit.
    static double getMetresPerUnit(std::int32_t unit);
};

} // namespace Velmora::Oravex::Foundation
