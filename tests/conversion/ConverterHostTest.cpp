// The converter driven as a host drives it: set-up on this thread, start() on a worker thread,
// progress and texts polled from here, cancel and removal delivered while the worker runs.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <atomic>
#include <cerrno>
#include <string>
#include <thread>
#include <vector>

#include "conversion/ConverterTestSupport.h"
#include "import/selection/ImportCodecUtils.h"
#include "import/selection/ImportFileManager.h"
#include "conversion/PointCloudConverter.h"
#include "platform/spatialref/XVSpatialReference.h"
#include "plugin/PluginTestSupport.h"
#include "scanrecords/status/ImportStatusManager.h"
#include "platform/analytics/XVAnalytics.h"
#include "xvs/XvsTestReader.h"

using namespace Velmora::Oravex;
using namespace Velmora::Oravex::ImportExport;
using Foundation::XVCode;
namespace fs = std::filesystem;

namespace {

// Runs whole conversions through PointCloudConverter and checks the statuses, polled values and
// files they leave. Records are added on the test thread, a worker converts them, and the outcome
// is read from the ImportStatusManager the converter was built with and from the output folder.
// Scan names tie these together: they key the registry and the progress entries and form the
// output file names. The import file manager is reached through a global accessor and remembers
// names between converters, so tests reset it to start a new session. Tests that must act in the
// middle of an import use a scan held by a marker file.
constexpr const char* kBunny = XV_FIXTURES_DIR "/e57/bunnyDouble.e57";

// Each test gets its own fixture object, and with it a fresh converter, registry and set of
// folders. dir holds the inputs, temp the working files and out the results; keeping them apart
// lets expectNoLeftovers demand an empty temp folder while out still holds results.
class ConverterHost : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Names taken in an earlier test would otherwise still count, and a second file called
        // "room" could be given "room_001" where a test expects "room".
        ImportUtils::getImportFileManager().reset();
        converter.setTempDirectory(temp.wpath());
        converter.setOutputDirectory(out.wpath());
    }
    void TearDown() override { ImportUtils::getImportFileManager().reset(); }

    XVCode status(const std::wstring& name) const { return registry.getImportStatus(name); }
    // A second run over the source that reuses the range image in the output folder.
    void reuseRangeImage(const fs::path& source, ImportStatusManager& reuseRegistry) const
    {
        PointCloudConverter reuse(reuseRegistry);
        reuse.setTempDirectory(temp.wpath());
        reuse.setOutputDirectory(out.wpath());
        ScanImportData again = xvtest::fileRecord(source);
        // This switch, together with a range image of the scan's name already in the output
        // folder, makes the run a reuse. Both runs must therefore arrive at the same scan name and
        // share the output folder.
        again.createRangeImage = false;
        reuse.addUnconvertedScan(again);
        xvtest::runOnWorker(reuse);
    }
    // Files the run may leave in the output folder that are not results.
    void expectNoLeftovers() const
    {
        EXPECT_TRUE(xvtest::listFiles(temp.path()).empty()) << "temporary files left";
        // Results are allowed here, so only the names are checked. Searching for ".temp" anywhere
        // in the name also catches numbered endings such as "dome_inter18_0.temp16".
        for (const std::string& name : xvtest::listFiles(out.path())) {
            EXPECT_EQ(name.find("_temp"), std::string::npos) << name;
            EXPECT_EQ(name.find(".temp"), std::string::npos) << name;
        }
    }

    xvtest::TempDir dir{"host"};
    xvtest::TempDir temp{"host-tmp"};
    xvtest::TempDir out{"host-out"};
    // Must stay above converter, whose initializer takes it. Members are destroyed in reverse
    // order, so the converter goes first, then the registry, and the folders last.
    ImportStatusManager registry;
    PointCloudConverter converter{registry};
};

