/*
 * Tests direction cones, each an axis plus optional edge vectors, where axis + edge and axis -
 * edge bound the directions held. Some cases build 2-d cones by hand and ask about containment,
 * disjointness, negation and a quarter turn. The others pass tangents through a sample node list,
 * from which fromSamples builds a cone. Both its return value and the cone it leaves behind are
 * checked, because a false return does not by itself mean an empty cone.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "geometry/curves/numerics/NmVector.h"
#include "geometry/curves/sampling/DnGeDirectionCone.h"
#include "geometry/curves/sampling/DnGeSampleNodeList.h"

namespace {

// At most one edge can be passed, since the pointer array holds a single entry; with edges left at
// 0 the cone is the bare ray along the axis.
DnGeDirectionCone cone2(double ax, double ay, int edges = 0, double ex = 0.0, double ey = 0.0)
{
    const double axis[2] = {ax, ay};
    const double edge[2] = {ex, ey};
    const double* e[1] = {edge};
    return DnGeDirectionCone(2, axis, edges, e);
}

// A 2-d cone of the given half-angle around the direction at angle a.
DnGeDirectionCone around(double a, double halfAngle)
{
    // The edge is perpendicular to the unit axis and tan(halfAngle) long, so both bounding
    // directions lean halfAngle away from the axis; 10 degrees gives an edge of about 0.176.
    const double t = std::tan(halfAngle);
    return cone2(std::cos(a), std::sin(a), 1, -std::sin(a) * t, std::cos(a) * t);
}

TEST(DirectionCone, WedgeContainment)
{
    // The bounds run along (1, 1) and (1, -1), hence the right angle expected below. (-1, 0.5) is
    // outside, but its negative (1, -0.5) is inside, so only the line test accepts it.
    const DnGeDirectionCone wedge = cone2(1, 0, 1, 0, 1);
    const double inside[2] = {1, 0.5};
    const double behind[2] = {-1, 0};
    const double behindLeaning[2] = {-1, 0.5};
    const double zero[2] = {0, 0};
    EXPECT_TRUE(wedge.contains(inside, 1e-12));
    EXPECT_FALSE(wedge.contains(behind, 1e-12));
    EXPECT_FALSE(wedge.contains(behindLeaning, 1e-12));
    EXPECT_TRUE(wedge.containsLine(behindLeaning, 1e-12));
    EXPECT_TRUE(wedge.contains(zero, 1e-12));
    EXPECT_NEAR(wedge.openingAngle(), M_PI / 2, 1e-15);
}

TEST(DirectionCone, GeneratorsAroundTheOriginClearTheCone)
{
    // Here the generators are (1.5, 0) and (-0.5, 0), on opposite sides of the origin, so no cone
    // is left. With axis (2, 0) they are (3, 0) and (1, 0), on one side.
    EXPECT_TRUE(cone2(0.5, 0, 1, 1, 0).isEmpty());
    EXPECT_TRUE(cone2(0, 0).isEmpty());
    EXPECT_FALSE(cone2(2, 0, 1, 1, 0).isEmpty());
}

TEST(DirectionCone, RayConeAcceptsOnlyNearlyParallelDirections)
{
    const DnGeDirectionCone ray = cone2(1, 0);
    // The tolerance is not a plain bound on the sideways part: 1e-7 exceeds 1e-12 and still
    // passes. The squares, 1e-14 and 1e-10, fall on either side of it.
    const double close[2] = {1, 1e-7};
    const double off[2] = {1, 1e-5};
    EXPECT_TRUE(ray.contains(close, 1e-12));
    EXPECT_FALSE(ray.contains(off, 1e-12));
    EXPECT_EQ(ray.openingAngle(), 0.0);
}

TEST(DirectionCone, DisjointAndLineDisjointCones)
{
    const double ten = 10.0 * M_PI / 180.0;
    const DnGeDirectionCone east = around(0.0, ten);
    const DnGeDirectionCone north = around(M_PI / 2, ten);
    const DnGeDirectionCone west = around(M_PI, ten);
    EXPECT_TRUE(DnGeDirectionCone::isDisjoint(east, north, 1e-12));
    EXPECT_TRUE(DnGeDirectionCone::isLineDisjoint(east, north, 1e-12));
    // Opposite cones share no direction, yet they cover the same lines, so only the line form
    // reports an overlap.
    EXPECT_TRUE(DnGeDirectionCone::isDisjoint(east, west, 1e-12));
    EXPECT_FALSE(DnGeDirectionCone::isLineDisjoint(east, west, 1e-12));
    // 0.3 rad is about 17 degrees, less than the 20 degrees that the two half-angles span
    // together.
    EXPECT_FALSE(DnGeDirectionCone::isDisjoint(east, around(0.3, ten), 1e-12));
    EXPECT_FALSE(DnGeDirectionCone::isLineDisjoint(east, DnGeDirectionCone(), 1e-12));
}

void fill(DnGeSampleNodeList& nodes, int n, const std::vector<std::vector<double>>& list)
{
    nodes.setWidth(static_cast<std::uint32_t>(2 * n));
    for (const auto& t : list) {
        // Only the second half of the row, the tangent, is set from the list. A list entry may be
        // longer than n; the surplus components are ignored.
        NmVector r(2 * n);
        for (int c = 0; c < n; ++c)
            r[n + c] = t[c];
        nodes.append(r);
    }
}

TEST(DirectionCone, ConeOfSampleTangents)
{
    DnGeSampleNodeList fan;
    fill(fan, 2, {{1, 0}, {1, 0.1}, {1, -0.1}});
    DnGeDirectionCone cone;
    EXPECT_TRUE(DnGeDirectionCone::fromSamples(fan, 2, 0, 2, cone));
    ASSERT_EQ(cone.edgeCount(), 1);
    EXPECT_NEAR(cone.axis()[0], 1.0, 1e-12);
    EXPECT_NEAR(std::fabs(cone.edge(0)[1]), 0.1, 1e-12);
    EXPECT_NEAR(cone.edge(0)[0], 0.0, 1e-12);

    DnGeSampleNodeList flipped;
    // The second tangent points against the first, so the call answers false but still leaves a
    // usable cone on the first tangent's side.
    fill(flipped, 2, {{1, 0}, {-1, 0.01}});
    EXPECT_FALSE(DnGeDirectionCone::fromSamples(flipped, 2, 0, 1, cone));
    EXPECT_FALSE(cone.isEmpty());
    EXPECT_GT(cone.axis()[0], 0.0);

    DnGeSampleNodeList spread;
    // These tangents span a half turn, which leaves no cone at all.
    fill(spread, 2, {{1, 0}, {0, 1}, {-1, 0}});
    EXPECT_FALSE(DnGeDirectionCone::fromSamples(spread, 2, 0, 2, cone));
    EXPECT_TRUE(cone.isEmpty());
}

// Random tangent sets within 45 degrees of a random direction (so every tangent leans the
// principal axis's way): the cone of their samples holds every one of them. In 3-d the
// tangents lean along both transverse axes at once, which the pyramid must cover.
TEST(DirectionCone, ConeFromSamplesContainsEveryTangent)
{
    std::mt19937 rng(20261226);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    for (int n : {2, 3}) {
        for (int trial = 0; trial < 200; ++trial) {
            double centre[3] = {unit(rng), unit(rng), n == 3 ? unit(rng) : 0.0};
            const double cl = std::sqrt(centre[0] * centre[0] + centre[1] * centre[1] + centre[2] * centre[2]);
            for (double& c : centre)
                c /= cl;
            std::vector<std::vector<double>> list;
            while (static_cast<int>(list.size()) < 12) {
                std::vector<double> t = {unit(rng), unit(rng), n == 3 ? unit(rng) : 0.0};
                const double l = std::sqrt(t[0] * t[0] + t[1] * t[1] + t[2] * t[2]);
                if (l < 1e-3)
                    continue;
                for (double& c : t)
                    c /= l;
                // A dot product of unit vectors below sqrt(0.5) means more than 45 degrees off the
                // centre, so the candidate is drawn again.
                if (t[0] * centre[0] + t[1] * centre[1] + t[2] * centre[2] < std::sqrt(0.5))
                    continue;
                list.push_back(t);
            }
            DnGeSampleNodeList nodes;
            fill(nodes, n, list);
            DnGeDirectionCone cone;
            ASSERT_TRUE(DnGeDirectionCone::fromSamples(nodes, n, 0, 11, cone)) << trial;
            for (const auto& t : list)
                EXPECT_TRUE(cone.contains(t.data(), 1e-9)) << "n " << n << " trial " << trial;
        }
    }
}

TEST(DirectionCone, TransformAndNegation)
{
    DnGeDirectionCone wedge = cone2(1, 0, 1, 0, 0.5);
    NmMatrix turn(2, 2);
    // Only the off-diagonal entries are set, so the quarter turn relies on a new matrix starting
    // at zero. It takes axis (1, 0) to (0, 1) and edge (0, 0.5) to (-0.5, 0).
    turn(0, 1) = -1;
    turn(1, 0) = 1;
    wedge.transform(turn);
    const double up[2] = {0.1, 1};
    const double down[2] = {0.1, -1};
    EXPECT_TRUE(wedge.contains(up, 1e-12));
    EXPECT_FALSE(wedge.contains(down, 1e-12));
    EXPECT_TRUE(DnGeDirectionCone::negated(wedge).contains(down, 1e-12));
}

} // namespace
