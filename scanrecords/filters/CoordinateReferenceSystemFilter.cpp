/*
 * Re-projects points through a spatial reference that setCoordinateSystem builds and applyFilter
 * then uses. The reference, both names and the validity flag change together, and only after the
 * pair was accepted, so the reported names match the transform in use. Until the first success the
 * reference is null, each point is rejected and the name queries return empty text.
 */
#include "scanrecords/filters/CoordinateReferenceSystemFilter.h"

#include "platform/spatialref/XVSpatialReference.h"

namespace Velmora::Oravex::ImportExport {

CoordinateReferenceSystemFilter::CoordinateReferenceSystemFilter() = default;

CoordinateReferenceSystemFilter::~CoordinateReferenceSystemFilter() = default;

bool CoordinateReferenceSystemFilter::setCoordinateSystem(const std::wstring& source, const std::wstring& target)
{
    if (source.empty() || target.empty())
        return false;
    // A refused pair keeps the working set-up: the filter never reports a valid system while
    // it drops every point.
    auto reference = std::make_unique<Foundation::XVSpatialReference>();
    const Foundation::XVCode result =
        reference->setCoordinateSystem(Foundation::XVString(source), Foundation::XVString(target), true);
    if (result != Foundation::StatusSuccess)
        return false;
    mSpatialReference = std::move(reference);
    mSourceCS = source;
    mTargetCS = target;
    mOriginalCSIsValid = true;
    return true;
}

bool CoordinateReferenceSystemFilter::applyFilter(const BasicOctreeImportPoint& in, BasicOctreeImportPoint& out) const
{
    if (!mSpatialReference)
        return false;
    // The transform rewrites these locals in place, so a failure leaves out untouched, and in and
    // out may be the same record.
    double x = in.position.x;
    double y = in.position.y;
    double z = in.position.z;
    if (mSpatialReference->filterTempPoint(x, y, z, true) != Foundation::StatusSuccess)
        return false;
    // Everything but the position, the normal code included, passes through unchanged.
    out = in;
    out.position.x = x;
    out.position.y = y;
    out.position.z = z;
    return true;
}

std::wstring CoordinateReferenceSystemFilter::getFilterName() const
{
    if (!mTargetCS.empty())
        return mTargetCS;
    if (mOriginalCSIsValid)
        return mSourceCS;
    return std::wstring();
}

std::wstring CoordinateReferenceSystemFilter::getOriginalCS() const
{
    return mOriginalCSIsValid ? mSourceCS : std::wstring();
}

bool CoordinateReferenceSystemFilter::getOriginalCSIsValid() const { return mOriginalCSIsValid; }

} // namespace Velmora::Oravex::ImportExport
