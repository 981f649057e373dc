/*
 * Runs the range image generator on small synthetic scans and reads the written files back to
 * check them. A test builds points from known cell angles, hands them to generate or straight to
 * generateRangeImageFile, and compares the decoded image, side records, count and bound with
 * values worked out by hand. Output goes to a fresh temporary folder or a small mounted disk, so
 * the final listing also shows what a cancelled or failed run left behind. The in-place fill of
 * black pixels is tested separately on plain byte buffers, without files.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "fs/SmallTmpfs.h"

#include <cmath>
#include <filesystem>

#include "platform/foundation/XVAngle.h"
#include "rangeimage/generation/RangeImageGeneration.h"
#include "tests/support/rangeimage/SyntheticScan.h"
#include "tests/support/rangeimage/XvcTestDecoder.h"

namespace {

using namespace Velmora::Oravex;
using Foundation::XVAngle;
using Foundation::XVSphericalModel;
using xvtest::pointAt;
using xvtest::SourcePoint;
using Color = Foundation::XVVector4T<unsigned char>;

// 100 columns (azimuth 0.5 .. -0.5) by 50 rows (elevation 0.25 .. -0.25), 0.01 rad cells.
XVSphericalModel standardModel()
{
    const auto a = XVAngle::createFromRadians;
    return XVSphericalModel(a(0.01), a(0.01), a(0.5), a(-0.5), a(0.25), a(-0.25));
}

// Azimuth falls as the column grows, so the centre of column 3 is 0.5 - 0.035 = 0.465. A centre
// lies 0.005 rad from either edge, which keeps float rounding and shifts of up to 0.004 rad inside
// the cell.
double cellAzimuth(double c) { return 0.5 - (c + 0.5) * 0.01; }
// Rows count downwards from the highest elevation: row 7 has its centre at 0.25 - 0.075 = 0.175.
double cellElevation(double r) { return 0.25 - (r + 0.5) * 0.01; }

// What one run returned and what it left on disk. The image stays default-constructed when no
// scan.xvc was written, and the side records mean something only when diffOk is true.
struct Outcome {
    bool ok = false;
    Foundation::XVBox bound;
    std::uint64_t count = 0;
    xvtest::DecodedXvc image;
    std::vector<xvtest::DiffRecord> side;
    bool diffOk = false;
};

// Takes the points by value, so a test can still compare its own vector with the output. The
// folder must be fresh for each call: a scan.xvc left by an earlier run would be decoded as the
// result of this one.
Outcome generate(const xvtest::TempFolder& dir, std::vector<SourcePoint> points, bool normalise = false,
                 const XVSphericalModel& model = standardModel())
{
    xvtest::VectorStructuredSource source(std::move(points));
    Outcome o;
    o.bound.updateBounds(Foundation::XVVector3T<double>{99, 99, 99}); // must be cleared
    // A stale count shows whether the generator sets the value or adds to it: a test that expects
    // 1 would otherwise see 12346.
    o.count = 12345;
    o.ok = Data::generateRangeImageFile(source, model, (dir / "scan.xvs").wstring(), normalise, o.bound, o.count,
                                        nullptr, nullptr);
    // The decoder is told the grid size, so it must come from the same model that the file was
    // generated with.
    if (std::filesystem::exists(dir / "scan.xvc"))
        o.image = xvtest::decodeXvc(dir / "scan.xvc", model.getColumnCount(), model.getRowCount());
    o.diffOk = xvtest::readDiff(dir / "scan.diff", o.side);
    return o;
}

// The distance of a side record from the scanner origin, to be compared with the range its point
// was built from.
double norm(const xvtest::DiffRecord& d) { return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z); }

TEST(RangeImageGeneration, NearerPointKeepsTheCellWhateverTheOrder)
{
    // The two orders take different paths. With the near point first, the far one is turned away
    // and goes to the side list; with the far point first, it is placed and later displaced. Both
    // must end with the same cell, side record and count.
    for (bool nearFirst : {true, false}) {
        xvtest::TempFolder dir;
        // The far point is shifted by 0.002 rad, less than the 0.005 rad to the edge, so both
        // points compete for cell (3, 7).
        const SourcePoint nearPoint = pointAt(cellAzimuth(3), cellElevation(7), 10.0, Color{1, 2, 3, 255}, 0.5f);
        const SourcePoint farPoint =
            pointAt(cellAzimuth(3) + 0.002, cellElevation(7), 12.0, Color{4, 5, 6, 255}, 0.25f);
        std::vector<SourcePoint> pts = nearFirst ? std::vector{nearPoint, farPoint} : std::vector{farPoint, nearPoint};
        const Outcome o = generate(dir, pts);
        ASSERT_TRUE(o.ok);
        ASSERT_TRUE(o.image.ok);
        // Ranges are stored in steps of 0.0001, so 10.0 reads back as 100000.
        EXPECT_EQ(o.image.range[o.image.index(3, 7)], 100000u);
        ASSERT_TRUE(o.diffOk);
        ASSERT_EQ(o.side.size(), 1u);
        // The tolerance is needed for the far-first order, where the displaced point is rebuilt
        // from its quantised cell values.
        EXPECT_NEAR(norm(o.side[0]), 12.0, 1e-3);
        EXPECT_EQ(o.side[0].r, 4);
        // 0.25 x 255 = 63.75, and the fraction is cut off rather than rounded.
        EXPECT_EQ(o.side[0].a, 63) << "side alpha is the side point's intensity x 255";
        EXPECT_EQ(o.count, 1u) << "the count does not depend on the order";
    }
}

TEST(RangeImageGeneration, EqualRangeGivesTheCellToTheLaterPointAndRebuildsTheEarlierOne)
{
    xvtest::TempFolder dir;
    const double el = cellElevation(20);
    // The points sit 0.004 rad to either side of the centre, so they share a cell but have clearly
    // different offsets. That makes it visible which of them the cell holds.
    const SourcePoint first = pointAt(cellAzimuth(40) - 0.004, el, 5.0, Color{10, 20, 30, 255}, 0.2f);
    const SourcePoint later = pointAt(cellAzimuth(40) + 0.004, el, 5.0, Color{90, 80, 70, 255}, 0.6f);
    const Outcome o = generate(dir, {first, later});
    ASSERT_TRUE(o.ok);
    const std::uint64_t cell = o.image.index(40, 20);
    EXPECT_EQ(o.image.range[cell], 50000u);
    // The later point lies 0.009 rad above the cell's lower edge.
    EXPECT_NEAR(o.image.azimuthOffset[cell] * o.image.angleUnit, 0.009, o.image.angleUnit);
    // The intensity 0.6 identifies the later point as the holder: 0.6 x 65535 gives 39321, while
    // the earlier point's 0.2 would give 13107.
    EXPECT_EQ(o.image.intensity[cell], std::uint16_t(0.6f * 65535));
    ASSERT_EQ(o.side.size(), 1u);
    const auto& s = o.side[0];
    // The earlier point was already in the cell when it lost it, so its position comes back from
    // stored range and angle offsets. The tolerance covers that quantisation and would be too
    // loose for a point copied unchanged.
    EXPECT_NEAR(s.x, first.position.x, 5e-4);
    EXPECT_NEAR(s.y, first.position.y, 5e-4);
    EXPECT_NEAR(s.z, first.position.z, 5e-4);
    EXPECT_EQ(s.r, 10);
    EXPECT_EQ(s.g, 20);
    EXPECT_EQ(s.b, 30);
    EXPECT_EQ(s.a, std::uint8_t(0.2f * 255));
    EXPECT_EQ(o.count, 1u);
}

TEST(RangeImageGeneration, PointWithoutRangeUsesItsReportedAnglesAndNeverDisplacesAMeasuredPoint)
{
    xvtest::TempFolder dir;
    SourcePoint origin;
    // A range of 0.0005 would be 5 steps if it were stored. The cell is expected to read 0, so a
    // distance this small counts as no range and the direction has to come from azEl.
    origin.position = {0.0005, 0.0, 0.0};
    origin.azEl = {float(cellAzimuth(60)), float(cellElevation(10))};
    origin.color = {7, 7, 7, 255};
    SourcePoint originOverMeasured = origin;
    originOverMeasured.azEl = {float(cellAzimuth(61)), float(cellElevation(10))};
    const SourcePoint measured = pointAt(cellAzimuth(61), cellElevation(10), 3.0, Color{1, 1, 1, 255}, 1.0f);
    // The order matters: the last record meets a cell that already holds a measured point, so it
    // has to be dropped without replacing it and without becoming a side point.
    const Outcome o = generate(dir, {origin, measured, originOverMeasured});
    ASSERT_TRUE(o.ok);
    EXPECT_EQ(o.image.range[o.image.index(60, 10)], 0u);
    EXPECT_EQ(o.image.range[o.image.index(61, 10)], 30000u);
    EXPECT_TRUE(o.side.empty());
    // Only the measured point counts, although the record without range also has a cell of its own
    // at (60, 10).
    EXPECT_EQ(o.count, 1u);
    // The bound holds only the measured point.
    EXPECT_NEAR(o.bound.getMin().x, measured.position.x, 1e-12);
    EXPECT_NEAR(o.bound.getMax().z, measured.position.z, 1e-12);
}

TEST(RangeImageGeneration, PointsOutsideTheGridBecomeSidePointsAndAreNotCounted)
{
    xvtest::TempFolder dir;
    // The first two points test rounding below zero. Azimuth 0.504 is column -0.4 and elevation
    // 0.253 is row -0.3; cutting these towards zero would place them in column 0 and row 0.
    // Azimuth -0.501 is column 100.1, one past the last column, 99.
    std::vector<SourcePoint> pts = {
        pointAt(0.5 + 0.004, cellElevation(5), 4.0, Color{1, 0, 0, 255}, 0.1f),    // just before column 0
        pointAt(cellAzimuth(5), 0.25 + 0.003, 4.0, Color{2, 0, 0, 255}, 0.1f),     // just above row 0
        pointAt(-0.5 - 0.001, cellElevation(5), 4.0, Color{3, 0, 0, 255}, 0.1f),   // past the last column
        pointAt(2.0, -1.2, 4.0, Color{4, 0, 0, 255}, 0.1f),                        // far away
        pointAt(cellAzimuth(0), cellElevation(0), 4.0, Color{5, 0, 0, 255}, 0.1f), // inside
    };
    // A record without a return whose reported angles are not numbers has no cell either.
    SourcePoint lost;
    lost.azEl = {std::nanf(""), 0.1f};
    lost.color = {6, 0, 0, 255};
    // Inserted before the inside point, so the first five entries are exactly the ones expected on
    // the side and pts[i] lines up with side[i].
    pts.insert(pts.begin() + 4, lost);
    const Outcome o = generate(dir, pts);
    ASSERT_TRUE(o.ok);
    ASSERT_EQ(o.side.size(), 5u);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(o.side[i].r, pts[i].color.x);
        // Exact equality is possible here because these points never entered a cell, so their
        // coordinates were not quantised.
        EXPECT_DOUBLE_EQ(o.side[i].x, pts[i].position.x) << "side points keep their coordinates";
    }
    EXPECT_EQ(o.count, 1u);
    // Counting the non-zero cells over the whole grid catches an outside point that was wrapped
    // into some other cell.
    std::uint64_t filled = 0;
    for (auto r : o.image.range)
        filled += r != 0;
    EXPECT_EQ(filled, 1u);
    EXPECT_EQ(o.image.range[o.image.index(0, 0)], 40000u);
}

TEST(RangeImageGeneration, OffsetsStayInsideTheirByteAtCellEdges)
{
    xvtest::TempFolder dir;
    // Directions on both edges of cells: the upper edge gives the full cell (0.01 / precision)
    // and must not wrap, the lower edge gives 0.
    std::vector<SourcePoint> pts;
    // The first point of each pair lies just under the upper azimuth edge of column c, in row 3.
    // The second lies just above the lower elevation edge of row 5, which spans 0.20 to 0.19. The
    // 1e-12 keeps each on the intended side of its edge.
    for (int c = 10; c < 20; ++c) {
        pts.push_back(pointAt(0.5 - c * 0.01 - 1e-12, cellElevation(3), 2.0, Color{1, 1, 1, 255}, 0.1f));
        pts.push_back(pointAt(cellAzimuth(c), 0.25 - 6 * 0.01 + 1e-12, 2.0, Color{1, 1, 1, 255}, 0.1f));
    }
    const Outcome o = generate(dir, pts);
    ASSERT_TRUE(o.ok);
    const double fullCell = 0.01 / o.image.angleUnit;
    // A full cell has to round to at most 255 to fit the byte. Without this the checks below could
    // not tell a wrapped offset from a correct one.
    ASSERT_LT(fullCell, 255.5);
    for (int c = 10; c < 20; ++c) {
        EXPECT_NEAR(o.image.azimuthOffset[o.image.index(c, 3)], fullCell, 1.0) << c;
        EXPECT_LE(o.image.elevationOffset[o.image.index(c, 5)], 1) << c;
    }
}

// The 16-bit value of a scaled intensity.
std::uint16_t u16(float v) { return std::uint16_t(std::trunc(double(v) * 65535.0)); }

// One row of the scaling table. values[i] is placed in column i of row 0, and expected[i] is the
// 16-bit intensity read back from there, so both lists need the same length and at most 100
// entries.
struct ScalingCase {
    const char* name;
    bool normalise;
    std::vector<float> values;
    std::vector<std::uint16_t> expected;
};

// Carries no state; the class exists so that the table below can run the same test body once per
// case.
class IntensityScaling : public ::testing::TestWithParam<ScalingCase> {};

TEST_P(IntensityScaling, CellIntensitiesAreScaledAndClamped)
{
    const ScalingCase& sc = GetParam();
    xvtest::TempFolder dir;
    std::vector<SourcePoint> pts;
    for (std::size_t i = 0; i < sc.values.size(); ++i)
        pts.push_back(pointAt(cellAzimuth(double(i)), cellElevation(0), 5.0, Color{1, 1, 1, 255}, sc.values[i]));
    // A record without a return carries intensity 0 and must not widen the extremes.
    SourcePoint noReturn;
    // Put in the last cell, away from the values in row 0. If its intensity 0 counted in the
    // normalised case 100, 150, 200, the minimum would be 0 and 100 would come out as 32767
    // instead of 0.
    noReturn.azEl = {float(cellAzimuth(99)), float(cellElevation(49))};
    pts.push_back(noReturn);
    const Outcome o = generate(dir, pts, sc.normalise);
    ASSERT_TRUE(o.ok);
    for (std::size_t i = 0; i < sc.values.size(); ++i)
        EXPECT_EQ(o.image.intensity[o.image.index(i, 0)], sc.expected[i]) << sc.name << " value " << i;
}

// Without normalising, the factor depends on the largest value: about 1/255 for 200, about 1/65535
// for 4000, and none when the values lie within 0 to 1. Normalising maps minimum to 0 and maximum
// to 65535, so 150 between 100 and 200 gives 0.5 x 65535 = 32767 after truncation. Equal values
// have no spread to divide by and use the unnormalised rule. The case name becomes part of the
// test name, so it must be unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(
    Rules, IntensityScaling,
    ::testing::Values(ScalingCase{"max200",
                                  false,
                                  {0.0f, 100.0f, 200.0f},
                                  {0, u16(100.0f * 0.003921569f), u16(200.0f * 0.003921569f)}},
                      ScalingCase{"max4000", false, {0.0f, 4000.0f}, {0, u16(4000.0f * 1.5259022e-5f)}},
                      ScalingCase{"unitRange", false, {0.25f, 0.8f}, {u16(0.25f), u16(0.8f)}},
                      ScalingCase{"normalised", true, {100.0f, 150.0f, 200.0f}, {0, 32767, 65535}},
                      ScalingCase{"allNegativeNormalised", true, {-10.0f, -6.0f, -2.0f}, {0, 32767, 65535}},
                      ScalingCase{"equalNormalisedFallsBack",
                                  true,
                                  {100.0f, 100.0f},
                                  {u16(100.0f * 0.003921569f), u16(100.0f * 0.003921569f)}},
                      ScalingCase{"outOfRangeClamped", false, {-0.5f, 1.0f}, {0, 65535}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FillBlackPixels, FillsInnerBlackPixelsFromTheirNeighbours)
{
    // 3 x 3: only the centre is filled, from left and right.
    std::vector<std::uint8_t> img(27, 0);
    // Points at the first of the three bytes of pixel (c, r). Rows are packed without padding, so
    // the width passed in must be that of the buffer.
    auto px = [&](std::vector<std::uint8_t>& v, int w, int c, int r) { return &v[(r * w + c) * 3]; };
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            if (!(r == 1 && c == 1) && !(r == 0 && c == 0)) {
                px(img, 3, c, r)[0] = 10;
                px(img, 3, c, r)[1] = 21;
                px(img, 3, c, r)[2] = 255;
            }
    // Making the right neighbour differ from the left shows that the result is their mean: (10 +
    // 20) / 2 = 15. The blue bytes of 255 add up to 510, so the sum must not be held in a byte.
    px(img, 3, 2, 1)[0] = 20;
    ASSERT_TRUE(Data::fillBlackPixels(img.data(), 3, 3));
    EXPECT_EQ(px(img, 3, 1, 1)[0], 15);
    EXPECT_EQ(px(img, 3, 1, 1)[1], 21);
    EXPECT_EQ(px(img, 3, 1, 1)[2], 255);
    EXPECT_EQ(px(img, 3, 0, 0)[0], 0) << "edge pixels stay";

    // 4 x 3 with two black centre pixels: the first has a black right neighbour and is filled
    // from above and below; the second then sees it as a neighbour.
    std::vector<std::uint8_t> wide(36, 0);
    // Only the first byte is set, so a pixel counts as black only when its three bytes are all 0.
    // The rows read 40 to 43, then 50, black, black, 53, then 60 to 63.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            if (r != 1 || c == 0 || c == 3)
                px(wide, 4, c, r)[0] = std::uint8_t(40 + 10 * r + c);
    ASSERT_TRUE(Data::fillBlackPixels(wide.data(), 4, 3));
    EXPECT_EQ(px(wide, 4, 1, 1)[0], (41 + 61) / 2);
    // The fill works in place from left to right: the first centre pixel became 51, and the second
    // takes the mean of that 51 and 53, which is 52.
    EXPECT_EQ(px(wide, 4, 2, 1)[0], (51 + 53) / 2);

    // An image two rows high has no inner pixels. It counts as success and leaves the 30 bytes
    // untouched, whereas a zero width or height is refused.
    std::vector<std::uint8_t> flat(2 * 5 * 3, 0);
    EXPECT_TRUE(Data::fillBlackPixels(flat.data(), 5, 2));
    EXPECT_EQ(std::count(flat.begin(), flat.end(), 0), 30);
    EXPECT_FALSE(Data::fillBlackPixels(flat.data(), 0, 2));
    EXPECT_FALSE(Data::fillBlackPixels(flat.data(), 5, 0));
}

std::vector<SourcePoint> gridPoints(int count)
{
    // Fills the standard grid row by row, one point per cell, with ranges growing by 0.001. Up to
    // 5000 points the cells are distinct, so the filled count equals the number of points and no
    // side records arise; beyond that the rows repeat.
    std::vector<SourcePoint> pts;
    for (int i = 0; i < count; ++i)
        pts.push_back(pointAt(cellAzimuth(i % 100), cellElevation(i / 100 % 50), 3.0 + i * 0.001,
                              Color{std::uint8_t(i), 9, 9, 255}, 0.5f));
    return pts;
}

TEST(RangeImageGeneration, CancelDuringThePassLeavesNoRangeImage)
{
    xvtest::TempFolder dir;
    xvtest::VectorStructuredSource source(gridPoints(500));
    // The processor is polled once per point, so a limit of 200 stops the run while the 500 points
    // are still being placed, before writing starts.
    xvtest::CancellingProcessor processor(200);
    Foundation::XVBox bound;
    std::uint64_t count = 0;
    EXPECT_FALSE(Data::generateRangeImageFile(source, standardModel(), (dir / "scan.xvs").wstring(), false, bound,
                                              count, &processor, nullptr));
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(RangeImageGeneration, CancelAfterTheRenameLeavesAValidRangeImageAndFails)
{
    xvtest::TempFolder dir;
    const int n = 300;
    xvtest::VectorStructuredSource source(gridPoints(n));
    // One poll per point, one before writing; the next one follows the rename.
    xvtest::CancellingProcessor processor(n + 1);
    xvtest::RecordingProgress progress;
    Foundation::XVBox bound;
    std::uint64_t count = 0;
    EXPECT_FALSE(Data::generateRangeImageFile(source, standardModel(), (dir / "scan.xvs").wstring(), false, bound,
                                              count, &processor, &progress));
    const auto image = xvtest::decodeXvc(dir / "scan.xvc", 100, 50);
    // The rename is the point of no return: the image stays and can be decoded, although the call
    // reports failure. The preview steps that follow it must not have left a file or reported
    // progress.
    EXPECT_TRUE(image.ok);
    EXPECT_FALSE(std::filesystem::exists(dir / "scan.xvc_temp"));
    EXPECT_FALSE(std::filesystem::exists(dir / "scan.llt"));
    EXPECT_TRUE(progress.increments.empty());
}

TEST(RangeImageGeneration, CompleteRunWritesAllFilesAndReportsPreviewProgress)
{
    xvtest::TempFolder dir;
    xvtest::VectorStructuredSource source(gridPoints(300));
    // The limit of -1 lets the run finish, so this processor only counts the polls.
    xvtest::CancellingProcessor processor(-1);
    xvtest::RecordingProgress progress;
    Foundation::XVBox bound;
    std::uint64_t count = 0;
    ASSERT_TRUE(Data::generateRangeImageFile(source, standardModel(), (dir / "scan.xvs").wstring(), false, bound, count,
                                             &processor, &progress));
    EXPECT_EQ(count, 300u);
    // Besides one poll per point there are four more, the first before writing and the second
    // after the rename. The cancel test above depends on this sequence, so moving a poll means
    // adjusting its limit too.
    EXPECT_EQ(processor.polls, 300 + 4);
    EXPECT_EQ(progress.increments, (std::vector<double>{0.05, 0.05}));
    EXPECT_TRUE(progress.fractions.empty()) << "progress comes once per million stores";
    EXPECT_EQ(std::filesystem::file_size(dir / "scan.llt"), 524288u);
    EXPECT_GT(std::filesystem::file_size(dir / "scan.thumbnail"), 0u);
    // The 300 points have cells of their own, so the side list is empty; its file is written all
    // the same and takes 4 bytes.
    EXPECT_EQ(std::filesystem::file_size(dir / "scan.diff"), 4u);
    EXPECT_FALSE(std::filesystem::exists(dir / "scan.xvc_temp"));
}

TEST(RangeImageGeneration, UnusableSourceOrGridWritesNothing)
{
    // The cases share one folder but use different base names, so the single check at the end
    // covers them all and a leftover file tells which case wrote it.
    xvtest::TempFolder dir;
    Foundation::XVBox bound;
    std::uint64_t count = 0;
    {
        xvtest::VectorStructuredSource source(gridPoints(10));
        source.failOpen = true;
        EXPECT_FALSE(Data::generateRangeImageFile(source, standardModel(), (dir / "a.xvs").wstring(), false, bound,
                                                  count, nullptr, nullptr));
    }
    {
        xvtest::VectorStructuredSource empty({});
        EXPECT_FALSE(Data::generateRangeImageFile(empty, standardModel(), (dir / "b.xvs").wstring(), false, bound,
                                                  count, nullptr, nullptr));
    }
    {
        xvtest::VectorStructuredSource failing(gridPoints(10));
        // Here the source fails only at its end, so the points handed out before that must not
        // turn into an image.
        failing.failAtEnd = true;
        EXPECT_FALSE(Data::generateRangeImageFile(failing, standardModel(), (dir / "c.xvs").wstring(), false, bound,
                                                  count, nullptr, nullptr));
    }
    {
        // Wider than any colour panorama can be.
        const auto a = XVAngle::createFromRadians;
        const XVSphericalModel wide(a(1e-5), a(0.01), a(0.5), a(-0.5), a(0.01), a(-0.01));
        // 1.0 rad in steps of 1e-5 gives 100000 columns. Checking this first makes sure that the
        // refusal below is due to the width and not to a model that came out differently.
        ASSERT_EQ(wide.getColumnCount(), 100000u);
        xvtest::VectorStructuredSource source(gridPoints(10));
        EXPECT_FALSE(Data::generateRangeImageFile(source, wide, (dir / "d.xvs").wstring(), false, bound, count, nullptr,
                                                  nullptr));
    }
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(RangeImageGeneration, FailedWriteLeavesNoRangeImage)
{
    // A disk that fills up during the write: the image, its side file and every file of the
    // run are gone afterwards, whichever write meets the full disk.
    for (const std::size_t size : {std::size_t(8) << 10, std::size_t(40) << 10, std::size_t(100) << 10}) {
        xvtest::SmallTmpfs disk(size);
        // Mounting may not be possible where the tests run; the test is then skipped instead of
        // failing.
        if (!disk.mounted())
            GTEST_SKIP() << disk.why();
        SCOPED_TRACE(size);
        xvtest::VectorStructuredSource source(gridPoints(100));
        Foundation::XVBox bound;
        std::uint64_t count = 0;
        EXPECT_FALSE(Data::generateRangeImageFile(source, standardModel(), (disk.path() / "scan.xvs").wstring(), false,
                                                  bound, count, nullptr, nullptr));
        EXPECT_TRUE(std::filesystem::is_empty(disk.path()));
    }
}

TEST(RangeImageGeneration, IntermediateNamesTakenByOthersDoNotStopTheWrite)
{
    // Another run's (or a user's) entries at the plain intermediate names are not ours: the
    // write goes to names of its own and leaves them as they were.
    xvtest::TempFolder dir;
    // A directory is the harder obstacle, because a file cannot be opened for writing or renamed
    // over it. The plain file beside it could be overwritten without any error.
    std::filesystem::create_directory(dir / "scan.xvc_temp");
    std::ofstream(dir / "scan.llt_temp") << "other run";
    xvtest::VectorStructuredSource source(gridPoints(100));
    Foundation::XVBox bound;
    std::uint64_t count = 0;
    EXPECT_TRUE(Data::generateRangeImageFile(source, standardModel(), (dir / "scan.xvs").wstring(), false, bound, count,
                                             nullptr, nullptr));
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        names.insert(entry.path().filename().string());
    // Comparing the complete listing also proves that the run removed the intermediate files it
    // made under its own names.
    EXPECT_EQ(names, (std::set<std::string>{"scan.diff", "scan.llt", "scan.llt_temp", "scan.thumbnail", "scan.xvc",
                                            "scan.xvc_temp"}));
    EXPECT_TRUE(std::filesystem::is_directory(dir / "scan.xvc_temp"));
}

} // namespace

namespace {

TEST(RangeImageGeneration, ReportsPassProgressOncePerMillionStoresBelowOne)
{
    xvtest::TempFolder dir;
    const auto a = XVAngle::createFromRadians;
    const XVSphericalModel model(a(0.001), a(0.001), a(0.5), a(-0.5), a(0.5), a(-0.5));
    // One point per cell makes exactly 1000000 stores, the smallest number that triggers a
    // progress report.
    ASSERT_EQ(model.getColumnCount() * model.getRowCount(), 1000000u);
    std::vector<SourcePoint> pts;
    pts.reserve(1000000);
    for (int r = 0; r < 1000; ++r)
        for (int c = 0; c < 1000; ++c)
            pts.push_back(pointAt(0.5 - (c + 0.5) * 0.001, 0.5 - (r + 0.5) * 0.001, 2.0, Color{1, 2, 3, 255}, 0.5f));
    xvtest::VectorStructuredSource source(std::move(pts));
    xvtest::RecordingProgress progress;
    Foundation::XVBox bound;
    std::uint64_t count = 0;
    ASSERT_TRUE(Data::generateRangeImageFile(source, model, (dir / "m.xvs").wstring(), false, bound, count, nullptr,
                                             &progress));
    EXPECT_EQ(count, 1000000u);
    // The report at the last store would be 1000000 / 1000000 = 1, so it is held just below one.
    EXPECT_EQ(progress.fractions, (std::vector<double>{0.99999}));
    EXPECT_TRUE(progress.stages.empty());
}

} // namespace
