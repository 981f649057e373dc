// A conversion run leaves no staging memory with the host: the full-sized buffers that one
// scan's pass keeps for the next scan's are given back when start() returns.
#include <gtest/gtest.h>

#include "conversion/ConverterTestSupport.h"
#include "conversion/PointCloudConverter.h"
#include "import/processing/DataSourceProcessor.h"
#include "import/processing/ProcessingConstants.h"
#include "import/selection/ImportFileManager.h"
#include "processing/ProcessingTestSupport.h"
#include "scanrecords/status/ImportStatusManager.h"

namespace {

using namespace Velmora::Oravex;
using namespace Velmora::Oravex::ImportExport;
using BasicBase = PointCloudProcessorImplBase<BasicOctreeImportPoint>;

TEST(ConversionStagingMemory, BuffersKeptBetweenScansAreGivenBackWhenTheRunEnds)
{
    // A pass of more than one full buffer leaves both full-sized buffers with the process.
    {
        proctest::TempFolder dir;
        proctest::GeneratedSource source(ProcessingConstants::kStagingBufferRecords + 1, proctest::linePoint);
        DataSourceProcessor<BasicOctreeImportPoint> processor(source, L"S", false);
        const auto status = proctest::attachStagingScan(processor, dir, L"S");
        std::wstring message;
        ASSERT_EQ(processor.parsePoints(message), PointCloudProcessor::ErrorCode::ErrorNone);
    }
    ASSERT_EQ(BasicBase::retainedStagingBufferCount(), 2u);

    ImportUtils::getImportFileManager().reset();
    xvtest::TempFolder temp, out;
    xvtest::writeTextScan(temp.path() / "small.pts", 50);
    ImportStatusManager registry;
    PointCloudConverter converter(registry);
    converter.setTempDirectory(temp.wpath());
    converter.setOutputDirectory(out.wpath());
    converter.addUnconvertedScan(xvtest::textRecord(temp.path() / "small.pts"));
    xvtest::runOnWorker(converter);
    EXPECT_EQ(registry.getImportStatus(L"small"), Foundation::StatusSuccess);
    EXPECT_EQ(BasicBase::retainedStagingBufferCount(), 0u);
    ImportUtils::getImportFileManager().reset();
}

} // namespace
