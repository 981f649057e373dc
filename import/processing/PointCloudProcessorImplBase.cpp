/*
 * Drives the import of one scan: processScan prepares the temporary folder, lets the derived class
 * read and stage its points through preParse, parsePoints and postParse, and for a structured scan
 * builds a range image from the staged files and can read its index files back. The steps share
 * one status record, pinned by ActiveStatus so that nested calls see the same object. An error
 * code decides which later steps run, while the record's status and failure text keep the cause.
 * The normal end and an exception both lead to the clean-up of temporary files and of a failed
 * range image.
 */
#include "import/processing/PointCloudProcessorImplBase.h"

#include <cmath>

#include "import/selection/ImportFileManager.h"
#include "scanrecords/ImportTextUtils.h"
#include "import/processing/ProcessingConstants.h"
#include "import/processing/RangeImageIndexFiles.h"
#include "import/processing/StagingFileStream.h"
#include "import/processing/TempPointFiles.h"
#include "import/sources/tempfile/TempFileStructuredDataSource.h"
#include "scanrecords/filters/RangeFilter.h"
#include "platform/analytics/XVAnalytics.h"
#include "platform/devtools/XVTimer.h"
#include "platform/engine/panorama/PanoRangeProgress.h"
#include "platform/filesystem/XVFileSystem.h"
#include "platform/foundation/XVAngle.h"
#include "platform/foundation/XVOrientedBoundingBox.h"
#include "platform/foundation/XVSphericalModel.h"
#include "rangeimage/generation/RangeImageGeneration.h"
#include "rangeimage/grid/ScanOrientedBox.h"
#include "rangeimage/reader/SphericalScanReader.h"

