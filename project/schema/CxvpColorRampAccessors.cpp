/*
 * Reads colour ramp slots through plain function pointers. Such a pointer cannot carry an index,
 * so the slot number is a template argument and the compiler makes one reader per slot. Two index
 * sequences expand into constexpr tables, which the functions at the end return by reference.
 */
#include "project/schema/CxvpColorRampAccessors.h"

#include "project/schema/CxvpSceneElements.h"

#include <utility>

namespace {

using Velmora::Oravex::Engine::ColorRampIndexNode;

template <std::size_t K>
ColorRampIndexNode readStop(const CxvpActiveColorRamp* ramp)
{
    ColorRampIndexNode node;
    if (ramp == nullptr || ramp->colorStops == nullptr)
        return node;
    // K needs no bounds check: the index sequence ends at kSlotCount - 1, which is 49.
    const CxvpColorRampStop* stop = ramp->colorStops->stops[K];
    if (stop == nullptr)
        return node;
    // Colours are converted but not scaled: a stored 255 becomes 255.0, not 1.0.
    node.r = static_cast<float>(stop->r);
    node.g = static_cast<float>(stop->g);
    node.b = static_cast<float>(stop->b);
    node.solid = stop->solid != 0;
    node.t = static_cast<float>(stop->t);
    return node;
}

template <std::size_t K>
double readLabel(const CxvpActiveColorRamp* ramp)
{
    if (ramp == nullptr || ramp->labels == nullptr || ramp->labels->labels[K] == nullptr)
        return 0.0;
    return ramp->labels->labels[K]->value;
}

template <std::size_t... K>
constexpr std::array<CxvpColorStopAccessor, sizeof...(K)> stopTable(std::index_sequence<K...>)
{
    return {&readStop<K>...};
}

template <std::size_t... K>
constexpr std::array<CxvpColorLabelAccessor, sizeof...(K)> labelTable(std::index_sequence<K...>)
{
    return {&readLabel<K>...};
}

constexpr auto kStopAccessors = stopTable(std::make_index_sequence<CxvpColorRampLimits::kSlotCount>());
constexpr auto kLabelAccessors = labelTable(std::make_index_sequence<CxvpColorRampLimits::kSlotCount>());

} // namespace

const std::array<CxvpColorStopAccessor, CxvpColorRampLimits::kSlotCount>& colorStopAccessors()
{
    return kStopAccessors;
}

const std::array<CxvpColorLabelAccessor, CxvpColorRampLimits::kSlotCount>& colorLabelAccessors()
{
    return kLabelAccessors;
}
