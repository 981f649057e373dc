// The staging half of the processor base: the buffer a pass fills, the temporary point files it
// is written to (streamed while it fills, or by a writer thread once full), and the full-sized
// buffers kept from one scan's pass for the next.
#include "import/processing/PointCloudProcessorImplBase.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <system_error>

#include "import/processing/ProcessingConstants.h"
#include "import/processing/StagingFileStream.h"
#include "import/processing/TempPointFiles.h"
#include "scanrecords/filters/RangeFilter.h"
#include "platform/filesystem/XVFileSystem.h"

namespace Velmora::Oravex::ImportExport {

using Foundation::XVFileSystem;
using Foundation::XVString;
namespace Constants = ProcessingConstants;

namespace {

// Staging reports its fraction once per this many staged points: a host polls progress far
// less often, and the updater takes a lock per report.
constexpr std::uint64_t kProgressReportInterval = 4096;

void noteTempFileFailure(ImportStatusData& status, const std::wstring& path, int error)
{
    status.noteFailure(L"cannot write the temporary point file " + path + L": " +
                       XVString(std::string(std::strerror(error))).getWString());
}

// A staged point inside the range limits widens the scan's intensity limits and bound.
template <typename PointT>
void noteStagedExtremes(ImportStatusData& status, const PointT& point)
{
    if (point.intensity > status.maxIntensity)
        status.maxIntensity = point.intensity;
    if (point.intensity < status.minIntensity)
        status.minIntensity = point.intensity;
    status.bound.updateBounds(point.position);
}

// The file joins the scan's list of staged files.
void listTempFile(ImportStatusData& status, const std::wstring& path)
{
    status.tempPointFiles.push_back(path);
    status.tempPointFileCount = status.tempPointFiles.size();
}

} // namespace

// ---- staging ------------------------------------------------------------------------------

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
        mPointBuffer.data(), sizeof(PointT), mPointBuffer.size());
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
        noteTempFileFailure(*status, mPendingPath, mPendingError);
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
        listTempFile(*status, mPendingPath);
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
    listTempFile(*status, mPendingPath);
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
                noteTempFileFailure(*record, path, error);
                return false;
            }
            listTempFile(*record, path);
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
                    noteTempFileFailure(*status, path, restError);
                    return false;
                }
                listTempFile(*status, path);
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

    if (!flagged)
        noteStagedExtremes(status, point);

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

        if (!flagged)
            noteStagedExtremes(status, point);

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
        noteTempFileFailure(*status, path, errno);
        return false;
    }
    listTempFile(*status, path);
    return true;
}

#define XV_INSTANTIATE_STAGING(T)                                                                                     \
    template void PointCloudProcessorImplBase<T>::takeRetainedBuffer(PointCloudProcessorImplBase<T>::StagingBuffer&); \
    template void PointCloudProcessorImplBase<T>::retainBuffer(PointCloudProcessorImplBase<T>::StagingBuffer&);       \
    template void PointCloudProcessorImplBase<T>::releaseRetainedStagingBuffers();                                    \
    template std::size_t PointCloudProcessorImplBase<T>::retainedStagingBufferCount();                                \
    template void PointCloudProcessorImplBase<T>::startStream();                                                      \
    template void PointCloudProcessorImplBase<T>::discardStream();                                                    \
    template void PointCloudProcessorImplBase<T>::resetStagingBuffer();                                               \
    template void PointCloudProcessorImplBase<T>::releaseStagingBuffer();                                             \
    template bool PointCloudProcessorImplBase<T>::finishPendingWrite();                                               \
    template bool PointCloudProcessorImplBase<T>::settleWrite();                                                      \
    template bool PointCloudProcessorImplBase<T>::startTempFileWrite();                                               \
    template bool PointCloudProcessorImplBase<T>::finishStaging();                                                    \
    template AddPointResult PointCloudProcessorImplBase<T>::addPointToTempFile(const T&);                             \
    template PointCloudProcessorImplBase<T>::StagedRun PointCloudProcessorImplBase<T>::stagePoints(const T*,          \
                                                                                                   std::size_t);      \
    template bool PointCloudProcessorImplBase<T>::writeNewTempFile()

XV_INSTANTIATE_STAGING(BasicOctreeImportPoint);
XV_INSTANTIATE_STAGING(ExtendedOctreeImportPoint);
XV_INSTANTIATE_STAGING(StructuredOctreeImportPoint);
#undef XV_INSTANTIATE_STAGING

} // namespace Velmora::Oravex::ImportExport
