/*
 * Checks that placing points in parallel gives the same result as placing them one at a time in
 * source order. A seeded generator makes a crowded scan and works out the expected cells, side
 * list and count with a simple serial model. The scan is then written from a plain point source
 * and from a block source, with one thread and with eight, and the files are compared byte by
 * byte. A last test compares the oriented box fitted during generation with the one computed from
 * the written file.
 */
#include <gtest/gtest.h>

#include <tbb/global_control.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/XVAngle.h"
#include "rangeimage/generation/RangeImageGeneration.h"
#include "rangeimage/generation/StructuredRecordBlocks.h"
#include "rangeimage/grid/ScanOrientedBox.h"
#include "tests/support/rangeimage/RoundTripScan.h"
#include "tests/support/rangeimage/SyntheticScan.h"
#include "tests/support/rangeimage/XvcTestDecoder.h"

namespace {

using namespace Velmora::Oravex;
using Foundation::XVSphericalModel;
using ImportExport::StructuredOctreeImportPoint;
using xvtest::SourcePoint;

// 300 columns (azimuth 1.5 .. -1.5) by 100 rows (elevation 0.5 .. -0.5), 0.01 rad cells: wide
// and tall enough that neighbouring cells are placed by different workers.
XVSphericalModel wideModel()
{
    const auto a = Foundation::XVAngle::createFromRadians;
    return XVSphericalModel(a(0.01), a(0.01), a(1.5), a(-1.5), a(0.5), a(-0.5));
}

// These must match wideModel: the scenario turns cell numbers into angles with them, and the
// decoder reads the image with them.
constexpr std::uint64_t kColumns = 300;
constexpr std::uint64_t kRows = 100;
constexpr double kRangeUnit = 1e-4;

// The same records as a block source: stored angles, folded only by getAzEl.
class BlockSource : public xvtest::VectorStructuredSource, public Data::StructuredRecordBlocks {
public:
    // Both lists must describe the same records in the same order. The base class serves the
    // folded points to the point walk, and readRecords serves the stored ones.
    BlockSource(std::vector<SourcePoint> folded, std::vector<StructuredOctreeImportPoint> stored)
        : xvtest::VectorStructuredSource(std::move(folded)), mStored(std::move(stored))
    {
    }
    // Copies up to max records and returns how many; 0 means the end. The position is never reset,
    // so an object serves one run only.
    std::size_t readRecords(StructuredOctreeImportPoint* out, std::size_t max) override
    {
        errorCode = ErrorNone;
        std::size_t n = 0;
        while (n < max && mNext < mStored.size())
            out[n++] = mStored[mNext++];
        // Counts calls, including one that returns 0.
        ++blockReads;
        return n;
    }
    int blockReads = 0;

private:
    std::vector<StructuredOctreeImportPoint> mStored;
    std::size_t mNext = 0;
};

// A record's identity, carried in its colour.
Foundation::XVVector4T<unsigned char> colourOf(std::size_t id)
{
    // The low 16 bits of the id go into red and green and the rest is added to 200 in blue: 70000
    // becomes 112, 17, 201. Ids must stay below 56 x 65536, or blue overflows its byte.
    return {std::uint8_t(id & 0xFF), std::uint8_t((id >> 8) & 0xFF), std::uint8_t(200 + (id >> 16)), 255};
}
// The inverse of colourOf. It works only because colours reach the side list unchanged, even for
// points displaced from a cell; alpha is left out because it carries the intensity there.
std::size_t idOf(const xvtest::DiffRecord& d) { return d.r | (std::size_t(d.g) << 8) | (std::size_t(d.b - 200) << 16); }

// The input in two forms and the result expected from it. Entry i of points and of stored is the
// same record, and i is also the id in its colour.
struct Scenario {
    std::vector<SourcePoint> points;                 // as the point walk hands them out
    std::vector<StructuredOctreeImportPoint> stored; // as the staged files hold them
    // Expected: the side list as record ids, the range steps of every cell, the filled count.
    std::vector<std::size_t> side;
    std::vector<std::uint32_t> cellSteps = std::vector<std::uint32_t>(kColumns * kRows, 0);
    std::uint64_t filled = 0;
};

// More records than one block holds, crowding a few hundred cells spread over the grid, with
// nearer, farther and equally far points, points without a return (some with angles a full
// turn off, which the source folds) and points outside the grid. The expectation is worked
// out one record at a time by the placing rules.
Scenario crowdedScenario(std::size_t count)
{
    Scenario s;
    // A fixed seed makes the scenario the same on every run. Adding or reordering calls to next
    // changes all records after that place.
    std::uint32_t seed = 2024;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    std::vector<std::uint64_t> hotCells;
    // With 150000 records and at most 400 different cells, a cell receives several hundred records
    // on average, so displacement happens constantly.
    for (int k = 0; k < 400; ++k)
        hotCells.push_back(next() % (kColumns * kRows));
    // Current state of the serial model: steps is the range held by a cell, with 0 for no measured
    // point, and holder is the id of the record in it.
    std::vector<std::uint32_t> steps(kColumns * kRows, 0);
    std::vector<std::size_t> holder(kColumns * kRows, 0);
    for (std::size_t id = 0; id < count; ++id) {
        const std::uint32_t kind = next() % 20;
        SourcePoint p;
        StructuredOctreeImportPoint stored;
        std::uint64_t cell = hotCells[next() % hotCells.size()];
        const double az = 1.5 - (double(cell % kColumns) + 0.5) * 0.01;
        const double el = 0.5 - (double(cell / kColumns) + 0.5) * 0.01;
        if (kind == 0) {
            // Outside the grid, below its lowest row.
            p = xvtest::pointAt(az, -0.9, 4.0, colourOf(id), 0.25f);
            s.side.push_back(id);
        } else if (kind == 1) {
            // No return: the reported angles place it; it never displaces a measured point.
            p.position = {0.0, 0.0, 0.0};
            p.color = colourOf(id);
            p.intensity = 0.75f;
            p.azEl = {float(az), float(el)};
            // About half of these records are stored a full turn too far. The block path has to
            // fold them, while the point walk gets the folded angle directly.
            stored.azEl = {float(az + (next() % 2 ? 2.0 * std::numbers::pi : 0.0)), float(el)};
            // The cell still reads 0 steps afterwards, so the next measured point takes it as if
            // it were empty and adds no side entry.
            if (steps[cell] == 0)
                holder[cell] = id;
        } else {
            // Ranges on whole steps, few enough that equal ranges meet.
            const double range = 2.0 + double(next() % 64) * 0.25;
            p = xvtest::pointAt(az, el, range, colourOf(id), float(next() % 1000) / 1000.0f);
            // Adding 0.5 before truncating rounds to the nearest step, so 2.25 gives 22500 even if
            // the division ends slightly below it.
            const auto r = std::uint32_t(std::trunc(range / kRangeUnit + 0.5));
            if (steps[cell] == 0) {
                ++s.filled;
            } else if (steps[cell] < r) {
                s.side.push_back(id);
                // Marks the newcomer as not placed, so the update below leaves the nearer holder
                // alone.
                cell = ~std::uint64_t{0};
            } else {
                // Reached for nearer and for equally far newcomers. If both are at 5.0, that is
                // 50000 steps each, the earlier record goes to the side list and the later one
                // keeps the cell.
                s.side.push_back(holder[cell]);
            }
            if (cell != ~std::uint64_t{0}) {
                steps[cell] = r;
                holder[cell] = id;
            }
        }
        if (kind != 1)
            stored.azEl = p.azEl;
        stored.position = p.position;
        stored.color = p.color;
        stored.intensity = p.intensity;
        s.points.push_back(p);
        s.stored.push_back(stored);
    }
    s.cellSteps = steps;
    return s;
}

struct Written {
    bool ok = false;
    std::uint64_t count = 0;
    Foundation::XVBox bound;
    std::optional<Foundation::XVOrientedBoundingBox> box;
    std::map<std::string, std::vector<std::uint8_t>> files;
};

Written generate(const xvtest::TempFolder& dir, const std::string& name, Foundation::IXVStructuredDataSource& source,
                 bool withBox)
{
    Written w;
    // Normalising is on, so the written intensities depend on the extremes of the whole scan, and
    // an extreme missed by one worker would change the bytes.
    w.ok = Data::generateRangeImageFile(source, wideModel(), (dir / (name + ".xvs")).wstring(), true, w.bound, w.count,
                                        nullptr, nullptr, withBox ? &w.box : nullptr);
    for (const char* ext : {".xvc", ".diff", ".llt", ".thumbnail"})
        w.files[ext] = xvtest::readFileBytes(dir / (name + ext));
    return w;
}

TEST(RangeImagePlacement, CrowdedCellsEndAsPlacedOneRecordAtATimeInSourceOrder)
{
    const Scenario s = crowdedScenario(150000);
    xvtest::TempFolder dir;
    xvtest::VectorStructuredSource source(s.points);
    const Written w = generate(dir, "walk", source, false);
    ASSERT_TRUE(w.ok);
    EXPECT_EQ(w.count, s.filled);

    std::vector<xvtest::DiffRecord> side;
    ASSERT_TRUE(xvtest::readDiff(dir / "walk.diff", side));
    // The loop below indexes both lists, so their sizes must agree first.
    ASSERT_EQ(side.size(), s.side.size());
    // Mismatches are counted and reported once, because one misplaced entry could shift thousands
    // of others.
    std::size_t wrong = 0;
    for (std::size_t i = 0; i < side.size(); ++i)
        wrong += idOf(side[i]) == s.side[i] ? 0 : 1;
    EXPECT_EQ(wrong, 0u) << "side entries out of source order";

    const auto image = xvtest::decodeXvc(dir / "walk.xvc", kColumns, kRows);
    ASSERT_TRUE(image.ok);
    std::size_t wrongCells = 0;
    for (std::size_t i = 0; i < s.cellSteps.size(); ++i)
        wrongCells += image.range[i] == s.cellSteps[i] ? 0 : 1;
    EXPECT_EQ(wrongCells, 0u);
}

TEST(RangeImagePlacement, BlockSourceAndPointWalkWriteTheSameFilesOnAnyThreadCount)
{
    const Scenario s = crowdedScenario(150000);
    xvtest::TempFolder dir;
    std::vector<Written> runs;
    for (std::size_t threads : {std::size_t(1), std::size_t(8)}) {
        // The limit holds while this object lives, so it covers both runs of this pass and ends
        // before the next.
        tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
        xvtest::VectorStructuredSource walk(s.points);
        runs.push_back(generate(dir, "walk" + std::to_string(threads), walk, false));
        BlockSource blocks(s.points, s.stored);
        runs.push_back(generate(dir, "blocks" + std::to_string(threads), blocks, false));
        EXPECT_GE(blocks.blockReads, 3) << "the records span blocks";
    }
    // The first run, the point walk on one thread, is the reference for the others.
    for (const Written& w : runs) {
        ASSERT_TRUE(w.ok);
        EXPECT_EQ(w.count, runs[0].count);
        EXPECT_EQ(w.bound.getMin(), runs[0].bound.getMin());
        EXPECT_EQ(w.bound.getMax(), runs[0].bound.getMax());
        for (const auto& [ext, bytes] : w.files) {
            // Without this check, files that are empty in two runs would count as equal.
            EXPECT_FALSE(bytes.empty()) << ext;
            EXPECT_TRUE(bytes == runs[0].files.at(ext)) << ext;
        }
    }
}

TEST(RangeImagePlacement, ScanBoxFittedInMemoryEqualsTheBoxOfTheWrittenFile)
{
    const xvtest::RoundTripScan scan = xvtest::makeRoundTripScan();
    xvtest::TempFolder dir;
    xvtest::VectorStructuredSource source(scan.points);
    Foundation::XVBox bound;
    std::uint64_t count = 0;
    std::optional<Foundation::XVOrientedBoundingBox> box;
    ASSERT_TRUE(Data::generateRangeImageFile(source, scan.model, (dir / "scan.xvs").wstring(), false, bound, count,
                                             nullptr, nullptr, &box));
    ASSERT_TRUE(box.has_value());
    Foundation::XVOrientedBoundingBox measured;
    ASSERT_TRUE(Data::computeScanOrientedBoundingBox((dir / "scan.xvc").wstring(), measured));
    // Exact equality is intended: the box fitted in memory must rest on the quantised points that
    // the file holds, not on the original coordinates.
    EXPECT_EQ(box->getCenter(), measured.getCenter());
    EXPECT_EQ(box->getExtent(), measured.getExtent());
    EXPECT_TRUE(box->getCorners() == measured.getCorners());
    // Rules out that the two boxes agree only because both are degenerate.
    EXPECT_GT(box->volume(), 0.0);

    // A failed generation leaves no box behind.
    xvtest::VectorStructuredSource failing(scan.points);
    // The box still holds the result of the successful run, so the failing call has to clear it
    // and not merely leave it unset.
    failing.failAtEnd = true;
    EXPECT_FALSE(Data::generateRangeImageFile(failing, scan.model, (dir / "bad.xvs").wstring(), false, bound, count,
                                              nullptr, nullptr, &box));
    EXPECT_FALSE(box.has_value());
}

} // namespace
