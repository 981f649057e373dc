/*
 * Exercises the list that keeps one import record per scan name, and the records themselves. The
 * manager hands out shared pointers, so a record taken from it outlives its removal from the list,
 * and a status written through one holder is seen by the others. The folder tests follow one
 * ownership rule: the record whose setTempFolder call made a folder removes it, while copies and
 * hand-set names only carry the path. Checks on disk therefore depend on when the last holder or
 * the owning record is destroyed, which is why many tests use inner scopes or an explicit reset.
 */
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "scanrecords/status/ImportStatusManager.h"
#include "TempFolder.h"

namespace {

using namespace Velmora::Oravex::ImportExport;
using Velmora::Oravex::Foundation::IXVUserDataSource;
using Velmora::Oravex::Foundation::XVCode;
namespace fs = std::filesystem;
namespace F = Velmora::Oravex::Foundation;

// A fresh folder per test, removed afterwards.
class TempDir : public xvtest::TempFolder {
public:
    TempDir() : xvtest::TempFolder("status") {}
    std::size_t entryCount() const
    {
        // Counts direct children only, so a folder with files inside it still counts as one. The
        // iterator constructor throws if the folder itself is gone.
        return static_cast<std::size_t>(std::distance(fs::directory_iterator(path()), fs::directory_iterator()));
    }
};

// Fills in the name alone and keeps order and repeats, so a test can pass the same name twice on
// purpose.
std::vector<ScanImportData> scansNamed(std::initializer_list<const wchar_t*> names)
{
    std::vector<ScanImportData> scans;
    for (const wchar_t* name : names) {
        ScanImportData scan;
        scan.scanName = name;
        scans.push_back(scan);
    }
    return scans;
}

TEST(ImportStatusManager, ErrorCodesMapToStatuses)
{
    // Each row gives the error code, the status expected afterwards and the return value. Code 0
    // and unknown codes both leave the status alone, and only the return value tells them apart.
    const struct {
        int error;
        XVCode stored;
        bool result;
    } rows[] = {
        {0, F::StatusImporting, true}, // nothing stored
        {1, F::StatusImportFailed, false},      {2, F::StatusPathError, false},
        {3, F::StatusParseFailed, false},       {4, F::StatusProcessorInitFailed, false},
        {5, F::StatusEmptyScan, false},         {6, F::StatusImportCancelled, false},
        {7, F::StatusInvalidRangeImage, false}, {8, F::StatusImporting, false}, // unknown: nothing stored
        {-1, F::StatusImporting, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.error);
        ImportStatusManager manager;
        manager.addScans(scansNamed({L"A"}));
        // Starts from a status other than StatusNone, so that "nothing stored" shows up as
        // StatusImporting surviving rather than as a reset.
        manager.addImportStatus(L"A", F::StatusImporting);
        EXPECT_EQ(manager.addImportStatusFromErrorCode(L"A", static_cast<IXVUserDataSource::ErrorCode>(row.error)),
                  row.result);
        EXPECT_EQ(manager.getImportStatus(L"A"), row.stored);
    }
}

TEST(ImportStatusManager, UnknownScanNamesChangeNothing)
{
    ImportStatusManager manager;
    manager.addScans(scansNamed({L"A"}));
    EXPECT_EQ(manager.getImportData(L"a"), nullptr) << "names are case-sensitive";
    // An unknown name reads the same as a scan that has not started: both give StatusNone. Use
    // getImportData to tell them apart, since it returns null for a missing name.
    EXPECT_EQ(manager.getImportStatus(L"B"), F::StatusNone);
    manager.addImportStatus(L"B", F::StatusFailed);
    EXPECT_FALSE(manager.addImportStatusFromErrorCode(L"B", IXVUserDataSource::ErrorParse));
    manager.removeImportStatus(L"B");
    EXPECT_EQ(manager.size(), 1u);
    EXPECT_EQ(manager.getImportStatus(L"A"), F::StatusNone);
}

TEST(ImportStatusManager, DuplicateNameKeepsItsFirstRecord)
{
    ImportStatusManager manager;
    // The repeat is inside a single batch here, so the third entry is dropped and the size is 2.
    manager.addScans(scansNamed({L"A", L"B", L"A"}));
    ASSERT_EQ(manager.size(), 2u);
    const auto first = manager.getImportData(L"A");
    // These values mark the first record. If the second addScans replaced or reset it, they would
    // fall back to defaults.
    first->pointCount = 42;
    first->coordinateSystem = L"EPSG:4326";
    first->status = F::StatusImporting;

    // A is skipped and C is appended, giving A at 0, B at 1 and C at 2.
    manager.addScans(scansNamed({L"A", L"C"}));
    EXPECT_EQ(manager.size(), 3u);
    EXPECT_EQ(manager.getImportData(L"A"), first);
    EXPECT_EQ(first->pointCount, 42u);
    EXPECT_EQ(first->coordinateSystem, L"EPSG:4326");
    EXPECT_EQ(manager.getImportStatus(L"A"), F::StatusImporting);
    EXPECT_EQ(manager.getImportScanName(0), L"A");
    EXPECT_EQ(manager.getImportScanName(2), L"C");
}

TEST(ImportStatusManager, RemovingTheMiddleScanShiftsLaterIndexes)
{
    ImportStatusManager manager;
    manager.addScans(scansNamed({L"A", L"B", L"C"}));
    const auto c = manager.getImportData(L"C");
    manager.removeImportStatus(L"B");
    ASSERT_EQ(manager.size(), 2u);
    EXPECT_EQ(manager.getImportScanName(0), L"A");
    EXPECT_EQ(manager.getImportScanName(1), L"C");
    // The typed argument makes this a lookup by index. C moved from 2 to 1 but is still the same
    // record, not a rebuilt one.
    EXPECT_EQ(manager.getImportData(std::uint64_t{1}), c);
    // An index equal to the size is one past the end, and yields an empty name or a null record
    // instead of failing.
    EXPECT_EQ(manager.getImportScanName(manager.size()), L"");
    EXPECT_EQ(manager.getImportData(manager.size()), nullptr);
    manager.resetImportStatus();
    EXPECT_EQ(manager.size(), 0u);
}

TEST(ImportStatusManager, RemovalWhileAProcessorHoldsTheRecordKeepsItsFolder)
{
    TempDir parent;
    ImportStatusManager manager;
    manager.addScans(scansNamed({L"A"}));
    // A second owner beside the manager's list, standing for an import still running when the scan
    // is removed.
    std::shared_ptr<ImportStatusData> heldByProcessor = manager.getImportData(L"A");
    ASSERT_TRUE(heldByProcessor->setTempFolder(parent.wpath()));
    const fs::path folder = heldByProcessor->getTempFolder();
    ASSERT_TRUE(fs::is_directory(folder));
    EXPECT_EQ(folder.parent_path(), parent.path());
    // Leaves the folder non-empty, so its later removal has to delete contents too.
    std::ofstream(folder / "staged.temp05") << "x";

    manager.removeImportStatus(L"A");
    EXPECT_EQ(manager.getImportData(L"A"), nullptr);
    EXPECT_TRUE(fs::exists(folder / "staged.temp05")) << "the processor still works in it";

    // Taken before the reset because the record is destroyed there. Holding the state separately
    // keeps it readable, to show that the dying record cleaned up its panoramas.
    auto rangeImageState = heldByProcessor->rangeImageStatus;
    heldByProcessor.reset();
    EXPECT_FALSE(fs::exists(folder)) << "the last holder removes the folder";
    EXPECT_TRUE(rangeImageState->panoManager.isCleanedUp());
}

TEST(ImportStatusData, SecondTempFolderReplacesTheFirst)
{
    TempDir parent;
    {
        ImportStatusData record;
        ASSERT_TRUE(record.setTempFolder(parent.wpath()));
        // The name has to be saved now, as the next setTempFolder call overwrites it.
        const fs::path first = record.getTempFolder();
        ASSERT_TRUE(record.setTempFolder(parent.wpath()));
        const fs::path second = record.getTempFolder();
        EXPECT_NE(first, second);
        EXPECT_FALSE(fs::exists(first));
        EXPECT_TRUE(fs::is_directory(second));
        EXPECT_EQ(parent.entryCount(), 1u);

        record.removeTempFiles();
        EXPECT_FALSE(fs::exists(second));
        // A non-empty name is thus no proof that the folder exists.
        EXPECT_EQ(record.getTempFolder(), second.wstring()) << "the name is kept";
    }
    // Counted after the record is destroyed but while the parent still exists, so the parent's own
    // cleanup cannot hide a leftover.
    EXPECT_EQ(parent.entryCount(), 0u);
}

TEST(ImportStatusData, FailedTempFolderKeepsThePreviousName)
{
    ImportStatusData record;
    // Set directly, so the failing call has a name it could wrongly clear.
    record.tempFolder = L"/previous";
    EXPECT_FALSE(record.setTempFolder(L"/nonexistent-parent-for-xv-tests/deeper"));
    EXPECT_EQ(record.getTempFolder(), L"/previous");
}

TEST(ImportStatusData, CopiesNeverRemoveTheOriginalsFolder)
{
    TempDir parent;
    // Held by pointer so the test can choose when the owner dies, after both copies are gone.
    auto original = std::make_unique<ImportStatusData>();
    ASSERT_TRUE(original->setTempFolder(parent.wpath()));
    const fs::path folder = original->getTempFolder();
    original->pointCount = 9;
    original->pointFilter = nullptr;

    {
        ImportStatusData copy(*original);
        EXPECT_EQ(copy.getTempFolder(), folder.wstring());
        EXPECT_EQ(copy.pointCount, 9u);
        EXPECT_EQ(copy.rangeImageStatus, original->rangeImageStatus) << "shared, not duplicated";
        EXPECT_FALSE(copy.ownsTempFolder());
        // Does nothing on a record that does not own its folder, although the path is set.
        copy.removeTempFiles();
    }
    EXPECT_TRUE(fs::is_directory(folder)) << "neither removeTempFiles nor the destructor of a copy";

    {
        // Assignment must drop ownership just as the copy constructor does; the closing brace runs
        // the destructor that would reveal a mistake.
        ImportStatusData assigned;
        assigned = *original;
        EXPECT_EQ(assigned.getTempFolder(), folder.wstring());
    }
    EXPECT_TRUE(fs::is_directory(folder));

    // Shows that ownership stayed with the original throughout and was not lost by copying from
    // it.
    original.reset();
    EXPECT_FALSE(fs::exists(folder));
}

TEST(ImportStatusData, AssigningOverARecordRemovesTheFolderItMade)
{
    TempDir parent;
    ImportStatusData target;
    ASSERT_TRUE(target.setTempFolder(parent.wpath()));
    const fs::path own = target.getTempFolder();
    const ImportStatusData source;
    // The target must delete its own folder before taking the source's empty name, or nothing
    // would remember the path and the folder would leak.
    target = source;
    EXPECT_FALSE(fs::exists(own));
    EXPECT_TRUE(target.getTempFolder().empty());
}

TEST(ImportStatusData, FolderNamedByHandIsNeverRemoved)
{
    TempDir parent;
    const fs::path folder = parent.path() / "by-hand";
    fs::create_directory(folder);
    {
        ImportStatusData record;
        // Writing the field skips setTempFolder, so the record never becomes the owner.
        record.tempFolder = folder.wstring();
        record.removeTempFiles();
    }
    EXPECT_TRUE(fs::is_directory(folder));
}

TEST(ImportStatusData, DefaultsMatchAFreshScan)
{
    const ImportStatusData record;
    EXPECT_EQ(record.status.load(), F::StatusNone);
    EXPECT_EQ(record.upAxis, 2);
    EXPECT_TRUE(record.normalizeIntensity);
    EXPECT_FALSE(record.applyRangeFilter);
    EXPECT_FALSE(record.importFinished.load());
    EXPECT_EQ(record.scale[0], 1.0);
    EXPECT_EQ(record.scale[2], 1.0);
    // Present from construction, unlike the point filter, which starts out null.
    EXPECT_NE(record.rangeImageStatus, nullptr);
    EXPECT_EQ(record.pointFilter, nullptr);
    EXPECT_TRUE(record.tempFolder.empty());
}

TEST(ImportStatusManager, ConcurrentGetOrCreateMakesOneRecord)
{
    ImportStatusManager manager;
    // Sized before the threads start, so each one writes its own slot without a lock and the
    // vector never reallocates.
    std::vector<std::shared_ptr<ImportStatusData>> seen(8);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            // All threads race over the same five names, "scan 0" to "scan 4".
            for (int i = 0; i < 200; ++i)
                seen[t] = manager.getOrCreateImportData(L"scan " + std::to_wstring(i % 5));
            // Overwrites the slot, so every thread ends holding the record for one common name.
            seen[t] = manager.getOrCreateImportData(L"shared");
        });
    for (auto& thread : threads)
        thread.join();
    // Five numbered names plus "shared" make 6; a lost race would add duplicates.
    EXPECT_EQ(manager.size(), 6u);
    for (const auto& record : seen)
        EXPECT_EQ(record, seen[0]);
}

TEST(ImportStatusManager, CopySharesRecordsAndHasItsOwnList)
{
    ImportStatusManager manager;
    manager.addScans(scansNamed({L"A"}));
    ImportStatusManager copy(manager);
    EXPECT_EQ(copy.getImportData(L"A"), manager.getImportData(L"A"));
    // Adding to the copy leaves the first manager's list at one entry.
    copy.addScans(scansNamed({L"B"}));
    EXPECT_EQ(manager.size(), 1u);
    // The status lives in the shared record, so this write shows through both managers.
    copy.addImportStatus(L"A", F::StatusSuccess);
    EXPECT_EQ(manager.getImportStatus(L"A"), F::StatusSuccess);
}

} // namespace
