// A temporary point file written while its records are still being staged: a thread of its own
// writes the records handed on so far, then, once the file is complete, the rest and the count
// in front. The bytes are those TempPointFiles::writeTempPointFile writes. A file that failed,
// or whose stream was stopped before it was complete, is removed. When the buffer can hold
// enough records, the file is sized for all of them at the start and two helper threads take
// its page-cache pages a little ahead of the records handed on, by reading the unwritten holes
// (see SpreadFileWrite); the complete file is cut to its records. Lifecycle: construct -> start
// -> publish ... -> complete -> wait; destroying a stream that is not complete stops it.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace Velmora::Oravex::ImportExport {

class StagingFileStream {
public:
    // records holds room for capacity records (0 when unknown: no pages are taken ahead).
    StagingFileStream(std::wstring path, const void* records, std::size_t recordSize, std::uint64_t capacity = 0);
    StagingFileStream(const StagingFileStream&) = delete;
    StagingFileStream& operator=(const StagingFileStream&) = delete;
    ~StagingFileStream();

    // False when no thread can be had: nothing was started.
    bool start();
    // Records [0, count) are staged and may be written.
    void publish(std::uint64_t count);
    // The file holds exactly `count` records.
    void complete(std::uint64_t count);
    // Waits for the complete file; false (the file removed, the error in `error`) when it could
    // not be written.
    bool wait(int& error);
    const std::wstring& path() const { return mPath; }

private:
    void run();
    // A helper: takes the pages of the sized file's pieces, up to a little past the records
    // handed on, until the writer stops it.
    void takePagesAhead(int fd);

    const std::wstring mPath;
    const unsigned char* const mRecords;
    const std::size_t mRecordSize;
    const std::uint64_t mCapacity;
    std::thread mThread;
    std::mutex mMutex;
    std::condition_variable mChanged;
    std::uint64_t mReady = 0;
    bool mComplete = false;
    bool mStop = false;
    bool mFinished = false;
    int mError = 0;
    // The helpers' state, under mMutex: the sized file's end, the next piece, the bytes the
    // writer has written, the helpers' stop.
    std::uint64_t mSizedEnd = 0;
    std::uint64_t mNextPiece = 0;
    std::uint64_t mWrittenBytes = 0;
    bool mHelpersStop = false;
};

} // namespace Velmora::Oravex::ImportExport
