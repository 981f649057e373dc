#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "indexer/scanfile/IndexerBinaryFile.h"
#include "tests/support/indexer/ScanFileTestHelpers.h"

namespace {

using namespace ScanFileTest;
using File = ie::IndexerBinaryFile;

std::vector<std::uint8_t> bytesOf(std::size_t size, int seed)
{
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 7 + seed);
    return bytes;
}

// Written over in place: a longer earlier content is cut to what was written, a shorter one or
// none grows to it, and a seek back followed by a shorter write keeps the furthest end.
TEST(IndexerBinaryFileOverwrite, LeavesExactlyTheWrittenBytes)
{
    struct Case {
        const char* name;
        std::size_t before; // 0: no file
        std::size_t written;
    };
    const Case cases[] = {{"missing file", 0, 1000},
                          {"longer file", 5000, 1000},
                          {"shorter file", 100, 1000},
                          {"same length", 1000, 1000}};
    for (const Case& c : cases) {
        TempDir folder;
        const std::wstring path = folder.file(L"leaf.temp07");
        if (c.before > 0)
            writeBytes(path, bytesOf(c.before, 1));
        const std::vector<std::uint8_t> fresh = bytesOf(c.written, 2);
        File file;
        ASSERT_TRUE(file.open(path, File::Mode::Overwrite)) << c.name;
        EXPECT_TRUE(file.write(fresh.data(), fresh.size())) << c.name;
        EXPECT_TRUE(file.close()) << c.name;
        EXPECT_EQ(readBytes(path), fresh) << c.name;
    }

    TempDir folder;
    const std::wstring path = folder.file(L"leaf.temp07");
    writeBytes(path, bytesOf(4000, 3));
    const std::vector<std::uint8_t> head = bytesOf(600, 4);
    const std::vector<std::uint8_t> patch = bytesOf(100, 5);
    File file;
    ASSERT_TRUE(file.open(path, File::Mode::Overwrite));
    EXPECT_TRUE(file.write(head.data(), head.size()));
    EXPECT_TRUE(file.seek(50));
    EXPECT_TRUE(file.write(patch.data(), patch.size()));
    EXPECT_TRUE(file.close());
    std::vector<std::uint8_t> expected = head;
    std::copy(patch.begin(), patch.end(), expected.begin() + 50);
    EXPECT_EQ(readBytes(path), expected);
}

// A path that cannot be opened for writing fails at open, and the failed object stays failed.
TEST(IndexerBinaryFileOverwrite, UnopenablePathFails)
{
    TempDir folder;
    File file;
    EXPECT_FALSE(file.open(folder.file(L"no-such-folder/leaf.temp07"), File::Mode::Overwrite));
    EXPECT_TRUE(file.hasFailed());
    const std::uint8_t byte = 1;
    EXPECT_FALSE(file.write(&byte, 1));
    EXPECT_FALSE(file.close());
}

} // namespace
