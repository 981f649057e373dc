// The text source over a file of many reading blocks: every point in file order, with where
// its line ends and what was left out before it, and a close in the middle of the reading.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "import/sources/text/AsciiDataSource.h"
#include "import/sources/text/TextLineReader.h"
#include "TempFolder.h"

namespace {

using namespace Velmora::Oravex;
using namespace Velmora::Oravex::ImportExport;
using V3 = Foundation::XVVector3T<double>;
using TempDir = xvtest::TempFolder;

TextScanProperties layout(std::vector<std::int32_t> columns, std::wstring separators, int skip)
{
    TextScanProperties p;
    p.columns = std::move(columns);
    p.separators = std::move(separators);
    p.skipLines = skip;
    return p;
}

// A file of several reading blocks: per point its values, where its line ends, and what was
// left out before it.
TEST(AsciiDataSource, AFileOfManyBlocksGivesEveryPointInOrderWithItsProgressAndSkips)
{
    TempDir dir;
    constexpr std::size_t Limit = TextColumns::TextLineReader::kMaxLineLength;
    struct Expected {
        double x, y, z;
        std::uint64_t endsAt, overlong, nonFinite;
    };
    std::string content = "header line\n1 2 3\n"; // both skipped
    std::vector<Expected> want;
    std::uint64_t overlong = 0, nonFinite = 0;
    for (int i = 0; i < 120'000; ++i) {
        if (i % 1000 == 999) {
            content += "1 nan 2\n";
            ++nonFinite;
        } else if (i % 997 == 5) {
            content += "1 2\r\n"; // too few values
        } else if (i % 1500 == 77) {
            content += "# comment\n";
        } else if (i == 40'000 || i == 40'001) {
            content += std::string(Limit + 5, '1') + "\n";
            ++overlong;
        }
        content += std::to_string(i) + " " + std::to_string(i / 2) + ".5 -" + std::to_string(i) + ".125" +
                   (i % 3 == 0 ? "\r\n" : "\n");
        want.push_back({double(i), i / 2 + 0.5, -(i + 0.125), content.size(), overlong, nonFinite});
    }
    content += "7 8 9"; // the last line, without a line feed
    want.push_back({7, 8, 9, content.size(), overlong, nonFinite});
    AsciiDataSource source(dir.write("many.txt", content).wstring(), layout({0, 1, 2}, L" ", 2));
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE("pass " + std::to_string(pass));
        ASSERT_TRUE(source.open());
        std::size_t k = 0;
        bool same = true;
        while (source.advancePoint() && same) {
            ASSERT_LT(k, want.size());
            V3 p;
            source.getPosition(p);
            const Expected& e = want[k];
            same = p.x == e.x && p.y == e.y && p.z == e.z &&
                   source.getStatusProgress() == double(e.endsAt) / double(content.size()) &&
                   source.getSkippedInput().overlongLines == e.overlong &&
                   source.getSkippedInput().nonFinitePoints == e.nonFinite;
            EXPECT_TRUE(same) << "point " << k << " at (" << p.x << ", " << p.y << ", " << p.z << ")";
            ++k;
            if (pass == 1 && k == 50'000)
                break; // the second pass stops in the middle: close ends the reading
        }
        if (pass == 0) {
            EXPECT_EQ(k, want.size());
            EXPECT_EQ(source.errorCode, Foundation::IXVUserDataSource::ErrorNone);
            EXPECT_EQ(source.getStatusProgress(), 1.0);
            EXPECT_EQ(source.getPointCt(), std::max<std::uint64_t>(want.size(), source.getPointCt()));
        }
        EXPECT_TRUE(source.close());
    }
}

} // namespace
