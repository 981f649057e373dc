/*
 * Writes synthetic scans through the generator and loads the resulting range images into the
 * in-memory grid, the panorama and the oriented box fit. Points are made from a spherical model,
 * one per cell, so the expected geometry is known in advance. Decoded cells are compared with
 * those of the tile reader, which serves as the reference. Other cases damage or shrink a file and
 * check that the loaders refuse it, and what they leave in an object that already held data.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <filesystem>
#include <numbers>

#include "platform/engine/panorama/PanoRangeImage.h"
#include "rangeimage/generation/RangeImageGeneration.h"
#include "rangeimage/grid/RangeGrid.h"
#include "rangeimage/grid/ScanOrientedBox.h"
#include "rangeimage/reader/SphericalScanReader.h"
#include "tests/support/rangeimage/RoundTripScan.h"

namespace {

using namespace Velmora::Oravex;
using Data::RangeGrid;
using Foundation::XVAngle;
using Foundation::XVSphericalModel;
using Foundation::XVString;
using Color = Foundation::XVVector4T<unsigned char>;
constexpr double kPi = std::numbers::pi;

// Returns the path of the range image, not of the .xvs name passed to the generator. EXPECT is
// used because ASSERT needs a function returning void, so after a failed generation the caller
// still gets a path and fails when loading it.
std::filesystem::path generateFile(const xvtest::TempFolder& dir, const std::string& name,
                                   const XVSphericalModel& model, std::vector<xvtest::SourcePoint> points)
{
    xvtest::VectorStructuredSource source(std::move(points));
    Foundation::XVBox bound;
    std::uint64_t count = 0;
    const auto out = dir / (name + ".xvs");
    EXPECT_TRUE(Data::generateRangeImageFile(source, model, out.wstring(), false, bound, count, nullptr, nullptr));
    return dir / (name + ".xvc");
}

// One point per cell centre at the given range.
std::vector<xvtest::SourcePoint> filledGrid(const XVSphericalModel& model, double range)
{
    double as, ai, es, ei;
    // This yields the start angle and signed step of each axis, so a centre is start plus (index +
    // 0.5) times step. With a start of -0.3 and a step of 0.01, column 0 is centred at -0.295. The
    // range grows by 0.001 per column, which makes swapped columns show up.
    model.getAngleInformation(as, ai, es, ei);
    std::vector<xvtest::SourcePoint> pts;
    for (std::uint64_t r = 0; r < model.getRowCount(); ++r)
        for (std::uint64_t c = 0; c < model.getColumnCount(); ++c)
            pts.push_back(xvtest::pointAt(as + (double(c) + 0.5) * ai, es + (double(r) + 0.5) * ei,
                                          range + 0.001 * double(c), Color{50, 60, 70, 255}, 0.5f));
    return pts;
}

// Both axes share one step, and the order of the limits sets the sign of the increment. A step of
// 0.01 from -0.3 to 0.2 gives 50 increasing columns, while a first limit above the second gives
// decreasing angles.
XVSphericalModel makeModel(double step, double a0, double a1, double e0, double e1)
{
    const auto a = XVAngle::createFromRadians;
    return XVSphericalModel(a(step), a(step), a(a0), a(a1), a(e0), a(e1));
}

TEST(RangeGrid, CellsDecodeToTheReadersPointsForBothIncrementSigns)
{
    xvtest::TempFolder dir;
    const xvtest::RoundTripScan scan = xvtest::makeRoundTripScan();
    // Decreasing angles (the usual first-limit-is-maximum model) and increasing ones.
    const XVSphericalModel increasing = makeModel(0.01, -0.3, 0.2, -0.1, 0.15);
    ASSERT_EQ(increasing.getColumnCount(), 50u);
    ASSERT_EQ(increasing.getRowCount(), 25u);
    const std::pair<std::filesystem::path, XVSphericalModel> files[] = {
        {generateFile(dir, "dec", scan.model, scan.points), scan.model},
        {generateFile(dir, "inc", increasing, filledGrid(increasing, 3.0)), increasing}};
    for (const auto& [path, model] : files) {
        RangeGrid grid(path.wstring());
        // Giving the constructor a path does not load it: the status stays at -1 until load is
        // called.
        EXPECT_EQ(grid.getStatus(), Foundation::toXVCode(-1));
        grid.load(path.wstring());
        ASSERT_EQ(grid.getStatus(), Foundation::StatusSuccess) << path;
        ASSERT_EQ(grid.getColumns(), model.getColumnCount());
        ASSERT_EQ(grid.getRows(), model.getRowCount());
        double as, ai, es, ei;
        model.getAngleInformation(as, ai, es, ei);
        // The angle tables hold the lower edge of each cell, whichever way the grid runs. With a
        // start of 0.5 and a step of -0.01, column 0 covers 0.5 down to 0.49 and its entry is for
        // 0.49. Row 1 below therefore takes two steps when the increment is negative and one when
        // it is positive.
        const double firstAzimuth = ai < 0 ? as + ai : as;
        EXPECT_NEAR(grid.getColumnAngles()[0].sine, std::sin(firstAzimuth), 1e-15);
        EXPECT_NEAR(grid.getColumnAngles()[0].cosine, std::cos(firstAzimuth), 1e-15);
        EXPECT_NEAR(grid.getRowAngles()[1].sine, std::sin((ei < 0 ? es + 2 * ei : es + ei)), 1e-15);

        Data::SphericalScanReader reader(XVString(path.wstring().c_str()), 250, true);
        std::uint64_t valid = 0;
        for (std::uint64_t i = 0; i < grid.getCellCount(); ++i) {
            // The grid's cell index runs along rows, so with 100 columns cell 203 is column 3 of
            // row 2.
            const auto px = reader.getRawPixel(i % grid.getColumns(), i / grid.getColumns());
            const auto p = grid.cellPoint(i);
            const double d = std::sqrt(px.x * px.x + px.y * px.y + px.z * px.z);
            // The grid keeps the range as a float.
            const double tolerance = 1e-9 + d * 2.0 * FLT_EPSILON;
            ASSERT_NEAR(p.x, px.x, tolerance) << i;
            ASSERT_NEAR(p.y, px.y, tolerance) << i;
            ASSERT_NEAR(p.z, px.z, tolerance) << i;
            valid += d > 1e-5;
        }
        // The walk must visit strictly rising indices, so no cell comes twice. Together with the
        // final count, which must equal the number of valid cells found through the reader, this
        // shows that none was passed over.
        RangeGrid::Iterator it = grid.begin();
        std::uint64_t walked = 0;
        std::uint64_t last = 0;
        while (grid.nextValidCell(it)) {
            const float range = grid.getCell(it.cell).range; // packed cell: copy before comparing
            EXPECT_GT(range, 1e-5f);
            // The first cell is exempt because it may be index 0, which is not greater than the
            // initial value of last.
            EXPECT_TRUE(walked == 0 || it.cell > last);
            EXPECT_EQ(it.point, grid.cellPoint(it.cell));
            last = it.cell;
            ++walked;
        }
        EXPECT_EQ(walked, valid);
    }
}

// Copies a written range image with its colour block size set to 0 and the JPEG bytes removed.
std::filesystem::path withoutColour(const std::filesystem::path& path, const std::filesystem::path& out,
                                    std::uint64_t tiles)
{
    auto bytes = xvtest::readFileBytes(path);
    // The position of the colour size field depends on the number of tiles: for the two tiles of
    // the test scan it is 220 + 118 = 338. A wrong tile count would edit unrelated bytes.
    const std::size_t at = 220 + 59 * tiles;
    // The size has to be read before it is zeroed, since it tells how many bytes after the field
    // to remove.
    const auto c = xvtest::readAt<std::uint32_t>(bytes, at);
    bytes.erase(bytes.begin() + std::ptrdiff_t(at + 4), bytes.begin() + std::ptrdiff_t(at + 4 + c));
    std::memset(bytes.data() + at, 0, 4);
    xvtest::writeFileBytes(out, bytes);
    return out;
}

// Three files are refused for different reasons, all with the same status and no cells. The
// panorama tells them apart: the narrow but readable image empties it, while the other two leave
// its earlier content in place.
TEST(RangeGridLoaders, RefuseSmallGridsFilesWithoutColourAndMissingFiles)
{
    xvtest::TempFolder dir;
    const xvtest::RoundTripScan scan = xvtest::makeRoundTripScan();
    const auto good = generateFile(dir, "good", scan.model, scan.points);
    // Only the width is small here: 0.009 radians at a step of 0.001 make 9 columns, against 500
    // rows.
    const XVSphericalModel narrow = makeModel(0.001, 0.5, 0.491, 0.25, -0.25);
    ASSERT_EQ(narrow.getColumnCount(), 9u);
    ASSERT_EQ(narrow.getRowCount(), 500u);
    const auto small = generateFile(dir, "small", narrow, filledGrid(narrow, 2.0));
    const auto noColour = withoutColour(good, dir / "nocolour.xvc", 2 * 1);
    // The reader's own validation accepts the file without colour, so the refusal below comes from
    // the loaders.
    ASSERT_EQ(Data::SphericalScanReader::validateFile(XVString(noColour.wstring().c_str())), 0);

    struct Case {
        std::filesystem::path path;
        bool emptiesPano;
    };
    for (const Case& c : {Case{small, true}, Case{noColour, false}, Case{dir / "missing.xvc", false}}) {
        RangeGrid grid;
        grid.load(c.path.wstring());
        EXPECT_EQ(grid.getStatus(), Foundation::StatusInvalidRangeImage) << c.path;
        EXPECT_EQ(grid.getCellCount(), 0u);

        Engine::PanoRangeImage pano;
        // A good image is loaded first, because on an empty panorama an untouched grid and a
        // cleared one would look alike.
        ASSERT_TRUE(pano.loadFromXVC(good.wstring()));
        EXPECT_FALSE(pano.loadFromXVC(c.path.wstring())) << c.path;
        EXPECT_EQ(pano.isEmpty(), c.emptiesPano) << "an unreadable file leaves the grid as it was";
        if (!c.emptiesPano) {
            EXPECT_EQ(pano.getWidth(), 100u);
        }

        Foundation::XVOrientedBoundingBox box;
        EXPECT_FALSE(Data::computeScanOrientedBoundingBox(c.path.wstring(), box));
    }
}

// The header stays intact and only the last ten bytes go. All three loaders must refuse the whole
// file instead of returning a grid with one tile missing.
TEST(RangeGridLoaders, RefuseARangeImageWhoseLastTileIsCutShort)
{
    xvtest::TempFolder dir;
    const xvtest::RoundTripScan scan = xvtest::makeRoundTripScan();
    const auto good = generateFile(dir, "cut", scan.model, scan.points);
    auto bytes = xvtest::readFileBytes(good);
    bytes.resize(bytes.size() - 10);
    xvtest::writeFileBytes(good, bytes);

    RangeGrid grid;
    grid.load(good.wstring());
    EXPECT_EQ(grid.getStatus(), Foundation::StatusInvalidRangeImage);
    EXPECT_EQ(grid.getCellCount(), 0u);
    Engine::PanoRangeImage pano;
    EXPECT_FALSE(pano.loadFromXVC(good.wstring()));
    Foundation::XVOrientedBoundingBox box;
    EXPECT_FALSE(Data::computeScanOrientedBoundingBox(good.wstring(), box));
}

TEST(PanoRangeImage, LoadsRangesAndOffsetsOfEveryCell)
{
    xvtest::TempFolder dir;
    const xvtest::RoundTripScan scan = xvtest::makeRoundTripScan();
    const auto path = generateFile(dir, "Scan 2", scan.model, scan.points);
    Engine::PanoRangeImage pano;
    EXPECT_TRUE(pano.isEmpty());
    // The extension is replaced, so the scan file's path names the range image too.
    ASSERT_TRUE(pano.loadFromXVC((dir / "Scan 2.xvs").wstring()));
    ASSERT_EQ(pano.getWidth(), 100u);
    ASSERT_EQ(pano.getHeight(), 50u);
    pano.setIndex(7);
    EXPECT_EQ(pano.getIndex(), 7u);
    Data::SphericalScanReader reader(XVString(path.wstring().c_str()), 250, true);
    for (std::uint64_t r = 0; r < 50; ++r)
        for (std::uint64_t c = 0; c < 100; ++c) {
            const Data::PanoramicPoint* cell = pano.getPanoramicPoint(c, r);
            const auto stored = reader.getTilePixel(c, r);
            // Stored ranges are whole steps of 0.0001, so 30000 stands for 3.0. The product is
            // formed in double and narrowed once, and exact equality needs the loader to do the
            // same.
            ASSERT_EQ(cell->range, float(stored.range * 1e-4)) << c << "," << r;
            ASSERT_EQ(cell->azimuthOffset, stored.azimuthOffset);
            ASSERT_EQ(cell->elevationOffset, stored.elevationOffset);
            // Normal and segment start at zero in a freshly loaded cell.
            ASSERT_EQ(cell->normalIndex, 0);
            ASSERT_EQ(cell->segmentId, 0);
        }
    // The table has one entry for each value of a byte offset, and entry k holds the sine and
    // cosine of k angle units.
    EXPECT_EQ(pano.getGrid().offsetAngles.size(), 256u);
    EXPECT_NEAR(pano.getGrid().offsetAngles[255].sine, std::sin(255 * reader.angleUnit), 1e-15);
}

// A rectangular room of 8 x 6 m turned by 30 degrees around its centre (1, 0.5), floor at
// z = -1 and ceiling at z = 2, seen from the origin: one point per cell where the cell's
// central ray meets the room.
std::vector<xvtest::SourcePoint> roomScan(const XVSphericalModel& model)
{
    const double turn = kPi / 6;
    // This is the unit vector of the room's long axis; the short axis is (-uy, ux). Dot products
    // with the two turn a direction into room coordinates.
    const double ux = std::cos(turn), uy = std::sin(turn);
    const double cx = 1.0, cy = 0.5, halfU = 4.0, halfV = 3.0;
    double as, ai, es, ei;
    model.getAngleInformation(as, ai, es, ei);
    std::vector<xvtest::SourcePoint> pts;
    for (std::uint64_t r = 0; r < model.getRowCount(); ++r)
        for (std::uint64_t c = 0; c < model.getColumnCount(); ++c) {
            const double az = as + (double(c) + 0.5) * ai, el = es + (double(r) + 0.5) * ei;
            // Horizontal distance to the wall along the ray, in the room's own axes.
            const double dx = std::cos(az), dy = std::sin(az);
            const double du = dx * ux + dy * uy, dv = -dx * uy + dy * ux;
            // The scanner's position relative to the room centre, in room axes: about -1.116 along
            // the long side and 0.067 along the short one.
            const double ou = -cx * ux - cy * uy, ov = cx * uy - cy * ux;
            // The nearest wall wins. The scanner is inside the room, so the wall on the side the
            // ray points to always lies at a positive distance. A zero component means the ray
            // runs parallel to that pair of walls, and skipping it avoids a division by zero.
            double s = DBL_MAX;
            if (du != 0)
                s = std::min(s, ((du > 0 ? halfU : -halfU) - ou) / du);
            if (dv != 0)
                s = std::min(s, ((dv > 0 ? halfV : -halfV) - ov) / dv);
            // This is the height at which the ray meets the wall. Above the ceiling or below the
            // floor, the horizontal distance is shortened to where the ray crosses that plane: at
            // an elevation of 1.2 the ceiling is met at about 0.78 m. Below the floor the tangent
            // is negative, so -1 divided by it is positive again.
            double z = s * std::tan(el);
            if (z > 2.0) {
                s = 2.0 / std::tan(el);
                z = 2.0;
            } else if (z < -1.0) {
                s = -1.0 / std::tan(el);
                z = -1.0;
            }
            xvtest::SourcePoint p;
            p.position = {s * dx, s * dy, z};
            p.color = {100, 100, 100, 255};
            p.intensity = 0.5f;
            p.azEl = {float(az), float(el)};
            pts.push_back(p);
        }
    return pts;
}

TEST(ScanOrientedBox, FitsTheRoomAroundTheScanner)
{
    xvtest::TempFolder dir;
    // A full turn in steps of half a degree gives the 720 columns.
    const XVSphericalModel model = makeModel(kPi / 360, kPi, -kPi, 1.2, -1.2);
    ASSERT_EQ(model.getColumnCount(), 720u);
    const auto path = generateFile(dir, "room", model, roomScan(model));

    // The z extent of the valid cells, from the reader's decode.
    Data::SphericalScanReader reader(XVString(path.wstring().c_str()), 250, true);
    double highest = -DBL_MAX, lowest = DBL_MAX;
    for (std::uint64_t r = 0; r < model.getRowCount(); ++r)
        for (std::uint64_t c = 0; c < model.getColumnCount(); ++c) {
            const auto px = reader.getRawPixel(c, r);
            // Squared lengths are compared, so 1e-10 corresponds to a range of 1e-5.
            if (px.x * px.x + px.y * px.y + px.z * px.z > 1e-10) {
                highest = std::max(highest, px.z);
                lowest = std::min(lowest, px.z);
            }
        }
    // The scan must really reach ceiling and floor. The box is then held to the decoded heights
    // more tightly, at 1e-5, since it is fitted to the same quantised cells.
    ASSERT_NEAR(highest, 2.0, 1e-3);
    ASSERT_NEAR(lowest, -1.0, 1e-3);

    Foundation::XVOrientedBoundingBox box;
    ASSERT_TRUE(Data::computeScanOrientedBoundingBox(path.wstring(), box));
    const auto extent = box.getExtent();
    const auto centre = box.getCenter();
    EXPECT_NEAR(extent.z, highest - lowest, 1e-5);
    EXPECT_NEAR(centre.z, (highest + lowest) / 2, 1e-5);
    EXPECT_NEAR(centre.x, 1.0, 2e-3);
    EXPECT_NEAR(centre.y, 0.5, 2e-3);
    // Either side may come out as the box's first axis, so the extents are compared as longer and
    // shorter.
    EXPECT_NEAR(std::max(extent.x, extent.y), 8.0, 2e-3);
    EXPECT_NEAR(std::min(extent.x, extent.y), 6.0, 2e-3);
    // The box's first axis runs along one of the walls: 30 or 120 degrees.
    const auto axis = box.getTransform().getRotation().getColumn(0);
    // Adding a full turn makes the angle positive, and the remainder by 90 degrees folds the four
    // equivalent directions together: 30, 120, 210 and 300 degrees all give 30.
    const double angle = std::fmod(std::atan2(axis.y, axis.x) + 2 * kPi, kPi / 2);
    EXPECT_NEAR(angle, kPi / 6, 1e-3);
    EXPECT_NEAR(box.getTransform().getRotation().getColumn(2).z, 1.0, 1e-12);
}

// The file loads successfully, but with every point at the origin no cell counts as valid. Both
// box functions then return false.
TEST(ScanOrientedBox, RangeImageWithoutAnyReturnHasNoBox)
{
    xvtest::TempFolder dir;
    const XVSphericalModel model = makeModel(0.01, 0.5, -0.5, 0.25, -0.25);
    std::vector<xvtest::SourcePoint> pts = filledGrid(model, 0.0);
    for (auto& p : pts)
        p.position = {0.0, 0.0, 0.0};
    const auto path = generateFile(dir, "none", model, pts);
    RangeGrid grid;
    grid.load(path.wstring());
    ASSERT_EQ(grid.getStatus(), Foundation::StatusSuccess);
    // The box starts with a known extent, so a write to it despite the failure would show.
    Foundation::XVOrientedBoundingBox box(Foundation::XVBox({0, 0, 0}, {1, 2, 3}));
    EXPECT_FALSE(Data::computeOrientedBoundingBoxFromRangeGrid(grid, box));
    EXPECT_FALSE(Data::computeScanOrientedBoundingBox(path.wstring(), box));
    EXPECT_EQ(box.getExtent().z, 3.0) << "the box is left as it was";
}

} // namespace
