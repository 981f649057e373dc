// The converter's project assembly entry points, over scan files written from the published
// header layout.
#include "conversion/PointCloudConverter.h"

#include "ScratchFolder.h"
#include "xvs/ScanHeaderFixture.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace Velmora::Oravex;

namespace {

// Turns each byte into one wide character, which is right for ASCII paths such as the ones built
// here.
std::wstring wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }

} // namespace

TEST(ProjectAssemblyEntry, CodesOfBothVariants)
{
    test_support::ScratchFolder dir;
    xvs_test::ScanHeaderSpec spec;
    ASSERT_TRUE(xvs_test::writeScanFile(dir.file("a.xvs"), spec));
    const std::wstring scan = wide(dir.file("a.xvs"));
    std::wstring reason;

    // An empty scan list is valid input and still produces a project file, as the next check
    // confirms.
    EXPECT_EQ(ImportExport::assembleProjectFile({}, wide(dir.file("empty.xvp")), &reason), Foundation::StatusSuccess)
        << "a project without scans";
    EXPECT_TRUE(std::filesystem::is_regular_file(dir.file("empty.xvp")));
    EXPECT_EQ(ImportExport::assembleProjectFileWithAssets({scan}, wide(dir.file("assets.xvp"))),
              Foundation::StatusSuccess);
    // One missing scan fails the whole call, even though the scan listed before it exists.
    EXPECT_EQ(
        ImportExport::assembleProjectFile({scan, wide(dir.file("missing.xvs"))}, wide(dir.file("m.xvp")), &reason),
        Foundation::StatusPathError);
    EXPECT_FALSE(reason.empty());
    // The target's parent folders are not created on demand. An output that cannot be written
    // gives -1, distinct from the path error for a missing scan.
    EXPECT_EQ(ImportExport::assembleProjectFile({scan}, wide(dir.file("no/folder/p.xvp")), &reason), -1);
    EXPECT_FALSE(reason.empty());
}
