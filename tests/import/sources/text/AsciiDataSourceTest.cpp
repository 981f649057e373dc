// The text column source: column layouts, skipped lines, values, estimate and reading edge cases.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>

#include "scanrecords/ImportTextUtils.h"
#include "import/sources/text/AsciiDataSource.h"
#include "import/sources/text/AsciiLineParser.h"
#include "import/sources/text/AsciiPointCount.h"
#include "import/sources/text/TextLineReader.h"
#include "platform/foundation/NormalUtils.h"
#include "TempFolder.h"

namespace {

namespace fs = std::filesystem;
using namespace Velmora::Oravex;
using namespace Velmora::Oravex::ImportExport;
using V3 = Foundation::XVVector3T<double>;
using C4 = Foundation::XVVector4T<unsigned char>;

using TempDir = xvtest::TempFolder;

// The position in the column list is the position of the value in the line, and the number there
// says what the value is: 0 to 2 for x, y and z, 3 for intensity, 4 to 6 for colour, 7 to 9 for
// the normal, 10 for classification and 11 for a value to ignore. So {11, 2, 11, 1, 0} on "9 3 x 2
// 1" gives z = 3, y = 2 and x = 1.
TextScanProperties layout(std::vector<std::int32_t> columns, std::wstring separators = L" ", int skip = 0,
                          double scale = 1.0)
{
    TextScanProperties p;
    p.columns = std::move(columns);
    p.separators = std::move(separators);
    p.skipLines = skip;
    p.scale = scale;
    return p;
}

struct Point {
    V3 position;
    C4 color;
    float intensity;
    // The default lets the expected points of layouts without a classification column leave this
    // value out.
    unsigned char classification = 0;
};

std::vector<Point> readAll(AsciiDataSource& source)
{
    std::vector<Point> points;
    while (source.advancePoint()) {
        // Each point starts zeroed, so a getter that leaves its argument alone shows up as 0 and
        // not as the value of the point before.
        Point p{};
        source.getPosition(p.position);
        source.getColor(p.color);
        source.getIntensity(p.intensity);
        source.getClassification(p.classification);
        points.push_back(p);
    }
    return points;
}

TEST(AsciiDataSource, EdgeCases)
{
    // The colour of a point whose layout has neither a colour nor an intensity column. In the same
    // cases the expected intensity is the z value, as in 3.0 for "1 2 3".
    const C4 grey55{55, 55, 55, 255};
    struct Case {
        const char* name;
        std::string content;
        TextScanProperties properties;
        std::vector<Point> expected;
        // The cases show one bit per kind of column: 0x01 for colour, 0x04 for intensity and 0x08
        // for classification, so colour with intensity gives 0x05. Grey made from the intensity
        // doesn't set the colour bit.
        std::uint8_t format; // metadata flags after open
    };
    // The loop adds two bytes per turn, so the line is 5 + 2 * 2,600,000 = 5,200,005 bytes long.
    // It begins like a good point, so only its length can be the reason for skipping it.
    std::string longLine = "1 2 3";
    for (int i = 0; i < 2'600'000; ++i)
        longLine += " 7"; // 5 MB: more than the largest block
    // Byte values keep the low eight bits of the whole number: 300 becomes 44, 260 becomes 4, -1
    // becomes 255 and 256.9 becomes 0, while 1e20 and NaN give 0. Of the token forms, "nan 1 2" is
    // no data because of its first letter; the lines beginning with "5abc" and "-nan" are data but
    // are dropped for a value that isn't finite. Some literals are split after an escape such as
    // \xA0, because a following digit would be read as part of it.
    const std::vector<Case> cases = {
        {"xyz only", "1 2 3\n", layout({0, 1, 2}), {{{1, 2, 3}, grey55, 3.0f}}, 0},
        {"intensity as grey, low byte",
         "1 2 3 300\n",
         layout({0, 1, 2, 3}),
         {{{1, 2, 3}, {44, 44, 44, 255}, 300.0f}},
         0x04},
        {"colour with intensity",
         "1 2 3 0.5 255 128 1\n",
         layout({0, 1, 2, 3, 4, 5, 6}),
         {{{1, 2, 3}, {255, 128, 1, 255}, 0.5f}},
         0x05},
        {"columns in any order, ignored columns",
         "9 3 x 2 1\n",
         layout({11, 2, 11, 1, 0}),
         {{{1, 2, 3}, grey55, 3.0f}},
         0},
        {"skip lines even with numbers; '#' and blank lines skipped; leading blanks",
         "1 1 1\n2 2 2\n3 3 3\n# comment\n\n  -1.5 2 3\n",
         layout({0, 1, 2}, L" ", 3),
         {{{-1.5, 2, 3}, grey55, 3.0f}},
         0},
        {"comma and blank separators; empty tokens give no value",
         "1,,2 3\n",
         layout({0, 1, 2}, L", "),
         {{{1, 2, 3}, grey55, 3.0f}},
         0},
        {"too few values skipped",
         "1,,2 3\n4,5,6,7\n",
         layout({0, 1, 2, 3}, L", "),
         {{{4, 5, 6}, {7, 7, 7, 255}, 7.0f}},
         0x04},
        {"CRLF file",
         "h\r\n1 2 3\r\n4 5 6\r\n",
         layout({0, 1, 2}),
         {{{1, 2, 3}, grey55, 3.0f}, {{4, 5, 6}, grey55, 6.0f}},
         0},
        {"CR as separator is dropped before LF",
         "1\r2\r3\r\n",
         layout({0, 1, 2}, L"\r"),
         {{{1, 2, 3}, grey55, 3.0f}},
         0},
        {"no newline at the end",
         "1 2 3\n4 5 6",
         layout({0, 1, 2}),
         {{{1, 2, 3}, grey55, 3.0f}, {{4, 5, 6}, grey55, 6.0f}},
         0},
        {"line longer than the limit is skipped",
         longLine + "\n4 5 6\n",
         layout({0, 1, 2}),
         {{{4, 5, 6}, grey55, 6.0f}},
         0},
        {"non-ASCII bytes never stop the reading",
         "\xC3\xA9t\xE9\n1 2 3 \xFF\xFE\n\xA0"
         "4 5 6\n7 8 \xE9"
         "9\n",
         layout({0, 1, 2}),
         {{{1, 2, 3}, grey55, 3.0f}, {{4, 5, 6}, grey55, 6.0f}, {{7, 8, 0}, grey55, 0.0f}},
         0},
        {"token forms; a line starting with a letter is no data",
         "1e3 +2 .5\n5abc -0x10 inf\nnan 1 2\n-nan 1e999 -1e999\n",
         layout({0, 1, 2}),
         {{{1000, 2, 0.5}, grey55, 0.5f}},
         0},
        {"a token that is no number reads 0", "1 x 3\n", layout({0, 1, 2}), {{{1, 0, 3}, grey55, 3.0f}}, 0},
        {"scale applies to the position only",
         "1 2 3 4\n",
         layout({0, 1, 2, 3}, L" ", 0, 2.0),
         {{{2, 4, 6}, {4, 4, 4, 255}, 4.0f}},
         0x04},
        {"classification: low byte, huge and NaN give 0",
         "1 2 3 260\n1 2 4 -1\n1 2 5 1e300\n1 2 6 nan\n",
         layout({0, 1, 2, 10}),
         {{{1, 2, 3}, grey55, 3.0f, 4},
          {{1, 2, 4}, grey55, 4.0f, 255},
          {{1, 2, 5}, grey55, 5.0f, 0},
          {{1, 2, 6}, grey55, 6.0f, 0}},
         0x08},
        {"colour of out-of-range values",
         "0 0 0 1e20 -1 256.9\n",
         layout({0, 1, 2, 4, 5, 6}),
         {{{0, 0, 0}, {0, 255, 0, 255}, 0.0f}},
         0x01},
        {"intensity beyond float range",
         "0 0 0 1e300\n",
         layout({0, 1, 2, 3}),
         {{{0, 0, 0}, {0, 0, 0, 255}, std::numeric_limits<float>::infinity()}},
         0x04},
        {"tab inside a token with blank separator", "1\t9 2 3\n", layout({0, 1, 2}), {{{1, 2, 3}, grey55, 3.0f}}, 0},
        {"empty file", "", layout({0, 1, 2}), {}, 0},
    };
    TempDir dir;
    int index = 0;
    for (const Case& c : cases) {
        const fs::path file = dir.write(std::string("f").append(std::to_string(index++)).append(".txt"), c.content);
        AsciiDataSource source(file.wstring(), c.properties);
        ASSERT_TRUE(source.open()) << c.name;
        // The flags follow from the column layout, so they are set after open, before a point is
        // read.
        EXPECT_EQ(source.getMetaData().scanFormat.getValue(), c.format) << c.name;
        EXPECT_EQ(source.getMetaData().sourceKind, 2) << c.name;
        const auto points = readAll(source);
        EXPECT_EQ(source.errorCode, Foundation::IXVUserDataSource::ErrorNone) << c.name;
        // The sizes must match before the loop indexes both lists.
        ASSERT_EQ(points.size(), c.expected.size()) << c.name;
        for (std::size_t k = 0; k < points.size(); ++k) {
            // NaN is never equal to itself, so two NaNs are accepted as the same. Infinities
            // compare equal as they are, which the intensity beyond float range relies on.
            const auto same = [](double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); };
            EXPECT_TRUE(same(points[k].position.x, c.expected[k].position.x)) << c.name << " #" << k;
            EXPECT_TRUE(same(points[k].position.y, c.expected[k].position.y)) << c.name << " #" << k;
            EXPECT_TRUE(same(points[k].position.z, c.expected[k].position.z)) << c.name << " #" << k;
            EXPECT_EQ(points[k].color, c.expected[k].color) << c.name << " #" << k;
            EXPECT_TRUE(same(points[k].intensity, c.expected[k].intensity)) << c.name << " #" << k;
            EXPECT_EQ(points[k].classification, c.expected[k].classification) << c.name << " #" << k;
        }
        // An empty file has no bytes to measure progress by, so its value isn't checked. The
        // others must reach 1 even if their last lines give no point.
        if (!c.content.empty()) {
            EXPECT_EQ(source.getStatusProgress(), 1.0) << c.name;
        }
        EXPECT_TRUE(source.close());
    }
}

