#pragma once
// The record of a scan that a project lists without loading it: where the node sits, how it
// is shown, and which file it stands for. A save writes the records whose skip flag is clear
// through a temporary scan node. Plain value.

#include "platform/foundation/XVVector.h"

#include <cstdint>
#include <string>

namespace Velmora::Oravex::Engine {

struct VoxelTreeNode {
    Foundation::XVVector3T<double> position{};
    Foundation::XVVector4T<std::uint8_t> color{255, 255, 255, 255};
    std::wstring groupName;
    std::wstring nodeName;
    std::wstring fileName;
    std::uint8_t registered = 0;
    Foundation::XVVector3T<double> rotation{};
    Foundation::XVVector3T<double> scale{1.0, 1.0, 1.0};
    std::uint8_t selected = 0;
    std::uint8_t visible = 1;
    std::wstring id;
    std::uint8_t skip = 0;
};

} // namespace Velmora::Oravex::Engine
