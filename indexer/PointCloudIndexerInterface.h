#pragma once
// The indexer as the index stage task sees it: a task (start, cancel, progress) that is bound
// to one scan, writes that scan's indexed scan file and collects the texts of failed steps.
// PointCloudIndexer<PointT> implements it for each import point type.

#include <memory>
#include <string>

#include "scanrecords/ScanImportData.h"
#include "scanrecords/XVImportTask.h"
#include "scanrecords/status/ImportStatusData.h"

namespace Velmora::Oravex::ImportExport {

class PointCloudIndexerInterface : public XVImportTask {
public:
    PointCloudIndexerInterface() = default;
    PointCloudIndexerInterface(const PointCloudIndexerInterface&) = default;
    PointCloudIndexerInterface(PointCloudIndexerInterface&&) = default;
    PointCloudIndexerInterface& operator=(const PointCloudIndexerInterface&) = default;
    PointCloudIndexerInterface& operator=(PointCloudIndexerInterface&&) = default;
    ~PointCloudIndexerInterface() override;

    // The texts that failed steps appended, without separators.
    virtual const std::wstring& getErrorLog() const = 0;
    // Binds the scan: the status record is shared, the scan record is kept by address and must
    // outlive the indexer.
    virtual void setInput(std::shared_ptr<ImportStatusData> status, const ScanImportData& scan) = 0;
    // Full path of the scan file to write.
    virtual std::wstring getOutputFileName() const = 0;

    // True when the range-image index files beside outputPath read back completely and name a
    // scan with points and at least one staged point file.
    static bool validateXVCTempFiles(const std::wstring& outputPath);
};

} // namespace Velmora::Oravex::ImportExport
