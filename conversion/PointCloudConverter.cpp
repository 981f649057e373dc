/*
 * Converts the queued scans one after another on the thread that calls start(). Each scan goes
 * through an import stage, or through the reuse of a range image already in the output folder, and
 * then through an index stage that takes over the importer's scan map. Status and failure reasons
 * go to the registry under the scan's name, and the later steps read them back from there. Host
 * threads meet the run in three shared members: the index of the current scan, the pointer to the
 * running task and the cancel flag. Folders and scans have to be set before start().
 */
#include "conversion/PointCloudConverter.h"

#include <map>

#include "import/selection/ImportCodecUtils.h"
#include "import/selection/ImportFileManager.h"
#include "scanrecords/ScanNameUtils.h"
#include "conversion/PointCloudImporter.h"
#include "conversion/PointCloudIndexTask.h"
#include "conversion/RangeImageSummary.h"
#include "indexer/PointCloudIndexerInterface.h"
#include "import/processing/PointCloudProcessorImplBase.h"
#include "import/processing/RangeImageIndexFiles.h"
#include "import/sources/e57/E57ReadBuffers.h"
#include "platform/analytics/XVAnalytics.h"
#include "platform/devtools/XVTimer.h"
#include "platform/engine/panorama/PanoRangeImage.h"
#include "platform/filesystem/XVFileSystem.h"
#include "platform/utility/XVThread.h"
#include "rangeimage/reader/SphericalColourStore.h"

