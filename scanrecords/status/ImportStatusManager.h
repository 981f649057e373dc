#pragma once
// The host-owned registry of per-scan status records, keyed by scan name and kept in the order
// scans were added. The host creates it and hands it to the converter and the tasks; host
// threads, the worker and TBB workers call it. One lock guards the list for every operation and
// is released before a record is used; records themselves are not guarded by it.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "scanrecords/ScanImportData.h"
#include "scanrecords/status/ImportStatusData.h"
#include "platform/foundation/IXVUserDataSource.h"
#include "platform/foundation/XVCode.h"
#include "platform/utility/XVMutex.h"

namespace Velmora::Oravex::ImportExport {

class ImportStatusManager {
public:
    ImportStatusManager();
    // Copies the list: both registries share the same records; the copy has its own lock.
    ImportStatusManager(const ImportStatusManager& other);
    ImportStatusManager& operator=(const ImportStatusManager&) = delete;
    ~ImportStatusManager();

    // Appends a new record for every scan name not yet listed; a listed name keeps its record.
    void addScans(const std::vector<ScanImportData>& scans);

    std::shared_ptr<ImportStatusData> getImportData(const std::wstring& scanName);
    std::shared_ptr<const ImportStatusData> getImportData(const std::wstring& scanName) const;
    std::shared_ptr<ImportStatusData> getImportData(std::uint64_t index);
    // Looks up and appends under one holding of the lock.
    std::shared_ptr<ImportStatusData> getOrCreateImportData(const std::wstring& scanName);
    // Empty for an index not below size().
    std::wstring getImportScanName(std::uint64_t index) const;

    // 0 (no status) for an unknown scan.
    Foundation::XVCode getImportStatus(const std::wstring& scanName) const;
    // Does nothing for an unknown scan.
    void addImportStatus(const std::wstring& scanName, Foundation::XVCode code);
    // Stores the status that a data-source result maps to; true only for ErrorNone.
    bool addImportStatusFromErrorCode(const std::wstring& scanName, Foundation::IXVUserDataSource::ErrorCode error);
    // The status a data-source result maps to, or false when it stores none.
    static bool statusForErrorCode(Foundation::IXVUserDataSource::ErrorCode error, Foundation::XVCode& status);

    // The registry's reference goes; holders keep the record alive.
    void removeImportStatus(const std::wstring& scanName);
    void clear();
    void resetImportStatus();
    std::uint64_t size() const;

private:
    using Entry = std::pair<std::wstring, std::shared_ptr<ImportStatusData>>;

    // Index of the entry with exactly this name, or the list size; caller holds the lock.
    std::uint64_t find(const std::wstring& scanName) const;

    std::vector<Entry> mEntries;
    mutable Foundation::XVMutex mMutex;
};

} // namespace Velmora::Oravex::ImportExport
