// The gridded sample scan of the main job, made and converted by the built programs as a user
// runs them, read back with the test reader. A structured scan gets no fitted normals and the
// E57 scan carries none, so every normal code in its scan file must read as "no normal", none as
// a real direction (the header's normals byte, set by the range-image fill, does not say more).

#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/indexer/ScanFileTestHelpers.h"

namespace {

using namespace ScanFileTest;
namespace fs = std::filesystem;

TEST(SampleScanNormals, GriddedSampleScanReadsBackWithEveryNormalMarkedNone)
{
    const fs::path tools = fs::path(XV_BINARY_DIR) / "tools";
    if (!fs::exists(tools / "xvconvert") || !fs::exists(tools / "make_sample_scan"))
        GTEST_SKIP() << "the tools are not built in " << tools;
    TempDir work;
    const fs::path root(narrow(work.path()));
    const std::string scan = (root / "room-grid.e57").string();
    // The main job's command: the default grid of 120 rows by 300 columns.
    ASSERT_EQ(std::system(((tools / "make_sample_scan").string() + " --e57 " + scan).c_str()), 0);
    const std::string command = (tools / "xvconvert").string() + " --out " + (root / "out").string() + " --temp " +
                                (root / "tmp").string() + " " + scan + " >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);

    xvs_test::XvsFile file;
    ASSERT_TRUE(xvs_test::readXvsFile((root / "out" / "room-grid.xvs").string(), file));
    ASSERT_TRUE(file.problems.empty()) << firstProblem(file);
    EXPECT_EQ(file.pointCount, 36000u);
    EXPECT_EQ(file.octreeFlags & 0x20u, 0x20u); // structured
    ASSERT_GT(file.keptPointTotal(), 30000u);

    std::size_t withDirection = 0, points = 0;
    for (const auto& octree : file.leafOctrees) {
        for (const auto& point : octree.points) {
            double direction[3];
            ++points;
            if (point.normalCode != 0 || xvs_test::decodeNormalCode(point.normalCode, direction))
                ++withDirection;
        }
    }
    EXPECT_EQ(points, file.keptPointTotal());
    EXPECT_EQ(withDirection, 0u) << "of " << points << " points";
    for (const auto& node : file.umbrellaNodes)
        EXPECT_EQ(node.normalIndex, 0u);
}

} // namespace
