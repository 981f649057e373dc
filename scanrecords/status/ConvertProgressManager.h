#pragma once
// The list of per-scan progress records of a conversion, each scan's share of the whole job and
// the totals. Owned by the converter; records are created at set-up on a host thread and keep
// their address for the manager's lifetime (updaters hold plain references). One lock guards
// the list; it is never taken twice on one thread.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "scanrecords/ScanImportData.h"
#include "scanrecords/status/ConvertProgressInfo.h"
#include "platform/utility/XVMutex.h"

namespace Velmora::Oravex::ImportExport {

class ConvertProgressManager {
public:
    ConvertProgressManager();
    ConvertProgressManager(const ConvertProgressManager&) = delete;
    ConvertProgressManager& operator=(const ConvertProgressManager&) = delete;
    ~ConvertProgressManager();

    // Registers the scans not yet listed and recomputes every share; true when at least one
    // scan was added and the total work is above 0.
    bool addScans(const std::vector<ScanImportData>& scans, const std::wstring& outputFolder);

    ConvertProgressInfo* getProgressForScan(const std::wstring& scanName);
    const ConvertProgressInfo* getProgressForScan(const std::wstring& scanName) const;

    // 0..100 while running; 200 once every scan is complete. 0 for an empty list.
    double getTotalProgress() const;
    std::uint64_t getTotalRemainingTime() const;
    // Rescales the remaining time of the scans after scanIndex by the rate measured on it.
    void updateProgress(std::uint64_t scanIndex);

    std::uint64_t size() const;

    // Work estimate in seconds for a scan of the given size (the weight row's factor).
    static double estimateWork(const ScanImportData& scan, std::uint64_t fileSize);
    // Sets the stage weights of a record from the scan's flags and extension.
    static void applyStageWeights(ConvertProgressInfo& info, const ScanImportData& scan);

private:
    struct Entry {
        std::wstring name;
        ConvertProgressInfo info;
    };

    double addScan(const ScanImportData& scan, std::uint64_t fileSize);
    Entry* findLocked(const std::wstring& scanName) const;

    std::vector<std::unique_ptr<Entry>> mEntries;
    mutable Foundation::XVMutex mMutex;
};

} // namespace Velmora::Oravex::ImportExport