TEST(AsciiDataSource, LinesOverTheLengthLimitAreSkippedAndCounted)
{
    TempDir dir;
    constexpr std::size_t Limit = TextColumns::TextLineReader::kMaxLineLength;
    // The padding is blanks, which add length but no values. A padded line is therefore a good
    // point when it is accepted, and its absence can only come from the length.
    const auto padded = [](std::size_t length) {
        std::string line = "1 2 3";
        line.resize(length, ' ');
        return line;
    };
    // An overlong line counts once, however many times it exceeds the limit, and also when the
    // file ends without a line feed. In the third case three such lines surround one good line,
    // giving 1 point and 3 skipped.
    const struct {
        const char* what;
        std::string content;
        std::size_t points;
        std::uint64_t overlong;
    } cases[] = {
        {"exactly at the limit, CR not counted", padded(Limit) + "\r\n4 5 6\n", 2, 0},
        {"one byte over", padded(Limit + 1) + "\n4 5 6\n", 1, 1},
        {"several, and one ending the file",
         padded(3 * Limit) + "\n4 5 6\n" + padded(Limit + 7) + "\n" + padded(2 * Limit), 1, 3},
        {"a file of one line without line feeds", std::string(9 * Limit, '7'), 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        AsciiDataSource source(dir.write("long.txt", c.content).wstring(), layout({0, 1, 2}));
        ASSERT_TRUE(source.open());
        std::size_t points = 0;
        while (source.advancePoint())
            ++points;
        // Skipped lines are no error. The counter is the only sign that input was left out.
        EXPECT_EQ(source.errorCode, Foundation::IXVUserDataSource::ErrorNone);
        EXPECT_EQ(points, c.points);
        EXPECT_EQ(source.getSkippedInput().overlongLines, c.overlong);
        EXPECT_EQ(source.getStatusProgress(), 1.0);
    }
}

TEST(AsciiDataSource, NonFinitePositionIsDroppedAndCounted)
{
    TempDir dir;
    // The sign in "+nan" matters: without it the line would start with a letter, be taken as no
    // data and not be counted here. In the last case 1e308 is a valid double, but times 10 it
    // overflows to infinity, so the check has to come after scaling.
    const struct {
        const char* content;
        double scale;
    } cases[] = {
        {"+nan 1 2\n1 2 3\n", 1.0},
        {"1 inf 3\n1 2 3\n", 1.0},
        {"1 2 -infinity\n1 2 3\n", 1.0},
        {"1 2 1e308\n1 2 3\n", 10.0}, // finite as written, not once scaled
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.content);
        AsciiDataSource source(dir.write("n.txt", c.content).wstring(), layout({0, 1, 2}, L" ", 0, c.scale));
        ASSERT_TRUE(source.open());
        // A single advance passes over the bad line and stops on the good one, so the caller never
        // sees the dropped point.
        ASSERT_TRUE(source.advancePoint());
        V3 p;
        source.getPosition(p);
        // The good line is scaled too: with a scale of 10 it is delivered as x = 10 and z = 30.
        EXPECT_EQ(p.x, 1.0 * c.scale);
        EXPECT_EQ(p.z, 3.0 * c.scale);
        EXPECT_FALSE(source.advancePoint());
        EXPECT_EQ(source.getSkippedInput().nonFinitePoints, 1u);
        EXPECT_EQ(source.getSkippedInput().overlongLines, 0u);
    }
}

