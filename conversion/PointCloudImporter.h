#pragma once
// The import stage: for each of its scans it chooses a reader and a processor, prepares the
// scan's status record and temporary folder, attaches the coordinate-system filter and lets
// the processor stage every point (and write the range image of a structured scan).
// The converter builds a short-lived importer on a host thread to expand a file into its
// sub-scans (addScan), and one per scan on the worker thread to run the stage (start).
// Directories and scans are set before start; cancel, removeScan and the queries come from any
// thread while start runs. The lock guards the current processor and the two texts.

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "scanrecords/ScanImportData.h"
#include "scanrecords/XVImportTask.h"
#include "scanrecords/PointCloudProcessor.h"
#include "import/sources/plugin/IXVImportPlugin.h"
#include "scanrecords/status/ConvertProgressManager.h"
#include "scanrecords/status/ImportStatusData.h"
#include "scanrecords/status/ImportStatusManager.h"
#include "platform/devtools/XVTimer.h"
#include "platform/foundation/IXVUserDataSource.h"
#include "platform/foundation/XVCode.h"
#include "platform/utility/XVMutex.h"

namespace Velmora::Oravex::ImportExport {

class PointCloudImporter : public XVImportTask {
public:
    PointCloudImporter(ImportStatusManager& registry, ConvertProgressManager& progress);
    PointCloudImporter(const PointCloudImporter&) = delete;
    PointCloudImporter& operator=(const PointCloudImporter&) = delete;
    ~PointCloudImporter() override;

    void setOutputDirectory(const std::wstring& folder) { mOutputDirectory = folder; }
    void setTempDirectory(const std::wstring& folder) { mTempDirectory = folder; }
    std::wstring getOutputDirectory() const { return mOutputDirectory; }
    std::wstring getTempDirectory() const { return mTempDirectory; }

    // Registers the scan, or one record per sub-scan of its file when its scanName is empty,
    // with the status registry and the progress manager. May open the file.
    void addScan(const ScanImportData& scan);
    const std::map<std::wstring, ScanImportData>& getScanMap() const { return mScanMap; }
    // Marks the i-th record not yet removed as removed; cancels it when it is being imported.
    void removeScan(int i);
    int getCurrentScanIndex() const { return static_cast<int>(mCurrentIndex.load()); }
    // True when the scan's coordinate systems can be used as given (none, a source alone, or a
    // source and a target with a transformation between them); else false with the
    // spatial-reference code and the reason in words.
    static bool checkCoordinateSystems(const ScanImportData& scan, Foundation::XVCode& code, std::wstring& reason);
    // Fills a status record the way the stage would, without importing (range-image reuse).
    void initStatusData(const ScanImportData& scan, ImportStatusData& record);

    bool isCancelled() const override { return mCancelled.load(); }
    int getProgress() const override;
    int getTotalProgress() const override;
    std::uint64_t getRemainingTime() const override;
    std::uint64_t getTotalRemainingTime() const override;
    std::wstring getProgressString() override;
    std::wstring getDialogTitle() override;
    // A cancel is never cleared: it also holds for a start() that has not begun yet.
    void cancel() override;
    void startLongRunningProcess() override {}
    void start() override;
    void stop() override { cancel(); }

private:
    // Gives the scan's status record its reason, unless a stage gave one first.
    void noteFailure(const std::wstring& name, const std::wstring& reason) const;
    // A plug-in parser, when the scan is read through one, outlives its source and processor.
    struct ScanReader {
        std::unique_ptr<IXVImportPluginFileParser> parser;
        std::unique_ptr<Foundation::IXVUserDataSource> source;
        std::unique_ptr<PointCloudProcessor> processor;
        ~ScanReader();
    };

    bool initializeProcessor(const ScanImportData& scan, ScanReader& reader);
    void importScan(ScanImportData& scan);
    void attachCoordinateSystemFilter(const ScanImportData& scan, ImportStatusData& record) const;
    // Position in mScanList of the i-th record not yet removed, or the list size.
    std::size_t findNotRemoved(int i) const;

    std::wstring mProgressText;
    std::wstring mDialogTitle;
    std::atomic<bool> mCancelled{false};
    std::wstring mTempDirectory;
    std::wstring mOutputDirectory;
    mutable Foundation::XVMutex mMutex;
    std::atomic<std::uint64_t> mCurrentIndex{0};
    ImportStatusManager* mRegistry;
    ConvertProgressManager* mProgress;
    std::unique_ptr<PointCloudProcessor> mCurrentProcessor;
    Foundation::XVTimer mTimer;
    std::map<std::wstring, ScanImportData> mScanMap;
    std::vector<ScanImportData> mScanList;
};

} // namespace Velmora::Oravex::ImportExport
