/*
 * Splits a unit type into an international unit and a survey flag; the opposite call hands the
 * type back as it is.
 */
#include "platform/engine/EngineUnits.h"

namespace Velmora::Oravex::Engine {

void EngineUnits::getInternationalUnitType(std::int32_t type, bool& survey, std::int32_t& international)
{
    // Set before the tests, so a type that is no survey unit comes back as itself.
    survey = false;
    international = type;
    if (type == Foundation::UnitUsSurveyFoot) {
        survey = true;
        international = Foundation::UnitFoot;
    } else if (type == Foundation::UnitUsSurveyMile) {
        survey = true;
        international = Foundation::UnitMile;
    }
}

void EngineUnits::getUSUnitType(std::int32_t international, bool customary, std::int32_t& type)
{
    (void)customary;
    type = international;
}

} // namespace Velmora::Oravex::Engine
