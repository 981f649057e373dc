// The cell locator must give every position the leaf cell the umbrella descent gives it,
// including positions on a cell face, one or two steps beside it, on the root cube's faces,
// outside the cube, infinite and NaN.

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "scanrecords/points/ImportPoints.h"
#include "indexer/OctreeIntermediateNode.h"
#include "indexer/umbrella/UmbrellaCellLocator.h"
#include "tests/support/indexer/IndexerTestSupport.h"

namespace {

using namespace IndexerTest;
using Node = ie::OctreeIntermediateNode<ie::BasicOctreeImportPoint>;
using fd::XVBox;
using fd::XVVector3T;

struct Cell {
    std::uint32_t x = 0, y = 0, z = 0, depth = 0;
};

// The descent of the fill: halve the cube around the point until the cell's x edge is within
// the leaf bound, recording which half was taken on each axis.
Cell descend(XVBox cube, double leafBound, const XVVector3T<double>& p)
{
    Cell cell;
    for (;;) {
        XVBox child;
        const int octant = Node::getOctantBox(cube, p, child);
        cell.x = 2 * cell.x + ((octant & 1) ? 1 : 0);
        cell.y = 2 * cell.y + ((octant & 2) ? 1 : 0);
        cell.z = 2 * cell.z + ((octant & 4) ? 1 : 0);
        ++cell.depth;
        cube = child;
        if (child.getMax().x - child.getMin().x <= leafBound)
            return cell;
    }
}

// Root half-size as the indexer chooses it for a leaf bound and a scan extent.
double rootHalf(double leafBound, double extent)
{
    double s = 0.9 * leafBound;
    while (extent > s)
        s *= 2.0;
    return s;
}

void faces(double lo, double hi, double bound, std::vector<double>& out)
{
    out.push_back(lo);
    out.push_back(hi);
    if (hi - lo <= bound)
        return;
    const double c = (lo + hi) * 0.5;
    faces(lo, c, bound, out);
    faces(c, hi, bound, out);
}

struct Geometry {
    const char* name;
    double leafBound;
    double extent;
};

class CellLocator : public ::testing::TestWithParam<Geometry> {};

TEST_P(CellLocator, GivesTheDescentsLeafForBoundaryAndOddPositions)
{
    const Geometry g = GetParam();
    const double s = rootHalf(g.leafBound, g.extent);
    const XVBox cube(XVVector3T<double>(-s, -s, -s), XVVector3T<double>(s, s, s));
    ie::UmbrellaCellLocator locator;
    ASSERT_TRUE(locator.reset(cube, g.leafBound, ie::MaxUmbrellaDepth));

    std::vector<double> values;
    std::vector<double> f;
    faces(-s, s, g.leafBound, f);
    const double inf = std::numeric_limits<double>::infinity();
    for (double v : f) {
        double down = v;
        double up = v;
        values.push_back(v);
        for (int k = 0; k < 3; ++k) {
            down = std::nextafter(down, -inf);
            up = std::nextafter(up, inf);
            values.push_back(down);
            values.push_back(up);
        }
    }
    for (double v : {inf, -inf, std::nan(""), -0.0, 0.0, 1e300, -1e300, 3 * s, -3 * s,
                     std::numeric_limits<double>::max(), std::numeric_limits<double>::denorm_min()})
        values.push_back(v);
    UniformSource random(99);
    for (int i = 0; i < 2000; ++i)
        values.push_back((2.0 * random.next() - 1.0) * 1.2 * s);

    std::size_t checked = 0;
    for (std::size_t i = 0; i < values.size(); ++i) {
        // Each value on every axis, with the other axes taken from elsewhere in the list.
        const XVVector3T<double> p(values[i], values[(i * 7 + 3) % values.size()],
                                   values[(i * 13 + 5) % values.size()]);
        const Cell expected = descend(cube, g.leafBound, p);
        ASSERT_EQ(expected.depth, locator.getDepth());
        EXPECT_EQ(locator.cellIndex(0, p.x), expected.x) << p.x;
        EXPECT_EQ(locator.cellIndex(1, p.y), expected.y) << p.y;
        EXPECT_EQ(locator.cellIndex(2, p.z), expected.z) << p.z;
        const std::uint64_t key = std::uint64_t{expected.x} | (std::uint64_t{expected.y} << expected.depth) |
                                  (std::uint64_t{expected.z} << (2 * expected.depth));
        EXPECT_EQ(locator.cellKey(p), key);
        ++checked;
    }
    EXPECT_GT(checked, 2000u);
}

INSTANTIATE_TEST_SUITE_P(LeafBounds, CellLocator,
                         ::testing::Values(Geometry{"TenUnitLeaves", 10.002, 50.01},
                                           Geometry{"TerrestrialLeaves", 2.5, 100.01},
                                           Geometry{"LargestLeaves", 261.9, 5000.01},
                                           Geometry{"TinyLeaves", 0.06, 0.31}, Geometry{"DeepTree", 0.01, 30.0},
                                           Geometry{"OddBound", 19.9, 200.01}),
                         [](const ::testing::TestParamInfo<Geometry>& info) { return std::string(info.param.name); });

TEST(CellLocator, RefusesTreesDeeperThanItsTables)
{
    const double s = rootHalf(1e-3, 1000.0);
    ie::UmbrellaCellLocator locator;
    EXPECT_FALSE(
        locator.reset(XVBox(XVVector3T<double>(-s, -s, -s), XVVector3T<double>(s, s, s)), 1e-3, ie::MaxUmbrellaDepth));
    EXPECT_FALSE(locator.isValid());
}

TEST(CellMap, FindsEveryInsertedLeafAcrossGrowth)
{
    ie::UmbrellaCellMap<int> map;
    std::vector<int> values(50000);
    for (std::size_t i = 0; i < values.size(); ++i) {
        map.insert(i * 2654435761ULL % (1ULL << 62), &values[i]);
    }
    for (std::size_t i = 0; i < values.size(); ++i)
        ASSERT_EQ(map.find(i * 2654435761ULL % (1ULL << 62)), &values[i]);
    EXPECT_EQ(map.find(12345678901ULL), nullptr);
}

} // namespace
