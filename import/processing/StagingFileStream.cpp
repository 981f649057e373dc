#include "import/processing/StagingFileStream.h"

#include <cerrno>
#include <fcntl.h>
#include <system_error>
#include <unistd.h>

#include "platform/filesystem/XVFileSystem.h"
#include "platform/foundation/XVString.h"

namespace Velmora::Oravex::ImportExport {

using Foundation::XVFileSystem;
using Foundation::XVString;

namespace {

// Writes n bytes at the offset; 0 or the error.
int writeAt(int fd, const unsigned char* data, std::size_t n, std::uint64_t offset)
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

} // namespace

StagingFileStream::StagingFileStream(std::wstring path, const void* records, std::size_t recordSize)
    : mPath(std::move(path)), mRecords(static_cast<const unsigned char*>(records)), mRecordSize(recordSize)
{
}

StagingFileStream::~StagingFileStream()
{
    {
        const std::lock_guard<std::mutex> lock(mMutex);
        mStop = true;
    }
    mChanged.notify_all();
    if (mThread.joinable())
        mThread.join();
}

bool StagingFileStream::start()
{
    try {
        mThread = std::thread([this] { run(); });
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

void StagingFileStream::publish(std::uint64_t count)
{
    {
        const std::lock_guard<std::mutex> lock(mMutex);
        mReady = count;
    }
    mChanged.notify_all();
}

void StagingFileStream::complete(std::uint64_t count)
{
    {
        const std::lock_guard<std::mutex> lock(mMutex);
        mReady = count;
        mComplete = true;
    }
    mChanged.notify_all();
}

bool StagingFileStream::wait(int& error)
{
    std::unique_lock<std::mutex> lock(mMutex);
    mChanged.wait(lock, [this] { return mFinished; });
    error = mError;
    return mError == 0;
}

void StagingFileStream::run()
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

} // namespace Velmora::Oravex::ImportExport
