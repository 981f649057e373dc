#pragma once
// Keeps every point unchanged; the index stage attaches it to a scan that has no filter.

#include "scanrecords/filters/IPointCloudFilter.h"

namespace Velmora::Oravex::ImportExport {

class NullFilter : public IPointCloudFilter {
public:
    NullFilter() = default;

    bool applyFilter(const BasicOctreeImportPoint& in, BasicOctreeImportPoint& out) const override;
    std::wstring getFilterName() const override;
};

} // namespace Velmora::Oravex::ImportExport