TEST(AsciiDataSource, NormalsComeFromTheThreeNormalColumns)
{
    TempDir dir;
    // The second line has a normal of length zero, which has no direction and must come out as the
    // code for no normal.
    AsciiDataSource source(dir.write("n.txt", "1 2 3 0 0 1\n1 2 4 0 0 0\n").wstring(), layout({0, 1, 2, 7, 8, 9}));
    ASSERT_TRUE(source.open());
    EXPECT_TRUE(source.hasNormals());
    ASSERT_TRUE(source.advancePoint());
    unsigned short code = 1;
    source.getNormal(code);
    EXPECT_EQ(code, Foundation::NormalUtils::indexForNormal({0.0f, 0.0f, 1.0f}));
    ASSERT_TRUE(source.advancePoint());
    source.getNormal(code);
    EXPECT_EQ(code, Foundation::NormalUtils::kNoNormal);

    AsciiDataSource partial(dir.write("p.txt", "1 2 3 0 0\n").wstring(), layout({0, 1, 2, 7, 8}));
    ASSERT_TRUE(partial.open());
    ASSERT_TRUE(partial.advancePoint());
    // A marker value: if getNormal wrote anything, even the code for no normal, the 42 would be
    // gone.
    code = 42;
    partial.getNormal(code);
    EXPECT_EQ(code, 42) << "without all three normal columns the argument is left alone";
}

