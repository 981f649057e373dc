/*
 * Writes a clip node into a save element: its id and mode, then the corners of its box.
 */
#include "platform/engine/EngineSpatialFilter.h"

namespace Velmora::Oravex::Engine {

void PointClipNode::onSave(IEngineSaveTarget& element) const
{
    element.setText("guid", mId.getWString());
    element.setInteger("Inside", mInside ? 1 : 0);
    // An empty volume has no corners to state, so the element then carries only guid and Inside.
    if (mVolume.isEmpty())
        return;
    const auto& lo = mVolume.getMin();
    const auto& hi = mVolume.getMax();
    element.setNumber("MinX", lo.x);
    element.setNumber("MinY", lo.y);
    element.setNumber("MinZ", lo.z);
    element.setNumber("MaxX", hi.x);
    element.setNumber("MaxY", hi.y);
    element.setNumber("MaxZ", hi.z);
}

} // namespace Velmora::Oravex::Engine
