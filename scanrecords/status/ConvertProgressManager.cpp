/*
 * Keeps one progress record per scan and combines them into totals for the whole job. addScans
 * turns file sizes into estimated seconds of work and then into percentage shares, and
 * getTotalProgress weights each record's progress by its share. As scans run, updateProgress
 * projects the measured speed of one scan onto those after it, so list order matters. The list
 * lock is taken first and the record locks inside it; code holding a record's lock must not call
 * back into the manager.
 */
#include "scanrecords/status/ConvertProgressManager.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>

#include "platform/filesystem/XVFileSystem.h"

namespace Velmora::Oravex::ImportExport {

namespace {

using Foundation::XVFileSystem;
using Foundation::XVString;

// Size assumed for a scan whose file size cannot be read.
constexpr std::uint64_t kUnknownFileSize = 10000000;
// An existing range image stands for this many times its size in work.
constexpr std::uint64_t kRangeImageSizeFactor = 3;
constexpr double kFinishedTotalProgress = 200.0;
constexpr double kCompleteTolerance = 0.001;

// Folds a zero or negative size into 0, so the cast to unsigned cannot turn a negative result into
// a huge size.
std::uint64_t sizeOrZero(const XVString& path)
{
    const std::int64_t size = XVFileSystem::fileSize(path);
    return size < 1 ? 0 : static_cast<std::uint64_t>(size);
}

std::uint64_t scanFileSize(const ScanImportData& scan, const std::wstring& outputFolder)
{
    std::uint64_t size = sizeOrZero(XVString(scan.filePath));
    if (!outputFolder.empty()) {
        const XVString rangeImage = XVFileSystem::combine(XVString(outputFolder), XVString(scan.scanName + L".xvc"));
        // An existing range image replaces the scan file's size instead of adding to it: an image
        // of 2,000,000 bytes counts as 6,000,000. If its size reads as 0, the assumed size is
        // used, not that of the scan file.
        if (XVFileSystem::exists(rangeImage))
            size = kRangeImageSizeFactor * sizeOrZero(rangeImage);
    }
    return size == 0 ? kUnknownFileSize : size;
}

enum class WeightRow { RangeImageOnly, IndexedOnly, Neither, BothLas, BothE57, BothText, BothOther };

WeightRow weightRowFor(const ScanImportData& scan)
{
    if (scan.createRangeImage && !scan.createIndexedScan)
        return WeightRow::RangeImageOnly;
    if (!scan.createRangeImage && scan.createIndexedScan)
        return WeightRow::IndexedOnly;
    if (!scan.createRangeImage && !scan.createIndexedScan)
        return WeightRow::Neither;
    // The extension matters just for scans that create both outputs; the other flag combinations
    // have returned by now.
    const std::wstring extension = XVFileSystem::lowercaseExtension(XVString(scan.filePath)).getWString();
    if (extension == L".las" || extension == L".laz")
        return WeightRow::BothLas;
    if (extension == L".e57")
        return WeightRow::BothE57;
    if (extension == L".pts" || extension == L".xyz" || extension == L".txt")
        return WeightRow::BothText;
    return WeightRow::BothOther;
}

// Seconds of work per byte of input, per weight row.
double secondsPerByte(WeightRow row)
{
    switch (row) {
        case WeightRow::RangeImageOnly:
            return 0.0000001;
        case WeightRow::BothLas:
            return 0.000001;
        case WeightRow::BothE57:
            return 0.000002;
        // Covers IndexedOnly, Neither, BothText and BothOther. A file of 10,000,000 bytes counts
        // as 30 seconds here, but as 1 second for RangeImageOnly.
        default:
            return 0.000003;
    }
}

bool isComplete(const ConvertProgressInfo& info)
{
    return info.currentStage() >= IMPORT_STAGE_COMPLETE || info.progress() >= 100.0 - kCompleteTolerance;
}

} // namespace

ConvertProgressManager::ConvertProgressManager() = default;

ConvertProgressManager::~ConvertProgressManager() = default;

// Each row adds up to 100, and edits must keep that: the cumulative starts are sums of these
// weights, so a smaller sum would leave the last stage short of 100 percent. Stage 20 has no
// column because initializePercent fills it with 0.
void ConvertProgressManager::applyStageWeights(ConvertProgressInfo& info, const ScanImportData& scan)
{
    //                       stage: 0  1   2   3  4  5  6  7  8  9  10 11  12 13  14  15  16  17  18  19  21
    switch (weightRowFor(scan)) {
        case WeightRow::RangeImageOnly:
            info.initializePercent(5, 25, 40, 4, 4, 4, 4, 4, 4, 4, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1);
            break;
        case WeightRow::IndexedOnly:
            info.initializePercent(1, 44, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5, 5, 5, 5, 10, 9, 5, 5, 5, 1);
            break;
        case WeightRow::Neither:
            info.initializePercent(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 19, 20, 15, 15, 15, 15, 1);
            break;
        case WeightRow::BothLas:
            info.initializePercent(0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 32, 2, 36, 10, 5, 0, 0, 0, 0, 5);
            break;
        case WeightRow::BothE57:
            info.initializePercent(1, 26, 0, 0, 0, 0, 0, 0, 0, 0, 0, 17, 0, 43, 5, 5, 0, 0, 0, 0, 3);
            break;
        case WeightRow::BothText:
            info.initializePercent(0, 35, 0, 0, 0, 0, 0, 0, 0, 0, 0, 16, 0, 31, 7, 6, 0, 0, 0, 0, 5);
            break;
        case WeightRow::BothOther:
            info.initializePercent(0, 16, 0, 0, 0, 0, 0, 0, 0, 0, 0, 15, 0, 50, 9, 5, 0, 0, 0, 0, 5);
            break;
    }
}

double ConvertProgressManager::estimateWork(const ScanImportData& scan, std::uint64_t fileSize)
{
    // The floor of one second keeps the whole-second value above 0 after truncation, so even a
    // tiny scan gets a share.
    return std::max(1.0, static_cast<double>(fileSize) * secondsPerByte(weightRowFor(scan)));
}

bool ConvertProgressManager::addScans(const std::vector<ScanImportData>& scans, const std::wstring& outputFolder)
{
    // File sizes are read without the lock: the file system may be slow.
    std::vector<std::uint64_t> sizes;
    sizes.reserve(scans.size());
    for (const ScanImportData& scan : scans)
        sizes.push_back(scanFileSize(scan, outputFolder));

    std::lock_guard<Foundation::XVMutex> lock(mMutex);
    std::uint64_t total = 0;
    // Scans already listed count with the time they still need, not with their first estimate.
    for (const auto& entry : mEntries)
        total += entry->info.remainingTime();
    bool added = false;
    for (std::size_t i = 0; i < scans.size(); ++i) {
        // Also catches a name repeated within the same call, since earlier scans of the loop are
        // already in the list; the first one wins.
        if (findLocked(scans[i].scanName))
            continue;
        // Truncated just as addScan truncates the stored time, so the total matches what the
        // records hold.
        total += static_cast<std::uint64_t>(addScan(scans[i], sizes[i]));
        added = true;
    }
    if (!added || total == 0)
        return false;
    for (const auto& entry : mEntries) {
        ConvertProgressInfo& info = entry->info;
        const double work = static_cast<double>(info.remainingTime() + info.elapsedTime());
        // Two new scans of 30 and 10 seconds get shares of 75 and 25.
        info.setPercentageOfTotal(work * 100.0 / static_cast<double>(total));
    }
    return true;
}

double ConvertProgressManager::addScan(const ScanImportData& scan, std::uint64_t fileSize)
{
    // The caller holds mMutex. Allocating each entry separately lets the vector grow without
    // moving the record, to which pointers have been handed out and whose mutex cannot be moved.
    auto entry = std::make_unique<Entry>();
    entry->name = scan.scanName;
    entry->info.setFileName(scan.filePath);
    entry->info.setScanName(scan.scanName);
    applyStageWeights(entry->info, scan);
    const double work = estimateWork(scan, fileSize);
    entry->info.setRemainingTime(static_cast<std::uint64_t>(work));
    mEntries.push_back(std::move(entry));
    return work;
}

ConvertProgressManager::Entry* ConvertProgressManager::findLocked(const std::wstring& scanName) const
{
    for (const auto& entry : mEntries)
        if (entry->name == scanName)
            return entry.get();
    return nullptr;
}

// The lock covers just the search. The pointer stays usable afterwards because entries are not
// removed, and the record guards its own fields. An unknown name gives null.
ConvertProgressInfo* ConvertProgressManager::getProgressForScan(const std::wstring& scanName)
{
    std::lock_guard<Foundation::XVMutex> lock(mMutex);
    Entry* entry = findLocked(scanName);
    return entry ? &entry->info : nullptr;
}

const ConvertProgressInfo* ConvertProgressManager::getProgressForScan(const std::wstring& scanName) const
{
    std::lock_guard<Foundation::XVMutex> lock(mMutex);
    const Entry* entry = findLocked(scanName);
    return entry ? &entry->info : nullptr;
}

double ConvertProgressManager::getTotalProgress() const
{
    std::lock_guard<Foundation::XVMutex> lock(mMutex);
    if (mEntries.empty())
        return 0.0;
    double sum = 0.0;
    bool allComplete = true;
    for (const auto& entry : mEntries) {
        const ConvertProgressInfo& info = entry->info;
        // With shares of 75 and 25, a first scan at 40 percent and a second at 0 give 30.
        sum += info.progress() * info.percentageOfTotal() / 100.0;
        allComplete = allComplete && isComplete(info);
    }
    // Every scan complete means finished, whatever the floating sum of the shares gives.
    if (allComplete || sum >= 100.0)
        return kFinishedTotalProgress;
    return sum;
}

std::uint64_t ConvertProgressManager::getTotalRemainingTime() const
{
    std::lock_guard<Foundation::XVMutex> lock(mMutex);
    std::uint64_t total = 0;
    for (const auto& entry : mEntries)
        total += entry->info.remainingTime();
    return total;
}

void ConvertProgressManager::updateProgress(std::uint64_t scanIndex)
{
    std::lock_guard<Foundation::XVMutex> lock(mMutex);
    // The last scan has no later ones to rescale.
    if (mEntries.empty() || scanIndex + 1 >= mEntries.size())
        return;
    const ConvertProgressInfo& current = mEntries[scanIndex]->info;
    const double progress = current.progress();
    const double share = current.percentageOfTotal();
    const double elapsed = static_cast<double>(current.elapsedTime());
    // Both values are divisors below; the negated form rejects NaN as well as 0.
    if (!(progress > 0.0) || !(share > 0.0))
        return;
    for (std::size_t j = scanIndex + 1; j < mEntries.size(); ++j) {
        ConvertProgressInfo& later = mEntries[j]->info;
        // Elapsed time over progress gives the scan's full duration, which is then scaled by the
        // ratio of shares. At 50 percent after 60 seconds with a share of 75, a later scan with
        // share 25 gets 100 * 60 * 25 / (50 * 75) = 40 seconds.
        const double seconds = 100.0 * elapsed * later.percentageOfTotal() / (progress * share);
        // Converting a double beyond the integer's range is undefined, and the full maximum would
        // round up to just outside it, hence the half.
        const double limit = static_cast<double>(std::numeric_limits<std::uint64_t>::max() / 2);
        later.setRemainingTime(seconds > 0.0 ? static_cast<std::uint64_t>(std::min(seconds, limit)) : 0);
    }
}

std::uint64_t ConvertProgressManager::size() const
{
    std::lock_guard<Foundation::XVMutex> lock(mMutex);
    return mEntries.size();
}

} // namespace Velmora::Oravex::ImportExport
