#include "import/processing/PointCloudProcessorImplBase.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <condition_variable>
#include <mutex>
#include <new>
#include <system_error>

#include "import/selection/ImportFileManager.h"
#include "scanrecords/ImportTextUtils.h"
#include "import/processing/ProcessingConstants.h"
#include "import/processing/RangeImageIndexFiles.h"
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

// Staging reports its fraction once per this many staged points: a host polls progress far
// less often, and the updater takes a lock per report.
constexpr std::uint64_t kProgressReportInterval = 4096;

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
    if (mWriter.joinable())
        mWriter.join();
}

template <typename PointT>
PointCloudProcessorImplBase<PointT>::ActiveStatus::ActiveStatus(PointCloudProcessorImplBase& processor)
    : mProcessor(processor), mHolder(processor.getImportData()), mPrevious(processor.mActiveStatus)
{
    processor.mActiveStatus = mHolder.get();
}

template <typename PointT>
PointCloudProcessorImplBase<PointT>::ActiveStatus::~ActiveStatus()
{
    mProcessor.mActiveStatus = mPrevious;
}

template <typename PointT>
ImportStatusData* PointCloudProcessorImplBase<PointT>::statusRecord() const
{
    if (mActiveStatus != nullptr)
        return mActiveStatus;
    return getImportData().get();
}

