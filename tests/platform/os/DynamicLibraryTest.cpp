/*
 * Damages copies of a real plug-in and checks that checkLoadableSharedObject and
 * DynamicLibrary::open refuse them and give a reason. The fixture reads the plug-in into memory
 * for each test; the tests cut or patch those bytes, write them to a temporary folder and pass on
 * the path. The order of check and load matters, because a process that maps a truncated object
 * can be killed by SIGBUS when it touches a page beyond the end of the file. Folders, FIFOs,
 * missing files and relative paths are covered too.
 */
#include "platform/os/DynamicLibrary.h"
#include "platform/os/ElfObjectCheck.h"

#include <gtest/gtest.h>

#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <random>
#include <string>
#include <vector>

using namespace Velmora::Oravex::Foundation;
namespace fs = std::filesystem;

namespace {

// A real shared object built with the tests, copied and damaged in a folder of the test's own.
class SharedObjectCopies : public ::testing::Test {
protected:
    void SetUp() override
    {
        const fs::path built = fs::path(XV_BINARY_DIR) / "tests/plugins/xvip/xvts_current.xvip";
        std::ifstream in(built, std::ios::binary);
        // A fatal failure in SetUp skips the test body, so no test works on an empty image.
        ASSERT_TRUE(in) << "test plug-in missing: " << built;
        mImage.assign(std::istreambuf_iterator<char>(in), {});
        // header() copies this many bytes without checking the size itself.
        ASSERT_GT(mImage.size(), sizeof(Elf64_Ehdr));
        std::random_device rd;
        // Two random numbers keep test processes that run at the same time out of each other's
        // folders.
        mFolder = fs::temp_directory_path() / ("xv-elf-" + std::to_string(rd()) + std::to_string(rd()));
        fs::create_directories(mFolder);
    }
    void TearDown() override
    {
        std::error_code ec;
        // This overload reports trouble through ec instead of throwing, so a failed clean-up does
        // not fail the test.
        fs::remove_all(mFolder, ec);
    }

    std::string write(const std::string& name, const std::vector<char>& bytes) const
    {
        const fs::path path = mFolder / name;
        // Opening truncates an existing file of that name. The temporary stream is destroyed at
        // the end of the statement, so the bytes are flushed before the path is handed out.
        std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return path.string();
    }

    Elf64_Ehdr header() const
    {
        Elf64_Ehdr h;
        // Copying avoids reading the char buffer through a pointer of another type, which would be
        // undefined and possibly misaligned.
        std::memcpy(&h, mImage.data(), sizeof h);
        return h;
    }

    // End of the loadable segment that reaches farthest into the file.
    std::size_t endOfLoadableSegments() const
    {
        const Elf64_Ehdr h = header();
        std::size_t end = 0;
        for (std::size_t k = 0; k < h.e_phnum; ++k) {
            Elf64_Phdr segment;
            std::memcpy(&segment, mImage.data() + h.e_phoff + k * sizeof segment, sizeof segment);
            // The file size of the segment counts, not its size in memory, because zero-filled
            // data takes no room in the file. Other parts, such as section headers, may follow
            // after this end.
            if (segment.p_type == PT_LOAD)
                end = std::max<std::size_t>(end, segment.p_offset + segment.p_filesz);
        }
        return end;
    }