TEST(AsciiDataSource, OpenFailures)
{
    TempDir dir;
    const fs::path file = dir.write("a.txt", "1 2 3\n");
    struct Case {
        fs::path path;
        std::vector<std::int32_t> columns;
    };
    // The first two layouts lack z and y: all three position columns are required. The third path
    // treats a regular file as a folder, and the fourth lies in a folder that doesn't exist.
    for (const Case& c :
         {Case{file, {0, 1}}, Case{file, {0, 2, 3}}, Case{dir.write("b.txt", "") / "missing", {0, 1, 2}},
          Case{fs::path("/nonexistent/x.txt"), {0, 1, 2}}}) {
        AsciiDataSource source(c.path.wstring(), layout(c.columns));
        EXPECT_FALSE(source.open());
        EXPECT_EQ(source.errorCode, Foundation::IXVUserDataSource::ErrorInternal);
        EXPECT_FALSE(source.advancePoint());
        // Advancing resets the error code even on a source that never opened, so the reason for a
        // failed open has to be read before the next call.
        EXPECT_EQ(source.errorCode, Foundation::IXVUserDataSource::ErrorNone);
    }
}

TEST(AsciiDataSource, ReopeningReadsFromTheStartAndCopiesShareTheReading)
{
    TempDir dir;
    AsciiDataSource source(dir.write("a.txt", "header 1 2\n1 2 3\n4 5 6\n").wstring(), layout({0, 1, 2}, L" ", 1));
    ASSERT_TRUE(source.open());
    // A copy made after open joins the reading in progress. It needs no open of its own, and an
    // advance on either object moves both.
    AsciiDataSource copy(source);
    ASSERT_TRUE(copy.advancePoint());
    V3 p;
    source.getPosition(p);
    EXPECT_EQ(p, (V3{1, 2, 3})) << "the copy moved the shared reading";
    // Opening again without a close starts over, skipping the header again.
    ASSERT_TRUE(source.open());
    EXPECT_EQ(readAll(source).size(), 2u);
    ASSERT_TRUE(source.close());
    ASSERT_TRUE(source.open());
    EXPECT_EQ(readAll(source).size(), 2u);

    // The move takes the path as well as the reading, so the old object can neither advance nor be
    // opened again.
    AsciiDataSource moved(std::move(copy));
    EXPECT_FALSE(copy.advancePoint()); // NOLINT: the moved-from source is empty
    EXPECT_FALSE(copy.open());
}