// A scan of the holding test plug-in: the import stage stays inside the scan until the test
// releases it, so cancel and removal reach a scan that is certainly being imported. (Inputs
// that are not regular files, such as named pipes, are refused outright.)
class HeldScan {
public:
    // The marker's name is the scan's full path plus ".hold", so "piped.xvth" is held by
    // "piped.xvth.hold". Construct this object before adding the record: adding a plug-in file
    // already yields its scan names, so the plug-in has to be loaded by then.
    explicit HeldScan(const fs::path& path) : mPath(path), mHold(fs::path(path.string() + ".hold"))
    {
        ImportCodecUtils::loadExternalPlugins(mPlugins.path().wstring());
        xvtest::writePluginScan(path, {path.stem().string()}, 500);
        // The temporary stream is closed at the end of this statement, so the marker is on disk
        // before a worker can start on the scan.
        std::ofstream(mHold) << "hold";
    }
    ~HeldScan() { release(); }
    const fs::path& path() const { return mPath; }
    // Lets the points through; the run goes on from where it was held.
    void feed(int /*lines*/, const std::atomic<bool>& /*runEnded*/) { release(); }

private:
    // Called by feed() and again by the destructor, so the marker may already be gone; fs::remove
    // then just returns false. The error_code overload reports failures without throwing a
    // filesystem error, which matters because an exception leaving a destructor ends the process.
    void release()
    {
        std::error_code ec;
        fs::remove(mHold, ec);
    }
    xvtest::PluginFolder mPlugins{{"xvts_hold"}};
    fs::path mPath;
    fs::path mHold;
};

// A run with nothing to do still ends as a completed one. The total goes to 200, the value of a
// finished list, while a total polled during a run stays at 99 or below. The per-scan progress and
// the index remain 0 and the title stays empty, since no scan was ever current.
TEST_F(ConverterHost, AnEmptyListFinishesAtOnce)
{
    xvtest::runOnWorker(converter);
    EXPECT_EQ(converter.getTotalProgress(), 200);
    EXPECT_EQ(converter.getProgressString(), L"Completed");
    EXPECT_EQ(converter.getProgress(), 0);
    EXPECT_EQ(converter.getCurrentImportingScanIndex(), 0);
    EXPECT_TRUE(converter.getDialogTitle().empty());
}

// A cancel() that comes before the run still counts. The scan keeps StatusNone, not
// StatusCancelled, because its import never began. The progress text names the first scan all the
// same, so that text is no proof that work on it has started.
TEST_F(ConverterHost, ACancelledConverterTouchesNoScan)
{
    xvtest::writeTextScan(dir / "a.pts", 100);
    converter.addUnconvertedScan(xvtest::textRecord(dir / "a.pts"));
    converter.cancel();
    xvtest::runOnWorker(converter);
    EXPECT_EQ(status(L"a"), Foundation::StatusNone);
    EXPECT_EQ(converter.getProgressString(), L"Converting \"a\" (1 of 1)");
    EXPECT_LE(converter.getTotalProgress(), 99);
    EXPECT_FALSE(fs::exists(out / "a.xvs"));
    expectNoLeftovers();
}

// Positions that name no scan, such as 3 and -1 for the paths or 7 for the converted files, give
// an empty result. A scan removed before the run keeps StatusNone.
TEST_F(ConverterHost, RemovalCountsOnlyScansNotRemovedAndFilePathsNameTheirOutput)
{
    for (const char* name : {"r1", "r2", "r3"}) {
        xvtest::writeTextScan(dir / (std::string(name) + ".pts"), 60);
        ScanImportData scan = xvtest::textRecord(dir / (std::string(name) + ".pts"));
        // Only r1 asks for a range image, so the path named for it up front is "r1.xvc" while r2
        // gets "r2.xvs". The run then yields just r1.xvs for r1: the early path follows the
        // request and does not promise that the file will exist.
        scan.createRangeImage = std::string(name) == "r1";
        converter.addUnconvertedScan(scan);
    }
    EXPECT_EQ(converter.getUnconvertedFileCount(), 3u);
    const std::wstring sep = L"/";
    EXPECT_EQ(converter.getImportedFilePath(0), out.wpath() + sep + L"r1.xvc");
    EXPECT_EQ(converter.getImportedFilePath(1), out.wpath() + sep + L"r2.xvs");
    EXPECT_EQ(converter.getImportedFilePath(3), L"");
    EXPECT_EQ(converter.getImportedFilePath(-1), L"");

    converter.removeScan(1);  // r2
    converter.removeScan(1);  // r3: removed scans are not counted
    converter.removeScan(1);  // nothing left at 1
    converter.removeScan(-1); // nothing
    xvtest::runOnWorker(converter);
    EXPECT_EQ(status(L"r1"), Foundation::StatusSuccess);
    EXPECT_EQ(status(L"r2"), Foundation::StatusNone);
    EXPECT_EQ(status(L"r3"), Foundation::StatusNone);
    EXPECT_EQ(converter.getConvertedFilesByScanIndex(0), (std::vector<std::wstring>{(out / "r1.xvs").wstring()}));
    EXPECT_TRUE(converter.getConvertedFilesByScanIndex(1).empty());
    EXPECT_TRUE(converter.getConvertedFilesByScanIndex(7).empty());
}

