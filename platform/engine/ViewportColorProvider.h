#pragma once
// Background colours of the engine's viewports: a ViewportColor is two RGBA colours (top and
// bottom of the gradient). The engine state owns one provider; its active colour is the
// custom colour once one is set, else the legacy default.

#include <array>
#include <optional>

namespace Velmora::Oravex::Engine {

struct ViewportColor {
    std::array<float, 8> rgba{}; // first colour r, g, b, a; then the second

    static ViewportColor getDefaultLegacy() { return {{0.0f, 0.0f, 0.0f, 1.0f, 0.3f, 0.3f, 0.3f, 1.0f}}; }
    static ViewportColor getDefaultCustom() { return {{0.2f, 0.2f, 0.25f, 1.0f, 0.6f, 0.6f, 0.65f, 1.0f}}; }
};

class ViewportColorProvider {
public:
    ViewportColor getActiveColor() const { return mCustom ? *mCustom : ViewportColor::getDefaultLegacy(); }
    void setCustomColor(const ViewportColor& c) { mCustom = c; }

private:
    std::optional<ViewportColor> mCustom;
};

} // namespace Velmora::Oravex::Engine
