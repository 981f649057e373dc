// The full-sized staging buffers of one pass are kept for the next scan's pass of the process:
// what a later pass stages is its own points only (nothing of the earlier pass's records shows
// through), at most two buffers of one record type are kept, and they can be given back.

#include <gtest/gtest.h>

#include "import/processing/DataSourceProcessor.h"
#include "import/processing/ProcessingConstants.h"
#include "tests/support/processing/ProcessingTestSupport.h"

namespace {

using namespace proctest;
using namespace Velmora::Oravex::ImportExport;
using ErrorCode = PointCloudProcessor::ErrorCode;

constexpr std::uint64_t Full = ProcessingConstants::kStagingBufferRecords;
using BasicBase = PointCloudProcessorImplBase<BasicOctreeImportPoint>;
using ExtendedBase = PointCloudProcessorImplBase<ExtendedOctreeImportPoint>;

BasicOctreeImportPoint farPoint(std::uint64_t i)
{
    BasicOctreeImportPoint p = linePoint(i);
    p.position.y = 100.0;
    p.color = {200, 201, 202, 255};
    return p;
}

// Stages the points of a source through a fresh processor; the staged records of every file.
template <typename PointT>
std::vector<std::vector<PointT>> stagePass(GeneratedSource& source)
{
    TempFolder dir;
    DataSourceProcessor<PointT> processor(source, L"S", false);
    const auto status = attachStagingScan(processor, dir, L"S");
    std::wstring message;
    EXPECT_EQ(processor.parsePoints(message), ErrorCode::ErrorNone);
    std::vector<std::vector<PointT>> files;
    for (const std::wstring& file : status->tempPointFiles)
        files.push_back(readStagedFile<PointT>(file));
    return files;
}

TEST(RetainedStagingBuffers, ALaterPassStagesOnlyItsOwnPointsInTheKeptBuffers)
{
    BasicBase::releaseRetainedStagingBuffers();
    GeneratedSource first(Full + 7, farPoint);
    ASSERT_EQ(stagePass<BasicOctreeImportPoint>(first).size(), 2u);
    EXPECT_EQ(BasicBase::retainedStagingBufferCount(), 2u) << "both full-sized buffers are kept";

    // Fewer points than the kept buffers hold, and a second file after a full one.
    for (const std::uint64_t points : {std::uint64_t{5}, Full + 3}) {
        SCOPED_TRACE(points);
        GeneratedSource later(points, linePoint);
        const auto files = stagePass<BasicOctreeImportPoint>(later);
        ASSERT_EQ(files.size(), points > Full ? 2u : 1u);
        std::uint64_t index = 0;
        for (const auto& records : files)
            for (const BasicOctreeImportPoint& r : records) {
                const BasicOctreeImportPoint expected = linePoint(index++);
                ASSERT_EQ(r.position.x, expected.position.x) << index;
                ASSERT_EQ(r.position.y, 0.0) << index;
                ASSERT_EQ(r.color.x, expected.color.x) << index;
            }
        EXPECT_EQ(index, points);
        EXPECT_EQ(BasicBase::retainedStagingBufferCount(), 2u);
    }
    BasicBase::releaseRetainedStagingBuffers();
    EXPECT_EQ(BasicBase::retainedStagingBufferCount(), 0u);
}

TEST(RetainedStagingBuffers, OnlyFullSizedBuffersOfOneRecordTypeAreKept)
{
    BasicBase::releaseRetainedStagingBuffers();
    GeneratedSource small(100, linePoint);
    stagePass<BasicOctreeImportPoint>(small);
    EXPECT_EQ(BasicBase::retainedStagingBufferCount(), 0u) << "a small scan's buffer is freed";

    GeneratedSource basic(Full + 1, linePoint);
    stagePass<BasicOctreeImportPoint>(basic);
    ASSERT_EQ(BasicBase::retainedStagingBufferCount(), 2u);
    // Another record type's pass replaces them: never more than two buffers are kept.
    GeneratedSource extended(Full + 1, linePoint);
    const auto files = stagePass<ExtendedOctreeImportPoint>(extended);
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[1].size(), 1u);
    EXPECT_EQ(files[1][0].position.x, linePoint(Full).position.x);
    EXPECT_EQ(ExtendedBase::retainedStagingBufferCount(), 2u);
    ExtendedBase::releaseRetainedStagingBuffers();
    EXPECT_EQ(BasicBase::retainedStagingBufferCount(), 0u);
}

} // namespace
