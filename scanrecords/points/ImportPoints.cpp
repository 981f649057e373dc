/*
 * Holds the arithmetic on staged point records: the axis permutation, the near-duplicate test, and
 * the conversions between each record type and the Basic record that filters work on. Reducing a
 * point to Basic, filtering it and merging the result back lets one filter interface serve all the
 * record types. The template bodies live here and not in the header, so other translation units
 * depend on the explicit instantiations at the end.
 */
#include "scanrecords/points/ImportPoints.h"

namespace Velmora::Oravex::ImportExport {

using Foundation::XVVector3T;

void convertToUpAxis(const XVVector3T<double>& input, XVVector3T<double>& output, std::int32_t upAxis)
{
    // Read first: callers convert a translation in place.
    const double x = input.x;
    const double y = input.y;
    const double z = input.z;
    // Each case is a pure rotation, so lengths and handedness are kept. Codes 0 and 3 undo each
    // other, as do 1 and 4, and 5 undoes itself: (1, 2, 3) becomes (-3, 2, 1) under 0, and 3 turns
    // that back into (1, 2, 3).
    switch (upAxis) {
        case 0:
            output = XVVector3T<double>(-z, y, x);
            break;
        case 1:
            output = XVVector3T<double>(x, -z, y);
            break;
        case 2:
            output = XVVector3T<double>(x, y, z);
            break;
        case 3:
            output = XVVector3T<double>(z, y, -x);
            break;
        case 4:
            output = XVVector3T<double>(x, z, -y);
            break;
        case 5:
            output = XVVector3T<double>(-x, y, -z);
            break;
        default:
            break;
    }
}

bool isDistinctPoint(const XVVector3T<double>& candidate, const XVVector3T<double>& last)
{
    // Without this exit a run of zeroed points would shrink to one, since the distance between
    // them is 0.
    if (candidate.x == 0.0 && candidate.y == 0.0 && candidate.z == 0.0)
        return true;
    const double dx = candidate.x - last.x;
    const double dy = candidate.y - last.y;
    const double dz = candidate.z - last.z;
    // Compared as a square, so no root is needed; a point exactly at the limit counts as distinct.
    const double squared = dx * dx + dy * dy + dz * dz;
    // Written as "not closer" so a non-finite last record never makes every later point a
    // duplicate of it.
    return !(squared < DistinctPointMinSquaredDistance);
}

template <typename PointT>
BasicOctreeImportPoint getBasicOctreeImportPoint(const PointT& point)
{
    static_assert(IsImportPoint<PointT>);
    // Copied by name because the record types are unrelated to the compiler despite their common
    // layout. A field added to the common part needs a line here and a decision in the merge
    // below.
    BasicOctreeImportPoint basic;
    basic.position = point.position;
    basic.normalIndex = point.normalIndex;
    basic.segmentId = point.segmentId;
    basic.color = point.color;
    basic.intensity = point.intensity;
    basic.classification = point.classification;
    basic.reserved[0] = point.reserved[0];
    basic.reserved[1] = point.reserved[1];
    basic.primitiveClassification = point.primitiveClassification;
    return basic;
}

template <typename PointT>
PointT updateWithBasicOctreeImportPoint(const PointT& point, const BasicOctreeImportPoint& filtered)
{
    static_assert(IsImportPoint<PointT>);
    // Starting from the full point carries along the fields that only some record types have,
    // without code per type.
    PointT merged = point;
    merged.position = filtered.position;
    merged.normalIndex = filtered.normalIndex;
    merged.segmentId = filtered.segmentId;
    merged.intensity = filtered.intensity;
    merged.classification = filtered.classification;
    merged.reserved[0] = filtered.reserved[0];
    merged.reserved[1] = filtered.reserved[1];
    merged.primitiveClassification = filtered.primitiveClassification;
    return merged;
}

// A new record type needs a line below as well as an entry in IsImportPoint: without the first,
// calls from other files fail to link; without the second, the assertions above stop the build.
#define XV_INSTANTIATE_FOR(T)                                               \
    template BasicOctreeImportPoint getBasicOctreeImportPoint<T>(const T&); \
    template T updateWithBasicOctreeImportPoint<T>(const T&, const BasicOctreeImportPoint&)

XV_INSTANTIATE_FOR(BasicOctreeImportPoint);
XV_INSTANTIATE_FOR(ExtendedOctreeImportPoint);
XV_INSTANTIATE_FOR(StructuredOctreeImportPoint);
XV_INSTANTIATE_FOR(UnifiedOctreeImportPoint);
#undef XV_INSTANTIATE_FOR

} // namespace Velmora::Oravex::ImportExport
