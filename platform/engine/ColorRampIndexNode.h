#pragma once
// One colour stop of a colour ramp as the engine uses it: the colour in 0..255 per channel,
// whether the colour is held solid up to the next stop, and the stop's position t on the
// ramp. A plain value.

namespace Velmora::Oravex::Engine {

struct ColorRampIndexNode {
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    bool solid = false;
    float t = 0.0f;
};

} // namespace Velmora::Oravex::Engine
