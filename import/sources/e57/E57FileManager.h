#pragma once
// The process-wide registry of E57 files: for every file added, the names of its scans
// (sub-scans), whether each is a gridded scan and which scan index of the file it is.
// Names come from the scan headers (or the file name for unnamed scans), are made path-safe
// at registration, so a registered name can be used as a file stem as it is, and are unique
// within their file ("_001", "_002", ... for repeated names).
// Safe to use from several threads: registration (host thread) and look-ups (worker thread)
// are serialised by one lock; a file is read outside the lock and its scans are swapped in
// at once.

#include "platform/foundation/IXVFileManager.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace Velmora::Oravex::ImportExport {

class E57FileManager : public Foundation::IXVFileManager {
public:
    struct SubScanRecord {
        bool isStructured = false;
        std::int32_t scanIndex = -1;
        std::uint64_t duplicateCount = 0; // later scans of the file that had this name
    };

    static E57FileManager& instance();

    E57FileManager(const E57FileManager&) = delete;
    E57FileManager& operator=(const E57FileManager&) = delete;

    // Registers (again, from scratch) the scans of the file; a path that is not a regular
    // file changes nothing. A damaged file keeps the scans registered before the damage.
    void addParentFile(const std::wstring& parentPath) override;
    std::vector<std::wstring> getSubFiles(const std::wstring& parentPath) const override;
    bool isStructured(const std::wstring& parentPath, const std::wstring& subScan) const override;

    bool contains(const std::wstring& parentPath) const;
    // -1 when the file or the sub-scan is not registered.
    int getFileIndex(const std::wstring& parentPath, const std::wstring& subScan) const;

private:
    E57FileManager() = default;
    ~E57FileManager() override = default;

    using SubScanMap = std::map<std::wstring, SubScanRecord>;

    mutable std::mutex mMutex;
    std::map<std::wstring, SubScanMap> mFiles;
};

} // namespace Velmora::Oravex::ImportExport
