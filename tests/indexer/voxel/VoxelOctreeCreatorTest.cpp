/*
 * Builds octree leaves from small synthetic point sets, writes them to a scratch folder, and
 * compares the decoded files with results worked out independently in each test. Apart from the
 * shuffle and cancel tests, every test goes through buildLeaf, which runs the creator, writes,
 * reads the files back and decodes the node bytes. The creator works on the caller's vector in
 * place: afterwards it is shuffled and holds just the kept points, so a test that needs the
 * original input copies it before the build. Segment ids serve as identity tags, linking a written
 * record to the point it came from.
 */
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "scanrecords/points/ImportPoints.h"
#include "indexer/voxel/VoxelNormalFit.h"
#include "indexer/voxel/VoxelOctreeCreator.h"
#include "platform/filesystem/XVFileSystem.h"
#include "platform/foundation/NormalUtils.h"
#include "xvs/XvsTestReader.h"

namespace {

namespace ie = Velmora::Oravex::ImportExport;
namespace fd = Velmora::Oravex::Foundation;
using Basic = ie::BasicOctreeImportPoint;
using Extended = ie::ExtendedOctreeImportPoint;

// Owns a temporary directory for the length of one test. buildLeaf loads the files into memory
// before returning, so its results stay valid after the folder is gone.
class ScratchFolder {
public:
    ScratchFolder()
    {
        fd::XVString created;
        EXPECT_TRUE(fd::XVFileSystem::createTempDirectory(created, L"xv_voxel_tests"));
        // The path carries its own trailing slash, since it is handed to the creator as it stands
        // as the output folder.
        mPath = created.getWString() + L"/";
    }
    ~ScratchFolder() { fd::XVFileSystem::removeAll(mPath); }
    const std::wstring& path() const { return mPath; }

private:
    std::wstring mPath;
};

// A file that cannot be opened yields an empty vector, the same as an empty file. Where that
// difference matters, existence has to be checked separately, as buildLeaf does for the time
// stamps.
std::vector<std::uint8_t> readBytes(const std::wstring& path)
{
    std::ifstream in(fd::XVString(path).getString(), std::ios::binary);
    return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The fixed colour and normal index are markers: tests look for alpha 4 and code 1234 in the
// decoded leaf to see that attributes were carried through unchanged. Callers set segmentId or
// timestamp afterwards when they need them.
template <typename PointT>
PointT pointAt(double x, double y, double z, std::uint8_t classification = 0)
{
    PointT p{};
    p.position = fd::XVVector3T<double>(x, y, z);
    p.color = fd::XVVector4T<unsigned char>(1, 2, 3, 4);
    p.classification = classification;
    p.normalIndex = 1234;
    return p;
}

fd::XVBox cube(double lo, double hi)
{
    return fd::XVBox(fd::XVVector3T<double>(lo, lo, lo), fd::XVVector3T<double>(hi, hi, hi));
}

// One leaf built and written by a creator, decoded back through the test reader.
struct BuiltLeaf {
    // Result of run(). When it is false the build stopped there and the remaining members keep
    // their defaults.
    bool ran = false;
    // Result of write(). The files are read back even when this is false, so the byte vectors must
    // be judged together with it.
    bool written = false;
    ie::VoxelOctreeCounts counts;
    xvs_test::LeafOctree octree;
    // Messages from the decoder; an empty list means that it found nothing to object to in the
    // node data.
    std::vector<std::string> problems;
    // Segment bytes hold two bytes per kept point, low byte first, in the order of the leaf
    // records.
    std::vector<std::uint8_t> nodeBytes, segmentBytes;
    // Kept apart from the bytes because readBytes cannot tell a missing file from an empty one.
    bool hasTimeStampFile = false;
    std::vector<std::uint8_t> timeStampBytes;
};

// The points vector is taken by reference on purpose: callers inspect its new order and size after
// the build. The cancel callback answers false throughout, so a false run() here does not come
// from a cancel request.
template <typename PointT>
BuiltLeaf buildLeaf(const ScratchFolder& folder, std::vector<PointT>& points, const fd::XVBox& box, double density,
                    double minDistance, bool computeNormals = false, bool hasTimeStamps = false)
{
    BuiltLeaf out;
    ie::VoxelOctreeCreator<PointT> creator(points, L"leaf", folder.path(), box, ie::VoxelInsertionDepth, density,
                                           minDistance, false, false, hasTimeStamps, [] { return false; });
    // Has to be set before run(), which is where the tree and its normals are made.
    creator.setComputeNormals(computeNormals);
    out.ran = creator.run();
    if (!out.ran)
        return out;
    out.written = creator.write(out.counts);
    out.nodeBytes = readBytes(creator.getNodeFilePath());
    out.segmentBytes = readBytes(creator.getSegmentFilePath());
    out.hasTimeStampFile = fd::XVFileSystem::exists(creator.getTimeStampFilePath());
    if (out.hasTimeStampFile)
        out.timeStampBytes = readBytes(creator.getTimeStampFilePath());

    // The decoder needs the cube and the per-level node counts to find its way through the bytes.
    // These come from the creator's own counts, so counts that disagree with the written data can
    // surface as decoder problems.
    xvs_test::LeafRecord record;
    for (int i = 0; i < 3; ++i) {
        record.cube.min[i] = box.getMin()[i];
        record.cube.max[i] = box.getMax()[i];
    }
    // The whole cube stands in for the bounds; the tight extent of the points is not computed
    // here.
    record.bounds = record.cube;
    record.levelCount = out.counts.levelCount;
    record.pointCount = out.counts.keptPointCount;
    record.nodeDataSize = static_cast<std::uint32_t>(out.counts.nodeDataSize);
    for (int d = 0; d < 32; ++d) {
        record.interiorNodeCounts[d] = out.counts.interiorNodeCounts[d];
        record.leafNodeCounts[d] = out.counts.leafNodeCounts[d];
    }
    xvs_test::decodeLeafNodeData(out.nodeBytes, record, out.octree, out.problems);
    return out;
}

TEST(VoxelShuffle, FollowsTheFixedSeedDrawRule)
{
    // Expected permutations derived independently from the generator's published recurrence
    // and the draw rule (seed 8675309, rejection against 2^32 - 1).
    struct Case {
        int n;
        std::vector<int> expected;
    };
    // The short lists matter to later tests: two entries keep their order, three come out
    // reversed. In the list of ten, the entry that started at place 8 ends up first.
    const Case cases[] = {
        {0, {}}, {1, {0}}, {2, {0, 1}}, {3, {2, 1, 0}}, {10, {8, 7, 9, 6, 0, 4, 2, 1, 3, 5}},
    };
    for (const Case& c : cases) {
        std::vector<int> list;
        for (int i = 0; i < c.n; ++i)
            list.push_back(i);
        ie::shuffleVoxelPoints(list);
        EXPECT_EQ(list, c.expected) << "n = " << c.n;
    }
}

TEST(VoxelOctreeCreator, EmptyLeafWritesOneInteriorRoot)
{
    ScratchFolder folder;
    std::vector<Basic> points;
    const BuiltLeaf leaf = buildLeaf(folder, points, cube(0, 8), 0.01, 0.003);
    ASSERT_TRUE(leaf.ran && leaf.written);
    // One 4-byte node word of zero: no leaf bit, no child bits and index 0.
    EXPECT_EQ(leaf.nodeBytes, (std::vector<std::uint8_t>{0, 0, 0, 0}));
    EXPECT_TRUE(leaf.segmentBytes.empty());
    EXPECT_EQ(leaf.counts.levelCount, 1u);
    EXPECT_EQ(leaf.counts.keptPointCount, 0u);
    EXPECT_EQ(leaf.counts.nodeDataSize, 4u);
    EXPECT_EQ(leaf.counts.interiorNodeCounts[0], 1u);
    // The streamed message is evaluated only when the check fails, so front() is never called on
    // an empty list.
    EXPECT_TRUE(leaf.problems.empty()) << leaf.problems.front();
}

TEST(VoxelOctreeCreator, SinglePointBecomesARootLeaf)
{
    ScratchFolder folder;
    std::vector<Basic> points{pointAt<Basic>(1.25, 2.5, 3.75, 7)};
    points[0].segmentId = 42;
    const BuiltLeaf leaf = buildLeaf(folder, points, cube(0, 8), 0.01, 0.003);
    ASSERT_TRUE(leaf.ran && leaf.written);
    // A 4-byte node word followed by one 16-byte point record.
    ASSERT_EQ(leaf.nodeBytes.size(), 20u);
    EXPECT_EQ(leaf.nodeBytes[0] | (leaf.nodeBytes[1] << 8), 0x100); // leaf bit, index 0, no children
    EXPECT_EQ(leaf.counts.levelCount, 1u);
    EXPECT_EQ(leaf.counts.leafNodeCounts[0], 1u);
    ASSERT_TRUE(leaf.problems.empty()) << leaf.problems.front();
    ASSERT_EQ(leaf.octree.points.size(), 1u);
    const xvs_test::VoxelPoint& p = leaf.octree.points[0];
    // The coordinates are multiples of 1/4 in a cube of edge 8, so they survive the stored form
    // exactly. Tests with arbitrary coordinates compare with a tolerance instead.
    EXPECT_DOUBLE_EQ(p.position[0], 1.25);
    EXPECT_DOUBLE_EQ(p.position[1], 2.5);
    EXPECT_DOUBLE_EQ(p.position[2], 3.75);
    EXPECT_EQ(p.lidarClass, 7);
    EXPECT_EQ(p.normalCode, 1234);
    EXPECT_EQ(p.rgba[3], 4);
    EXPECT_EQ(leaf.segmentBytes, (std::vector<std::uint8_t>{42, 0}));
}

TEST(VoxelOctreeCreator, ChainsAboveLonePointsFoldIntoOneLeaf)
{
    // Two points in opposite root octants: each ends as a leaf right below the root.
    ScratchFolder folder;
    std::vector<Basic> points{pointAt<Basic>(0.1, 0.1, 0.1), pointAt<Basic>(7.9, 7.9, 7.9)};
    const BuiltLeaf leaf = buildLeaf(folder, points, cube(0, 8), 0.01, 0.003);
    ASSERT_TRUE(leaf.ran && leaf.written);
    EXPECT_EQ(leaf.counts.levelCount, 2u);
    EXPECT_EQ(leaf.counts.interiorNodeCounts[0], 1u);
    EXPECT_EQ(leaf.counts.leafNodeCounts[1], 2u);
    // The root and two leaves take 3 x 4 = 12 bytes and the two point records 2 x 16 = 32, 44 in
    // all.
    EXPECT_EQ(leaf.counts.nodeDataSize, 3u * 4 + 2u * 16);
    EXPECT_TRUE(leaf.problems.empty());
    ASSERT_EQ(leaf.octree.points.size(), 2u);
    // At density 0.01 cells could be divided down to depth 10 (8 / 1024 is about 0.0078), but a
    // point alone in its octant is stored at the highest node that holds nothing else.
    for (const auto& p : leaf.octree.points)
        EXPECT_EQ(p.depth, 1);
}

TEST(VoxelOctreeCreator, CoincidentPointsKeepTheFirstAfterTheShuffle)
{
    // Three records at one position, told apart by their segment ids 0, 1, 2; after the
    // shuffle of three the list order is 2, 1, 0, so segment 2 is kept.
    ScratchFolder folder;
    std::vector<Basic> points;
    for (std::uint16_t s = 0; s < 3; ++s) {
        points.push_back(pointAt<Basic>(3.3, 3.3, 3.3));
        points.back().segmentId = s;
    }
    const BuiltLeaf leaf = buildLeaf(folder, points, cube(0, 8), 0.01, 0.003);
    ASSERT_TRUE(leaf.ran && leaf.written);
    EXPECT_EQ(leaf.counts.keptPointCount, 1u);
    EXPECT_EQ(leaf.segmentBytes, (std::vector<std::uint8_t>{2, 0}));
    // Dropped records also leave the caller's vector, which therefore matches the written leaf in
    // length.
    EXPECT_EQ(points.size(), 1u);
    EXPECT_TRUE(leaf.problems.empty());
}

TEST(VoxelOctreeCreator, CrowdedVoxelKeepsThePointNearestItsCentre)
{
    // Cube [0, 8], density 1: the finest cells have edge 1 (depth 3). Three points share the
    // cell [2, 3]^3 whose centre is 2.5.
    ScratchFolder folder;
    std::vector<Basic> points{pointAt<Basic>(2.1, 2.1, 2.1), pointAt<Basic>(2.45, 2.55, 2.5),
                              pointAt<Basic>(2.9, 2.2, 2.8)};
    // With no minimum distance the density alone sets the cell size. The distances to the centre
    // are about 0.69, 0.07 and 0.58, so the second point wins whatever the shuffle does.
    const BuiltLeaf leaf = buildLeaf(folder, points, cube(0, 8), 1.0, 0.0);
    ASSERT_TRUE(leaf.ran && leaf.written);
    ASSERT_EQ(leaf.octree.points.size(), 1u);
    EXPECT_NEAR(leaf.octree.points[0].position[0], 2.45, 1e-4);
    EXPECT_NEAR(leaf.octree.points[0].position[1], 2.55, 1e-4);
}

TEST(VoxelOctreeCreator, OfEquallyNearPointsTheFirstAfterTheShuffleIsKept)
{
    // Cube [0, 8], density 1: each finest cell [2g, 2g + 1]^3 (g = 0 .. 3) holds the eight
    // corners of [2g + 0.25, 2g + 0.75]^3, all exactly as far from its centre. Each group is
    // listed in a rotated order, so the winner lies at different places along the
    // space-filling curve.
    ScratchFolder folder;
    std::vector<Basic> points;
    for (int group = 0; group < 4; ++group)
        for (int c = 0; c < 8; ++c) {
            // The rotation starts group 0 at corner 0, group 1 at corner 3, group 2 at corner 6
            // and group 3 at corner 1.
            const int corner = (c + 3 * group) % 8;
            const double base = 2.0 * group;
            // The offsets of 0.25 from the centre are exact in binary, so the eight distances are
            // true ties and rounding cannot pick a winner.
            points.push_back(pointAt<Basic>(base + ((corner & 1) ? 0.75 : 0.25), base + ((corner & 2) ? 0.75 : 0.25),
                                            base + ((corner & 4) ? 0.75 : 0.25)));
            // Ids run from 8 x group to 8 x group + 7, so dividing by 8 gives the group back.
            points.back().segmentId = static_cast<std::uint16_t>(8 * group + c);
        }
    // Must be copied before buildLeaf, which shuffles and shrinks the original. The first member
    // of each group in this shuffled copy is the expected survivor.
    std::vector<Basic> shuffled = points;
    ie::shuffleVoxelPoints(shuffled);
    std::vector<std::uint16_t> expected;
    for (int group = 0; group < 4; ++group)
        for (const Basic& p : shuffled)
            if (p.segmentId / 8 == group) {
                expected.push_back(p.segmentId);
                break;
            }
    const BuiltLeaf leaf = buildLeaf(folder, points, cube(0, 8), 1.0, 0.0);
    ASSERT_TRUE(leaf.ran && leaf.written);
    ASSERT_EQ(leaf.counts.keptPointCount, 4u);
    std::vector<std::uint16_t> keptSegments;
    for (std::size_t k = 0; k < 4; ++k)
        keptSegments.push_back(
            static_cast<std::uint16_t>(leaf.segmentBytes[2 * k] | (leaf.segmentBytes[2 * k + 1] << 8)));
    // The leaf records need not come in group order. The expected ids are already ascending,
    // because the groups were visited in order and each group's ids lie above those of the one
    // before.
    std::sort(keptSegments.begin(), keptSegments.end());
    EXPECT_EQ(keptSegments, expected);
}

TEST(VoxelOctreeCreator, KeepsOnePointPerOccupiedFinestCell)
{
    // 10,000 random points in [0, 8]^3 with density 0.05: insertion stops at depth 8 (edge
    // 1/32 <= 0.05), so exactly one point survives per occupied cell of edge 1/32.
    ScratchFolder folder;
    std::mt19937_64 random(99);
    std::uniform_real_distribution<double> coordinate(0.0, 8.0);
    std::vector<Basic> points;
    std::set<std::tuple<int, int, int>> cells;
    for (int i = 0; i < 10000; ++i) {
        // Scaling z squeezes the points into a slab less than 0.16 thick, at most six cells high,
        // so that many more of them share a cell than in the full cube.
        const double x = coordinate(random), y = coordinate(random), z = coordinate(random) * 0.02;
        points.push_back(pointAt<Basic>(x, y, z, static_cast<std::uint8_t>(i % 5)));
        // The index stays below 10,000 and so fits the 16-bit id, which makes each id unique.
        points.back().segmentId = static_cast<std::uint16_t>(i);
        // Multiplying by 32 turns a coordinate into its cell number: 1.0 falls in cell 32, 0.99 in
        // cell 31.
        cells.insert({int(std::floor(x * 32)), int(std::floor(y * 32)), int(std::floor(z * 32))});
    }
    const std::vector<Basic> input = points;
    const BuiltLeaf leaf = buildLeaf(folder, points, cube(0, 8), 0.05, 0.003);
    ASSERT_TRUE(leaf.ran && leaf.written);
    EXPECT_EQ(leaf.counts.keptPointCount, cells.size());
    EXPECT_EQ(points.size(), cells.size());
    EXPECT_TRUE(leaf.problems.empty()) << leaf.problems.front();
    ASSERT_EQ(leaf.octree.points.size(), cells.size());
    // Every kept point is one of the input points, with its own attributes and segment id.
    ASSERT_EQ(leaf.segmentBytes.size(), 2 * cells.size());
    for (std::size_t k = 0; k < leaf.octree.points.size(); ++k) {
        const std::uint16_t segment = std::uint16_t(leaf.segmentBytes[2 * k] | (leaf.segmentBytes[2 * k + 1] << 8));
        const Basic& original = input[segment];
        for (int axis = 0; axis < 3; ++axis)
            EXPECT_NEAR(leaf.octree.points[k].position[axis], original.position[axis], 1.0 / 16384 + 1e-5);
        EXPECT_EQ(leaf.octree.points[k].lidarClass, original.classification);
        // Depth 8 is the limit, not the rule: points without close neighbours fold into shallower
        // leaves.
        EXPECT_LE(leaf.octree.points[k].depth, 8);
    }
}

TEST(VoxelOctreeCreator, WithoutDroppedPointsTheListKeepsTheFirstShuffle)
{
    ScratchFolder folder;
    std::vector<Basic> points;
    // Multiplying by 3 or 7 modulo 10 permutes the digits, so the ten points differ by at least
    // 0.8 on every axis. No two can share a finest cell, and nothing is dropped.
    for (int i = 0; i < 10; ++i)
        points.push_back(pointAt<Basic>(0.4 + 0.8 * i, 0.4 + 0.8 * ((i * 3) % 10), 0.4 + 0.8 * ((i * 7) % 10)));
    std::vector<Basic> expected = points;
    ie::shuffleVoxelPoints(expected);
    const BuiltLeaf leaf = buildLeaf(folder, points, cube(0, 8), 0.01, 0.003);
    ASSERT_TRUE(leaf.ran && leaf.written);
    ASSERT_EQ(points.size(), expected.size());
    for (std::size_t i = 0; i < points.size(); ++i)
        EXPECT_EQ(points[i].position, expected[i].position) << i;
}

TEST(VoxelOctreeCreator, SameInputGivesSameFiles)
{
    // Both builds name their leaf the same, so each needs its own folder to keep the second from
    // overwriting the first.
    ScratchFolder a, b;
    std::mt19937_64 random(5);
    std::uniform_real_distribution<double> coordinate(0.0, 8.0);
    std::vector<Basic> points;
    for (int i = 0; i < 3000; ++i)
        points.push_back(pointAt<Basic>(coordinate(random), coordinate(random), 5.0 + 0.001 * coordinate(random)));
    // The second build needs the untouched input, since the first one reorders its own vector.
    std::vector<Basic> copy = points;
    const BuiltLeaf first = buildLeaf(a, points, cube(0, 8), 0.01, 0.003, true);
    const BuiltLeaf second = buildLeaf(b, copy, cube(0, 8), 0.01, 0.003, true);
    EXPECT_EQ(first.nodeBytes, second.nodeBytes);
    EXPECT_EQ(first.segmentBytes, second.segmentBytes);
}

TEST(VoxelOctreeCreator, NormalsOfAFlatPatchPointAlongZ)
{
    // A jittered grid on the plane z = 5 inside the leaf cube [0, 8]^3.
    ScratchFolder folder;
    std::mt19937_64 random(17);
    // The jitter is small beside the spacing of 0.05: neighbours stay at least 0.042 apart, wider
    // than a finest cell of about 0.0078, so all 3,600 points must survive.
    std::uniform_real_distribution<double> jitter(-0.004, 0.004);
    std::vector<Basic> points;
    for (int i = 0; i < 60; ++i)
        for (int j = 0; j < 60; ++j)
            points.push_back(pointAt<Basic>(2.0 + 0.05 * i + jitter(random), 2.0 + 0.05 * j + jitter(random), 5.0));
    const BuiltLeaf leaf = buildLeaf(folder, points, cube(0, 8), 0.01, 0.003, true);
    ASSERT_TRUE(leaf.ran && leaf.written);
    ASSERT_TRUE(leaf.problems.empty()) << leaf.problems.front();
    ASSERT_EQ(leaf.octree.points.size(), 3600u);
    for (const auto& p : leaf.octree.points) {
        double n[3];
        ASSERT_TRUE(xvs_test::decodeNormalCode(p.normalCode, n));
        // A fitted plane has two opposite normals, so the sign is ignored and the direction only
        // has to lie within one degree of the z axis.
        EXPECT_GT(std::fabs(n[2]), std::cos(1.0 * M_PI / 180.0));
    }
}

TEST(VoxelOctreeCreator, FewerThanNineKeptPointsKeepTheirNormals)
{
    ScratchFolder folder;
    std::vector<Basic> points;
    // Eight points are one short of the nine that a fit needs. The marker code must stay in place
    // although normals were asked for.
    for (int i = 0; i < 8; ++i)
        points.push_back(pointAt<Basic>(0.5 + i, 1.0, 5.0));
    const BuiltLeaf leaf = buildLeaf(folder, points, cube(0, 8), 0.01, 0.003, true);
    ASSERT_TRUE(leaf.ran && leaf.written);
    for (const auto& p : leaf.octree.points)
        EXPECT_EQ(p.normalCode, 1234);
}

TEST(VoxelOctreeCreator, TimeStampsOnlyFromExtendedRecords)
{
    ScratchFolder folder;
    std::vector<Basic> basic{pointAt<Basic>(1, 1, 1), pointAt<Basic>(6, 6, 6)};
    // Basic records carry no stamps: the build itself succeeds, but write() has to refuse and
    // leave no time-stamp file behind.
    const BuiltLeaf withoutStamps = buildLeaf(folder, basic, cube(0, 8), 0.01, 0.003, false, true);
    EXPECT_TRUE(withoutStamps.ran);
    EXPECT_FALSE(withoutStamps.written);
    EXPECT_FALSE(withoutStamps.hasTimeStampFile);

    std::vector<Extended> extended{pointAt<Extended>(1, 1, 1), pointAt<Extended>(6, 6, 6)};
    extended[0].timestamp = 10.5;
    extended[1].timestamp = 20.25;
    // The build shuffles the extended list too, so the checks below read it afterwards. With two
    // entries the shuffle changes nothing, and 10.5 stays first.
    const BuiltLeaf withStamps = buildLeaf(folder, extended, cube(0, 8), 0.01, 0.003, false, true);
    ASSERT_TRUE(withStamps.ran && withStamps.written);
    ASSERT_EQ(withStamps.timeStampBytes.size(), 16u);
    double stamps[2];
    std::memcpy(stamps, withStamps.timeStampBytes.data(), 16);
    // The stamps follow the leaf records, whose order is the shuffled point list.
    EXPECT_EQ(stamps[0], extended[0].timestamp);
    EXPECT_EQ(stamps[1], extended[1].timestamp);
}

TEST(VoxelOctreeCreator, CancelStopsTheBuild)
{
    ScratchFolder folder;
    std::vector<Basic> points{pointAt<Basic>(1, 1, 1), pointAt<Basic>(2, 2, 2)};
    // Constructed directly because buildLeaf offers no way to pass a cancel callback; this one
    // asks to stop from its first call on.
    ie::VoxelOctreeCreator<Basic> creator(points, L"leaf", folder.path(), cube(0, 8), 8, 0.01, 0.003, false, false,
                                          false, [] { return true; });
    EXPECT_FALSE(creator.run());
}

// Degenerate voxel sizes must neither loop without end nor lose points: a zero size divides
// coincident points only down to the deepest level, and a voxel larger than any distance to
// its centre still keeps a point.
TEST(VoxelOctreeCreator, ExtremeVoxelSizesStayWithinTheLevelLimit)
{
    struct Case {
        double density;
        double minDistance;
        double edge;
        std::size_t kept;
    };
    const Case cases[] = {
        {0.0, 0.0, 8.0, 2},     // coincident pair plus one other point
        {0.0, -1.0, 8.0, 2},    // a negative minimum distance counts as no minimum
        {0.0, 300.0, 235.0, 2}, // voxels of half the cube: the pair lies over 100 from its centre
    };
    for (const Case& c : cases) {
        ScratchFolder folder;
        // In the 235 case the pair sits at 0.235 on each axis while its half-cube voxel is centred
        // at 58.75, about 101 away. The third point lies in the opposite octant, so two points are
        // kept.
        std::vector<Basic> points{pointAt<Basic>(c.edge * 0.001, c.edge * 0.001, c.edge * 0.001),
                                  pointAt<Basic>(c.edge * 0.001, c.edge * 0.001, c.edge * 0.001),
                                  pointAt<Basic>(c.edge * 0.9, c.edge * 0.9, c.edge * 0.99)};
        const BuiltLeaf leaf = buildLeaf(folder, points, cube(0, c.edge), c.density, c.minDistance);
        ASSERT_TRUE(leaf.ran && leaf.written);
        EXPECT_EQ(leaf.counts.keptPointCount, c.kept);
        // The counts hold 32 entries per node kind, so a deeper tree would have no place for its
        // levels.
        EXPECT_LE(leaf.counts.levelCount, 32u);
        EXPECT_TRUE(leaf.problems.empty()) << leaf.problems.front();
    }
}

} // namespace

namespace {

// The neighbourhood rule restated on the written tree: for each kept point, in the order a
// last-in-first-out walk from the root (slot 7 first) meets the leaves, boxes of edge
// f x voxel (f = 1, 2, 4, ...) around the point until one holds at least 9 kept points; the
// points it holds, in that same walk order, give the plane fit. Computed here from the
// decoded tree and the input positions, by brute force.
TEST(VoxelOctreeCreator, NormalsFollowTheNeighbourhoodRule)
{
    ScratchFolder folder;
    std::mt19937_64 random(23);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<Basic> points;
    for (int i = 0; i < 4000; ++i) {
        const double a = 8 * unit(random), b = 8 * unit(random);
        // The curved surface makes the normal change from place to place, so a wrong choice of
        // neighbours is likely to show up as a different code.
        points.push_back(pointAt<Basic>(a, b, 4.0 + 0.5 * std::sin(a) * std::cos(b) + 0.01 * unit(random)));
        points.back().segmentId = static_cast<std::uint16_t>(i);
    }
    const std::vector<Basic> input = points;
    const BuiltLeaf leaf = buildLeaf(folder, points, cube(0, 8), 0.01, 0.003, true);
    ASSERT_TRUE(leaf.ran && leaf.written);
    ASSERT_TRUE(leaf.problems.empty()) << leaf.problems.front();
    const std::size_t kept = leaf.octree.points.size();
    ASSERT_GT(kept, 3000u);

    // Walk order of the kept points from the decoded levels.
    std::vector<std::size_t> levelStart{0};
    // Node words are stored level by level, so the running sum of the counts gives the place where
    // each level begins.
    for (std::uint32_t d = 0; d < leaf.counts.levelCount; ++d)
        levelStart.push_back(levelStart.back() + leaf.counts.interiorNodeCounts[d] + leaf.counts.leafNodeCounts[d]);
    std::vector<std::uint32_t> walkOrder;                               // leaf-record indices
    std::vector<std::pair<std::uint32_t, std::uint32_t>> stack{{0, 0}}; // depth, position
    while (!stack.empty()) {
        const auto [d, i] = stack.back();
        stack.pop_back();
        const std::uint32_t word = leaf.octree.nodeWords[levelStart[d] + i];
        // The upper 23 bits mean two things: for a leaf the number of its point record, for an
        // interior node the position of its first child within the next level.
        const std::uint32_t index = word >> 9;
        if (word & 0x100) {
            walkOrder.push_back(index);
            continue;
        }
        // Children lie next to each other without gaps for empty slots, so the position advances
        // only for set bits. With index 10 and slots 0 and 2 occupied, they sit at 10 and 11; slot
        // 2 is pushed last and therefore visited first.
        std::uint32_t child = index;
        for (int octant = 0; octant < 8; ++octant)
            if (word & (1u << octant))
                stack.push_back({d + 1, child++});
    }
    // The walk must meet as many leaves as there are point records, or the comparison below would
    // skip some.
    ASSERT_EQ(walkOrder.size(), kept);

    // Input point of each leaf record (segment ids identify them).
    std::vector<const Basic*> source(kept);
    // Pointers into the untouched input copy, since the fit has to use the original double
    // positions and not the rounded ones from the file.
    for (std::size_t k = 0; k < kept; ++k)
        source[k] = &input[leaf.segmentBytes[2 * k] | (leaf.segmentBytes[2 * k + 1] << 8)];

    // The edge of the cells one level above the deepest: with 11 levels this is 8 / 2^9 = 1/64,
    // twice the edge of a cell at depth 10.
    const double voxel = std::ldexp(8.0, -(static_cast<int>(leaf.counts.levelCount) - 2));
    std::size_t compared = 0;
    for (const std::uint32_t k : walkOrder) {
        const fd::XVVector3T<double>& centre = source[k]->position;
        std::vector<double> xyz;
        // Nine points make 27 numbers. The point itself counts, as its own box contains it. The
        // loop ends because the doubling box finally covers the whole cube, which holds over 3,000
        // kept points.
        for (float f = 1.0f; xyz.size() < 27; f *= 2.0f) {
            const fd::XVBox box(centre, static_cast<double>(f) * voxel);
            // Each larger box is gathered afresh; without the reset the points of the smaller box
            // would count twice.
            xyz.clear();
            // Follows the walk order, not the record order: floating-point sums depend on the
            // order of their terms, and the codes below are compared for exact equality.
            for (const std::uint32_t j : walkOrder)
                if (box.contains(source[j]->position))
                    xyz.insert(xyz.end(), {source[j]->position.x, source[j]->position.y, source[j]->position.z});
        }
        const DnGeVector3d n = ie::computeVoxelNormal(xyz.data(), static_cast<int>(xyz.size() / 3)).normal();
        // The normal is narrowed to float before it is looked up, and near the border between two
        // codes that rounding can decide the result.
        const int code = fd::NormalUtils::indexForNormal(
            fd::XVVector3T<float>(static_cast<float>(n.x), static_cast<float>(n.y), static_cast<float>(n.z)));
        EXPECT_EQ(leaf.octree.points[k].normalCode, code) << "leaf record " << k;
        ++compared;
    }
    EXPECT_EQ(compared, kept);
}

} // namespace
