/*
 * Drives an octree build from staged point files to node files on disk, and checks the result
 * against values worked out by hand. In the tests of whole runs, a ScanSetup holds the status and
 * scan, points go into a staged file, setInput hands both objects to the indexer, and
 * Access::generate runs the build. What the run leaves behind is then read back from the tree, the
 * status object, the temporary folder and the analytics recorder. Flags, filters and file lists go
 * into the status before generate, since they steer the leaf size. Other tests call the spacing
 * estimate alone, or a bare Node without an indexer.
 */
#include <cmath>
#include <limits>
#include <set>

#include <gtest/gtest.h>

#include "scanrecords/filters/CoordinateReferenceSystemFilter.h"
#include "tests/support/indexer/IndexerTestSupport.h"
#include "platform/analytics/XVAnalytics.h"

namespace {

using namespace IndexerTest;
using ie::BasicOctreeImportPoint;
using Indexer = ie::PointCloudIndexer<BasicOctreeImportPoint>;
using Access = ie::PointCloudIndexerTestAccess<BasicOctreeImportPoint>;
using Node = ie::OctreeIntermediateNode<BasicOctreeImportPoint>;

// Flattens the chunked leaf list without changing its order, so front() and back() of the result
// are the first and last leaves made. The pointers lead into the indexer's tree and are used while
// the indexer is alive.
std::vector<Node*> allLeaves(const Indexer& indexer)
{
    std::vector<Node*> leaves;
    for (const auto& chunk : indexer.getUmbrellaLeafList())
        leaves.insert(leaves.end(), chunk.begin(), chunk.end());
    return leaves;
}

// Searches from the newest event backwards, so a repeated waypoint yields its latest record. The
// result points into the caller's vector, which must therefore be a named object that outlives it;
// nullptr means no match.
const fd::XVAnalyticsEvent* lastWaypoint(const std::vector<fd::XVAnalyticsEvent>& events, const char* name)
{
    for (auto it = events.rbegin(); it != events.rend(); ++it) {
        const auto found = it->properties.find(fd::XVString("waypointName"));
        if (found != it->properties.end() && found->second == fd::XVString(name))
            return &*it;
    }
    return nullptr;
}

// An absent key gives a marker text, so a comparison fails with a readable message instead of
// dereferencing end().
std::string property(const fd::XVAnalyticsEvent& event, const char* key)
{
    const auto found = event.properties.find(fd::XVString(key));
    return found == event.properties.end() ? std::string("<missing>") : std::string(found->second.c_str());
}

// One million uniform points in the cube [0, 100]^3 and its two corners. The bounds give
// h = 50, E = 50.01; a scan that is not terrestrial has L = E / 5 = 10.002; the root half-size
// goes 9.0018, 18.0036, 36.0072, 72.0144, so every leaf is 9.0018 wide at depth 4. After the
// offset by the centre the points span [-50, 50], which meets cells 2 to 13 of the 16 per axis
// (-50 + 72.0144 = 22.0144 = 2.45 cells; 50 + 72.0144 = 13.55 cells): 12^3 = 1,728 leaves, far
// below the split limit, so there are 1,728 node files of 1,000,002 x 40 bytes in total.
TEST(UmbrellaOctree, MillionPointCubeFillsTwelveCubedLeaves)
{
    TempDir root;
    ScanSetup setup(root, L"cube", cubeBox(0.0, 100.0), 40);
    std::vector<BasicOctreeImportPoint> points;
    points.reserve(1000002);
    UniformSource source(42);
    for (int i = 0; i < 1000000; ++i)
        points.push_back(makePoint<BasicOctreeImportPoint>(100.0 * source.next(), 100.0 * source.next(),
                                                           100.0 * source.next(), 0.5f));
    // The two corners make the extent exact. Random points alone would stop just short of 0 and
    // 100, and the equality test on the root's bounds below would fail.
    points.push_back(makePoint<BasicOctreeImportPoint>(0.0, 0.0, 0.0));
    points.push_back(makePoint<BasicOctreeImportPoint>(100.0, 100.0, 100.0));
    const std::wstring staged = setup.stage(points);
    // The points are now in the staged file, so this copy is dropped before the build; clear() by
    // itself keeps the capacity.
    points.clear();
    points.shrink_to_fit();

    // The recorder is not created by this test and may hold events of earlier runs, which the
    // waypoint search below must not pick up.
    fd::getAnalyticsRecorder().clearEvents();
    Indexer indexer;
    indexer.setInput(setup.status, setup.scan);
    std::wstring log;
    ASSERT_TRUE(Access::generate(indexer, log));
    EXPECT_TRUE(log.empty());

    // A successful build uses up its input: the staged file is gone once the points are in node
    // files.
    EXPECT_FALSE(fd::XVFileSystem::exists(staged));
    EXPECT_NEAR(indexer.getUmbrellaLeafBound(), 10.002, 1e-12);
    const Node* rootNode = indexer.getRootNode();
    ASSERT_NE(rootNode, nullptr);
    // The root cube is centred on the origin, so its maximum is the half-size: 9.0018 x 8 =
    // 72.0144.
    EXPECT_NEAR(rootNode->cube.getMax().x, 72.0144, 1e-9);
    EXPECT_EQ(rootNode->pointCount, 1000002u);
    // These are the bounds of the points after the offset by the centre, not the wider root cube.
    // Exact equality holds because 0 - 50 and 100 - 50 have no rounding.
    EXPECT_EQ(rootNode->bounds, cubeBox(-50.0, 50.0));
    EXPECT_EQ(setup.status->octreeOffset[0], 50.0);
    EXPECT_EQ(setup.status->translation[2], 50.0);

    const std::vector<Node*> leaves = allLeaves(indexer);
    // A leaf wholly inside the cube expects about 9.0018^3 = 729 points. A corner leaf is covered
    // for 0.55 of its width per axis and still expects about 124, so no cell in reach is likely to
    // stay empty.
    EXPECT_EQ(leaves.size(), 1728u);
    EXPECT_EQ(indexer.getUmbrellaLeafCount(), 1728u);
    std::uint64_t sum = 0;
    std::set<std::wstring> names;
    for (const Node* leaf : leaves) {
        EXPECT_EQ(leaf->depth, 4u);
        EXPECT_NEAR(leaf->getEdge(), 9.0018, 1e-9);
        EXPECT_EQ(fd::XVFileSystem::fileSize(leaf->nodeFileName), static_cast<std::int64_t>(leaf->pointCount * 40));
        // After the fill a leaf's points are in its file and no longer in memory.
        EXPECT_FALSE(leaf->hasBufferedPoints());
        sum += leaf->pointCount;
        names.insert(leaf->nodeFileName);
    }
    // Together with the file sizes checked in the loop, this shows that no point was lost or
    // stored twice, the two on the outer corners included.
    EXPECT_EQ(sum, 1000002u);
    EXPECT_EQ(names.size(), 1728u);
    // The leaf number follows a fixed 0 without padding: leaf 0 ends in 00 and leaf 1727 in 01727.
    EXPECT_EQ(leaves.front()->nodeFileName, setup.status->tempFolder + L"/cube_inter2_00.temp11");
    EXPECT_EQ(leaves.back()->nodeFileName, setup.status->tempFolder + L"/cube_inter2_01727.temp11");

    // Counting what is on disk also catches node files that belong to no leaf.
    const std::vector<std::wstring> nodeFiles = filesWithExtension(setup.status->tempFolder, L".temp11");
    EXPECT_EQ(nodeFiles.size(), 1728u);
    EXPECT_EQ(totalFileSize(nodeFiles), 40000080);

    const auto events = fd::getAnalyticsRecorder().getEvents();
    const fd::XVAnalyticsEvent* event = lastWaypoint(events, "generateOctree");
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(std::string(event->category.c_str()), "pointCloudIndexer");
    EXPECT_EQ(std::string(event->type.c_str()), "waypoint");
    EXPECT_EQ(property(*event, "pointCount"), "1000002");
    EXPECT_EQ(property(*event, "octreeLeafCount"), "1728");
    EXPECT_EQ(property(*event, "pointCloudProvider"), "2");
    EXPECT_EQ(property(*event, "isStructured"), "0");
    EXPECT_EQ(property(*event, "isTerrestial"), "0");
    // Neither the leaf width (9.0018) nor the mean number of points per leaf (1,000,002 / 1,728,
    // about 579) is what this property carries.
    EXPECT_EQ(property(*event, "avgOctreeLeafSize"), "262.000000");
    // This is L itself, not the width of a leaf, which is 0.9 L. The next property is likewise the
    // root's half-size, not its full width of 144.0288.
    EXPECT_EQ(property(*event, "maxOctreeLeafBounds"), "10.002000");
    EXPECT_EQ(property(*event, "svoBounds"), "72.014400");
    EXPECT_EQ(property(*event, "bounds"),
              "{ (-50.000000, -50.000000, -50.000000), (50.000000, 50.000000, 50.000000) }");
}

// One scan and the leaf size expected for it. The terrestrial flag appears twice because the build
// may clear it in the status when it chooses a large L.
struct LeafBoundCase {
    const char* name;
    bool terrestrial;
    bool coordinateFilter;
    double half;    // bounds run from -half to +half, so E = half + 0.01
    double spacing; // of the first ten staged points
    double leafBound;
    bool terrestrialAfter;
    // One more than the number of doublings from 0.9 L to the root's half-size.
    std::uint32_t leafDepth;
};

class LeafBound : public ::testing::TestWithParam<LeafBoundCase> {};

TEST_P(LeafBound, FollowsScanKindExtentAndSpacing)
{
    const LeafBoundCase& c = GetParam();
    TempDir root;
    ScanSetup setup(root, L"scan", cubeBox(-c.half, c.half), 40);
    setup.status->isTerrestrial = c.terrestrial;
    if (c.coordinateFilter)
        setup.status->pointFilter = std::make_shared<ie::CoordinateReferenceSystemFilter>();
    std::vector<BasicOctreeImportPoint> points;
    // Ten points are as many as the spacing estimate reads. They start at the centre and reach x =
    // 0.9 or 0.09, which stays inside the box of each case.
    for (int i = 0; i < 10; ++i)
        points.push_back(makePoint<BasicOctreeImportPoint>(c.spacing * i, 0.0, 0.0));
    setup.stage(points);

    Indexer indexer;
    indexer.setInput(setup.status, setup.scan);
    std::wstring log;
    ASSERT_TRUE(Access::generate(indexer, log)) << c.name;
    EXPECT_NEAR(indexer.getUmbrellaLeafBound(), c.leafBound, 1e-9) << c.name;
    EXPECT_EQ(setup.status->isTerrestrial, c.terrestrialAfter) << c.name;
    const auto& leaves = indexer.getUmbrellaLeafList();
    // Both levels are asserted, since front() on an empty vector is undefined.
    ASSERT_FALSE(leaves.empty());
    ASSERT_FALSE(leaves.front().empty());
    EXPECT_EQ(leaves.front().front()->depth, c.leafDepth) << c.name;
    // Halving the root's full width once per level leads back to the starting size: for
    // terrestrial_e100, 288 / 2^7 = 2.25 = 0.9 x 2.5.
    EXPECT_NEAR(leaves.front().front()->getEdge(), 0.9 * c.leafBound, 1e-9) << c.name;
}

// Depths by hand: s starts at 0.9 L and doubles while E > s; leaves lie one level below the
// last doubling.
INSTANTIATE_TEST_SUITE_P(UmbrellaOctree, LeafBound,
                         ::testing::Values(
                             // E = 100.01: no estimate, L stays 2.5; 2.25 doubles 6 times to 144.
                             LeafBoundCase{"terrestrial_e100", true, false, 100.0, 0.1, 2.5, true, 7},
                             // E = 500.01, spacing 0.1: L = 261.9, flag cleared; 235.71 -> 942.84 in 2 doublings.
                             LeafBoundCase{"terrestrial_e500_sparse", true, false, 500.0, 0.1, 261.9, false, 3},
                             // Dense points keep L = 2.5 and the flag; 2.25 -> 576 in 8 doublings.
                             LeafBoundCase{"terrestrial_e500_dense", true, false, 500.0, 0.01, 2.5, true, 9},
                             // E = 200.01: L = floor(20.001) - 0.1 = 19.9; 17.91 -> 286.56 in 4 doublings.
                             LeafBoundCase{"terrestrial_e200", true, false, 200.0, 0.1, 19.9, false, 5},
                             // E = 0.51 with dense points: L = E / 5 = 0.102; 0.0918 -> 0.7344 in 3 doublings.
                             LeafBoundCase{"terrestrial_tiny", true, false, 0.5, 0.01, 0.102, true, 4},
                             // Not terrestrial, E = 1000.01: 262 is cut to 261.9; 235.71 -> 1885.68 in 3 doublings.
                             LeafBoundCase{"plain_e1000", false, false, 1000.0, 0.1, 261.9, false, 4},
                             // E = 50: L = 10; 9, 18, 36, 72: the root is 144 wide and leaves 9 wide at depth 4.
                             LeafBoundCase{"plain_e50", false, false, 49.99, 0.1, 10.0, false, 4},
                             // Coordinate filter, E = 100.01: L = 4; 3.6 -> 115.2 in 5 doublings.
                             LeafBoundCase{"filter_e100", false, true, 100.0, 0.1, 4.0, false, 6},
                             // Coordinate filter, E = 3.01: 4 > E, so L = 0.602; 0.5418 -> 4.3344 in 3 doublings.
                             LeafBoundCase{"filter_e3", false, true, 3.0, 0.1, 0.602, false, 4}),
                         [](const auto& info) { return std::string(info.param.name); });

// The octant number adds 1 for upper x, 2 for upper y and 4 for upper z, and a coordinate equal to
// the centre counts as upper. With the centre at 1, (1.5, 0.5, 1.0) gives 1 + 4 = 5.
TEST(UmbrellaOctree, OctantOfPointOnCentrePlaneIsUpper)
{
    struct Case {
        fd::XVVector3T<double> position;
        int octant;
        fd::XVVector3T<double> min;
        fd::XVVector3T<double> max;
    };
    const fd::XVBox cube = cubeBox(0.0, 2.0);
    const Case cases[] = {
        {{1.0, 1.0, 1.0}, 7, {1.0, 1.0, 1.0}, {2.0, 2.0, 2.0}},
        {{0.5, 1.0, 0.5}, 2, {0.0, 1.0, 0.0}, {1.0, 2.0, 1.0}},
        {{1.5, 0.5, 1.0}, 5, {1.0, 0.0, 1.0}, {2.0, 1.0, 2.0}},
        {{0.999, 0.999, 0.999}, 0, {0.0, 0.0, 0.0}, {1.0, 1.0, 1.0}},
    };
    for (const Case& c : cases) {
        fd::XVBox child;
        // This call also fills child, so it must come before the corner checks. getOctant has to
        // agree with it, or a point could be filed under a box that does not contain it.
        EXPECT_EQ(Node::getOctantBox(cube, c.position, child), c.octant);
        EXPECT_EQ(Node::getOctant(cube, c.position), c.octant);
        EXPECT_EQ(child.getMin(), c.min);
        EXPECT_EQ(child.getMax(), c.max);
    }
}

TEST(UmbrellaOctree, NodeCountsColourNormalClassAndBounds)
{
    Node node;
    BasicOctreeImportPoint a = makePoint<BasicOctreeImportPoint>(1.0, 2.0, 3.0);
    a.color = {10, 21, 30, 255};
    a.normalIndex = 7;
    a.classification = 2;
    BasicOctreeImportPoint b = makePoint<BasicOctreeImportPoint>(-1.0, 5.0, 0.0);
    b.color = {20, 40, 61, 1};
    b.normalIndex = 9;
    b.classification = 6;
    b.reserved[0] = 1;
    b.primitiveClassification = 3;
    node.addPoint(a);
    EXPECT_EQ(node.color, a.color);
    node.addPoint(b);
    // The mean of the two colours with fractions dropped: (21 + 40) / 2 = 30.5 gives 30, and (255
    // + 1) / 2 = 128.
    EXPECT_EQ(node.color, (fd::XVVector4T<std::uint8_t>(15, 30, 45, 128)));
    // Normal indices are not averaged; the later point's index stands.
    EXPECT_EQ(node.normalIndex, 9);
    // Built from b: classification 6 in the lowest byte, reserved[0] = 1 in the next and
    // primitiveClassification 3 in the highest.
    EXPECT_EQ(node.classWord, 0x03000106u);
    EXPECT_EQ(node.pointCount, 2u);
    EXPECT_EQ(node.bounds.getMin(), (fd::XVVector3T<double>(-1.0, 2.0, 0.0)));
    EXPECT_EQ(node.bounds.getMax(), (fd::XVVector3T<double>(1.0, 5.0, 3.0)));
    EXPECT_EQ(node.firstChildIndex, -1);
    EXPECT_EQ(node.leafRecordIndex, 0xFFFFFFFFu);
}

TEST(UmbrellaOctree, PointBlocksHoldTenThousandPointsEach)
{
    Node node;
    for (int i = 0; i < 25001; ++i)
        node.bufferPoint(makePoint<BasicOctreeImportPoint>(i, 0.0, 0.0));
    // Asserted because block 2 is indexed below. Block 1 needs no check of its own: 25,001 -
    // 10,000 - 5,001 leaves 10,000 for it.
    ASSERT_EQ(node.pointBlocks.size(), 3u);
    EXPECT_EQ(node.pointBlocks[0].size(), 10000u);
    EXPECT_EQ(node.pointBlocks[2].size(), 5001u);
    EXPECT_EQ(node.getBufferedPointCount(), 25001u);
}

TEST(UmbrellaOctree, SpacingEstimateUsesFirstTenRecordsOfFirstFile)
{
    TempDir root;
    ScanSetup setup(root, L"scan", cubeBox(-1.0, 1.0), 40);
    // The first ten lie 0.5 apart, then x jumps from 4.5 to 1000, so an average that read past the
    // tenth record would be far from 0.5. Points outside the scan's box do no harm here, as no
    // tree is built.
    std::vector<BasicOctreeImportPoint> points;
    for (int i = 0; i < 20; ++i)
        points.push_back(makePoint<BasicOctreeImportPoint>(i < 10 ? 0.5 * i : 100.0 * i, 0.0, 0.0));
    setup.stage(points);
    Indexer indexer;
    indexer.setInput(setup.status, setup.scan);
    // No spacing can be negative, so a call that wrote nothing would show.
    double spacing = -1.0;
    ASSERT_TRUE(Access::estimate(indexer, spacing));
    EXPECT_DOUBLE_EQ(spacing, 0.5);

    // One record leaves the estimate as it was.
    setup.status->tempPointFiles.clear();
    // setInput is not repeated, so this relies on the indexer reading the file list from the
    // status at the time of the call.
    setup.stage(std::vector<BasicOctreeImportPoint>{makePoint<BasicOctreeImportPoint>(0.0, 0.0, 0.0)});
    spacing = 262.0;
    ASSERT_TRUE(Access::estimate(indexer, spacing));
    EXPECT_EQ(spacing, 262.0);

    // A file that ends inside the records fails.
    setup.status->tempPointFiles = {root.file(L"missing.temp05")};
    EXPECT_FALSE(Access::estimate(indexer, spacing));
}

// The depth limit is not what stops the 1e10 boxes: with h = 5e9 and L = 261.9, 235.71 needs 25
// doublings, which puts leaves at depth 26.
TEST(UmbrellaOctree, UnusableBoundsAreRefused)
{
    // Ordered comparisons with NaN are false, so a check that merely asks whether a bound is too
    // large would let it pass.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const fd::XVBox cases[] = {
        fd::XVBox(fd::XVVector3T<double>(0.0, 0.0, 0.0), fd::XVVector3T<double>(1e10, 1.0, 1.0)),
        fd::XVBox(fd::XVVector3T<double>(-1e10, 0.0, 0.0), fd::XVVector3T<double>(1.0, 1.0, 1.0)),
        fd::XVBox(fd::XVVector3T<double>(nan, 0.0, 0.0), fd::XVVector3T<double>(1.0, 1.0, 1.0)),
        fd::XVBox(),
    };
    for (const fd::XVBox& bound : cases) {
        TempDir root;
        ScanSetup setup(root, L"scan", bound, 40);
        setup.stage(std::vector<BasicOctreeImportPoint>{makePoint<BasicOctreeImportPoint>(0.5, 0.5, 0.5)});
        Indexer indexer;
        indexer.setInput(setup.status, setup.scan);
        std::wstring log;
        EXPECT_FALSE(Access::generate(indexer, log));
    }
}

