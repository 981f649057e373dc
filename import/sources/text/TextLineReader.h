#pragma once
// Reads a text file line by line through large byte blocks. A line ends at a line feed; a
// carriage return right before the line feed is dropped (text-mode reading). A line is given
// whole whatever its length: the block grows to hold it. Like a stream's line reads, the read
// that meets the end of a file ending in a line feed gives one last empty line. Used by one
// thread; owned by the text source's state.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace Velmora::Oravex::ImportExport::TextColumns {

class TextLineReader {
public:
    static constexpr std::size_t kBlockSize = std::size_t(4) << 20;
    static constexpr std::size_t kMinBlockSize = std::size_t(64) << 10;

    TextLineReader() = default;
    TextLineReader(const TextLineReader&) = delete;
    TextLineReader& operator=(const TextLineReader&) = delete;
    ~TextLineReader();

    // Opens the file (a path in UTF-8) at its start; closes any file open before.
    bool open(const std::string& path);
    void close();
    bool isOpen() const { return mFile != nullptr; }
    // True once the last line was given.
    bool atEnd() const { return mAtEnd; }
    // True when reading the file failed; the lines given before stay valid.
    bool hasError() const { return mError; }
    // Size of the file in bytes, measured at open.
    std::uint64_t fileSize() const { return mFileSize; }
    // Bytes of the file consumed by the lines given so far.
    std::uint64_t position() const { return mPosition; }

    // The next line, valid until the next call; false at the end of the file or on a read error.
    bool nextLine(const char*& begin, const char*& end);

private:
    bool fill();

    std::FILE* mFile = nullptr;
    std::vector<char> mBuffer;
    std::size_t mStart = 0; // first unconsumed byte in mBuffer
    std::size_t mEnd = 0;   // one past the last valid byte in mBuffer
    std::size_t mScanned = 0; // bytes after mStart known to hold no line feed
    std::uint64_t mFileSize = 0;
    std::uint64_t mPosition = 0;
    bool mEof = false;
    bool mAtEnd = false;
    bool mError = false;
};

} // namespace Velmora::Oravex::ImportExport::TextColumns
