#pragma once
// What a point source tells about its scan besides the points: the structured flag it was
// built with, the scan pose (rotation and translation), the attribute format and the kind
// of source. Readers fill it; processors copy it into the scan's status record.

#include "platform/foundation/XVScanFormat.h"
#include "platform/foundation/XVTransform.h"
#include "platform/foundation/XVVector.h"

#include <cstdint>

namespace Velmora::Oravex::Foundation {

struct XVScanMetaData {
    XVScanMetaData() = default;
    XVScanMetaData(bool structuredFlag, XVScanFormat format) : structured(structuredFlag), scanFormat(format) {}

    bool structured = false;
    XVGenericRotation rotation;
    XVVector3T<double> translation;
    XVScanFormat scanFormat;
    std::int32_t sourceKind = 0;
};

} // namespace Velmora::Oravex::Foundation
