#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <utility>
#include <vector>

#include <Eigen/Dense>
#include <gtest/gtest.h>

#include "indexer/voxel/VoxelNormalBatch.h"
#include "indexer/voxel/VoxelNormalFit.h"

namespace {

using Velmora::Oravex::ImportExport::computeEigenSystem;
using Velmora::Oravex::ImportExport::computeVoxelCovariance;
using Velmora::Oravex::ImportExport::computeVoxelNormal;
using Velmora::Oravex::ImportExport::computeVoxelUnitNormal;
using Velmora::Oravex::ImportExport::VoxelNormalBatch;

DnGeVector3d fittedNormal(const std::vector<double>& xyz)
{
    return computeVoxelNormal(xyz.data(), static_cast<int>(xyz.size() / 3)).normal();
}

TEST(VoxelNormalFit, PointsOnPlaneZ5GiveNormalAlongZ)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<double> coordinate(-0.3, 0.3);
    std::vector<double> xyz;
    for (int i = 0; i < 40; ++i) {
        xyz.push_back(coordinate(random));
        xyz.push_back(coordinate(random));
        xyz.push_back(5.0);
    }
    const DnGeVector3d n = fittedNormal(xyz);
    EXPECT_NEAR(std::fabs(n.z), 1.0, 1e-12);
    EXPECT_NEAR(n.x, 0.0, 1e-9);
    EXPECT_NEAR(n.y, 0.0, 1e-9);
}

TEST(VoxelNormalFit, TiltedPlaneIsRecovered)
{
    // Points of the plane x + y + z = 3 in a frame of two in-plane axes.
    const double s = 1.0 / std::sqrt(3.0);
    const double u[3] = {1 / std::sqrt(2.0), -1 / std::sqrt(2.0), 0};
    const double v[3] = {1 / std::sqrt(6.0), 1 / std::sqrt(6.0), -2 / std::sqrt(6.0)};
    std::mt19937 random(11);
    std::uniform_real_distribution<double> coordinate(-1.0, 1.0);
    std::vector<double> xyz;
    for (int i = 0; i < 50; ++i) {
        const double a = coordinate(random), b = coordinate(random);
        for (int c = 0; c < 3; ++c)
            xyz.push_back(1.0 + a * u[c] + b * v[c]);
    }
    const DnGeVector3d n = fittedNormal(xyz);
    EXPECT_NEAR(std::fabs(n.x * s + n.y * s + n.z * s), 1.0, 1e-9);
}

// Covariances that are already diagonal need no rotation; the normal is the cross product of
// the unit axes of the two larger spreads, lower column first, with ties broken in a fixed order.
TEST(VoxelNormalFit, DiagonalCovarianceSelectsAxesByEigenvalueTests)
{
    struct Case {
        double spread[3];
        double expected[3];
    };
    const Case cases[] = {
        {{4.0, 1.0, 0.01}, {0, 0, 1}},  // e0 x e1
        {{0.01, 4.0, 1.0}, {1, 0, 0}},  // e1 x e2
        {{4.0, 0.01, 1.0}, {0, -1, 0}}, // e0 x e2
        {{2.0, 2.0, 1.0}, {0, 0, 1}},   // l0 = l1 > l2: e0 x e1
        {{1.0, 1.0, 1.0}, {0, 0, 1}},   // all equal: e0 x e1
        {{1.0, 2.0, 2.0}, {1, 0, 0}},   // l1 = l2 > l0: e1 x e2
    };
    for (const Case& c : cases) {
        // Six points at +-sqrt(3 spread) on each axis have the per-axis variance `spread`.
        std::vector<double> xyz;
        for (int axis = 0; axis < 3; ++axis)
            for (double sign : {1.0, -1.0}) {
                double p[3] = {0, 0, 0};
                p[axis] = sign * std::sqrt(3.0 * c.spread[axis]);
                xyz.insert(xyz.end(), p, p + 3);
            }
        DnGeMatrix3d cov;
        cov.setToIdentity();
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                cov(i, j) = i == j ? c.spread[i] : 0.0;
        double values[3];
        DnGeMatrix3d vectors;
        computeEigenSystem(cov, values, vectors);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(values[i], c.spread[i]);
            for (int j = 0; j < 3; ++j)
                EXPECT_EQ(vectors(i, j), i == j ? 1.0 : 0.0);
        }
        const DnGeVector3d n = fittedNormal(xyz);
        EXPECT_NEAR(n.x, c.expected[0], 1e-12) << c.spread[0] << " " << c.spread[1] << " " << c.spread[2];
        EXPECT_NEAR(n.y, c.expected[1], 1e-12);
        EXPECT_NEAR(n.z, c.expected[2], 1e-12);
    }
}

