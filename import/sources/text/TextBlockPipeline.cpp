/*
 * Cuts a file into blocks of whole lines on one reader thread, parses them on TBB workers and
 * hands them to a single consumer in file order. The blocks live in a fixed number of reused
 * slots, whose states, guarded by mMutex, say which thread may touch them; mChanged wakes the
 * waiting side. The order of calls is open(), start(), then next() and release() in turn; close()
 * stops the threads and resets the object for another open(). Exceptions from the reader or the
 * parser are stored and rethrown by next().
 */
#include "import/sources/text/TextBlockPipeline.h"

#include <algorithm>
#include <cstring>

#include <tbb/info.h>

#include "import/sources/text/TextLineReader.h"
#include "platform/filesystem/XVFileSystem.h"
#include "platform/filesystem/XVInputFile.h"

namespace Velmora::Oravex::ImportExport::TextColumns {

namespace {

// A slot goes through these states in order and back to SlotFree. While it is filling, parsing or
// consuming, its contents belong to the one thread that set that state, which is why reading and
// parsing can run without the lock.
enum SlotState : int { SlotFree = 0, SlotFilling, SlotCut, SlotParsing, SlotParsed, SlotConsuming };

constexpr std::size_t kMaxLine = TextLineReader::kMaxLineLength;

// Enough blocks in flight to keep every worker busy while the consumer works through one.
std::size_t slotCount()
{
    // One worker gives 4 slots, 8 give 18, and from 16 workers on the count stays at 34, which
    // bounds the memory held by blocks.
    const int workers = std::max(1, tbb::info::default_concurrency());
    return std::clamp<std::size_t>(2 * static_cast<std::size_t>(workers) + 2, 4, 34);
}

} // namespace

// A block size of 0 becomes 1, because a read of no bytes would look like the end of the file.
// mEndSlot is the block next() returns once nothing is left.
TextBlockPipeline::TextBlockPipeline(std::size_t blockSize) : mBlockSize(std::max<std::size_t>(blockSize, 1))
{
    mEndSlot.block.last = true;
    mEndSlot.state = SlotConsuming;
}

TextBlockPipeline::~TextBlockPipeline() { close(); }

bool TextBlockPipeline::open(const std::string& path)
{
    close();
    mFile = Foundation::openRegularFileForReading(path, mOpenProblem);
    if (mFile == nullptr)
        return false;
    // The blocks are read straight into their own buffers.
    std::setvbuf(mFile, nullptr, _IONBF, 0);
    const std::int64_t size = Foundation::XVFileSystem::fileSize(Foundation::XVString(path));
    mFileSize = size > 0 ? static_cast<std::uint64_t>(size) : 0;
    return true;
}

// The reader is joined before the file is closed and the workers are waited for before the slots
// are cleared, since each still uses them. mStopping is lowered last, so that a later start() can
// read again. The waits in next() do not check mStopping, so this must be called from the
// consumer's thread.
void TextBlockPipeline::close()
{
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mStopping = true;
    }
    mChanged.notify_all();
    if (mReader.joinable())
        mReader.join();
    if (mWorkers) {
        mWorkers->wait();
        mWorkers.reset();
    }
    if (mFile != nullptr)
        std::fclose(mFile);
    mFile = nullptr;
    mFileSize = 0;
    mStarted = false;
    mSlots.clear();
    mParser = nullptr;
    std::vector<char>().swap(mCarry);
    mCarryStart = 0;
    mSkipLeft = 0;
    mOverlongPending = 0;
    mDiscarding = false;
    mCutCount = mScheduledCount = mNextCount = 0;
    mReadFailure = nullptr;
    mReadEnded = false;
    mStopping = false;
}

void TextBlockPipeline::start(std::uint64_t skipLines, BlockParser parser)
{
    if (mFile == nullptr || mStarted)
        return;
    mParser = std::move(parser);
    mSkipLeft = skipLines;
    const std::size_t count = slotCount();
    mSlots.clear();
    for (std::size_t i = 0; i < count; ++i)
        mSlots.push_back(std::make_unique<Slot>());
    mWorkers = std::make_unique<tbb::task_group>();
    mStarted = true;
    mReader = std::thread([this] { readLoop(); });
}

