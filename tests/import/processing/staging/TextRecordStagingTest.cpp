// Staging a text file takes each point's fields straight from the text source: the staged
// records are byte for byte those its getters give, for every column layout (colour or
// intensity grey, normals or none, classification), scaled, with left-out lines in between.

#include <gtest/gtest.h>

#include <cstring>

#include "import/processing/DataSourceProcessor.h"
#include "import/sources/text/AsciiDataSource.h"
#include "tests/support/processing/ProcessingTestSupport.h"

namespace {

using namespace proctest;
using namespace Velmora::Oravex;
using namespace Velmora::Oravex::ImportExport;
using ErrorCode = PointCloudProcessor::ErrorCode;

TEST(TextRecordStaging, StagedRecordsAreThoseOfTheSourceGetters)
{
    // Eleven fields per line. After the header, seven lines follow and four records remain, those
    // starting with 1.5, -4, 7 and 0: the line of words, the repeat and the nan line drop out. The
    // kept lines vary the input with an exponent, a CRLF ending, values outside a byte, a field
    // like 0x10 and a last line without a newline.
    const std::string text =
        "header\n"
        "1.5 2 3 40 300 20 10 0 0 1 7\n"
        "x y z\n"
        "1.5 2 3 40 300 20 10 0 0 1 7\n" // a near-duplicate: not staged
        "-4 5e1 6 -3 1 2 3 0.6 -0.8 0 2\r\n"
        "1 nan 2 1 1 1 1 1 1 1 1\n"
        "7 8 9 255.9 1e12 -5 0x10 -1 0 0 300\n"
        "0 0 0 1 2 3 4 5 6 7 8";
    // The place in the list picks the target (position, intensity, colour, normal, classification)
    // and the number picks the field. Fields run from 0 to 10, so 11 names none and leaves that
    // target out, as does a list that ends early.
    const struct {
        const char* what;
        std::vector<std::int32_t> columns;
        double scale;
    } layouts[] = {
        {"everything", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 1.0},
        {"intensity grey, no normals", {0, 1, 2, 3}, 2.5},
        {"no intensity, no colour", {0, 1, 2, 11, 11, 11, 11, 11, 11, 11, 10}, 0.001},
        {"normals without colour", {0, 1, 2, 11, 11, 11, 11, 7, 8, 9}, 1.0},
    };
    for (const auto& l : layouts) {
        SCOPED_TRACE(l.what);
        TempFolder dir;
        writeText(dir / "scan.txt", text);
        TextScanProperties properties;
        properties.skipLines = 1;
        properties.separators = L" ";
        properties.columns = l.columns;
        properties.scale = l.scale;

        // What the getters give, point by point.
        std::vector<BasicOctreeImportPoint> want;
        AsciiDataSource reference((dir / "scan.txt").wstring(), properties);
        ASSERT_TRUE(reference.open());
        while (reference.advancePoint()) {
            // Fields that a getter leaves alone need a fixed value, because the records are
            // compared as raw bytes below.
            BasicOctreeImportPoint p{};
            reference.getPosition(p.position);
            reference.getColor(p.color);
            reference.getIntensity(p.intensity);
            reference.getNormal(p.normalIndex);
            reference.getSegmentId(p.segmentId);
            reference.getClassification(p.classification);
            // Compared with the last point kept, not the last one read; the first point has
            // nothing to compare with and is kept.
            if (!want.empty() && !isDistinctPoint(p.position, want.back().position))
                continue;
            want.push_back(p);
        }
        reference.close();
        // Fixes the reference count first, so that two equally empty lists cannot pass.
        ASSERT_EQ(want.size(), 4u);

        // A second source over the same file, since the reference has already been read to its
        // end.
        AsciiDataSource source((dir / "scan.txt").wstring(), properties);
        DataSourceProcessor<BasicOctreeImportPoint> processor(source, L"scan", true);
        const auto status = makeStatus(dir);
        std::filesystem::create_directories(status->tempFolder);
        processor.setImportData(status);
        ScanImportData scan;
        scan.scanName = L"scan";
        processor.setInput(scan);
        std::wstring message;
        ASSERT_EQ(processor.preParse(message), ErrorCode::ErrorNone);
        ASSERT_EQ(processor.parsePoints(message), ErrorCode::ErrorNone);
        ASSERT_EQ(status->tempPointFiles.size(), 1u);
        // The staged file is read before postParse, the last step, is called.
        const auto records = readStagedFile<BasicOctreeImportPoint>(status->tempPointFiles[0]);
        ASSERT_EQ(records.size(), want.size());
        for (std::size_t k = 0; k < want.size(); ++k)
            EXPECT_EQ(std::memcmp(&records[k], &want[k], sizeof(BasicOctreeImportPoint)), 0) << "record " << k;
        // Only the nan line counts here; the line of words and the repeat do not add to it.
        EXPECT_EQ(status->skippedNonFinitePoints, 1u);
        EXPECT_EQ(processor.postParse(message), ErrorCode::ErrorNone);
    }
}

} // namespace
