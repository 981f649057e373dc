// The voxel build and the normal fit must keep writing exactly the same scan file, however
// they are made faster. A room-like scene of a few hundred thousand points (six noisy walls, an
// exactly flat floor patch on a regular grid, a table and a pillar, coincident duplicates and
// sparse clutter) is staged as umbrella leaves, converted and merged; the scan file's bytes
// without its identifier are reduced to a digest. The digests are those of the build as it was
// first written, fixed here; the two with fitted normals were taken again when the normal code
// came to keep 0 for "no normal" (every fitted code moved by one level on both axes).

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/indexer/ScanFileTestHelpers.h"

namespace {

using namespace ScanFileTest;
using ie::BasicOctreeImportPoint;
using ie::ExtendedOctreeImportPoint;
using ie::StructuredOctreeImportPoint;

// The identifier of the scan file: fresh for every file.
constexpr std::size_t kIdentifierBegin = 227;
constexpr std::size_t kIdentifierEnd = 265;

std::uint64_t digestWithoutIdentifier(const std::vector<std::uint8_t>& bytes)
{
    std::uint64_t hash = 14695981039346656037ULL;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i >= kIdentifierBegin && i < kIdentifierEnd)
            continue;
        hash ^= bytes[i];
        hash *= 1099511628211ULL;
    }
    return hash;
}

class SceneSource {
public:
    explicit SceneSource(std::uint64_t seed) : mUniform(seed) {}
    double uniform() { return mUniform.next(); }
    double range(double lo, double hi) { return lo + (hi - lo) * uniform(); }
    // Box-Muller; deterministic across platforms up to the last bit of log/cos, which is all
    // the test needs (the digests are taken on one platform).
    double gaussian(double sigma)
    {
        const double u = std::max(uniform(), 1e-300);
        return sigma * std::sqrt(-2.0 * std::log(u)) * std::cos(6.283185307179586 * uniform());
    }

private:
    IndexerTest::UniformSource mUniform;
};

// Room of 8 x 6 x 3 units with its corner at the origin.
template <typename PointT>
std::vector<PointT> roomScene(std::size_t count, std::uint64_t seed)
{
    SceneSource random(seed);
    const double size[3] = {8.0, 6.0, 3.0};
    const double areas[3] = {size[1] * size[2], size[0] * size[2], size[0] * size[1]};
    const double wallTotal = 2 * (areas[0] + areas[1] + areas[2]);
    std::vector<PointT> points;
    points.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        double p[3];
        std::uint8_t kind;
        const double pick = random.uniform();
        if (pick < 0.70 || points.empty()) {
            // Walls, floor and ceiling with range noise.
            double face = random.uniform() * wallTotal;
            int axis = 0;
            while (axis < 2 && face >= 2 * areas[axis]) {
                face -= 2 * areas[axis];
                ++axis;
            }
            for (int a = 0; a < 3; ++a)
                p[a] = random.uniform() * size[a];
            p[axis] = (face < areas[axis] ? 0.0 : size[axis]) + random.gaussian(0.003);
            kind = static_cast<std::uint8_t>(axis);
        } else if (pick < 0.80) {
            // A noiseless floor patch on a 5 mm grid: exact planes, points on voxel boundaries
            // and equal distances to voxel centres.
            p[0] = 2.0 + 0.005 * std::floor(random.uniform() * 400.0);
            p[1] = 1.0 + 0.005 * std::floor(random.uniform() * 400.0);
            p[2] = 0.0;
            kind = 3;
        } else if (pick < 0.88) {
            // A table top at 0.75 and its four legs.
            if (random.uniform() < 0.7) {
                p[0] = random.range(5.0, 6.6);
                p[1] = random.range(3.0, 4.0);
                p[2] = 0.75 + random.gaussian(0.001);
            } else {
                const int leg = static_cast<int>(random.uniform() * 4.0);
                p[0] = (leg & 1 ? 6.55 : 5.05) + random.gaussian(0.01);
                p[1] = (leg & 2 ? 3.95 : 3.05) + random.gaussian(0.01);
                p[2] = random.range(0.0, 0.75);
            }
            kind = 4;
        } else if (pick < 0.93) {
            // A pillar of radius 0.2.
            const double angle = random.range(0.0, 6.283185307179586);
            p[0] = 1.5 + 0.2 * std::cos(angle) + random.gaussian(0.002);
            p[1] = 4.5 + 0.2 * std::sin(angle) + random.gaussian(0.002);
            p[2] = random.range(0.0, 3.0);
            kind = 5;
        } else if (pick < 0.97) {
            // A coincident copy of an earlier point.
            const PointT& earlier = points[static_cast<std::size_t>(random.uniform() * points.size())];
            p[0] = earlier.position.x;
            p[1] = earlier.position.y;
            p[2] = earlier.position.z;
            kind = 6;
        } else {
            // Sparse clutter in the volume: lone points far from any other.
            for (int a = 0; a < 3; ++a)
                p[a] = random.uniform() * size[a];
            kind = 7;
        }
        PointT point{};
        point.position = fd::XVVector3T<double>(p[0], p[1], p[2]);
        point.normalIndex = static_cast<std::uint16_t>(i * 7919);
        point.segmentId = static_cast<std::uint16_t>(i);
        point.color =
            fd::XVVector4T<unsigned char>(static_cast<unsigned char>(p[0] * 31), static_cast<unsigned char>(p[1] * 41),
                                          static_cast<unsigned char>(p[2] * 83), static_cast<unsigned char>(i));
        point.intensity = static_cast<float>(random.uniform());
        point.classification = kind;
        point.primitiveClassification = static_cast<std::uint8_t>(i % 5);
        if constexpr (std::is_same_v<PointT, ExtendedOctreeImportPoint>)
            point.timestamp = 1000.0 + 0.001 * static_cast<double>(i);
        if constexpr (std::is_same_v<PointT, StructuredOctreeImportPoint>)
            point.azEl = fd::XVVector2T<float>(static_cast<float>(p[0] - 4.0), static_cast<float>(p[2] - 1.5));
        points.push_back(point);
    }
    return points;
}

