// Point staging: the staged files, their records and the status record they leave.

#include <gtest/gtest.h>

#include "import/processing/DataSourceProcessor.h"
#include "import/processing/TempFilePointCloudProcessor.h"
#include "import/sources/text/AsciiDataSource.h"
#include "tests/support/processing/ProcessingTestSupport.h"

namespace {

using namespace proctest;
using namespace Velmora::Oravex::ImportExport;
using ErrorCode = PointCloudProcessor::ErrorCode;

// Exposes staging to drive it point by point.
template <typename PointT>
class StagingProbe : public TempFilePointCloudProcessor<PointT> {
public:
    using PointCloudProcessorImplBase<PointT>::addPointToTempFile;
    using PointCloudProcessorImplBase<PointT>::writeNewTempFile;
    using PointCloudProcessorImplBase<PointT>::getBufferedCount;
};

// Runs a whole pass through processScan, from the text file to the finished status record, where
// most tests here stop at parsePoints or drive staging by hand.
TEST(Staging, TextFileWithHeaderBecomesOneStagedFileMatchingTheInput)
{
    TempFolder dir;
    struct Corner {
        double x, y, z;
        int i;
    };
    std::vector<Corner> corners;
    // This first line holds the point count and not a point. skipLines = 1 below steps over it;
    // otherwise it would reach the parser as data.
    std::string text = "8\n";
    for (int k = 0; k < 8; ++k) {
        // The three low bits of k choose the signs, so the eight points are the corners of a cube
        // of side 2. For k = 5 (binary 101) the corner is (1, -1, 1) with intensity 60.
        const Corner c{k & 1 ? 1.0 : -1.0, k & 2 ? 1.0 : -1.0, k & 4 ? 1.0 : -1.0, 10 * (k + 1)};
        corners.push_back(c);
        text += std::to_string(int(c.x)) + " " + std::to_string(int(c.y)) + " " + std::to_string(int(c.z)) + " " +
                std::to_string(c.i) + " 200 100 50\n";
    }
    writeText(dir / "cube.pts", text);

    TextScanProperties properties;
    properties.skipLines = 1;
    properties.separators = L" ";
    // The indices follow the order in which the text is written: x, y, z, intensity, then red,
    // green and blue.
    properties.columns = {0, 1, 2, 3, 4, 5, 6};
    AsciiDataSource source((dir / "cube.pts").wstring(), properties);
    DataSourceProcessor<BasicOctreeImportPoint> processor(source, L"cube", true);
    const auto status = makeStatus(dir);
    processor.setImportData(status);
    ScanImportData scan;
    scan.scanName = L"cube";
    scan.filePath = (dir / "cube.pts").wstring();
    processor.setInput(scan);
    // The processor is handed a pointer to the rig's updater, so the rig must live until
    // processScan has returned. The stage it ends on is checked below.
    ProgressRig rig;
    processor.setConvertProgressUpdater(&rig.updater);

    ASSERT_EQ(processor.processScan(), ErrorCode::ErrorNone);

    const fs::path staged = dir / "temp" / "cube_inter7_00.temp05";
    ASSERT_EQ(status->tempPointFiles, std::vector<std::wstring>{staged.wstring()});
    EXPECT_EQ(status->tempPointFileCount, 1u);
    // A staged file is an 8-byte record count followed by the records, here 8 + 40 * 8 = 328
    // bytes.
    EXPECT_EQ(fs::file_size(staged), 8u + 40u * 8u);
    std::uint64_t count = 0;
    const auto records = readStagedFile<BasicOctreeImportPoint>(staged, &count);
    ASSERT_EQ(count, 8u);
    ASSERT_EQ(records.size(), 8u);
    for (std::size_t k = 0; k < 8; ++k) {
        // The comparison covers all 40 bytes of a record, so fields that are not set here must
        // have been staged as zero.
        BasicOctreeImportPoint expected{};
        expected.position = {corners[k].x, corners[k].y, corners[k].z};
        // The text has no alpha column; staging is expected to supply 255.
        expected.color = {200, 100, 50, 255};
        // Intensities are stored as read, without scaling to 0..1, which is why the limits below
        // are 10 and 80.
        expected.intensity = static_cast<float>(corners[k].i);
        EXPECT_EQ(std::memcmp(&records[k], &expected, sizeof(expected)), 0) << "record " << k;
    }

    EXPECT_EQ(status->pointCount, 8u);
    EXPECT_EQ(status->bound.getMin(), (Foundation::XVVector3T<double>{-1, -1, -1}));
    EXPECT_EQ(status->bound.getMax(), (Foundation::XVVector3T<double>{1, 1, 1}));
    EXPECT_EQ(status->minIntensity, 10.0f);
    EXPECT_EQ(status->maxIntensity, 80.0f);
    EXPECT_EQ(status->scanFormat.getValue(), Foundation::XVScanFormat::Color | Foundation::XVScanFormat::Intensity);
    EXPECT_EQ(status->scanSourceType, 2);
    EXPECT_EQ(status->pointRecordSize, 40u);
    EXPECT_TRUE(status->importFinished.load());
    EXPECT_EQ(rig.updater.getCurrentStage(), IMPORT_STAGE_POST_PARSE);
    // The corners span 2 along each axis, so the tightest box has volume 2 * 2 * 2 = 8.
    EXPECT_EQ(status->orientedBound.volume(), 8.0);
}

// Pins both sides of the split: exactly 2,000,000 points give one file with no empty one after it,
// and one point more opens a second file.
TEST(Staging, StagingSplitsAtTwoMillionRecords)
{
    struct Case {
        std::uint64_t points;
        std::vector<std::uint64_t> fileCounts;
    };
    for (const Case& c : {Case{2'000'000, {2'000'000}}, Case{2'000'001, {2'000'000, 1}}}) {
        TempFolder dir;
        GeneratedSource source(c.points, linePoint);
        source.announced = c.points;
        DataSourceProcessor<BasicOctreeImportPoint> processor(source, L"S", false);
        const auto status = attachStagingScan(processor, dir, L"S");
        std::wstring message;
        ASSERT_EQ(processor.parsePoints(message), ErrorCode::ErrorNone) << c.points;
        EXPECT_TRUE(message.empty());
        ASSERT_EQ(status->tempPointFiles.size(), c.fileCounts.size()) << c.points;
        EXPECT_EQ(status->pointCount, c.points);
        for (std::size_t f = 0; f < c.fileCounts.size(); ++f) {
            const fs::path path = dir / "temp" / ("S_inter7_0" + std::to_string(f) + ".temp05");
            EXPECT_EQ(status->tempPointFiles[f], path.wstring());
            // The full file has 8 + 40 * 2,000,000 = 80,000,008 bytes, the one-record file 48.
            EXPECT_EQ(fs::file_size(path), 8 + 40 * c.fileCounts[f]);
        }
        if (c.fileCounts.size() == 2) {
            std::uint64_t count = 0;
            const auto last = readStagedFile<BasicOctreeImportPoint>(status->tempPointFiles[1], &count);
            ASSERT_EQ(count, 1u);
            ASSERT_EQ(last.size(), 1u);
            // Points are numbered from 0, so index 2,000,000 is the first one past the full file.
            // Finding it here shows that none was lost or repeated at the split.
            const auto expected = linePoint(2'000'000);
            EXPECT_EQ(std::memcmp(&last[0], &expected, sizeof(expected)), 0);
        }
    }
}

// The steps share one probe and their order matters, because each point is compared with the last
// record that was buffered, not with the last point offered. The point at 1 + 6e-4 is staged
// against (1, 2, 3); measured from the rejected 1 + 4e-4 it would be only 2e-4 away and would be
// dropped. The final step shows that the exception covers a point at the origin itself, not its
// neighbours.
TEST(Staging, PointByPointRules)
{
    using V = Foundation::XVVector3T<double>;
    struct Step {
        V position;
        AddPointResult result;
    };
    // Near-duplicates of the last buffered record are dropped; the origin never is.
    const std::vector<Step> steps = {
        {{1, 2, 3}, AddPointStaged},          {{1, 2, 3}, AddPointRejected},
        {{1 + 4e-4, 2, 3}, AddPointRejected}, // squared distance 1.6e-7
        {{1 + 6e-4, 2, 3}, AddPointStaged},   // 3.6e-7
        {{0, 0, 0}, AddPointStaged},          {{0, 0, 0}, AddPointStaged},
        {{1e-4, 0, 0}, AddPointRejected},
    };
    TempFolder dir;
    StagingProbe<BasicOctreeImportPoint> probe;
    const auto status = makeStatus(dir);
    probe.setImportData(status);
    std::uint64_t staged = 0;
    for (std::size_t k = 0; k < steps.size(); ++k) {
        BasicOctreeImportPoint p{};
        p.position = steps[k].position;
        EXPECT_EQ(probe.addPointToTempFile(p), steps[k].result) << "step " << k;
        // The comparison adds 1 for a staged step and 0 for a rejected one. Four of the seven
        // steps are staged.
        staged += steps[k].result == AddPointStaged;
        EXPECT_EQ(status->pointCount, staged) << "step " << k;
    }
    // Seven points come nowhere near a full buffer, so nothing has been flushed and the buffered
    // count still equals the total.
    EXPECT_EQ(probe.getBufferedCount(), staged);
}

// For a structured scan, a point outside the range limits is reported as rejected and yet takes up
// a record and is counted, so AddPointRejected does not mean that nothing was buffered. The
// unstructured run stages the same point unchanged, although applyRangeFilter is set there too.
TEST(Staging, RangeLimitsOfAStructuredScanStageAZeroRecord)
{
    for (const bool structured : {true, false}) {
        TempFolder dir;
        StagingProbe<StructuredOctreeImportPoint> probe;
        const auto status = makeStatus(dir);
        status->isStructured = structured;
        status->applyRangeFilter = true;
        // The limits start inverted, so any intensity that staging takes into account must move
        // them. A maximum still at -999999 proves that the rejected point was left out.
        status->minIntensity = 999999.0f;
        status->maxIntensity = -999999.0f;
        probe.setImportData(status);
        ScanImportData scan;
        scan.minRange = 1.0;
        probe.setInput(scan);

        StructuredOctreeImportPoint near{};
        // Its distance from the origin is 0.5, inside the minimum range of 1.0 set above.
        near.position = {0.5, 0.0, 0.0};
        near.color = {1, 2, 3, 4};
        near.intensity = 0.7f;
        near.classification = 9;
        near.azEl = {0.25f, -0.5f};
        const AddPointResult result = probe.addPointToTempFile(near);
        EXPECT_EQ(status->pointCount, 1u);
        fs::create_directories(status->tempFolder);
        // One record never fills the buffer, so the write has to be asked for by hand, once its
        // folder exists.
        ASSERT_TRUE(probe.writeNewTempFile());
        const auto records = readStagedFile<StructuredOctreeImportPoint>(status->tempPointFiles[0]);
        ASSERT_EQ(records.size(), 1u);
        if (structured) {
            EXPECT_EQ(result, AddPointRejected);
            EXPECT_TRUE(status->bound.isEmpty());
            EXPECT_EQ(status->maxIntensity, -999999.0f);
            // The record left for the rejected point keeps its colour and angles, while position,
            // intensity and classification are zero.
            StructuredOctreeImportPoint expected{};
            expected.color = near.color;
            expected.azEl = near.azEl;
            EXPECT_EQ(std::memcmp(&records[0], &expected, sizeof(expected)), 0);
        } else {
            EXPECT_EQ(result, AddPointStaged);
            EXPECT_EQ(status->bound.getMin(), near.position);
            EXPECT_EQ(status->maxIntensity, 0.7f);
            EXPECT_EQ(std::memcmp(&records[0], &near, sizeof(near)), 0);
        }
    }
}

// Keeps points with x >= 0 and moves them up by 10 in z.
class HalfSpaceFilter : public IPointCloudFilter {
public:
    // The result goes into out only when the point is kept; for a rejected point out stays
    // untouched, so a caller must not use it after false.
    bool applyFilter(const BasicOctreeImportPoint& in, BasicOctreeImportPoint& out) const override
    {
        if (in.position.x < 0)
            return false;
        out = in;
        out.position.z += 10;
        out.color = {0, 0, 0, 0}; // a filter cannot change the colour
        return true;
    }
    std::wstring getFilterName() const override { return L"half"; }
};

// Both points have x = 1 as given, so a filter run before the axis change would keep them both.
// That only the second is staged proves the order.
TEST(Staging, UpAxisThenStatusFilterApplyBeforeStaging)
{
    TempFolder dir;
    StagingProbe<BasicOctreeImportPoint> probe;
    const auto status = makeStatus(dir);
    status->upAxis = 0; // (x, y, z) -> (-z, y, x)
    status->pointFilter = std::make_shared<HalfSpaceFilter>();
    probe.setImportData(status);
    BasicOctreeImportPoint p{};
    p.position = {1, 2, 3};
    p.color = {7, 8, 9, 255};
    EXPECT_EQ(probe.addPointToTempFile(p), AddPointRejected); // x becomes -3
    // The axis change turns (1, 2, -3) into (3, 2, 1), which the filter keeps and lifts to (3, 2,
    // 11), the bound checked below.
    p.position = {1, 2, -3};
    EXPECT_EQ(probe.addPointToTempFile(p), AddPointStaged);
    EXPECT_EQ(status->pointCount, 1u);
    EXPECT_EQ(status->bound.getMin(), (Foundation::XVVector3T<double>{3, 2, 11}));
    fs::create_directories(status->tempFolder);
    ASSERT_TRUE(probe.writeNewTempFile());
    const auto records = readStagedFile<BasicOctreeImportPoint>(status->tempPointFiles[0]);
    ASSERT_EQ(records.size(), 1u);
    // The filter wrote zeros into the colour; the staged record must still hold the colour of the
    // input point.
    EXPECT_EQ(records[0].color, p.color);
}

TEST(Staging, FailedWritesEndThePassWithInternalError)
{
    // The temporary "folder" is a regular file, so no staged file can be created in it.
    struct Case {
        std::uint64_t points;
    };
    // The two sizes fail at different moments: 5 points are first written when the pass ends,
    // while 2,000,003 fill a buffer and start a write during staging. Both must end with the same
    // code and message.
    for (const Case& c : {Case{5}, Case{2'000'003}}) {
        TempFolder dir;
        GeneratedSource source(c.points, linePoint);
        DataSourceProcessor<BasicOctreeImportPoint> processor(source, L"S", false);
        const auto status = makeStatus(dir);
        // makeStatus only names the folder, so a plain file can take its path.
        writeText(status->tempFolder, "not a folder");
        processor.setImportData(status);
        std::wstring message;
        EXPECT_EQ(processor.parsePoints(message), ErrorCode::ErrorInternal) << c.points;
        EXPECT_EQ(message, L"DataSourceProcessor::parsePoints() --> Internal error");
        EXPECT_TRUE(status->tempPointFiles.empty());
    }
}

// A source error does not discard what came before it: the seven points already delivered are
// written and listed, and parsePoints still returns the source's own error.
TEST(Staging, SourceFailingMidwayKeepsItsPointsAndItsCode)
{
    TempFolder dir;
    GeneratedSource source(100, linePoint);
    source.failAfter = 7;
    source.failCode = Foundation::IXVUserDataSource::ErrorParse;
    DataSourceProcessor<ExtendedOctreeImportPoint> processor(source, L"S", false);
    // This name differs from the L"S" given to the processor, which shows that the staged file is
    // named after the scan, with its spaces kept.
    const auto status = attachStagingScan(processor, dir, L"with spaces in it");
    std::wstring message;
    EXPECT_EQ(processor.parsePoints(message), ErrorCode::ErrorParse);
    ASSERT_EQ(status->tempPointFiles.size(), 1u);
    EXPECT_EQ(fs::path(status->tempPointFiles[0]).filename(), "with spaces in it_inter7_00.temp05");
    // Seven extended records of 48 bytes after the count give 8 + 336 = 344 bytes.
    EXPECT_EQ(fs::file_size(status->tempPointFiles[0]), 8u + 48u * 7u);
    EXPECT_EQ(status->pointRecordSize, 48u);
}

// The clean-up goes by exact extension: .temp03 is removed but .temp08 stays, and .xvc is removed
// but .XVC stays, so case counts. It does not descend into subfolders, and it must spare .temp05,
// the extension of the staged files themselves.
TEST(Staging, EndOfPassRemovesOnlyTheListedSideFiles)
{
    TempFolder dir;
    GeneratedSource source(3, linePoint);
    DataSourceProcessor<BasicOctreeImportPoint> processor(source, L"S", false);
    const auto status = makeStatus(dir);
    fs::create_directories(status->tempFolder);
    const std::vector<std::string> removed = {"a.temp03", "a.xvc", "a.diff", "a.as3", "a.temp014", "a.md"};
    const std::vector<std::string> kept = {"a.temp08", "a.temp10", "a.XVC", "a.temp05", "sub/a.xvc"};
    // The subfolder has to exist before sub/a.xvc can be written into it.
    fs::create_directories(dir / "temp" / "sub");
    for (const auto& name : removed)
        writeText(dir / "temp" / name, "x");
    for (const auto& name : kept)
        writeText(dir / "temp" / name, "x");
    processor.setImportData(status);
    ScanImportData scan;
    scan.scanName = L"S";
    processor.setInput(scan);
    ASSERT_EQ(processor.processScan(), ErrorCode::ErrorNone);
    for (const auto& name : removed)
        EXPECT_FALSE(fs::exists(dir / "temp" / name)) << name;
    for (const auto& name : kept)
        EXPECT_TRUE(fs::exists(dir / "temp" / name)) << name;
    // The file staged by this pass must survive its own clean-up. at(0) throws on an empty list,
    // so a pass that staged nothing fails the test here.
    EXPECT_TRUE(fs::exists(status->tempPointFiles.at(0)));
}

} // namespace
