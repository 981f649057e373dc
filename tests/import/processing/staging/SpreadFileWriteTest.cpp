// A run written through SpreadFileWrite gives the file that writing its parts in order gives,
// whether it is short enough for one thread or taken in pieces on several (parts ending inside
// a piece, empty parts, a size that is no multiple of a piece), and a failed write comes back
// as its error.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "import/processing/SpreadFileWrite.h"
#include "tests/support/TempFolder.h"

namespace {

using namespace Velmora::Oravex::ImportExport;
using Part = SpreadFileWrite::Part;

std::vector<unsigned char> readBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<unsigned char> pattern(std::size_t size, unsigned seed)
{
    std::vector<unsigned char> bytes(size);
    std::uint32_t state = seed * 2654435761u + 1u;
    for (unsigned char& byte : bytes) {
        state = state * 1664525u + 1013904223u;
        byte = static_cast<unsigned char>(state >> 24);
    }
    return bytes;
}

TEST(SpreadFileWrite, FileHoldsThePartsInOrderForEverySize)
{
    constexpr std::size_t MiB = std::size_t{1} << 20;
    const struct {
        const char* what;
        std::vector<std::size_t> sizes;
    } cases[] = {
        {"a short run", {8, 4000}},
        {"nothing at all", {}},
        {"a count and 80 MB of records", {8, 80 * MiB}},
        {"parts ending inside pieces, an empty part", {3, 17 * MiB + 5, 0, 4 * MiB - 1, 9 * MiB + 7}},
        {"a run of whole pieces", {16 * MiB, 8 * MiB}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        xvtest::TempFolder dir("spread");
        const auto path = dir.path() / "run.bin";
        std::vector<std::vector<unsigned char>> data;
        std::vector<Part> parts;
        std::vector<unsigned char> expected;
        for (std::size_t i = 0; i < c.sizes.size(); ++i) {
            data.push_back(pattern(c.sizes[i], static_cast<unsigned>(i + 1)));
            expected.insert(expected.end(), data.back().begin(), data.back().end());
        }
        for (const auto& bytes : data)
            parts.push_back({bytes.data(), bytes.size()});
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(SpreadFileWrite::writeParts(fd, parts.data(), parts.size()), 0);
        ASSERT_EQ(::close(fd), 0);
        const auto written = readBytes(path);
        ASSERT_EQ(written.size(), expected.size());
        EXPECT_TRUE(written == expected);
    }
}

TEST(SpreadFileWrite, AFailedWriteReturnsItsError)
{
    // A handle that cannot write: the short and the spread run both report the write's error.
    xvtest::TempFolder dir("spread");
    const auto path = dir.path() / "run.bin";
    std::ofstream(path, std::ios::binary).close();
    const std::vector<unsigned char> bytes = pattern(std::size_t{20} << 20, 7);
    for (const std::size_t size : {std::size_t{100}, bytes.size()}) {
        SCOPED_TRACE(size);
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        const Part part{bytes.data(), size};
        EXPECT_EQ(SpreadFileWrite::writeParts(fd, &part, 1), EBADF);
        ::close(fd);
    }
}

} // namespace
