// The block reading of text files: whatever the block size, the lines handed on, where each
// ends in the file, the over-long lines counted before each and the lines skipped at the start
// are those of the line-by-line reader.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "import/sources/text/TextBlockPipeline.h"
#include "import/sources/text/TextLineReader.h"
#include "TempFolder.h"

namespace {

namespace fs = std::filesystem;
using namespace Velmora::Oravex::ImportExport::TextColumns;

// The line reader's own limit, handed to forEachLine as well, so both readings drop the same lines
// as over-long.
constexpr std::size_t Limit = TextLineReader::kMaxLineLength;

// The defaulted equality takes in all three members, so comparing two lists checks text, end
// offset and over-long count of each line at once.
struct Line {
    std::string text;
    std::uint64_t endsAt = 0;         // file offset just past the line
    std::uint64_t overlongBefore = 0; // over-long lines met before it
    bool operator==(const Line&) const = default;
};

// The total of over-long lines is kept apart from the lines because those after the last line show
// up in no overlongBefore.
struct Reading {
    std::vector<Line> lines;
    std::uint64_t overlong = 0;
    std::uint64_t consumed = 0;
};

// The line-by-line reader, skipping like the text source: over-long lines are not lines. The
// empty line it gives after a final line feed (or an over-long last line) holds nothing.
Reading readByLines(const fs::path& file, std::uint64_t skip)
{
    Reading r;
    TextLineReader reader;
    EXPECT_TRUE(reader.open(file.string()));
    std::uint64_t count = 0;
    const char* begin = nullptr;
    const char* end = nullptr;
    while (reader.nextLine(begin, end)) {
        // Lines are counted from 1, so a skip of 3 drops counts 1 to 3 and keeps the fourth.
        // Over-long lines passed while skipping still show in the reader's running total.
        if (++count <= skip)
            continue;
        // Both tests are needed: an empty line earlier in the file is a real line, and so is a
        // last line with text but no line feed.
        if (reader.atEnd() && begin == end)
            break;
        r.lines.push_back({std::string(begin, end), reader.position(), reader.overlongLines()});
    }
    r.overlong = reader.overlongLines();
    r.consumed = reader.position();
    return r;
}

// Packs each line into a record in the parse callback, then unpacks the records in file order,
// rebuilding absolute offsets and running over-long counts from what each block holds.
Reading readByBlocks(const fs::path& file, std::uint64_t skip, std::size_t blockSize)
{
    Reading r;
    TextBlockPipeline pipeline(blockSize);
    EXPECT_TRUE(pipeline.open(file.string()));
    // Each line becomes a record whose bytes are kept aside per block, by the block's start.
    struct Kept {
        std::vector<std::string> texts;
    };
    // The callback captures nothing and writes only to the block's own result, so calls for
    // different blocks share no state.
    pipeline.start(skip, [](const TextBlock& block, ParsedBlock& parsed) {
        forEachLine(
            block, Limit,
            [&](const char* begin, const char* end, std::size_t lineEnd) {
                TextRecord& record = parsed.records.emplace_back();
                record.lineEnd = static_cast<std::uint32_t>(lineEnd);
                // The coordinates carry the line's offset in the block and its length. A double
                // holds such whole numbers exactly, so the casts back lose nothing.
                record.x = static_cast<double>(begin - block.bytes.data());
                record.y = static_cast<double>(end - begin);
            },
            [&] {
                // A mark stands before the record added next, and over-long lines in a row share
                // it. With "x", two over-long lines and "y" in one block, a single mark gets
                // beforeRecord 1 and overlongLines 2.
                const auto before = static_cast<std::uint32_t>(parsed.records.size());
                if (parsed.marks.empty() || parsed.marks.back().beforeRecord != before)
                    parsed.marks.push_back({before, 0, 0});
                ++parsed.marks.back().overlongLines;
            });
    });
    // The bound ends the loop even if no block ever reports the end of the file.
    for (int guard = 0; guard < 100'000'000; ++guard) {
        const TextBlockPipeline::Slot& slot = pipeline.next();
        const TextBlock& block = slot.block;
        // Added ahead of the block's records, so that its first line already counts them.
        r.overlong += block.overlongBefore;
        std::size_t mark = 0;
        for (std::size_t i = 0; i < slot.parsed.records.size(); ++i) {
            // Marks were appended in rising beforeRecord, so one pass along the records is enough.
            // A mark with beforeRecord 1 leaves record 0's count alone and raises that of record
            // 1.
            for (; mark < slot.parsed.marks.size() && slot.parsed.marks[mark].beforeRecord <= i; ++mark)
                r.overlong += slot.parsed.marks[mark].overlongLines;
            const TextRecord& record = slot.parsed.records[i];
            const auto at = static_cast<std::size_t>(record.x);
            const auto length = static_cast<std::size_t>(record.y);
            r.lines.push_back({std::string(block.bytes.data() + at, length), block.start + record.lineEnd, r.overlong});
        }
        // Marks behind the last record have beforeRecord equal to the record count, which the loop
        // above never reaches.
        for (; mark < slot.parsed.marks.size(); ++mark)
            r.overlong += slot.parsed.marks[mark].overlongLines;
        r.consumed = block.start + block.bytes.size();
        // Taken before release(), since the slot is not to be read once it is handed back.
        const bool ends = block.endsFile();
        EXPECT_FALSE(block.readError);
        pipeline.release();
        if (ends)
            break;
    }
    // Past the end, every call gives an empty block that ends the file.
    const TextBlockPipeline::Slot& again = pipeline.next();
    EXPECT_TRUE(again.block.endsFile());
    EXPECT_TRUE(again.parsed.records.empty());
    pipeline.release();
    pipeline.close();
    return r;
}

std::string padded(std::size_t length, const std::string& start = "1 2 3")
{
    std::string line = start;
    line.resize(length, ' ');
    return line;
}

TEST(TextBlockPipeline, GivesTheLinesOfTheLineReaderAtEveryBlockSize)
{
    xvtest::TempFolder dir;
    // The large flag picks the shorter list of block sizes, which leaves out the smallest ones for
    // files of several limits' length.
    const struct {
        const char* what;
        std::string content;
        bool large;
    } cases[] = {
        {"empty file", "", false},
        {"lines with a final line feed", "1 2 3\n4 5 6\n", false},
        {"no final line feed", "1 2 3\n4 5 6", false},
        {"carriage returns before line feeds", "a\r\nb\r\n\r\nc", false},
        {"carriage return without line feed, and at the end", "a\rb\n\rc\r", false},
        {"blank lines only", "\n\n\n", false},
        {"many short lines",
         [] {
             std::string s;
             for (int i = 0; i < 3000; ++i)
                 s += std::to_string(i) + (i % 7 == 0 ? "\r\n" : "\n");
             return s;
         }(),
         false},
        {"at the limit with CR, one over, then more", padded(Limit) + "\r\n4 5 6\n" + padded(Limit + 1) + "\n7\n",
         true},
        {"over-long lines in a row and at the end",
         "x\n" + padded(3 * Limit) + "\n" + padded(Limit + 7) + "\ny\n" + padded(2 * Limit), true},
        {"one over the limit ending in CR at the end", "1\n" + padded(Limit) + "\r", true},
        {"no line feed at all", std::string(3 * Limit, '7'), true},
    };
    for (const auto& c : cases) {
        const fs::path file = dir.write("lines.txt", c.content);
        // A skip of 3 passes the end of the two-line files: no lines remain, yet the whole file
        // must still count as consumed.
        for (const std::uint64_t skip : {0, 1, 3}) {
            const Reading want = readByLines(file, skip);
            const std::vector<std::size_t> sizes =
                c.large ? std::vector<std::size_t>{7, 65536, TextBlockPipeline::kBlockSize}
                        : std::vector<std::size_t>{1, 2, 5, 17, 4096, TextBlockPipeline::kBlockSize};
            for (const std::size_t size : sizes) {
                SCOPED_TRACE(std::string(c.what) + ", skip " + std::to_string(skip) + ", blocks of " +
                             std::to_string(size));
                const Reading got = readByBlocks(file, skip, size);
                EXPECT_EQ(got.lines.size(), want.lines.size());
                // Compared as a plain truth value, so a failure doesn't print the lines; the trace
                // names the case instead.
                EXPECT_TRUE(got.lines == want.lines);
                EXPECT_EQ(got.overlong, want.overlong);
                EXPECT_EQ(got.consumed, want.consumed);
                // Checks against the real file length, which would catch both readers stopping
                // short at the same place.
                EXPECT_EQ(got.consumed, c.content.size());
            }
        }
    }
}

TEST(TextBlockPipeline, CloseInTheMiddleStopsAndReopenStartsOver)
{
    xvtest::TempFolder dir;
    std::string content;
    for (int i = 0; i < 200'000; ++i)
        content += std::to_string(i) + "\n";
    const fs::path file = dir.write("many.txt", content);
    // The content is 1,288,890 bytes, about 315 blocks of this size, so each close below comes
    // long before the end.
    TextBlockPipeline pipeline(4096);
    for (int pass = 0; pass < 3; ++pass) {
        SCOPED_TRACE("pass " + std::to_string(pass));
        ASSERT_TRUE(pipeline.open(file.string()));
        pipeline.start(0, [](const TextBlock& block, ParsedBlock& parsed) {
            forEachLine(
                block, Limit,
                [&](const char*, const char*, std::size_t lineEnd) {
                    parsed.records.emplace_back().lineEnd = static_cast<std::uint32_t>(lineEnd);
                },
                [] {});
        });
        const TextBlockPipeline::Slot& first = pipeline.next();
        EXPECT_EQ(first.block.start, 0u);
        ASSERT_FALSE(first.parsed.records.empty());
        EXPECT_EQ(first.parsed.records.front().lineEnd, 2u); // "0\n"
        pipeline.release();
        // The passes close after 1, 6 and 11 blocks, and the same pipeline object is then opened
        // again.
        for (int i = 0; i < pass * 5; ++i) {
            pipeline.next();
            pipeline.release();
        }
        pipeline.close();
        EXPECT_FALSE(pipeline.isOpen());
    }
}

TEST(TextBlockPipeline, AParseFailureReachesTheConsumer)
{
    xvtest::TempFolder dir;
    const fs::path file = dir.write("a.txt", "1\n2\n3\n");
    // Two bytes per block put each line in its own block, starting at 0, 2 and 4; only the second
    // one throws.
    TextBlockPipeline pipeline(2);
    ASSERT_TRUE(pipeline.open(file.string()));
    pipeline.start(0, [](const TextBlock& block, ParsedBlock&) {
        if (block.start == 2)
            throw std::runtime_error("no memory");
    });
    pipeline.next();
    pipeline.release();
    // The exception surfaces at the failed block's turn, after the first block was delivered
    // normally. No slot was returned, so close() follows without a release().
    EXPECT_THROW(pipeline.next(), std::runtime_error);
    pipeline.close();
}

} // namespace
