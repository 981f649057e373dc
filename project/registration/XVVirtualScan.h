#pragma once
// A virtual scan location of the registration repository: its identity, the ids of its
// published 360 image and its camera. A plain value record that a host fills and adds to a
// repository.

#include "platform/foundation/XVString.h"
#include "platform/foundation/XVUUID.h"
#include "platform/foundation/XVVector.h"

namespace Velmora::Oravex::Data {

struct XVVirtualScan {
    Foundation::XVUUID id;
    Foundation::XVString name;
    Foundation::XVString virtualScan360Id;
    Foundation::XVString virtualScan360Version;
    Foundation::XVVector3T<double> cameraCenter{0.0, 0.0, 0.0};
    Foundation::XVVector3T<double> cameraUp{0.0, 0.0, 0.0};
    Foundation::XVVector3T<double> cameraEye{0.0, 0.0, 0.0};
};

} // namespace Velmora::Oravex::Data
