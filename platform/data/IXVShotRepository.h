#pragma once
// Read access to the shots of a registration repository: their ids in list order and the
// shot of an id. The project's registration repository implements it; the registry of
// multi-scan files reads a project's raw scan files through it without depending on the
// project document.

#include "platform/data/XVRegistrationRecords.h"
#include "platform/foundation/XVBuffer.h"
#include "platform/foundation/XVUUID.h"

#include <memory>

namespace Velmora::Oravex::Data {

class IXVShotRepository {
public:
    virtual ~IXVShotRepository() = default;
    // Every id listed here is found by getShot.
    virtual Foundation::XVBuffer<Foundation::XVUUID> getShotIds() const = 0;
    // Empty for an id the repository does not know.
    virtual std::shared_ptr<XVShot> getShot(const Foundation::XVUUID& id) const = 0;
};

} // namespace Velmora::Oravex::Data
