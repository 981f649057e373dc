/*
 * A background thread writes the staged records after an eight-byte slot at the front, while the
 * caller only moves totals forward under one mutex and wakes it. publish and complete set mReady,
 * run writes the records between its own position and mReady, and the count fills the slot last.
 * Helper threads, when there are any, work ahead of mReady and share the piece counter and the
 * written position with run. One condition variable serves all of them, so each waiter tests its
 * own predicate. The record buffer is not copied: it must stay alive, and unchanged below mReady,
 * until run has ended.
 */
#include "import/processing/StagingFileStream.h"

#include <algorithm>
#include <cerrno>
#include <memory>
#include <new>
#include <fcntl.h>
#include <system_error>
#include <unistd.h>

#include "import/processing/SpreadFileWrite.h"
#include "platform/filesystem/XVFileSystem.h"
#include "platform/foundation/XVString.h"

namespace Velmora::Oravex::ImportExport {

using Foundation::XVFileSystem;
using Foundation::XVString;

namespace {

// A file of fewer bytes takes its pages as it is written.
constexpr std::uint64_t kAheadMinimum = std::uint64_t{16} << 20;
// Helpers take the pages in pieces of this size, in file order, at most this far past the
// records handed on.
constexpr std::uint64_t kPieceBytes = std::uint64_t{4} << 20;
// With 4 MiB pieces, and before any record is published, the limit is 32 MiB plus the 8 count
// bytes, so pieces 0 to 8 may be taken.
constexpr std::uint64_t kAheadBytes = std::uint64_t{32} << 20;
constexpr unsigned kHelpers = 2;
// Reads of the holes go through a buffer of this size.
constexpr std::size_t kScratchBytes = std::size_t{256} << 10;

} // namespace

StagingFileStream::StagingFileStream(std::wstring path, const void* records, std::size_t recordSize,
                                     std::uint64_t capacity)
    : mPath(std::move(path)),
      mRecords(static_cast<const unsigned char*>(records)),
      mRecordSize(recordSize),
      mCapacity(capacity)
{
}

// The join is needed because run uses this object's members. After complete it waits until the
// file is finished, however long that takes.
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

// count is the running total, not an increment. Taking the mutex also makes the record bytes
// stored before the call visible to the writer thread.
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
        // Total and flag change under one lock, so run cannot see the file as complete with an
        // older total.
        const std::lock_guard<std::mutex> lock(mMutex);
        mReady = count;
        mComplete = true;
    }
    mChanged.notify_all();
}

// Needs a start that returned true and a call of complete; without them nothing sets mFinished and
// the wait does not end.
bool StagingFileStream::wait(int& error)
{
    std::unique_lock<std::mutex> lock(mMutex);
    mChanged.wait(lock, [this] { return mFinished; });
    error = mError;
    return mError == 0;
}

void StagingFileStream::takePagesAhead(int fd)
{
    const std::unique_ptr<unsigned char[]> scratch(new (std::nothrow) unsigned char[kScratchBytes]);
    // Without a buffer the helper just ends, and the writer takes the pages itself.
    if (!scratch)
        return;
    constexpr std::uint64_t kCountBytes = sizeof(std::uint64_t);
    for (;;) {
        std::uint64_t begin = 0;
        std::uint64_t end = 0;
        {
            std::unique_lock<std::mutex> lock(mMutex);
            const auto limit = [&] { return std::min(mSizedEnd, kCountBytes + mReady * mRecordSize + kAheadBytes); };
            mChanged.wait(lock, [&] { return mHelpersStop || mNextPiece * kPieceBytes < limit(); });
            if (mHelpersStop)
                return;
            // What the writer has already filled needs no read, so the piece starts no earlier
            // than that.
            begin = std::max(mNextPiece * kPieceBytes, mWrittenBytes);
            end = std::min(mSizedEnd, (mNextPiece + 1) * kPieceBytes);
            // The piece is claimed under the lock, so two helpers never take the same one; the
            // slow read then runs outside it.
            ++mNextPiece;
        }
        SpreadFileWrite::takePages(fd, begin, end, scratch.get(), kScratchBytes);
    }
}

void StagingFileStream::run()
{
    const std::string native = XVString(mPath).getString();
    // Open for reading too: the helpers read the sized file's holes.
    const int fd = ::open(native.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    int error = fd < 0 ? errno : 0;
    constexpr std::uint64_t kCountBytes = sizeof(std::uint64_t);
    std::vector<std::thread> helpers;
    const std::uint64_t sized = kCountBytes + mCapacity * mRecordSize;
    // If the file cannot be sized, error stays 0 and the file simply grows as it is written.
    if (fd >= 0 && mCapacity > 0 && sized >= kAheadMinimum && ::ftruncate(fd, static_cast<off_t>(sized)) == 0) {
        {
            const std::lock_guard<std::mutex> lock(mMutex);
            mSizedEnd = sized;
        }
        for (unsigned i = 0; i < kHelpers; ++i) {
            try {
                helpers.emplace_back([this, fd] { takePagesAhead(fd); });
            } catch (const std::system_error&) {
                break; // fewer helpers; the writer takes the pages that are left
            }
        }
    }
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
        // The range is fixed, so it is written without the lock. With 32-byte records, 100 written
        // and 250 ready, this puts 4800 bytes at offset 3208.
        if (error == 0 && target > written)
            error = SpreadFileWrite::writeAt(fd, mRecords + written * mRecordSize, (target - written) * mRecordSize,
                                             kCountBytes + written * mRecordSize);
        // Moves on even after an error; otherwise mReady > written would stay true and the loop
        // would spin.
        written = target;
        if (!helpers.empty()) {
            const std::lock_guard<std::mutex> lock(mMutex);
            mWrittenBytes = kCountBytes + written * mRecordSize;
        }
        if (complete) {
            // The count is stored little-endian, as by writeTempPointFile.
            if (error == 0)
                error = SpreadFileWrite::writeAt(fd, reinterpret_cast<const unsigned char*>(&target), kCountBytes, 0);
            break;
        }
    }
    // The helpers read through fd, so they are joined before it is cut or closed.
    if (!helpers.empty()) {
        {
            const std::lock_guard<std::mutex> lock(mMutex);
            mHelpersStop = true;
        }
        mChanged.notify_all();
        for (std::thread& helper : helpers)
            helper.join();
        // The sized part past the records goes again.
        const std::uint64_t end = kCountBytes + written * mRecordSize;
        if (error == 0 && !stopped && end < sized && ::ftruncate(fd, static_cast<off_t>(end)) != 0)
            error = errno;
    }
    if (fd >= 0 && ::close(fd) != 0 && error == 0)
        error = errno;
    // A path that could not be opened is left alone.
    if (fd >= 0 && (error != 0 || stopped))
        XVFileSystem::removeRegularFile(XVString(mPath));
    {
        const std::lock_guard<std::mutex> lock(mMutex);
        mError = stopped && error == 0 ? ECANCELED : error;
        // Set after the close and the removal, so a waiter finds the file in its final state.
        mFinished = true;
    }
    mChanged.notify_all();
}

} // namespace Velmora::Oravex::ImportExport
