/*
 * Indexes the staged points of each scan, or waits for the finished output of a scan that needs no
 * index. start follows the registry's order of names, waits until a scan has a progress entry and
 * passes it to indexScan, which gets a matching indexer from createIndexer and runs it. The
 * current indexer and its updater are kept as a pair under mMutex for cancel and the progress
 * queries, and the indexer must be destroyed first because it reports to the updater. Failures,
 * including exceptions, end up as status codes in the registry.
 */
#include "conversion/PointCloudIndexTask.h"

#include <algorithm>
#include <new>

#include "scanrecords/points/ImportPoints.h"
#include "scanrecords/filters/CoordinateReferenceSystemFilter.h"
#include "scanrecords/filters/NullFilter.h"
#include "indexer/PointCloudIndexer.h"
#include "indexer/input/RangeImageTempFile.h"
#include "platform/devtools/XVTimer.h"
#include "platform/engine/panorama/PanoRangeImage.h"
#include "platform/filesystem/XVFileSystem.h"
#include "platform/spatialref/XVSpatialReferenceUtils.h"
#include "platform/utility/XVThread.h"

namespace Velmora::Oravex::ImportExport {

using Foundation::XVCode;
using Foundation::XVFileSystem;
using Foundation::XVString;

namespace {

// Pause between two looks in both wait loops, so a cancel is noticed about a tenth of a second
// late.
constexpr std::uint64_t WaitPollMilliseconds = 100;
constexpr std::int32_t ReprojectedSourceType = 1;
constexpr std::int32_t DensityPerMilleMax = 1000;

bool isStillRunning(XVCode code) { return code == Foundation::StatusSuccess || code == Foundation::StatusImporting; }

// A status that no producer of a scan file would move on from.
bool isProducerFailure(XVCode code) { return code != Foundation::StatusNone && !isStillRunning(code); }

// The caller owns the returned pointer. A unique_ptr holds the indexer until the last setter is
// done, so an exception on the way frees it. The updater is passed by address and has to outlive
// the indexer.
template <typename PointT>
PointCloudIndexerInterface* makeIndexer(std::shared_ptr<ImportStatusData> record, const ScanImportData& scan,
                                        ConvertProgressUpdater& updater)
{
    auto indexer = std::make_unique<PointCloudIndexer<PointT>>();
    indexer->setInput(std::move(record), scan);
    indexer->setConvertProgressUpdater(&updater);
    // Values outside the range are pulled to its ends: -5 becomes 0 and 1500 becomes 1000.
    indexer->setDensity(std::clamp(scan.density, 0, DensityPerMilleMax));
    return indexer.release();
}

void configureCoordinateSystem(ImportStatusData& record, const ScanImportData& scan)
{
    const XVCode valid = Foundation::XVSpatialReferenceUtils::getInstance().isValidCoordinateSystem(
        XVString(scan.sourceCoordinateSystem));
    // An empty or unusable source system leaves the record's label and filter as they are. If the
    // source is usable but the filter cannot be set up, only the label changes.
    if (!scan.sourceCoordinateSystem.empty() && valid == Foundation::StatusSuccess) {
        record.coordinateSystem = scan.sourceCoordinateSystem;
        auto filter = std::make_shared<CoordinateReferenceSystemFilter>();
        if (filter->setCoordinateSystem(scan.sourceCoordinateSystem, scan.targetCoordinateSystem)) {
            record.scanSourceType = ReprojectedSourceType;
            record.isTerrestrial = false;
            record.coordinateSystem = filter->getFilterName();
            record.pointFilter = filter;
        }
    }
    // Ensures that the record leaves here with a filter. One attached earlier by the import stage
    // is kept when no new one was made.
    if (!record.pointFilter)
        record.pointFilter = std::make_shared<NullFilter>();
}

} // namespace

void prepareSegmentedPanorama(ImportStatusData& record, const std::wstring& outputFile)
{
    if (!record.rangeImageStatus)
        return;
    Data::XVRangeImageStatus::PanoManager& manager = record.rangeImageStatus->panoManager;
    // A segmented panorama that already has content is not replaced.
    if (!manager.getSegmentedPano()->isEmpty())
        return;
    std::shared_ptr<Engine::PanoRangeImage> pano = manager.getPano();
    // Falls back to the range image beside the output, the same path with the extension .xvc. If
    // that file is absent or cannot be loaded, nothing is set and the caller still goes on to
    // index.
    if (pano->isEmpty()) {
        const XVString image = XVFileSystem::replaceExtension(XVString(outputFile), XVString(L".xvc"));
        if (!XVFileSystem::exists(image))
            return;
        // Loaded into a new object, so a failed load does not touch the manager's own panorama.
        auto loaded = std::make_shared<Engine::PanoRangeImage>();
        if (!loaded->loadFromXVC(image.getWString()))
            return;
        pano = loaded;
    }
    manager.setSegmentedPano(pano);
}

PointCloudIndexerInterface* createIndexer(std::shared_ptr<ImportStatusData> record, const ScanImportData& scan,
                                          ConvertProgressUpdater& updater)
{
    if (!record)
        return nullptr;
    ImportStatusData& status = *record;
    // The staged records decide: a re-projected text scan still stages 40-byte records, and a
    // structured one 48-byte records with angles, whatever its source kind says.
    PointCloudIndexerInterface* indexer = nullptr;
    // The record size is tested first and the source kind only for other sizes. A structured scan
    // with wide records gets the structured indexer, but with timestamps it gets the extended one.
    if (status.pointRecordSize == BasicPointRecordSize) {
        indexer = makeIndexer<BasicOctreeImportPoint>(record, scan, updater);
    } else if (status.pointRecordSize == WidePointRecordSize) {
        if (status.isStructured && !status.scanFormat.has(Foundation::XVScanFormat::Timestamps))
            indexer = makeIndexer<StructuredOctreeImportPoint>(record, scan, updater);
        else
            indexer = makeIndexer<ExtendedOctreeImportPoint>(record, scan, updater);
    } else if (status.scanSourceType == ReprojectedSourceType) {
        indexer = makeIndexer<ExtendedOctreeImportPoint>(record, scan, updater);
    } else if (status.isStructured) {
        indexer = makeIndexer<StructuredOctreeImportPoint>(record, scan, updater);
    } else {
        indexer = makeIndexer<BasicOctreeImportPoint>(record, scan, updater);
    }
    // Owned again at once, so an exception in the next call does not leak the indexer.
    std::unique_ptr<PointCloudIndexerInterface> owned(indexer);
    // Has to follow the choice above, because it may set scanSourceType, which that choice reads.
    configureCoordinateSystem(status, scan);
    return owned.release();
}

bool waitForConversionOutput(PointCloudIndexerInterface& indexer, const ScanImportData& scan,
                             ImportStatusManager& registry)
{
    const XVString output(indexer.getOutputFileName());
    for (;;) {
        // Tested before the cancel, so an output that already exists counts as success even when a
        // cancel has arrived.
        if (XVFileSystem::exists(output))
            return true;
        if (indexer.isCancelled()) {
            registry.addImportStatus(scan.scanName, Foundation::StatusImportCancelled);
            return false;
        }
        // StatusNone is not a failure: the producer may not have begun, so the wait goes on. A
        // failure's own status is left in place for the caller.
        if (isProducerFailure(registry.getImportStatus(scan.scanName)))
            return false;
        Foundation::XVThread::sleep(WaitPollMilliseconds);
    }
}

PointCloudIndexTask::PointCloudIndexTask(ImportStatusManager& registry, ConvertProgressManager& progress,
                                         const std::map<std::wstring, ScanImportData>& scans)
    : mRegistry(&registry), mProgress(&progress), mScans(&scans)
{
}

PointCloudIndexTask::~PointCloudIndexTask()
{
    Foundation::XVMutexLocker lock(mMutex);
    mCurrentIndexer.reset();
    mCurrentUpdater.reset();
}

std::uint64_t PointCloudIndexTask::getCurrentScanIndex() const
{
    // Limited to the number of scans in the map.
    return std::min<std::uint64_t>(mCurrentIndex.load(), mScans->size());
}

const ScanImportData* PointCloudIndexTask::getScanData(std::uint64_t i) const
{
    // Goes from position to name through the registry, then from name to data. The result is null
    // when the map has no scan of that name.
    const auto it = mScans->find(mRegistry->getImportScanName(i));
    return it == mScans->end() ? nullptr : &it->second;
}

void PointCloudIndexTask::indexScan(const std::wstring& name, const ScanImportData& scan,
                                    const Foundation::XVTimer& timer)
{
    try {
        std::shared_ptr<ImportStatusData> record = mRegistry->getImportData(name);
        ConvertProgressInfo* info = mProgress->getProgressForScan(name);
        if (!record || info == nullptr)
            return;
        // Made before the indexer, which receives its address.
        auto updater = std::make_unique<ConvertProgressUpdater>(*info, timer, nullptr);
        std::unique_ptr<PointCloudIndexerInterface> indexer(createIndexer(record, scan, *updater));
        // Kept because ownership moves to mCurrentIndexer below. It cannot be null, since
        // createIndexer returns null only for a missing record, which was ruled out above.
        PointCloudIndexerInterface* running = indexer.get();
        {
            // Declared in this order so the old indexer goes before the updater it reports to.
            std::unique_ptr<ConvertProgressUpdater> oldUpdater;
            std::unique_ptr<PointCloudIndexerInterface> oldIndexer;
            {
                // The old pair is only moved out under the lock and is destroyed after its
                // release, so a slow teardown does not hold up cancel or the progress queries. An
                // old pair exists when an earlier scan left through the waiting path or an
                // exception.
                Foundation::XVMutexLocker lock(mMutex);
                oldIndexer = std::move(mCurrentIndexer);
                oldUpdater = std::move(mCurrentUpdater);
                mCurrentIndexer = std::move(indexer);
                mCurrentUpdater = std::move(updater);
                // A cancel that came before this indexer was installed found nothing to stop, so
                // it is passed on here.
                if (mCancelled.load())
                    mCurrentIndexer->cancel();
            }
        }

        if (!scan.isStructured && !scan.createIndexedScan) {
            if (!waitForConversionOutput(*running, scan, *mRegistry)) {
                // A cancel or a producer's failure has already left its own status, so the general
                // one is written only if the status still reads as running.
                if (isStillRunning(mRegistry->getImportStatus(name)))
                    mRegistry->addImportStatus(name, Foundation::StatusFailed);
            } else {
                Foundation::XVMutexLocker lock(mMutex);
                if (mCurrentUpdater)
                    mCurrentUpdater->setCurrentStage(IMPORT_STAGE_COMPLETE);
            }
            // The pair stays installed, so getProgress goes on asking this indexer until the next
            // scan replaces it or start clears the last one.
            return;
        }

        // An import that failed leaves nothing to index; its status says why, and an indexer
        // run would only overwrite it.
        if (isProducerFailure(record->status.load())) {
            // The indexer is not started on this path; it only supplies the output name from which
            // the two range-image paths are derived.
            const std::wstring output = running->getOutputFileName();
            record->removeTempFiles();
            XVFileSystem::removeRegularFile(XVString(getRangeImageSummaryPath(output)));
            XVFileSystem::removeRegularFile(XVString(getRangeImageFileListPath(output)));
        } else {
            // Done before the run, so that the segmented panorama is in place when the indexer
            // starts.
            if (record->isStructured)
                prepareSegmentedPanorama(*record, running->getOutputFileName());
            running->start();
        }

        // Recorded for the first position only. The timer has run since start began, so the time
        // includes any wait for the progress entry.
        if (mCurrentIndex.load() == 0) {
            ImportStatistics statistics;
            statistics.extension = XVFileSystem::lowercaseExtension(XVString(scan.filePath)).getWString();
            const std::int64_t size = XVFileSystem::fileSize(XVString(scan.filePath));
            // A negative size must not reach the cast: -1 would turn into 18446744073709551615.
            statistics.fileSize = size > 0 ? static_cast<std::uint64_t>(size) : 0;
            statistics.elapsedSeconds = static_cast<std::uint64_t>(timer.getElapsedTimeInSec());
            mFirstScanStatistics = statistics;
        }
        // Set before the indexer is taken away, so getProgress does not fall back to 0 in between.
        mScanFinished = true;
        // Locals are destroyed in reverse order, so declaring the updater first lets the indexer
        // go before it, after the lock is released.
        std::unique_ptr<ConvertProgressUpdater> finishedUpdater;
        std::unique_ptr<PointCloudIndexerInterface> finished;
        {
            Foundation::XVMutexLocker lock(mMutex);
            finished = std::move(mCurrentIndexer);
            finishedUpdater = std::move(mCurrentUpdater);
        }
    } catch (const std::bad_alloc&) {
        mRegistry->addImportStatus(name, Foundation::StatusImportFailed);
        if (const std::shared_ptr<ImportStatusData> record = mRegistry->getImportData(name))
            record->noteCurrentException(L"indexing " + scan.filePath);
    } catch (...) {
        mRegistry->addImportStatus(name, Foundation::StatusFailed);
        if (const std::shared_ptr<ImportStatusData> record = mRegistry->getImportData(name))
            record->noteCurrentException(L"indexing " + scan.filePath);
    }
}

void PointCloudIndexTask::start()
{
    Foundation::XVTimer timer;
    timer.start();
    mCurrentIndex = 0;
    while (mCurrentIndex.load() < getNumScans()) {
        if (isCancelled())
            break;
        const std::wstring name = mRegistry->getImportScanName(mCurrentIndex.load());
        const auto it = mScans->find(name);
        // A name the registry knows but the map does not is passed over, without a change of
        // status.
        if (it == mScans->end()) {
            ++mCurrentIndex;
            continue;
        }
        const ScanImportData& scan = it->second;
        if (scan.isRemoved) {
            ++mCurrentIndex;
            continue;
        }
        // No indexer runs for a structured scan without an index, so it is marked as finished
        // straight away.
        if (scan.isStructured && !scan.createIndexedScan) {
            mScanFinished = true;
            ++mCurrentIndex;
            continue;
        }
        {
            Foundation::XVMutexLocker lock(mMutex);
            mDialogTitle = L"Indexing File: " + name;
            mProgressText = L"Indexing points [ File: " + std::to_wstring(mCurrentIndex.load() + 1) + L" of " +
                            std::to_wstring(getNumScans()) + L" ]";
        }
        // A break in the inner loop leaves only that loop, so the flag carries the cancel to the
        // outer one.
        bool cancelledWhileWaiting = false;
        while (mProgress->getProgressForScan(name) == nullptr) {
            if (isCancelled()) {
                cancelledWhileWaiting = true;
                break;
            }
            Foundation::XVThread::sleep(WaitPollMilliseconds);
        }
        if (cancelledWhileWaiting)
            break;
        indexScan(name, scan, timer);
        ++mCurrentIndex;
    }
    // After a cancel the pair stays installed, and the destructor frees it.
    if (!isCancelled()) {
        std::unique_ptr<PointCloudIndexerInterface> last;
        std::unique_ptr<ConvertProgressUpdater> lastUpdater;
        Foundation::XVMutexLocker lock(mMutex);
        last = std::move(mCurrentIndexer);
        lastUpdater = std::move(mCurrentUpdater);
        // Destroyed here under the lock, in this order: indexer, then its updater.
        last.reset();
        lastUpdater.reset();
    }
}

void PointCloudIndexTask::cancel()
{
    // The flag goes up before the lock is taken, so an indexer installed afterwards sees it in
    // indexScan and one already installed is cancelled below.
    mCancelled = true;
    Foundation::XVMutexLocker lock(mMutex);
    if (mCurrentIndexer)
        mCurrentIndexer->cancel();
}

int PointCloudIndexTask::getProgress() const
{
    Foundation::XVMutexLocker lock(mMutex);
    if (mCurrentIndexer)
        return mCurrentIndexer->getProgress();
    // With no indexer installed the answer depends on whether any scan has finished. The flag is
    // not cleared between scans, so later gaps read 200 too.
    return mScanFinished.load() ? 200 : 0;
}

std::uint64_t PointCloudIndexTask::getRemainingTime() const
{
    Foundation::XVMutexLocker lock(mMutex);
    return mCurrentIndexer ? mCurrentIndexer->getRemainingTime() : 0;
}

// Only reads the total, whereas the importer's query first tells the manager its current index.
int PointCloudIndexTask::getTotalProgress() const { return static_cast<int>(mProgress->getTotalProgress()); }

std::uint64_t PointCloudIndexTask::getTotalRemainingTime() const { return mProgress->getTotalRemainingTime(); }

std::wstring PointCloudIndexTask::getProgressString()
{
    Foundation::XVMutexLocker lock(mMutex);
    return mProgressText;
}

std::wstring PointCloudIndexTask::getDialogTitle()
{
    Foundation::XVMutexLocker lock(mMutex);
    return mDialogTitle;
}

} // namespace Velmora::Oravex::ImportExport
