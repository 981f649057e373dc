/*
 * Runs whole project assemblies: scan files are written to a scratch folder, assembled into a
 * project archive, and the archive is opened again to check its XML and preview. A result code of
 * 100 means success; otherwise the result carries another code and a reason, and names the scan if
 * one was to blame. The failure tests provoke bad scans, a write-protected folder and a full disk,
 * and check that an earlier project survives and nothing is left behind. Some tests change the
 * environment or the engine settings and must put them back.
 */
#include "project/ProjectAssembly.h"
#include "project/ProjectFileWriter.h"

#include "platform/engine/EngineConfig.h"
#include "platform/foundation/XVString.h"

#include "ProjectTestSupport.h"

#include <gtest/gtest.h>

#include <numbers>
#include <cstdlib>
#include <set>
#include <sys/mount.h>

using namespace Velmora::Oravex;
using namespace project_test;
using Data::assembleProject;

namespace {

// Points the system temporary folder at a folder of the test's own while it lives, so the
// writer's temporary folders can be counted without other tests' folders in the way.
class OwnTempFolder {
public:
    // Changes TMPDIR for the whole process. The new folder lies inside the scratch folder, so this
    // object must be declared after it and is then destroyed before it.
    explicit OwnTempFolder(const test_support::ScratchFolder& dir) : mPath(dir.file("tmp"))
    {
        std::filesystem::create_directory(mPath);
        if (const char* old = std::getenv("TMPDIR"))
            mOld = old;
        ::setenv("TMPDIR", mPath.c_str(), 1);
    }
    ~OwnTempFolder()
    {
        // An empty mOld means that TMPDIR was unset or empty before; in both cases the variable is
        // removed.
        if (mOld.empty())
            ::unsetenv("TMPDIR");
        else
            ::setenv("TMPDIR", mOld.c_str(), 1);
    }
    // If the writer's folder does not exist, the error code takes the failure and the loop does
    // not run, so the result is an empty set and not an exception.
    std::set<std::string> foldersLeft() const
    {
        std::set<std::string> out;
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(mPath + "/Velmora/PYLORA", ec))
            out.insert(e.path().string());
        return out;
    }

private:
    std::string mPath;
    std::string mOld;
};

} // namespace

TEST(ProjectAssembly, SavesEveryScanIntoTheArchive)
{
    test_support::ScratchFolder dir;
    std::vector<std::string> ids;
    const auto scans = writeScans(dir, 3, &ids);
    const OwnTempFolder temp(dir);
    const std::string project = dir.file("site.xvp");
    const Data::ProjectAssemblyResult result = assembleProject(scans, wide(project), false);
    ASSERT_EQ(result.code, 100) << std::string(result.reason.begin(), result.reason.end());
    EXPECT_TRUE(temp.foldersLeft().empty()) << "the temporary folder is removed";

    const std::vector<ZipEntry> entries = readZip(project);
    ASSERT_EQ(entries.size(), 2u);
    // Cuts the four characters of ".xml" off the name. The stem is a file id that the test cannot
    // know beforehand, so it is taken from the first entry and the preview must share it.
    const std::string stem = entries[0].name.substr(0, entries[0].name.size() - 4);
    EXPECT_EQ(entries[0].name, stem + ".xml");
    EXPECT_EQ(entries[1].name, stem + ".jpg");

    ProjectXml xml(project);
    ASSERT_NE(xml.root(), nullptr);
    EXPECT_STREQ(xml.root()->Attribute("Version"), "1.0");
    // The comparison includes the order. AssetCollection is absent because the last argument of
    // assembleProject was false; the asset box test passes true and finds it.
    const std::vector<std::string> expected = {"ProjectId",
                                               "Nodes",
                                               "Measurements",
                                               "PointCloudSegmentList",
                                               "ViewStates",
                                               "ViewStates25D",
                                               "LimitBoxes",
                                               "GeoReference",
                                               "GridOrigin",
                                               "LastActiveGeoReference",
                                               "CoordLabel",
                                               "UnitType",
                                               "UnitPrecision",
                                               "AutoUnitAdapt",
                                               "GlobalTransformation",
                                               "CoordinateSystem",
                                               "ShowAnnotations",
                                               "ShowMirrorBall",
                                               "BackgroundColor",
                                               "ActiveColorRamp",
                                               "PreviewImage",
                                               "ProjectMetaData",
                                               "Project"};
    EXPECT_EQ(xml.childTags(), expected);
    std::vector<std::string> nodeIds;
    for (auto* n = xml.root()->FirstChildElement("Nodes")->FirstChildElement("VoxelTreeRunTime"); n != nullptr;
         n = n->NextSiblingElement("VoxelTreeRunTime"))
        nodeIds.push_back(n->Attribute("Id"));
    // The nodes must follow the order in which the scans were passed in.
    EXPECT_EQ(nodeIds, ids);
    EXPECT_EQ(std::to_string(xml.jpg.size()), xml.root()->FirstChildElement("PreviewImage")->Attribute("ImageSize"));
}

