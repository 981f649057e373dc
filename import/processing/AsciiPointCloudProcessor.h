#pragma once
// A processor for text scan files that creates its own text source from the scan record's file
// path and the column layout given at construction (offered to hosts; the reader factory pairs
// text files with DataSourceProcessor instead). Stages Basic records.

#include <memory>

#include "scanrecords/TextScanProperties.h"
#include "import/processing/PointCloudProcessorImplBase.h"

namespace Velmora::Oravex::ImportExport {

class AsciiDataSource;

class AsciiPointCloudProcessor : public PointCloudProcessorImplBase<BasicOctreeImportPoint> {
public:
    explicit AsciiPointCloudProcessor(const TextScanProperties& properties);
    ~AsciiPointCloudProcessor() override;

    // Text source kind, terrestrial, then the record size and scale.
    void initImportData(ImportStatusData& data) override;
    ErrorCode preParse(std::wstring& message) override;
    // Opens a new text source, takes its format bits, stages every data line and flushes the
    // rest; ErrorNoPoints for a file without data lines.
    ErrorCode parsePoints(std::wstring& message) override;
    ErrorCode postParse(std::wstring& message) override;

private:
    std::unique_ptr<AsciiDataSource> mSource;
    TextScanProperties mProperties;
};

} // namespace Velmora::Oravex::ImportExport