TEST(VoxelNormalFit, JacobiAgreesWithIndependentSolver)
{
    std::mt19937 random(3);
    std::uniform_real_distribution<double> entry(-2.0, 2.0);
    for (int trial = 0; trial < 200; ++trial) {
        Eigen::Matrix3d a;
        for (int i = 0; i < 3; ++i)
            for (int j = i; j < 3; ++j)
                a(i, j) = a(j, i) = entry(random);
        DnGeMatrix3d cov;
        cov.setToIdentity();
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                cov(i, j) = a(i, j);
        double values[3];
        DnGeMatrix3d vectors;
        computeEigenSystem(cov, values, vectors);
        for (int k = 0; k < 3; ++k) {
            Eigen::Vector3d v(vectors(0, k), vectors(1, k), vectors(2, k));
            EXPECT_NEAR(v.norm(), 1.0, 1e-12);
            // The rotation's tangent is taken as sqrt(theta^2 + 1) - |theta|, which loses digits for
            // large theta; the residual stays far below what a 16-bit normal code resolves.
            EXPECT_LT((a * v - values[k] * v).norm(), 1e-6) << "trial " << trial << " column " << k;
        }
    }
}

TEST(VoxelNormalFit, DegenerateNeighbourhoodsGiveFiniteOrZeroNormals)
{
    const std::vector<double> same(27, 1.5); // nine copies of one point
    const DnGeVector3d zero = fittedNormal(same);
    EXPECT_TRUE(std::isfinite(zero.x) && std::isfinite(zero.y) && std::isfinite(zero.z));

    std::vector<double> line; // collinear along x
    for (int i = 0; i < 9; ++i)
        line.insert(line.end(), {double(i), 0.0, 0.0});
    const DnGeVector3d n = fittedNormal(line);
    EXPECT_TRUE(std::isfinite(n.x) && std::isfinite(n.y) && std::isfinite(n.z));
    EXPECT_NEAR(n.x, 0.0, 1e-12); // any normal of a line is perpendicular to it
}

// The unit normal is the plane's normal bit for bit, on planes, noisy patches, lines, single
// points and coincident points (where the normal degenerates).
TEST(VoxelNormalFit, UnitNormalEqualsThePlanesNormalExactly)
{
    std::mt19937 random(11);
    std::uniform_real_distribution<double> coordinate(-2.0, 2.0);
    std::normal_distribution<double> noise(0.0, 0.01);
    std::vector<std::vector<double>> cases;
    for (int c = 0; c < 200; ++c) {
        std::vector<double> xyz;
        const int n = 3 + c % 40;
        const double a = coordinate(random), b = coordinate(random);
        for (int i = 0; i < n; ++i) {
            const double x = coordinate(random), y = coordinate(random);
            xyz.insert(xyz.end(), {x, y, a * x + b * y + (c % 2 ? noise(random) : 0.0)});
        }
        cases.push_back(xyz);
    }
    cases.push_back({1.0, 2.0, 3.0});
    cases.push_back({1.0, 2.0, 3.0, 1.0, 2.0, 3.0, 1.0, 2.0, 3.0});
    cases.push_back({0.0, 0.0, 0.0, 1.0, 1.0, 1.0, 2.0, 2.0, 2.0, 3.0, 3.0, 3.0});
    for (std::size_t c = 0; c < cases.size(); ++c) {
        const std::vector<double>& xyz = cases[c];
        const int n = static_cast<int>(xyz.size() / 3);
        const DnGeVector3d expected = computeVoxelNormal(xyz.data(), n).normal();
        const DnGeVector3d unit = computeVoxelUnitNormal(xyz.data(), n);
        EXPECT_EQ(std::memcmp(&expected.x, &unit.x, sizeof(double)), 0) << "case " << c;
        EXPECT_EQ(std::memcmp(&expected.y, &unit.y, sizeof(double)), 0) << "case " << c;
        EXPECT_EQ(std::memcmp(&expected.z, &unit.z, sizeof(double)), 0) << "case " << c;
    }
}

// The same bits, or NaN in the same components (a NaN's sign and payload depend on the order
// of the operands, and any NaN gives "no normal").
bool sameNormal(const DnGeVector3d& a, const DnGeVector3d& b)
{
    const double pa[3] = {a.x, a.y, a.z}, pb[3] = {b.x, b.y, b.z};
    for (int c = 0; c < 3; ++c) {
        if (std::isnan(pa[c]) || std::isnan(pb[c])) {
            if (!(std::isnan(pa[c]) && std::isnan(pb[c])))
                return false;
        } else if (std::memcmp(&pa[c], &pb[c], sizeof(double)) != 0) {
            return false;
        }
    }
    return true;
}

