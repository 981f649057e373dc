/*
 * Checks how a file path leads to a reader, a file manager or a plug-in parser, and which
 * extensions are offered as supported. Built-in formats come from a factory table filled by
 * registration, and plug-in formats from a manager that is one instance for the whole process.
 * Tests that change process-wide state, such as the E57 switch, the loaded plug-ins or the working
 * directory, have to set it up or restore it themselves.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "conversion/ConverterTestSupport.h"
#include "import/selection/FileReaderFactory.h"
#include "import/selection/ImportCodecUtils.h"
#include "import/sources/plugin/ImportPluginMgr.h"
#include "plugin/PluginTestSupport.h"
#include "platform/config/XVImportSupportConfig.h"

using namespace Velmora::Oravex;
using namespace Velmora::Oravex::ImportExport;

namespace {

// The order counts, because the tests compare whole vectors. Being listed does not mean having a
// reader: .xvs, .las and .laz are here, yet the reader table below has none for them.
const std::vector<std::wstring> kDefaults = {L".xvp", L".xvs", L".xvc", L".pts", L".las",
                                             L".laz", L".xyz", L".txt", L".e57"};

TEST(ReaderTable, ExtensionInAnyCaseChoosesTheReader)
{
    const FileReaderFactory& factory = getFormatFactory();
    // The three answers are independent: .xvc is the only structured format here, and .e57 the
    // only one with a file manager. A path without an extension gets no for all three.
    const struct {
        const wchar_t* path;
        bool reader;
        bool structured;
        bool fileManager;
    } cases[] = {
        {L"/d/room.pts", true, false, false}, {L"/d/ROOM.PTS", true, false, false},
        {L"/d/a.xyz", true, false, false},    {L"/d/a.Txt", true, false, false},
        {L"/d/a.e57", true, false, true},     {L"/d/a.E57", true, false, true},
        {L"/d/a.xvc", true, true, false},     {L"/d/a.XVC", true, true, false},
        {L"/d/a.xvs", false, false, false},   {L"/d/a.las", false, false, false},
        {L"/d/a.laz", false, false, false},   {L"/d/noextension", false, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(factory.hasReader(c.path), c.reader) << Foundation::XVString(c.path).getString();
        EXPECT_EQ(factory.isStructured(c.path), c.structured) << Foundation::XVString(c.path).getString();
        EXPECT_EQ(factory.getFileManager(c.path) != nullptr, c.fileManager) << Foundation::XVString(c.path).getString();
    }
}

TEST(ReaderTable, TextMakerFillsTheHolderAndUnknownLeavesItAlone)
{
    xvtest::TempDir dir("reader");
    xvtest::writeTextScan(dir / "a.pts", 10);
    std::unique_ptr<Foundation::IXVUserDataSource> source;
    ScanImportData scan = xvtest::textRecord(dir / "a.pts");
    scan.scanName = L"a";
    // One call yields two objects: the processor is returned, and the source it belongs to is put
    // into the holder passed in.
    auto processor = getFormatFactory().createProcessor(scan.filePath, source, scan, dir.wpath());
    ASSERT_NE(processor, nullptr);
    ASSERT_NE(source, nullptr);
    EXPECT_TRUE(source->open());
    EXPECT_TRUE(source->advancePoint());
    source->close();
    processor.reset();

    // The raw pointer lets the check below tell an untouched holder from one that was emptied or
    // refilled.
    Foundation::IXVUserDataSource* kept = source.get();
    EXPECT_EQ(getFormatFactory().createProcessor(L"/d/x.las", source, scan, dir.wpath()), nullptr);
    EXPECT_EQ(source.get(), kept);
}

TEST(ReaderTable, WithoutNativeE57TheTableHasNoE57ReaderOrManager)
{
    // The switch is read when the default readers are registered, not at lookup. Each factory
    // keeps the table it was built with, so the old setting can be restored before any check runs.
    const bool was = Foundation::XVImportSupportConfig::isE57NativeSupportEnabled();
    Foundation::XVImportSupportConfig::setE57NativeSupportEnabled(false);
    FileReaderFactory off;
    off.registerDefaultReaders();
    Foundation::XVImportSupportConfig::setE57NativeSupportEnabled(true);
    FileReaderFactory on;
    on.registerDefaultReaders();
    Foundation::XVImportSupportConfig::setE57NativeSupportEnabled(was);

    EXPECT_FALSE(off.hasReader(L"a.e57"));
    EXPECT_EQ(off.getFileManager(L"a.e57"), nullptr);
    EXPECT_TRUE(off.hasReader(L"a.pts"));
    EXPECT_TRUE(off.hasReader(L"a.xvc"));
    EXPECT_TRUE(on.hasReader(L"a.e57"));
    EXPECT_NE(on.getFileManager(L"a.e57"), nullptr);
}

TEST(CodecUtils, ExtensionsAreTheDefaultsThenThePluginsOnes)
{
    // Plug-ins loaded by an earlier test would still be present in the shared manager and would
    // lengthen the lists checked here.
    ImportPluginMgr::instance().unloadPlugins();
    EXPECT_EQ(ImportCodecUtils::getDefaultExtensions(), kDefaults);
    EXPECT_EQ(ImportCodecUtils::getSupportedExtensions(), kDefaults);
    EXPECT_TRUE(ImportCodecUtils::getExternalFileInfos().empty());

    xvtest::PluginFolder plugins{{"xvts_current"}};
    ASSERT_TRUE(ImportCodecUtils::loadExternalPlugins(plugins.path().wstring()));
    std::vector<std::wstring> expected = kDefaults;
    expected.push_back(L".xvts");
    EXPECT_EQ(ImportCodecUtils::getSupportedExtensions(), expected);
    const auto infos = ImportCodecUtils::getExternalFileInfos();
    ASSERT_EQ(infos.size(), 1u);
    EXPECT_EQ(infos[0].extension.getWString(), L".xvts");

    // This test writes neither file, so the parser is picked by extension alone. A .pts path gets
    // none because no loaded plug-in offers that extension.
    EXPECT_NE(ImportCodecUtils::getExternalParser((plugins.path() / "a.xvts").wstring()), nullptr);
    EXPECT_EQ(ImportCodecUtils::getExternalParser((plugins.path() / "a.pts").wstring()), nullptr);
}

TEST(CodecUtils, LoadingAMissingOrEmptyFolderSucceedsAShortPathFails)
{
    xvtest::TempDir empty("noplugins");
    // A folder that is absent, or holds no plug-ins, simply adds none and is not an error.
    EXPECT_TRUE(ImportCodecUtils::loadExternalPlugins((empty.path() / "absent").wstring()));
    EXPECT_TRUE(ImportCodecUtils::loadExternalPlugins(empty.wpath()));
    // Shorter than four characters but existing: the plug-in manager refuses it.
    const auto cwd = std::filesystem::current_path();
    // Only a relative path can be this short, so the test has to work from inside the temporary
    // folder. The working directory belongs to the whole process, and the EXPECT below lets the
    // run reach the line that restores it.
    std::filesystem::current_path(empty.path());
    std::filesystem::create_directory("ab");
    EXPECT_FALSE(ImportCodecUtils::loadExternalPlugins(L"ab"));
    std::filesystem::current_path(cwd);
}

TEST(CodecUtils, NoFileIsAProjectAndTheOutputsStayUntouched)
{
    xvtest::TempDir dir("project");
    xvtest::writeNamedE57(dir / "two.e57", {"one", "two"}, 5);
    xvtest::writeTextScan(dir / "a.pts", 3);
    for (const std::wstring& path :
         {(dir / "two.e57").wstring(), (dir / "a.pts").wstring(), std::wstring(L"/d/x.las")}) {
        std::vector<std::wstring> names;
        // Starting from true makes a stray write of false visible, just as the empty vectors would
        // show anything appended.
        bool structured = true;
        std::vector<Foundation::XVVector3T<double>> positions, orientations;
        EXPECT_FALSE(PointCloudConverter::isProjectFile(path, names, structured, positions, orientations));
        EXPECT_TRUE(names.empty() && positions.empty() && orientations.empty());
        EXPECT_TRUE(structured);
    }
}

} // namespace
