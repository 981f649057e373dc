/*
 * Drives the import and index stages over small generated scans and checks the statuses, counts,
 * progress and files they leave behind. An importer records its results in a status registry and a
 * progress manager, and the index task is built from those two and the importer's scan map. A test
 * that indexes real points therefore has to let the import finish first. Other tests call the
 * indexer factory and the wait for output directly, with records they fill in by hand.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "conversion/ConverterTestSupport.h"
#include "import/selection/ImportCodecUtils.h"
#include "import/selection/ImportFileManager.h"
#include "conversion/PointCloudImporter.h"
#include "conversion/PointCloudIndexTask.h"
#include "scanrecords/points/ImportPoints.h"
#include "plugin/PluginTestSupport.h"
#include "scanrecords/status/ConvertProgressManager.h"
#include "scanrecords/status/ImportStatusManager.h"
#include "scanrecords/filters/CoordinateReferenceSystemFilter.h"
#include "scanrecords/filters/NullFilter.h"
#include "indexer/PointCloudIndexer.h"
#include "platform/devtools/XVTimer.h"

using namespace Velmora::Oravex;
using namespace Velmora::Oravex::ImportExport;
using Foundation::XVCode;

namespace {

// Importers and tasks are locals of the tests, so they are gone before the registry and the
// progress manager they were built with. Those two in turn are destroyed before the three folders,
// because members go in reverse order of declaration.
class ImportTasks : public ::testing::Test {
protected:
    // The file manager is reached through a global accessor and outlives the fixture. Resetting it
    // on both sides keeps one test's state away from the next, and away from tests of other suites
    // in the same process.
    void SetUp() override { ImportUtils::getImportFileManager().reset(); }
    void TearDown() override { ImportUtils::getImportFileManager().reset(); }

    // Every importer made in one test reports to the same registry and progress manager, so
    // records add up across importers even though each importer has a scan map of its own.
    std::unique_ptr<PointCloudImporter> makeImporter()
    {
        auto importer = std::make_unique<PointCloudImporter>(registry, progress);
        importer->setTempDirectory(temp.wpath());
        importer->setOutputDirectory(out.wpath());
        return importer;
    }
    XVCode status(const std::wstring& name) const { return registry.getImportStatus(name); }

    xvtest::TempDir dir{"tasks"};
    xvtest::TempDir temp{"tasks-tmp"};
    xvtest::TempDir out{"tasks-out"};
    ImportStatusManager registry;
    ConvertProgressManager progress;
};

TEST_F(ImportTasks, AddScanMakesOneRecordPerSubScanOrTheNamedOne)
{
    // The names are written out of order so that the expected Alpha, Beta, Gamma shows the scan
    // map sorting by name, not keeping file order.
    xvtest::writeNamedE57(dir / "three.e57", {"Gamma", "Alpha", "Beta"}, 4);
    auto importer = makeImporter();
    importer->addScan(xvtest::fileRecord(dir / "three.e57"));
    std::vector<std::wstring> names;
    for (const auto& [name, scan] : importer->getScanMap()) {
        names.push_back(name);
        EXPECT_EQ(scan.filePath, (dir / "three.e57").wstring());
        EXPECT_FALSE(scan.isStructured);
    }
    EXPECT_EQ(names, (std::vector<std::wstring>{L"Alpha", L"Beta", L"Gamma"}));
    EXPECT_EQ(registry.size(), 3u);
    EXPECT_EQ(progress.size(), 3u);

    ScanImportData named = xvtest::fileRecord(dir / "three.e57");
    named.scanName = L"Beta";
    auto single = makeImporter();
    single->addScan(named);
    // Adding the same name again does not make a second entry. The registry stays at 3 as well,
    // because the first importer already recorded Beta there.
    single->addScan(named);
    EXPECT_EQ(single->getScanMap().size(), 1u);
    EXPECT_EQ(registry.size(), 3u);

    xvtest::writeTextScan(dir / "room.pts", 5);
    auto plain = makeImporter();
    plain->addScan(xvtest::textRecord(dir / "room.pts"));
    ASSERT_EQ(plain->getScanMap().size(), 1u);
    // A text file brings no scan names of its own, so the scan is called after the file without
    // its extension.
    EXPECT_EQ(plain->getScanMap().begin()->first, L"room");
}

TEST_F(ImportTasks, RemovalCountsOnlyScansNotRemovedAndRemovedScansKeepTheirStatus)
{
    auto importer = makeImporter();
    for (const char* name : {"A", "B", "C"}) {
        xvtest::writeTextScan(dir / (std::string(name) + ".pts"), 20);
        importer->addScan(xvtest::textRecord(dir / (std::string(name) + ".pts")));
    }
    // Each index is looked up among the scans still present. Removing 0 takes A and moves B to 0,
    // the second call takes B, and then C sits at 0, which leaves index 1 out of range.
    importer->removeScan(0);  // A
    importer->removeScan(0);  // B
    importer->removeScan(1);  // nothing: only C is left
    importer->removeScan(-1); // nothing
    importer->start();
    // A removed scan is skipped, not failed, so its status stays as it was when the scan was
    // added.
    EXPECT_EQ(status(L"A"), Foundation::StatusNone);
    EXPECT_EQ(status(L"B"), Foundation::StatusNone);
    EXPECT_EQ(status(L"C"), Foundation::StatusSuccess);
    EXPECT_EQ(importer->getProgress(), 100);
    EXPECT_EQ(importer->getRemainingTime(), 0u);
    EXPECT_EQ(importer->getDialogTitle(), L"Importing File: C");
    // Removed scans keep their place in the file count: C is the third of three although it is the
    // only one imported.
    EXPECT_EQ(importer->getProgressString(), L"Importing points, File: 3 of 3");
}

TEST_F(ImportTasks, ScansWithoutReaderOrFileFailAndTheNextScanIsImported)
{
    {
        std::ofstream(dir / "x.abc") << "1 2 3\n";
    }
    xvtest::writeTextScan(dir / "good.pts", 30);
    {
        // The temporary stream creates the file and closes it at the end of the statement, leaving
        // a file that exists with zero bytes. That separates the empty case from the missing one.
        std::ofstream(dir / "empty.pts");
    }
    // This record reads the same file as the good scan, so only its own name and the cleared flag
    // can account for a different status.
    ScanImportData notIndexed = xvtest::textRecord(dir / "good.pts");
    notIndexed.scanName = L"notIndexed";
    notIndexed.createIndexedScan = false;

    auto importer = makeImporter();
    importer->addScan(xvtest::fileRecord(dir / "x.abc"));
    importer->addScan(xvtest::textRecord(dir / "missing.pts"));
    importer->addScan(xvtest::textRecord(dir / "empty.pts"));
    importer->addScan(notIndexed);
    importer->addScan(xvtest::textRecord(dir / "good.pts"));
    importer->start();
    // Each cause has its own status: no reader for the extension, no file at the path, and no
    // points in the file. None of them stops the loop, since the good scan comes last and still
    // succeeds.
    EXPECT_EQ(status(L"x"), Foundation::StatusProcessorInitFailed);
    EXPECT_EQ(status(L"missing"), Foundation::StatusPathError);
    EXPECT_EQ(status(L"empty"), Foundation::StatusEmptyScan);
    EXPECT_EQ(status(L"notIndexed"), Foundation::StatusNone);
    EXPECT_EQ(status(L"good"), Foundation::StatusSuccess);
    EXPECT_EQ(registry.getImportData(L"good")->pointCount, 30u);
    // 40 is also the record size for which the indexer test below expects the basic point type.
    EXPECT_EQ(registry.getImportData(L"good")->pointRecordSize, 40u);
}

// start() does not reset the cancel flag, so an importer cancelled once imports nothing. The scan
// keeps its initial status and no staging file is created.
TEST_F(ImportTasks, ACancelBeforeStartIsNeverCleared)
{
    xvtest::writeTextScan(dir / "a.pts", 10);
    auto importer = makeImporter();
    importer->addScan(xvtest::textRecord(dir / "a.pts"));
    importer->cancel();
    importer->start();
    EXPECT_TRUE(importer->isCancelled());
    EXPECT_EQ(status(L"a"), Foundation::StatusNone);
    EXPECT_TRUE(xvtest::listFiles(temp.path()).empty());
}

TEST_F(ImportTasks, PluginHeaderFillsOnlyAnEmptySourceCoordinateSystem)
{
    xvtest::PluginFolder plugins{{"xvts_current"}};
    ASSERT_TRUE(ImportCodecUtils::loadExternalPlugins(plugins.path().wstring()));
    xvtest::writePluginScan(dir / "geo.xvts", {"g"}, 50, "EPSG:4326");
    auto importer = makeImporter();
    importer->addScan(xvtest::fileRecord(dir / "geo.xvts"));
    ASSERT_EQ(importer->getScanMap().count(L"g"), 1u);
    EXPECT_EQ(importer->getScanMap().at(L"g").sourceCoordinateSystem, L"EPSG:4326");

    // A source system already set on the record wins over the one in the file header, so a
    // caller's choice is not overwritten when the scan is added.
    ScanImportData given = xvtest::fileRecord(dir / "geo.xvts");
    given.sourceCoordinateSystem = L"EPSG:3857";
    auto other = makeImporter();
    other->addScan(given);
    EXPECT_EQ(other->getScanMap().at(L"g").sourceCoordinateSystem, L"EPSG:3857");

    // The plug-in scan imports through its parser, which goes after its source and processor.
    xvtest::writePluginScan(dir / "plain.xvts", {"p"}, 40);
    auto plain = makeImporter();
    plain->addScan(xvtest::fileRecord(dir / "plain.xvts"));
    plain->start();
    EXPECT_EQ(status(L"p"), Foundation::StatusSuccess);
    EXPECT_EQ(registry.getImportData(L"p")->pointCount, 40u);
}

// The indexer instance for a staged record, and what configuration leaves in the record.
TEST_F(ImportTasks, IndexerFollowsTheStagedRecordsAndGetsAFilter)
{
    // Size 40 gives Basic whatever the other fields say, even for a structured record. At 48, a
    // structured record without timestamps gives Structured and the others give Extended, so {48,
    // true, true, 1} is Extended. With size 0 the remaining fields decide: structured gives 2,
    // source type 1 gives 1, and source type 0 gives 0.
    const struct {
        std::uint64_t recordSize;
        bool structured;
        bool timestamps;
        std::int32_t sourceType;
        int expected; // 0 Basic, 1 Extended, 2 Structured
    } cases[] = {
        {40, false, false, 2, 0},  {40, false, false, 1, 0}, {40, true, false, 134, 0}, {48, true, false, 1, 2},
        {48, true, false, 256, 2}, {48, false, true, 6, 1},  {48, false, false, 1, 1},  {48, true, true, 1, 1},
        {0, false, false, 1, 1},   {0, true, false, 0, 2},   {0, false, false, 0, 0},
    };
    ConvertProgressInfo info;
    Foundation::XVTimer timer;
    ConvertProgressUpdater updater(info, timer, nullptr);
    for (const auto& c : cases) {
        auto record = std::make_shared<ImportStatusData>();
        record->pointRecordSize = c.recordSize;
        record->isStructured = c.structured;
        record->scanFormat.set(Foundation::XVScanFormat::Timestamps, c.timestamps);
        record->scanSourceType = c.sourceType;
        ScanImportData scan;
        scan.scanName = L"s";
        scan.density = 2000;
        std::unique_ptr<PointCloudIndexerInterface> indexer(createIndexer(record, scan, updater));
        ASSERT_NE(indexer, nullptr);
        // The indexer comes back behind its interface, so the point type is recovered by trying
        // each instantiation in turn. -1 matches no expected value and makes an unknown type fail.
        const int kind = dynamic_cast<PointCloudIndexer<BasicOctreeImportPoint>*>(indexer.get())        ? 0
                         : dynamic_cast<PointCloudIndexer<ExtendedOctreeImportPoint>*>(indexer.get())   ? 1
                         : dynamic_cast<PointCloudIndexer<StructuredOctreeImportPoint>*>(indexer.get()) ? 2
                                                                                                        : -1;
        EXPECT_EQ(kind, c.expected) << c.recordSize << " " << c.structured << " " << c.sourceType;
        // With no coordinate systems given the record still gets a filter object, so later code
        // need not test for null.
        EXPECT_NE(dynamic_cast<NullFilter*>(record->pointFilter.get()), nullptr);
    }

    auto record = std::make_shared<ImportStatusData>();
    record->pointRecordSize = 40;
    record->isTerrestrial = true;
    ScanImportData scan;
    scan.scanName = L"geo";
    // A negative density is not passed on: the indexer below reports 0.0.
    scan.density = -4;
    scan.sourceCoordinateSystem = L"EPSG:4326";
    scan.targetCoordinateSystem = L"EPSG:32633";
    std::unique_ptr<PointCloudIndexerInterface> indexer(createIndexer(record, scan, updater));
    auto* basic = dynamic_cast<PointCloudIndexer<BasicOctreeImportPoint>*>(indexer.get());
    ASSERT_NE(basic, nullptr);
    EXPECT_EQ(basic->getDensity(), 0.0);
    EXPECT_NE(dynamic_cast<CoordinateReferenceSystemFilter*>(record->pointFilter.get()), nullptr);
    EXPECT_EQ(record->scanSourceType, 1);
    // The flag was set to true above, so false here shows that configuration changes the record
    // itself and not just the indexer.
    EXPECT_FALSE(record->isTerrestrial);
    EXPECT_EQ(record->coordinateSystem, record->pointFilter->getFilterName());
}

TEST_F(ImportTasks, WaitingForOutputEndsOnTheFileOnFailureAndOnCancel)
{
    ConvertProgressInfo info;
    Foundation::XVTimer timer;
    ConvertProgressUpdater updater(info, timer, nullptr);
    ScanImportData scan;
    scan.scanName = L"w";
    registry.addScans({scan});
    // The record is shared with the registry, so a status set through this pointer is what the
    // wait sees.
    auto record = registry.getImportData(L"w");
    record->pointRecordSize = 40;
    record->setOutputFolder(out.wpath());
    std::unique_ptr<PointCloudIndexerInterface> indexer(createIndexer(record, scan, updater));

    {
        // One byte is enough: the wait looks for the scan's file in the output folder and does not
        // check its contents.
        std::ofstream(out / "w.xvs") << "x";
    }
    EXPECT_TRUE(waitForConversionOutput(*indexer, scan, registry));
    // The file has to go before the next cases, or their waits could end on it instead of on the
    // status.
    std::filesystem::remove(out / "w.xvs");

    // Whatever failed the producer ends the wait, not only an import failure.
    for (const XVCode failed : {Foundation::StatusParseFailed, Foundation::StatusFailed, Foundation::StatusEmptyScan,
                                Foundation::StatusPathError, Foundation::StatusImportFailed}) {
        record->status = failed;
        EXPECT_FALSE(waitForConversionOutput(*indexer, scan, registry)) << failed;
        // The wait only reports the failure and leaves the status that caused it in place.
        EXPECT_EQ(record->status.load(), failed);
    }

    // With the status at importing and no output file, neither of the earlier endings applies and
    // only the cancel can end the wait. The 50 ms delay gives the wait time to begin first.
    record->status = Foundation::StatusImporting;
    std::thread canceller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        indexer->cancel();
    });
    // This has to stay an EXPECT. An ASSERT would return with the thread still joinable, and
    // destroying such a thread ends the program.
    EXPECT_FALSE(waitForConversionOutput(*indexer, scan, registry));
    canceller.join();
    // Unlike a failure, a cancel does change the record: importing becomes import cancelled.
    EXPECT_EQ(record->status.load(), Foundation::StatusImportCancelled);
}

TEST_F(ImportTasks, IndexTaskIndexesOnlyItsMapAndReportsSkippedStructuredScans)
{
    ScanImportData a;
    a.scanName = L"a";
    ScanImportData grid;
    grid.scanName = L"grid";
    grid.isStructured = true;
    grid.createIndexedScan = false;
    registry.addScans({a, grid});
    progress.addScans({a, grid}, out.wpath());

    // The map names a scan the registry does not hold, while the registered scan a is not in the
    // map. Nothing is indexed, a stays untouched, and the scan index still reads 1 because it
    // counts from one.
    const std::map<std::wstring, ScanImportData> none = {{L"other", ScanImportData()}};
    PointCloudIndexTask nothing(registry, progress, none);
    nothing.start();
    EXPECT_EQ(nothing.getProgress(), 0);
    EXPECT_EQ(nothing.getCurrentScanIndex(), 1u);
    EXPECT_EQ(registry.getImportStatus(L"a"), Foundation::StatusNone);

    const std::map<std::wstring, ScanImportData> structured = {{L"grid", grid}};
    PointCloudIndexTask skipped(registry, progress, structured);
    skipped.start();
    // A structured scan that asks for no index counts as finished, although its status is never
    // set.
    EXPECT_EQ(skipped.getProgress(), 200);
    EXPECT_EQ(registry.getImportStatus(L"grid"), Foundation::StatusNone);
}

TEST_F(ImportTasks, IndexingAnImportedScanWritesItsFileAndTheFirstScanFigures)
{
    xvtest::writeTextScan(dir / "first.pts", 400);
    auto importer = makeImporter();
    importer->addScan(xvtest::textRecord(dir / "first.pts"));
    importer->start();
    // Indexing reads what the import staged, so going on after a failed import would only hide the
    // first error.
    ASSERT_EQ(status(L"first"), Foundation::StatusSuccess);
    PointCloudIndexTask task(registry, progress, importer->getScanMap());
    task.start();
    EXPECT_EQ(status(L"first"), Foundation::StatusSuccess);
    EXPECT_TRUE(std::filesystem::exists(out / "first.xvs"));
    // The two stages share one scale: importing ends at 100, as the removal test shows, and
    // indexing carries it on to 200.
    EXPECT_EQ(task.getProgress(), 200);
    EXPECT_EQ(task.getProgressString(), L"Indexing points [ File: 1 of 1 ]");
    EXPECT_EQ(task.getDialogTitle(), L"Indexing File: first");
    // These figures describe the source file, not the converted one: its extension and its size in
    // bytes.
    EXPECT_EQ(task.getFirstScanImportStatistics().extension, L".pts");
    EXPECT_EQ(task.getFirstScanImportStatistics().fileSize, std::filesystem::file_size(dir / "first.pts"));
    EXPECT_TRUE(xvtest::listFiles(temp.path()).empty());

    // A failed import keeps its own status through the index stage.
    registry.addImportStatus(L"first", Foundation::StatusParseFailed);
    // The scan file of the first run is still in the output folder, so this also shows that
    // existing output does not turn a failed import into a success.
    PointCloudIndexTask again(registry, progress, importer->getScanMap());
    again.start();
    EXPECT_EQ(status(L"first"), Foundation::StatusParseFailed);
}

} // namespace
