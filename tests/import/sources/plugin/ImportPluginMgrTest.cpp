/*
 * Checks how the plug-in manager loads a folder of libraries, which ones it keeps and how it finds
 * one for a file. Tests fill a temporary folder with built libraries and stray files, call
 * loadPlugins() and then look at the supported extensions or the plug-in found. The manager is a
 * single shared instance, so what one test loads can still be there when the next begins.
 * getPlugin() has a side effect the tests rely on: it also sets the current plug-in.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <set>

#include "plugin/PluginTestSupport.h"
#include "import/sources/plugin/ImportPluginMgr.h"
#include "platform/config/XVImportSupportConfig.h"

using namespace Velmora::Oravex;
using Foundation::XVImportSupportConfig;
using Foundation::XVString;
using ImportExport::ImportPluginMgr;

namespace {

// A set makes the order of loading irrelevant, but it also hides duplicates. Tests that look for a
// library registered twice therefore check count() instead.
std::set<std::wstring> loadedExtensions()
{
    std::set<std::wstring> out;
    const auto infos = ImportPluginMgr::instance().getSupportedFileInfo();
    for (std::size_t i = 0; i < infos.count(); ++i)
        out.insert(infos[i].extension.getWString());
    return out;
}

// Restores the process-wide switches in a destructor, so they are reset even when an ASSERT leaves
// the test early. Both are set to true, not to the values they had before.
struct ConfigGuard {
    ~ConfigGuard()
    {
        XVImportSupportConfig::setE57NativeSupportEnabled(true);
        XVImportSupportConfig::setLasNativeSupportEnabled(true);
    }
};

} // namespace

TEST(ImportPluginMgr, KeepsCurrentPluginAndRefusesOldOrBrokenOnes)
{
    xvtest::PluginFolder folder({"xvts_current", "xvts_old", "xvts_broken"});
    auto& mgr = ImportPluginMgr::instance();
    // Refused libraries do not fail the load: one usable library out of three is enough for
    // success.
    EXPECT_EQ(mgr.loadPlugins(XVString(folder.path().wstring())), Foundation::StatusSuccess);
    EXPECT_EQ(loadedExtensions(), (std::set<std::wstring>{L".xvts"}));

    // The lookup goes by extension and ignores case: ".XVTS" finds the plug-in that reports
    // ".xvts".
    ImportExport::IXVImportPlugin* found = mgr.getPlugin(XVString(L"/data/ROOM.XVTS"));
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found, mgr.getCurrentPlugin());
    std::uint32_t major = 0, minor = 0, patch = 0;
    mgr.getCurrentPlugin()->getVersion(major, minor, patch);
    EXPECT_EQ(major, 3u);
    EXPECT_EQ(minor, 1u);
    EXPECT_EQ(std::filesystem::path(mgr.getCurrentPlugin()->getPluginPath().getWString()).filename(),
              "xvts_current.xvip");

    EXPECT_EQ(mgr.getPlugin(XVString(L"/data/room.xvto")), nullptr);
    // A lookup that finds nothing also clears the current plug-in, so the earlier result does not
    // linger.
    EXPECT_EQ(mgr.getCurrentPlugin(), nullptr);

    EXPECT_EQ(mgr.unloadPlugins(), Foundation::StatusSuccess);
    EXPECT_TRUE(loadedExtensions().empty());
    EXPECT_EQ(mgr.getPlugin(XVString(L"/data/room.xvts")), nullptr);
}

TEST(ImportPluginMgr, FolderResultCodes)
{
    auto& mgr = ImportPluginMgr::instance();
    // Two kinds of failure are kept apart: StatusInvalidPath for these paths, StatusPathError
    // below for a real folder that yields no plug-in.
    EXPECT_EQ(mgr.loadPlugins(XVString(L"/tm")), Foundation::StatusInvalidPath);
    EXPECT_EQ(mgr.loadPlugins(XVString(L"")), Foundation::StatusInvalidPath);

    xvtest::PluginFolder empty({});
    EXPECT_EQ(mgr.loadPlugins(XVString(empty.path().wstring())), Foundation::StatusPathError);

    empty.writeFile("notes.txt", "no plug-ins here");
    // A directory with the plug-in ending must not be taken for a library.
    std::filesystem::create_directory(empty.path() / "folder.xvip");
    EXPECT_EQ(mgr.loadPlugins(XVString(empty.path().wstring())), Foundation::StatusPathError);
    EXPECT_TRUE(loadedExtensions().empty());
}

TEST(ImportPluginMgr, SkipsFilesThatAreNotPluginLibraries)
{
    xvtest::PluginFolder folder({"xvts_current"});
    // Has the right ending but cannot be loaded; it is passed over and the load still succeeds.
    folder.writeFile("fake.xvip", "not a shared object");
    // A working library under a name that only contains ".xvip"; the ending is what decides.
    std::filesystem::copy_file(folder.path() / "xvts_current.xvip", folder.path() / "copy.xvip.bak");
    std::filesystem::create_directory(folder.path() / "sub");
    std::filesystem::copy_file(xvtest::builtPluginDir() / "xvts_old.xvip", folder.path() / "sub" / "nested.xvip");

    auto& mgr = ImportPluginMgr::instance();
    EXPECT_EQ(mgr.loadPlugins(XVString(folder.path().wstring())), Foundation::StatusSuccess);
    // Counted, not collected in a set: an accepted copy would report ".xvts" again and go
    // unnoticed there.
    EXPECT_EQ(ImportPluginMgr::instance().getSupportedFileInfo().count(), 1u);
}

TEST(ImportPluginMgr, LoadingTheSameFolderTwiceKeepsOneWrapperPerLibrary)
{
    xvtest::PluginFolder folder({"xvts_current"});
    auto& mgr = ImportPluginMgr::instance();
    EXPECT_EQ(mgr.loadPlugins(XVString(folder.path().wstring())), Foundation::StatusSuccess);
    EXPECT_EQ(mgr.loadPlugins(XVString(folder.path().wstring())), Foundation::StatusSuccess);
    EXPECT_EQ(mgr.getSupportedFileInfo().count(), 1u);
}

// While the built-in reader for a format is on, plug-ins for that format are left out. Both
// libraries are offered in every round, so the extensions kept are exactly those whose switch is
// off: with E57 off and LAS on, only ".E57" remains.
TEST(ImportPluginMgr, NativeFormatSwitchesDropPluginsForThoseFormats)
{
    ConfigGuard restore;
    struct Case {
        bool e57Native;
        bool lasNative;
        std::set<std::wstring> kept;
    };
    const Case cases[] = {
        {true, true, {}},
        {false, true, {L".E57"}},
        {true, false, {L".lasx"}},
        {false, false, {L".E57", L".lasx"}},
    };
    for (const Case& c : cases) {
        // The switches are set before loading, so that loadPlugins() runs under the settings of
        // this case.
        XVImportSupportConfig::setE57NativeSupportEnabled(c.e57Native);
        XVImportSupportConfig::setLasNativeSupportEnabled(c.lasNative);
        xvtest::PluginFolder folder({"xvts_e57", "xvts_lasx"});
        ImportPluginMgr::instance().loadPlugins(XVString(folder.path().wstring()));
        EXPECT_EQ(loadedExtensions(), c.kept) << "e57 " << c.e57Native << " las " << c.lasNative;
    }
}

// A parser's code lives in the plug-in library, so the library has to stay loaded as long as a
// parser made from it exists, even after the manager has let go of it.
TEST(ImportPluginMgr, ParserStaysUsableUntilDeletedEvenAfterUnload)
{
    // Declared before the parser, so on an early return the parser is destroyed first.
    xvtest::PluginFolder folder({"xvts_current"});
    folder.writeFile("scan.xvts",
                     "xvts\nscan a 0 0 - 0 0 0 0 0 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1\n"
                     "p 1 2 3 4 5 6 0.5 1 0 0 0 0\n");
    auto& mgr = ImportPluginMgr::instance();
    ASSERT_EQ(mgr.loadPlugins(XVString(folder.path().wstring())), Foundation::StatusSuccess);
    ASSERT_NE(mgr.getPlugin(XVString(L"scan.xvts")), nullptr);
    std::unique_ptr<ImportExport::IXVImportPluginFileParser> parser(
        mgr.getCurrentPlugin()->createFileParser(XVString(L".xvts")));
    ASSERT_NE(parser, nullptr);

    mgr.unloadPlugins();
    EXPECT_EQ(mgr.getCurrentPlugin(), nullptr);

    // From here on each parser call runs library code after the unload. The order matters: open
    // the file, select a scan, then read points.
    ASSERT_TRUE(parser->openFile(XVString((folder.path() / "scan.xvts").wstring())));
    EXPECT_EQ(parser->getScanCount(), 1u);
    ASSERT_TRUE(parser->selectScan(0));
    ImportExport::ExternalPointRecord point;
    ASSERT_TRUE(parser->readNextPoint(point));
    EXPECT_DOUBLE_EQ(point.z, 3.0);
    parser.reset(); // the library is released only now
}