    std::vector<char> mImage;
    fs::path mFolder;
};

TEST_F(SharedObjectCopies, CompleteSharedObjectPassesTheCheckAndLoads)
{
    const std::string path = write("whole.xvip", mImage);
    // The starting text shows that a passing check clears the message.
    std::string problem = "untouched";
    EXPECT_TRUE(checkLoadableSharedObject(path, problem)) << problem;
    EXPECT_TRUE(problem.empty());
    DynamicLibrary library;
    ASSERT_TRUE(library.open(path)) << library.lastError();
    // Loading the untouched copy and finding its entry point shows that the refusals in the other
    // tests come from the damage, not from the plug-in.
    EXPECT_NE(library.symbol("createPlugin"), nullptr);
}

TEST_F(SharedObjectCopies, TruncatedSharedObjectIsRefusedBeforeTheLoaderMapsIt)
{
    const Elf64_Ehdr h = header();
    const std::size_t tableEnd = h.e_phoff + std::size_t{h.e_phnum} * sizeof(Elf64_Phdr);
    const std::size_t loadEnd = endOfLoadableSegments();
    // With this, a cut at loadEnd - 1 still contains the whole table and so tests the segment
    // bounds alone.
    ASSERT_GT(loadEnd, tableEnd);
    // keep is the number of leading bytes written. At tableEnd - 1 the last table entry lacks one
    // byte; at loadEnd - 1 the farthest segment does.
    const struct {
        const char* what;
        std::size_t keep;
    } cuts[] = {
        {"empty file", 0},
        {"inside the ELF header", 20},
        {"header without its program-header table", sizeof(Elf64_Ehdr)},
        {"inside the program-header table", tableEnd - 1},
        {"half the loadable bytes", loadEnd / 2},
        {"one byte short of the last loadable segment", loadEnd - 1},
    };
    for (const auto& cut : cuts) {
        SCOPED_TRACE(cut.what);
        const std::vector<char> bytes(mImage.begin(), mImage.begin() + static_cast<std::ptrdiff_t>(cut.keep));
        const std::string path = write("cut.xvip", bytes);
        std::string problem;
        EXPECT_FALSE(checkLoadableSharedObject(path, problem));
        // The message has to name the file, so that a user with many plug-ins can find the bad
        // one.
        EXPECT_NE(problem.find(path), std::string::npos) << problem;
        DynamicLibrary library;
        EXPECT_FALSE(library.open(path));
        EXPECT_FALSE(library.isOpen());
        EXPECT_FALSE(library.lastError().empty());
    }
}

TEST_F(SharedObjectCopies, ObjectOfAnotherKindOrMachineIsRefusedWithItsReason)
{
    // Each row changes one header field of an intact file, so the reason found must stem from that
    // field. In the last row the offset is 2^64 - 9; adding the size of the table wraps round to a
    // small number, which a plain comparison of the sum with the file size would accept.
    const struct {
        const char* what;
        std::function<void(Elf64_Ehdr&)> damage;
        const char* reason;
    } cases[] = {
        {"magic", [](Elf64_Ehdr& h) { h.e_ident[EI_MAG1] = 'X'; }, "no ELF magic"},
        {"32-bit class", [](Elf64_Ehdr& h) { h.e_ident[EI_CLASS] = ELFCLASS32; }, "another machine"},
        {"byte order", [](Elf64_Ehdr& h) { h.e_ident[EI_DATA] = ELFDATA2MSB; }, "another machine"},
        {"executable", [](Elf64_Ehdr& h) { h.e_type = ET_EXEC; }, "not a shared object"},
        {"machine", [](Elf64_Ehdr& h) { h.e_machine = EM_S390; }, "another machine"},
        {"program-header size", [](Elf64_Ehdr& h) { h.e_phentsize = 40; }, "header sizes"},
        {"no program headers", [](Elf64_Ehdr& h) { h.e_phnum = 0; }, "program-header table"},
        {"table far out", [](Elf64_Ehdr& h) { h.e_phoff = ~Elf64_Off{0} - 8; }, "program-header table"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<char> bytes = mImage;
        Elf64_Ehdr h = header();
        c.damage(h);
        std::memcpy(bytes.data(), &h, sizeof h);
        const std::string path = write("damaged.xvip", bytes);
        std::string problem;
        EXPECT_FALSE(checkLoadableSharedObject(path, problem));
        EXPECT_NE(problem.find(c.reason), std::string::npos) << problem;
    }
}

TEST_F(SharedObjectCopies, SegmentPastTheEndIsRefused)
{
    std::vector<char> bytes = mImage;
    const Elf64_Ehdr h = header();
    for (std::size_t k = 0; k < h.e_phnum; ++k) {
        Elf64_Phdr segment;
        char* at = bytes.data() + h.e_phoff + k * sizeof segment;
        std::memcpy(&segment, at, sizeof segment);
        // Changing the first loadable entry is enough, and the table itself stays in bounds, so
        // the check gets as far as the segments.
        if (segment.p_type != PT_LOAD)
            continue;
        // Offset and size that wrap around when added.
        segment.p_offset = ~Elf64_Off{0} - 16;
        // The offset is now 2^64 - 17, so a file size of 17 or more wraps the end of the segment
        // to a small value.
        std::memcpy(at, &segment, sizeof segment);
        break;
    }
    const std::string path = write("segment.xvip", bytes);
    std::string problem;
    EXPECT_FALSE(checkLoadableSharedObject(path, problem));
    EXPECT_NE(problem.find("segment"), std::string::npos) << problem;
}

TEST_F(SharedObjectCopies, NonRegularFilesAreRefusedWithoutBlocking)
{
    const fs::path fifo = mFolder / "fifo.xvip";
    // Opening a FIFO for reading normally waits for a writer, and none exists here, so a check
    // that simply opens the path would hang.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fs::create_directory(mFolder / "folder.xvip");
    for (const fs::path& path : {fifo, mFolder / "folder.xvip"}) {
        SCOPED_TRACE(path.string());
        // The check runs on its own thread so that the test can give up waiting for it.
        auto check = std::async(std::launch::async, [&] {
            std::string problem;
            const bool ok = checkLoadableSharedObject(path.string(), problem);
            return std::make_pair(ok, problem);
        });
        // The future's destructor waits for the task, so failing at once would hang as well; the
        // blocked open has to be released first.
        if (check.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
            // Unblock a reader stuck on the FIFO so that the test ends.
            const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
            // With O_NONBLOCK the open fails instead of waiting when nobody is reading, which
            // leaves nothing to close.
            if (writer >= 0)
                ::close(writer);
            FAIL() << "the check blocked";
        }
        const auto [ok, problem] = check.get();
        EXPECT_FALSE(ok);
        EXPECT_NE(problem.find("not a regular file"), std::string::npos) << problem;
    }
}

TEST(DynamicLibraryRefusal, MissingFileAndRelativePathCarryAReason)
{
    DynamicLibrary library;
    EXPECT_FALSE(library.open("relative/plugin.xvip"));
    EXPECT_NE(library.lastError().find("absolute"), std::string::npos);
    // The same object is used again, so the second failure has to replace the reason left by the
    // first.
    EXPECT_FALSE(library.open("/nonexistent-folder-xv/plugin.xvip"));
    EXPECT_NE(library.lastError().find("cannot open"), std::string::npos) << library.lastError();
}

} // namespace