TEST(ProjectAssembly, AScanThatCannotBeAddedEndsTheAssemblyWithItsCode)
{
    test_support::ScratchFolder dir;
    auto scans = writeScans(dir, 2);
    writeAll(dir.file("notes.txt"), "text");
    // The file ends after these eight bytes and is expected to fail with StatusParseFailed, a
    // different code from the one for the plain text file.
    writeAll(dir.file("cut.xvs"), "VELMXVOT");
    struct Case {
        std::wstring bad;
        std::int32_t code;
    };
    const std::vector<Case> cases = {
        {wide(dir.file("missing.xvs")), Foundation::StatusPathError},
        {wide(dir.file("notes.txt")), Foundation::StatusProcessorInitFailed},
        {wide(dir.file("cut.xvs")), Foundation::StatusParseFailed},
        {scans[0], Foundation::StatusFailed}, // the same scan twice
    };
    for (const Case& c : cases) {
        // The bad scan stands between two good ones, so the failure comes when one scan has
        // already been added. In the last case the list is scan 0, scan 0, scan 1, and the second
        // entry is the one refused.
        std::vector<std::wstring> list = {scans[0], c.bad, scans[1]};
        // The cases share one project path, which works because a failed assembly writes no file
        // there.
        const std::string project = dir.file("site.xvp");
        const Data::ProjectAssemblyResult result = assembleProject(list, wide(project), false);
        EXPECT_EQ(result.code, c.code);
        EXPECT_EQ(result.failedScan, c.bad);
        EXPECT_FALSE(result.reason.empty());
        EXPECT_FALSE(std::filesystem::exists(project)) << "nothing is written";
    }
}

TEST(ProjectAssembly, ScanWithWarningsCountsAsLoaded)
{
    test_support::ScratchFolder dir;
    xvs_test::ScanHeaderSpec noId;
    // A scan without an id is still accepted: the code is 100, just as for a scan without
    // warnings.
    noId.id.clear();
    ASSERT_TRUE(xvs_test::writeScanFile(dir.file("a.xvs"), noId));
    const Data::ProjectAssemblyResult result =
        assembleProject({wide(dir.file("a.xvs"))}, wide(dir.file("p.xvp")), false);
    EXPECT_EQ(result.code, 100);
}

