#pragma once
// Reads a text scan file in blocks cut at line ends on a read thread, has each block parsed on
// the TBB workers (or by the consumer itself when no worker has taken it yet) and hands the
// parsed blocks back in file order. A fixed number of blocks is in flight, so memory stays
// bounded whatever the file holds. The line rules are those of TextLineReader: a line ends at a
// line feed, a carriage return right before it is dropped, a line longer than kMaxLineLength is
// skipped and counted, and the first skipLines lines (over-long ones not counted) are left out
// before parsing. Lifecycle: open -> start -> next/release until a block ends the file -> stop
// (or the destructor). One consumer thread; the parse function runs on any thread.

#include <array>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <tbb/task_group.h>

namespace Velmora::Oravex::ImportExport::TextColumns {

// Bytes of the file holding whole lines; the last block of the file may end without a line
// feed (its tail is the file's last line).
struct TextBlock {
    std::vector<char> bytes;
    std::size_t begin = 0;            // first byte to parse: the lines before it were skipped
    std::uint64_t start = 0;          // file offset of bytes[0]
    std::uint64_t overlongBefore = 0; // over-long lines left out before the block's first byte
    bool last = false;                // the file ends with this block
    bool readError = false;           // reading failed after the lines before this block

    bool endsFile() const { return last || readError; }
};

// One point of a data line, in the form the text source hands it on.
struct TextRecord {
    double x = 0.0, y = 0.0, z = 0.0;
    float intensity = 0.0f;
    std::uint32_t lineEnd = 0; // offset in the block just past the line (its line feed)
    std::array<unsigned char, 4> color{};
    std::uint16_t normalIndex = 0;
    std::uint8_t classification = 0;
};

// Lines left out between records: they count before records[beforeRecord].
struct SkipMark {
    std::uint32_t beforeRecord = 0;
    std::uint32_t overlongLines = 0;
    std::uint32_t nonFinitePoints = 0;
};

struct ParsedBlock {
    std::vector<TextRecord> records;
    std::vector<SkipMark> marks;
};

// Fills the parsed block from the block's bytes (records and marks come in empty).
using BlockParser = std::function<void(const TextBlock&, ParsedBlock&)>;

// Calls line(begin, end, lineEnd) for every line of the block from its first byte to parse:
// [begin, end) without the line feed and the carriage return before it, lineEnd the offset in
// the block just past the line feed; a line longer than maxLength calls overlong() instead. A
// block ending without a line feed ends with the file's last line, taken as it stands.
template <typename Line, typename Overlong>
void forEachLine(const TextBlock& block, std::size_t maxLength, Line&& line, Overlong&& overlong)
{
    const char* const data = block.bytes.data();
    const std::size_t size = block.bytes.size();
    std::size_t p = block.begin;
    while (p < size) {
        const char* const begin = data + p;
        const void* feed = std::memchr(begin, '\n', size - p);
        const char* end = data + size;
        if (feed != nullptr) {
            end = static_cast<const char*>(feed);
            p = static_cast<std::size_t>(end - data) + 1;
            if (end > begin && end[-1] == '\r')
                --end;
        } else {
            p = size;
        }
        if (static_cast<std::size_t>(end - begin) > maxLength)
            overlong();
        else
            line(begin, end, p);
    }
}

class TextBlockPipeline {
public:
    static constexpr std::size_t kBlockSize = std::size_t(1) << 20;

    struct Slot {
        TextBlock block;
        ParsedBlock parsed;
        std::exception_ptr failure;
        int state = 0;
    };

    // blockSize: bytes read per block (a line longer than a block makes its block longer).
    explicit TextBlockPipeline(std::size_t blockSize = kBlockSize);
    TextBlockPipeline(const TextBlockPipeline&) = delete;
    TextBlockPipeline& operator=(const TextBlockPipeline&) = delete;
    ~TextBlockPipeline();

    // Opens the file (a path in UTF-8) at its start, stopping any reading before. False, with
    // the reason in openProblem, for a file that cannot be opened or is not a regular file.
    bool open(const std::string& path);
    const std::string& openProblem() const { return mOpenProblem; }
    bool isOpen() const { return mFile != nullptr; }
    // Size of the file in bytes, measured at open.
    std::uint64_t fileSize() const { return mFileSize; }

    // Starts reading: the first skipLines lines are left out, every block goes through parser.
    void start(std::uint64_t skipLines, BlockParser parser);
    bool isStarted() const { return mStarted; }
    // The next block in file order, parsed, valid until release. The block that ends the file
    // comes last (and again, empty, on every later call). A failure of its parse or of reading
    // (out of memory) is thrown here.
    const Slot& next();
    void release();
    // Ends the reading and the parses (within one block's parse) and closes the file.
    void close();

private:
    void readLoop();
    bool readBlock(TextBlock& block);
    // Hands the blocks cut since the last call to the workers; called with mMutex held.
    void scheduleCut();
    void parseSlot(Slot& slot);
    Slot& slotOf(std::uint64_t sequence) { return *mSlots[static_cast<std::size_t>(sequence % mSlots.size())]; }

    std::size_t mBlockSize;
    std::FILE* mFile = nullptr;
    std::uint64_t mFileSize = 0;
    std::string mOpenProblem;
    bool mStarted = false;

    // Reading state, touched by the read thread only while it runs.
    std::vector<char> mCarry;      // an unfinished line
    std::uint64_t mCarryStart = 0; // file offset of mCarry[0]
    std::uint64_t mSkipLeft = 0;
    std::uint64_t mOverlongPending = 0;
    bool mDiscarding = false; // inside an over-long line: bytes are dropped up to its line feed

    BlockParser mParser;
    std::vector<std::unique_ptr<Slot>> mSlots;
    std::mutex mMutex;
    std::condition_variable mChanged;
    std::uint64_t mCutCount = 0;       // blocks the read thread has cut
    std::uint64_t mScheduledCount = 0; // blocks handed to the workers
    std::uint64_t mNextCount = 0;      // blocks given to the consumer
    std::exception_ptr mReadFailure;
    bool mReadEnded = false; // the block ending the file is cut
    Slot mEndSlot;           // what next gives after the block ending the file
    bool mStopping = false;
    std::thread mReader;
    std::unique_ptr<tbb::task_group> mWorkers;
};

} // namespace Velmora::Oravex::ImportExport::TextColumns
