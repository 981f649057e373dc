#pragma once
// Conversions between the engine's coordinate frames. World coordinates are global ones less
// the geo-reference; geo-global coordinates are the true global ones, the geo-reference added
// back. Stateless; reads the engine state it is given.

#include "platform/engine/XVEngineState.h"
#include "platform/foundation/XVOrientedBoundingBox.h"

namespace Velmora::Oravex::Engine {

class XVCoordConverter {
public:
    static Foundation::XVOrientedBoundingBox globalToGeoGlobal(const XVEngineState& state,
                                                               const Foundation::XVOrientedBoundingBox& box)
    {
        const Foundation::XVTransform shift(Foundation::XVRotationMatrix(), state.getGeoReference());
        return Foundation::XVOrientedBoundingBox(shift * box.getTransform(), box.getExtent());
    }
};

} // namespace Velmora::Oravex::Engine
