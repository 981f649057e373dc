#pragma once
// Transforms points between two coordinate systems. Create one, call setCoordinateSystem once,
// then filterTempPoint per point. Each object owns its own PROJ context, so an object is used by
// one thread at a time and objects never share state. Network access is off: only grids
// installed with the system's PROJ data are ever used.
//
// Accepted names: an authority code ("EPSG:4326") or WKT. PROJ strings and texts that name
// files or grids are refused.

#include <memory>

#include "platform/foundation/XVCode.h"
#include "platform/foundation/XVString.h"

namespace Velmora::Oravex::Foundation {

// Results of the spatial-reference operations other than StatusSuccess.
inline constexpr XVCode SpatialRefEmptyName = toXVCode(2001);
inline constexpr XVCode SpatialRefUnknownSystem = toXVCode(2002);
inline constexpr XVCode SpatialRefFileReferenceRefused = toXVCode(2003);
inline constexpr XVCode SpatialRefNoTransformation = toXVCode(2004);
inline constexpr XVCode SpatialRefNotSetUp = toXVCode(2005);
inline constexpr XVCode SpatialRefTransformFailed = toXVCode(2006);
inline constexpr XVCode SpatialRefUnavailable = toXVCode(2007);

// One line on why a SpatialRef... code refuses a text ("" for StatusSuccess), for messages.
const char* describeSpatialReferenceCode(XVCode code);

class XVSpatialReference {
public:
    XVSpatialReference();
    ~XVSpatialReference();
    XVSpatialReference(const XVSpatialReference&) = delete;
    XVSpatialReference& operator=(const XVSpatialReference&) = delete;

    // Sets up the transformation from source to target. With eastingFirst, both systems take
    // x = east/longitude, y = north/latitude whatever the authority's axis order; otherwise
    // the authority's order holds. StatusSuccess, or a SpatialRef... code; on failure the
    // previous set-up is gone.
    XVCode setCoordinateSystem(const XVString& source, const XVString& target, bool eastingFirst);

    // Transforms one point in place (source to target when forward, else back). On failure the
    // coordinates are left as they were.
    XVCode filterTempPoint(double& x, double& y, double& z, bool forward) const;

    bool isSetUp() const;
    XVString getSourceCoordinateSystem() const;
    XVString getTargetCoordinateSystem() const;

private:
    struct Impl;
    std::unique_ptr<Impl> mImpl;
};

} // namespace Velmora::Oravex::Foundation