TEST(ProjectAssembly, AssetBoxesEncloseTheTurnedScan)
{
    test_support::ScratchFolder dir;
    xvs_test::ScanHeaderSpec spec;
    // The box runs from (1, 2, 3) to (4, 6, 8), so its sides are 3, 4 and 5. Three different
    // lengths make swapped axes visible.
    spec.boundsMin[0] = 1;
    spec.boundsMin[1] = 2;
    spec.boundsMin[2] = 3;
    spec.boundsMax[0] = 4;
    spec.boundsMax[1] = 6;
    spec.boundsMax[2] = 8;
    ASSERT_TRUE(xvs_test::writeScanFile(dir.file("plain.xvs"), spec));
    // The spec is used again for the second file, so it needs a new id to count as a different
    // scan.
    spec.id = xvs_test::freshScanId();
    spec.rotation[2] = std::numbers::pi / 2; // (x, y) -> (-y, x)
    ASSERT_TRUE(xvs_test::writeScanFile(dir.file("turned.xvs"), spec));
    const std::string project = dir.file("assets.xvp");
    ASSERT_EQ(assembleProject({wide(dir.file("plain.xvs")), wide(dir.file("turned.xvs"))}, wide(project), true).code,
              100);

    ProjectXml xml(project);
    const auto* collection = xml.root()->FirstChildElement("AssetCollection");
    ASSERT_NE(collection, nullptr);
    struct Expect {
        const char* name;
        double size[3];
        double min[3];
    };
    // For the turned scan the new x is -y, from -6 to -2, and the new y is the old x, from 1 to 4.
    // That gives sides of 4 and 3 and the corner (-6, 1); z stays at 3 to 8.
    const Expect expected[] = {{"plain", {3, 4, 5}, {1, 2, 3}}, {"turned", {4, 3, 5}, {-6, 1, 3}}};
    const auto* info = collection->FirstChildElement("AssetInfo");
    for (const Expect& e : expected) {
        ASSERT_NE(info, nullptr);
        EXPECT_STREQ(info->Attribute("AssetName"), e.name);
        const auto* box = info->FirstChildElement("AssetBoundingBox");
        // The results are compared with a tolerance because pi / 2 is rounded, so its cosine is
        // not exactly zero and the turned corners are slightly off.
        EXPECT_NEAR(box->DoubleAttribute("sizeX"), e.size[0], 1e-9) << e.name;
        EXPECT_NEAR(box->DoubleAttribute("sizeY"), e.size[1], 1e-9) << e.name;
        EXPECT_NEAR(box->DoubleAttribute("sizeZ"), e.size[2], 1e-9) << e.name;
        const auto* t = box->FirstChildElement("tform")->FirstChildElement("T");
        EXPECT_NEAR(t->DoubleAttribute("x"), e.min[0], 1e-9) << e.name;
        EXPECT_NEAR(t->DoubleAttribute("y"), e.min[1], 1e-9) << e.name;
        EXPECT_NEAR(t->DoubleAttribute("z"), e.min[2], 1e-9) << e.name;
        // The box is aligned with the axes after turning: the rotation shows up in its size and
        // corner, and its frame has a translation but no R element.
        EXPECT_EQ(box->FirstChildElement("tform")->FirstChildElement("R"), nullptr) << "identity frame";
        int points = 0;
        for (auto* p = info->FirstChildElement("AssetAttachmentPoints")->FirstChildElement("T"); p != nullptr;
             p = p->NextSiblingElement("T"))
            ++points;
        EXPECT_EQ(points, 4);
        // The assets are read in the order of the scans. With too few of them, info becomes null
        // and the check at the top of the loop stops the test.
        info = info->NextSiblingElement("AssetInfo");
    }
}

TEST(ProjectAssembly, SecondSaveKeepsAByteEqualBackupOfTheFirst)
{
    test_support::ScratchFolder dir;
    const auto scans = writeScans(dir, 2);
    const std::string project = dir.file("site.xvp");
    ASSERT_EQ(assembleProject(scans, wide(project), false).code, 100);
    // Must be read before the second assembly, which replaces the file. The first backup is then
    // expected under number 1.
    const std::string first = readAll(project);
    ASSERT_EQ(assembleProject(scans, wide(project), false).code, 100);
    EXPECT_EQ(readAll(dir.file("site Support/site.xvp.bk1")), first);
    EXPECT_NE(readAll(project), first) << "a new project id and file id";
}

