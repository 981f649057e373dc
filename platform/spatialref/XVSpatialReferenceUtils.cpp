/*
 * Answers unit and validity questions about coordinate-system texts by asking PROJ. A text goes
 * through ProjSupport::createCrs; for a unit, the result is reduced to its horizontal part, and
 * the conversion factor of that part's first axis is matched to a known unit. getGeoUnitScale
 * skips the text and looks a numeric code up in PROJ's database. The calls share one PROJ context,
 * so mMutex is held wherever it is used.
 */
#include "platform/spatialref/XVSpatialReferenceUtils.h"

#include <cmath>
#include <string>

#include "platform/spatialref/ProjSupport.h"
#include "platform/spatialref/XVSpatialReference.h"

namespace Velmora::Oravex::Foundation {

namespace {

// Relative tolerance when a PROJ conversion factor is matched to a named unit.
constexpr double kUnitFactorTolerance = 1e-9;

XVUnitType unitTypeForMetresPerUnit(double metresPerUnit)
{
    static constexpr XVUnitType kTypes[] = {UnitMetre,        UnitFoot, UnitUsSurveyFoot, UnitCentimetre,
                                            UnitMillimetre,   UnitInch, UnitKilometre,    UnitYard,
                                            UnitUsSurveyMile, UnitMile};
    for (XVUnitType type : kTypes) {
        const double reference = XVUnitService::getMetresPerUnit(type);
        // The tolerance scales with the unit, so millimetres are matched as strictly as miles. It
        // must stay tight: the foot (0.3048 m) and the US survey foot (about 0.3048006 m) differ
        // by only two parts in a million.
        if (std::fabs(metresPerUnit - reference) <= kUnitFactorTolerance * reference)
            return type;
    }
    return UnitUnknown;
}

// The coordinate system whose axes carry the unit: the horizontal part of a compound system.
ProjSupport::Object horizontalPart(PJ_CONTEXT* ctx, PJ* crs)
{
    if (proj_get_type(crs) == PJ_TYPE_COMPOUND_CRS)
        return ProjSupport::Object(proj_crs_get_sub_crs(ctx, crs, 0));
    if (proj_get_type(crs) == PJ_TYPE_BOUND_CRS)
        return ProjSupport::Object(proj_get_source_crs(ctx, crs));
    // A clone gives the caller an object of its own in this case too, so the result is released
    // the same way whichever branch made it.
    return ProjSupport::Object(proj_clone(ctx, crs));
}

} // namespace

XVSpatialReferenceUtils& XVSpatialReferenceUtils::getInstance()
{
    static XVSpatialReferenceUtils instance;
    return instance;
}

XVSpatialReferenceUtils::XVSpatialReferenceUtils() : mContext(std::make_unique<ProjSupport::Context>()) {}

XVSpatialReferenceUtils::~XVSpatialReferenceUtils() = default;

XVCode XVSpatialReferenceUtils::isValidCoordinateSystem(const XVString& coordinateSystem)
{
    std::lock_guard<std::mutex> lock(mMutex);
    ProjSupport::Object crs;
    return ProjSupport::createCrs(mContext->get(), coordinateSystem.getString(), crs);
}

XVUnitType XVSpatialReferenceUtils::getUnitType(const XVString& coordinateSystem)
{
    std::lock_guard<std::mutex> lock(mMutex);
    PJ_CONTEXT* ctx = mContext->get();
    ProjSupport::Object crs;
    if (ProjSupport::createCrs(ctx, coordinateSystem.getString(), crs) != StatusSuccess)
        return UnitUnknown;
    ProjSupport::Object horizontal = horizontalPart(ctx, crs.get());
    if (!horizontal)
        return UnitUnknown;
    ProjSupport::Object cs(proj_crs_get_coordinate_system(ctx, horizontal.get()));
    if (!cs || proj_cs_get_axis_count(ctx, cs.get()) < 1)
        return UnitUnknown;
    double factor = 0.0;
    const char* unitName = nullptr;
    // Axis 0 speaks for the whole system; the other axes are not compared with it.
    if (!proj_cs_get_axis_info(ctx, cs.get(), 0, nullptr, nullptr, nullptr, &factor, &unitName, nullptr, nullptr))
        return UnitUnknown;
    const PJ_COORDINATE_SYSTEM_TYPE type = proj_cs_get_type(ctx, cs.get());
    // The factor of an angular axis is in radians per unit, so it must not reach the comparison
    // with metres.
    if (type == PJ_CS_TYPE_ELLIPSOIDAL || type == PJ_CS_TYPE_SPHERICAL)
        return UnitUnknown;
    return unitTypeForMetresPerUnit(factor);
}

double XVSpatialReferenceUtils::getGeoUnitScale(std::int32_t geoUnitCode)
{
    if (geoUnitCode <= 0)
        return 1.0;
    std::lock_guard<std::mutex> lock(mMutex);
    PJ_CONTEXT* ctx = mContext->get();
    if (!ctx)
        return 1.0;
    const std::string code = std::to_string(geoUnitCode);
    double factor = 0.0;
    const char* category = nullptr;
    // The category test keeps other kinds of unit out: 9102, the degree, is angular and yields
    // 1.0, while 9002, the foot, yields 0.3048.
    if (!proj_uom_get_info_from_database(ctx, "EPSG", code.c_str(), nullptr, &factor, &category) || !category ||
        std::string(category) != "linear" || !(factor > 0.0) || !std::isfinite(factor))
        return 1.0;
    return factor;
}

} // namespace Velmora::Oravex::Foundation
