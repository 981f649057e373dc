/*
 * Turns a linear-unit code into metres through one switch, and derives the inverse scale from that
 * result, so the two values cannot disagree.
 */
#include "platform/foundation/XVUnitService.h"

namespace Velmora::Oravex::Foundation {

double XVUnitService::getMetresPerUnit(std::int32_t unit)
{
    switch (unit) {
        case UnitMetre:
            return 1.0;
        case UnitFoot:
            return 0.3048;
        case UnitUsSurveyFoot:
            return 1200.0 / 3937.0;
        case UnitCentimetre:
            return 0.01;
        case UnitMillimetre:
            return 0.001;
        case UnitInch:
            return 0.0254;
        case UnitKilometre:
            return 1000.0;
        case UnitYard:
            return 0.9144;
        // 5280 survey feet of 1200/3937 m each: 5280 * 1200 = 6336000, so about 1609.347 m.
        case UnitUsSurveyMile:
            return 6336000.0 / 3937.0;
        case UnitMile:
            return 1609.344;
        default:
            return 1.0;
    }
}

double XVUnitService::getUnitScale(std::int32_t unit) { return 1.0 / getMetresPerUnit(unit); }

} // namespace Velmora::Oravex::Foundation
