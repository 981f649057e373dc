#pragma once
// Keeps points whose distance from the scan origin lies in [min, max], both inclusive.
// Built by staging from the scan record's range limits for structured scans.

#include "scanrecords/filters/IPointCloudFilter.h"

namespace Velmora::Oravex::ImportExport {

class RangeFilter : public IPointCloudFilter {
public:
    // min = max(0, minRange); max = max(min, maxRange).
    RangeFilter(double minRange, double maxRange);

    bool applyFilter(const BasicOctreeImportPoint& in, BasicOctreeImportPoint& out) const override;
    std::wstring getFilterName() const override;

    double getMinRange() const { return mMinRange; }
    double getMaxRange() const { return mMaxRange; }

private:
    double mMinRange;
    double mMaxRange;
    double mMinRangeSquared;
    double mMaxRangeSquared;
};

} // namespace Velmora::Oravex::ImportExport
