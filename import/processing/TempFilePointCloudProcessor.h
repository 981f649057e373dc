#pragma once
// A processor for a scan whose points are already staged in temporary point files: its hooks
// do nothing, so processScan only runs the checks and the range-image stage on the status
// record as it is. Offered to hosts; instantiated for the Basic and Extended records.

#include "import/processing/PointCloudProcessorImplBase.h"

namespace Velmora::Oravex::ImportExport {

template <typename PointT>
class TempFilePointCloudProcessor : public PointCloudProcessorImplBase<PointT> {
public:
    using ErrorCode = typename PointCloudProcessor::ErrorCode;

    TempFilePointCloudProcessor() = default;

    ErrorCode preParse(std::wstring&) override { return ErrorCode::ErrorNone; }
    ErrorCode parsePoints(std::wstring&) override { return ErrorCode::ErrorNone; }
    ErrorCode postParse(std::wstring&) override { return ErrorCode::ErrorNone; }
};

extern template class TempFilePointCloudProcessor<BasicOctreeImportPoint>;
extern template class TempFilePointCloudProcessor<ExtendedOctreeImportPoint>;

} // namespace Velmora::Oravex::ImportExport
