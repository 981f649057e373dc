#pragma once
// Where the engine's world coordinates sit: the geo-reference (the offset subtracted from
// global coordinates) and the world-to-global transform. The engine state owns one.

#include "platform/foundation/XVTransform.h"
#include "platform/foundation/XVVector.h"

namespace Velmora::Oravex::Engine {

class XVWorldCoordInfo {
public:
    const Foundation::XVVector3T<double>& getGeoReference() const { return mGeoReference; }
    void setGeoReference(const Foundation::XVVector3T<double>& g) { mGeoReference = g; }
    const Foundation::XVTransform& getToGlobalFromWorld() const { return mToGlobalFromWorld; }
    void setToGlobalFromWorld(const Foundation::XVTransform& t) { mToGlobalFromWorld = t; }

private:
    Foundation::XVVector3T<double> mGeoReference{};
    Foundation::XVTransform mToGlobalFromWorld;
};

} // namespace Velmora::Oravex::Engine
