#pragma once
// Keeps points whose intensity in percent lies in [min, max], both inclusive. The intensity is
// read from the fourth colour byte, where the indexer places the 8-bit intensity before it
// filters; the float intensity of the record is not read.

#include "scanrecords/filters/IPointCloudFilter.h"

namespace Velmora::Oravex::ImportExport {

class IntensityFilter : public IPointCloudFilter {
public:
    // min as given; max = maxPercent when larger than min, else min.
    IntensityFilter(double minPercent, double maxPercent);

    bool applyFilter(const BasicOctreeImportPoint& in, BasicOctreeImportPoint& out) const override;
    std::wstring getFilterName() const override;

    double getMinIntensity() const { return mMinIntensity; }
    double getMaxIntensity() const { return mMaxIntensity; }

private:
    double mMinIntensity;
    double mMaxIntensity;
};

} // namespace Velmora::Oravex::ImportExport
