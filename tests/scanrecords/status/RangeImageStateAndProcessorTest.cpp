/*
 * Covers the shared panorama state of an import and the way a processor base class attaches its
 * record. The panorama manager supplies grids on request and drops its references on cleanUp,
 * while callers keep any grid they already hold. A stub processor with fixed answers then shows
 * that setImportData passes a non-null record to the initImportData override, and that copied
 * processors point at the same record.
 */
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "scanrecords/PointCloudProcessor.h"
#include "platform/data/XVRangeImageStatus.h"
#include "platform/engine/panorama/PanoRangeImage.h"

namespace {

using namespace Velmora::Oravex::ImportExport;
using Velmora::Oravex::Data::XVRangeImageStatus;
using ErrorCode = PointCloudProcessor::ErrorCode;

TEST(XVRangeImageStatus, PanosAreCreatedOnceAndReleasedByCleanUp)
{
    XVRangeImageStatus state;
    auto& manager = state.panoManager;
    // Still held during cleanUp, so the old grid's address cannot be reused and the later
    // comparison with a new grid is meaningful.
    const auto pano = manager.getPano();
    ASSERT_NE(pano, nullptr);
    EXPECT_TRUE(pano->isEmpty());
    EXPECT_EQ(manager.getPano(), pano);
    const auto segmented = manager.getSegmentedPano();
    ASSERT_NE(segmented, nullptr);
    EXPECT_NE(segmented, pano);

    manager.setRangeImagePath(L"/out/scan.xvc");
    manager.setRangeImageSetting(3);
    EXPECT_EQ(manager.getRangeImagePath(), L"/out/scan.xvc");
    EXPECT_EQ(manager.getRangeImageSetting(), 3);

    EXPECT_FALSE(manager.isCleanedUp());
    manager.cleanUp();
    EXPECT_TRUE(manager.isCleanedUp());
    EXPECT_EQ(pano.use_count(), 1) << "the manager let go; the holder keeps its grid";
    // Cleaning up is not final: the next request builds a new grid.
    EXPECT_NE(manager.getPano(), pano);
}

// Each getPano call must return a usable empty grid even if cleanUp runs right after it; the
// returned shared pointer keeps that grid alive.
TEST(XVRangeImageStatus, CleanUpFromAnotherThreadIsSafe)
{
    XVRangeImageStatus state;
    std::thread canceller([&] {
        for (int i = 0; i < 2000; ++i)
            state.panoManager.cleanUp();
    });
    for (int i = 0; i < 2000; ++i) {
        const auto pano = state.panoManager.getPano();
        ASSERT_NE(pano, nullptr);
        EXPECT_TRUE(pano->isEmpty());
    }
    // The thread refers to the local state, so it must finish before the state is destroyed.
    canceller.join();
}

// The smallest processor: records the calls the base makes.
class RecordingProcessor : public PointCloudProcessor {
public:
    int initCalls = 0;
    void setCancelled(bool) override {}
    bool isCancelled() override { return false; }
    double getProgress() override { return 0; }
    IPointCloudFilter* getPointCloudFilter() override { return nullptr; }
    // The filter is not moved from, so the caller still owns it after the call.
    void setPointCloudFilter(std::unique_ptr<IPointCloudFilter>&&) override {}
    void setConvertProgressUpdater(ConvertProgressUpdater*) override {}
    ConvertProgressUpdater* getConvertProgressUpdater() override { return nullptr; }
    void initImportData(ImportStatusData& data) override
    {
        ++initCalls;
        // A visible mark that the override received the very record being attached.
        data.pointRecordSize = 40;
    }
    void setInput(const ScanImportData&) override {}
    bool isProjectFile(std::vector<std::wstring>&, bool&, std::vector<Velmora::Oravex::Foundation::XVVector3T<double>>&,
                       std::vector<Velmora::Oravex::Foundation::XVVector3T<double>>&) override
    {
        return false;
    }
    ErrorCode processScan() override { return ErrorCode::ErrorNone; }
    // Without a record this returns false, so "not empty" can also mean that nothing is attached.
    bool isEmptyScan() const override { return getImportData() && getImportData()->pointCount == 0; }
    bool isBadBounds() const override { return false; }
    ErrorCode preParse(std::wstring&) override { return ErrorCode::ErrorNone; }
    ErrorCode parsePoints(std::wstring&) override { return ErrorCode::ErrorNone; }
    ErrorCode processRangeImage(std::wstring&) override { return ErrorCode::ErrorNone; }
    ErrorCode postParse(std::wstring&) override { return ErrorCode::ErrorNone; }
    ErrorCode generateRangeImage(std::wstring&) override { return ErrorCode::ErrorNone; }
};

TEST(PointCloudProcessor, AttachingARecordInitialisesItAndCopiesShareIt)
{
    RecordingProcessor processor;
    EXPECT_EQ(processor.getImportData(), nullptr);

    auto record = std::make_shared<ImportStatusData>();
    processor.setImportData(record);
    EXPECT_EQ(processor.initCalls, 1);
    EXPECT_EQ(record->pointRecordSize, 40u);
    EXPECT_EQ(processor.getImportData(), record);
    // A new record has a point count of 0, hence an empty scan.
    EXPECT_TRUE(processor.isEmptyScan());

    RecordingProcessor copy(processor);
    EXPECT_EQ(copy.getImportData(), record);
    // Written through the copy and read through the first processor: the count goes from 0 to 5,
    // so its scan is no longer empty.
    copy.getImportData()->pointCount = 5;
    EXPECT_FALSE(processor.isEmptyScan());

    // Detaching clears only this processor's pointer; the copy keeps the record.
    processor.setImportData(nullptr);
    EXPECT_EQ(processor.initCalls, 1) << "no record, nothing to initialise";
    EXPECT_EQ(processor.getImportData(), nullptr);
    EXPECT_EQ(copy.getImportData(), record);
}

} // namespace
