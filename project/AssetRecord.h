#pragma once
// The records an assembled project carries beside its scans: one AssetRecord per scan of
// the asset variant of the assembly (its box as a frame with size, a landing plane and the
// attachment points), and the layer-cache items. Plain values, copied freely.

#include "platform/foundation/XVBuffer.h"
#include "platform/foundation/XVString.h"
#include "platform/foundation/XVUUID.h"
#include "platform/foundation/XVVector.h"

#include <cstdint>

namespace Velmora::Oravex::Data {

struct AssetRecord {
    Foundation::XVUUID id;
    Foundation::XVString name;
    Foundation::XVVector3T<double> origin{};
    Foundation::XVVector3T<double> xAxis{1.0, 0.0, 0.0};
    // The frame's second axis is zAxis x xAxis.
    Foundation::XVVector3T<double> zAxis{0.0, 0.0, 1.0};
    Foundation::XVVector3T<double> size{};
    Foundation::XVVector3T<double> landingPlaneOrigin{};
    Foundation::XVVector3T<double> landingPlaneXAxis{1.0, 0.0, 0.0};
    Foundation::XVVector3T<double> landingPlaneZAxis{0.0, 0.0, 1.0};
    Foundation::XVBuffer<Foundation::XVVector3T<double>> attachmentPoints;
};

struct LayerCacheItem {
    Foundation::XVUUID id;
    Foundation::XVUUID pointCloudId;
    std::uint32_t checksum = 0;
};

} // namespace Velmora::Oravex::Data
