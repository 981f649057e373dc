#pragma once
// Point source of a gridded (structured) scan: the point interface plus the grid description,
// the scan bounds and each point's azimuth and elevation. Same lifecycle and threading as
// IXVUserDataSource; getStructuredScanInfo is valid after the last point was read.

#include "platform/foundation/IXVUserDataSource.h"
#include "platform/foundation/XVBox.h"
#include "platform/foundation/XVStructuredScanInfo.h"
#include "platform/foundation/XVVector.h"

namespace Velmora::Oravex::Foundation {

class IXVStructuredDataSource : public IXVUserDataSource {
public:
    IXVStructuredDataSource() = default;
    IXVStructuredDataSource(const IXVStructuredDataSource&) = default;
    IXVStructuredDataSource& operator=(const IXVStructuredDataSource&) = default;
    ~IXVStructuredDataSource() override = default;

    virtual const XVStructuredScanInfo& getStructuredScanInfo() const = 0;
    // Default: an empty box; a source that knows its bounds before reading overrides it.
    virtual XVBox getScanBound() const { return XVBox(); }
    // Azimuth and elevation of the current point, radians.
    virtual void getAzEl(XVVector2T<float>& azEl) const = 0;
};

} // namespace Velmora::Oravex::Foundation