TEST_F(ConverterHost, EveryInputKindInOneListAsAHostRunsIt)
{
    xvtest::PluginFolder plugins{{"xvts_current"}};
    // Has to come before the .xvts files are added, because their scans are listed at that point.
    ASSERT_TRUE(ImportCodecUtils::loadExternalPlugins(plugins.path().wstring()));
    xvtest::writeTextScan(dir / "room.pts", 3000);
    xvtest::writeGriddedE57(dir / "grid.e57", "dome", 20, 40);
    xvtest::writePluginScan(dir / "site.xvts", {"north", "south"}, 500);
    xvtest::writePluginGrid(dir / "cupola.xvts", "cupola", 20, 40);
    fs::copy_file(kBunny, dir / "bunny.e57");

    converter.addUnconvertedScan(xvtest::textRecord(dir / "room.pts"));
    converter.addUnconvertedScan(xvtest::fileRecord(dir / "bunny.e57"));
    converter.addUnconvertedScan(xvtest::fileRecord(dir / "grid.e57"));
    // A file with several scans is expanded into one record for each when it is added. This one
    // gives site_north and site_south, so the six calls make seven entries. A scan name stored in
    // the file can replace the file's own: grid.e57 is listed as "dome".
    converter.addUnconvertedScan(xvtest::fileRecord(dir / "site.xvts"));
    converter.addUnconvertedScan(xvtest::fileRecord(dir / "cupola.xvts"));
    // The file was never written, yet the record is accepted. The failure appears only in the run,
    // as StatusPathError, and the scan still counts towards the final index and the import events.
    converter.addUnconvertedScan(xvtest::textRecord(dir / "gone.pts"));
    std::vector<std::wstring> names;
    for (const ScanImportData& scan : converter.getScans())
        names.push_back(scan.scanName);
    ASSERT_EQ(names, (std::vector<std::wstring>{L"room", L"bunny", L"dome", L"site_north", L"site_south", L"cupola",
                                                L"gone"}));
    // Index 2 is dome and index 5 is cupola, the two gridded inputs. The split of site.xvts into
    // entries 3 and 4 is what moves cupola from 4 to 5. Both are known to be structured before the
    // run starts.
    EXPECT_TRUE(converter.getScans()[2].isStructured);
    EXPECT_TRUE(converter.getScans()[5].isStructured);

    // The recorder is shared by the whole process, so events of earlier tests would otherwise be
    // added to the count below.
    Foundation::getAnalyticsRecorder().clearEvents();
    std::set<std::wstring> texts;
    bool totalsInRange = true;
    // The callback polls while the worker converts. It only collects texts and one flag, and the
    // checks follow after the run, so a wrong total is reported once and not for each poll.
    xvtest::runOnWorker(converter, [&] {
        const std::wstring text = converter.getProgressString();
        const int total = converter.getTotalProgress();
        texts.insert(text);
        if (text != L"Completed" && !(total >= 0 && total <= 99))
            totalsInRange = false;
        // The results of these four calls are dropped; their values depend on timing, so the test
        // only requires that they can be called during a run.
        converter.getProgress();
        converter.getRemainingTime();
        converter.getTotalRemainingTime();
        converter.getDialogTitle();
    });

    EXPECT_TRUE(totalsInRange);
    EXPECT_EQ(converter.getProgressString(), L"Completed");
    EXPECT_EQ(converter.getTotalProgress(), 200);
    EXPECT_EQ(converter.getProgress(), 100);
    // After a full run the index is one past the last scan: seven scans at 0 to 6 leave it at 7. A
    // cancelled run leaves it on the scan where it stopped.
    EXPECT_EQ(converter.getCurrentImportingScanIndex(), 7);
    for (const std::wstring& text : texts)
        EXPECT_TRUE(text == L"Completed" || text.rfind(L"Converting \"", 0) == 0)
            << Foundation::XVString(text).getString();

    EXPECT_EQ(status(L"room"), Foundation::StatusSuccess);
    EXPECT_EQ(status(L"bunny"), Foundation::StatusSuccess);
    EXPECT_EQ(status(L"dome"), Foundation::StatusSuccess);
    EXPECT_EQ(status(L"site_north"), Foundation::StatusSuccess);
    EXPECT_EQ(status(L"site_south"), Foundation::StatusSuccess);
    EXPECT_EQ(status(L"cupola"), Foundation::StatusSuccess);
    EXPECT_EQ(status(L"gone"), Foundation::StatusPathError);
    EXPECT_EQ(registry.getImportData(L"bunny")->pointCount, 30571u);
    EXPECT_EQ(registry.getImportData(L"site_south")->pointCount, 500u);
    for (const char* file : {"room.xvs", "bunny.xvs", "dome.xvs", "dome.xvc", "site_north.xvs", "site_south.xvs",
                             "cupola.xvs", "cupola.xvc"})
        EXPECT_TRUE(fs::exists(out / file)) << file;
    EXPECT_FALSE(fs::exists(out / "gone.xvs"));

    const ImportStatistics& first = converter.getFirstScanImportStatistics();
    EXPECT_EQ(first.extension, L".pts");
    EXPECT_EQ(first.fileSize, fs::file_size(dir / "room.pts"));

    Foundation::XVScanFormat format;
    converter.getScanFormat(L"room", format);
    EXPECT_TRUE(format.has(Foundation::XVScanFormat::Color));
    // The starting value 9 differs from the 0 that dome reports, so an output left alone can be
    // told from one written as zero.
    Foundation::XVVector3T<double> rotation(9, 9, 9), translation(9, 9, 9);
    converter.getStructuredRegistrationInfo(L"room", rotation, translation);
    EXPECT_EQ(rotation.x, 9.0) << "unstructured scans leave the outputs";
    converter.getStructuredRegistrationInfo(L"dome", rotation, translation);
    EXPECT_EQ(rotation.x, 0.0);

    std::size_t importEvents = 0;
    for (const auto& event : Foundation::getAnalyticsRecorder().getEvents())
        importEvents += event.kind == Foundation::XVAnalyticsEventKind::Import;
    // A failed scan is reported too: six successes and the missing gone.pts make 7.
    EXPECT_EQ(importEvents, 7u);
    expectNoLeftovers();
}

