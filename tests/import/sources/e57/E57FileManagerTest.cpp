/*
 * Exercises two things: a process-wide registry of E57 files with the scans in them, and the
 * arithmetic that limits buffer sizes taken from scan headers. The registry tests share a pattern:
 * write or pick a file, pass its path to addParentFile, then ask by path and scan name for names,
 * scan indices and the structured flag. They share a single manager, so entries outlive a test and
 * the tests stay apart only by using different paths. The last test needs neither files nor the
 * manager and works from a table of header values.
 */
#include "import/sources/e57/E57FileManager.h"
#include "import/sources/e57/E57ScanChecks.h"
#include "scanrecords/ScanNameUtils.h"

#include "import/sources/e57/E57TestFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <thread>

namespace Velmora::Oravex::ImportExport {
namespace {

using E57::TestSupport::TestFile;
using E57::TestSupport::TestScan;
using TestSupport::cartesianScan;
using TestSupport::e57Fixture;
using TestSupport::E57TestFolder;

// Every call returns the same object, so nothing registered here is reset between tests.
E57FileManager& manager() { return E57FileManager::instance(); }

// Builds a small ungridded scan. Passing nullopt leaves the scan without a name, which is how the
// tests reach the fallback to the file's base name.
TestScan namedScan(const std::string& guid, std::optional<std::string> name)
{
    TestScan s = cartesianScan(guid, {1.0, 2.0}, {3.0, 4.0}, {5.0, 6.0});
    s.name = std::move(name);
    return s;
}

TEST(E57FileManager, RegistersFixtureScansUnderTheirNames)
{
    struct Case {
        const char* file;
        std::vector<std::wstring> names;
    };
    const Case cases[] = {
        {"bunnyDouble.e57", {L"bunny"}},
        {"ColouredCubeFloat.e57", {L"ColouredCubeFloat"}}, // unnamed: the file's base name
        {"InvalidCVHeader.e57", {L"InvalidCVHeader"}},     // the header is readable
        {"empty.e57", {}},
        {"test filename äöü.e57", {}},
        {"bad-crc.e57", {}}, // unreadable: registered without scans
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::wstring path = e57Fixture(c.file);
        manager().addParentFile(path);
        // Holds for the unreadable file too: being registered and having scans are separate facts,
        // so an empty name list does not mean the path is unknown.
        EXPECT_TRUE(manager().contains(path));
        EXPECT_EQ(manager().getSubFiles(path), c.names);
        for (size_t i = 0; i < c.names.size(); ++i) {
            EXPECT_FALSE(manager().isStructured(path, c.names[i]));
            EXPECT_EQ(manager().getFileIndex(path, c.names[i]), int(i));
        }
    }
    // Only the count is checked: a scan without points must still be listed.
    const std::wstring zero = e57Fixture("ZeroPoints.e57");
    manager().addParentFile(zero);
    EXPECT_EQ(manager().getSubFiles(zero).size(), 1u);
}

TEST(E57FileManager, NamesRepeatedAndMissingScanNamesUniquely)
{
    E57TestFolder folder;
    struct Case {
        std::vector<std::optional<std::string>> scanNames;
        std::vector<std::wstring> expected; // in wide-character order
        // Needed because names come back sorted while an index follows the order in the file. With
        // "scan" then "Scan", the capital sorts first, so the expected indices are 1, 0.
        std::vector<int> indices;           // scan index of each expected name
    };
    // The first holder of a name keeps it and repeats get a three-digit suffix, so three scans
    // named N become N, N_001 and N_002. Unnamed scans start from S because each case is written
    // to S.e57.
    const Case cases[] = {
        {{"N", "N", "N"}, {L"N", L"N_001", L"N_002"}, {0, 1, 2}},
        {{std::nullopt, std::nullopt}, {L"S", L"S_001"}, {0, 1}},
        {{"scan", "Scan"}, {L"Scan", L"scan"}, {1, 0}},
        // A header name that ends in ".e57" gives the file's base name.
        {{"other.E57", "x"}, {L"S", L"x"}, {0, 1}},
        // The numbered name is taken already: the third scan is not registered.
        {{"A", "A_001", "A"}, {L"A", L"A_001"}, {0, 1}},
    };
    for (const Case& c : cases) {
        TestFile file;
        for (size_t i = 0; i < c.scanNames.size(); ++i)
            file.scans.push_back(namedScan("{g" + std::to_string(i) + "}", c.scanNames[i]));
        // Each case overwrites the same file, so the expectations also depend on a new
        // registration replacing the names of the previous case.
        const std::wstring path = folder.write("S.e57", file);
        manager().addParentFile(path);
        EXPECT_EQ(manager().getSubFiles(path), c.expected);
        for (size_t i = 0; i < c.expected.size(); ++i)
            EXPECT_EQ(manager().getFileIndex(path, c.expected[i]), c.indices[i]);
    }
}

TEST(E57FileManager, ScanNamesFromTheFileNeverLeaveTheirFolder)
{
    E57TestFolder folder;
    TestFile file;
    file.scans.push_back(namedScan("{a}", std::string("../../etc/passwd")));
    file.scans.push_back(namedScan("{b}", std::string("..")));
    file.scans.push_back(namedScan("{c}", std::string("line\nbreak")));
    file.scans.push_back(namedScan("{d}", std::string("a\\b")));
    const std::wstring path = folder.write("Site.e57", file);
    manager().addParentFile(path);
    // Slashes, backslashes and line breaks each become an underscore, while a name of just ".." is
    // replaced by the base name Site. The list is in sorted order, not file order: '.' comes
    // before 'S', which comes before the lower-case letters.
    const std::vector<std::wstring> expected = {L".._.._etc_passwd", L"Site", L"a_b", L"line_break"};
    EXPECT_EQ(manager().getSubFiles(path), expected);
    // Site stands for the second scan in the file, so a replaced name must still lead to its own
    // scan.
    EXPECT_EQ(manager().getFileIndex(path, L"Site"), 1);
    for (const std::wstring& name : manager().getSubFiles(path))
        EXPECT_TRUE(isPathSafeScanName(name)) << std::string(name.begin(), name.end());
}

TEST(E57FileManager, GriddedScansWithIndexFieldsAreStructured)
{
    using E57::TestSupport::makeGriddedSphericalScan;
    E57TestFolder folder;
    TestFile file;
    // Spans 11 by 14, which is enough to count as structured; the other three scans each break one
    // condition.
    TestScan grid = makeGriddedSphericalScan("{grid}", 12, 15);
    grid.name = "grid";
    TestScan small = makeGriddedSphericalScan("{small}", 10, 10); // spans 9 by 9: too small
    small.name = "small";
    TestScan noIndex = makeGriddedSphericalScan("{noIndex}", 12, 15);
    noIndex.name = "noIndex";
    noIndex.fields.pop_back(); // no column index
    TestScan forged = makeGriddedSphericalScan("{forged}", 12, 15);
    forged.name = "forged";
    // The width of the first range does not fit in int64_t, so a plain subtraction of these bounds
    // would overflow. The scan must be turned down although its second range, 0 to 14, is
    // plausible.
    forged.indexBounds = std::array<int64_t, 4>{INT64_MIN, INT64_MAX, 0, 14};
    file.scans = {grid, small, noIndex, forged};
    const std::wstring path = folder.write("grids.e57", file);
    manager().addParentFile(path);
    EXPECT_TRUE(manager().isStructured(path, L"grid"));
    EXPECT_FALSE(manager().isStructured(path, L"small"));
    EXPECT_FALSE(manager().isStructured(path, L"noIndex"));
    EXPECT_FALSE(manager().isStructured(path, L"forged"));
    // An unknown scan name and an unknown file both answer false, so callers need not check for
    // registration first.
    EXPECT_FALSE(manager().isStructured(path, L"missing"));
    EXPECT_FALSE(manager().isStructured(L"/no/such/file.e57", L"grid"));
}

TEST(E57FileManager, AddingAFileAgainRegistersItAfresh)
{
    E57TestFolder folder;
    TestFile two;
    two.scans = {namedScan("{a}", std::string("first")), namedScan("{b}", std::string("second"))};
    const std::wstring path = folder.write("again.e57", two);
    manager().addParentFile(path);
    EXPECT_EQ(manager().getSubFiles(path).size(), 2u);

    TestFile one;
    one.scans = {namedScan("{b}", std::string("second"))};
    folder.write("again.e57", one);
    // The path is unchanged but the file now holds one scan. Merging with the old entry would keep
    // "first" and leave "second" at index 1; a fresh entry puts it at 0 and makes "first" unknown,
    // reported as -1.
    manager().addParentFile(path);
    EXPECT_EQ(manager().getSubFiles(path), std::vector<std::wstring>{L"second"});
    EXPECT_EQ(manager().getFileIndex(path, L"second"), 0);
    EXPECT_EQ(manager().getFileIndex(path, L"first"), -1);
}

TEST(E57FileManager, PathsThatAreNotFilesAreNotRegistered)
{
    E57TestFolder folder;
    const std::wstring missing = toWString((folder.path() / "missing.e57").string());
    const std::wstring directory = toWString(folder.path().string());
    // Covers a path that does not exist, a directory and an empty string. Look-ups on them must
    // give an empty list and -1.
    for (const std::wstring& p : {missing, directory, std::wstring()}) {
        manager().addParentFile(p);
        EXPECT_FALSE(manager().contains(p));
        EXPECT_TRUE(manager().getSubFiles(p).empty());
        EXPECT_EQ(manager().getFileIndex(p, L"x"), -1);
    }
}

TEST(E57FileManager, RegistrationAndLookUpsRunTogetherOnSeveralThreads)
{
    E57TestFolder folder;
    std::vector<std::wstring> paths;
    for (int f = 0; f < 4; ++f) {
        TestFile file;
        for (int i = 0; i < 3; ++i)
            file.scans.push_back(namedScan("{s" + std::to_string(i) + "}", "scan" + std::to_string(i)));
        paths.push_back(folder.write("f" + std::to_string(f) + ".e57", file));
    }
    // Counted atomically by all the threads and compared once after they finish.
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    // Each thread registers its own file repeatedly while looking up all four. The thread number
    // is captured by value because the loop goes on changing it.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 25; ++round) {
                manager().addParentFile(paths[size_t(t)]);
                for (const std::wstring& p : paths) {
                    // A file may be not yet registered (-1, no names) or complete (index 2, three
                    // names), but never partly filled. Asking for the last scan makes a half-built
                    // entry show. The two look-ups are judged separately, since a registration may
                    // happen between them.
                    const int index = manager().getFileIndex(p, L"scan2");
                    if (index != -1 && index != 2)
                        ++wrong;
                    const auto names = manager().getSubFiles(p);
                    if (!names.empty() && names.size() != 3)
                        ++wrong;
                }
            }
        });
    // The threads use local variables by reference, so they must end before the totals are read
    // and the test returns.
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(wrong.load(), 0);
    for (const std::wstring& p : paths)
        EXPECT_EQ(manager().getSubFiles(p).size(), 3u);
}

