#pragma once
// The whole conversion, as a host drives it: create it over the host's status registry, set the
// temporary and output folders, add each source file (addUnconvertedScan), then run start() on
// a worker thread of the host's own. Per scan, start() runs the import stage and the index
// stage one after the other on that thread and sends one analytics event; host threads poll
// progress and texts, cancel the run or remove scans meanwhile.
// The scan list and the folders are set before start, not while it runs. The lock guards the
// current task; a task is installed under it and never destroyed while a query uses it.

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "scanrecords/ImportStatistics.h"
#include "scanrecords/ScanImportData.h"
#include "scanrecords/XVImportTask.h"
#include "scanrecords/status/ConvertProgressManager.h"
#include "scanrecords/status/ImportStatusManager.h"
#include "platform/foundation/XVCode.h"
#include "project/registration/ScanShot.h"
#include "platform/foundation/XVOrientedBoundingBox.h"
#include "platform/foundation/XVScanFormat.h"
#include "platform/foundation/XVVector.h"
#include "platform/utility/XVMutex.h"

namespace Velmora::Oravex::ImportExport {

class PointCloudImporter;

class PointCloudConverter : public XVImportTask {
public:
    explicit PointCloudConverter(ImportStatusManager& registry);
    PointCloudConverter(const PointCloudConverter&) = delete;
    PointCloudConverter& operator=(const PointCloudConverter&) = delete;
    ~PointCloudConverter() override;

    void setOutputDirectory(const std::wstring& folder) { mOutputDirectory = folder; }
    void setTempDirectory(const std::wstring& folder) { mTempDirectory = folder; }
    void setOutputFolder(const std::wstring& folder) { setOutputDirectory(folder); }
    void setTempFolder(const std::wstring& folder) { setTempDirectory(folder); }
    std::wstring getOutputDirectory() const { return mOutputDirectory; }
    std::wstring getTempDirectory() const { return mTempDirectory; }

    // Adds the scan, or every sub-scan of its file (in name order) when its scanName is empty.
    // Opens the file on the calling thread. Set the output folder first: a range image found in
    // it is given a free scan name rather than being replaced.
    void addUnconvertedScan(const ScanImportData& scan);
    // Marks the i-th scan not yet removed as removed; when it is the scan being converted, its
    // current task is cancelled and the run goes on with the next scan.
    void removeScan(int i);

    std::uint64_t getUnconvertedFileCount() const;
    int getCurrentImportingScanIndex() const;
    ImportStatusManager& getImportStatus() { return mRegistry; }
    const ImportStatusManager& getImportStatus() const { return mRegistry; }
    Foundation::XVCode getScanIndexStatusByName(const std::wstring& scanName) const;
    // "<output>/<scan>.xvc" for a scan that wants a range image, else "<output>/<scan>.xvs";
    // empty for an index out of range.
    std::wstring getImportedFilePath(int i) const;
    std::vector<std::wstring> getConvertedFilesByScanIndex(int i) const;
    void getScanFormat(const std::wstring& scanName, Foundation::XVScanFormat& out) const;
    void getScanOrientedBBox(const std::wstring& scanName, Foundation::XVOrientedBoundingBox& out) const;
    void getStructuredRegistrationInfo(const std::wstring& scanName, Foundation::XVVector3T<double>& rotation,
                                       Foundation::XVVector3T<double>& translation) const;
    const ImportStatistics& getFirstScanImportStatistics() const { return mFirstScanStatistics; }
    // The scan records in the order they are converted.
    const std::vector<ScanImportData>& getScans() const { return mScans; }
    const ConvertProgressManager& getProgressManager() const { return mProgress; }

    static bool isProjectFile(std::wstring path, std::vector<std::wstring>& scanNames, bool& structured,
                              std::vector<Foundation::XVVector3T<double>>& positions,
                              std::vector<Foundation::XVVector3T<double>>& orientations);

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
    void resume() {}
    bool isPaused() const { return false; }
    void removeTempFiles() {}
    void removeTempFiles(bool) {}

private:
    enum class ReuseResult { Loaded, Skipped, Failed };

    // Runs task as the current task; it is uninstalled again also when it throws. False when
    // the scan was removed before it could start.
    bool runAsCurrentTask(XVImportTask& task, const ScanImportData& scan);
    ReuseResult reuseRangeImage(const ScanImportData& scan, PointCloudImporter& importer);
    // Makes sure the index stage finds the scan summary of a reused range image. False, with
    // `reason` in words, when none is left and none can be made.
    bool stageReusedSummary(const ScanImportData& scan, ImportStatusData& record, const std::wstring& rangeImage,
                            std::wstring& reason);
    void removeStagedFiles(const ScanImportData& scan);
    void markInterrupted(const ScanImportData& scan);
    void removeRangeImageOfRun(const ScanImportData& scan);

    ImportStatusManager& mRegistry;
    ConvertProgressManager mProgress;
    std::atomic<bool> mCancelled{false};
    mutable Foundation::XVMutex mMutex;
    XVImportTask* mCurrentTask = nullptr;
    std::vector<ScanImportData> mScans;
    std::atomic<std::uint64_t> mCurrentIndex{0};
    std::wstring mTempDirectory;
    std::wstring mOutputDirectory;
    ImportStatistics mFirstScanStatistics;
};

// Project assembly, synchronous on the caller's thread: loads the converted scan files (".xvs")
// into a new project and saves it as a project file (".xvp") at projectPath. 100 when the file
// was written, -1 when the save failed, else the code of the first scan that could not be added
// (1001 missing, 100001 not a scan file, or the loader's code). `reason` receives the cause of
// a failure in words. The asset variant also describes each scan as an asset of the project.
Foundation::XVCode assembleProjectFile(const std::vector<std::wstring>& scanFiles, const std::wstring& projectPath,
                                       std::wstring* reason = nullptr);
Foundation::XVCode assembleProjectFileWithAssets(const std::vector<std::wstring>& scanFiles,
                                                 const std::wstring& projectPath, std::wstring* reason = nullptr);
// The same for scans this library converted: each also becomes a shot of the project's
// registration section, recording how it was converted (describeConvertedScan).
Foundation::XVCode assembleProjectFile(const std::vector<Data::ScanShotSource>& scans, const std::wstring& projectPath,
                                       bool withAssets, std::wstring* reason = nullptr);
// A converted scan as its shot records it: the source file, whether it is gridded and the
// import settings the conversion applied (density as the index stage clamps it).
Data::ScanShotSource describeConvertedScan(const ScanImportData& scan, const std::wstring& scanFile);

} // namespace Velmora::Oravex::ImportExport