// Neighbourhoods solved eight at a time (or fewer) give computeVoxelUnitNormal's normal bit for
// bit: noisy and exact planes at any tilt, planes along the axes (diagonal covariances that stop
// before the first sweep), lines, one point, coincident points, tiny and huge scales, and
// non-finite coordinates, mixed so that lanes of one register stop at different sweeps.
TEST(VoxelNormalBatch, SolvesEveryNeighbourhoodAsTheSingleFitDoes)
{
    std::mt19937 random(29);
    std::uniform_real_distribution<double> coordinate(-1.0, 1.0);
    std::normal_distribution<double> noise(0.0, 0.02);
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    std::vector<std::vector<double>> cases;
    for (int c = 0; c < 400; ++c) {
        std::vector<double> xyz;
        const int n = 9 + c % 30;
        const double a = coordinate(random), b = coordinate(random);
        const double scale = c % 7 == 0 ? 1e-150 : (c % 7 == 1 ? 1e150 : (c % 7 == 2 ? 1e-6 : 1.0));
        for (int i = 0; i < n; ++i) {
            const double x = coordinate(random), y = coordinate(random);
            double p[3] = {x, y, a * x + b * y + (c % 3 ? noise(random) : 0.0)};
            // Some cases along the axes or rotated so that another axis is the normal.
            if (c % 5 == 3)
                p[2] = 0.25;
            if (c % 4 == 1)
                std::swap(p[0], p[2]);
            for (double& v : p)
                v = v * scale + 100.0 * (c % 11);
            xyz.insert(xyz.end(), p, p + 3);
        }
        cases.push_back(xyz);
    }
    std::vector<double> line, same, mixed;
    for (int i = 0; i < 12; ++i) {
        line.insert(line.end(), {0.5 * i, 1.0 + 0.25 * i, -2.0});
        same.insert(same.end(), {3.0, -1.0, 7.5});
        mixed.insert(mixed.end(), {coordinate(random), coordinate(random), coordinate(random)});
    }
    cases.push_back(line);
    cases.push_back(same);
    cases.push_back({1.0, 2.0, 3.0});
    cases.push_back(mixed);
    for (const double bad : {nan, inf, -inf}) {
        std::vector<double> xyz = mixed;
        xyz[4] = bad;
        cases.push_back(xyz);
    }

    // Every batch size, so lanes beyond the batch are exercised too.
    std::size_t next = 0;
    for (int round = 0; next < cases.size(); ++round) {
        const int size = 1 + round % VoxelNormalBatch::kCapacity;
        VoxelNormalBatch batch;
        std::size_t first = next;
        for (int i = 0; i < size && next < cases.size(); ++i, ++next)
            computeVoxelCovariance(cases[next].data(), static_cast<int>(cases[next].size() / 3), batch.add());
        ASSERT_EQ(batch.size(), static_cast<int>(next - first));
        DnGeVector3d normals[VoxelNormalBatch::kCapacity];
        batch.solve(normals);
        EXPECT_EQ(batch.size(), 0);
        for (std::size_t c = first; c < next; ++c) {
            const DnGeVector3d expected =
                computeVoxelUnitNormal(cases[c].data(), static_cast<int>(cases[c].size() / 3));
            const DnGeVector3d& got = normals[c - first];
            EXPECT_TRUE(sameNormal(expected, got))
                << "case " << c << ": " << expected.x << " " << expected.y << " " << expected.z << " against " << got.x
                << " " << got.y << " " << got.z;
        }
    }
}

// The covariance is the plain sums over the positions in order, bit for bit, however it is
// worked out.
TEST(VoxelNormalFit, CovarianceIsThePlainSumsInOrder)
{
    std::mt19937 random(31);
    std::uniform_real_distribution<double> coordinate(-3.0, 3.0);
    for (int c = 0; c < 300; ++c) {
        const int n = c % 45;
        std::vector<double> xyz;
        for (int i = 0; i < 3 * n; ++i)
            xyz.push_back(c % 9 == 4 ? -0.0 : coordinate(random) * (c % 5 == 0 ? 1e200 : 1.0) + 1000.0 * (c % 3));
        const double inv = n > 0 ? 1.0 / n : 0.0;
        double m[3] = {0.0, 0.0, 0.0};
        for (int i = 0; i < n; ++i)
            for (int k = 0; k < 3; ++k)
                m[k] += xyz[3 * i + k];
        for (double& v : m)
            v *= inv;
        double s[6] = {0, 0, 0, 0, 0, 0}; // xx xy xz yy yz zz
        for (int i = 0; i < n; ++i) {
            const double d[3] = {xyz[3 * i] - m[0], xyz[3 * i + 1] - m[1], xyz[3 * i + 2] - m[2]};
            s[0] += d[0] * d[0];
            s[1] += d[0] * d[1];
            s[2] += d[0] * d[2];
            s[3] += d[1] * d[1];
            s[4] += d[1] * d[2];
            s[5] += d[2] * d[2];
        }
        Velmora::Oravex::ImportExport::VoxelCovariance got;
        computeVoxelCovariance(xyz.data(), n, got);
        const double want[9] = {m[0],       m[1],       m[2],       s[0] * inv, s[1] * inv,
                                s[2] * inv, s[3] * inv, s[4] * inv, s[5] * inv};
        const double have[9] = {got.mean[0], got.mean[1], got.mean[2], got.xx, got.xy, got.xz, got.yy, got.yz, got.zz};
        for (int k = 0; k < 9; ++k) {
            const bool same = std::isnan(want[k]) ? std::isnan(have[k]) : std::memcmp(&want[k], &have[k], 8) == 0;
            EXPECT_TRUE(same) << "case " << c << ", value " << k << ": " << want[k] << " against " << have[k];
        }
    }
}

} // namespace
