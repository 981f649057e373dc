/*
 * Looks up region layers by index, resets the selection and saves its segment count.
 */
#include "platform/engine/ktPointSelectionManager.h"

namespace Velmora::Oravex::Engine {

std::wstring PointRegionManager::getLayerIdByIndex(int index) const
{
    // An index out of range, negative included, yields an empty id.
    if (index < 0 || static_cast<std::size_t>(index) >= mLayerIds.size())
        return std::wstring();
    return mLayerIds[static_cast<std::size_t>(index)];
}

// Shrinking to one entry keeps index 0, the unassigned layer, in place.
void PointRegionManager::clearLayers() { mLayerIds.resize(1); }

void ktPointSelectionManager::clearAllSelectionsAndLayers(bool keepUnassigned)
{
    (void)keepUnassigned; // the unassigned layer is always kept
    mRegions.clearLayers();
    mSegmentCount = 0;
}

void ktPointSelectionManager::onSave(IEngineSaveTarget& element) const
{
    element.setInteger("SegmentCount", static_cast<std::int64_t>(mSegmentCount));
}

} // namespace Velmora::Oravex::Engine
