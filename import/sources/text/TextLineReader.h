#pragma once
// Reads a text file line by line through large byte blocks. A line ends at a line feed; a
// carriage return right before the line feed is dropped (text-mode reading). A line longer
// than kMaxLineLength is skipped and counted (no point line is that long, and memory stays
// bounded whatever the file holds). Like a stream's line reads, the read that meets the end of
// a file ending in a line feed gives one last empty line. Only regular files are opened, and
// without blocking. Used by one thread; owned by the text source's state.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace Velmora::Oravex::ImportExport::TextColumns {

class TextLineReader {
public:
    static constexpr std::size_t kBlockSize = std::size_t(4) << 20;
    static constexpr std::size_t kMinBlockSize = std::size_t(64) << 10;
    static constexpr std::size_t kMaxLineLength = std::size_t(1) << 20;

    TextLineReader() = default;
    TextLineReader(const TextLineReader&) = delete;
    TextLineReader& operator=(const TextLineReader&) = delete;
    ~TextLineReader();

    // Opens the file (a path in UTF-8) at its start; closes any file open before. False, with
    // the reason in openProblem, for a file that cannot be opened or is not a regular file.
    bool open(const std::string& path);
    const std::string& openProblem() const { return mOpenProblem; }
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
    // Lines skipped for being longer than kMaxLineLength.
    std::uint64_t overlongLines() const { return mOverlongLines; }

    // The next line, valid until the next call; false at the end of the file or on a read error.
    bool nextLine(const char*& begin, const char*& end);

private:
    bool fill();

    std::FILE* mFile = nullptr;
    std::vector<char> mBuffer;
    std::size_t mStart = 0;   // first unconsumed byte in mBuffer
    std::size_t mEnd = 0;     // one past the last valid byte in mBuffer
    std::size_t mScanned = 0; // bytes after mStart known to hold no line feed
    std::uint64_t mFileSize = 0;
    std::uint64_t mPosition = 0;
    std::uint64_t mOverlongLines = 0;
    std::string mOpenProblem;
    bool mDiscarding = false; // inside an overlong line: bytes are dropped up to its line feed
    bool mEof = false;
    bool mAtEnd = false;
    bool mError = false;
};

} // namespace Velmora::Oravex::ImportExport::TextColumns
