#pragma once
// An elevation map of the registration repository: its identity, bounds, pose and the ids of
// its published 360 image. A plain value record that a host fills and adds to a repository
// or a group.

#include "platform/foundation/XVBox.h"
#include "platform/foundation/XVString.h"
#include "platform/foundation/XVTransform.h"
#include "platform/foundation/XVUUID.h"

namespace Velmora::Oravex::Data {

struct XVMap {
    Foundation::XVUUID id;
    Foundation::XVString name;
    Foundation::XVBox bounds;
    Foundation::XVTransform transform;
    Foundation::XVString map360Id;
    Foundation::XVString map360Version;
};

} // namespace Velmora::Oravex::Data
