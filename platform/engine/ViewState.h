#pragma once
// Saved views of a project: a 3-D view (ViewState3D) with its camera, display settings, limit
// box, clip filters and visibility; a 2.5-D view (ViewState25D) looking along a direction from
// one scan. The saved flag selects what a save writes. The host fills the fields and hands the
// views to the project data, which owns them; the view-state writers only read them.

#include "platform/engine/EngineSpatialFilter.h"
#include "platform/foundation/XVTransform.h"
#include "platform/foundation/XVUUID.h"
#include "platform/foundation/XVVector.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Velmora::Oravex::Engine {

struct RegionLayerVisibility {
    std::wstring layerId;
    std::uint8_t visible = 0;
};

struct ScanVisibility {
    std::wstring scanId;
    std::uint8_t visible = 0;
};

class ViewState {
public:
    virtual ~ViewState() = default;
    std::uint8_t saved = 1;
    std::wstring id;
    std::wstring title;
    std::vector<Foundation::XVUUID> visibleAnnotationIds;
};

class ViewState3D : public ViewState {
public:
    // Follows a change of the world coordinates (the world-to-global transform with the
    // geo-reference shift); the view's own fields keep their values.
    void updateCoordinates(const Foundation::XVTransform& worldToGlobal) { mWorldToGlobal = worldToGlobal; }
    const Foundation::XVTransform& getWorldToGlobal() const { return mWorldToGlobal; }

    Foundation::XVVector3T<double> eye{};
    Foundation::XVVector3T<double> center{};
    Foundation::XVVector3T<double> up{0.0, 0.0, 1.0};
    std::vector<Foundation::XVVector3T<float>> limitBoxCorners;
    std::shared_ptr<EngineMultiSpatialFilter> clipFilters; // null: the view clips nothing
    std::int32_t colorMode = 0;
    double fieldOfView = 0.0;
    std::array<float, 4> gradientColor1{};
    std::array<float, 4> gradientColor2{};
    std::int32_t pointSize = 0;
    std::uint8_t parallelProjection = 0;
    std::int32_t lightingSides = 0;
    std::int32_t shadingMode = 0;
    std::int32_t edgeLightingMode = 0;
    std::vector<RegionLayerVisibility> regionVisibility;
    std::vector<ScanVisibility> scanVisibility;
    Foundation::XVTransform viewTransform;

private:
    Foundation::XVTransform mWorldToGlobal;
};

class ViewState25D : public ViewState {
public:
    Foundation::XVVector3T<double> direction{};
    double fieldOfView = 0.0;
    Foundation::XVUUID scanId = Foundation::XVUUID::nil();
    std::int32_t colorMode = 0;
};

} // namespace Velmora::Oravex::Engine
