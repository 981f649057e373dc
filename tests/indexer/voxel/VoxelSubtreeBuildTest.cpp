// A large leaf is built as the subtrees two levels below its root, side by side on the workers.
// These tests build the same leaves both ways (every leaf split, no leaf split) and ask for the
// same files, bit for bit, over scenes that reach each part of the split: crowded voxels,
// points on cell boundaries, lone points whose upper nodes fold, a leaf that keeps one point,
// voxels too coarse to split, normals and time stamps.

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <tbb/global_control.h>

#include "scanrecords/points/ImportPoints.h"
#include "indexer/voxel/VoxelOctreeCreator.h"
#include "platform/filesystem/XVFileSystem.h"
#include "tests/support/indexer/ScanFileTestHelpers.h"

namespace {

namespace ie = Velmora::Oravex::ImportExport;
namespace fd = Velmora::Oravex::Foundation;
using ScanFileTest::readBytes;
using ScanFileTest::TempDir;

struct Files {
    bool ran = false;
    bool written = false;
    std::uint32_t kept = 0;
    std::uint32_t levels = 0;
    std::vector<std::uint8_t> nodes, segments, stamps;
};

template <typename PointT>
Files build(std::vector<PointT> points, const fd::XVBox& cube, double density, bool normals, bool stamps,
            std::int32_t threshold, ie::VoxelWorkspace* workspace)
{
    TempDir folder;
    Files out;
    constexpr bool structured = std::is_same_v<PointT, ie::StructuredOctreeImportPoint>;
    ie::VoxelOctreeCreator<PointT> creator(
        points, L"leaf", folder.path() + L"/", cube, ie::VoxelInsertionDepth, density, 0.003, structured, false, stamps,
        [] { return false; }, workspace);
    creator.setComputeNormals(normals);
    creator.setSubtreeBuildThreshold(threshold);
    out.ran = creator.run();
    if (!out.ran)
        return out;
    ie::VoxelOctreeCounts counts;
    out.written = creator.write(counts);
    out.kept = counts.keptPointCount;
    out.levels = counts.levelCount;
    out.nodes = readBytes(creator.getNodeFilePath());
    out.segments = readBytes(creator.getSegmentFilePath());
    if (stamps)
        out.stamps = readBytes(creator.getTimeStampFilePath());
    return out;
}

template <typename PointT>
PointT pointAt(double x, double y, double z, std::size_t i)
{
    PointT p{};
    p.position = fd::XVVector3T<double>(x, y, z);
    p.segmentId = static_cast<std::uint16_t>(i);
    p.color = fd::XVVector4T<unsigned char>(static_cast<unsigned char>(i), 2, 3, 4);
    if constexpr (std::is_same_v<PointT, ie::ExtendedOctreeImportPoint>)
        p.timestamp = 0.5 * static_cast<double>(i);
    return p;
}

enum class Scene { Volume, BoundaryGrid, CrowdedClusters, LoneCorners, OneKeptPoint };

// Points in the cube [0, 8]^3.
template <typename PointT>
std::vector<PointT> scene(Scene kind, std::size_t count)
{
    std::mt19937_64 random(20261227);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<PointT> points;
    for (std::size_t i = 0; i < count; ++i) {
        double x = 8.0 * unit(random), y = 8.0 * unit(random), z = 8.0 * unit(random);
        switch (kind) {
            case Scene::Volume:
                // Every tenth point a coincident copy of an earlier one.
                if (i % 10 == 9 && !points.empty()) {
                    const PointT& earlier = points[static_cast<std::size_t>(unit(random) * points.size())];
                    x = earlier.position.x, y = earlier.position.y, z = earlier.position.z;
                }
                break;
            case Scene::BoundaryGrid:
                // A 1/64 grid: points on the cell walls of every level, ties between voxel centres.
                x = std::floor(x * 64.0) / 64.0, y = std::floor(y * 64.0) / 64.0, z = 4.0;
                break;
            case Scene::CrowdedClusters: {
                // Dense blobs in a few voxels, each far more crowded than one point per voxel.
                const double cx = 1.0 + 2.0 * static_cast<double>(i % 4),
                             cy = 1.0 + 2.0 * static_cast<double>(i / 4 % 4);
                x = cx + 0.002 * unit(random), y = cy + 0.002 * unit(random), z = 6.0 + 0.002 * unit(random);
                break;
            }
            case Scene::LoneCorners:
                // All but a few points in one eighth; single points in other eighths and quarters
                // of eighths, whose upper nodes fold into leaves.
                if (i < 5) {
                    const double corner[5][3] = {
                        {7.9, 7.9, 7.9}, {0.1, 7.9, 0.1}, {7.9, 0.1, 0.1}, {3.9, 3.9, 7.9}, {0.1, 0.1, 7.9}};
                    x = corner[i][0], y = corner[i][1], z = corner[i][2];
                } else {
                    x *= 0.5, y *= 0.5, z *= 0.5;
                }
                break;
            case Scene::OneKeptPoint:
                x = 5.123456, y = 2.5, z = 7.75;
                break;
        }
        points.push_back(pointAt<PointT>(x, y, z, i));
    }
    return points;
}

template <typename PointT>
void expectSameFilesBothWays(Scene kind, std::size_t count, double density, bool normals, bool stamps,
                             ie::VoxelWorkspace* workspace = nullptr)
{
    const fd::XVBox cube(fd::XVVector3T<double>(0.0, 0.0, 0.0), fd::XVVector3T<double>(8.0, 8.0, 8.0));
    const std::vector<PointT> points = scene<PointT>(kind, count);
    const Files whole =
        build(points, cube, density, normals, stamps, std::numeric_limits<std::int32_t>::max(), workspace);
    const Files split = build(points, cube, density, normals, stamps, 0, workspace);
    ASSERT_TRUE(whole.ran && whole.written);
    ASSERT_TRUE(split.ran && split.written);
    EXPECT_EQ(split.kept, whole.kept);
    EXPECT_EQ(split.levels, whole.levels);
    EXPECT_TRUE(split.nodes == whole.nodes) << "node files differ";
    EXPECT_TRUE(split.segments == whole.segments) << "segment files differ";
    EXPECT_TRUE(split.stamps == whole.stamps) << "time-stamp files differ";
}

struct Case {
    Scene scene;
    std::size_t count;
    double density;
    bool normals;
};

std::string caseName(const ::testing::TestParamInfo<Case>& info)
{
    static const char* const names[] = {"Volume", "BoundaryGrid", "CrowdedClusters", "LoneCorners", "OneKeptPoint"};
    return std::string(names[static_cast<int>(info.param.scene)]) + "_" + std::to_string(info.index) +
           (info.param.normals ? "_normals" : "");
}

class SubtreeBuild : public ::testing::TestWithParam<Case> {};

TEST_P(SubtreeBuild, GivesTheFilesOfTheWholeBuild)
{
    const Case& c = GetParam();
    expectSameFilesBothWays<ie::BasicOctreeImportPoint>(c.scene, c.count, c.density, c.normals, false);
}

INSTANTIATE_TEST_SUITE_P(
    Scenes, SubtreeBuild,
    ::testing::Values(Case{Scene::Volume, 40000, 0.01, false}, Case{Scene::Volume, 40000, 0.01, true},
                      Case{Scene::Volume, 40000, 0.5, false}, Case{Scene::BoundaryGrid, 30000, 1.0 / 64.0, true},
                      Case{Scene::BoundaryGrid, 30000, 0.001, false}, Case{Scene::CrowdedClusters, 30000, 0.01, false},
                      Case{Scene::LoneCorners, 20000, 0.01, true}, Case{Scene::OneKeptPoint, 5000, 0.01, false},
                      // Cells two levels down are already the smallest voxel: the build is not split.
                      Case{Scene::Volume, 5000, 2.0, false}),
    caseName);

TEST(SubtreeBuild, TimeStampedAndStructuredRecordsGiveTheFilesOfTheWholeBuild)
{
    expectSameFilesBothWays<ie::ExtendedOctreeImportPoint>(Scene::Volume, 30000, 0.01, true, true);
    expectSameFilesBothWays<ie::StructuredOctreeImportPoint>(Scene::LoneCorners, 30000, 0.01, false, false);
}

TEST(SubtreeBuild, PoolsFromASharedStockGiveTheSameFilesOnOneWorkerAndOnMany)
{
    // The subtree pools take their chunks from the workspace's stock and give them back, tree
    // after tree; one worker runs the subtrees one after another, many run them side by side.
    ie::VoxelChunkStock stock;
    ie::VoxelWorkspace workspace;
    workspace.stock = &stock;
    expectSameFilesBothWays<ie::BasicOctreeImportPoint>(Scene::Volume, 60000, 0.01, true, false, &workspace);
    {
        tbb::global_control one(tbb::global_control::max_allowed_parallelism, 1);
        expectSameFilesBothWays<ie::BasicOctreeImportPoint>(Scene::CrowdedClusters, 30000, 0.01, false, false,
                                                            &workspace);
    }
    workspace.pool.reset();
    EXPECT_FALSE(stock.takeAll().empty());
}

} // namespace