void TextBlockPipeline::readLoop()
{
    try {
        for (std::uint64_t sequence = 0;; ++sequence) {
            Slot* slot = nullptr;
            {
                std::unique_lock<std::mutex> lock(mMutex);
                // Holds reading back when the consumer falls behind: the reader goes on only once
                // this slot has been released.
                mChanged.wait(lock, [&] { return mStopping || slotOf(sequence).state == SlotFree; });
                if (mStopping)
                    return;
                slot = &slotOf(sequence);
                slot->state = SlotFilling;
            }
            const bool ends = readBlock(slot->block);
            {
                std::lock_guard<std::mutex> lock(mMutex);
                slot->state = SlotCut;
                ++mCutCount;
                // Set under the same lock as the count, so next() cannot see the end without also
                // seeing the final block.
                mReadEnded = ends;
            }
            mChanged.notify_all();
            if (ends)
                return;
        }
    } catch (...) {
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mReadFailure = std::current_exception();
        }
        mChanged.notify_all();
    }
}

// Starts with the line left unfinished by the previous block and reads until a line feed allows a
// cut or the file ends. block.start is kept at the file offset of the first byte in the buffer, so
// it moves with every dropped byte. Returns true when no further block follows.
bool TextBlockPipeline::readBlock(TextBlock& block)
{
    block.bytes.assign(mCarry.begin(), mCarry.end());
    block.start = mCarryStart;
    block.begin = 0;
    block.overlongBefore = 0;
    block.last = false;
    block.readError = false;
    mCarry.clear();
    for (;;) {
        std::size_t have = block.bytes.size();
        block.bytes.resize(have + mBlockSize);
        const std::size_t got = std::fread(block.bytes.data() + have, 1, mBlockSize, mFile);
        block.bytes.resize(have + got);
        if (got == 0) {
            if (std::ferror(mFile) != 0) {
                // The unfinished line goes with the failure; the lines before it were handed on.
                block.readError = true;
                block.bytes.clear();
            } else if (mDiscarding) {
                // The file ended inside an over-long line.
                mDiscarding = false;
                ++mOverlongPending;
            }
            block.last = !block.readError;
            break;
        }
        char* const data = block.bytes.data();
        if (mDiscarding) {
            const void* feed = std::memchr(data + have, '\n', got);
            if (feed == nullptr) {
                block.start += block.bytes.size();
                block.bytes.clear();
                continue;
            }
            const std::size_t dropped = static_cast<std::size_t>(static_cast<const char*>(feed) - data) + 1;
            mDiscarding = false;
            ++mOverlongPending;
            block.bytes.erase(block.bytes.begin(), block.bytes.begin() + static_cast<std::ptrdiff_t>(dropped));
            block.start += dropped;
            have = 0;
        }
        // Bytes before `have` hold no line feed: they are the unfinished line carried over.
        const char* const base = block.bytes.data();
        const std::size_t size = block.bytes.size();
        const void* feed = size > have ? memrchr(base + have, '\n', size - have) : nullptr;
        if (feed != nullptr) {
            // With "1 2\n3 4\n5" the last feed is at 7, so cut is 8: the block keeps two lines and
            // "5" opens the next block.
            const std::size_t cut = static_cast<std::size_t>(static_cast<const char*>(feed) - base) + 1;
            mCarry.assign(block.bytes.begin() + static_cast<std::ptrdiff_t>(cut), block.bytes.end());
            mCarryStart = block.start + cut;
            block.bytes.resize(cut);
            break;
        }
        // One unfinished line; a carriage return may still end it, so one byte more is allowed.
        if (size > kMaxLine + 1) {
            mDiscarding = true;
            block.start += size;
            block.bytes.clear();
        }
    }

    // The first lines of the file are left out before any parse; over-long ones do not count.
    const char* const data = block.bytes.data();
    const std::size_t size = block.bytes.size();
    std::uint64_t overlong = 0;
    std::size_t p = 0;
    while (mSkipLeft > 0 && p < size) {
        const void* feed = std::memchr(data + p, '\n', size - p);
        std::size_t length = 0;
        if (feed == nullptr) {
            // The file's last line, without a line feed.
            length = size - p;
            p = size;
        } else {
            const std::size_t at = static_cast<std::size_t>(static_cast<const char*>(feed) - data);
            length = at - p;
            if (length > 0 && data[at - 1] == '\r')
                --length;
            p = at + 1;
        }
        // With two lines to skip and a first line of normal length, a second over-long and a third
        // normal, mSkipLeft goes 2, 1, 1, 0 and overlong ends at 1; parsing begins at the fourth
        // line.
        if (length > kMaxLine)
            ++overlong;
        else
            --mSkipLeft;
    }
    block.begin = p;
    block.overlongBefore = mOverlongPending + overlong;
    mOverlongPending = 0;
    return block.endsFile();
}

