// The staging buffer grows with the scan instead of holding room for a full temporary file
// from the first point; where it flushes stays the same.

#include <gtest/gtest.h>

#include <filesystem>

#include "import/processing/ProcessingConstants.h"
#include "import/processing/TempFilePointCloudProcessor.h"
#include "tests/support/processing/ProcessingTestSupport.h"

namespace {

using namespace proctest;
using namespace Velmora::Oravex::ImportExport;

// The using-declarations make these base-class members callable from the test, so points can be
// fed in one at a time and the buffer watched between them, with no data source involved.
template <typename PointT>
class GrowthProbe : public TempFilePointCloudProcessor<PointT> {
public:
    using PointCloudProcessorImplBase<PointT>::addPointToTempFile;
    using PointCloudProcessorImplBase<PointT>::getBufferedCount;
    using PointCloudProcessorImplBase<PointT>::getStagingBufferSize;
};

TEST(StagingBuffer, GrowsAsPointsArriveUpToOneTemporaryFile)
{
    constexpr std::size_t Full = ProcessingConstants::kStagingBufferRecords;
    TempFolder dir;
    GrowthProbe<BasicOctreeImportPoint> probe;
    const auto status = makeStatus(dir);
    // The last point of the test makes staging write a file into this folder.
    std::filesystem::create_directories(status->tempFolder);
    probe.setImportData(status);
    EXPECT_EQ(probe.getStagingBufferSize(), 0u);
    const struct {
        std::size_t pointsSoFar;
        // Each row bounds the buffer from both sides: after 4097 points it must hold at least 4097
        // records and at most 8192. The last row caps it at exactly one full file.
        std::size_t atMost;
    } checkpoints[] = {{1, 4096}, {153, 4096}, {4097, 8192}, {100000, 131072}, {Full - 1, Full}};
    std::size_t added = 0;
    for (const auto& c : checkpoints) {
        for (; added < c.pointsSoFar; ++added) {
            BasicOctreeImportPoint p{};
            // Neighbours on this grid lie at least 1 apart, so none is dropped as a near-duplicate
            // and the number added equals the number buffered.
            p.position = {static_cast<double>(added % 1000), static_cast<double>(added / 1000), 0.0};
            ASSERT_EQ(probe.addPointToTempFile(p), AddPointStaged);
        }
        SCOPED_TRACE(c.pointsSoFar);
        EXPECT_GE(probe.getStagingBufferSize(), c.pointsSoFar);
        EXPECT_LE(probe.getStagingBufferSize(), c.atMost);
        EXPECT_TRUE(status->tempPointFiles.empty()) << "no flush before a full buffer";
    }
    // This is point number Full, and the flush has to happen inside this very call, not when the
    // next point arrives.
    BasicOctreeImportPoint last{};
    last.position = {-1.0, -1.0, -1.0};
    ASSERT_EQ(probe.addPointToTempFile(last), AddPointStaged);
    EXPECT_EQ(status->tempPointFiles.size(), 1u) << "the flush point is unchanged";
    EXPECT_EQ(probe.getBufferedCount(), 0u);
    // A flush resets the count but leaves a full-sized buffer for the next file, so growth does
    // not start over.
    EXPECT_EQ(probe.getStagingBufferSize(), Full);
}

} // namespace