// A terrestrial scan of dense points keeps L = 2.5 at any extent; with E = 9e9 the root
// half-size 2.25 needs 32 doublings (2.25 x 2^32 = 9.66e9), which would put the leaves at
// depth 33, beyond the last level, so the scan is refused.
TEST(UmbrellaOctree, ScanTooDeepForTheDepthLimitIsRefused)
{
    TempDir root;
    // 9e9 stays below the 1e10 refused in the test above, so the run gets as far as the depth
    // check.
    ScanSetup setup(root, L"scan", cubeBox(-9e9, 9e9), 40);
    setup.status->isTerrestrial = true;
    // Coincident points have spacing 0 and so count as dense. Sparse ones would raise L to 261.9,
    // and 26 doublings would keep the leaves at depth 27.
    std::vector<BasicOctreeImportPoint> points(10, makePoint<BasicOctreeImportPoint>(1.0, 1.0, 1.0));
    setup.stage(points);
    Indexer indexer;
    indexer.setInput(setup.status, setup.scan);
    std::wstring log;
    EXPECT_FALSE(Access::generate(indexer, log));
    // The text ties the failure to the depth limit; the return value alone would not tell it from
    // another refusal.
    EXPECT_NE(log.find(ie::ErrorTextDepthLimit), std::wstring::npos);
    EXPECT_TRUE(indexer.getUmbrellaLeafList().empty());
}

// The node files cannot be created when the temporary folder has gone: the fill fails rather
// than keep the points in memory.
TEST(UmbrellaOctree, UnwritableNodeFileFailsTheFill)
{
    TempDir root;
    ScanSetup setup(root, L"scan", cubeBox(-10.0, 10.0), 40);
    // The input lies outside the temporary folder, so it survives the folder's removal and the
    // failure comes from writing, not reading. The file list and its count are therefore set by
    // hand.
    const std::wstring staged = root.file(L"outside.temp05");
    writeStagedFile(staged, std::vector<BasicOctreeImportPoint>(100, makePoint<BasicOctreeImportPoint>(1.0, 1.0, 1.0)));
    setup.status->tempPointFiles = {staged};
    setup.status->tempPointFileCount = 1;
    // Asserted, because with the folder still in place the build could succeed and the test would
    // prove nothing.
    ASSERT_TRUE(fd::XVFileSystem::remove(setup.status->tempFolder));
    Indexer indexer;
    indexer.setInput(setup.status, setup.scan);
    std::wstring log;
    EXPECT_FALSE(Access::generate(indexer, log));
    EXPECT_NE(log.find(ie::ErrorTextNodeFile), std::wstring::npos);
}

} // namespace
