// Records with a coordinate or angle that is not finite, in every reader, converted by the built
// xvconvert: they are left out, the other points are placed as without them, and the scan
// file's header counts exactly the points it holds.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "E2ETestSupport.h"
#include "tools/XvConvertProcess.h"
#include "xvs/XvsTestReader.h"

namespace {

namespace fs = std::filesystem;
namespace T = Velmora::Oravex::E57::TestSupport;
using Velmora::Oravex::ImportExport::E2E::RunFolders;

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Inf = std::numeric_limits<double>::infinity();

// The defaults describe a run that yielded nothing: exit code -1 and no file read. A test must
// therefore look at read before it relies on what file holds.
struct Converted {
    int exitCode = -1;
    std::string out;
    xvs_test::XvsFile file;
    bool read = false;
};

// A plug-in scan is named by its file's header, the others after the file.
Converted convert(const fs::path& input, const fs::path& out, const std::string& pluginScan = "")
{
    Converted c;
    std::vector<std::string> arguments = {"--out", out.string()};
    // The plug-in folder is passed only when a plug-in scan name is given, so the built-in readers
    // are tested without it.
    if (!pluginScan.empty())
        arguments.insert(arguments.end(), {"--plugins", (fs::path(XV_BINARY_DIR) / "tests/plugins/xvip").string()});
    arguments.push_back(input.string());
    const xvtest::XvConvertResult run = xvtest::runXvconvert(arguments);
    c.exitCode = run.exitCode;
    c.out = run.out;
    // This name must match the one the program gives its output. For "dirty.e57" the file looked
    // for is "dirty.xvs"; for the plug-in inputs it is "plugged.xvs" or "gridded.xvs", whatever
    // the input is called.
    const std::string scan = pluginScan.empty() ? input.stem().string() : pluginScan;
    c.read = xvs_test::readXvsFile((out / (scan + ".xvs")).string(), c.file);
    return c;
}

// The bad line is added between good ones and replaces none, so a dirty file holds the same good
// points as the clean one. With 20000 points it comes just before point 10000; an empty badLine
// adds nothing.
void writeText(const fs::path& path, int points, const std::string& badLine)
{
    std::ofstream file(path);
    for (int k = 0; k < points; ++k) {
        if (k == points / 2 && !badLine.empty())
            file << badLine << "\n";
        // The 100 x 100 raster repeats after 10000 points, but z does not, as 10000 % 13 is 3.
        // Point 10123 lies at x 1.15, y 0.05 and z 0.18, while point 123 has the same x and y at
        // another height.
        file << (k % 100) * 0.05 << ' ' << (k / 100 % 100) * 0.05 << ' ' << (k % 13) * 0.02 << "\n";
    }
}

// Unlike the text writer, damage overwrites values in records that are already there, so the
// number of records stays at points and a damaged one costs a good one.
void writeCartesianE57(
    const fs::path& path, int points,
    const std::function<void(std::vector<double>&, std::vector<double>&, std::vector<double>&)>& damage)
{
    std::vector<double> x, y, z;
    for (int k = 0; k < points; ++k) {
        // x runs fastest and y steps every 40 points, so 1600 points visit each place of the 40 x
        // 40 raster once.
        x.push_back((k % 40) * 0.1);
        y.push_back((k / 40 % 40) * 0.1);
        z.push_back((k % 11) * 0.05);
    }
    // An empty function tests as false, which is how the clean file is asked for with {}.
    if (damage)
        damage(x, y, z);
    T::TestFile file;
    T::TestScan scan;
    scan.guid = "{nonfinite-cartesian}";
    scan.fields.push_back(T::TestField::real("cartesianX", false, x));
    scan.fields.push_back(T::TestField::real("cartesianY", false, y));
    scan.fields.push_back(T::TestField::real("cartesianZ", false, z));
    file.scans.push_back(std::move(scan));
    T::writeE57File(path.string(), T::writeE57(file).bytes);
}

// Overwrites one value of one field in an otherwise regular grid. A negative field leaves the grid
// whole, and record and value are then ignored. Neither index is checked, so both must lie inside
// the generated scan.
void writeGridE57(const fs::path& path, int rows, int cols, int field, std::size_t record, double value)
{
    T::TestFile file;
    T::TestScan scan = T::makeGriddedSphericalScan("{nonfinite-grid}", rows, cols);
    if (field >= 0)
        scan.fields[static_cast<std::size_t>(field)].reals[record] = value;
    file.scans.push_back(std::move(scan));
    T::writeE57File(path.string(), T::writeE57(file).bytes);
}

// A scan of the test plug-in: `points` points on a 40 x 40 raster, the bad record (a whole "p"
// line) in the middle when given.
void writePluginScan(const fs::path& path, int points, const std::string& badRecord)
{
    std::ofstream file(path);
    // The word after "scan" is the name the output file takes, so it must stay equal to the name
    // the tests hand to convert.
    file << "xvts\nscan plugged 0 0 - 0 0 0 0 0 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1\n";
    for (int k = 0; k < points; ++k) {
        if (k == points / 2 && !badRecord.empty())
            file << badRecord << "\n";
        // The three numbers after "p" are the coordinates. At 3200 points the raster is walked
        // twice, and as 1600 % 7 is 4, the second pass has other heights than the first.
        file << "p " << (k % 40) * 0.05 << ' ' << (k / 40 % 40) * 0.05 << ' ' << (k % 7) * 0.03
             << " 10 20 30 0.5 1 0 0 0 0\n";
    }
}

// A gridded scan of the test plug-in, one record per cell; `damage` rewrites the text of one
// record's azimuth and elevation.
void writePluginGrid(const fs::path& path, int rows, int columns, int damagedRecord, const std::string& damage)
{
    const double pi = std::numbers::pi;
    std::ofstream file(path);
    // Seventeen significant digits are enough for a double to survive the trip through text, so
    // the angles and the header's limits are read back as computed here.
    file.precision(17);
    file << "xvts\nscan gridded 1 0 - 0 " << rows << ' ' << columns << ' ' << -pi << ' ' << pi << " -1 1 "
         << 2 * pi / columns << ' ' << 2.0 / rows << " 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1\n";
    int record = 0;
    // Records run down one column before the next begins. With 30 rows, record 777 is column 25,
    // row 27, because 25 * 30 + 27 = 777.
    for (int c = 0; c < columns; ++c)
        for (int r = 0; r < rows; ++r, ++record) {
            // The half step puts the angle in the middle of its cell, away from the borders where
            // rounding could move it to a neighbour. Row 27 of 30 gets the elevation -1 + 27.5 * 2
            // / 30, about 0.83.
            const double az = -pi + (c + 0.5) * 2 * pi / columns;
            const double el = -1.0 + (r + 0.5) * 2.0 / rows;
            // The distance varies between 3.0 and 3.4 from cell to cell, so the grid is not one
            // smooth sphere.
            const double d = 3.0 + 0.1 * ((r * 7 + c) % 5);
            file << "p " << d * std::cos(el) * std::cos(az) << ' ' << d * std::cos(el) * std::sin(az) << ' '
                 << d * std::sin(el) << " 100 120 140 0.6 1 ";
            // Only the two angles are replaced; the coordinates written before them stay finite.
            // Whatever leaves this record out must therefore do so because of its angles. A
            // damagedRecord of -1 matches no record.
            if (record == damagedRecord)
                file << damage;
            else
                file << az << ' ' << el;
            file << " 0 0\n";
        }
}

// The header's count must agree both with the points found in the file and with the number
// expected. A failed ASSERT here returns from this helper only, so the calling test goes on.
void expectWholeFile(const Converted& c, std::uint64_t points)
{
    EXPECT_EQ(c.exitCode, 0) << c.out;
    ASSERT_TRUE(c.read);
    // The message is evaluated only when the check fails, so front() is never called on an empty
    // list.
    EXPECT_TRUE(c.file.problems.empty()) << c.file.problems.front();
    EXPECT_EQ(c.file.pointCount, c.file.keptPointTotal());
    EXPECT_EQ(c.file.pointCount, points);
}

TEST(NonFiniteInput, TextRecordsAreLeftOutAndTheRestConvertsUnchanged)
{
    if (!fs::exists(xvtest::builtXvconvert()))
        GTEST_SKIP() << "xvconvert is not built";
    RunFolders run;
    constexpr int Points = 20000;
    writeText(run.in() / "clean.pts", Points, "");
    const Converted clean = convert(run.in() / "clean.pts", run.out() / "clean");
    // The clean file is checked against its own count, which tests everything but the last
    // comparison and sets the reference for the dirty files.
    expectWholeFile(clean, clean.file.pointCount);
    // "1e999" is beyond the largest double, about 1.8e308, so it cannot be read as a finite number
    // although its text looks ordinary.
    for (const char* bad : {"1 inf 3", "1 2 nan", "-inf 0 0", "nan nan nan", "1e999 0 0"}) {
        SCOPED_TRACE(bad);
        writeText(run.in() / "dirty.pts", Points, bad);
        const Converted dirty = convert(run.in() / "dirty.pts", run.out() / "dirty");
        // The full clean count is expected, since the bad line came on top of the good points.
        expectWholeFile(dirty, clean.file.pointCount);
        for (int a = 0; a < 3; ++a) {
            // Compared exactly: a rejected record must not touch the bounds even with its finite
            // parts. In "1 inf 3" the z of 3 lies far above the 0.24 that the good points reach.
            EXPECT_EQ(dirty.file.rootBounds.min[a], clean.file.rootBounds.min[a]);
            EXPECT_EQ(dirty.file.rootBounds.max[a], clean.file.rootBounds.max[a]);
        }
    }
}

TEST(NonFiniteInput, E57CartesianRecordsAreLeftOut)
{
    if (!fs::exists(xvtest::builtXvconvert()))
        GTEST_SKIP() << "xvconvert is not built";
    RunFolders run;
    constexpr int Points = 1600;
    writeCartesianE57(run.in() / "clean.e57", Points, {});
    const Converted clean = convert(run.in() / "clean.e57", run.out() / "clean");
    expectWholeFile(clean, clean.file.pointCount);
    const struct {
        const char* what;
        std::function<void(std::vector<double>&, std::vector<double>&, std::vector<double>&)> damage;
    } cases[] = {
        {"NaN x", [](auto& x, auto&, auto&) { x[7] = NaN; }},
        {"infinite y", [](auto&, auto& y, auto&) { y[800] = Inf; }},
        {"all three",
         [](auto& x, auto& y, auto& z) {
             // Two infinities of opposite sign and a NaN in one record check that it is left out
             // once, as a whole.
             x[5] = -Inf;
             y[5] = NaN;
             z[5] = Inf;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The damaged record is a duplicate of a kept one, so the clean count stays the reference.
        writeCartesianE57(run.in() / "dirty.e57", Points, c.damage);
        const Converted dirty = convert(run.in() / "dirty.e57", run.out() / "dirty");
        ASSERT_TRUE(dirty.read);
        EXPECT_EQ(dirty.exitCode, 0) << dirty.out;
        EXPECT_TRUE(dirty.file.problems.empty());
        EXPECT_EQ(dirty.file.pointCount, dirty.file.keptPointTotal());
        // The damage takes the place of a good record, so the count may fall by one at most. The 1
        // is added on the left because subtracting it from an unsigned count of zero would wrap.
        EXPECT_LE(dirty.file.pointCount, clean.file.pointCount);
        EXPECT_GE(dirty.file.pointCount + 1, clean.file.pointCount);
    }
}

TEST(NonFiniteInput, GriddedE57AnglesLeaveTheGridAsItIs)
{
    if (!fs::exists(xvtest::builtXvconvert()))
        GTEST_SKIP() << "xvconvert is not built";
    RunFolders run;
    constexpr int Rows = 40;
    constexpr int Cols = 80;
    // With field -1 the last two arguments have no effect.
    writeGridE57(run.in() / "clean.e57", Rows, Cols, -1, 0, 0.0);
    const Converted clean = convert(run.in() / "clean.e57", run.out() / "clean");
    expectWholeFile(clean, clean.file.pointCount);
    // Guards the clean count minus one below, which would wrap if the clean scan were empty.
    ASSERT_GT(clean.file.pointCount, 0u);
    // Fields of makeGriddedSphericalScan: 0 range, 1 azimuth, 2 elevation.
    const struct {
        const char* what;
        int field;
        std::size_t record;
        double value;
    } cases[] = {
        {"NaN azimuth", 1, 1234, NaN},
        {"infinite elevation", 2, 17, Inf},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeGridE57(run.in() / "dirty.e57", Rows, Cols, c.field, c.record, c.value);
        const Converted dirty = convert(run.in() / "dirty.e57", run.out() / "dirty");
        // Exactly one fewer, because the bad angle sits in a record of the grid itself and was not
        // added to it.
        expectWholeFile(dirty, clean.file.pointCount - 1);
    }
}

TEST(NonFiniteInput, PluginRecordsAreLeftOutCountedAndTheRestConvertsUnchanged)
{
    if (!fs::exists(xvtest::builtXvconvert()))
        GTEST_SKIP() << "xvconvert is not built";
    RunFolders run;
    constexpr int Points = 3200;
    writePluginScan(run.in() / "clean.xvts", Points, "");
    const Converted clean = convert(run.in() / "clean.xvts", run.out() / "clean", "plugged");
    expectWholeFile(clean, clean.file.pointCount);
    ASSERT_GT(clean.file.pointCount, 0u);
    // Whole records in the plug-in's format, each with one bad coordinate and valid values after
    // it, so nothing but the coordinate can be the cause.
    for (const char* bad : {"p 1 inf 3 10 20 30 0.5 1 0 0 0 0", "p 1 2 nan 10 20 30 0.5 1 0 0 0 0",
                            "p -inf 0 0 10 20 30 0.5 1 0 0 0 0", "p 1e999 0 0 10 20 30 0.5 1 0 0 0 0"}) {
        SCOPED_TRACE(bad);
        writePluginScan(run.in() / "dirty.xvts", Points, bad);
        const Converted dirty = convert(run.in() / "dirty.xvts", run.out() / "dirty", "plugged");
        expectWholeFile(dirty, clean.file.pointCount);
        // Leaving a record out must not be silent: the program's output has to give the number,
        // here 1.
        EXPECT_NE(dirty.out.find("1 points with a coordinate that is not a finite number left out"), std::string::npos)
            << dirty.out;
        for (int a = 0; a < 3; ++a) {
            EXPECT_EQ(dirty.file.rootBounds.min[a], clean.file.rootBounds.min[a]);
            EXPECT_EQ(dirty.file.rootBounds.max[a], clean.file.rootBounds.max[a]);
        }
    }
}

TEST(NonFiniteInput, PluginGridAnglesLeaveTheGridAsItIs)
{
    if (!fs::exists(xvtest::builtXvconvert()))
        GTEST_SKIP() << "xvconvert is not built";
    RunFolders run;
    constexpr int Rows = 30;
    constexpr int Cols = 60;
    writePluginGrid(run.in() / "clean.xvts", Rows, Cols, -1, "");
    const Converted clean = convert(run.in() / "clean.xvts", run.out() / "clean", "gridded");
    expectWholeFile(clean, clean.file.pointCount);
    // Every one of the 1800 cells must give a point in the clean run. Otherwise a count lower by
    // one in the dirty run could not be put down to the damaged record.
    ASSERT_EQ(clean.file.pointCount, std::uint64_t(Rows * Cols));
    // Each text stands for azimuth and elevation together, so the cases cover a bad first angle, a
    // bad second one and both.
    for (const char* angles : {"nan 0.1", "0.5 inf", "-inf nan"}) {
        SCOPED_TRACE(angles);
        writePluginGrid(run.in() / "dirty.xvts", Rows, Cols, 777, angles);
        const Converted dirty = convert(run.in() / "dirty.xvts", run.out() / "dirty", "gridded");
        // The damaged cell loses its point and the other 1799 stay, unlike the ungridded plug-in
        // test, where the bad record is an extra one.
        expectWholeFile(dirty, clean.file.pointCount - 1);
        EXPECT_NE(dirty.out.find("1 points with a coordinate that is not a finite number left out"), std::string::npos)
            << dirty.out;
    }
}

} // namespace
