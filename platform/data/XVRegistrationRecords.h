#pragma once
// The data library's registration queue that a project's registration repository holds.
// Shots, groups, maps, virtual scans, targets and publishing records are the repository's
// own records (project/registration), since shots carry the scan's import settings.

#include "platform/foundation/XVUUID.h"

#include <vector>

namespace Velmora::Oravex::Data {

struct XVRegistrationQueue {
    std::vector<Foundation::XVUUID> pending;
};

} // namespace Velmora::Oravex::Data
