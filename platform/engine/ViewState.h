#pragma once
// Saved views of a project: a 3-D view (ViewState3D) follows coordinate changes; a 2.5-D view
// (ViewState25D) is a plan view of one scan. The saved flag selects what a save writes. The
// project data owns its views.

#include "platform/foundation/XVTransform.h"

#include <cstdint>

namespace Velmora::Oravex::Engine {

class ViewState {
public:
    virtual ~ViewState() = default;
    std::uint8_t saved = 1;
};

class ViewState3D : public ViewState {
public:
    void updateCoordinates(const Foundation::XVTransform& worldToGlobal) { mWorldToGlobal = worldToGlobal; }
    const Foundation::XVTransform& getWorldToGlobal() const { return mWorldToGlobal; }

private:
    Foundation::XVTransform mWorldToGlobal;
};

class ViewState25D : public ViewState {};

} // namespace Velmora::Oravex::Engine
