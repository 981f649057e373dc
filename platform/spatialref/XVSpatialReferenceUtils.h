#pragma once
// Questions about coordinate-system texts: whether one is usable, and its linear unit. One
// process-wide instance (getInstance) answers from any thread; it keeps its own PROJ context and
// serialises its calls on it. Accepts the same texts as XVSpatialReference.

#include <cstdint>
#include <memory>
#include <mutex>

#include "platform/foundation/XVCode.h"
#include "platform/foundation/XVString.h"
#include "platform/foundation/XVUnitService.h"

namespace Velmora::Oravex::Foundation {

namespace ProjSupport {
class Context;
}

class XVSpatialReferenceUtils {
public:
    static XVSpatialReferenceUtils& getInstance();

    XVSpatialReferenceUtils(const XVSpatialReferenceUtils&) = delete;
    XVSpatialReferenceUtils& operator=(const XVSpatialReferenceUtils&) = delete;

    // StatusSuccess when the text names a coordinate system this library can use; otherwise the
    // SpatialRef... code of XVSpatialReference.h that says why not.
    XVCode isValidCoordinateSystem(const XVString& coordinateSystem);

    // The linear unit of the system's first axis; UnitUnknown for an unusable text, a
    // geographic (angular) system or a unit without an XVUnitType.
    XVUnitType getUnitType(const XVString& coordinateSystem);

    // Metres per unit of an EPSG linear unit code (9001 metre, 9002 foot, ...); 1.0 for an
    // unknown or non-linear code.
    double getGeoUnitScale(std::int32_t geoUnitCode);

private:
    XVSpatialReferenceUtils();
    ~XVSpatialReferenceUtils();

    std::mutex mMutex;
    std::unique_ptr<ProjSupport::Context> mContext;
};

} // namespace Velmora::Oravex::Foundation
