/*
 * Loads scan files from a scratch folder into runtime nodes and checks what comes out: the id,
 * point count, bounds and pose, or a status telling why loading failed. Damage to the header
 * leaves the node unloaded, while an incomplete body or a missing id gives a loaded node with a
 * warning. Loaded nodes are then handed to the engine's project, which takes them over, keeps them
 * in order and refuses a scan id it already holds. A node must therefore be loaded before it is
 * added.
 */
#include "platform/engine/PointCloudProject.h"
#include "platform/engine/VoxelTreeRunTime.h"
#include "platform/engine/XVEngineState.h"

#include "ScratchFolder.h"
#include "xvs/ScanHeaderFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <numbers>

using namespace Velmora::Oravex;
using Engine::VoxelTreeRunTime;
using Engine::XVEngineState;

namespace {

std::wstring wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }

void writeBytes(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    // trunc creates the file even when there are no bytes to write, which the empty-file case
    // relies on.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

} // namespace

TEST(ScanLoading, HeaderGivesIdBoundsAndPose)
{
    test_support::ScratchFolder dir;
    xvs_test::ScanHeaderSpec spec;
    spec.translation[0] = 100.0;
    spec.translation[1] = 50.0;
    spec.rotation[2] = std::numbers::pi / 2; // 90 degrees about z
    spec.pointCount = 4242;
    ASSERT_TRUE(xvs_test::writeScanFile(dir.file("a.xvs"), spec));

    XVEngineState engine;
    VoxelTreeRunTime node(engine);
    // Needed for the header's pose to count. The second node below leaves it off, and its placed
    // bounds equal its plain ones.
    node.setUseFileHeaderTransform(true);
    ASSERT_EQ(node.loadFromMedium(wide(dir.file("a.xvs"))), Foundation::StatusSuccess);
    EXPECT_EQ(node.getId(), wide(spec.id));
    EXPECT_EQ(node.getPointCount(), 4242u);
    EXPECT_EQ(node.getBoundingBox().getMin(), (Foundation::XVVector3T<double>{0, 0, 0}));
    EXPECT_EQ(node.getBoundingBox().getMax(), (Foundation::XVVector3T<double>{10, 20, 5}));
    // Box (0,0,0)-(10,20,5) turned 90 degrees about z covers x -20..0, y 0..10, then moved.
    const Foundation::XVBox placed = node.getTransformedBounds();
    // Adding the translation gives x -20 + 100 = 80 to 100 and y 0 + 50 = 50 to 60. A tolerance is
    // needed because the cosine of pi / 2 is not exactly zero in doubles.
    EXPECT_NEAR(placed.getMin().x, 80.0, 1e-9);
    EXPECT_NEAR(placed.getMax().x, 100.0, 1e-9);
    EXPECT_NEAR(placed.getMin().y, 50.0, 1e-9);
    EXPECT_NEAR(placed.getMax().y, 60.0, 1e-9);
    EXPECT_NEAR(placed.getMax().z, 5.0, 1e-9);

    VoxelTreeRunTime ignoringPose(engine);
    ASSERT_EQ(ignoringPose.loadFromMedium(wide(dir.file("a.xvs"))), Foundation::StatusSuccess);
    EXPECT_EQ(ignoringPose.getTransformedBounds(), ignoringPose.getBoundingBox());
}

TEST(ScanLoading, DamagedFilesGiveAnErrorCodeAndLeaveTheNodeUnloaded)
{
    test_support::ScratchFolder dir;
    // Each damaged case below starts from these bytes and spoils one thing, so a failure points to
    // one check.
    const std::vector<std::uint8_t> good = xvs_test::makeScanHeaderBytes({});
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        Foundation::XVCode expected;
    };
    std::vector<Case> cases;
    cases.push_back({"empty", {}, Foundation::StatusParseFailed});
    cases.push_back(
        {"hundred bytes", std::vector<std::uint8_t>(good.begin(), good.begin() + 100), Foundation::StatusParseFailed});
    cases.push_back(
        {"one byte short", std::vector<std::uint8_t>(good.begin(), good.end() - 1), Foundation::StatusParseFailed});
    auto magic = good;
    magic[0] = 'X';
    cases.push_back({"wrong signature", magic, Foundation::StatusParseFailed});
    auto size = good;
    // The header size at byte 8 is 98605, or 0x1812D; clearing its low byte turns it into 0x18100,
    // which is 98560.
    size[8] = 0;
    cases.push_back({"wrong header size", size, Foundation::StatusParseFailed});
    auto id = good;
    // The identifier starts at byte 227 with a brace, so this replaces a hex digit with a letter
    // that is none.
    id[227 + 5] = 'Q';
    cases.push_back({"malformed id", id, Foundation::StatusParseFailed});
    auto nan = good;
    const double q = std::nan("");
    std::memcpy(nan.data() + 16, &q, 8);
    cases.push_back({"NaN translation", nan, Foundation::StatusParseFailed});
    auto inf = good;
    const double i = INFINITY;
    // The root bounds start at byte 160, and their upper corner follows 24 bytes later, so this is
    // its x.
    std::memcpy(inf.data() + 184, &i, 8);
    cases.push_back({"infinite bounds", inf, Foundation::StatusParseFailed});

    XVEngineState engine;
    for (const Case& c : cases) {
        const std::string path = dir.file(std::string(c.name) + ".xvs");
        writeBytes(path, c.bytes);
        // A new node for each file, so that isLoaded cannot reflect an earlier case.
        VoxelTreeRunTime node(engine);
        EXPECT_EQ(node.loadFromMedium(wide(path)), c.expected) << c.name;
        EXPECT_FALSE(node.isLoaded()) << c.name;
    }
    VoxelTreeRunTime missing(engine);
    // Having no file to read is told apart from having a bad one: a missing path and a folder both
    // give StatusPathError, not StatusParseFailed.
    EXPECT_EQ(missing.loadFromMedium(wide(dir.file("missing.xvs"))), Foundation::StatusPathError);
    VoxelTreeRunTime folder(engine);
    EXPECT_EQ(folder.loadFromMedium(wide(dir.path().string())), Foundation::StatusPathError);
}