// Removing a scan while it is being imported ends it as StatusCancelled, unlike one removed before
// the run. The list goes on: "after" is converted and the run still ends as "Completed".
TEST_F(ConverterHost, RemovingTheScanBeingImportedCancelsOnlyThatScan)
{
    HeldScan pipe(dir / "piped.xvth");
    xvtest::writeTextScan(dir / "after.pts", 200);
    converter.addUnconvertedScan(xvtest::fileRecord(pipe.path()));
    converter.addUnconvertedScan(xvtest::textRecord(dir / "after.pts"));
    Foundation::getAnalyticsRecorder().clearEvents();

    std::atomic<bool> ended{false};
    std::thread worker([&] {
        converter.start();
        ended = true;
    });
    // The title shows that the worker has reached this scan, and the marker keeps it there.
    // Without this wait removeScan(0) could arrive before the import began and leave StatusNone
    // instead of StatusCancelled.
    ASSERT_TRUE(xvtest::waitUntil([&] { return converter.getDialogTitle() == L"Importing File: piped"; }));
    EXPECT_EQ(converter.getProgressString(), L"Converting \"piped\" (1 of 2)");
    EXPECT_LE(converter.getTotalProgress(), 99);
    EXPECT_EQ(status(L"piped"), Foundation::StatusImporting);
    // Must come before feed(). Once the marker is gone the scan could finish before the removal
    // reaches it.
    converter.removeScan(0);
    pipe.feed(500, ended);
    // The statuses and output files are final only once the worker has ended, so the checks wait
    // for the join.
    worker.join();

    EXPECT_EQ(status(L"piped"), Foundation::StatusCancelled);
    EXPECT_FALSE(fs::exists(out / "piped.xvs"));
    EXPECT_EQ(status(L"after"), Foundation::StatusSuccess);
    EXPECT_TRUE(fs::exists(out / "after.xvs"));
    EXPECT_EQ(converter.getProgressString(), L"Completed");
    std::size_t importEvents = 0;
    for (const auto& event : Foundation::getAnalyticsRecorder().getEvents())
        importEvents += event.kind == Foundation::XVAnalyticsEventKind::Import;
    EXPECT_EQ(importEvents, 1u) << "no event for the removed scan";
    expectNoLeftovers();
}

