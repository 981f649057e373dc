#pragma once
// Interface of a scan processor: the object that runs the import stage of one scan. The import
// task constructs it, calls setImportData, setInput, setConvertProgressUpdater, optionally
// setPointCloudFilter, then processScan once on its worker thread. setCancelled may come from
// any thread; every other operation runs on the thread that runs processScan.

#include <memory>
#include <string>
#include <vector>

#include "scanrecords/ScanImportData.h"
#include "scanrecords/status/ConvertProgressUpdater.h"
#include "scanrecords/status/ImportStatusData.h"
#include "scanrecords/filters/IPointCloudFilter.h"
#include "platform/foundation/IXVUserDataSource.h"
#include "platform/foundation/XVVector.h"

namespace Velmora::Oravex::ImportExport {

class PointCloudProcessor {
public:
    using ErrorCode = Foundation::IXVUserDataSource::ErrorCode;

    PointCloudProcessor() = default;
    // A copy shares the status record.
    PointCloudProcessor(const PointCloudProcessor&) = default;
    PointCloudProcessor& operator=(const PointCloudProcessor&) = default;
    virtual ~PointCloudProcessor() = default;

    virtual void setCancelled(bool cancelled) = 0;
    virtual bool isCancelled() = 0;
    // 0..100.
    virtual double getProgress() = 0;
    // The owned filter, not transferred; null when none.
    virtual IPointCloudFilter* getPointCloudFilter() = 0;
    virtual void setPointCloudFilter(std::unique_ptr<IPointCloudFilter>&& filter) = 0;
    virtual void setConvertProgressUpdater(ConvertProgressUpdater* updater) = 0;
    virtual ConvertProgressUpdater* getConvertProgressUpdater() = 0;
    virtual void initImportData(ImportStatusData& data) = 0;
    virtual void setInput(const ScanImportData& input) = 0;
    virtual bool isProjectFile(std::vector<std::wstring>& scanNames, bool& structured,
                               std::vector<Foundation::XVVector3T<double>>& positions,
                               std::vector<Foundation::XVVector3T<double>>& orientations) = 0;
    virtual ErrorCode processScan() = 0;
    virtual bool isEmptyScan() const = 0;
    virtual bool isBadBounds() const = 0;
    // Each stage appends its failure texts to message and never clears it.
    virtual ErrorCode preParse(std::wstring& message) = 0;
    virtual ErrorCode parsePoints(std::wstring& message) = 0;
    virtual ErrorCode processRangeImage(std::wstring& message) = 0;
    virtual ErrorCode postParse(std::wstring& message) = 0;
    virtual ErrorCode generateRangeImage(std::wstring& message) = 0;

    // Stores the record, then lets the processor initialise it.
    void setImportData(std::shared_ptr<ImportStatusData> data)
    {
        mImportData = std::move(data);
        if (mImportData)
            initImportData(*mImportData);
    }
    std::shared_ptr<ImportStatusData> getImportData() { return mImportData; }
    std::shared_ptr<ImportStatusData> getImportData() const { return mImportData; }

private:
    std::shared_ptr<ImportStatusData> mImportData;
};

} // namespace Velmora::Oravex::ImportExport
