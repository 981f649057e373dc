/*
 * Writes a ramp's name and value range straight onto the given element, without a child.
 */
#include "platform/engine/ktColorRamp.h"

namespace Velmora::Oravex::Engine {

void ktColorRamp::onSave(IEngineSaveTarget& element) const
{
    element.setText("Name", mName);
    element.setNumber("RangeMin", mMin);
    element.setNumber("RangeMax", mMax);
}

} // namespace Velmora::Oravex::Engine