// Unlike a removal, cancel() ends the whole list. The held scan becomes StatusCancelled, the next
// one is never touched, the index stays at 0 and the total does not reach 200.
TEST_F(ConverterHost, CancelDuringTheRunStopsTheScanAndTheList)
{
    HeldScan pipe(dir / "piped.xvth");
    xvtest::writeTextScan(dir / "never.pts", 50);
    converter.addUnconvertedScan(xvtest::fileRecord(pipe.path()));
    converter.addUnconvertedScan(xvtest::textRecord(dir / "never.pts"));

    std::atomic<bool> ended{false};
    std::thread worker([&] {
        converter.start();
        ended = true;
    });
    ASSERT_TRUE(xvtest::waitUntil([&] { return converter.getDialogTitle() == L"Importing File: piped"; }));
    // While the run is under way the total stays below 100, even with every scan complete.
    for (const wchar_t* name : {L"piped", L"never"})
        const_cast<ConvertProgressInfo*>(converter.getProgressManager().getProgressForScan(name))
            ->setCurrentStage(IMPORT_STAGE_COMPLETE);
    // Exactly 99 is expected, not merely less than 100, so this shows the cap at work and not a
    // total that happens to be low.
    EXPECT_EQ(converter.getTotalProgress(), 99);
    converter.cancel();
    pipe.feed(500, ended);
    worker.join();

    EXPECT_TRUE(converter.isCancelled());
    EXPECT_EQ(status(L"piped"), Foundation::StatusCancelled);
    EXPECT_EQ(status(L"never"), Foundation::StatusNone);
    EXPECT_EQ(converter.getCurrentImportingScanIndex(), 0);
    EXPECT_EQ(converter.getProgressString(), L"Converting \"piped\" (1 of 2)");
    EXPECT_NE(converter.getTotalProgress(), 200);
    EXPECT_FALSE(fs::exists(out / "piped.xvs"));
    // A cancelled converter cannot run again.
    xvtest::runOnWorker(converter);
    EXPECT_EQ(status(L"never"), Foundation::StatusNone);
    expectNoLeftovers();
}

TEST_F(ConverterHost, AnExistingRangeImageIsReusedAndABrokenOneFailsTheScan)
{
    xvtest::writeGriddedE57(dir / "grid.e57", "dome", 20, 40);
    ScanImportData first = xvtest::fileRecord(dir / "grid.e57");
    // The first run leaves dome.xvc but no dome.xvs, so a scan file found after the second run can
    // only come from the reuse.
    first.createIndexedScan = false;
    converter.addUnconvertedScan(first);
    xvtest::runOnWorker(converter);
    ASSERT_EQ(status(L"dome"), Foundation::StatusSuccess);
    ASSERT_TRUE(fs::exists(out / "dome.xvc"));
    EXPECT_FALSE(fs::exists(out / "dome.xvs"));
    const auto imageSize = fs::file_size(out / "dome.xvc");

    ImportStatusManager reuseRegistry;
    reuseRangeImage(dir / "grid.e57", reuseRegistry);
    EXPECT_EQ(reuseRegistry.getImportStatus(L"dome"), Foundation::StatusSuccess);
    EXPECT_TRUE(fs::exists(out / "dome.xvs"));
    EXPECT_EQ(fs::file_size(out / "dome.xvc"), imageSize);
    EXPECT_GT(reuseRegistry.getImportData(L"dome")->gridWidth, 0);

    // The same scan against a damaged range image: 1002 and no index stage.
    xvtest::TempDir brokenOut("host-broken");
    {
        // An existing range image that cannot be read fails the scan. The run does not quietly
        // fall back to the points in grid.e57, although that source is intact.
        std::ofstream(brokenOut / "dome.xvc") << "VELMXVSS but nothing else";
    }
    ImportStatusManager brokenRegistry;
    PointCloudConverter broken(brokenRegistry);
    broken.setTempDirectory(temp.wpath());
    broken.setOutputDirectory(brokenOut.wpath());
    ScanImportData again = xvtest::fileRecord(dir / "grid.e57");
    again.createRangeImage = false;
    broken.addUnconvertedScan(again);
    xvtest::runOnWorker(broken);
    EXPECT_EQ(brokenRegistry.getImportStatus(L"dome"), Foundation::StatusRangeImageReuseFailed);
    EXPECT_FALSE(fs::exists(brokenOut / "dome.xvs"));
    // A failed scan does not stop the list, so the run still ends as completed.
    EXPECT_EQ(broken.getProgressString(), L"Completed");
    expectNoLeftovers();
}

