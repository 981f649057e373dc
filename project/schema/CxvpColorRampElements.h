#pragma once
// The colour stops and labels of the active colour ramp inside "ActiveColorRamp": a holder of
// 50 stop slots and a holder of 50 label slots, each slot an element named after its index
// ("color_00" ... "color_049", "label_00" ... "label_049"). The engine's colour ramp fills
// them when it saves; the accessor tables read them back by index.

#include "project/schema/CxvpElement.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace CxvpColorRampLimits {
inline constexpr std::size_t kSlotCount = 50;
} // namespace CxvpColorRampLimits

class CxvpColorRampStop : public CxvpTableElement<CxvpColorRampStop> {
public:
    static CxvpAttributeTable<CxvpColorRampStop> attributeTable();
    // Tagged with the stop name of its slot; an index out of range gives "color_0".
    explicit CxvpColorRampStop(std::size_t index);

    std::int32_t r{}, g{}, b{};
    std::int32_t solid{};
    double t{};
};

class CxvpColorRampLabel : public CxvpTableElement<CxvpColorRampLabel> {
public:
    static CxvpAttributeTable<CxvpColorRampLabel> attributeTable();
    // Tagged with the label name of its slot; an index out of range gives "label_0".
    explicit CxvpColorRampLabel(std::size_t index);
    double value{};
};

class CxvpColorRampStops : public CxvpElement {
public:
    static constexpr const wchar_t* kTag = L"ColorStops";
    CxvpColorRampStops() : CxvpElement(kTag) {}
    // The stop in slot `index` (created on first use); null outside the 50 slots.
    CxvpColorRampStop* createStop(std::size_t index);
    std::array<CxvpColorRampStop*, CxvpColorRampLimits::kSlotCount> stops{};
};

class CxvpColorRampLabels : public CxvpElement {
public:
    static constexpr const wchar_t* kTag = L"Labels";
    CxvpColorRampLabels() : CxvpElement(kTag) {}
    CxvpColorRampLabel* createLabel(std::size_t index);
    std::array<CxvpColorRampLabel*, CxvpColorRampLimits::kSlotCount> labels{};
};

// The 100 slot names, in slot order: "color_0" or "label_0" followed by the index.
const std::array<std::wstring, CxvpColorRampLimits::kSlotCount>& colorStopNames();
const std::array<std::wstring, CxvpColorRampLimits::kSlotCount>& colorLabelNames();