TEST(ProjectAssembly, ReadOnlyFolderFailsAndKeepsTheEarlierProject)
{
    test_support::ScratchFolder dir;
    const auto scans = writeScans(dir, 2);
    std::filesystem::create_directory(dir.file("out"));
    const std::string project = dir.file("out/site.xvp");
    ASSERT_EQ(assembleProject(scans, wide(project), false).code, 100);
    const std::string first = readAll(project);
    // Created after the first save, so the folders counted at the end can come from the failing
    // assembly alone.
    const OwnTempFolder temp(dir);
    {
        WriteLock lock(dir.file("out"));
        // GTEST_SKIP returns from the test, so nothing below runs where the write protection has
        // no effect.
        if (!lock.locked())
            GTEST_SKIP() << "this file system lets every write through";
        const Data::ProjectAssemblyResult result = assembleProject(scans, wide(project), false);
        EXPECT_EQ(result.code, -1);
        EXPECT_FALSE(result.reason.empty());
    }
    EXPECT_EQ(readAll(project), first);
    EXPECT_TRUE(temp.foldersLeft().empty());
    // The support folder may be there or not, but no half-written file may remain beside the
    // project.
    for (const auto& e : std::filesystem::directory_iterator(dir.file("out")))
        EXPECT_TRUE(e.path().filename() == "site.xvp" || e.path().filename() == "site Support") << e.path();
}