// The points of a scan file, octree offset added, with their colour and intensity bytes.
std::vector<std::array<double, 7>> scanFilePoints(const fs::path& path)
{
    xvs_test::XvsFile file;
    EXPECT_TRUE(xvs_test::readXvsFile(path.string(), file)) << path;
    // The streamed message is evaluated only when the expectation fails, so front() is not called
    // on an empty list.
    EXPECT_TRUE(file.problems.empty()) << file.problems.front();
    std::vector<std::array<double, 7>> points;
    // Elements 0 to 2 hold the position and 3 to 6 the four byte values. A double holds a byte
    // exactly, so callers may compare those with ==.
    for (const xvs_test::LeafOctree& leaf : file.leafOctrees)
        for (const xvs_test::VoxelPoint& p : leaf.points)
            points.push_back({p.position[0] + file.octreeOffset[0], p.position[1] + file.octreeOffset[1],
                              p.position[2] + file.octreeOffset[2], double(p.rgba[0]), double(p.rgba[1]),
                              double(p.rgba[2]), double(p.rgba[3])});
    return points;
}

TEST_F(ConverterHost, ARangeImageIsReusedAfterARunThatIndexedItsScan)
{
    {
        namespace W = Velmora::Oravex::E57::TestSupport;
        W::TestFile file;
        W::TestScan scan = W::makeGriddedSphericalScan("{grid-dome}", 20, 40);
        scan.name = "dome";
        // A scanner standing away from the origin: its position must survive the reuse.
        scan.pose = std::array<double, 7>{1.0, 0.0, 0.0, 0.0, 10.0, -20.0, 3.0};
        file.scans.push_back(std::move(scan));
        W::writeE57File((dir / "grid.e57").string(), W::writeE57(file).bytes);
    }
    converter.addUnconvertedScan(xvtest::fileRecord(dir / "grid.e57"));
    xvtest::runOnWorker(converter);
    ASSERT_EQ(status(L"dome"), Foundation::StatusSuccess);
    ASSERT_TRUE(fs::exists(out / "dome.xvc"));
    // The complete run keeps no index files beside its outputs.
    ASSERT_FALSE(fs::exists(out / "dome_inter18_0.temp16"));
    ASSERT_FALSE(fs::exists(out / "dome_inter29_0.temp27"));
    const auto expected = scanFilePoints(out / "dome.xvs");
    ASSERT_FALSE(expected.empty());
    xvs_test::XvsFile first;
    ASSERT_TRUE(xvs_test::readXvsFile((out / "dome.xvs").string(), first));
    // The points and header of the first file have to be read before this. From here on, a
    // dome.xvs in the folder must have been written by the reuse.
    fs::remove(out / "dome.xvs");

    ImportStatusManager reuseRegistry;
    reuseRangeImage(dir / "grid.e57", reuseRegistry);
    ASSERT_EQ(reuseRegistry.getImportStatus(L"dome"), Foundation::StatusSuccess)
        << Foundation::XVString(reuseRegistry.getImportData(L"dome")->failureReason).getString();
    ASSERT_TRUE(fs::exists(out / "dome.xvs"));
    const auto reused = scanFilePoints(out / "dome.xvs");
    // Equal sizes together with the one-to-one matching below show that no point was lost or
    // doubled.
    ASSERT_EQ(reused.size(), expected.size());
    // Each point again, with its colour and intensity. Positions are stored in steps of
    // 1/8192 m: a coordinate on a rounding edge may land one step away.
    constexpr double step = 1.0 / 8192.0 + 1e-9;
    // Keeps an expected point from serving as partner twice, so two near points with equal bytes
    // need two partners. The lists are searched and not compared index by index, so the order of
    // the points does not matter. Each search takes the first free partner, which is affordable
    // for a 20 by 40 grid but grows with the square of the point count.
    std::vector<bool> matched(expected.size(), false);
    for (const auto& point : reused) {
        bool found = false;
        for (std::size_t i = 0; i < expected.size() && !found; ++i) {
            const auto& other = expected[i];
            // One step is 0.0001220703125 m, and the extra 1e-9 absorbs rounding in the double
            // arithmetic. A coordinate two steps away, about 0.000244 m, no longer matches. The
            // bytes have no such tolerance and must be equal.
            const bool near = std::abs(point[0] - other[0]) <= step && std::abs(point[1] - other[1]) <= step &&
                              std::abs(point[2] - other[2]) <= step;
            if (!matched[i] && near && std::equal(point.begin() + 3, point.end(), other.begin() + 3))
                matched[i] = found = true;
        }
        ASSERT_TRUE(found) << point[0] << " " << point[1] << " " << point[2];
    }
    xvs_test::XvsFile second;
    ASSERT_TRUE(xvs_test::readXvsFile((out / "dome.xvs").string(), second));
    EXPECT_EQ(second.pointCount, first.pointCount);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(second.translation[k], first.translation[k]) << k;
        EXPECT_EQ(second.rotation[k], first.rotation[k]) << k;
    }
    // Compares with the y of the pose written into the E57 file. If both runs lost the position,
    // the comparisons between the two files would still pass.
    EXPECT_EQ(second.translation[1], -20.0);
    EXPECT_EQ(second.hasColor, first.hasColor);
    EXPECT_EQ(second.hasIntensity, first.hasIntensity);
    // The bound now comes from the stored points, which keep ranges in 0.1 mm steps.
    for (int k = 0; k < 3; ++k) {
        // The tolerance of 1 mm is ten of those steps.
        EXPECT_NEAR(second.rootCube.min[k], first.rootCube.min[k], 1e-3);
        EXPECT_NEAR(second.rootCube.max[k], first.rootCube.max[k], 1e-3);
    }
    expectNoLeftovers();
}

