#pragma once
// The index stage: for each scan of its map, in the status registry's order, it creates the
// indexer of the scan's staged point type, configures density and coordinate system, and runs
// it on the calling thread; the indexer writes the scan's ".xvs" file. Scans whose file is made
// elsewhere are waited for instead. It also records the figures of the first scan.
// The converter builds one per scan on the worker thread; cancel and the queries come from any
// thread. The lock guards the current indexer and the two texts.

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "scanrecords/ImportStatistics.h"
#include "scanrecords/ScanImportData.h"
#include "scanrecords/XVImportTask.h"
#include "scanrecords/status/ConvertProgressManager.h"
#include "scanrecords/status/ConvertProgressUpdater.h"
#include "scanrecords/status/ImportStatusData.h"
#include "scanrecords/status/ImportStatusManager.h"
#include "indexer/PointCloudIndexerInterface.h"
#include "platform/utility/XVMutex.h"

namespace Velmora::Oravex::ImportExport {

class PointCloudIndexTask : public XVImportTask {
public:
    // scans is the caller's map, not a copy: it must outlive the task.
    PointCloudIndexTask(ImportStatusManager& registry, ConvertProgressManager& progress,
                        const std::map<std::wstring, ScanImportData>& scans);
    PointCloudIndexTask(const PointCloudIndexTask&) = delete;
    PointCloudIndexTask& operator=(const PointCloudIndexTask&) = delete;
    ~PointCloudIndexTask() override;

    std::uint64_t getCurrentScanIndex() const;
    const ImportStatistics& getFirstScanImportStatistics() const { return mFirstScanStatistics; }
    const ImportStatusManager& getImportStatus() const { return *mRegistry; }
    // The map's record of the registry's i-th scan, or null.
    const ScanImportData* getScanData(std::uint64_t i) const;

    bool isCancelled() const override { return mCancelled.load(); }
    int getProgress() const override;
    int getTotalProgress() const override;
    std::uint64_t getRemainingTime() const override;
    std::uint64_t getTotalRemainingTime() const override;
    std::wstring getProgressString() override;
    std::wstring getDialogTitle() override;
    void cancel() override;
    void startLongRunningProcess() override {}
    void start() override;
    void stop() override { cancel(); }

private:
    std::uint64_t getNumScans() const { return mRegistry->size(); }
    void indexScan(const std::wstring& name, const ScanImportData& scan, const Foundation::XVTimer& timer);

    std::wstring mDialogTitle;
    std::wstring mProgressText;
    mutable Foundation::XVMutex mMutex;
    ImportStatusManager* mRegistry;
    ConvertProgressManager* mProgress;
    std::atomic<bool> mCancelled{false};
    std::atomic<std::uint64_t> mCurrentIndex{0};
    std::unique_ptr<PointCloudIndexerInterface> mCurrentIndexer;
    // The updater the current indexer reports through; replaced with the indexer.
    std::unique_ptr<ConvertProgressUpdater> mCurrentUpdater;
    std::atomic<bool> mScanFinished{false};
    ImportStatistics mFirstScanStatistics;
    const std::map<std::wstring, ScanImportData>* mScans;
};

// A new indexer for the scan, bound to record and reporting through updater (both must outlive
// it), with density and coordinate system configured. The staged record size chooses the
// instance, so the indexer always reads the records the import stage wrote. Owned by the caller.
PointCloudIndexerInterface* createIndexer(std::shared_ptr<ImportStatusData> record, const ScanImportData& scan,
                                          ConvertProgressUpdater& updater);

// The indexer joins a structured scan's range image with the segmented panorama of its
// range-image state. This system segments nothing, so the panorama is the range image's own
// grid: the one a reuse already loaded, else the grid of the file beside outputFile (the scan's
// indexed file). Leaves a panorama already set, and the record without one when no grid loads.
void prepareSegmentedPanorama(ImportStatusData& record, const std::wstring& outputFile);

// Waits, pausing 100 milliseconds between checks, until the indexer's output file exists (true),
// the indexer is cancelled (stores 100012; false) or the scan's status shows that whatever
// makes the file failed (false).
bool waitForConversionOutput(PointCloudIndexerInterface& indexer, const ScanImportData& scan,
                             ImportStatusManager& registry);

} // namespace Velmora::Oravex::ImportExport
