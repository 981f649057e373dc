/*
 * Runs the project writer on real files in a scratch folder, following a save from the temporary
 * folder through packing to the backups. The writer names its XML and preview after its file id,
 * packs those two into the archive and removes the temporary folder at the end. Earlier project
 * files move into a support folder beside the project as numbered backups, where a higher number
 * means a newer one.
 */
#include "project/ProjectConstants.h"
#include "project/ProjectFileWriter.h"

#include "platform/filesystem/XVFileSystem.h"

#include "ProjectTestSupport.h"
#include "ScratchFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

using namespace Velmora::Oravex;
using Data::ProjectFileWriter;

using project_test::readAll;
using project_test::readZip;
using project_test::wide;
using project_test::writeAll;
using Entry = project_test::ZipEntry;

TEST(ProjectArchive, PacksOnlyThisSavesXmlAndPreview)
{
    test_support::ScratchFolder dir;
    ProjectFileWriter writer(wide(dir.file("site.xvp")));
    ASSERT_EQ(writer.ensureTempFolder(), Foundation::StatusSuccess);
    const std::string temp = writer.getTempFolder().getString();
    const std::string id = writer.getFileId().getString();
    const std::string xml(100000, 'x'); // bigger than one copy buffer
    writeAll(temp + "/" + id + ".xml", xml);
    writeAll(temp + "/" + id + ".jpg", "\xFF\xD8jpeg");
    // This file and the next two must stay out of the archive. The last has the right id but an
    // upper-case extension, so names are compared with case.
    writeAll(temp + "/other.xml", "<x/>");
    writeAll(temp + "/old.xvp", "zip");
    writeAll(temp + "/" + id + ".XML", "upper");
    // The archive is created inside the folder that is being packed, so the packing must not pick
    // up its own output.
    const std::string archive = temp + "/temp.xvp";
    ASSERT_EQ(writer.packProjectFolder(wide(archive)), Foundation::StatusSuccess);
    const std::vector<Entry> entries = readZip(archive);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].name, id + ".xml");
    EXPECT_EQ(entries[0].data, xml);
    EXPECT_EQ(entries[1].name, id + ".jpg");
    // Method 8 in a ZIP entry is deflate, so both entries must be compressed and not just stored.
    for (const Entry& e : entries)
        EXPECT_EQ(e.method, 8) << e.name;
    writer.cleanUp();
    EXPECT_FALSE(std::filesystem::exists(temp));
}

TEST(ProjectArchive, LinkedPreviewAndMissingXmlAreRefused)
{
    test_support::ScratchFolder dir;
    writeAll(dir.file("secret.txt"), "not for the archive");
    ProjectFileWriter writer(wide(dir.file("site.xvp")));
    ASSERT_EQ(writer.ensureTempFolder(), Foundation::StatusSuccess);
    const std::string temp = writer.getTempFolder().getString();
    const std::string id = writer.getFileId().getString();
    const std::string archive = temp + "/temp.xvp";
    // Without the XML there is no project to pack, so this fails. The same writer can be used
    // again once the file is there.
    EXPECT_EQ(writer.packProjectFolder(wide(archive)), Foundation::StatusFailed) << "no XML";
    EXPECT_FALSE(writer.getErrorText().empty());
    writeAll(temp + "/" + id + ".xml", "<Velmora/>");
    // The preview has the right name but is a link to a file outside the temporary folder.
    // Following it would put that file's content into the archive. The preview is left out and
    // packing still succeeds, since the XML alone is enough.
    std::filesystem::create_symlink(dir.file("secret.txt"), temp + "/" + id + ".jpg");
    ASSERT_EQ(writer.packProjectFolder(wide(archive)), Foundation::StatusSuccess);
    const std::vector<Entry> entries = readZip(archive);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name, id + ".xml");
    writer.cleanUp();
}

TEST(ProjectArchive, SupportFolderOfAProjectPath)
{
    test_support::ScratchFolder dir;
    // The preset text shows that an empty project path leaves the output untouched. A missing
    // support folder is different: the call reports StatusFolderMissing but still fills in the
    // path.
    Foundation::XVString folder(L"unchanged");
    EXPECT_EQ(Data::getSupportFolder(Foundation::XVString(), folder), Foundation::StatusInvalidPath);
    EXPECT_EQ(folder.getWString(), L"unchanged");
    const std::string project = dir.file("site.xvp");
    EXPECT_EQ(Data::getSupportFolder(Foundation::XVString(project), folder), Foundation::StatusFolderMissing);
    EXPECT_EQ(folder.getString(), dir.file("site Support"));
    std::filesystem::create_directory(dir.file("site Support"));
    EXPECT_EQ(Data::getSupportFolder(Foundation::XVString(project), folder), Foundation::StatusSuccess);
}