void TextBlockPipeline::parseSlot(Slot& slot)
{
    // Runs without the lock, on workers and on the consumer at once, so mParser must bear parallel
    // calls. An exception is kept with its block and surfaces when that block's turn comes.
    slot.parsed.records.clear();
    slot.parsed.marks.clear();
    slot.failure = nullptr;
    try {
        mParser(slot.block, slot.parsed);
    } catch (...) {
        slot.failure = std::current_exception();
    }
}

// Called with mMutex held. A task may start after the consumer has parsed and released its slot;
// if the slot has been cut again by then, the task parses the newer block, and that block's own
// task finds nothing to do.
void TextBlockPipeline::scheduleCut()
{
    while (mScheduledCount < mCutCount) {
        Slot* const slot = &slotOf(mScheduledCount++);
        mWorkers->run([this, slot] {
            {
                std::lock_guard<std::mutex> lock(mMutex);
                // Taken by the consumer already, or the reading is being stopped.
                if (mStopping || slot->state != SlotCut)
                    return;
                slot->state = SlotParsing;
            }
            parseSlot(*slot);
            {
                std::lock_guard<std::mutex> lock(mMutex);
                slot->state = SlotParsed;
            }
            mChanged.notify_all();
        });
    }
}

const TextBlockPipeline::Slot& TextBlockPipeline::next()
{
    std::unique_lock<std::mutex> lock(mMutex);
    for (;;) {
        scheduleCut();
        // Checked before the failure and the end, so blocks cut earlier are still delivered first.
        if (mCutCount > mNextCount)
            break;
        if (mReadFailure)
            std::rethrow_exception(mReadFailure);
        if (mReadEnded || !mStarted)
            return mEndSlot;
        mChanged.wait(lock);
    }
    Slot& slot = slotOf(mNextCount);
    if (slot.state == SlotCut) {
        // No worker has taken it yet: parse it here rather than wait.
        slot.state = SlotParsing;
        lock.unlock();
        parseSlot(slot);
        lock.lock();
        slot.state = SlotParsed;
    }
    mChanged.wait(lock, [&] { return slot.state == SlotParsed; });
    slot.state = SlotConsuming;
    ++mNextCount;
    if (slot.failure)
        std::rethrow_exception(slot.failure);
    return slot;
}

// Frees only the slot handed out last, so it must follow each next() before another one; a slot
// passed over would stay taken and finally stall the reader. After it, the reference from next()
// must not be used, as the reader may refill the slot.
void TextBlockPipeline::release()
{
    {
        std::lock_guard<std::mutex> lock(mMutex);
        if (mNextCount == 0 || mSlots.empty())
            return;
        Slot& slot = slotOf(mNextCount - 1);
        if (slot.state != SlotConsuming)
            return;
        slot.state = SlotFree;
    }
    mChanged.notify_all();
}

} // namespace Velmora::Oravex::ImportExport::TextColumns