TEST(AsciiDataSource, StatusMessageNamesThePath)
{
    TempDir dir;
    const fs::path file = dir.write("a.txt", "1 2 3\n4 5 6\n");
    AsciiDataSource source(file.wstring(), layout({0, 1, 2}));
    std::wstring message;
    source.getStatusMessage(message);
    // The closing null is part of the message. It is built as a one-character string because
    // appending it as a literal would add nothing.
    EXPECT_EQ(message, L"Initializing \"" + file.wstring() + L"\"" + std::wstring(1, L'\0'));
    EXPECT_EQ(source.getStatusProgress(), 0.0);
    ASSERT_TRUE(source.open());
    // The wording changes with open itself, before the first advance.
    source.getStatusMessage(message);
    EXPECT_EQ(message, L"Reading \"" + file.wstring() + L"\"" + std::wstring(1, L'\0'));
}

TEST(AsciiPointCount, EstimateCases)
{
    TempDir dir;
    struct Case {
        const char* name;
        std::string content;
        std::uint64_t estimate;
    };
    // 20-character lines in a 2,000,000-byte file.
    std::string twenty;
    // The zero-padded number keeps each line at 9 + 4 + 5 + 2 = 20 characters, or 21 bytes with
    // the line feed. The average is then exact and the estimate can be worked out by hand.
    for (int i = 0; twenty.size() < 2'000'000; ++i) {
        char line[32];
        std::snprintf(line, sizeof line, "%09d 1.5 2.25 8", i % 1000000000);
        twenty += std::string(line, 20) + "\n";
    }
    // Cuts the file to a round size. 95,238 whole lines take 1,999,998 bytes, so two digits of one
    // more line remain at the end.
    twenty.resize(2'000'000);
    std::string tenNines;
    for (int i = 0; i < 10; ++i)
        tenNines += "123456789\n";
    const std::string longFirst = std::string(300, '1') + "\n1 2 3\n";
    std::string exact255 = std::string(255, '2') + "\n";
    // The estimate divides the file size by the average line length without line feeds and takes
    // 95 percent: 2,000,000 / 20 * 0.95 = 95,000. The final read that finds no line also counts in
    // the average, so ten lines of 9 give 90 / 11 = 8, then 100 / 8 = 12 and 12 * 0.95 = 11. Two
    // lines of 255 give 510 / 3 = 170 in the same way. All divisions are in whole numbers, and
    // files without characters give 0.
    const std::vector<Case> cases = {
        {"20-character lines", twenty, 95'000},
        {"10 lines of 9 characters: the read at the end counts", tenNines, 11},
        {"a long first line stops the sample", longFirst, static_cast<std::uint64_t>((longFirst.size() / 2) * 0.95)},
        {"a 255-character line fits", exact255 + exact255, static_cast<std::uint64_t>((512 / 170) * 0.95)},
        {"empty file", "", 0},
        {"only line feeds", "\n\n\n", 0},
    };
    int index = 0;
    for (const Case& c : cases) {
        const fs::path file = dir.write(std::string("e").append(std::to_string(index++)).append(".txt"), c.content);
        EXPECT_EQ(ImportUtils::estimateAsciiPointCount(file.wstring()), c.estimate) << c.name;
    }
    // A file that can't be opened gives 0, with no exception.
    EXPECT_EQ(ImportUtils::estimateAsciiPointCount(L"/nonexistent/file.txt"), 0u);

    // Reading more data lines than estimated raises the count.
    const fs::path file = dir.write("twenty.txt", twenty);
    // The running number at the start of each line is ignored, but its column still counts: a line
    // needs all four values to give a point.
    AsciiDataSource source(file.wstring(), layout({11, 0, 1, 2}));
    ASSERT_TRUE(source.open());
    EXPECT_EQ(source.getPointCt(), 95'000u);
    std::uint64_t lines = 0;
    while (source.advancePoint())
        ++lines;
    // 2,000,000 / 21 is 95,238 in whole numbers. The two digits left at the end form only one
    // value, so they make no point.
    EXPECT_EQ(lines, 2'000'000u / 21u) << "the cut last line is too short";
    // The total starts as the estimate of 95,000 and grows once more lines have been read, so it
    // isn't fixed during a reading and mustn't be used to size a buffer once and for all.
    EXPECT_EQ(source.getPointCt(), lines);
    source.close();
    EXPECT_EQ(source.getPointCt(), 0u);
}

// The fast line parser against the plain definition: trim, first-character rule, split, and
// the wide string-to-double conversion of every token.
TEST(AsciiLineParser, MatchesTheWideConversionOnRandomLines)
{
    // The list mixes plain numbers with forms where parsers tend to differ: unfinished exponents,
    // hexadecimal, values at the limits of double, long digit strings, and bytes outside ASCII.
    const std::vector<std::string> tokens = {"0",
                                             "-0",
                                             "1",
                                             "1.5",
                                             "+2",
                                             ".5",
                                             "5.",
                                             "-.25",
                                             "1e5",
                                             "1E-3",
                                             "1e",
                                             "1e+",
                                             "2e-",
                                             "-",
                                             "+",
                                             ".",
                                             "-.",
                                             "inf",
                                             "-INF",
                                             "Infinity",
                                             "nan",
                                             "NaN(123)",
                                             "nan(",
                                             "0x1A",
                                             "0X1p3",
                                             "-0x.8",
                                             "0x",
                                             "abc",
                                             "5abc",
                                             "1e400",
                                             "-1e400",
                                             "1e-400",
                                             "4.9e-324",
                                             "2.2250738585072011e-308",
                                             "123456789012345678901234567890",
                                             "0.1",
                                             "3.14159265358979323846",
                                             "1.7976931348623157e308",
                                             "1.7976931348623159e308",
                                             "\xA0"
                                             "5",
                                             "\xE9",
                                             "  7",
                                             "\t8",
                                             "\v9",
                                             "1,5",
                                             "12345678901234567",
                                             "999999999999999",
                                             "0.000000000000000000000000001",
                                             "1.2.3",
                                             "--1",
                                             "+-1",
                                             "1e+05",
                                             "00012",
                                             "\x85"
                                             "3",
                                             "9007199254740993",
                                             "1;2",
                                             " ",
                                             ""};
    // Some sets contain characters that also occur inside numbers, such as the point, the digit 1,
    // the minus sign and e. Splitting has to come before conversion: with "." as separator, 1.5 is
    // two values.
    const std::vector<std::wstring> separatorSets = {L" ", L",",       L" ,", L"\t ", L";",
                                                     L"",  L"\x00e9 ", L".",  L"1 ",  L"-e"};
    const std::vector<std::string> joiners = {" ", ",", ";", "\t", "  ", ", ", "\xE9", "\xA0"};
    // The seed is fixed and the generator's sequence is laid down by the standard. With plain
    // remainders instead of a distribution, every run tests the same lines, so a failure can be
    // repeated.
    std::mt19937 random(20240611);
    // Both vectors are reused for all lines. Values left over from a longer line before would make
    // the sizes differ below, so the parser also has to replace the old contents.
    std::vector<double> fast, reference;
    int accepted = 0;
    for (int n = 0; n < 20000; ++n) {
        std::string line;
        if (random() % 5 == 0)
            line += std::string(random() % 3, ' ');
        const int count = 1 + static_cast<int>(random() % 6);
        for (int t = 0; t < count; ++t) {
            if (t > 0)
                line += joiners[random() % joiners.size()];
            line += tokens[random() % tokens.size()];
        }
        if (random() % 5 == 0)
            line += joiners[random() % joiners.size()];
        const std::wstring& separators = separatorSets[random() % separatorSets.size()];

        std::wstring wide;
        // The loop variable is unsigned so that a byte such as 0xE9 widens to 0xE9. As a signed
        // char it would become a negative number and a different wide character.
        for (unsigned char c : line)
            wide += static_cast<wchar_t>(c);
        const std::wstring trimmed = trim(wide);
        // The first character after trimming alone decides whether a line is data. "-" or ".abc"
        // therefore counts as data, while "inf" and "nan" at the start do not.
        const bool isData = !trimmed.empty() && ((trimmed[0] >= L'0' && trimmed[0] <= L'9') || trimmed[0] == L'-' ||
                                                 trimmed[0] == L'+' || trimmed[0] == L'.');
        if (isData)
            splitToDoubles(trimmed, separators, reference);
        // The result is the number of values, or negative if the line is no data. The cap of 100
        // is meant to be out of reach here, since the comparison needs every value stored.
        const std::int64_t got = TextColumns::parseLine(line.data(), line.data() + line.size(),
                                                        TextColumns::SeparatorTable(separators), 100, fast);
        ASSERT_EQ(got >= 0, isData) << line;
        if (!isData)
            continue;
        ++accepted;
        ASSERT_EQ(static_cast<std::size_t>(got), reference.size()) << line;
        ASSERT_EQ(fast.size(), reference.size()) << line;
        for (std::size_t k = 0; k < fast.size(); ++k) {
            // Comparing the bytes also tells -0.0 from 0.0, which == would treat as equal. NaNs
            // may differ in their bits, so any two of them pass.
            const bool same = std::memcmp(&fast[k], &reference[k], sizeof(double)) == 0 ||
                              (std::isnan(fast[k]) && std::isnan(reference[k]));
            ASSERT_TRUE(same) << "line [" << line << "] value " << k << ": " << fast[k] << " vs " << reference[k];
        }
    }
    // Makes sure the test compared something: if nearly all of the 20,000 lines were refused, the
    // loop would pass without checking a single value.
    EXPECT_GT(accepted, 5000);
}

TEST(AsciiLineParser, StoresOnlyTheValuesAskedForButCountsAll)
{
    const std::string line = "1 2 3 4 5 6";
    std::vector<double> values;
    // With a cap of 3 the call stores 1, 2 and 3 but still returns 6, so a caller can tell how
    // many values the line holds without storing them all.
    EXPECT_EQ(
        TextColumns::parseLine(line.data(), line.data() + line.size(), TextColumns::SeparatorTable(L" "), 3, values),
        6);
    EXPECT_EQ(values, (std::vector<double>{1, 2, 3}));
}

} // namespace
