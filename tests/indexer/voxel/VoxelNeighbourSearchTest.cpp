// The neighbourhood search of the normal fit against a plain walk over every point in rank
// order: the same level, the same points and the same order, on inputs that are awkward for a
// grid (coincident points, points on cell walls and on box faces, non-finite and out-of-cube
// positions, a flat lattice, a single line).

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "indexer/voxel/VoxelNeighbourGrid.h"
#include "indexer/voxel/VoxelNeighbourSearch.h"
#include "platform/foundation/XVBox.h"

namespace {

namespace ie = Velmora::Oravex::ImportExport;
namespace fd = Velmora::Oravex::Foundation;

struct Point {
    fd::XVVector3T<double> position;
};

struct Scene {
    std::string name;
    std::vector<Point> points;
    fd::XVBox cube;
    double voxel;
};

struct Neighbourhood {
    bool found = false;
    int level = 0;
    std::vector<double> xyz;
};

// The smallest box 2^k x voxel around the point holding at least `needed` points, by testing
// every point in rank order.
Neighbourhood walkEveryPoint(const Scene& scene, const std::vector<int>& ranked, const ie::VoxelNeighbourEdges& edges,
                             std::size_t rank, std::size_t needed)
{
    Neighbourhood out;
    const fd::XVVector3T<double>& centre = scene.points[ranked[rank]].position;
    for (int k = 0; k <= ie::VoxelMaxNeighbourLevel; ++k) {
        const fd::XVBox box(centre, edges[k]);
        out.xyz.clear();
        for (const int index : ranked) {
            const fd::XVVector3T<double>& p = scene.points[index].position;
            if (box.contains(p))
                out.xyz.insert(out.xyz.end(), {p.x, p.y, p.z});
        }
        if (out.xyz.size() >= 3 * needed) {
            out.found = true;
            out.level = k;
            return out;
        }
    }
    out.xyz.clear();
    return out;
}

std::vector<Scene> awkwardScenes()
{
    std::mt19937_64 random(41);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const fd::XVBox cube16(fd::XVVector3T<double>(0, 0, 0), fd::XVVector3T<double>(16, 16, 16));
    std::vector<Scene> scenes;

    // 1,100 points give 16 cells a side over the cube of edge 16: cell walls at whole numbers.
    // The points lie on a lattice of quarters, so cell walls and the faces of boxes of edge
    // 2^k x 0.25 around them pass through points. The lattice is flat (z = 8, a cell wall).
    Scene flat{"flat lattice on cell walls and box faces", {}, cube16, 0.25};
    for (int i = 0; flat.points.size() < 1100; ++i)
        flat.points.push_back({{0.25 * (i % 40) + 3.0, 0.25 * (i / 40) + 2.0, 8.0}});
    scenes.push_back(flat);

    // The same lattice tilted out of the cell walls and folded over a ridge.
    Scene ridge{"lattice over a ridge", {}, cube16, 0.25};
    for (int i = 0; ridge.points.size() < 1100; ++i) {
        const double x = 0.25 * (i % 40) + 3.0, y = 0.25 * (i / 40) + 2.0;
        ridge.points.push_back({{x, y, 4.0 + std::fabs(x - 8.0) * 0.5}});
    }
    scenes.push_back(ridge);

    // Clusters of coincident points (more than enough, and fewer than enough, per cluster),
    // with scattered points between them.
    Scene duplicates{"coincident points", {}, cube16, 0.125};
    for (int c = 0; c < 60; ++c) {
        const fd::XVVector3T<double> at(16 * unit(random), 16 * unit(random), 16 * unit(random));
        for (int i = 0; i < 3 + c % 14; ++i)
            duplicates.points.push_back({at});
    }
    for (int i = 0; i < 300; ++i)
        duplicates.points.push_back({{16 * unit(random), 16 * unit(random), 16 * unit(random)}});
    scenes.push_back(duplicates);

    // One line along a diagonal of the cell walls, unevenly spaced, and one along x.
    Scene line{"single lines", {}, cube16, 0.0625};
    for (int i = 0; i < 400; ++i) {
        const double t = 16 * unit(random);
        line.points.push_back({{t, t, 5.0}});
        line.points.push_back({{std::floor(t * 8) / 8, 11.0, 11.0}});
    }
    scenes.push_back(line);

    // Non-finite coordinates and points outside the cube (on both sides, and far away, so
    // that the cell arithmetic overflows), among a noisy surface. Some non-finite points
    // coincide, so that boxes around them find enough.
    Scene bad{"non-finite and outside the cube", {}, cube16, 0.25};
    for (int i = 0; i < 1500; ++i) {
        const double x = 16 * unit(random), y = 16 * unit(random);
        bad.points.push_back({{x, y, 8.0 + 2.0 * std::sin(x) + 0.01 * unit(random)}});
    }
    const double odd[] = {nan, inf, -inf, -3.0, 19.0, 1e300, -1e300};
    for (int i = 0; i < 140; ++i) {
        fd::XVVector3T<double> p(16 * unit(random), 16 * unit(random), 8.0);
        const double v = odd[i % 7];
        if (i % 3 == 0)
            p.x = v;
        else if (i % 3 == 1)
            p.y = v;
        else
            p = fd::XVVector3T<double>(v, v, v);
        bad.points.push_back({p});
    }
    scenes.push_back(bad);

    // A volume in a cube away from the origin, with negative coordinates.
    const fd::XVBox away(fd::XVVector3T<double>(-50, -40, -30), fd::XVVector3T<double>(-18, -8, 2));
    Scene volume{"volume away from the origin", {}, away, 1.0 / 16};
    for (int i = 0; i < 3000; ++i)
        volume.points.push_back({{-50 + 32 * unit(random), -40 + 32 * unit(random), -30 + 32 * unit(random)}});
    scenes.push_back(volume);

    // Too few points for any neighbourhood, and a degenerate cube.
    Scene few{"fewer points than needed", {}, cube16, 0.5};
    for (int i = 0; i < 8; ++i)
        few.points.push_back({{1.0 + i, 2.0, 3.0}});
    few.points.push_back({{nan, 2.0, 3.0}});
    scenes.push_back(few);
    Scene flatCube{
        "cube of no size", {}, fd::XVBox(fd::XVVector3T<double>(4, 4, 4), fd::XVVector3T<double>(4, 4, 4)), 0.0};
    for (int i = 0; i < 30; ++i)
        flatCube.points.push_back({{4.0, 4.0, 4.0}});
    scenes.push_back(flatCube);
    return scenes;
}

// The octants of the point's cells down a tree over the cube (each cell halved at its centre,
// a coordinate at or above the centre in the upper half), for sorting into a tree walk's order.
std::vector<int> octantPath(const fd::XVVector3T<double>& p, const fd::XVBox& cube)
{
    fd::XVVector3T<double> lo = cube.getMin(), hi = cube.getMax();
    std::vector<int> path;
    for (int level = 0; level < 24; ++level) {
        const fd::XVVector3T<double> c((lo.x + hi.x) * 0.5, (lo.y + hi.y) * 0.5, (lo.z + hi.z) * 0.5);
        const int octant = (p.x >= c.x ? 1 : 0) | (p.y >= c.y ? 2 : 0) | (p.z >= c.z ? 4 : 0);
        (octant & 1 ? lo.x : hi.x) = c.x;
        (octant & 2 ? lo.y : hi.y) = c.y;
        (octant & 4 ? lo.z : hi.z) = c.z;
        path.push_back(octant);
    }
    return path;
}

void expectSameNeighbourhoods(const Scene& scene, const std::vector<int>& ranked, std::mt19937_64& random,
                              const char* ranking)
{
    constexpr std::size_t needed = 9;
    const ie::VoxelNeighbourGrid grid(scene.points, ranked, scene.cube);
    const ie::VoxelNeighbourEdges edges = ie::voxelNeighbourEdges(scene.voxel);
    std::vector<Neighbourhood> expected;
    for (std::size_t r = 0; r < ranked.size(); ++r)
        expected.push_back(walkEveryPoint(scene, ranked, edges, r, needed));

    // In rank order, and in a shuffled order, so that the searches start from levels that are
    // too small and too large.
    std::vector<std::size_t> order(ranked.size());
    std::iota(order.begin(), order.end(), std::size_t(0));
    std::vector<std::size_t> shuffled = order;
    std::shuffle(shuffled.begin(), shuffled.end(), random);
    std::size_t found = 0;
    for (const std::vector<std::size_t>* pass : {&order, &shuffled}) {
        ie::VoxelNeighbourSearch search(grid, edges, needed);
        for (const std::size_t r : *pass) {
            const Neighbourhood& want = expected[r];
            ASSERT_EQ(search.find(r), want.found) << scene.name << ", " << ranking << ", rank " << r;
            if (!want.found)
                continue;
            ++found;
            ASSERT_EQ(search.level(), want.level) << scene.name << ", " << ranking << ", rank " << r;
            ASSERT_EQ(3 * search.size(), want.xyz.size()) << scene.name << ", " << ranking << ", rank " << r;
            EXPECT_EQ(std::memcmp(search.positions(), want.xyz.data(), want.xyz.size() * sizeof(double)), 0)
                << scene.name << ", " << ranking << ", rank " << r;
        }
    }
    if (scene.name != "fewer points than needed") {
        EXPECT_GT(found, ranked.size()) << scene.name << ", " << ranking;
    }
}

// Ranked in a tree walk's order the grid's entries are the points in rank order (and a query
// lists them in that order); ranked at random they are not, and the search sorts them.
TEST(VoxelNeighbourSearch, FindsWhatAWalkOverEveryPointFinds)
{
    std::mt19937_64 random(5);
    for (const Scene& scene : awkwardScenes()) {
        std::vector<int> ranked(scene.points.size());
        std::iota(ranked.begin(), ranked.end(), 0);
        std::shuffle(ranked.begin(), ranked.end(), random);
        {
            const ie::VoxelNeighbourGrid grid(scene.points, ranked, scene.cube);
            // (One cell holds every point of the cube of no size.)
            EXPECT_TRUE(!grid.inRankOrder() || scene.name == "cube of no size") << scene.name;
        }
        expectSameNeighbourhoods(scene, ranked, random, "shuffled ranks");

        // The walk meets octant 7 first; points with one path keep their list order.
        std::vector<std::vector<int>> paths;
        for (const Point& p : scene.points)
            paths.push_back(octantPath(p.position, scene.cube));
        std::stable_sort(ranked.begin(), ranked.end(), [&](int a, int b) { return paths[a] > paths[b]; });
        {
            const ie::VoxelNeighbourGrid grid(scene.points, ranked, scene.cube);
            EXPECT_TRUE(grid.inRankOrder()) << scene.name;
        }
        expectSameNeighbourhoods(scene, ranked, random, "walk ranks");
    }
}

} // namespace
