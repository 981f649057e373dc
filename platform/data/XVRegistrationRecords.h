#pragma once
// The data library's records that a project's registration repository shares with the
// layers below the project document: the shots (XVShot.h) and the registration queue. The
// repository's other records (groups, maps, targets, ...) live beside it.

#include "platform/data/XVShot.h"
#include "platform/foundation/XVUUID.h"

#include <vector>

namespace Velmora::Oravex::Data {

struct XVRegistrationQueue {
    std::vector<Foundation::XVUUID> pending;
};

} // namespace Velmora::Oravex::Data
