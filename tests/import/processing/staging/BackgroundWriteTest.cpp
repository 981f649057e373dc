// Full staging buffers are written on a writer thread while staging goes on: the files keep
// their names, order and bytes, and a write that fails in the background still ends the pass
// with the internal error, names the file it could not write and leaves that file off the list.

#include <gtest/gtest.h>

#include <filesystem>

#include "import/processing/DataSourceProcessor.h"
#include "import/processing/ProcessingConstants.h"
#include "tests/support/processing/ProcessingTestSupport.h"

namespace {

using namespace proctest;
using namespace Velmora::Oravex::ImportExport;
using ErrorCode = PointCloudProcessor::ErrorCode;
namespace fs = std::filesystem;

constexpr std::uint64_t Full = ProcessingConstants::kStagingBufferRecords;

std::wstring stagedName(std::size_t index) { return L"S_inter7_0" + std::to_wstring(index) + L".temp05"; }

TEST(BackgroundWrite, StagedFilesKeepTheirNamesOrderAndRecords)
{
    TempFolder dir;
    GeneratedSource source(2 * Full + 3, linePoint);
    DataSourceProcessor<BasicOctreeImportPoint> processor(source, L"S", false);
    const auto status = attachStagingScan(processor, dir, L"S");
    std::wstring message;
    ASSERT_EQ(processor.parsePoints(message), ErrorCode::ErrorNone);
    ASSERT_EQ(status->tempPointFiles.size(), 3u);
    EXPECT_EQ(status->tempPointFileCount, 3u);
    const std::uint64_t counts[] = {Full, Full, 3};
    std::uint64_t first = 0;
    for (std::size_t f = 0; f < 3; ++f) {
        SCOPED_TRACE(f);
        EXPECT_EQ(fs::path(status->tempPointFiles[f]).filename().wstring(), stagedName(f));
        std::uint64_t count = 0;
        const auto records = readStagedFile<BasicOctreeImportPoint>(status->tempPointFiles[f], &count);
        ASSERT_EQ(count, counts[f]);
        ASSERT_EQ(records.size(), counts[f]);
        for (const std::uint64_t i : {std::uint64_t{0}, counts[f] / 2, counts[f] - 1})
            EXPECT_EQ(records[i].position.x, linePoint(first + i).position.x) << i;
        first += counts[f];
    }
}

TEST(BackgroundWrite, AFailedBackgroundWriteEndsThePassAndLeavesItsFileOffTheList)
{
    const struct {
        const char* what;
        std::uint64_t points;
        std::size_t blocked; // the staged file that cannot be written
        std::size_t listed;  // files listed after the pass
    } cases[] = {
        {"first of two full files", 2 * Full, 0, 0},
        {"second of two full files, nothing after", 2 * Full, 1, 1},
        {"second full file, a rest after", 2 * Full + 5, 1, 1},
        {"exactly one full file", Full, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder dir;
        GeneratedSource source(c.points, linePoint);
        DataSourceProcessor<BasicOctreeImportPoint> processor(source, L"S", false);
        const auto status = makeStatus(dir);
        // A folder under the staged file's name: the file cannot be created.
        const fs::path blocked = fs::path(status->tempFolder) / stagedName(c.blocked);
        fs::create_directories(blocked);
        processor.setImportData(status);
        ScanImportData scan;
        scan.scanName = L"S";
        processor.setInput(scan);
        std::wstring message;
        EXPECT_EQ(processor.parsePoints(message), ErrorCode::ErrorInternal);
        EXPECT_EQ(message, L"DataSourceProcessor::parsePoints() --> Internal error");
        EXPECT_EQ(status->tempPointFiles.size(), c.listed);
        EXPECT_EQ(status->tempPointFileCount, c.listed);
        EXPECT_NE(status->failureReason.find(L"cannot write the temporary point file " + blocked.wstring() + L": "),
                  std::wstring::npos)
            << std::string(status->failureReason.begin(), status->failureReason.end());
        for (const std::wstring& file : status->tempPointFiles)
            EXPECT_TRUE(fs::is_regular_file(file));
    }
}

} // namespace
