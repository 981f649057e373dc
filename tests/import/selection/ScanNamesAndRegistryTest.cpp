/*
 * Checks how scan names are cleaned, made unique and tied to the files they come from. The first
 * tests call pure name and path helpers. The later ones use a fixture that loads a plug-in and
 * works on one registry shared by the whole process, so it is reset around each test. There a file
 * is written, registered with addSubScans and then queried for its scan names, indices and
 * structured flag; a query about scans relies on that registration having come first.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "conversion/ConverterTestSupport.h"
#include "import/selection/ImportCodecUtils.h"
#include "import/selection/ImportFileManager.h"
#include "scanrecords/ScanNameUtils.h"
#include "plugin/PluginTestSupport.h"
#include "platform/data/IXVShotRepository.h"
#include "platform/foundation/XVString.h"

using namespace Velmora::Oravex;
using namespace Velmora::Oravex::ImportExport;
using Foundation::XVString;

namespace {

TEST(ScanNames, UnsafeCharactersAreReplacedAndDotNamesRefused)
{
    // Separators and control characters each become one underscore, while dots, spaces and the
    // umlaut stay: ../../etc/x turns into .._.._etc_x. Only the exact names . and .. are refused
    // with an empty result; three dots are an ordinary name. The string with the embedded null
    // needs its explicit length, or it would end after the a.
    const struct {
        std::wstring name;
        std::wstring safe;
    } cases[] = {
        {L"Scan 7", L"Scan 7"},
        {L"../../etc/x", L".._.._etc_x"},
        {L"a\\b", L"a_b"},
        {std::wstring(L"a\0b", 3), L"a_b"},
        {L"tab\there", L"tab_here"},
        {L"bell\x7f", L"bell_"},
        {L"R\u00e4um 1", L"R\u00e4um 1"},
        {L".", L""},
        {L"..", L""},
        {L"", L""},
        {L"...", L"..."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(makePathSafeScanName(c.name), c.safe) << XVString(c.name).getString();
        // Cleaning a cleaned name must change nothing, and an empty result stays empty.
        EXPECT_EQ(makePathSafeScanName(c.safe), c.safe) << "stable";
        // A name passes the check exactly when cleaning leaves it unchanged and it is not empty.
        EXPECT_EQ(isPathSafeScanName(c.name), c.name == c.safe && !c.safe.empty());
    }
    // The second argument replaces a refused name and is cleaned by the same rules: / becomes _,
    // and a fallback of . is refused in turn, which leaves the built-in scan.
    EXPECT_EQ(makePathSafeScanName(L"..", L"room"), L"room");
    EXPECT_EQ(makePathSafeScanName(L"", L"/"), L"_");
    EXPECT_EQ(makePathSafeScanName(L"", L"."), L"scan");
}

TEST(ScanNames, UniqueNameNumbersTheFirstFreeVariant)
{
    // The gap at 002 shows that the numbering stops at the first free name and does not continue
    // after the highest: 001 is taken, 002 is free. A name that is not taken gets no number.
    const std::set<std::wstring> taken = {L"Scan", L"Scan_001", L"Scan_003"};
    const auto isTaken = [&](const std::wstring& n) { return taken.count(n) != 0; };
    EXPECT_EQ(makeUniqueScanName(L"Scan", isTaken), L"Scan_002");
    EXPECT_EQ(makeUniqueScanName(L"Other", isTaken), L"Other");
}

TEST(SupportedBasename, SupportedExtensionsAreDroppedInAnyCase)
{
    // The extension .old is not a supported one and so belongs to the name. A dot in a folder
    // name, as in /a/b.c/noext, does not start an extension.
    const struct {
        std::wstring path;
        std::wstring basename;
    } cases[] = {
        {L"/d/Scan 7.e57", L"Scan 7"}, {L"/d/Scan 7.E57", L"Scan 7"}, {L"/d/Scan.old", L"Scan.old"},
        {L"room.pts", L"room"},        {L"/a/b.c/noext", L"noext"},   {L"x.XVC", L"x"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ImportUtils::getSupportedBasename(c.path), c.basename) << XVString(c.path).getString();
    EXPECT_EQ(ImportUtils::replaceSupportedExtension(L"D/Scan 7.pts", L".xvs"), L"D/Scan 7.xvs");
    // With no supported extension to replace, the new one is appended and .old stays.
    EXPECT_EQ(ImportUtils::replaceSupportedExtension(L"D/Scan.old", L".xvs"), L"D/Scan.old.xvs");
}

// Gives each test a registry that knows only the plug-in, plus a temporary folder for scan files.
// The members are built before SetUp and destroyed after TearDown, so the registry is emptied
// while both folders still exist.
class PluginRegistry : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The registry outlives a test, and names claimed earlier would change the names expected
        // here.
        ImportUtils::getImportFileManager().reset();
        ASSERT_TRUE(ImportCodecUtils::loadExternalPlugins(plugins.path().wstring()));
    }
    void TearDown() override { ImportUtils::getImportFileManager().reset(); }

    xvtest::PluginFolder plugins{{"xvts_current"}};
    xvtest::TempDir dir{"registry"};
};

TEST_F(PluginRegistry, SeveralScansAreNamedAfterFileAndHeaderOneScanAfterItsHeader)
{
    auto& registry = ImportUtils::getImportFileManager();
    // The names inside the file decide the result: North.xvts loses its supported extension. With
    // two scans the file stem goes in front, giving site_North; a lone scan keeps the plain North.
    xvtest::writePluginScan(dir / "site.xvts", {"North.xvts", "South"}, 3);
    xvtest::writePluginScan(dir / "single.xvts", {"North.xvts"}, 3);
    const std::wstring site = (dir / "site.xvts").wstring();
    const std::wstring single = (dir / "single.xvts").wstring();

    ASSERT_TRUE(registry.addSubScans(site));
    EXPECT_EQ(registry.getSubScans(site), (std::vector<std::wstring>{L"site_North", L"site_South"}));
    // The start value 99 is no index in this file, so a result of 1 must have been written by the
    // call.
    std::uint64_t index = 99;
    ASSERT_TRUE(registry.isValidSubScan(L"site_South", site, index));
    EXPECT_EQ(index, 1u);
    EXPECT_TRUE(registry.isSubScanParentFile(site));

    ASSERT_TRUE(registry.addSubScans(single));
    EXPECT_EQ(registry.getSubScans(single), (std::vector<std::wstring>{L"North"}));
    // Another file's name is not valid for this one; index stays untouched.
    index = 99;
    EXPECT_FALSE(registry.isValidSubScan(L"site_North", single, index));
    EXPECT_EQ(index, 99u);
}

TEST_F(PluginRegistry, AFileIsReadOnceAndAnEmptyFileIsAParentWithoutScans)
{
    auto& registry = ImportUtils::getImportFileManager();
    const std::wstring site = (dir / "site.xvts").wstring();
    xvtest::writePluginScan(dir / "site.xvts", {"A", "B"}, 2);
    ASSERT_TRUE(registry.addSubScans(site));
    // Rewritten with other scans: a registered file is not read again.
    xvtest::writePluginScan(dir / "site.xvts", {"C"}, 2);
    // Registering a known file again still succeeds, and the names from the first reading stay.
    ASSERT_TRUE(registry.addSubScans(site));
    EXPECT_EQ(registry.getSubScans(site), (std::vector<std::wstring>{L"site_A", L"site_B"}));

    const std::wstring empty = (dir / "empty.xvts").wstring();
    xvtest::writePluginScan(dir / "empty.xvts", {}, 0);
    // A readable file with no scans counts as registered: the call succeeds, the list is empty and
    // the file is a parent. An unknown format or a missing file returns false instead.
    EXPECT_TRUE(registry.addSubScans(empty));
    EXPECT_TRUE(registry.getSubScans(empty).empty());
    EXPECT_TRUE(registry.isSubScanParentFile(empty));

    // Neither a file manager nor a plug-in knows it.
    EXPECT_FALSE(registry.addSubScans((dir / "plain.pts").wstring()));
    EXPECT_FALSE(registry.addSubScans((dir / "missing.xvts").wstring()));
}

TEST_F(PluginRegistry, NamesFromFileContentsNeverLeaveTheFolder)
{
    auto& registry = ImportUtils::getImportFileManager();
    const std::wstring evil = (dir / "evil.xvts").wstring();
    // Both names come from the file's content and would climb out of a folder if used as path
    // parts. The test fixes their number and that each passes the name check, not their exact
    // spelling.
    xvtest::writePluginScan(dir / "evil.xvts", {"..", "../../up"}, 2);
    ASSERT_TRUE(registry.addSubScans(evil));
    const std::vector<std::wstring> names = registry.getSubScans(evil);
    ASSERT_EQ(names.size(), 2u);
    for (const std::wstring& name : names)
        EXPECT_TRUE(isPathSafeScanName(name)) << XVString(name).getString();
}

TEST_F(PluginRegistry, EqualScanNamesOfTwoFilesStayApart)
{
    auto& registry = ImportUtils::getImportFileManager();
    const std::wstring first = (dir / "first.xvts").wstring();
    const std::wstring second = (dir / "second.xvts").wstring();
    xvtest::writePluginScan(dir / "first.xvts", {"Scan"}, 2);
    xvtest::writePluginScan(dir / "second.xvts", {"Scan"}, 2);
    // The order matters: the first file takes the plain name Scan, so the second has to put its
    // stem in front.
    ASSERT_TRUE(registry.addSubScans(first));
    ASSERT_TRUE(registry.addSubScans(second));
    EXPECT_EQ(registry.getSubScans(first), (std::vector<std::wstring>{L"Scan"}));
    EXPECT_EQ(registry.getSubScans(second), (std::vector<std::wstring>{L"second_Scan"}));
    std::uint64_t index = 0;
    EXPECT_TRUE(registry.isValidSubScan(L"Scan", first, index));
    std::wstring container;
    // Maps the registered name back to the one used inside the file, which is needed to find the
    // scan there.
    ASSERT_TRUE(registry.getContainerScanName(L"second_Scan", second, container));
    EXPECT_EQ(container, L"Scan");

    // Single-scan files: the same file keeps its name, another file gets a free one.
    const std::wstring a = (dir / "a" / "room.pts").wstring();
    const std::wstring b = (dir / "b" / "room.pts").wstring();
    // Claims go by name and path together. These files are never written, so the claim does not
    // depend on their existence. Repeating a claim returns the earlier answer, so room_001 does
    // not move on to room_002.
    EXPECT_EQ(registry.claimScanName(L"room", a), L"room");
    EXPECT_EQ(registry.claimScanName(L"room", b), L"room_001");
    EXPECT_EQ(registry.claimScanName(L"room", a), L"room");
    EXPECT_EQ(registry.claimScanName(L"room", b), L"room_001");
    // A sub-scan name already claimed by a single file is not taken over.
    EXPECT_EQ(registry.claimScanName(L"Scan", a), L"room_Scan");
}

TEST_F(PluginRegistry, StructuredFlagComesFromTheExtensionOrTheRegisteredHeader)
{
    // The extension alone settles this, in any case of letters, for a file that does not exist.
    EXPECT_TRUE(ImportUtils::isStructuredData(XVString(L"any"), XVString(L"/nowhere/x.XVC")));
    EXPECT_FALSE(ImportUtils::isStructuredData(XVString(L"/nowhere/x.pts")));
    const std::wstring grid = (dir / "grid.xvts").wstring();
    {
        // The inner scope closes the stream, so the text is on disk before the registry reads it.
        std::ofstream out(dir / "grid.xvts");
        out << "xvts\nscan flat 0 0 - 0 0 0 0 0 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1\n"
            << "scan dome 1 0 - 0 10 10 0 6.283 -1 1 0.6283 0.2 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1\n";
    }
    ASSERT_TRUE(ImportUtils::getImportFileManager().addSubScans(grid));
    EXPECT_FALSE(ImportUtils::isStructuredData(XVString(L"grid_flat"), XVString(grid)));
    EXPECT_TRUE(ImportUtils::isStructuredData(XVString(L"grid_dome"), XVString(grid)));
    // Asked without a scan name, the file counts as structured although its first scan is not.
    EXPECT_TRUE(ImportUtils::isStructuredData(XVString(grid)));
}

// A registration repository's shots, as the registry reads them.
class ShotList final : public Data::IXVShotRepository {
public:
    void add(const std::wstring& rawFile)
    {
        auto shot = std::make_shared<Data::XVShot>(Foundation::XVUUID(), XVString(rawFile));
        mShots.push_back(shot);
    }
    Foundation::XVBuffer<Foundation::XVUUID> getShotIds() const override
    {
        Foundation::XVBuffer<Foundation::XVUUID> ids;
        for (const auto& s : mShots)
            ids.append(s->getShotId());
        return ids;
    }
    // Searches in the order of adding and returns an empty pointer for an unknown id.
    std::shared_ptr<Data::XVShot> getShot(const Foundation::XVUUID& id) const override
    {
        for (const auto& s : mShots)
            if (s->getShotId() == id)
                return s;
        return {};
    }

private:
    std::vector<std::shared_ptr<Data::XVShot>> mShots;
};

TEST_F(PluginRegistry, RepositoryShotsRegisterTheirRawFilesThatExist)
{
    auto& registry = ImportUtils::getImportFileManager();
    xvtest::writePluginScan(dir / "shots.xvts", {"East", "West"}, 3);
    const std::wstring raw = (dir / "shots.xvts").wstring();
    ShotList shots;
    // The missing file comes first and an empty path last, so the existing file is registered only
    // if a bad entry does not end the loop over the shots.
    shots.add((dir / "gone.xvts").wstring());
    shots.add(raw);
    shots.add(L"");
    registry.addSubScans(shots);
    EXPECT_EQ(registry.getSubScans(raw), (std::vector<std::wstring>{L"shots_East", L"shots_West"}));
    EXPECT_FALSE(registry.isSubScanParentFile((dir / "gone.xvts").wstring()));
}

} // namespace
