/*
 * Wraps a C stdio stream behind one failure flag that open clears and any failed operation sets.
 * Once it is set, write, read and seek refuse to run until the next open, and close reports it. In
 * Overwrite mode the old content stays in place while writes go over it, and close cuts the file
 * at the furthest byte written.
 */
#include "indexer/scanfile/IndexerBinaryFile.h"

#include <algorithm>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/foundation/XVString.h"

namespace Velmora::Oravex::ImportExport {

bool IndexerBinaryFile::open(const std::wstring& path, Mode mode)
{
    close();
    mFailed = false;
    mCutAtClose = false;
    mPosition = 0;
    mWrittenEnd = 0;
    const Foundation::XVString narrow(path);
    if (mode == Mode::Overwrite) {
        const int fd = ::open(narrow.getString().c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
        // Without O_TRUNC the old bytes survive the opening; close removes the leftover tail.
        if (fd >= 0) {
            // fdopen never truncates.
            mFile = ::fdopen(fd, "wb");
            // A failed fdopen does not take over the descriptor, so it must be closed by hand
            // here.
            if (mFile == nullptr)
                ::close(fd);
        }
        mCutAtClose = mFile != nullptr;
        if (mFile == nullptr)
            mFailed = true;
        return mFile != nullptr;
    }
    const char* flags = "rb";
    switch (mode) {
        case Mode::Read:
            flags = "rb";
            break;
        case Mode::Truncate:
            flags = "wb";
            break;
        case Mode::Append:
            flags = "ab";
            break;
        case Mode::Update:
            flags = "r+b";
            break;
        case Mode::Overwrite:
            break;
    }
    mFile = std::fopen(narrow.getString().c_str(), flags);
    if (mFile == nullptr)
        mFailed = true;
    return mFile != nullptr;
}

void IndexerBinaryFile::setUnbuffered()
{
    // setvbuf is valid only before any other operation on the stream, so call this straight after
    // open.
    if (mFile != nullptr && std::setvbuf(mFile, nullptr, _IONBF, 0) != 0)
        mFailed = true;
}

bool IndexerBinaryFile::write(const void* data, std::uint64_t bytes)
{
    if (mFile == nullptr || mFailed) {
        mFailed = true;
        return false;
    }
    if (bytes == 0)
        return true;
    if (std::fwrite(data, 1, static_cast<std::size_t>(bytes), mFile) != bytes)
        mFailed = true;
    mPosition += bytes;
    // Writing 100 bytes, seeking to 10 and writing 20 leaves mPosition at 30 but mWrittenEnd at
    // 100.
    mWrittenEnd = std::max(mWrittenEnd, mPosition);
    return !mFailed;
}

bool IndexerBinaryFile::read(void* data, std::uint64_t bytes)
{
    if (mFile == nullptr || mFailed) {
        mFailed = true;
        return false;
    }
    if (bytes == 0)
        return true;
    // A short read at end of file is a failure too.
    if (std::fread(data, 1, static_cast<std::size_t>(bytes), mFile) != bytes)
        mFailed = true;
    return !mFailed;
}

bool IndexerBinaryFile::seek(std::uint64_t offset)
{
    // The range check comes first because a larger offset would not fit the signed off_t.
    if (mFile == nullptr || mFailed || offset > static_cast<std::uint64_t>(INT64_MAX) ||
        fseeko(mFile, static_cast<off_t>(offset), SEEK_SET) != 0) {
        mFailed = true;
        return false;
    }
    mPosition = offset;
    return true;
}

bool IndexerBinaryFile::close()
{
    if (mFile == nullptr)
        return false;
    if (mCutAtClose && !mFailed) {
        // What an earlier, longer content left beyond the written end goes.
        struct stat info {};
        // Flushing first lets st_size count buffered bytes. With 300 written over 500, the file is
        // cut to 300.
        if (std::fflush(mFile) != 0 || ::fstat(::fileno(mFile), &info) != 0)
            mFailed = true;
        else if (static_cast<std::uint64_t>(info.st_size) > mWrittenEnd &&
                 ::ftruncate(::fileno(mFile), static_cast<off_t>(mWrittenEnd)) != 0)
            mFailed = true;
    }
    mCutAtClose = false;
    const bool closed = std::fclose(mFile) == 0;
    mFile = nullptr;
    return closed && !mFailed;
}

} // namespace Velmora::Oravex::ImportExport
