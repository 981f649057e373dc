#pragma once
// Read access to the active colour ramp's stops and labels by slot index: two fixed tables of
// 50 accessors, entry k reading slot k. The tables exist for the life of the library. An
// accessor given no ramp, no holder or an empty slot answers a zeroed stop or 0.

#include "project/schema/CxvpColorRampElements.h"

#include "platform/engine/ColorRampIndexNode.h"

#include <array>

class CxvpActiveColorRamp;

using CxvpColorStopAccessor = Velmora::Oravex::Engine::ColorRampIndexNode (*)(const CxvpActiveColorRamp*);
using CxvpColorLabelAccessor = double (*)(const CxvpActiveColorRamp*);

const std::array<CxvpColorStopAccessor, CxvpColorRampLimits::kSlotCount>& colorStopAccessors();
const std::array<CxvpColorLabelAccessor, CxvpColorRampLimits::kSlotCount>& colorLabelAccessors();