TEST(E57ScanChecks, SizesAreCheckedAgainstTheFileBeforeTheySizeBuffers)
{
    struct Case {
        int64_t rows, columns, points, groups, largest;
        uint64_t fileBytes;
        bool accepted;
        size_t block;
        uint64_t total;
    };
    // The file's size in bits limits the record count: 2048 bytes give 16384 bits, so 16385 points
    // are refused. Groups times largest group is held to the file as well: 1000 times 100 is
    // 100000, within the 160000 bits of 20000 bytes, and becomes the total although only 100
    // points are declared. The block follows the rows but not beyond the points, and 2^30 rows are
    // cut to 2^20.
    const Case cases[] = {
        {0, 30571, 30571, 0, 0, 743424, true, 1024, 30571},         // no rows: default block
        {12, 36, 432, 36, 12, 20000, true, 12, 432},                // one row per block
        {0, 0, 0, 0, 0, 2048, true, 1, 0},                          // empty scan still binds one record
        {0, 0, 100, 0, 0, 2048, true, 100, 100},                    // block no larger than the scan
        {int64_t(1) << 40, 10, 1000, 0, 0, 4096, true, 1000, 1000}, // forged rows do not size buffers
        {int64_t(1) << 30, 1, int64_t(1) << 30, 0, 0, int64_t(1) << 28, true, size_t(1) << 20, uint64_t(1) << 30},
        {10, 10, 16385, 0, 0, 2048, false, 0, 0},                             // more records than bits in the file
        {10, 10, 100, int64_t(1) << 40, int64_t(1) << 40, 2048, false, 0, 0}, // groups overflow
        {10, 10, 100, 1000, 100, 20000, true, 10, 100000},                    // groups within the file
        {-1, 10, 100, 0, 0, 2048, false, 0, 0},
        {10, 10, -5, 0, 0, 2048, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rows << " rows, " << c.points << " points");
        E57ScanExtent extent;
        ASSERT_EQ(checkScanExtent(c.rows, c.columns, c.points, c.groups, c.largest, c.fileBytes, extent), c.accepted);
        // For refused input only the return value counts; the zeros in those rows are not
        // compared.
        if (c.accepted) {
            EXPECT_EQ(extent.blockSize, c.block);
            EXPECT_EQ(extent.totalPoints, c.total);
        }
    }
}

} // namespace
} // namespace Velmora::Oravex::ImportExport
