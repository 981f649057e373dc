/*
 * Transforms single points between two coordinate systems. setCoordinateSystem builds both systems
 * through ProjSupport, derives one PROJ transformation and keeps it; filterTempPoint then runs
 * that object forward or backward for each point. A failed setup leaves nothing set, so later
 * points are refused until another setup succeeds. The remaining functions report state or put
 * result codes into words.
 */
#include "platform/spatialref/XVSpatialReference.h"

#include <cmath>
#include <string>

#include "platform/spatialref/ProjSupport.h"

namespace Velmora::Oravex::Foundation {

// Member order matters: members are destroyed in reverse, so transformation goes before the
// context it was created in.
struct XVSpatialReference::Impl {
    ProjSupport::Context context;
    ProjSupport::Object transformation;
    XVString source;
    XVString target;
};

XVSpatialReference::XVSpatialReference() : mImpl(std::make_unique<Impl>()) {}

// Defined here because destroying the unique_ptr needs the complete Impl.
XVSpatialReference::~XVSpatialReference() = default;

const char* describeSpatialReferenceCode(XVCode code)
{
    switch (static_cast<std::int32_t>(code)) {
        case StatusSuccess:
            return "";
        case SpatialRefEmptyName:
            return "no coordinate system given";
        case SpatialRefUnknownSystem:
            return "not a known coordinate system (give an authority code such as EPSG:32633, or WKT)";
        case SpatialRefFileReferenceRefused:
            return "refused: it names a file, grid or PROJ string, and only authority codes and WKT are read";
        case SpatialRefNoTransformation:
            return "no transformation between the two coordinate systems";
        case SpatialRefNotSetUp:
            return "no transformation set up";
        case SpatialRefTransformFailed:
            return "a point could not be transformed";
        case SpatialRefUnavailable:
            return "coordinate-system support is not available";
        default:
            return "coordinate system not usable";
    }
}

XVCode XVSpatialReference::setCoordinateSystem(const XVString& source, const XVString& target, bool eastingFirst)
{
    mImpl->transformation.reset();
    mImpl->source = XVString();
    mImpl->target = XVString();
    PJ_CONTEXT* ctx = mImpl->context.get();
    if (!ctx)
        return SpatialRefUnavailable;

    ProjSupport::Object sourceCrs;
    ProjSupport::Object targetCrs;
    XVCode result = ProjSupport::createCrs(ctx, std::string(source.getString()), sourceCrs);
    if (result != StatusSuccess)
        return result;
    result = ProjSupport::createCrs(ctx, std::string(target.getString()), targetCrs);
    if (result != StatusSuccess)
        return result;

    ProjSupport::Object operation(
        proj_create_crs_to_crs_from_pj(ctx, sourceCrs.get(), targetCrs.get(), nullptr, nullptr));
    if (!operation)
        return SpatialRefNoTransformation;
    // Systems such as EPSG:4326 put latitude first. With the flag, a point at 15 E, 52 N goes in
    // as x = 15, y = 52; without it, as x = 52, y = 15.
    if (eastingFirst) {
        ProjSupport::Object normalised(proj_normalize_for_visualization(ctx, operation.get()));
        if (!normalised)
            return SpatialRefNoTransformation;
        operation = std::move(normalised);
    }
    // Nothing is stored until every step has succeeded, so the names and the transformation stay
    // in agreement.
    mImpl->transformation = std::move(operation);
    mImpl->source = source;
    mImpl->target = target;
    return StatusSuccess;
}

// Although const, this changes the error state inside the PJ, so one object must not transform on
// two threads at once.
XVCode XVSpatialReference::filterTempPoint(double& x, double& y, double& z, bool forward) const
{
    PJ* pj = mImpl->transformation.get();
    if (!pj)
        return SpatialRefNotSetUp;
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z))
        return SpatialRefTransformFailed;
    // The PJ keeps its error number between calls; an old failure would otherwise be blamed on
    // this point.
    proj_errno_reset(pj);
    const PJ_COORD out = proj_trans(pj, forward ? PJ_FWD : PJ_INV, proj_coord(x, y, z, 0.0));
    if (proj_errno(pj) != 0 || !std::isfinite(out.xyz.x) || !std::isfinite(out.xyz.y) || !std::isfinite(out.xyz.z) ||
        out.xyz.x == HUGE_VAL || out.xyz.y == HUGE_VAL) {
        proj_errno_reset(pj);
        return SpatialRefTransformFailed;
    }
    // Written only now, so a failed call leaves the caller's x, y and z as they were.
    x = out.xyz.x;
    y = out.xyz.y;
    z = out.xyz.z;
    return StatusSuccess;
}

bool XVSpatialReference::isSetUp() const { return static_cast<bool>(mImpl->transformation); }

XVString XVSpatialReference::getSourceCoordinateSystem() const { return mImpl->source; }

XVString XVSpatialReference::getTargetCoordinateSystem() const { return mImpl->target; }

} // namespace Velmora::Oravex::Foundation
