/*
 * Names and creates the stop and label elements of the colour ramp. The name arrays are filled at
 * load; an element's constructor looks up its tag there by slot index, then takes its attribute
 * defaults from its table. The holders create an element at the first request for a slot and
 * return the same one later, so filling a slot twice overwrites values and adds no second child.
 */
#include "project/schema/CxvpColorRampElements.h"

namespace {

constexpr CxvpPresence kAlways = CxvpPresence::Always;
constexpr wchar_t kStopPrefix[] = L"color_0";
constexpr wchar_t kLabelPrefix[] = L"label_0";

// The index is appended without padding, so the prefix's own zero stays in front: 7 gives
// "color_07" and 12 gives "color_012".
std::array<std::wstring, CxvpColorRampLimits::kSlotCount> namesWith(const wchar_t* prefix)
{
    std::array<std::wstring, CxvpColorRampLimits::kSlotCount> names;
    for (std::size_t k = 0; k < names.size(); ++k)
        names[k] = prefix + std::to_wstring(k);
    return names;
}

// Built when the library is loaded, released when it is unloaded.
const std::array<std::wstring, CxvpColorRampLimits::kSlotCount> gStopNames = namesWith(kStopPrefix);
const std::array<std::wstring, CxvpColorRampLimits::kSlotCount> gLabelNames = namesWith(kLabelPrefix);

const wchar_t* slotTag(const std::array<std::wstring, CxvpColorRampLimits::kSlotCount>& names, std::size_t index,
                       const wchar_t* prefix)
{
    // The returned pointer refers to the string held in the array, so the names must not change
    // after load.
    return index < names.size() ? names[index].c_str() : prefix;
}

} // namespace

const std::array<std::wstring, CxvpColorRampLimits::kSlotCount>& colorStopNames() { return gStopNames; }
const std::array<std::wstring, CxvpColorRampLimits::kSlotCount>& colorLabelNames() { return gLabelNames; }

CxvpAttributeTable<CxvpColorRampStop> CxvpColorRampStop::attributeTable()
{
    using E = CxvpColorRampStop;
    static const CxvpAttributeSpec<E> table[] = {
        cxvpInt(L"r", &E::r, kAlways, 0),      cxvpInt(L"g", &E::g, kAlways, 0),
        cxvpInt(L"b", &E::b, kAlways, 0),      cxvpInt(L"solid", &E::solid, kAlways, 0),
        cxvpDouble(L"t", &E::t, kAlways, 0.0),
    };
    return table;
}
CxvpColorRampStop::CxvpColorRampStop(std::size_t index)
    : CxvpTableElement(slotTag(colorStopNames(), index, kStopPrefix))
{
    applyAttributeDefaults();
}

CxvpAttributeTable<CxvpColorRampLabel> CxvpColorRampLabel::attributeTable()
{
    static const CxvpAttributeSpec<CxvpColorRampLabel> table[] = {
        cxvpDouble(L"value", &CxvpColorRampLabel::value, kAlways, 0.0),
    };
    return table;
}
CxvpColorRampLabel::CxvpColorRampLabel(std::size_t index)
    : CxvpTableElement(slotTag(colorLabelNames(), index, kLabelPrefix))
{
    applyAttributeDefaults();
}

CxvpColorRampStop* CxvpColorRampStops::createStop(std::size_t index)
{
    if (index >= stops.size())
        return nullptr;
    // The constructor needs the index, so createInSlot, which calls new C(), does not fit here.
    // Children are written in creation order: asking for slot 5 before slot 2 puts color_05 first.
    if (stops[index] == nullptr)
        adoptIntoSlot(stops[index], new CxvpColorRampStop(index));
    return stops[index];
}

CxvpColorRampLabel* CxvpColorRampLabels::createLabel(std::size_t index)
{
    if (index >= labels.size())
        return nullptr;
    if (labels[index] == nullptr)
        adoptIntoSlot(labels[index], new CxvpColorRampLabel(index));
    return labels[index];
}
