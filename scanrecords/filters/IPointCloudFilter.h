#pragma once
// A point filter decides whether a staged point is kept and may rewrite it. Filters are held
// by unique or shared ownership and used by one thread at a time (staging or indexing).

#include <string>

#include "scanrecords/points/ImportPoints.h"

namespace Velmora::Oravex::ImportExport {

class IPointCloudFilter {
public:
    // True when the point is kept; out then holds the point to use. A rejected point leaves
    // out as it was.
    virtual bool applyFilter(const BasicOctreeImportPoint& in, BasicOctreeImportPoint& out) const = 0;
    virtual std::wstring getFilterName() const = 0;
    virtual ~IPointCloudFilter() = default;
};

} // namespace Velmora::Oravex::ImportExport
