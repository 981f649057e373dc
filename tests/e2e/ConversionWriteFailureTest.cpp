// Write failures during a conversion: a folder that refuses writes from the first progress
// report of each stage on, and output or temporary names already taken by folders or files.
// The scan ends with a failure status, no scan file (.xvs) appears under its final name, what
// the user had under those names survives, and the temporary folder still goes away.

#include <gtest/gtest.h>

#include <set>

#include "E2ETestSupport.h"
#include "conversion/PointCloudConverter.h"

namespace Velmora::Oravex::ImportExport::E2E {
namespace {

enum class Input { Text, GriddedE57 };

std::string inputName(const testing::TestParamInfo<Input>& info)
{
    return info.param == Input::Text ? "Text" : "GriddedE57";
}

fs::path writeInput(const RunFolders& folders, Input input)
{
    return input == Input::Text ? writeRoomText(folders.in(), "room") : writeGriddedE57(folders.in(), "scans");
}

// Where a stage writes: the scan's temporary folder (staging, umbrella node files, leaf files)
// or the output folder (range image, scan file); the post-parse step writes into both.
bool stageWritesTemp(IMPORT_STAGE s)
{
    return s <= IMPORT_STAGE_PARSE_POINTS || s == IMPORT_STAGE_POST_PARSE ||
           (s >= IMPORT_STAGE_READ_TEMP_POINTS && s <= IMPORT_STAGE_BUILD_LEAF_OCTREES);
}
bool stageWritesOutput(IMPORT_STAGE s)
{
    return (s >= IMPORT_STAGE_GENERATE_RANGE_IMAGE && s <= IMPORT_STAGE_POST_PARSE) ||
           (s >= IMPORT_STAGE_WRITE_UMBRELLA_OCTREE && s < IMPORT_STAGE_REMOVE_TEMP_FILES);
}

class WriteFailureTest : public testing::TestWithParam<Input> {};

TEST_P(WriteFailureTest, FolderRefusingWritesInEachStageFailsTheScanWithoutAFinalFile)
{
    RunFolders folders;
    {
        WriteLock probe(folders.tmp());
        if (!probe.locked())
            GTEST_SKIP() << "this system lets every write through (no read-only folders)";
    }
    const ScanImportData scan = scanRecordFor(writeInput(folders, GetParam()));
    const auto dry = convertDirect(scan, folders.out(), folders.tmp(), {});
    ASSERT_EQ(static_cast<int>(dry.at(0).status), 100);
    std::set<IMPORT_STAGE> stages(dry[0].reports.begin(), dry[0].reports.end());

    for (const IMPORT_STAGE stage : stages) {
        if (!stageWritesTemp(stage) && !stageWritesOutput(stage))
            continue;
        SCOPED_TRACE("writes refused from stage " + std::to_string(stage));
        folders.resetOutputs();
        std::vector<std::unique_ptr<WriteLock>> locks;
        DirectOptions options;
        options.hook = [&](const HookPoint& point) {
            if (point.stage < stage || !locks.empty())
                return;
            if (stageWritesTemp(stage))
                locks.push_back(std::make_unique<WriteLock>(point.record->tempFolder));
            if (stageWritesOutput(stage))
                locks.push_back(std::make_unique<WriteLock>(folders.out()));
        };
        options.beforeCleanup = [&] { locks.clear(); };
        const auto run = convertDirect(scan, folders.out(), folders.tmp(), options);
        ASSERT_EQ(run.size(), 1u);
        ASSERT_FALSE(run[0].cancelled);
        // The leaf stage reports only after a worker finished a leaf, so on a busy machine every
        // leaf can be written before the lock goes in; then the scan must be whole instead.
        if (stage == IMPORT_STAGE_BUILD_LEAF_OCTREES && static_cast<int>(run[0].status) == 100) {
            EXPECT_EQ(filesWithExtension(folders.out(), ".xvs").size(), 1u) << joined(listTree(folders.out()));
            EXPECT_TRUE(listTree(folders.tmp()).empty()) << joined(listTree(folders.tmp()));
            continue;
        }
        EXPECT_TRUE(isFailureStatus(run[0].status)) << "status " << static_cast<int>(run[0].status);
        EXPECT_TRUE(filesWithExtension(folders.out(), ".xvs").empty())
            << joined(filesWithExtension(folders.out(), ".xvs"));
        // A failed import stage leaves no range image; one that finished before the failure
        // (in the index stage) is complete.
        for (const std::string& name : filesWithExtension(folders.out(), ".xvc")) {
            EXPECT_EQ(static_cast<int>(run[0].importStatus), 100)
                << "range image " << name
                << " after a failed import; output folder: " << joined(listTree(folders.out()));
            EXPECT_TRUE(isCompleteRangeImage(folders.out() / name)) << name;
        }
        EXPECT_TRUE(listTree(folders.tmp()).empty()) << joined(listTree(folders.tmp()));
    }
}

INSTANTIATE_TEST_SUITE_P(Inputs, WriteFailureTest, testing::Values(Input::Text, Input::GriddedE57), inputName);

// The whole converter with a name or folder taken before it starts.
struct TakenCase {
    const char* what;
    Input input;
    // Prepares the folders; returns the paths that must survive the run unchanged.
    std::function<std::vector<fs::path>(const RunFolders&, const std::string& scanName)> prepare;
    // Intermediate files get names of the run's own, so an entry at the plain intermediate
    // name stops nothing: the scan converts and the entry stays.
    bool fails = true;
};

fs::path folderWithKeepFile(const fs::path& folder)
{
    fs::create_directories(folder);
    const fs::path keep = folder / "keep.txt";
    std::ofstream(keep) << "the user's file";
    return keep;
}

std::vector<fs::path> replaceByFile(const fs::path& folder)
{
    fs::remove_all(folder);
    std::ofstream(folder) << "not a folder";
    return {folder};
}

std::vector<TakenCase> takenCases()
{
    return {
        {"output folder is a file", Input::Text,
         [](const RunFolders& f, const std::string&) { return replaceByFile(f.out()); }},
        {"output folder is a file", Input::GriddedE57,
         [](const RunFolders& f, const std::string&) { return replaceByFile(f.out()); }},
        {"temporary folder is a file", Input::Text,
         [](const RunFolders& f, const std::string&) { return replaceByFile(f.tmp()); }},
        {"temporary folder is a file", Input::GriddedE57,
         [](const RunFolders& f, const std::string&) { return replaceByFile(f.tmp()); }},
        {"scan file name is a folder", Input::Text,
         [](const RunFolders& f, const std::string& n) {
             return std::vector<fs::path>{folderWithKeepFile(f.out() / (n + ".xvs"))};
         }},
        {"scan file name is a folder", Input::GriddedE57,
         [](const RunFolders& f, const std::string& n) {
             return std::vector<fs::path>{folderWithKeepFile(f.out() / (n + ".xvs"))};
         }},
        {"temporary scan file name is a folder", Input::Text,
         [](const RunFolders& f, const std::string& n) {
             return std::vector<fs::path>{folderWithKeepFile(f.out() / (n + ".xvs_temp"))};
         },
         false},
        {"range image name is a folder", Input::GriddedE57,
         [](const RunFolders& f, const std::string& n) {
             return std::vector<fs::path>{folderWithKeepFile(f.out() / (n + ".xvc"))};
         }},
        {"temporary range image name is a folder", Input::GriddedE57,
         [](const RunFolders& f, const std::string& n) {
             return std::vector<fs::path>{folderWithKeepFile(f.out() / (n + ".xvc_temp"))};
         },
         false},
    };
}

TEST(ConverterWriteFailure, TakenNamesFailTheScanAndKeepWhatWasThere)
{
    for (const TakenCase& c : takenCases()) {
        SCOPED_TRACE(std::string(c.what) + (c.input == Input::Text ? " (text)" : " (E57)"));
        RunFolders folders;
        const fs::path input = writeInput(folders, c.input);
        ImportStatusManager registry;
        Foundation::XVCode status{};
        std::vector<fs::path> keep;
        std::vector<std::string> keepText;
        {
            PointCloudConverter converter(registry);
            converter.setOutputDirectory(folders.out().wstring());
            converter.setTempDirectory(folders.tmp().wstring());
            converter.addUnconvertedScan(scanRecordFor(input));
            ASSERT_EQ(converter.getScans().size(), 1u);
            // Sub-scan names are unique in the process, so the name is taken after registering.
            keep = c.prepare(folders, fs::path(converter.getScans()[0].scanName).string());
            for (const fs::path& p : keep) {
                std::ifstream in(p);
                keepText.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            }
            converter.start();
            status = registry.getImportStatus(converter.getScans()[0].scanName);
        }
        registry.clear();
        if (c.fails) {
            EXPECT_TRUE(isFailureStatus(status)) << "status " << static_cast<int>(status);
            EXPECT_TRUE(filesWithExtension(folders.out(), ".xvs").empty())
                << joined(filesWithExtension(folders.out(), ".xvs"));
        } else {
            EXPECT_EQ(status, Foundation::StatusSuccess);
            EXPECT_EQ(filesWithExtension(folders.out(), ".xvs").size(), 1u);
        }
        for (std::size_t i = 0; i < keep.size(); ++i) {
            std::ifstream in(keep[i]);
            const std::string now((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            EXPECT_EQ(now, keepText[i]) << keep[i] << " changed or vanished";
        }
        if (fs::is_directory(folders.tmp())) {
            EXPECT_TRUE(listTree(folders.tmp()).empty()) << joined(listTree(folders.tmp()));
        }
    }
}

TEST(ConverterWriteFailure, OutputFolderRefusingWritesFailsTheScan)
{
    for (const Input input : {Input::Text, Input::GriddedE57}) {
        SCOPED_TRACE(input == Input::Text ? "text" : "E57");
        RunFolders folders;
        const fs::path file = writeInput(folders, input);
        ImportStatusManager registry;
        Foundation::XVCode status{};
        {
            WriteLock lock(folders.out());
            if (!lock.locked())
                GTEST_SKIP() << "this system lets every write through (no read-only folders)";
            PointCloudConverter converter(registry);
            converter.setOutputDirectory(folders.out().wstring());
            converter.setTempDirectory(folders.tmp().wstring());
            converter.addUnconvertedScan(scanRecordFor(file));
            ASSERT_EQ(converter.getScans().size(), 1u);
            converter.start();
            status = registry.getImportStatus(converter.getScans()[0].scanName);
        }
        registry.clear();
        EXPECT_TRUE(isFailureStatus(status)) << "status " << static_cast<int>(status);
        EXPECT_TRUE(listTree(folders.out()).empty()) << joined(listTree(folders.out()));
        EXPECT_TRUE(listTree(folders.tmp()).empty()) << joined(listTree(folders.tmp()));
    }
}

} // namespace
} // namespace Velmora::Oravex::ImportExport::E2E
