#pragma once
// The scan's remaining figures that the merge writes as the tagged "other scan info" block
// of the scan file: intensity range and normalisation, the structured grid and its angular
// limits, whether the scan is terrestrial, and which lidar classes occur. Plain values,
// all zero or false by default.

#include <array>
#include <cstdint>

namespace Velmora::Oravex::Engine {

struct OtherScanInfoStruct {
    bool notTerrestrial = false;
    bool normalizeIntensity = false;
    float maxIntensity = 0.0f;
    float minIntensity = 0.0f;
    std::uint32_t gridWidth = 0;
    std::uint32_t gridHeight = 0;
    double azimuthMax = 0.0;
    double azimuthMin = 0.0;
    double elevationMax = 0.0;
    double elevationMin = 0.0;
    std::array<bool, 256> classesSeen{}; // entry c: some leaf record carries lidar class c
};

} // namespace Velmora::Oravex::Engine
