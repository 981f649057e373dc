#include "import/sources/text/TextLineReader.h"

#include <algorithm>
#include <cstring>

#include "platform/filesystem/XVFileSystem.h"

#include "platform/filesystem/XVInputFile.h"

namespace Velmora::Oravex::ImportExport::TextColumns {

TextLineReader::~TextLineReader() { close(); }

bool TextLineReader::open(const std::string& path)
{
    close();
    mFile = Foundation::openRegularFileForReading(path, mOpenProblem);
    if (mFile == nullptr)
        return false;
    // The blocks are read straight into our own buffer.
    std::setvbuf(mFile, nullptr, _IONBF, 0);
    // Sizes the first block and the progress; unknown (0) for anything but a regular file.
    const std::int64_t size = Foundation::XVFileSystem::fileSize(Foundation::XVString(path));
    if (size > 0)
        mFileSize = static_cast<std::uint64_t>(size);
    return true;
}

void TextLineReader::close()
{
    if (mFile != nullptr)
        std::fclose(mFile);
    mFile = nullptr;
    mBuffer.clear();
    mBuffer.shrink_to_fit();
    mStart = mEnd = mScanned = 0;
    mFileSize = 0;
    mPosition = 0;
    mOverlongLines = 0;
    mDiscarding = false;
    mEof = mAtEnd = mError = false;
}

bool TextLineReader::fill()
{
    if (mEof || mFile == nullptr)
        return false;
    if (mBuffer.empty()) {
        // Small files get a small block; the block grows when a line needs more.
        const std::uint64_t wanted = mFileSize + 1;
        mBuffer.resize(static_cast<std::size_t>(wanted < kMinBlockSize ? kMinBlockSize
                                                : wanted > kBlockSize  ? kBlockSize
                                                                       : wanted));
    }
    if (mStart > 0) {
        std::memmove(mBuffer.data(), mBuffer.data() + mStart, mEnd - mStart);
        mEnd -= mStart;
        mStart = 0;
    }
    if (mEnd == mBuffer.size()) // a line longer than the block, up to the line limit
        mBuffer.resize(std::max(mBuffer.size() * 2, kMaxLineLength + 2));
    const std::size_t got = std::fread(mBuffer.data() + mEnd, 1, mBuffer.size() - mEnd, mFile);
    mEnd += got;
    if (got == 0) {
        mEof = true;
        if (std::ferror(mFile))
            mError = true;
        return false;
    }
    return true;
}

bool TextLineReader::nextLine(const char*& begin, const char*& end)
{
    if (mFile == nullptr || mAtEnd || mError)
        return false;
    for (;;) {
        const char* base = mBuffer.data();
        const void* found =
            mEnd > mStart + mScanned ? std::memchr(base + mStart + mScanned, '\n', mEnd - mStart - mScanned) : nullptr;
        if (found != nullptr) {
            const char* feed = static_cast<const char*>(found);
            begin = base + mStart;
            end = feed;
            if (end > begin && end[-1] == '\r')
                --end;
            const std::size_t consumed = static_cast<std::size_t>(feed - begin) + 1;
            mStart += consumed;
            mScanned = 0;
            mPosition += consumed;
            if (mDiscarding || static_cast<std::size_t>(end - begin) > kMaxLineLength) {
                mDiscarding = false;
                ++mOverlongLines;
                continue;
            }
            return true;
        }
        mScanned = mEnd - mStart;
        if (mDiscarding || mScanned > kMaxLineLength) {
            // Too long to be a line of points: drop what is held and read on to its end.
            mDiscarding = true;
            mPosition += mEnd - mStart;
            mStart = mEnd;
            mScanned = 0;
        }
        if (!fill()) {
            if (mError)
                return false;
            if (mDiscarding) {
                // The file ended inside the overlong line.
                mDiscarding = false;
                ++mOverlongLines;
                mAtEnd = true;
                begin = end = mBuffer.data() + mEnd;
                return true;
            }
            // End of the file: the rest is the last line (empty after a final line feed).
            begin = mBuffer.data() + mStart;
            end = mBuffer.data() + mEnd;
            mPosition += mEnd - mStart;
            mStart = mEnd;
            mScanned = 0;
            mAtEnd = true;
            return true;
        }
    }
}

} // namespace Velmora::Oravex::ImportExport::TextColumns