struct Outcome {
    std::uint64_t digest = 0;
    std::size_t size = 0;
    std::uint8_t normalsFlag = 0;
};

template <typename PointT>
Outcome convertRoom(std::size_t count, std::uint32_t leafDepth, bool computeNormals, bool structured, bool timeStamps)
{
    // Leaves of edge 5 (depth 1) stop inserting above the smallest voxel and are divided
    // further; leaves of edge 2.5 (depth 2) reach it at the insertion depth.
    const fd::XVBox cube = IndexerTest::cubeBox(-1.0, 9.0);
    StagedScan<PointT> scan(fd::XVBox(fd::XVVector3T<double>(-0.1, -0.1, -0.1), fd::XVVector3T<double>(8.1, 6.1, 3.1)));
    scan.setup.scan.computeNormals = computeNormals;
    scan.setup.status->isStructured = structured;
    scan.setup.status->scanFormat = fd::XVScanFormat(true, false, true);
    if (timeStamps)
        scan.setup.status->scanFormat.set(fd::XVScanFormat::Timestamps);
    scan.stageLeaves(cube, leafDepth, roomScene<PointT>(count, 20261226));
    std::wstring log;
    Outcome outcome;
    if (!scan.convert(log) || !scan.merge(log)) {
        ADD_FAILURE() << "conversion failed: " << narrow(log);
        return outcome;
    }
    const std::vector<std::uint8_t> bytes = readBytes(scan.output());
    outcome.digest = digestWithoutIdentifier(bytes);
    outcome.size = bytes.size();
    outcome.normalsFlag = bytes.size() > 225 ? bytes[225] : 0xFF;
    return outcome;
}

std::string hex(std::uint64_t value)
{
    char text[32];
    std::snprintf(text, sizeof(text), "0x%016llXull", static_cast<unsigned long long>(value));
    return text;
}

void expectOutcome(const Outcome& got, std::uint64_t digest, std::size_t size, std::uint8_t normals)
{
    EXPECT_EQ(got.size, size);
    EXPECT_EQ(got.normalsFlag, normals);
    EXPECT_EQ(got.digest, digest) << "digest " << hex(got.digest) << ", size " << got.size;
}

TEST(VoxelOutputDigest, UnstructuredRoomWithoutNormalsKeepsItsBytes)
{
    expectOutcome(convertRoom<BasicOctreeImportPoint>(300000, 1, false, false, false), 0xA187FC504BB230E6ull, 5856527,
                  0);
}

TEST(VoxelOutputDigest, UnstructuredRoomWithFittedNormalsKeepsItsBytes)
{
    expectOutcome(convertRoom<BasicOctreeImportPoint>(300000, 1, true, false, false), 0xCDAFCD9F794E0ABBull, 5856527,
                  1);
}

TEST(VoxelOutputDigest, RoomWithTimeStampsAndFittedNormalsKeepsItsBytes)
{
    expectOutcome(convertRoom<ExtendedOctreeImportPoint>(120000, 2, true, false, true), 0xC3BA4FAA4B2FAA54ull, 3458527,
                  1);
}

TEST(VoxelOutputDigest, StructuredRoomKeepsItsBytesAndGetsNoNormals)
{
    expectOutcome(convertRoom<StructuredOctreeImportPoint>(120000, 2, true, true, false), 0xFC4D45A44B9259E0ull,
                  2581003, 0);
}

} // namespace
