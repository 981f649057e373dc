/*
 * Exercises the file system helpers in two ways. The path functions run on tables of strings, with
 * no file behind them, so any path can stand in a row. The disk functions run for real inside a
 * temporary folder that the fixture creates before each test and deletes after it, and the results
 * are checked through other helpers, streams or stat. Names with spaces and non-ASCII letters
 * recur so that the conversion between wide strings and file names is covered as well.
 */
#include "platform/filesystem/XVFileSystem.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <sys/stat.h>

using namespace Velmora::Oravex::Foundation;

namespace {

// A fresh folder per test, removed afterwards.
class XVFileSystemFolder : public ::testing::Test {
protected:
    // A fatal failure here makes the framework skip the test body, so no test runs with an unset
    // root. TearDown still runs then, which is harmless with an empty mRoot because removeAll
    // refuses an empty path.
    void SetUp() override { ASSERT_TRUE(XVFileSystem::createTempDirectory(mRoot, XVString(L"xv-platform-tests"))); }
    void TearDown() override { XVFileSystem::removeAll(mRoot); }

    XVString path(const wchar_t* name) const { return XVFileSystem::combine(mRoot, XVString(name)); }

    static void writeFile(const XVString& p, const std::string& content)
    {
        // Binary mode keeps the byte count equal to content.size(), which the size checks rely on.
        // The stream closes on return, so the bytes are written out before the caller looks at the
        // file.
        std::ofstream out(p.getString(), std::ios::binary | std::ios::trunc);
        out << content;
    }
    static std::string readFile(const XVString& p)
    {
        // A file that cannot be opened reads as an empty string, so a comparison with non-empty
        // text also fails when the file is missing.
        std::ifstream in(p.getString(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    XVString mRoot;
};

} // namespace

TEST(XVFileSystemPaths, ComponentTable)
{
    struct Case {
        const wchar_t* path;
        const wchar_t* parent;
        const wchar_t* filename;
        const wchar_t* basename;
        const wchar_t* extension;
        const wchar_t* lowerExtension;
    };
    // Only the last dot of the last component starts an extension: "archive.tar.GZ" gives
    // "archive.tar" and ".GZ", while the dot in "dir.v2" is ignored. A leading dot, as in
    // ".hidden", belongs to the name. One trailing slash is dropped before splitting, so
    // "/folder/sub/" has the parent "/folder" and the name "sub".
    const std::vector<Case> cases = {
        {L"/data/scan 01.PTS", L"/data", L"scan 01.PTS", L"scan 01", L".PTS", L".pts"},
        {L"/data/Gr\u00f6\u00dfe \u00c4rger.E57", L"/data", L"Gr\u00f6\u00dfe \u00c4rger.E57",
         L"Gr\u00f6\u00dfe \u00c4rger", L".E57", L".e57"},
        {L"rel/dir.v2/name", L"rel/dir.v2", L"name", L"name", L"", L""},
        {L"/a/b/archive.tar.GZ", L"/a/b", L"archive.tar.GZ", L"archive.tar", L".GZ", L".gz"},
        {L"/home/u/.hidden", L"/home/u", L".hidden", L".hidden", L"", L""},
        {L"/out/scan.xvs_temp", L"/out", L"scan.xvs_temp", L"scan", L".xvs_temp", L".xvs_temp"},
        {L"/folder/sub/", L"/folder", L"sub", L"sub", L"", L""},
        {L"/top", L"/", L"top", L"top", L"", L""},
        {L"plain.txt", L"", L"plain.txt", L"plain", L".txt", L".txt"},
        {L"/\u0398\u0395\u03a3\u0397/\u03a3\u03ac\u03c1\u03c9\u03c3\u03b7.XYZ", L"/\u0398\u0395\u03a3\u0397",
         L"\u03a3\u03ac\u03c1\u03c9\u03c3\u03b7.XYZ", L"\u03a3\u03ac\u03c1\u03c9\u03c3\u03b7", L".XYZ", L".xyz"},
        {L"", L"", L"", L"", L"", L""},
    };
    for (const auto& c : cases) {
        // The checks below do not say which row they belong to; this trace adds the path to any
        // failure message.
        SCOPED_TRACE(XVString(c.path).getString());
        const XVString p(c.path);
        EXPECT_EQ(XVFileSystem::parentPath(p).getWString(), c.parent);
        EXPECT_EQ(XVFileSystem::filename(p).getWString(), c.filename);
        EXPECT_EQ(XVFileSystem::basename(p).getWString(), c.basename);
        EXPECT_EQ(XVFileSystem::extension(p).getWString(), c.extension);
        EXPECT_EQ(XVFileSystem::lowercaseExtension(p).getWString(), c.lowerExtension);
    }
}

TEST(XVFileSystemPaths, ReplaceExtensionAndCombineTable)
{
    struct Replace {
        const wchar_t* path;
        const wchar_t* ext;
        const wchar_t* result;
    };
    // The new extension may come with or without its dot: "diff" turns "a.b.c" into "a.b.diff". An
    // empty one strips the old extension, and a path without one simply gains it, even below a
    // folder such as "dir.d".
    const std::vector<Replace> replaces = {
        {L"/out/my scan.xvs", L".xvc", L"/out/my scan.xvc"},
        {L"/out/my scan.xvs", L".xvc_temp", L"/out/my scan.xvc_temp"},
        {L"/out/\u00e9t\u00e9 2.e57", L".thumbnail", L"/out/\u00e9t\u00e9 2.thumbnail"},
        {L"/out/noext", L".llt", L"/out/noext.llt"},
        {L"/out/dir.d/noext", L".llt", L"/out/dir.d/noext.llt"},
        {L"/out/a.b.c", L"diff", L"/out/a.b.diff"},
        {L"/out/a.b", L"", L"/out/a"},
    };
    for (const auto& r : replaces)
        EXPECT_EQ(XVFileSystem::replaceExtension(XVString(r.path), XVString(r.ext)).getWString(), r.result)
            << XVString(r.path).getString();

    struct Combine {
        const wchar_t* a;
        const wchar_t* b;
        const wchar_t* result;
    };
    // Exactly one separator ends up between the parts however many they bring. A leading slash on
    // the second part does not make it absolute, unlike with std::filesystem's operator/. An empty
    // part adds no separator.
    const std::vector<Combine> combines = {
        {L"/tmp/dir", L"file name.txt", L"/tmp/dir/file name.txt"},
        {L"/tmp/dir/", L"file", L"/tmp/dir/file"},
        {L"/tmp/dir//", L"/file", L"/tmp/dir/file"},
        {L"/tmp/\u00fcber", L"\u00c4 b", L"/tmp/\u00fcber/\u00c4 b"},
        {L"", L"file", L"file"},
        {L"/dir", L"", L"/dir"},
        {L"/", L"etc", L"/etc"},
    };
    for (const auto& c : combines)
        EXPECT_EQ(XVFileSystem::combine(XVString(c.a), XVString(c.b)).getWString(), c.result)
            << XVString(c.a).getString();
    EXPECT_EQ(XVFileSystem::pathSeparator().getWString(), L"/");
}

TEST_F(XVFileSystemFolder, UniqueSubfoldersAreNewPrivateAndDistinct)
{
    std::set<std::wstring> made;
    for (int i = 0; i < 20; ++i) {
        XVString created;
        ASSERT_TRUE(XVFileSystem::createUniqueSubdir(mRoot, created));
        EXPECT_EQ(XVFileSystem::parentPath(created), mRoot);
        EXPECT_TRUE(XVFileSystem::isDirectory(created));
        EXPECT_TRUE(XVFileSystem::isEmpty(created));
        struct stat st {};
        ASSERT_EQ(::stat(created.getString().c_str(), &st), 0);
        // The mask drops the file type bits and leaves the permissions: 0700 means that the owner
        // alone can enter the folder.
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        // A repeated name would collapse in the set and leave fewer than 20 entries.
        made.insert(created.getWString());
    }
    EXPECT_EQ(made.size(), 20u);

    // The same string goes through both failing calls, so the single comparison at the end shows
    // that neither a missing parent nor a plain file as parent touches the output.
    XVString untouched(L"unchanged");
    EXPECT_FALSE(XVFileSystem::createUniqueSubdir(path(L"missing parent"), untouched));
    writeFile(path(L"a file"), "x");
    EXPECT_FALSE(XVFileSystem::createUniqueSubdir(path(L"a file"), untouched));
    EXPECT_EQ(untouched.getWString(), L"unchanged");
}

TEST_F(XVFileSystemFolder, RenameReplacesAnExistingTarget)
{
    const XVString from = path(L"scan.xvs_temp"), to = path(L"scan \u00e9.xvs");
    writeFile(from, "new content");
    // The old text is longer on purpose: overwriting without truncation would leave its tail
    // behind the new text.
    writeFile(to, "old content that is longer");
    ASSERT_TRUE(XVFileSystem::rename(from, to));
    EXPECT_FALSE(XVFileSystem::exists(from));
    EXPECT_EQ(readFile(to), "new content");

    // A failed rename must have no side effects: no target appears, and an empty source path
    // leaves the existing target in place.
    EXPECT_FALSE(XVFileSystem::rename(path(L"does not exist"), path(L"target")));
    EXPECT_FALSE(XVFileSystem::exists(path(L"target")));
    EXPECT_FALSE(XVFileSystem::rename(XVString(), to));
    EXPECT_TRUE(XVFileSystem::exists(to));
}

TEST_F(XVFileSystemFolder, RenameAcrossFileSystemsCopiesIntoPlace)
{
    // /dev/shm is a separate tmpfs on most Linux systems; without one there is nothing to test.
    struct stat here {
    }, shm{};
    // Different st_dev values mean different file systems. The system's own rename fails between
    // those, so the content has to be copied.
    if (::stat(mRoot.getString().c_str(), &here) != 0 || ::stat("/dev/shm", &shm) != 0 || here.st_dev == shm.st_dev)
        GTEST_SKIP() << "no second file system available";
    XVString other;
    if (!XVFileSystem::createUniqueSubdir(XVString(L"/dev/shm"), other))
        GTEST_SKIP() << "/dev/shm not writable";
    const XVString from = XVFileSystem::combine(other, XVString(L"payload"));
    writeFile(from, std::string(100000, 'z'));
    const XVString to = path(L"moved");
    writeFile(to, "old");
    const bool moved = XVFileSystem::rename(from, to);
    // This folder lies outside mRoot, so TearDown would not remove it. It goes before the
    // assertion, which would leave the test early on failure.
    XVFileSystem::removeAll(other);
    ASSERT_TRUE(moved);
    EXPECT_EQ(readFile(to), std::string(100000, 'z'));
    EXPECT_EQ(XVFileSystem::list(mRoot, false).count(), 1u); // no staging file left beside it
}

TEST_F(XVFileSystemFolder, QueriesOnFilesFoldersAndMissingPaths)
{
    const XVString file = path(L"data \u00e4.bin"), folder = path(L"sub dir");
    writeFile(file, "12345");
    ASSERT_TRUE(XVFileSystem::createDirectory(folder, false));
    EXPECT_TRUE(XVFileSystem::createDirectory(folder, false)); // already there
    // Without the recursive flag the missing parents x and x/y make the call fail; with it, all
    // three levels are created and counted further down.
    EXPECT_FALSE(XVFileSystem::createDirectory(path(L"x/y/z"), false));
    EXPECT_TRUE(XVFileSystem::createDirectory(path(L"x/y/z"), true));

    EXPECT_TRUE(XVFileSystem::exists(file));
    EXPECT_TRUE(XVFileSystem::isFile(file));
    EXPECT_FALSE(XVFileSystem::isFile(folder));
    EXPECT_EQ(XVFileSystem::fileSize(file), 5);
    // Failure is a negative size, which keeps a folder or a missing path distinct from an empty
    // file of size 0.
    EXPECT_LT(XVFileSystem::fileSize(folder), 0);
    EXPECT_LT(XVFileSystem::fileSize(path(L"missing")), 0);
    EXPECT_TRUE(XVFileSystem::isEmpty(folder));
    // A missing path counts as empty, so isEmpty alone cannot show that a folder exists.
    EXPECT_TRUE(XVFileSystem::isEmpty(path(L"missing")));
    EXPECT_FALSE(XVFileSystem::isEmpty(mRoot));
    // The comparison is about the file reached, not the text: "sub dir/../data ä.bin" leads back
    // to the same file.
    EXPECT_TRUE(XVFileSystem::equivalent(file, XVFileSystem::combine(folder, XVString(L"../data \u00e4.bin"))));
    EXPECT_FALSE(XVFileSystem::equivalent(file, folder));
    EXPECT_FALSE(XVFileSystem::equivalent(file, path(L"missing")));

    writeFile(XVFileSystem::combine(folder, XVString(L"inner")), "abc");
    std::uint64_t bytes = 0;
    ASSERT_TRUE(XVFileSystem::getFolderSize(mRoot, bytes));
    // 5 bytes in the first file plus 3 in the nested one; the folders themselves add nothing.
    EXPECT_EQ(bytes, 8u);

    const XVBuffer<XVString> entries = XVFileSystem::list(mRoot, false);
    ASSERT_EQ(entries.count(), 3u);
    EXPECT_EQ(entries[0], file); // full paths, sorted by name
    EXPECT_EQ(entries[1], folder);
    // The three direct entries are the file, "sub dir" and "x"; recursion adds "sub dir/inner",
    // "x/y" and "x/y/z".
    EXPECT_EQ(XVFileSystem::list(mRoot, true).count(), 6u);
    EXPECT_EQ(XVFileSystem::list(path(L"missing"), false).count(), 0u);
}

TEST_F(XVFileSystemFolder, CopyRemoveAndRemoveAll)
{
    const XVString a = path(L"a"), b = path(L"b");
    writeFile(a, "first");
    writeFile(b, "second");
    EXPECT_FALSE(XVFileSystem::copyFile(a, b, false));
    EXPECT_EQ(readFile(b), "second");
    EXPECT_TRUE(XVFileSystem::copyFile(a, b, true));
    EXPECT_EQ(readFile(b), "first");

    EXPECT_TRUE(XVFileSystem::remove(a));
    EXPECT_FALSE(XVFileSystem::remove(a));
    const XVString tree = path(L"tree");
    ASSERT_TRUE(XVFileSystem::createDirectory(XVFileSystem::combine(tree, XVString(L"deep/er")), true));
    writeFile(XVFileSystem::combine(tree, XVString(L"deep/er/f")), "x");
    EXPECT_FALSE(XVFileSystem::remove(tree)); // not empty
    EXPECT_TRUE(XVFileSystem::removeAll(tree));
    EXPECT_FALSE(XVFileSystem::exists(tree));
    EXPECT_FALSE(XVFileSystem::removeAll(XVString()));
}

TEST_F(XVFileSystemFolder, TempDirectoriesUsePrivateSubPathFoldersOnly)
{
    const char* previous = std::getenv("TMPDIR");
    // The text is copied because setenv may invalidate the pointer from getenv. Afterwards the
    // pointer serves only as a null check, which tells an unset variable from an empty one when
    // restoring.
    const std::string saved = previous != nullptr ? previous : "";
    ::setenv("TMPDIR", mRoot.getString().c_str(), 1);

    XVString created;
    // The backslash acts as a separator here, so two nested folders are expected, and the outer
    // one must be private too.
    ASSERT_TRUE(XVFileSystem::createTempDirectory(created, XVString(L"Velmora\\PYLORA")));
    const XVString sub = XVFileSystem::combine(mRoot, XVString(L"Velmora/PYLORA"));
    EXPECT_EQ(XVFileSystem::parentPath(created), sub);
    struct stat st {};
    ASSERT_EQ(::stat(XVFileSystem::combine(mRoot, XVString(L"Velmora")).getString().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // A sub-path folder that others may write into is not used.
    const XVString open = XVFileSystem::combine(mRoot, XVString(L"shared"));
    // The mode is widened by a separate chmod because, unlike a mode given at creation, it is not
    // narrowed by the umask.
    ASSERT_TRUE(XVFileSystem::createDirectory(open, false));
    ::chmod(open.getString().c_str(), 0777);
    ASSERT_TRUE(XVFileSystem::createTempDirectory(created, XVString(L"shared")));
    // The call still succeeds but falls back to a folder directly under the temporary root. A
    // sub-path with ".." gets the same treatment, so it cannot lead outside that root.
    EXPECT_EQ(XVFileSystem::parentPath(created), mRoot);
    ASSERT_TRUE(XVFileSystem::createTempDirectory(created, XVString(L"../escape")));
    EXPECT_EQ(XVFileSystem::parentPath(created), mRoot);

    if (previous != nullptr)
        ::setenv("TMPDIR", saved.c_str(), 1);
    else
        ::unsetenv("TMPDIR");
}
