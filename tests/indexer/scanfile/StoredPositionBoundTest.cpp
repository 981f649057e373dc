// How far a kept point's stored position may lie from the point itself. The offset from the
// leaf's cube passes through a 32-bit float before it is quantised to 1/8192, so the error per
// axis is half a step plus half a float spacing: 2^-14 + 2^-17 for offsets in [128, 256).

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/indexer/ScanFileTestHelpers.h"

namespace {

using namespace ScanFileTest;
using Extended = ie::ExtendedOctreeImportPoint;

const double kStep = std::ldexp(1.0, -13);
const double kBound = std::ldexp(1.0, -14) + std::ldexp(1.0, -17);

TEST(StoredPositionBound, KeptPointsLieWithinHalfAStepPlusHalfAFloatSpacing)
{
    // One leaf cube of edge 235 at the origin (the root [0, 470]^3 split once), points with
    // offsets in [128, 234], where a float's spacing is 2^-16.
    StagedScan<Extended> scan(IndexerTest::cubeBox(128, 234));
    scan.setup.status->scanFormat.set(fd::XVScanFormat::Timestamps);
    std::vector<Extended> input = randomPoints<Extended>(3000, 128.0, 234.0, 7);
    // Worst cases, one axis each: an offset half a float spacing below a half step, which the
    // float rounds up onto the half step, which the quantisation rounds up again.
    const double worst = (1200000 + 0.5) * kStep - std::ldexp(1.0, -17);
    const std::size_t crafted = input.size();
    input.push_back(IndexerTest::makePoint<Extended>(worst, 200.0, 200.0));
    input.push_back(IndexerTest::makePoint<Extended>(200.5, worst + 10 * kStep, 160.0));
    input.push_back(IndexerTest::makePoint<Extended>(170.5, 140.25, worst + 20 * kStep));
    for (std::size_t i = crafted; i < input.size(); ++i)
        input[i].timestamp = static_cast<double>(i);
    scan.stageLeaves(IndexerTest::cubeBox(0, 470), 1, input);
    ASSERT_EQ(scan.leaves.size(), 1u);
    std::wstring log;
    ASSERT_TRUE(scan.convert(log)) << narrow(log);
    ASSERT_TRUE(scan.merge(log));

    xvs_test::XvsFile file;
    ASSERT_TRUE(xvs_test::readXvsFile(narrow(scan.output()), file));
    ASSERT_TRUE(file.problems.empty()) << firstProblem(file);
    ASSERT_EQ(file.timeStamps.size(), file.keptPointTotal());
    double largest = 0.0;
    std::vector<double> craftedErrors;
    std::size_t k = 0;
    for (const auto& octree : file.leafOctrees) {
        for (const auto& point : octree.points) {
            const std::size_t source = static_cast<std::size_t>(file.timeStamps[k++]);
            ASSERT_LT(source, input.size());
            for (int axis = 0; axis < 3; ++axis) {
                const double error = std::fabs(point.position[axis] - input[source].position[axis]);
                largest = std::max(largest, error);
                if (source >= crafted && axis == static_cast<int>(source - crafted))
                    craftedErrors.push_back(error);
            }
        }
    }
    ASSERT_GT(k, 2500u);
    // Exact arithmetic: the reader adds multiples of 2^-13 to a cube corner at 0.
    EXPECT_LE(largest, kBound);
    ASSERT_EQ(craftedErrors.size(), 3u) << "the worst-case points were not all kept";
    for (const double error : craftedErrors)
        EXPECT_EQ(error, kBound);
    // Half a step alone is not a bound.
    EXPECT_GT(largest, std::ldexp(1.0, -14));
}

} // namespace