TEST_F(ConverterHost, ARangeImageInputIsConvertedAndNeverReplaced)
{
    xvtest::writeGriddedE57(dir / "grid.e57", "dome", 20, 40);
    ScanImportData first = xvtest::fileRecord(dir / "grid.e57");
    first.createIndexedScan = false;
    converter.addUnconvertedScan(first);
    xvtest::runOnWorker(converter);
    ASSERT_EQ(status(L"dome"), Foundation::StatusSuccess);
    const auto readAll = [](const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    // Read before the second runs and compared after both, as whole contents: a rewritten image
    // could have the same size and still differ.
    const std::string image = readAll(out / "dome.xvc");

    // Into another folder under its own name, and into its own folder under a free one (a new
    // session: names of the first run's E57 file no longer count).
    ImportUtils::getImportFileManager().reset();
    xvtest::TempDir elsewhere("host-elsewhere");
    for (const fs::path& target : {elsewhere.path(), out.path()}) {
        ImportStatusManager secondRegistry;
        PointCloudConverter second(secondRegistry);
        second.setTempDirectory(temp.wpath());
        second.setOutputDirectory(target.wstring());
        second.addUnconvertedScan(xvtest::fileRecord(out / "dome.xvc"));
        ASSERT_EQ(second.getScans().size(), 1u);
        const std::wstring name = second.getScans()[0].scanName;
        // In its own folder the input already occupies dome.xvc, so the scan becomes "dome_001"
        // and its outputs land beside the input. Elsewhere "dome" is free and is kept.
        EXPECT_EQ(name, target == out.path() ? L"dome_001" : L"dome");
        EXPECT_TRUE(second.getScans()[0].isStructured);
        xvtest::runOnWorker(second);
        EXPECT_EQ(secondRegistry.getImportStatus(name), Foundation::StatusSuccess);
        EXPECT_TRUE(fs::exists(target / (Foundation::XVString(name).getString() + ".xvs")));
        EXPECT_TRUE(fs::exists(target / (Foundation::XVString(name).getString() + ".xvc")));
    }
    EXPECT_EQ(readAll(out / "dome.xvc"), image);
    // The first run's range-image index files stay beside dome.xvc for a later reuse.
    EXPECT_TRUE(xvtest::listFiles(temp.path()).empty());
}

// The first scan with a name keeps it, so the result depends on the order of adding. A later E57
// scan gets its file's name in front, "other_Scan 1". For a text scan the name already is the
// file's, so it gets a number, "room_001".
TEST_F(ConverterHost, EqualScanNamesInTwoFilesGiveTwoScanFiles)
{
    fs::create_directories(dir / "a");
    fs::create_directories(dir / "b");
    xvtest::writeNamedE57(dir / "a" / "site.e57", {"Scan 1"}, 300);
    xvtest::writeNamedE57(dir / "b" / "other.e57", {"Scan 1"}, 200);
    xvtest::writeTextScan(dir / "a" / "room.pts", 100);
    xvtest::writeTextScan(dir / "b" / "room.pts", 150);
    converter.addUnconvertedScan(xvtest::fileRecord(dir / "a" / "site.e57"));
    converter.addUnconvertedScan(xvtest::fileRecord(dir / "b" / "other.e57"));
    converter.addUnconvertedScan(xvtest::textRecord(dir / "a" / "room.pts"));
    converter.addUnconvertedScan(xvtest::textRecord(dir / "b" / "room.pts"));
    std::vector<std::wstring> names;
    for (const ScanImportData& scan : converter.getScans())
        names.push_back(scan.scanName);
    ASSERT_EQ(names, (std::vector<std::wstring>{L"Scan 1", L"other_Scan 1", L"room", L"room_001"}));
    xvtest::runOnWorker(converter);
    // The four sources have different point counts, so a name that led to the wrong file would
    // show here.
    EXPECT_EQ(registry.getImportData(L"Scan 1")->pointCount, 300u);
    EXPECT_EQ(registry.getImportData(L"other_Scan 1")->pointCount, 200u);
    EXPECT_EQ(registry.getImportData(L"room")->pointCount, 100u);
    EXPECT_EQ(registry.getImportData(L"room_001")->pointCount, 150u);
    for (const char* file : {"Scan 1.xvs", "other_Scan 1.xvs", "room.xvs", "room_001.xvs"})
        EXPECT_TRUE(fs::exists(out / file)) << file;
}

} // namespace