namespace Velmora::Oravex::ImportExport {

using Foundation::XVCode;
using Foundation::XVFileSystem;
using Foundation::XVString;
namespace Constants = ProcessingConstants;

namespace {

// Tells whether the status still has no final cause. Callers test it before they write a general
// failure, so that a specific one such as StatusCancelled or StatusPathError is not overwritten.
bool isStillRunning(XVCode status)
{
    return status == Foundation::StatusSuccess || status == Foundation::StatusImporting;
}

} // namespace

// ---- life cycle and plain operations ------------------------------------------------------

template <typename PointT>
PointCloudProcessorImplBase<PointT>::PointCloudProcessorImplBase() = default;

template <typename PointT>
PointCloudProcessorImplBase<PointT>::~PointCloudProcessorImplBase()
{
    // A std::thread that is still joinable when destroyed terminates the program, so an
    // outstanding write is waited for here.
    if (mWriter.joinable())
        mWriter.join();
}

// Keeps a holder on the status record and makes that record the one statusRecord returns until the
// scope ends. The previous pointer is saved because scopes nest: processScan opens one and
// generateRangeImage opens another inside it.
template <typename PointT>
PointCloudProcessorImplBase<PointT>::ActiveStatus::ActiveStatus(PointCloudProcessorImplBase& processor)
    : mProcessor(processor), mHolder(processor.getImportData()), mPrevious(processor.mActiveStatus)
{
    processor.mActiveStatus = mHolder.get();
}

template <typename PointT>
PointCloudProcessorImplBase<PointT>::ActiveStatus::~ActiveStatus()
{
    // Restoring the saved pointer, rather than null, leaves the outer scope's record in force.
    // Scopes must therefore end in the reverse order of their creation, as local variables do.
    mProcessor.mActiveStatus = mPrevious;
}

template <typename PointT>
ImportStatusData* PointCloudProcessorImplBase<PointT>::statusRecord() const
{
    if (mActiveStatus != nullptr)
        return mActiveStatus;
    // Outside a scope the result is a bare pointer that this call does not keep alive; a longer
    // piece of work opens an ActiveStatus first. It is null when there is no record.
    return getImportData().get();
}

template <typename PointT>
void PointCloudProcessorImplBase<PointT>::setCancelled(bool cancelled)
{
    // The flag is set before the record is touched, so loops that poll isCancelled can stop even
    // when there is no record. Clearing it resets the flag alone and leaves a StatusCancelled
    // already written in place.
    mCancelled.store(cancelled);
    if (!cancelled)
        return;
    // A copy of the holder: the cancelling thread keeps the record alive while it writes.
    const std::shared_ptr<ImportStatusData> status = getImportData();
    if (!status)
        return;
    status->status = Foundation::StatusCancelled;
    if (status->rangeImageStatus)
        status->rangeImageStatus->panoManager.cleanUp();
}

template <typename PointT>
bool PointCloudProcessorImplBase<PointT>::isCancelled()
{
    return mCancelled.load();
}

template <typename PointT>
double PointCloudProcessorImplBase<PointT>::getProgress()
{
    return mUpdater != nullptr ? mUpdater->getProgress() : 0.0;
}

template <typename PointT>
IPointCloudFilter* PointCloudProcessorImplBase<PointT>::getPointCloudFilter()
{
    return mFilter.get();
}

template <typename PointT>
void PointCloudProcessorImplBase<PointT>::setPointCloudFilter(std::unique_ptr<IPointCloudFilter>&& filter)
{
    mFilter = std::move(filter);
}

template <typename PointT>
void PointCloudProcessorImplBase<PointT>::setConvertProgressUpdater(ConvertProgressUpdater* updater)
{
    // Borrowed, not owned: the updater must stay alive while it is set here. Null is allowed and
    // turns the stage and progress calls into no-ops.
    mUpdater = updater;
}

template <typename PointT>
ConvertProgressUpdater* PointCloudProcessorImplBase<PointT>::getConvertProgressUpdater()
{
    return mUpdater;
}

template <typename PointT>
void PointCloudProcessorImplBase<PointT>::initImportData(ImportStatusData& data)
{
    // The size follows the record type of the instantiation, and a derived class adds its own
    // fields before or after this call.
    data.pointRecordSize = sizeof(PointT);
    data.scale[0] = data.scale[1] = data.scale[2] = 1.0;
}

template <typename PointT>
void PointCloudProcessorImplBase<PointT>::setInput(const ScanImportData& input)
{
    mInput = input;
}

template <typename PointT>
bool PointCloudProcessorImplBase<PointT>::isProjectFile(std::vector<std::wstring>&, bool&,
                                                        std::vector<Foundation::XVVector3T<double>>&,
                                                        std::vector<Foundation::XVVector3T<double>>&)
{
    return false;
}

template <typename PointT>
const Foundation::XVBox& PointCloudProcessorImplBase<PointT>::getBoundingBox() const
{
    // The fallback lives until the program ends, so a reference can be returned without a record.
    // Otherwise the reference points into the status record and is valid as long as that is.
    static const Foundation::XVBox empty;
    const ImportStatusData* status = statusRecord();
    return status != nullptr ? status->bound : empty;
}

template <typename PointT>
bool PointCloudProcessorImplBase<PointT>::isEmptyScan() const
{
    ImportStatusData* status = statusRecord();
    if (status == nullptr || status->pointCount != 0)
        return false;
    // More than a query: an empty scan is also marked and given its failure text here. A missing
    // record counts as not empty.
    status->status = Foundation::StatusEmptyScan;
    status->noteFailure(mInput.filePath + L" holds no points to convert");
    return true;
}

template <typename PointT>
bool PointCloudProcessorImplBase<PointT>::isBadBounds() const
{
    ImportStatusData* status = statusRecord();
    // The empty box's corners are +-DBL_MAX: their difference overflows, yet nothing is wrong.
    if (status == nullptr || status->bound.isEmpty())
        return false;
    const auto& min = status->bound.getMin();
    const auto& max = status->bound.getMax();
    const double dx = max.x - min.x, dy = max.y - min.y, dz = max.z - min.z;
    // The squared diagonal must fit in a double, whose largest value is about 1.8e308. An extent
    // of 1e150 gives 1e300 and passes; one of 1e200 would give 1e400, becomes infinite and is
    // refused, though the extent itself is finite.
    const double squared = dx * dx + dy * dy + dz * dz;
    if (std::isfinite(squared))
        return false;
    status->status = Foundation::StatusImportFailed;
    status->noteFailure(L"the points of " + mInput.filePath + L" lie too far apart to index");
    return true;
}

template <typename PointT>
bool PointCloudProcessorImplBase<PointT>::isScanStructured() const
{
    return ImportUtils::isStructuredData(XVString(mInput.scanName), XVString(mInput.filePath));
}

template <typename PointT>
void PointCloudProcessorImplBase<PointT>::incrementStageProgress(double amount)
{
    if (mUpdater != nullptr)
        mUpdater->incrementStageProgress(amount);
}

template <typename PointT>
void PointCloudProcessorImplBase<PointT>::setStage(IMPORT_STAGE stage)
{
    if (mUpdater != nullptr)
        mUpdater->setCurrentStage(stage);
}

template <typename PointT>
void PointCloudProcessorImplBase<PointT>::finishStage()
{
    if (mUpdater != nullptr)
        mUpdater->finishStageProgress();
}

template <typename PointT>
std::wstring PointCloudProcessorImplBase<PointT>::getOutputFileName() const
{
    const ImportStatusData* status = statusRecord();
    const std::wstring folder = status != nullptr ? status->outputFolder : std::wstring();
    return XVFileSystem::combine(XVString(folder), XVString(mInput.scanName + Constants::kIndexedScanExtension))
        .getWString();
}

// ---- the import stage ---------------------------------------------------------------------

template <typename PointT>
typename PointCloudProcessorImplBase<PointT>::ErrorCode PointCloudProcessorImplBase<PointT>::processScan()
{
    ActiveStatus active(*this);
    ImportStatusData* const status = active.get();
    if (status == nullptr)
        return ErrorCode::ErrorInternal;
    std::wstring message;
    // Cleared at the start, so that a failure in this run does not remove a range image that this
    // run did not write.
    mRangeImageGenerated = false;
    try {
        status->applyRangeFilter = true;
        const bool structured = mInput.isStructured || isScanStructured();

        setStage(IMPORT_STAGE_START);
        finishStage();

        ErrorCode result = preParse(message);
        if (result == ErrorCode::ErrorNone) {
            setStage(IMPORT_STAGE_PARSE_POINTS);
            const XVString tempFolder(status->tempFolder);
            if (!XVFileSystem::exists(tempFolder) && !XVFileSystem::createDirectory(tempFolder, true)) {
                status->noteFailure(L"cannot create the temporary folder " + status->tempFolder);
                result = ErrorCode::ErrorInternal;
            } else {
                // In the test after the pass finishPendingWrite stands first, so it is called even
                // when the pass failed. An error of the pass itself is kept; a write failure is
                // reported only in place of ErrorNone.
                result = parsePoints(message);
                // A pass that ended without finishing its staging still owes its last file.
                if ((!finishPendingWrite() || mWriteFailed) && result == ErrorCode::ErrorNone) {
                    message += Constants::kMessageInternalError;
                    result = ErrorCode::ErrorInternal;
                }
                if (result == ErrorCode::ErrorNone) {
                    if (isBadBounds() || isEmptyScan()) {
                        result = ErrorCode::ErrorNoPoints;
                        status->status = Foundation::StatusEmptyScan;
                    } else {
                        // The axis-aligned bound is the starting oriented box; a structured scan
                        // may replace it below by a tighter fitted one.
                        status->orientedBound = Foundation::XVOrientedBoundingBox(status->bound);
                    }
                }
            }
            finishStage();
            if (result == ErrorCode::ErrorInvalidRangeImage && isStillRunning(status->status))
                status->status = Foundation::StatusInvalidRangeImage;
            else if (result != ErrorCode::ErrorNone && isStillRunning(status->status))
                status->status = Foundation::StatusParseFailed;
        }

        setStage(IMPORT_STAGE_GENERATE_RANGE_IMAGE);
        if (result == ErrorCode::ErrorNone && structured) {
            const XVString outputFolder(status->outputFolder);
            if (!XVFileSystem::exists(outputFolder) && !XVFileSystem::createDirectory(outputFolder, false)) {
                status->noteFailure(L"cannot create the output folder " + status->outputFolder);
                status->status = Foundation::StatusPathError;
                result = ErrorCode::ErrorInternal;
            } else {
                result = generateRangeImage(message);
            }
            if (result == ErrorCode::ErrorNone) {
                const XVString rangeImage =
                    XVFileSystem::combine(outputFolder, XVString(mInput.scanName + Constants::kRangeImageExtension));
                // The range-image stage cleared the box along with the bound it refilled;
                // comparing against that empty box would always keep it.
                if (status->orientedBound.volume() == 0.0 && !status->bound.isEmpty())
                    status->orientedBound = Foundation::XVOrientedBoundingBox(status->bound);
                Foundation::XVOrientedBoundingBox fitted;
                // The box fitted while the image was written, else the written file measured.
                bool haveFitted = false;
                if (mGeneratedScanBox) {
                    fitted = *mGeneratedScanBox;
                    haveFitted = true;
                } else {
                    haveFitted = XVFileSystem::exists(rangeImage) &&
                                 Data::computeScanOrientedBoundingBox(rangeImage.getWString(), fitted);
                }
                // The smaller box wins and a tie goes to the fitted one: with a bound box of 15
                // cubic units, a fitted box of 12 or 15 is taken and one of 16 is dropped.
                if (haveFitted && fitted.volume() <= status->orientedBound.volume())
                    status->orientedBound = fitted;
                if (mInput.processRangeImage)
                    result = processRangeImage(message);
            }
        }
        if (result == ErrorCode::ErrorNone)
            setStage(IMPORT_STAGE_POST_PARSE);

        // Runs after a failure too, so a derived class can close what preParse opened. The first
        // error is the one returned; postParse's code counts when everything before it succeeded.
        const ErrorCode postResult = postParse(message);
        if (result != ErrorCode::ErrorNone) {
            if (isStillRunning(status->status))
                status->status = Foundation::StatusFailed;
        } else {
            result = postResult;
        }

        status->importFinished = true;
        if (!mInput.createIndexedScan)
            setStage(IMPORT_STAGE_COMPLETE);
        // Earlier errors were given a final status just above, so this catches an error that
        // postParse alone returned.
        if (result != ErrorCode::ErrorNone && isStillRunning(status->status))
            status->status = Foundation::StatusImportFailed;
        // With an updater, success also requires that the post-parse stage was reached; an updater
        // that still reports an earlier stage turns the result into ErrorInternal.
        if (result == ErrorCode::ErrorNone && mUpdater != nullptr &&
            mUpdater->getCurrentStage() < IMPORT_STAGE_POST_PARSE)
            result = ErrorCode::ErrorInternal;
        if (result != ErrorCode::ErrorNone)
            removeGeneratedRangeImage();
        removeTempFiles();
        return result;
    } catch (...) {
        // Exceptions end here and become ErrorInternal. The clean-up has a try of its own because
        // it may throw again, and that second exception must not leave the handler or hide the
        // first one, which is already recorded.
        status->status = Foundation::StatusImportFailed;
        status->noteCurrentException(L"reading " + mInput.filePath);
        try {
            removeGeneratedRangeImage();
            removeTempFiles();
        } catch (...) {
        }
        return ErrorCode::ErrorInternal;
    }
}

template <typename PointT>
void PointCloudProcessorImplBase<PointT>::removeGeneratedRangeImage()
{
    // A scan whose import failed or was cancelled keeps no range image under a final name.
    if (!mRangeImageGenerated)
        return;
    // Cleared first, which makes a second call do nothing: after a cancel generateRangeImage calls
    // this, and processScan calls it again on the error.
    mRangeImageGenerated = false;
    if (const ImportStatusData* status = statusRecord())
        RangeImageIndexFiles::removeRangeImageOutputs(status->outputFolder, mInput.scanName);
}

template <typename PointT>
void PointCloudProcessorImplBase<PointT>::removeTempFiles()
{
    if (const ImportStatusData* status = statusRecord())
        TempPointFiles::removeTempSideFiles(status->tempFolder);
}

// ---- range-image stage --------------------------------------------------------------------

template <typename PointT>
std::wstring PointCloudProcessorImplBase<PointT>::getTempPanoramicImageName() const
{
    const ImportStatusData* status = statusRecord();
    const std::wstring folder = status != nullptr ? status->tempFolder : std::wstring();
    return XVFileSystem::combine(XVString(folder), XVString(mInput.scanName + Constants::kTempPanoramaExtension))
        .getWString();
}

template <typename PointT>
void PointCloudProcessorImplBase<PointT>::getDataSourceForRangeImage(Foundation::IXVStructuredDataSource*& source)
{
    const ImportStatusData* status = statusRecord();
    const std::vector<std::wstring> files = status != nullptr ? status->tempPointFiles : std::vector<std::wstring>();
    // The caller owns the new source and gives it back through cleanupDataSource. It works from
    // the list of temporary files in the record, which is taken as empty without a record.
    source = new TempFileStructuredDataSource(files, true);
}

template <typename PointT>
void PointCloudProcessorImplBase<PointT>::cleanupDataSource(Foundation::IXVStructuredDataSource*& source)
{
    if (source == nullptr)
        return;
    source->close();
    delete source;
    // The caller's pointer is nulled through the reference, so the guard in
    // generateRangeImageFromDataSource does not delete the source twice after an explicit
    // clean-up.
    source = nullptr;
}

template <typename PointT>
bool PointCloudProcessorImplBase<PointT>::generateRangeImageFromDataSource()
{
    // Forwards the generator's progress to the scan's updater.
    class PanoProgressWrapper : public Engine::PanoRangeProgress {
    public:
        explicit PanoProgressWrapper(ConvertProgressUpdater& updater) : mUpdater(updater) {}
        // The generator reports stages as plain integers; the cast passes the same number on, so
        // its values have to match IMPORT_STAGE.
        void setCurrentStage(int stage) override { mUpdater.setCurrentStage(static_cast<IMPORT_STAGE>(stage)); }
        void setStageProgress(double fraction) override { mUpdater.setStageProgress(fraction); }
        void incrementStageProgress(double step) override { mUpdater.incrementStageProgress(step); }

    private:
        ConvertProgressUpdater& mUpdater;
    };

    ImportStatusData* const record = statusRecord();
    if (record == nullptr)
        return false;
    ImportStatusData& status = *record;
    Foundation::IXVStructuredDataSource* source = nullptr;
    // Closes and frees the source on every way out, exceptions of the generator included.
    struct SourceGuard {
        PointCloudProcessorImplBase& processor;
        // Held by reference, because the pointer is still null when the guard is built and is
        // filled in later.
        Foundation::IXVStructuredDataSource*& source;
        ~SourceGuard() { processor.cleanupDataSource(source); }
    } guard{*this, source};

    try {
        const std::wstring outputName = getOutputFileName();
        using Foundation::XVAngle;
        // The angular step is the span divided by the grid size: 3600 columns over -pi to pi give
        // 2*pi/3600, or 0.1 degrees per column, and 1800 rows over a span of pi give 0.1 degrees
        // per row. generateRangeImage has already refused a grid without rows or columns, so
        // neither divisor is zero.
        const Foundation::XVSphericalModel model(
            XVAngle::createFromRadians(std::fabs(status.azimuthMin - status.azimuthMax) / status.gridWidth),
            XVAngle::createFromRadians(std::fabs(status.elevationMin - status.elevationMax) / status.gridHeight),
            XVAngle::createFromRadians(status.azimuthMax), XVAngle::createFromRadians(status.azimuthMin),
            XVAngle::createFromRadians(status.elevationMax), XVAngle::createFromRadians(status.elevationMin));
        // The model's own counts go back into the record, so the record describes the grid that
        // the generator is given.
        status.gridWidth = static_cast<std::int32_t>(model.getColumnCount());
        status.gridHeight = static_cast<std::int32_t>(model.getRowCount());

        getDataSourceForRangeImage(source);
        std::unique_ptr<PanoProgressWrapper> wrapper;
        if (mUpdater != nullptr)
            wrapper = std::make_unique<PanoProgressWrapper>(*mUpdater);
        const bool ok =
            Data::generateRangeImageFile(*source, model, outputName, status.normalizeIntensity, status.bound,
                                         status.pointCount, this, wrapper.get(), &mGeneratedScanBox);
        cleanupDataSource(source);
        // A transform given with the input replaces the pose taken from the source, whether or not
        // the image succeeded.
        if (mInput.hasTransform) {
            for (int i = 0; i < 3; ++i) {
                status.rotation[i] = mInput.rotation[static_cast<std::size_t>(i)];
                status.translation[i] = mInput.translation[static_cast<std::size_t>(i)];
                status.scale[i] = mInput.scale[static_cast<std::size_t>(i)];
            }
        }
        return ok;
    } catch (const std::bad_alloc&) {
        // Running out of memory is turned into a plain failure, and the temporary point files are
        // deleted at once. Other exceptions pass through to the handler in processScan, with the
        // guard freeing the source on the way.
        cleanupDataSource(source);
        for (const std::wstring& file : status.tempPointFiles)
            XVFileSystem::remove(XVString(file));
        return false;
    }
}

template <typename PointT>
bool PointCloudProcessorImplBase<PointT>::writeRangeImageTempFile()
{
    const ImportStatusData* const record = statusRecord();
    if (record == nullptr)
        return false;
    const ImportStatusData& status = *record;
    // This run reads its own pair in its temporary folder: another run converting a scan of the
    // same name into the same output folder replaces, and at its end removes, the pair beside
    // the range image, which is there for a later run that reuses the image.
    if (!status.tempFolder.empty() &&
        !RangeImageIndexFiles::placeIndexFiles(status.tempFolder, mInput.scanName, status))
        return false;
    // With an empty temporary folder this is the one pair written; otherwise both writes have to
    // succeed.
    return RangeImageIndexFiles::placeIndexFiles(status.outputFolder, mInput.scanName, status);
}

template <typename PointT>
std::wstring PointCloudProcessorImplBase<PointT>::indexFilesFolder(const ImportStatusData& status) const
{
    const std::wstring& own = status.tempFolder;
    // The presence of the summary decides for both index files, so the list and the summary are
    // read from the same folder.
    if (!own.empty() && XVFileSystem::exists(XVString(RangeImageIndexFiles::scanSummaryFileName(own, mInput.scanName))))
        return own;
    return status.outputFolder;
}

template <typename PointT>
typename PointCloudProcessorImplBase<PointT>::ErrorCode PointCloudProcessorImplBase<PointT>::generateRangeImage(
    std::wstring& message)
{
    // Reset ahead of the early returns, so processScan does not take the box of an earlier scan;
    // without a box it measures the image file on disk instead.
    mGeneratedScanBox.reset();
    ActiveStatus active(*this);
    ImportStatusData* const status = active.get();
    if (isCancelled())
        return ErrorCode::ErrorCancelled;
    // Success without a new image: processScan goes on with the image that already lies in the
    // output folder, if there is one.
    if (!mInput.createRangeImage)
        return ErrorCode::ErrorNone;
    if (status == nullptr)
        return ErrorCode::ErrorInternal;
    if (status->gridWidth <= 0 || status->gridHeight <= 0) {
        message += Constants::kMessageNoImage;
        status->noteFailure(L"the grid of " + mInput.filePath + L" has no rows or columns");
        return ErrorCode::ErrorNoPoints;
    }
    // The generator is handed bound and pointCount to fill again, so values from the parse pass
    // must not remain in them. orientedBound stays empty until processScan rebuilds it.
    status->bound.clear();
    status->orientedBound.clear();
    status->pointCount = 0;

    Foundation::XVTimer timer;
    timer.start();
    bool ok = generateRangeImageFromDataSource();
    timer.stop();

    const XVString rangeImage =
        XVFileSystem::replaceExtension(XVString(getOutputFileName()), XVString(Constants::kRangeImageExtension));
    mRangeImageGenerated = true; // whatever was written under the final names goes if the pass fails
    if (!ok && isCancelled()) {
        // A cancel ends the generation early: the scan is cancelled, not a failed range image.
        removeGeneratedRangeImage();
        status->status = Foundation::StatusCancelled;
        return ErrorCode::ErrorCancelled;
    }
    // A generator that reports success is still checked by validating the written file; a result
    // of zero means valid.
    if (ok && Data::SphericalScanReader::validateFile(rangeImage) != 0)
        ok = false;
    if (!ok) {
        message += Constants::kMessageImageFailed;
        status->noteFailure(L"cannot write the range image " + rangeImage.getWString() + L" and its previews in " +
                            status->outputFolder);
        // mRangeImageGenerated stays true here, so processScan removes the remaining outputs when
        // it sees the error.
        XVFileSystem::removeRegularFile(rangeImage);
        status->status = Foundation::StatusInvalidRangeImage;
        return ErrorCode::ErrorParse;
    }
    // Written after the generation, so the files are made from the refilled record;
    // processRangeImage reads them back.
    if (!writeRangeImageTempFile()) {
        status->noteFailure(L"cannot write the range-image index files in " + status->outputFolder);
        status->status = Foundation::StatusImportFailed;
        return ErrorCode::ErrorInternal;
    }
    if (status->rangeImageStatus)
        status->rangeImageStatus->panoManager.setRangeImagePath(rangeImage.getWString());

    // Failed and cancelled passes have returned by now, so the properties are sent for finished
    // images alone.
    Foundation::XVAnalyticsProperties properties;
    const auto& min = status->bound.getMin();
    const auto& max = status->bound.getMax();
    properties[XVString(L"pointCloudProvider")] = XVString(std::to_wstring(status->scanSourceType));
    properties[XVString(L"pointCount")] = XVString(std::to_wstring(status->pointCount));
    properties[XVString(L"width")] = XVString(std::to_wstring(status->gridWidth));
    properties[XVString(L"height")] = XVString(std::to_wstring(status->gridHeight));
    properties[XVString(L"minIntensity")] = XVString(formatWString(L"%f", static_cast<double>(status->minIntensity)));
    properties[XVString(L"maxIntensity")] = XVString(formatWString(L"%f", static_cast<double>(status->maxIntensity)));
    properties[XVString(L"hasColor")] = XVString(status->scanFormat.hasColor() ? L"1" : L"0");
    properties[XVString(L"timeTaken")] = XVString(formatWString(L"%f", timer.getElapsedTimeInMilliSec()));
    properties[XVString(L"bounds")] =
        XVString(formatWString(L"{ (%f, %f, %f), (%f, %f, %f) }", min.x, min.y, min.z, max.x, max.y, max.z));
    Foundation::getAnalyticsInstance()->sendProperties(properties);
    return ErrorCode::ErrorNone;
}

template <typename PointT>
typename PointCloudProcessorImplBase<PointT>::ErrorCode PointCloudProcessorImplBase<PointT>::processRangeImage(
    std::wstring&)
{
    ActiveStatus active(*this);
    ImportStatusData* const status = active.get();
    if (!mInput.createRangeImage)
        return ErrorCode::ErrorNone;
    if (status == nullptr)
        return ErrorCode::ErrorInternal;
    const std::wstring folder = indexFilesFolder(*status);
    // The file list and the summary are read from disk even right after they were written, so the
    // record is filled from the index files in each case.
    RangeImageIndexFiles::readTempFileList(RangeImageIndexFiles::tempFileListName(folder, mInput.scanName),
                                           status->tempPointFiles);
    status->tempPointFileCount = status->tempPointFiles.size();
    const std::wstring summary = RangeImageIndexFiles::scanSummaryFileName(folder, mInput.scanName);
    if (!RangeImageIndexFiles::readScanSummary(summary, *status)) {
        status->noteFailure(L"cannot read the range-image index file " + summary);
        status->status = Foundation::StatusImportFailed;
        return ErrorCode::ErrorParse;
    }
    // One base name serves both paths below, which differ in the extension put in its place.
    const XVString panoramaName(getTempPanoramicImageName());
    if (status->rangeImageStatus) {
        status->rangeImageStatus->rangeImageSetting = mInput.rangeImageSetting;
        status->rangeImageStatus->statusFilePath =
            XVFileSystem::replaceExtension(panoramaName, XVString(Constants::kRangeImageStatusFileExtension))
                .getWString();
    }
    status->panoramaTempPath =
        XVFileSystem::replaceExtension(panoramaName, XVString(Constants::kPanoramaFileExtension)).getWString();
    return ErrorCode::ErrorNone;
}

template class PointCloudProcessorImplBase<BasicOctreeImportPoint>;
template class PointCloudProcessorImplBase<ExtendedOctreeImportPoint>;
template class PointCloudProcessorImplBase<StructuredOctreeImportPoint>;

} // namespace Velmora::Oravex::ImportExport
