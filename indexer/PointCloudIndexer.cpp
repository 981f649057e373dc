// The indexer's frame: binding, start with its waits and status mapping, cancellation, progress
// queries and file names. The umbrella octree and splitting live in indexer/umbrella, the
// inputs in indexer/input, the leaf conversion and the merge in their own folders.

#include "indexer/PointCloudIndexer.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <vector>

#include <tbb/parallel_for.h>

#include "scanrecords/filters/IntensityFilter.h"
#include "indexer/input/RangeImageTempFile.h"
#include "indexer/voxel/VoxelOctreeCreator.h"
#include "platform/filesystem/XVFileSystem.h"
#include "platform/utility/XVThread.h"

namespace Velmora::Oravex::ImportExport {

using Foundation::XVCode;
using Foundation::XVFileSystem;

PointCloudIndexerInterface::~PointCloudIndexerInterface() = default;

// Reads the index into a scratch record, so no scan's real status is touched by the check. An
// index that can be read but yields no points or names no files counts as invalid.
bool PointCloudIndexerInterface::validateXVCTempFiles(const std::wstring& outputPath)
{
    ImportStatusData scratch;
    std::uint64_t count = 0;
    std::vector<std::wstring> names;
    return readRangeImageTempFile(outputPath, count, names, scratch) && scratch.pointCount != 0 && count != 0;
}

namespace {

// Moves status from one of the expected values to target; a status written meanwhile by
// another thread (a cancel) is kept.
bool moveStatus(ImportStatusData& status, std::initializer_list<XVCode> from, XVCode target)
{
    // If another thread changes the status between the load and the exchange, the exchange fails
    // and the new value is tested afresh. Example: Importing is loaded, a cancel lands, the
    // exchange to Success fails, the next load gives Cancelled, which is not in the list, and the
    // result is false.
    for (;;) {
        XVCode current = status.status.load();
        if (std::find(from.begin(), from.end(), current) == from.end())
            return false;
        if (status.status.compareExchange(current, target))
            return true;
    }
}

// Success counts as running too, so a scan whose status already reads Success is still waited for
// and converted.
bool isRunningStatus(XVCode code) { return code == Foundation::StatusSuccess || code == Foundation::StatusImporting; }

} // namespace

// Constructor and destructor are defined here because the header only forward-declares
// IntensityFilter, and the unique_ptr member needs the complete type to destroy it.
template <typename PointT>
PointCloudIndexer<PointT>::PointCloudIndexer() = default;

template <typename PointT>
PointCloudIndexer<PointT>::~PointCloudIndexer()
{
    // The root owns the tree. The leaf list and the level lists hold plain pointers to nodes, so
    // nothing may be deleted through them.
    delete mRoot;
    mRoot = nullptr;
}

template <typename PointT>
void PointCloudIndexer<PointT>::setInput(std::shared_ptr<ImportStatusData> status, const ScanImportData& scan)
{
    mStatus = std::move(status);
    // Only the address is kept, so the caller's ScanImportData must outlive the run. The status
    // record is shared and needs no such care.
    mScan = &scan;
}

template <typename PointT>
void PointCloudIndexer<PointT>::setConvertProgressUpdater(ConvertProgressUpdater* updater)
{
    // The updater is not owned and must outlive its use here. With null, the progress setters do
    // nothing and the queries return 0.
    mProgressUpdater = updater;
}

template <typename PointT>
bool PointCloudIndexer<PointT>::hasNormals() const
{
    return mStatus && mStatus->scanFormat.has(Foundation::XVScanFormat::Normals);
}

template <typename PointT>
bool PointCloudIndexer<PointT>::hasTimeStamp() const
{
    return mStatus && mStatus->scanFormat.has(Foundation::XVScanFormat::Timestamps);
}

template <typename PointT>
bool PointCloudIndexer<PointT>::isStructured() const
{
    return mStatus && mStatus->isStructured;
}

template <typename PointT>
void PointCloudIndexer<PointT>::setDensity(int perMille)
{
    // 250 becomes 0.25, while 1500 is clamped to 1.0 and -5 to 0.0.
    mDensity = static_cast<double>(std::clamp(perMille, 0, 1000)) / 1000.0;
}

template <typename PointT>
std::wstring PointCloudIndexer<PointT>::getNodeName() const
{
    if (mScan == nullptr)
        return std::wstring();
    // An explicit scan name wins over the source file's name. The output name, and with it the
    // name of the range-image index, is built from this, so it must not change during a run.
    if (!mScan->scanName.empty())
        return mScan->scanName;
    return XVFileSystem::basename(mScan->filePath).getWString();
}

template <typename PointT>
std::wstring PointCloudIndexer<PointT>::getOutputFolder() const
{
    return mStatus ? mStatus->outputFolder : std::wstring();
}

template <typename PointT>
std::wstring PointCloudIndexer<PointT>::getTempFolder() const
{
    // Callers append file names directly to the result. Without a status record it is the
    // separator alone, not an empty string.
    const std::wstring folder = mStatus ? mStatus->tempFolder : std::wstring();
    return folder + XVFileSystem::pathSeparator().getWString();
}

template <typename PointT>
std::wstring PointCloudIndexer<PointT>::getOutputFileName() const
{
    return XVFileSystem::combine(getOutputFolder(), getNodeName() + ScanFileExtension).getWString();
}

template <typename PointT>
std::wstring PointCloudIndexer<PointT>::getTempOutputFileName() const
{
    if (!mTempOutputPath.empty())
        return mTempOutputPath;
    return XVFileSystem::combine(getOutputFolder(), getNodeName() + TempScanFileExtension).getWString();
}

template <typename PointT>
int PointCloudIndexer<PointT>::getProgress() const
{
    if (mProgressUpdater == nullptr)
        return 0;
    const double progress = mProgressUpdater->getProgressInfo().progress();
    // Written as a negated comparison so that NaN gives 0 as well as zero and negative values.
    if (!(progress > 0.0))
        return 0;
    // Converting a double beyond the int range is undefined, so large values are capped first.
    // Within the range the fraction is cut off: 42.9 gives 42.
    return progress >= 2147483647.0 ? 2147483647 : static_cast<int>(progress);
}

template <typename PointT>
int PointCloudIndexer<PointT>::getTotalProgress() const
{
    return getProgress();
}

template <typename PointT>
std::uint64_t PointCloudIndexer<PointT>::getRemainingTime() const
{
    return mProgressUpdater == nullptr ? 0 : mProgressUpdater->getProgressInfo().remainingTime();
}

template <typename PointT>
std::uint64_t PointCloudIndexer<PointT>::getTotalRemainingTime() const
{
    if (mProgressUpdater == nullptr)
        return 0;
    const double progress = mProgressUpdater->getProgressInfo().progress();
    // Before any progress there is nothing to project from, and the division below would be by
    // zero. The 1 keeps the answer distinct from the 0 of a finished scan.
    if (!(progress > 0.0))
        return 1;
    // The elapsed time stretched over the part still to do; elapsed / progress alone would be
    // seconds per percent, not a remaining time.
    const double value = mProgressUpdater->getElapsedTime() * (100.0 - progress) / progress;
    // With 60 seconds elapsed at 25 percent the value is 60 * 75 / 25 = 180. At 100 percent it is
    // zero, above that negative, and both return 0, as does NaN.
    if (!(value > 0.0))
        return 0;
    // The limit lies just under the largest 64-bit value, about 1.845e19, so the cast stays in
    // range.
    return value >= 1.8e19 ? UINT64_MAX : static_cast<std::uint64_t>(value);
}

template <typename PointT>
std::wstring PointCloudIndexer<PointT>::getProgressString()
{
    return std::to_wstring(getTotalProgress()) + L"%";
}

template <typename PointT>
std::wstring PointCloudIndexer<PointT>::getDialogTitle()
{
    return std::wstring();
}

template <typename PointT>
void PointCloudIndexer<PointT>::setProgress(int percent)
{
    if (mProgressUpdater != nullptr)
        mProgressUpdater->setProgress(static_cast<double>(percent));
}

template <typename PointT>
void PointCloudIndexer<PointT>::incrementStageProgress(double fraction)
{
    if (mProgressUpdater != nullptr)
        mProgressUpdater->incrementStageProgress(fraction);
}

template <typename PointT>
void PointCloudIndexer<PointT>::setSegmentInfo(std::uint64_t count, const std::wstring& path)
{
    if (!mStatus || !mStatus->rangeImageStatus)
        return;
    // Clamped rather than cut to 32 bits: a count of 5000000000 is stored as 4294967295, where a
    // plain cast would leave 705032704.
    mStatus->rangeImageStatus->segmentCount = static_cast<std::uint32_t>(std::min<std::uint64_t>(count, UINT32_MAX));
    mStatus->rangeImageStatus->segmentInfoPath = path;
}

template <typename PointT>
void PointCloudIndexer<PointT>::startLongRunningProcess()
{
}

template <typename PointT>
void PointCloudIndexer<PointT>::cancel()
{
    // The flag is raised before the status check, so a cancel that arrives before setInput() is
    // remembered too. start() does not clear it.
    mCancelled.store(true);
    if (!mStatus)
        return;
    // A plain store that replaces whatever status is there. The later transitions in this class
    // leave Cancelled alone, so the worker cannot turn it back into success or failure.
    mStatus->status = Foundation::StatusCancelled;
    if (mStatus->rangeImageStatus)
        mStatus->rangeImageStatus->panoManager.cleanUp();
}

template <typename PointT>
void PointCloudIndexer<PointT>::stop()
{
    cancel();
}

template <typename PointT>
void PointCloudIndexer<PointT>::setFailedStatus(bool force)
{
    if (!mStatus || isCancelled())
        return;
    // Without force, an error status set elsewhere is more specific and is kept; only a running
    // status becomes failed.
    if (!force) {
        moveStatus(*mStatus, {Foundation::StatusSuccess, Foundation::StatusImporting}, Foundation::StatusImportFailed);
        return;
    }
    // With force, other error statuses are replaced as well. The value is reloaded after a failed
    // exchange, so a cancel that slips in between still wins.
    for (;;) {
        XVCode current = mStatus->status.load();
        if (current == Foundation::StatusCancelled || current == Foundation::StatusImportFailed)
            return;
        if (mStatus->status.compareExchange(current, Foundation::StatusImportFailed))
            return;
    }
}

template <typename PointT>
void PointCloudIndexer<PointT>::removeLeafFiles() noexcept
{
    try {
        // The chunks are flattened first so that the parallel loop can index single leaves,
        // however unevenly the chunks are filled.
        std::vector<const Node*> leaves;
        for (const auto& chunk : mLeafList)
            leaves.insert(leaves.end(), chunk.begin(), chunk.end());
        const std::wstring folder = getTempFolder();
        tbb::parallel_for(std::size_t{0}, leaves.size(), [&](std::size_t i) {
            // Caught per leaf, since an exception leaving the body would make TBB cancel the
            // remaining iterations.
            try {
                const std::wstring& nodeFile = leaves[i]->nodeFileName;
                if (nodeFile.empty())
                    return;
                // The conversion's files are looked for in the temporary folder under the node
                // file's base name, each with its own extension, while the node file goes by its
                // full path.
                const std::wstring base = folder + XVFileSystem::basename(nodeFile).getWString();
                XVFileSystem::remove(nodeFile);
                for (const wchar_t* extension :
                     {VoxelNodeFileExtension, VoxelSegmentFileExtension, VoxelTimeStampFileExtension})
                    XVFileSystem::remove(base + extension);
            } catch (...) {
                // What is left goes with the folder.
            }
        });
    } catch (...) {
    }
}

template <typename PointT>
std::wstring PointCloudIndexer<PointT>::failureReason() const
{
    // The error log names the failing step for a developer; the user reads what went wrong.
    if (!mRangeImageDamage.empty())
        return mRangeImageDamage;
    if (mDepthLimitExceeded)
        return L"the scan is too large for the octree's depth limit";
    if (mNodeFileWriteFailed)
        return L"cannot write the octree's node files in " + mStatus->tempFolder;
    // The log is only ever appended to here, with the stage's text after whatever the stage wrote
    // itself, so the causes are searched for as substrings, the most telling first. What matches
    // none of them falls through to the octree message.
    if (mErrorLog.find(ErrorTextNoPoints) != std::wstring::npos)
        return L"no point of the scan is left to index";
    if (mErrorLog.find(ErrorTextMerging) != std::wstring::npos)
        return L"cannot write the scan file " + getOutputFileName();
    if (mErrorLog.find(ErrorTextConverting) != std::wstring::npos)
        return L"converting the octree's leaves into " + getOutputFileName() + L" failed";
    return L"building the octree of " + getOutputFileName() + L" failed";
}

template <typename PointT>
bool PointCloudIndexer<PointT>::waitForIndexingInputs()
{
    ImportStatusData& status = *mStatus;
    while (!status.importFinished.load()) {
        if (isCancelled())
            return false;
        // Once another stage has put the scan into an error or cancelled status, waiting on could
        // block for good, so the loop ends here.
        if (!isRunningStatus(status.status.load()))
            return false;
        Foundation::XVThread::sleep(IndexingInputPollMilliseconds);
    }
    if (mScan->isStructured) {
        std::uint64_t count = 0;
        std::vector<std::wstring> names;
        if (!readRangeImageTempFile(getOutputFileName(), count, names, status)) {
            // Only the reason is recorded here; start() sets the failed status when it sees false.
            status.noteFailure(L"the range-image index files of " + getOutputFileName() + L" are missing or damaged");
            return false;
        }
        status.tempPointFileCount = count;
        status.tempPointFiles = std::move(names);
        // Overrides what the record carried for a structured scan: unit scale on all axes, no
        // classification and no timestamps. hasTimeStamp() therefore returns false from here on.
        status.scale[0] = status.scale[1] = status.scale[2] = 1.0;
        status.scanFormat.set(Foundation::XVScanFormat::Classification, false);
        status.scanFormat.set(Foundation::XVScanFormat::Timestamps, false);
    }
    return true;
}

template <typename PointT>
bool PointCloudIndexer<PointT>::convertToNativeFormat(std::wstring& errorLog)
{
    if (!generateUmbrellaOctree(errorLog)) {
        errorLog += ErrorTextGenerating;
        return false;
    }
    if (!convertUmbrellaOctreeLeafNodes(errorLog, mMinDistanceBetweenPoints)) {
        errorLog += ErrorTextConverting;
        return false;
    }
    // A cancel is not a failed step: true is returned without an error text, and mOutputWritten
    // stays false so that start() knows no file was merged.
    if (isCancelled())
        return true;
    if (mergeIntermediateFiles(errorLog)) {
        mOutputWritten = true;
        return true;
    }
    errorLog += ErrorTextMerging;
    return false;
}

template <typename PointT>
void PointCloudIndexer<PointT>::start()
{
    // A cancel that came before start stays in force: the scan ends cancelled, not converted.
    // So does one that reached the scan's status through another stage.
    if (!mStatus || mScan == nullptr)
        return;
    ImportStatusData& status = *mStatus;
    if (status.status.load() == Foundation::StatusCancelled)
        mCancelled.store(true);
    mOutputWritten = false;

    // The staged file is read as an array of PointT, so a 40-byte record read by a 48-byte
    // instance would shift every following point. The folder is removed here because this return
    // comes before finish() exists.
    if (status.pointRecordSize != RecordSize) {
        status.noteFailure(L"the staged points of " + getOutputFileName() + L" are not of the kind this index takes");
        setFailedStatus(true);
        status.removeTempFiles();
        return;
    }

    // Runs the stages that end every started scan, also when a step throws.
    const auto finish = [&]() {
        if (mProgressUpdater != nullptr)
            mProgressUpdater->setCurrentStage(IMPORT_STAGE_REMOVE_TEMP_FILES);
        // Only a folder the status record made goes, with everything in it.
        if (status.ownsTempFolder())
            removeLeafFiles();
        status.removeTempFiles();
        if (mProgressUpdater != nullptr) {
            mProgressUpdater->setCurrentStage(IMPORT_STAGE_COMPLETE);
            mProgressUpdater->finishStageProgress();
        }
    };

    try {
        // Stays true for an unstructured scan, which goes to the conversion without waiting.
        bool inputsReady = true;
        if (mScan->isStructured && !isCancelled()) {
            inputsReady = waitForIndexingInputs();
            if (!inputsReady)
                setFailedStatus(true);
        }
        if (inputsReady && !isCancelled()) {
            status.convertedFilePath = getOutputFileName();
            const bool converted = convertToNativeFormat(mErrorLog);
            if (!converted && !isCancelled())
                status.noteFailure(failureReason());
            // Damage to the range image gets its own status, other failures the general one. After
            // a good conversion Importing becomes Success, and a status that is already Success is
            // left as it is.
            if (!converted && !mRangeImageDamage.empty() && !isCancelled())
                moveStatus(status, {Foundation::StatusSuccess, Foundation::StatusImporting},
                           Foundation::StatusInvalidRangeImage);
            else if (!converted)
                setFailedStatus(false);
            else if (!isCancelled())
                moveStatus(status, {Foundation::StatusImporting}, Foundation::StatusSuccess);

            // The range-image index files are dropped only after a conversion that counts as good.
            // After a failure or a cancel this block leaves them in place.
            if (isRunningStatus(status.status.load()) && !isCancelled()) {
                const std::wstring converted_path = status.convertedFilePath;
                const Foundation::XVString base = XVFileSystem::basename(converted_path);
                const Foundation::XVString folder = XVFileSystem::parentPath(converted_path);
                XVFileSystem::removeRegularFile(XVFileSystem::combine(folder, base + RangeImageSummarySuffix));
                XVFileSystem::removeRegularFile(XVFileSystem::combine(folder, base + RangeImageFileListSuffix));
            }
        }
    } catch (...) {
        // The index task maps the exception to the scan's status; the temporary files and the
        // final stages are this run's to clean up.
        finish();
        throw;
    }
    // Cleanup runs before the check below, so a cancel during it is still noticed. mOutputWritten
    // limits the removal to a file this run merged; an older file of that name is not touched
    // here.
    finish();
    // A scan cancelled after its merge must not leave a file that looks converted.
    if (mOutputWritten && (isCancelled() || status.status.load() == Foundation::StatusCancelled))
        XVFileSystem::removeRegularFile(getOutputFileName());
}

template <typename PointT>
void PointCloudIndexer<PointT>::removeTempFiles()
{
    if (!mStatus)
        return;
    // Only the folder that the status record created is removed, never a folder named by
    // someone else.
    mStatus->removeTempFiles();
    const std::wstring output = getOutputFileName();
    XVFileSystem::removeRegularFile(getRangeImageSummaryPath(output));
    XVFileSystem::removeRegularFile(getRangeImageFileListPath(output));
}

template <typename PointT>
std::uint64_t PointCloudIndexer<PointT>::getUmbrellaLeafCount() const
{
    std::uint64_t count = 0;
    // Summed instead of computed from the number of chunks, because splits shrink chunks unevenly.
    for (const auto& chunk : mLeafList)
        count += chunk.size();
    return count;
}

// The header declares these four as extern templates, so other sources link against the code
// generated here. A further point type needs a line in both places, and these must stay below the
// member definitions.
template class PointCloudIndexer<BasicOctreeImportPoint>;
template class PointCloudIndexer<ExtendedOctreeImportPoint>;
template class PointCloudIndexer<StructuredOctreeImportPoint>;
template class PointCloudIndexer<UnifiedOctreeImportPoint>;

} // namespace Velmora::Oravex::ImportExport