TEST(ProjectArchive, BackupsRotateByAgeIntoTheSupportFolder)
{
    test_support::ScratchFolder dir;
    const std::string project = dir.file("site.xvp");
    const std::string support = dir.file("site Support");
    auto bk = [&](int n) { return support + "/site.xvp.bk" + std::to_string(n); };

    {
        ProjectFileWriter writer(wide(project));
        EXPECT_TRUE(writer.backupProjectFile()) << "no project file yet: nothing to do";
        EXPECT_FALSE(std::filesystem::exists(support));
    }
    // Versions v1..v5 of the project file, each backed up before the next replaces it.
    for (int v = 1; v <= 5; ++v) {
        writeAll(project, "v" + std::to_string(v));
        // Each version gets a new writer, so the rotation has to work from the files on disk and
        // cannot rely on anything a writer remembers.
        ProjectFileWriter writer(wide(project));
        EXPECT_TRUE(writer.backupProjectFile()) << v;
    }
    // Three backups are kept. After v3 they hold v1, v2, v3; v4 pushes out v1 and v5 pushes out
    // v2, which leaves v3, v4, v5.
    EXPECT_EQ(readAll(bk(1)), "v3");
    EXPECT_EQ(readAll(bk(2)), "v4");
    EXPECT_EQ(readAll(bk(3)), "v5");
    EXPECT_FALSE(std::filesystem::exists(bk(4)));

    // A gap (the oldest deleted by hand) closes up; the new backup is still the newest.
    std::filesystem::remove(bk(1));
    writeAll(project, "v6");
    ProjectFileWriter writer(wide(project));
    EXPECT_TRUE(writer.backupProjectFile());
    // After the removal v4 and v5 are in slots 2 and 3. They move down to 1 and 2, and v6 takes
    // slot 3, so no version is dropped.
    EXPECT_EQ(readAll(bk(1)), "v4");
    EXPECT_EQ(readAll(bk(2)), "v5");
    EXPECT_EQ(readAll(bk(3)), "v6");
}

TEST(ProjectArchive, RestoreUndoesThisSavesBackupStep)
{
    test_support::ScratchFolder dir;
    const std::string project = dir.file("site.xvp");
    const std::string support = dir.file("site Support");
    std::filesystem::create_directory(support);
    // All three slots are taken, so the backup has to push out old1. Restoring must bring it back,
    // which means its content has to survive until then.
    for (int n = 1; n <= 3; ++n)
        writeAll(support + "/site.xvp.bk" + std::to_string(n), "old" + std::to_string(n));
    writeAll(project, "current");
    ProjectFileWriter writer(wide(project));
    ASSERT_TRUE(writer.backupProjectFile());
    EXPECT_EQ(readAll(support + "/site.xvp.bk3"), "current");
    writer.restoreProjectBackup();
    for (int n = 1; n <= 3; ++n)
        EXPECT_EQ(readAll(support + "/site.xvp.bk" + std::to_string(n)), "old" + std::to_string(n));
    EXPECT_EQ(readAll(project), "current");
    // Comparing the whole folder listing also catches a helper file left under some other name.
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(support))
        names.insert(e.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string>{"site.xvp.bk1", "site.xvp.bk2", "site.xvp.bk3"}));
}

TEST(ProjectArchive, WriterMakesItsFolderAndDocumentOnceAndLeavesNothingAfterSave)
{
    test_support::ScratchFolder dir;
    ProjectFileWriter writer(wide(dir.file("site.xvp")));
    // Asking for the preview path is enough to create the temporary folder; ensureTempFolder is
    // not called first.
    const std::wstring preview = writer.getPreviewImagePath();
    ASSERT_FALSE(preview.empty());
    const std::string temp = writer.getTempFolder().getString();
    EXPECT_TRUE(std::filesystem::is_directory(temp));
    EXPECT_EQ(Foundation::XVString(preview).getString(), temp + "/" + writer.getFileId().getString() + ".jpg");
    ASSERT_EQ(writer.createDocument(), Foundation::StatusSuccess);
    auto* document = writer.getDocument();
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(writer.createDocument(), Foundation::StatusSuccess);
    EXPECT_EQ(writer.getDocument(), document) << "the second call keeps the document";
    EXPECT_EQ(writer.save(), Foundation::StatusSuccess);
    EXPECT_FALSE(std::filesystem::exists(temp));
    // After a successful save the writer no longer holds a document, so callers must finish their
    // changes before save().
    EXPECT_EQ(writer.getDocument(), nullptr);
    EXPECT_TRUE(std::filesystem::is_regular_file(dir.file("site.xvp")));
}

TEST(ProjectArchive, SaveIntoAMissingFolderFailsWithAReason)
{
    test_support::ScratchFolder dir;
    ProjectFileWriter writer(wide(dir.file("no/such/folder/site.xvp")));
    // This succeeds although the target folder is missing, because the document is prepared apart
    // from it. The failure comes with save(), which must still remove the temporary folder.
    ASSERT_EQ(writer.createDocument(), Foundation::StatusSuccess);
    const std::string temp = writer.getTempFolder().getString();
    EXPECT_EQ(writer.save(), Foundation::StatusFailed);
    EXPECT_FALSE(writer.getErrorText().empty());
    EXPECT_FALSE(std::filesystem::exists(temp));
}