namespace {

// A pair of coordinate systems and the outcome it must give. reasonPart also decides whether an
// output file is expected: with nullptr room.xvs must exist, otherwise it must not.
struct CoordinateSystemCase {
    const char* what;
    const wchar_t* source;
    const wchar_t* target;
    XVCode expected;
    const wchar_t* reasonPart; // in the failure reason; nullptr for a converted scan
};

// A coordinate system that cannot be used fails the scan with its spatial-reference code and a
// reason, instead of converting it unprojected under a text no reader can use.
TEST_F(ConverterHost, UnusableCoordinateSystemsFailTheScanWithTheirCodeAndReason)
{
    // A source may stand alone, but a target without a source is refused because nothing says what
    // to project from.
    const CoordinateSystemCase cases[] = {
        {"none", L"", L"", Foundation::StatusSuccess, nullptr},
        {"source alone", L"EPSG:32633", L"", Foundation::StatusSuccess, nullptr},
        {"source and target", L"EPSG:32633", L"EPSG:32632", Foundation::StatusSuccess, nullptr},
        {"a file as source", L"/etc/passwd", L"", Foundation::SpatialRefFileReferenceRefused, L"/etc/passwd"},
        {"unknown source", L"EPSG:999999", L"", Foundation::SpatialRefUnknownSystem, L"source coordinate system"},
        {"unknown target", L"EPSG:32633", L"EPSG:999999", Foundation::SpatialRefUnknownSystem,
         L"target coordinate system"},
        {"target without source", L"", L"EPSG:32633", Foundation::SpatialRefEmptyName, L"without a source"},
    };
    xvtest::writeTextScan(dir / "room.pts", 200);
    for (const CoordinateSystemCase& c : cases) {
        SCOPED_TRACE(c.what);
        ImportUtils::getImportFileManager().reset();
        // A folder and registry for each case: a room.xvs left by an earlier success would break
        // the check that a failed scan leaves no file.
        xvtest::TempDir caseOut("host-crs");
        ImportStatusManager caseRegistry;
        PointCloudConverter run(caseRegistry);
        run.setTempDirectory(temp.wpath());
        run.setOutputDirectory(caseOut.wpath());
        ScanImportData scan = xvtest::textRecord(dir / "room.pts");
        scan.sourceCoordinateSystem = c.source;
        scan.targetCoordinateSystem = c.target;
        run.addUnconvertedScan(scan);
        xvtest::runOnWorker(run);
        EXPECT_EQ(caseRegistry.getImportStatus(L"room"), c.expected);
        EXPECT_EQ(fs::exists(caseOut / "room.xvs"), c.reasonPart == nullptr);
        if (c.reasonPart != nullptr) {
            const std::wstring reason = caseRegistry.getImportData(L"room")->failureReason;
            // Both unknown systems give the same code, so only this text tells whether the source
            // or the target was at fault.
            EXPECT_NE(reason.find(c.reasonPart), std::wstring::npos) << Foundation::XVString(reason).getString();
        }
    }
    EXPECT_TRUE(xvtest::listFiles(temp.path()).empty()) << "temporary files left";
}

} // namespace