TEST(ProjectAssembly, FullDiskFailsAndKeepsTheEarlierProject)
{
    test_support::ScratchFolder dir;
    const auto scans = writeScans(dir, 2);
    // The scans stay in the scratch folder, outside the small disk, so the disk has to hold just
    // the project and the filler.
    const std::string disk = dir.file("disk");
    std::filesystem::create_directory(disk);
    if (::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=256k") != 0)
        GTEST_SKIP() << "no small tmpfs can be mounted here (needs root); the full-disk case is not run";
    // Unmounts on any way out, including a failed ASSERT. Declared after the scratch folder, it
    // runs first, so the disk is detached before the folder goes. MNT_DETACH works even while
    // files on it are still open.
    struct Unmount {
        std::string path;
        ~Unmount() { ::umount2(path.c_str(), MNT_DETACH); }
    } unmount{disk};

    const std::string project = disk + "/site.xvp";
    ASSERT_EQ(assembleProject(scans, wide(project), false).code, 100);
    const std::string first = readAll(project);
    // Fill what is left of the disk.
    {
        // Up to 1000 blocks of 4096 bytes are about 4 MB, far more than the 256 KB disk holds, so
        // the stream fails and ends the loop early. The inner scope closes the file before the
        // assembly starts.
        std::ofstream filler(disk + "/filler", std::ios::binary);
        const std::string block(4096, 'f');
        for (int i = 0; i < 1000 && filler; ++i)
            filler.write(block.data(), static_cast<std::streamsize>(block.size()));
    }
    const Data::ProjectAssemblyResult result = assembleProject(scans, wide(project), false);
    EXPECT_EQ(result.code, -1);
    // The old project must be unchanged byte for byte. A save that emptied it first and then ran
    // out of space would lose it.
    EXPECT_EQ(readAll(project), first);
    for (const auto& e : std::filesystem::recursive_directory_iterator(disk)) {
        const std::string name = e.path().filename().string();
        // The first save made no support folder, so the failed one leaves none either.
        EXPECT_TRUE(name == "site.xvp" || name == "filler") << "left behind: " << name;
    }
}

TEST(ProjectAssembly, SaveRemovesTheRangeImageIndexFilesBesideEachScan)
{
    test_support::ScratchFolder dir;
    const auto scans = writeScans(dir, 2);
    for (int i = 0; i < 2; ++i) {
        writeAll(dir.file("scan" + std::to_string(i) + "_inter18_0.temp16"), "x");
        writeAll(dir.file("scan" + std::to_string(i) + "_inter29_0.temp27"), "y");
    }
    // Has the same ending, but no scan in the project is called "other". The files to delete are
    // found by the scan's name and not by the ending alone.
    writeAll(dir.file("other_inter18_0.temp16"), "not ours");
    ASSERT_EQ(assembleProject(scans, wide(dir.file("p.xvp")), false).code, 100);
    for (int i = 0; i < 2; ++i) {
        EXPECT_FALSE(std::filesystem::exists(dir.file("scan" + std::to_string(i) + "_inter18_0.temp16")));
        EXPECT_FALSE(std::filesystem::exists(dir.file("scan" + std::to_string(i) + "_inter29_0.temp27")));
    }
    EXPECT_TRUE(std::filesystem::exists(dir.file("other_inter18_0.temp16")));
}

TEST(ProjectAssembly, WithoutPreviewRenderingTheArchiveHoldsTheXmlAlone)
{
    test_support::ScratchFolder dir;
    const auto scans = writeScans(dir, 1);
    Engine::getProjectConfig().setPreviewRenderingEnabled(false);
    const Data::ProjectAssemblyResult result = assembleProject(scans, wide(dir.file("p.xvp")), false);
    // The setting is shared with later tests, so it is switched back on before the ASSERT, which
    // would leave the function on failure.
    Engine::getProjectConfig().setPreviewRenderingEnabled(true);
    ASSERT_EQ(result.code, 100);
    ProjectXml xml(dir.file("p.xvp"));
    EXPECT_TRUE(xml.jpgName.empty());
    // The PreviewImage element is written even without a picture, with a size of 0.
    EXPECT_STREQ(xml.root()->FirstChildElement("PreviewImage")->Attribute("ImageSize"), "0");
}

TEST(ProjectAssembly, ScanPathsWithAnyCharactersComeBackFromTheArchiveAsTheyWere)
{
    test_support::ScratchFolder dir;
    // Mixes UTF-8 characters of two and three bytes, the five characters that XML reserves, and a
    // tab, all of which can stand in a Linux file name.
    const std::string name = "r\xC3\xA9sum\xC3\xA9 \xE4\xB8\xAD &<>\"' tab\there";
    xvs_test::ScanHeaderSpec spec;
    spec.id = xvs_test::freshScanId();
    const std::string scanFile = dir.file(name + ".xvs");
    ASSERT_TRUE(xvs_test::writeScanFile(scanFile, spec));
    Data::ScanShotSource source;
    source.scanFile = Foundation::XVString(scanFile).getWString();
    // This file is never created and the assembly still succeeds: the raw path is recorded as
    // text, line breaks included.
    const std::string rawFile = dir.file("raw\nline\rend.pts");
    source.rawFile = Foundation::XVString(rawFile).getWString();
    const std::string project = dir.file("site.xvp");
    const Data::ProjectAssemblyResult result = assembleProject({source}, wide(project), false);
    ASSERT_EQ(result.code, 100) << Foundation::XVString(result.reason).getString();

    ProjectXml xml(project);
    ASSERT_NE(xml.root(), nullptr);
    const tinyxml2::XMLElement* shot = xml.root()->FirstChildElement("Project");
    // The null check lets a missing Project element end in the ASSERT below and not in a crash.
    shot = shot != nullptr ? shot->FirstChildElement("ShotInfo") : nullptr;
    ASSERT_NE(shot, nullptr);
    EXPECT_EQ(shot->Attribute("name"), name);
    EXPECT_EQ(shot->Attribute("path"), scanFile);
    // The scan and the project lie in the same folder, so the relative path is just the file name.
    EXPECT_EQ(shot->Attribute("relativePath"), name + ".xvs");
    EXPECT_EQ(shot->Attribute("rawScanPath"), rawFile);
    // Written as it is, a tab or line break would reach a conforming reader as a space.
    std::string text;
    // The parser hands back decoded characters, so the checks above cannot tell how they were
    // written. The raw XML text is needed to see the references 9, 10 and 13 for tab, line feed
    // and carriage return.
    for (const ZipEntry& e : readZip(project))
        if (e.name == xml.xmlName)
            text = e.data;
    EXPECT_NE(text.find("tab&#9;here"), std::string::npos);
    EXPECT_NE(text.find("raw&#10;line&#13;end.pts"), std::string::npos);
}