namespace Velmora::Oravex::ImportExport {

using Foundation::XVCode;
using Foundation::XVFileSystem;
using Foundation::XVString;

namespace {

constexpr std::uint64_t ReuseWaitPollMilliseconds = 100;
// Lies outside the range a running conversion reports, so a caller can tell a finished run from
// one that is nearly done.
constexpr int FinishedTotalProgress = 200;
constexpr int RunningTotalProgressCap = 99;

} // namespace

PointCloudConverter::PointCloudConverter(ImportStatusManager& registry) : mRegistry(registry) {}

PointCloudConverter::~PointCloudConverter() = default;

// Works on a copy, since the scan name may have to change. The importer created here runs no
// stage: it only expands the input into one record per scan, which is copied into the list that
// start() walks.
void PointCloudConverter::addUnconvertedScan(const ScanImportData& input)
{
    ScanImportData scan = input;
    // A range image converted into its own folder would be replaced by the one regenerated from
    // it; the scan is given a free name there instead, and the input stays as it is.
    if (scan.scanName.empty() && scan.createRangeImage &&
        XVFileSystem::lowercaseExtension(XVString(scan.filePath)).getWString() == L".xvc") {
        ImportUtils::ImportFileManager& files = ImportUtils::getImportFileManager();
        const std::wstring name =
            files.claimScanName(XVFileSystem::basename(XVString(scan.filePath)).getWString(), scan.filePath);
        const auto outputOf = [&](const std::wstring& candidate, const wchar_t* extension) {
            return XVFileSystem::combine(XVString(mOutputDirectory), XVString(candidate + extension));
        };
        if (XVFileSystem::equivalent(XVString(scan.filePath), outputOf(name, L".xvc"))) {
            // Example: with out/a.xvc as input and "a" as its name, the output would be out/a.xvc
            // again. A candidate is free only when neither its .xvc nor its .xvs exists, because
            // the index stage writes beside the range image.
            const std::wstring free = makeUniqueScanName(name, [&](const std::wstring& candidate) {
                return XVFileSystem::exists(outputOf(candidate, L".xvc")) ||
                       XVFileSystem::exists(outputOf(candidate, L".xvs"));
            });
            scan.scanName = files.claimScanName(free, scan.filePath);
        }
    }
    PointCloudImporter importer(mRegistry, mProgress);
    importer.addScan(scan);
    // Holds the records of this call alone; handing over the whole list would register earlier
    // scans with the progress manager a second time.
    std::vector<ScanImportData> added;
    for (const auto& [name, record] : importer.getScanMap()) {
        mScans.push_back(record);
        added.push_back(record);
    }
    mProgress.addScans(added, mOutputDirectory);
}

// Records are marked, not erased, so the positions in the list and the current index stay valid
// during a run. The argument counts only scans still present: with three scans and the first
// already removed, 1 means the third.
void PointCloudConverter::removeScan(int i)
{
    if (i < 0)
        return;
    int count = 0;
    for (std::size_t k = 0; k < mScans.size(); ++k) {
        if (mScans[k].isRemoved)
            continue;
        if (count++ != i)
            continue;
        // The mark comes before the cancel: a stage that has not started finds it in
        // runAsCurrentTask, and one already running is stopped through the task pointer.
        mScans[k].isRemoved = true;
        if (k == mCurrentIndex.load()) {
            Foundation::XVMutexLocker lock(mMutex);
            if (mCurrentTask != nullptr)
                mCurrentTask->cancel();
        }
        return;
    }
}

std::uint64_t PointCloudConverter::getUnconvertedFileCount() const { return mRegistry.size(); }

// After a complete run this equals the number of scans, one past the last valid index; after a
// cancel it stays on the interrupted scan.
int PointCloudConverter::getCurrentImportingScanIndex() const
{
    return mScans.empty() ? 0 : static_cast<int>(mCurrentIndex.load());
}

Foundation::XVCode PointCloudConverter::getScanIndexStatusByName(const std::wstring& scanName) const
{
    return mRegistry.getImportStatus(scanName);
}

// Here the index counts removed scans too, unlike in removeScan. The path is built from the scan's
// settings alone and does not tell whether the file exists.
std::wstring PointCloudConverter::getImportedFilePath(int i) const
{
    if (i < 0 || static_cast<std::size_t>(i) >= mScans.size())
        return std::wstring();
    const ScanImportData& scan = mScans[static_cast<std::size_t>(i)];
    return mOutputDirectory + XVFileSystem::pathSeparator().getWString() + scan.scanName +
           (scan.createRangeImage ? L".xvc" : L".xvs");
}

// Gives at most one path, and takes it from the registry record instead of building it, so the
// result stays empty until a converted file has been recorded.
std::vector<std::wstring> PointCloudConverter::getConvertedFilesByScanIndex(int i) const
{
    if (i < 0 || static_cast<std::size_t>(i) >= mScans.size())
        return {};
    const auto record = mRegistry.getImportData(mScans[static_cast<std::size_t>(i)].scanName);
    if (!record || record->convertedFilePath.empty())
        return {};
    return {record->convertedFilePath};
}

// For a name the registry does not know, the output keeps the caller's value; the bounding box
// getter below behaves the same way.
void PointCloudConverter::getScanFormat(const std::wstring& scanName, Foundation::XVScanFormat& out) const
{
    if (const auto record = mRegistry.getImportData(scanName))
        out = record->scanFormat;
}

void PointCloudConverter::getScanOrientedBBox(const std::wstring& scanName,
                                              Foundation::XVOrientedBoundingBox& out) const
{
    if (const auto record = mRegistry.getImportData(scanName))
        out = record->orientedBound;
}

// Both outputs keep the caller's values for an unknown or unstructured scan, so they should be
// initialised before the call.
void PointCloudConverter::getStructuredRegistrationInfo(const std::wstring& scanName,
                                                        Foundation::XVVector3T<double>& rotation,
                                                        Foundation::XVVector3T<double>& translation) const
{
    const auto record = mRegistry.getImportData(scanName);
    if (!record || !record->isStructured)
        return;
    rotation = Foundation::XVVector3T<double>(record->rotation[0], record->rotation[1], record->rotation[2]);
    translation =
        Foundation::XVVector3T<double>(record->translation[0], record->translation[1], record->translation[2]);
}

bool PointCloudConverter::isProjectFile(std::wstring path, std::vector<std::wstring>& scanNames, bool& structured,
                                        std::vector<Foundation::XVVector3T<double>>& positions,
                                        std::vector<Foundation::XVVector3T<double>>& orientations)
{
    // The namespace qualifier is needed: an unqualified call would find this member first and
    // recurse.
    return ImportExport::isProjectFile(std::move(path), scanNames, structured, positions, orientations);
}

// Both stages run through here, so one pointer serves cancelling, removal and the progress
// queries. A true result says only that the task was started; whether it was cancelled or failed
// has to be read from the flags and the registry.
bool PointCloudConverter::runAsCurrentTask(XVImportTask& task, const ScanImportData& scan)
{
    {
        Foundation::XVMutexLocker lock(mMutex);
        if (scan.isRemoved)
            return false;
        mCurrentTask = &task;
        // A cancel that came between the loop head and here still reaches the task.
        if (mCancelled.load())
            task.cancel();
    }
    // Declared after the locked block has ended, so its destructor can take the same mutex. It
    // runs before the caller destroys the task, and therefore waits for any query still using the
    // pointer.
    struct Uninstall {
        PointCloudConverter& converter;
        ~Uninstall()
        {
            Foundation::XVMutexLocker lock(converter.mMutex);
            converter.mCurrentTask = nullptr;
        }
    } uninstall{*this};
    // Runs without the lock; otherwise cancel() and the progress queries would block until the
    // stage had ended.
    task.start();
    return true;
}

// Takes the place of the import stage and fills the registry record with what the index stage
// needs. Only Failed ends the scan in start(); Skipped goes on to the index stage just as Loaded
// does, unless the run was cancelled.
PointCloudConverter::ReuseResult PointCloudConverter::reuseRangeImage(const ScanImportData& scan,
                                                                      PointCloudImporter& importer)
{
    const std::shared_ptr<ImportStatusData> record = mRegistry.getImportData(scan.scanName);
    if (!record) {
        return ReuseResult::Failed;
    }
    std::wstring reason;
    // Checked before the wait, so a scan with unusable coordinate systems fails at once instead of
    // waiting for an image first.
    if (Foundation::XVCode code; !PointCloudImporter::checkCoordinateSystems(scan, code, reason)) {
        record->noteFailure(reason);
        mRegistry.addImportStatus(scan.scanName, code);
        return ReuseResult::Failed;
    }
    const XVString path = XVFileSystem::combine(XVString(mOutputDirectory), XVString(scan.scanName + L".xvc"));
    // Waits for earlier work (possibly still running elsewhere) to leave the range image.
    for (;;) {
        // The wait ends in one of three ways: the record already has an output folder, the image
        // exists, or the run is cancelled. The cancel flag is tested after the file, so it is
        // noticed at the latest one sleep later.
        if (!record->getOutputFolder().empty())
            return ReuseResult::Skipped;
        const bool exists = XVFileSystem::exists(path);
        if (exists)
            break;
        if (isCancelled())
            return ReuseResult::Skipped;
        Foundation::XVThread::sleep(ReuseWaitPollMilliseconds);
    }

    // Without a range image status the pointer stays null and the scan fails below, which is why
    // the status can be used without a test further down.
    std::shared_ptr<Engine::PanoRangeImage> pano;
    if (record->rangeImageStatus)
        pano = record->rangeImageStatus->panoManager.getPano();
    if (!pano || !pano->loadFromXVC(path.getWString())) {
        record->noteFailure(L"the range image " + path.getWString() + L" cannot be read for reuse");
        mRegistry.addImportStatus(scan.scanName, Foundation::StatusRangeImageReuseFailed);
        return ReuseResult::Failed;
    }
    record->gridWidth = static_cast<std::int32_t>(pano->getWidth());
    record->gridHeight = static_cast<std::int32_t>(pano->getHeight());
    record->rangeImageStatus->rangeImageSetting = scan.rangeImageSetting;
    record->rangeImageStatus->panoManager.setRangeImageSetting(scan.rangeImageSetting);
    // markInterrupted treats this status as unfinished work, so a cancel from here on turns it
    // into a cancelled scan.
    record->status = Foundation::StatusImporting;
    record->isStructured = scan.isStructured;
    importer.initStatusData(scan, *record);
    reason.clear();
    if (!stageReusedSummary(scan, *record, path.getWString(), reason)) {
        record->noteFailure(reason);
        mRegistry.addImportStatus(scan.scanName, Foundation::StatusRangeImageReuseFailed);
        return ReuseResult::Failed;
    }
    // Set only once the image is loaded and its summary is in place; the failure paths above leave
    // it untouched.
    record->importFinished = true;
    return ReuseResult::Loaded;
}

bool PointCloudConverter::stageReusedSummary(const ScanImportData& scan, ImportStatusData& record,
                                             const std::wstring& rangeImage, std::wstring& reason)
{
    // The pair an earlier run left beside the range image serves as it is; a run that indexed
    // the scan removed it, so the summary is made again from the image, in this run's own
    // temporary folder (which the index stage reads first and which goes with the run).
    const XVString output = XVFileSystem::combine(XVString(mOutputDirectory), XVString(scan.scanName + L".xvs"));
    if (PointCloudIndexerInterface::validateXVCTempFiles(output.getWString()))
        return true;
    // A temporary folder the record already has is kept; a new one is made only when there is
    // none.
    if (record.tempFolder.empty() && !record.setTempFolder(mTempDirectory)) {
        reason = L"no temporary folder can be made in " + mTempDirectory;
        return false;
    }
    if (!summarizeRangeImage(rangeImage, record, reason))
        return false;
    // Applied after the summary is made, so the transform given with the scan has the last word
    // over anything the summary put in the record.
    if (scan.hasTransform) {
        for (std::size_t i = 0; i < 3; ++i) {
            record.translation[i] = scan.translation[i];
            record.rotation[i] = scan.rotation[i];
        }
    }
    // The structured index stage reads the points from the range image, not from staged files:
    // the list needs only an entry, named in the run's own folder so that nothing else is meant.
    record.tempPointFiles = {
        XVFileSystem::combine(XVString(record.tempFolder), XVString(scan.scanName + L"_rangeimage.none")).getWString()};
    record.tempPointFileCount = 1;
    if (!RangeImageIndexFiles::placeIndexFiles(record.tempFolder, scan.scanName, record)) {
        reason =
            L"the range-image index files of " + output.getWString() + L" cannot be written in " + record.tempFolder;
        return false;
    }
    return true;
}

void PointCloudConverter::markInterrupted(const ScanImportData& scan)
{
    // A scan the run stopped in never reads as converted without its file: the import stage's
    // success is not the scan's.
    const XVCode code = mRegistry.getImportStatus(scan.scanName);
    // Other codes, such as a failure with its own cause, are kept and not overwritten by the
    // cancel.
    if (code != Foundation::StatusSuccess && code != Foundation::StatusImporting)
        return;
    const bool indexed =
        XVFileSystem::exists(XVFileSystem::combine(XVString(mOutputDirectory), XVString(scan.scanName + L".xvs")));
    // Example: an import that succeeded with an indexed scan wanted but no .xvs on disk becomes
    // cancelled. If no indexed scan was wanted, success stands, since nothing was left to do.
    if (code == Foundation::StatusImporting || (scan.createIndexedScan && !indexed)) {
        mRegistry.addImportStatus(scan.scanName, Foundation::StatusCancelled);
        removeRangeImageOfRun(scan);
    }
}

void PointCloudConverter::removeRangeImageOfRun(const ScanImportData& scan)
{
    // A cancelled scan keeps no range image this run generated, even one finished just before
    // the cancel arrived; an existing image that was only reused stays.
    if (!scan.isStructured || !scan.createRangeImage)
        return;
    const XVString rangeImage = XVFileSystem::combine(XVString(mOutputDirectory), XVString(scan.scanName + L".xvc"));
    // A scan added under an explicit name can have its own source file as output path; without
    // this test the user's input would be deleted.
    if (XVFileSystem::equivalent(rangeImage, XVString(scan.filePath)))
        return;
    RangeImageIndexFiles::removeRangeImageOutputs(mOutputDirectory, scan.scanName);
}

void PointCloudConverter::removeStagedFiles(const ScanImportData& scan)
{
    // A scan that will not be indexed in this run keeps nothing in the temporary folder.
    if (const std::shared_ptr<ImportStatusData> record = mRegistry.getImportData(scan.scanName))
        record->removeTempFiles();
}

void PointCloudConverter::start()
{
    // The staging and E57 block buffers that one scan's pass leaves for the next scan's, and
    // the colour panoramas the panorama load leaves for the umbrella fill, are the process's
    // only while this run lasts: a host keeps no such memory between conversions.
    struct ReleaseStagingBuffers {
        // The object is declared ahead of the loop, so this runs after the importers and index
        // tasks are gone, whether the run ends normally, by a break or by an exception.
        ~ReleaseStagingBuffers()
        {
            PointCloudProcessorImplBase<BasicOctreeImportPoint>::releaseRetainedStagingBuffers();
            releaseRetainedE57ReadBuffers();
            Data::SphericalColourStore::release();
        }
    } releaseStagingBuffers;
    // The cancel flag is not cleared here: once cancelled, a converter leaves the loop at its head
    // in any later run.
    mCurrentIndex = 0;
    while (mCurrentIndex.load() < mScans.size()) {
        Foundation::XVTimer timer;
        timer.start();
        if (isCancelled())
            break;
        const std::size_t index = mCurrentIndex.load();
        // A reference into the list, so the list must not grow during the run. It also lets the
        // later tests see a removal made in the meantime.
        const ScanImportData& scan = mScans[index];

        // Outlives the importer, which is destroyed at the end of the block before the index stage
        // begins.
        std::map<std::wstring, ScanImportData> scanMap;
        {
            PointCloudImporter importer(mRegistry, mProgress);
            importer.setTempDirectory(mTempDirectory);
            importer.setOutputDirectory(mOutputDirectory);
            importer.addScan(scan);
            // The reuse branch is left for structured scans that want no new range image and for
            // unstructured scans that want neither output.
            if (scan.createRangeImage || (!scan.isStructured && scan.createIndexedScan)) {
                if (!runAsCurrentTask(importer, scan)) {
                    removeStagedFiles(scan);
                    ++mCurrentIndex;
                    continue;
                }
            } else if (reuseRangeImage(scan, importer) == ReuseResult::Failed) {
                removeStagedFiles(scan);
                ++mCurrentIndex;
                continue;
            }
            scanMap = importer.getScanMap();
        }
        // Leaves the index on this scan, so the host can see where the run stopped.
        if (isCancelled()) {
            markInterrupted(scan);
            removeStagedFiles(scan);
            break;
        }

        {
            PointCloudIndexTask task(mRegistry, mProgress, scanMap);
            if (!runAsCurrentTask(task, scan)) {
                // Removed after its import stage finished: the import's success is not the scan's.
                markInterrupted(scan);
                removeStagedFiles(scan);
                ++mCurrentIndex;
                continue;
            }
            // If the first scan's pass ends before this point, the statistics keep their initial
            // state; no later scan fills them.
            if (index == 0)
                mFirstScanStatistics = task.getFirstScanImportStatistics();
        }
        // The indexer cleans up what it indexed; a scan it passed over is cleaned up here.
        removeStagedFiles(scan);
        // Removal cancels only the task, not the run, so the test below does not catch it and the
        // status is settled here.
        if (scan.isRemoved)
            markInterrupted(scan);
        // A scan whose indexing was cancelled is the interrupted one: the index stays on it.
        if (isCancelled()) {
            markInterrupted(scan);
            break;
        }

        timer.stop();
        // Only a pass that gets this far sends an event; the skipped and cancelled ones above send
        // none. The time is cut to whole seconds.
        Foundation::getAnalyticsInstance()->sendImportEvent(XVFileSystem::lowercaseExtension(XVString(scan.filePath)),
                                                            scan.analyticsValue,
                                                            static_cast<std::uint64_t>(timer.getElapsedTimeInSec()));
        ++mCurrentIndex;
    }
}

void PointCloudConverter::cancel()
{
    // Set before the lock is taken: a task being installed at the same moment either sees the flag
    // in runAsCurrentTask or is found through the pointer here.
    mCancelled = true;
    Foundation::XVMutexLocker lock(mMutex);
    if (mCurrentTask != nullptr)
        mCurrentTask->cancel();
}

// Reports the running stage, so the value starts over with each stage. With no task installed it
// depends on the index alone: between the two stages of the first scan it is 0, between those of
// the second it is 100.
int PointCloudConverter::getProgress() const
{
    Foundation::XVMutexLocker lock(mMutex);
    if (mCurrentTask != nullptr)
        return mCurrentTask->getProgress();
    return mCurrentIndex.load() > 0 ? 100 : 0;
}

std::uint64_t PointCloudConverter::getRemainingTime() const
{
    Foundation::XVMutexLocker lock(mMutex);
    // Zero does not mean finished; it is also the answer between two stages.
    return mCurrentTask != nullptr ? mCurrentTask->getRemainingTime() : 0;
}

std::uint64_t PointCloudConverter::getTotalRemainingTime() const { return mProgress.getTotalRemainingTime(); }

// The mean of the scans' progress, weighted by their share of the work. Removed scans and those
// without progress data drop out of both sums, and an empty list counts as finished.
int PointCloudConverter::getTotalProgress() const
{
    if (mCurrentIndex.load() >= mScans.size())
        return FinishedTotalProgress;
    double shares = 0.0;
    double weighted = 0.0;
    for (const ScanImportData& scan : mScans) {
        if (scan.isRemoved)
            continue;
        const ConvertProgressInfo* info = mProgress.getProgressForScan(scan.scanName);
        if (info == nullptr)
            continue;
        const double share = info->percentageOfTotal();
        shares += share;
        // Example: shares 3 and 1 with progress 50 and 10 give (150 + 10) / 4 = 40.
        weighted += share * info->progress();
    }
    // Prevents a division by zero, for instance when every scan has been removed.
    if (shares <= 0.0)
        return 0;
    const int total = static_cast<int>(weighted / shares);
    // All scans may be at 100 while the last one is still being cleaned up, so the value is held
    // at 99 until the index passes the end.
    return total >= 100 ? RunningTotalProgressCap : total;
}

std::wstring PointCloudConverter::getProgressString()
{
    // Read once, so the name and the number belong to the same scan even if the run moves on. With
    // three scans and index 1 the text says "2 of 3"; removed scans count in both numbers.
    const std::uint64_t index = mCurrentIndex.load();
    if (index >= mScans.size())
        return L"Completed";
    return L"Converting \"" + mScans[index].scanName + L"\" (" + std::to_wstring(index + 1) + L" of " +
           std::to_wstring(mScans.size()) + L")";
}

std::wstring PointCloudConverter::getDialogTitle()
{
    Foundation::XVMutexLocker lock(mMutex);
    return mCurrentTask != nullptr ? mCurrentTask->getDialogTitle() : std::wstring();
}

} // namespace Velmora::Oravex::ImportExport