TEST(ScanLoading, IncompleteBodyOrMissingIdLoadsWithWarning)
{
    test_support::ScratchFolder dir;
    XVEngineState engine;

    // A directory entry that points past the end of the file: the body was cut short.
    auto cut = xvs_test::makeScanHeaderBytes({});
    // The low bytes of the block count and of the first entry's leading field. Both are
    // little-endian, so one byte is enough for a value of 1.
    cut[297] = 1;
    cut[301] = 1;
    // The block claims to start right after the header and to run for 1073741824 bytes, far past
    // the end of this file.
    const std::uint64_t offset = 98605, length = 1u << 30;
    std::memcpy(cut.data() + 309, &offset, 8);
    std::memcpy(cut.data() + 317, &length, 8);
    writeBytes(dir.file("cut.xvs"), cut);
    VoxelTreeRunTime a(engine);
    // A warning is not a failure: the node is usable, so comparing the result with StatusSuccess
    // alone would wrongly reject it.
    EXPECT_EQ(a.loadFromMedium(wide(dir.file("cut.xvs"))), Foundation::StatusLoadedWithWarnings);
    EXPECT_TRUE(a.isLoaded());

    xvs_test::ScanHeaderSpec noId;
    noId.id.clear();
    ASSERT_TRUE(xvs_test::writeScanFile(dir.file("noid.xvs"), noId));
    VoxelTreeRunTime b(engine);
    EXPECT_EQ(b.loadFromMedium(wide(dir.file("noid.xvs"))), Foundation::StatusLoadedWithWarnings);
    // The node gets an id of its own in the usual form, 36 characters of UUID text plus two
    // braces.
    EXPECT_EQ(b.getId().size(), 38u);
    EXPECT_EQ(b.getId().front(), L'{');
}

TEST(ScanLoading, ProjectKeepsLoadedScansOnceInOrder)
{
    test_support::ScratchFolder dir;
    XVEngineState engine;
    Engine::PointCloudProject& project = *engine.getProject();
    std::vector<std::string> ids;
    for (int k = 0; k < 3; ++k) {
        xvs_test::ScanHeaderSpec spec;
        // The project tells scans apart by id, so each file needs its own.
        spec.id = xvs_test::freshScanId();
        ids.push_back(spec.id);
        ASSERT_TRUE(xvs_test::writeScanFile(dir.file(std::string("s").append(std::to_string(k)).append(".xvs")), spec));
        auto node = std::make_unique<VoxelTreeRunTime>(engine);
        ASSERT_EQ(node->loadFromMedium(wide(dir.file(std::string("s").append(std::to_string(k)).append(".xvs")))),
                  Foundation::StatusSuccess);
        // Passed by reference because ownership moves only on success: an accepted node leaves the
        // caller's pointer null, while a refused one stays with the caller, as happens with again
        // below.
        EXPECT_TRUE(project.addScan(node));
        EXPECT_EQ(node, nullptr);
    }
    auto again = std::make_unique<VoxelTreeRunTime>(engine);
    ASSERT_EQ(again->loadFromMedium(wide(dir.file("s1.xvs"))), Foundation::StatusSuccess);
    EXPECT_FALSE(project.addScan(again)) << "the same scan id twice";
    EXPECT_NE(again, nullptr);
    // No file has been loaded into this one, so it is refused and the count stays at three.
    auto unloaded = std::make_unique<VoxelTreeRunTime>(engine);
    EXPECT_FALSE(project.addScan(unloaded));

    ASSERT_EQ(project.getScanCount(), 3);
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(project.getScanAt(k)->getId(), wide(ids[static_cast<std::size_t>(k)]));
    // An index outside 0 to 2 gives null, so callers must check the result.
    EXPECT_EQ(project.getScanAt(3), nullptr);
    EXPECT_EQ(project.getScanAt(-1), nullptr);
    project.unloadProject();
    EXPECT_EQ(project.getScanCount(), 0);
}
