#pragma once
// A binary file of the indexer's own temporary and output files, opened by wide path (UTF-8 on
// disk) and closed by its destructor. Reads and writes report failure through their result
// and a sticky failure state, so a sequence of writes can be checked once at close.
// One thread uses one object.

#include <cstdint>
#include <cstdio>
#include <string>

namespace Velmora::Oravex::ImportExport {

class IndexerBinaryFile {
public:
    enum class Mode {
        Read,     // existing file, from its start
        Truncate, // created or emptied
        Append,   // created when missing, writes go to the end
        Update,   // existing file, read and write without truncation
        // Created when missing, else written over from its start and cut to the written length
        // at close. A file emptied on opening counts as replaced on ext4, which then writes it
        // out to disk when it is closed; a temporary file taken over from an earlier step (a
        // renamed node file) should stay in the page cache.
        Overwrite,
    };

    IndexerBinaryFile() = default;
    IndexerBinaryFile(const std::wstring& path, Mode mode) { open(path, mode); }
    ~IndexerBinaryFile() { close(); }
    IndexerBinaryFile(const IndexerBinaryFile&) = delete;
    IndexerBinaryFile& operator=(const IndexerBinaryFile&) = delete;

    bool open(const std::wstring& path, Mode mode);
    // Writes then go straight to the file, none waits in a buffer: the file's size on disk is
    // always what was written, for readers of its size while it stays open.
    void setUnbuffered();
    bool isOpen() const { return mFile != nullptr; }
    bool hasFailed() const { return mFailed; }

    // Exactly `bytes` bytes or failure; zero bytes always succeed on an open file.
    bool write(const void* data, std::uint64_t bytes);
    bool read(void* data, std::uint64_t bytes);
    bool seek(std::uint64_t offset);
    // Closes the file; false when the file was not open, any operation failed or the close
    // itself failed.
    bool close();

private:
    std::FILE* mFile = nullptr;
    bool mFailed = false;
    bool mCutAtClose = false;
    std::uint64_t mPosition = 0;
    std::uint64_t mWrittenEnd = 0;
};

} // namespace Velmora::Oravex::ImportExport
