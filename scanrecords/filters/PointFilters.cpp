/*
 * Implements three point filters with one contract: a rejected point returns false before out is
 * written, a kept one is copied whole. The limits are fixed at construction, with an upper limit
 * below the lower one raised to it, so applying a filter changes no state.
 */
#include <algorithm>

#include "scanrecords/filters/IntensityFilter.h"
#include "scanrecords/filters/NullFilter.h"
#include "scanrecords/filters/RangeFilter.h"

namespace Velmora::Oravex::ImportExport {

// Members initialise in declaration order, so the maximum builds on the clamped minimum and the
// squares on the final limits: (-5, -2) becomes 0 and 0, (3, 1) becomes 3 and 3. Reordering the
// fields would break this.
RangeFilter::RangeFilter(double minRange, double maxRange)
    : mMinRange(std::max(0.0, minRange)),
      mMaxRange(std::max(mMinRange, maxRange)),
      mMinRangeSquared(mMinRange * mMinRange),
      mMaxRangeSquared(mMaxRange * mMaxRange)
{
}

bool RangeFilter::applyFilter(const BasicOctreeImportPoint& in, BasicOctreeImportPoint& out) const
{
    // Squares can stand in for distances because both limits are non-negative.
    const auto& p = in.position;
    const double distanceSquared = p.x * p.x + p.y * p.y + p.z * p.z;
    // Written as a positive test so that a NaN distance is rejected.
    if (!(distanceSquared >= mMinRangeSquared && distanceSquared <= mMaxRangeSquared))
        return false;
    out = in;
    return true;
}

std::wstring RangeFilter::getFilterName() const { return L"RangeImportFilter"; }

IntensityFilter::IntensityFilter(double minPercent, double maxPercent)
    : mMinIntensity(minPercent), mMaxIntensity(maxPercent > minPercent ? maxPercent : minPercent)
{
}

bool IntensityFilter::applyFilter(const BasicOctreeImportPoint& in, BasicOctreeImportPoint& out) const
{
    // Maps bytes 0..255 to 0..100 percent: 128 gives about 50.2 and 153 gives 60, so limits 50 and
    // 60 keep bytes 128 to 153.
    const double percent = static_cast<double>(in.color.w) * 100.0 / 255.0;
    if (!(percent >= mMinIntensity && percent <= mMaxIntensity))
        return false;
    out = in;
    return true;
}

std::wstring IntensityFilter::getFilterName() const { return L"IntensityImportFilter"; }

bool NullFilter::applyFilter(const BasicOctreeImportPoint& in, BasicOctreeImportPoint& out) const
{
    out = in;
    return true;
}

std::wstring NullFilter::getFilterName() const { return L"NullImportFilter"; }

} // namespace Velmora::Oravex::ImportExport