template <typename PointT>
void PointCloudProcessorImplBase<PointT>::setCancelled(bool cancelled)
{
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
                if (haveFitted && fitted.volume() <= status->orientedBound.volume())
                    status->orientedBound = fitted;
                if (mInput.processRangeImage)
                    result = processRangeImage(message);
            }
        }
        if (result == ErrorCode::ErrorNone)
            setStage(IMPORT_STAGE_POST_PARSE);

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
        if (result != ErrorCode::ErrorNone && isStillRunning(status->status))
            status->status = Foundation::StatusImportFailed;
        if (result == ErrorCode::ErrorNone && mUpdater != nullptr &&
            mUpdater->getCurrentStage() < IMPORT_STAGE_POST_PARSE)
            result = ErrorCode::ErrorInternal;
        if (result != ErrorCode::ErrorNone)
            removeGeneratedRangeImage();
        removeTempFiles();
        return result;
    } catch (...) {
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

// ---- staging ------------------------------------------------------------------------------

// A temporary point file written while its records are still being staged: a thread of its own
// writes the records handed on so far, then, once the file is complete, the rest and the count
// in front. The bytes are those TempPointFiles::writeTempPointFile writes. A file that failed,
// or whose stream was stopped before it was complete, is removed.
class StagingFileStream {
public:
    StagingFileStream(std::wstring path, const void* records, std::size_t recordSize)
        : mPath(std::move(path)), mRecords(static_cast<const unsigned char*>(records)), mRecordSize(recordSize)
    {
    }
    StagingFileStream(const StagingFileStream&) = delete;
    StagingFileStream& operator=(const StagingFileStream&) = delete;
    ~StagingFileStream()
    {
        {
            const std::lock_guard<std::mutex> lock(mMutex);
            mStop = true;
        }
        mChanged.notify_all();
        if (mThread.joinable())
            mThread.join();
    }

    // False when no thread can be had: nothing was started.
    bool start()
    {
        try {
            mThread = std::thread([this] { run(); });
        } catch (const std::system_error&) {
            return false;
        }
        return true;
    }
    // Records [0, count) are staged and may be written.
    void publish(std::uint64_t count)
    {
        {
            const std::lock_guard<std::mutex> lock(mMutex);
            mReady = count;
        }
        mChanged.notify_all();
    }
    // The file holds exactly `count` records.
    void complete(std::uint64_t count)
    {
        {
            const std::lock_guard<std::mutex> lock(mMutex);
            mReady = count;
            mComplete = true;
        }
        mChanged.notify_all();
    }
    // Waits for the complete file; false (the file removed, the error in `error`) when it could
    // not be written.
    bool wait(int& error)
    {
        std::unique_lock<std::mutex> lock(mMutex);
        mChanged.wait(lock, [this] { return mFinished; });
        error = mError;
        return mError == 0;
    }
    const std::wstring& path() const { return mPath; }

private:
    // Writes n bytes at the offset; 0 or the error.
    static int writeAt(int fd, const unsigned char* data, std::size_t n, std::uint64_t offset)
    {
        while (n > 0) {
            const ssize_t done = ::pwrite(fd, data, n, static_cast<off_t>(offset));
            if (done < 0 && errno == EINTR)
                continue;
            if (done <= 0)
                return done < 0 ? errno : EIO;
            data += done;
            n -= static_cast<std::size_t>(done);
            offset += static_cast<std::uint64_t>(done);
        }
        return 0;
    }

    void run()
    {
        const std::string native = XVString(mPath).getString();
        const int fd = ::open(native.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        int error = fd < 0 ? errno : 0;
        constexpr std::uint64_t kCountBytes = sizeof(std::uint64_t);
        std::uint64_t written = 0;
        bool stopped = false;
        for (;;) {
            std::uint64_t target = 0;
            bool complete = false;
            {
                std::unique_lock<std::mutex> lock(mMutex);
                mChanged.wait(lock, [&] { return mStop || mComplete || mReady > written; });
                // A complete file is finished even when the stream goes: it may be listed.
                stopped = mStop && !mComplete;
                if (stopped)
                    break;
                target = mReady;
                complete = mComplete;
            }
            if (error == 0 && target > written)
                error = writeAt(fd, mRecords + written * mRecordSize, (target - written) * mRecordSize,
                                kCountBytes + written * mRecordSize);
            written = target;
            if (complete) {
                // The count is stored little-endian, as by writeTempPointFile.
                if (error == 0)
                    error = writeAt(fd, reinterpret_cast<const unsigned char*>(&target), kCountBytes, 0);
                break;
            }
        }
        if (fd >= 0 && ::close(fd) != 0 && error == 0)
            error = errno;
        if (fd >= 0 && (error != 0 || stopped))
            XVFileSystem::removeRegularFile(XVString(mPath));
        {
            const std::lock_guard<std::mutex> lock(mMutex);
            mError = stopped && error == 0 ? ECANCELED : error;
            mFinished = true;
        }
        mChanged.notify_all();
    }

    const std::wstring mPath;
    const unsigned char* const mRecords;
    const std::size_t mRecordSize;
    std::thread mThread;
    std::mutex mMutex;
    std::condition_variable mChanged;
    std::uint64_t mReady = 0;
    bool mComplete = false;
    bool mStop = false;
    bool mFinished = false;
    int mError = 0;
};

namespace {

// The staging buffers kept between passes. Every record type shares one lock and one bound:
// only one type's buffers are kept at a time, at most kRetainedBufferLimit of them.
constexpr std::size_t kRetainedBufferLimit = 2;
// A streamed file is handed records in steps of this many (a few MiB of writes each).
constexpr std::uint64_t kStreamPublishRecords = 65536;
std::mutex gRetainedMutex;
std::size_t gRetainedCount = 0;
void (*gDropRetained)() = nullptr; // frees the kept buffers of the type that holds them

template <typename Buffer>
std::vector<Buffer>& retainedBuffers()
{
    static std::vector<Buffer> kept;
    return kept;
}

template <typename Buffer>
void dropRetained()
{
    std::vector<Buffer>().swap(retainedBuffers<Buffer>());
    gRetainedCount = 0;
}

} // namespace

template <typename PointT>
void PointCloudProcessorImplBase<PointT>::takeRetainedBuffer(StagingBuffer& buffer)
{
    if (buffer.capacity() >= Constants::kStagingBufferRecords)
        return;
    StagingBuffer small;
    {
        const std::lock_guard<std::mutex> lock(gRetainedMutex);
        std::vector<StagingBuffer>& kept = retainedBuffers<StagingBuffer>();
        if (kept.empty())
            return;
        small.swap(buffer);
        buffer.swap(kept.back());
        kept.pop_back();
        --gRetainedCount;
    }
    // The kept buffer's records are left as the last pass wrote them: staging writes a record
    // whole before anything reads it.
    buffer.resize(Constants::kStagingBufferRecords);
}

template <typename PointT>
void PointCloudProcessorImplBase<PointT>::retainBuffer(StagingBuffer& buffer)
{
    StagingBuffer freed;
    freed.swap(buffer);
    if (freed.capacity() < Constants::kStagingBufferRecords)
        return; // a small scan's buffer is not worth keeping
    const std::lock_guard<std::mutex> lock(gRetainedMutex);
    if (gDropRetained != &dropRetained<StagingBuffer>) {
        if (gDropRetained != nullptr)
            gDropRetained();
        gDropRetained = &dropRetained<StagingBuffer>;
    }
    std::vector<StagingBuffer>& kept = retainedBuffers<StagingBuffer>();
    if (kept.size() >= kRetainedBufferLimit)
        return;
    kept.push_back(std::move(freed));
    ++gRetainedCount;
}

template <typename PointT>
void PointCloudProcessorImplBase<PointT>::releaseRetainedStagingBuffers()
{
    const std::lock_guard<std::mutex> lock(gRetainedMutex);
    if (gDropRetained != nullptr)
        gDropRetained();
    gDropRetained = nullptr;
}

template <typename PointT>
std::size_t PointCloudProcessorImplBase<PointT>::retainedStagingBufferCount()
{
    const std::lock_guard<std::mutex> lock(gRetainedMutex);
    return gRetainedCount;
}

template <typename PointT>
void PointCloudProcessorImplBase<PointT>::startStream()
{
    ImportStatusData* const status = statusRecord();
    if (status == nullptr || mStream)
        return;
    // The name the buffer's file gets when it is listed: every earlier file is listed by now.
    auto stream = std::make_unique<StagingFileStream>(
        TempPointFiles::tempPointFileName(status->tempFolder, mInput.scanName, status->tempPointFiles.size()),
        mPointBuffer.data(), sizeof(PointT));
    if (stream->start())
        mStream = std::move(stream);
}

template <typename PointT>
void PointCloudProcessorImplBase<PointT>::discardStream()
{
    mStream.reset();
}

template <typename PointT>
void PointCloudProcessorImplBase<PointT>::resetStagingBuffer()
{
    finishPendingWrite();
    discardStream();
    mBufferedCount = 0;
    mWriteFailed = false;
    takeRetainedBuffer(mPointBuffer);
    takeRetainedBuffer(mWriteBuffer);
}

template <typename PointT>
void PointCloudProcessorImplBase<PointT>::releaseStagingBuffer()
{
    finishPendingWrite();
    discardStream();
    mBufferedCount = 0;
    retainBuffer(mPointBuffer);
    retainBuffer(mWriteBuffer);
}

template <typename PointT>
bool PointCloudProcessorImplBase<PointT>::finishPendingWrite()
{
    if (mPendingStream) {
        int error = 0;
        mPendingOk = mPendingStream->wait(error);
        mPendingError = error;
        mPendingStream.reset();
        return settleWrite();
    }
    if (!mWriter.joinable())
        return true;
    mWriter.join();
    return settleWrite();
}

template <typename PointT>
bool PointCloudProcessorImplBase<PointT>::settleWrite()
{
    if (mPendingOk)
        return true;
    mWriteFailed = true;
    if (ImportStatusData* status = statusRecord()) {
        if (!status->tempPointFiles.empty() && status->tempPointFiles.back() == mPendingPath)
            status->tempPointFiles.pop_back();
        status->tempPointFileCount = status->tempPointFiles.size();
        status->noteFailure(L"cannot write the temporary point file " + mPendingPath + L": " +
                            XVString(std::string(std::strerror(mPendingError))).getWString());
    }
    return false;
}

template <typename PointT>
bool PointCloudProcessorImplBase<PointT>::startTempFileWrite()
{
    if (!finishPendingWrite()) {
        discardStream();
        return false;
    }
    ImportStatusData* status = statusRecord();
    if (mBufferedCount == 0 || status == nullptr) {
        discardStream();
        return false;
    }
    mPendingPath =
        TempPointFiles::tempPointFileName(status->tempFolder, mInput.scanName, status->tempPointFiles.size());
    mPendingOk = true;
    mPendingError = 0;
    if (mStream && mStream->path() == mPendingPath) {
        // The buffer's file has been written while it filled: it is finished on its thread.
        mStream->complete(mBufferedCount);
        mPendingStream = std::move(mStream);
        mWriteBuffer.swap(mPointBuffer);
        status->tempPointFiles.push_back(mPendingPath);
        status->tempPointFileCount = status->tempPointFiles.size();
        mPointBuffer.resize(Constants::kStagingBufferRecords);
        return true;
    }
    discardStream();
    mWriteBuffer.swap(mPointBuffer);
    const std::uint64_t count = mBufferedCount;
    const auto write = [this, count] {
        mPendingOk = TempPointFiles::writeTempPointFile(mPendingPath, mWriteBuffer.data(), count, sizeof(PointT));
        mPendingError = mPendingOk ? 0 : errno;
    };
    bool threaded = true;
    try {
        mWriter = std::thread(write);
    } catch (const std::system_error&) {
        threaded = false;
    }
    status->tempPointFiles.push_back(mPendingPath);
    status->tempPointFileCount = status->tempPointFiles.size();
    // The other buffer takes the next points; it is full-sized from here on.
    mPointBuffer.resize(Constants::kStagingBufferRecords);
    if (threaded)
        return true;
    // No thread to be had: the write happens here.
    write();
    return settleWrite();
}

template <typename PointT>
bool PointCloudProcessorImplBase<PointT>::finishStaging()
{
    if (mStream) {
        // The rest has been written while it was staged; it is listed once its file is whole,
        // after the file of the last full buffer, as when it is written here.
        const bool written = finishPendingWrite();
        ImportStatusData* const record = statusRecord();
        if (written && record != nullptr && mBufferedCount > 0 &&
            mStream->path() ==
                TempPointFiles::tempPointFileName(record->tempFolder, mInput.scanName, record->tempPointFiles.size())) {
            mStream->complete(mBufferedCount);
            int error = 0;
            const bool ok = mStream->wait(error);
            const std::wstring path = mStream->path();
            mStream.reset();
            if (!ok) {
                record->noteFailure(L"cannot write the temporary point file " + path + L": " +
                                    XVString(std::string(std::strerror(error))).getWString());
                return false;
            }
            record->tempPointFiles.push_back(path);
            record->tempPointFileCount = record->tempPointFiles.size();
            return !mWriteFailed;
        }
        // The full buffer's file failed and left the list: the rest takes that name.
        discardStream();
        if (mBufferedCount > 0 && !writeNewTempFile())
            return false;
        return written && !mWriteFailed;
    }
    ImportStatusData* const status = statusRecord();
    if (mBufferedCount > 0 && mWriter.joinable() && status != nullptr) {
        // The file of the last full buffer is most likely still being written: the rest goes
        // to its own file at the same time rather than after it.
        const std::wstring path =
            TempPointFiles::tempPointFileName(status->tempFolder, mInput.scanName, status->tempPointFiles.size());
        bool restOk = false;
        int restError = 0;
        const auto write = [&] {
            restOk = TempPointFiles::writeTempPointFile(path, mPointBuffer.data(), mBufferedCount, sizeof(PointT));
            restError = restOk ? 0 : errno;
        };
        std::thread rest;
        try {
            rest = std::thread(write);
        } catch (const std::system_error&) {
        }
        if (rest.joinable()) {
            const bool written = finishPendingWrite();
            rest.join();
            if (written) {
                if (!restOk) {
                    status->noteFailure(L"cannot write the temporary point file " + path + L": " +
                                        XVString(std::string(std::strerror(restError))).getWString());
                    return false;
                }
                status->tempPointFiles.push_back(path);
                status->tempPointFileCount = status->tempPointFiles.size();
                return !mWriteFailed;
            }
            // The full buffer's file failed and left the list: the rest takes that name, as it
            // does when written after it.
            if (restOk)
                XVFileSystem::removeRegularFile(XVString(path));
            writeNewTempFile();
            return false;
        }
    }
    const bool written = finishPendingWrite();
    if (mBufferedCount > 0 && !writeNewTempFile())
        return false;
    return written && !mWriteFailed;
}

template <typename PointT>
AddPointResult PointCloudProcessorImplBase<PointT>::addPointToTempFile(const PointT& input)
{
    ImportStatusData* const record = statusRecord();
    if (record == nullptr)
        return AddPointWriteFailed; // nowhere to stage: the pass cannot go on
    ImportStatusData& status = *record;
    if (mExpectedPointCount != 0 && mUpdater != nullptr && status.pointCount % kProgressReportInterval == 0)
        mUpdater->setStageProgress(static_cast<double>(status.pointCount) / static_cast<double>(mExpectedPointCount));

    PointT point = input;
    if (status.upAxis != UpAxisUnchanged)
        convertToUpAxis(point.position, point.position, status.upAxis);

    if (status.pointFilter) {
        const BasicOctreeImportPoint basic = getBasicOctreeImportPoint(point);
        BasicOctreeImportPoint filtered = basic;
        if (!status.pointFilter->applyFilter(basic, filtered))
            return AddPointRejected;
        point = updateWithBasicOctreeImportPoint(point, filtered);
    }

    bool flagged = false;
    if (status.isStructured && status.applyRangeFilter && !isCancelled()) {
        const RangeFilter range(mInput.minRange, mInput.maxRange);
        BasicOctreeImportPoint limited{};
        flagged = !range.applyFilter(getBasicOctreeImportPoint(point), limited);
        point = updateWithBasicOctreeImportPoint(point, limited);
    }

    if (mBufferedCount > 0 && !isDistinctPoint(point.position, mPointBuffer[mBufferedCount - 1].position))
        return AddPointRejected;

    if (!flagged) {
        if (point.intensity > status.maxIntensity)
            status.maxIntensity = point.intensity;
        if (point.intensity < status.minIntensity)
            status.minIntensity = point.intensity;
        status.bound.updateBounds(point.position);
    }

    if (mBufferedCount >= mPointBuffer.size()) {
        // The buffer grows with the scan, so a small scan never holds a full buffer's memory;
        // it flushes at the same count as before.
        const std::size_t grown =
            std::max<std::size_t>(mPointBuffer.size() * 2, Constants::kStagingBufferInitialRecords);
        mPointBuffer.resize(std::min<std::size_t>(grown, Constants::kStagingBufferRecords));
    }
    mPointBuffer[mBufferedCount] = point;
    ++mBufferedCount;
    ++status.pointCount;

    if (mBufferedCount >= Constants::kStagingBufferRecords) {
        if (!startTempFileWrite())
            return AddPointWriteFailed;
        mBufferedCount = 0;
    }
    return flagged ? AddPointRejected : AddPointStaged;
}

template <typename PointT>
typename PointCloudProcessorImplBase<PointT>::StagedRun PointCloudProcessorImplBase<PointT>::stagePoints(
    const PointT* points, std::size_t count)
{
    ImportStatusData* const record = statusRecord();
    if (record == nullptr || record->pointFilter) {
        // A point filter may keep state of its own: one point at a time, through the filter.
        for (std::size_t k = 0; k < count; ++k) {
            if (addPointToTempFile(points[k]) == AddPointWriteFailed)
                return StagedRun::WriteFailed;
            if (isCancelled())
                return StagedRun::Cancelled;
        }
        return StagedRun::Done;
    }
    // The steps of addPointToTempFile, in its order, for a status record without a filter.
    ImportStatusData& status = *record;
    const bool reportProgress = mExpectedPointCount != 0 && mUpdater != nullptr;
    const double expected = static_cast<double>(mExpectedPointCount);
    const std::int32_t upAxis = status.upAxis;
    const bool rangeLimited = status.isStructured && status.applyRangeFilter;
    const RangeFilter range(mInput.minRange, mInput.maxRange);
    const double minSquared = range.getMinRange() * range.getMinRange();
    const double maxSquared = range.getMaxRange() * range.getMaxRange();
    // A run's buffer has full room from the start (its pages are touched only as records
    // arrive), so the file's stream can read it while it fills.
    if (mPointBuffer.size() < Constants::kStagingBufferRecords) {
        discardStream();
        mPointBuffer.resize(Constants::kStagingBufferRecords);
    }
    for (std::size_t k = 0; k < count; ++k) {
        if (reportProgress && status.pointCount % kProgressReportInterval == 0)
            mUpdater->setStageProgress(static_cast<double>(status.pointCount) / expected);

        PointT point = points[k];
        if (upAxis != UpAxisUnchanged)
            convertToUpAxis(point.position, point.position, upAxis);

        bool flagged = false;
        if (rangeLimited && !isCancelled()) {
            const Foundation::XVVector3T<double>& p = point.position;
            const double squared = p.x * p.x + p.y * p.y + p.z * p.z;
            // As the range filter: a positive test, so a NaN distance is outside.
            if (!(squared >= minSquared && squared <= maxSquared)) {
                flagged = true;
                point = updateWithBasicOctreeImportPoint(point, BasicOctreeImportPoint{});
            }
        }

        if (mBufferedCount > 0 && !isDistinctPoint(point.position, mPointBuffer[mBufferedCount - 1].position)) {
            if (isCancelled())
                return StagedRun::Cancelled;
            continue;
        }

        if (!flagged) {
            if (point.intensity > status.maxIntensity)
                status.maxIntensity = point.intensity;
            if (point.intensity < status.minIntensity)
                status.minIntensity = point.intensity;
            status.bound.updateBounds(point.position);
        }

        if (mBufferedCount == 0)
            startStream();
        mPointBuffer[mBufferedCount] = point;
        ++mBufferedCount;
        ++status.pointCount;
        if (mStream && mBufferedCount % kStreamPublishRecords == 0)
            mStream->publish(mBufferedCount);

        if (mBufferedCount >= Constants::kStagingBufferRecords) {
            if (!startTempFileWrite())
                return StagedRun::WriteFailed;
            mBufferedCount = 0;
        }
        if (isCancelled())
            return StagedRun::Cancelled;
    }
    return StagedRun::Done;
}

template <typename PointT>
bool PointCloudProcessorImplBase<PointT>::writeNewTempFile()
{
    discardStream();
    if (!finishPendingWrite())
        return false;
    ImportStatusData* status = statusRecord();
    if (mBufferedCount == 0 || status == nullptr)
        return false;
    const std::wstring path =
        TempPointFiles::tempPointFileName(status->tempFolder, mInput.scanName, status->tempPointFiles.size());
    if (!TempPointFiles::writeTempPointFile(path, mPointBuffer.data(), mBufferedCount, sizeof(PointT))) {
        status->noteFailure(L"cannot write the temporary point file " + path + L": " +
                            XVString(std::string(std::strerror(errno))).getWString());
        return false;
    }
    status->tempPointFiles.push_back(path);
    status->tempPointFileCount = status->tempPointFiles.size();
    return true;
}

template <typename PointT>
void PointCloudProcessorImplBase<PointT>::removeGeneratedRangeImage()
{
    // A scan whose import failed or was cancelled keeps no range image under a final name.
    if (!mRangeImageGenerated)
        return;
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
    source = new TempFileStructuredDataSource(files, true);
}

template <typename PointT>
void PointCloudProcessorImplBase<PointT>::cleanupDataSource(Foundation::IXVStructuredDataSource*& source)
{
    if (source == nullptr)
        return;
    source->close();
    delete source;
    source = nullptr;
}

template <typename PointT>
bool PointCloudProcessorImplBase<PointT>::generateRangeImageFromDataSource()
{
    // Forwards the generator's progress to the scan's updater.
    class PanoProgressWrapper : public Engine::PanoRangeProgress {
    public:
        explicit PanoProgressWrapper(ConvertProgressUpdater& updater) : mUpdater(updater) {}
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
        Foundation::IXVStructuredDataSource*& source;
        ~SourceGuard() { processor.cleanupDataSource(source); }
    } guard{*this, source};

    try {
        const std::wstring outputName = getOutputFileName();
        using Foundation::XVAngle;
        const Foundation::XVSphericalModel model(
            XVAngle::createFromRadians(std::fabs(status.azimuthMin - status.azimuthMax) / status.gridWidth),
            XVAngle::createFromRadians(std::fabs(status.elevationMin - status.elevationMax) / status.gridHeight),
            XVAngle::createFromRadians(status.azimuthMax), XVAngle::createFromRadians(status.azimuthMin),
            XVAngle::createFromRadians(status.elevationMax), XVAngle::createFromRadians(status.elevationMin));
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
        if (mInput.hasTransform) {
            for (int i = 0; i < 3; ++i) {
                status.rotation[i] = mInput.rotation[static_cast<std::size_t>(i)];
                status.translation[i] = mInput.translation[static_cast<std::size_t>(i)];
                status.scale[i] = mInput.scale[static_cast<std::size_t>(i)];
            }
        }
        return ok;
    } catch (const std::bad_alloc&) {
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
    return RangeImageIndexFiles::placeIndexFiles(status.outputFolder, mInput.scanName, status);
}

template <typename PointT>
std::wstring PointCloudProcessorImplBase<PointT>::indexFilesFolder(const ImportStatusData& status) const
{
    const std::wstring& own = status.tempFolder;
    if (!own.empty() && XVFileSystem::exists(XVString(RangeImageIndexFiles::scanSummaryFileName(own, mInput.scanName))))
        return own;
    return status.outputFolder;
}

template <typename PointT>
typename PointCloudProcessorImplBase<PointT>::ErrorCode PointCloudProcessorImplBase<PointT>::generateRangeImage(
    std::wstring& message)
{
    mGeneratedScanBox.reset();
    ActiveStatus active(*this);
    ImportStatusData* const status = active.get();
    if (isCancelled())
        return ErrorCode::ErrorCancelled;
    if (!mInput.createRangeImage)
        return ErrorCode::ErrorNone;
    if (status == nullptr)
        return ErrorCode::ErrorInternal;
    if (status->gridWidth <= 0 || status->gridHeight <= 0) {
        message += Constants::kMessageNoImage;
        status->noteFailure(L"the grid of " + mInput.filePath + L" has no rows or columns");
        return ErrorCode::ErrorNoPoints;
    }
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
    if (ok && Data::SphericalScanReader::validateFile(rangeImage) != 0)
        ok = false;
    if (!ok) {
        message += Constants::kMessageImageFailed;
        status->noteFailure(L"cannot write the range image " + rangeImage.getWString() + L" and its previews in " +
                            status->outputFolder);
        XVFileSystem::removeRegularFile(rangeImage);
        status->status = Foundation::StatusInvalidRangeImage;
        return ErrorCode::ErrorParse;
    }
    if (!writeRangeImageTempFile()) {
        status->noteFailure(L"cannot write the range-image index files in " + status->outputFolder);
        status->status = Foundation::StatusImportFailed;
        return ErrorCode::ErrorInternal;
    }
    if (status->rangeImageStatus)
        status->rangeImageStatus->panoManager.setRangeImagePath(rangeImage.getWString());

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
    RangeImageIndexFiles::readTempFileList(RangeImageIndexFiles::tempFileListName(folder, mInput.scanName),
                                           status->tempPointFiles);
    status->tempPointFileCount = status->tempPointFiles.size();
    const std::wstring summary = RangeImageIndexFiles::scanSummaryFileName(folder, mInput.scanName);
    if (!RangeImageIndexFiles::readScanSummary(summary, *status)) {
        status->noteFailure(L"cannot read the range-image index file " + summary);
        status->status = Foundation::StatusImportFailed;
        return ErrorCode::ErrorParse;
    }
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
