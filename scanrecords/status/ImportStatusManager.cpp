/*
 * Keeps scan names and their shared records in one vector and finds them by linear search. The
 * mutex is held just for the lookup or the change, and callers receive a shared_ptr, so they can
 * go on using a record after its entry is removed. Status reads and writes fetch the record
 * through getImportData and reach its atomic status once the lock is released. Data-source errors
 * are translated to status codes before they are stored.
 */
#include "scanrecords/status/ImportStatusManager.h"

#include <mutex>

namespace Velmora::Oravex::ImportExport {

using Foundation::IXVUserDataSource;
using Foundation::XVCode;
using Lock = std::lock_guard<Foundation::XVMutex>;

ImportStatusManager::ImportStatusManager() = default;

ImportStatusManager::ImportStatusManager(const ImportStatusManager& other)
{
    // Only the source needs locking: no other thread can reach the new registry yet.
    Lock lock(other.mMutex);
    mEntries = other.mEntries;
}

ImportStatusManager::~ImportStatusManager() = default;

std::uint64_t ImportStatusManager::find(const std::wstring& scanName) const
{
    for (std::uint64_t i = 0; i < mEntries.size(); ++i)
        if (mEntries[i].first == scanName)
            return i;
    return mEntries.size();
}

void ImportStatusManager::addScans(const std::vector<ScanImportData>& scans)
{
    Lock lock(mMutex);
    // find also sees entries appended earlier in this loop, so the new names a, b, a add two
    // records.
    for (const ScanImportData& scan : scans)
        if (find(scan.scanName) == mEntries.size())
            mEntries.emplace_back(scan.scanName, std::make_shared<ImportStatusData>());
}

std::shared_ptr<ImportStatusData> ImportStatusManager::getImportData(const std::wstring& scanName)
{
    Lock lock(mMutex);
    const std::uint64_t i = find(scanName);
    return i < mEntries.size() ? mEntries[i].second : nullptr;
}

std::shared_ptr<const ImportStatusData> ImportStatusManager::getImportData(const std::wstring& scanName) const
{
    Lock lock(mMutex);
    const std::uint64_t i = find(scanName);
    return i < mEntries.size() ? mEntries[i].second : nullptr;
}

// size() and this call lock separately, and a removal shifts later entries down by one, so an
// index taken earlier may now yield another scan or null.
std::shared_ptr<ImportStatusData> ImportStatusManager::getImportData(std::uint64_t index)
{
    Lock lock(mMutex);
    return index < mEntries.size() ? mEntries[index].second : nullptr;
}

std::shared_ptr<ImportStatusData> ImportStatusManager::getOrCreateImportData(const std::wstring& scanName)
{
    // Releasing the lock between search and append would let two threads asking for the same new
    // name each add a record.
    Lock lock(mMutex);
    const std::uint64_t i = find(scanName);
    if (i < mEntries.size())
        return mEntries[i].second;
    auto record = std::make_shared<ImportStatusData>();
    mEntries.emplace_back(scanName, record);
    return record;
}

std::wstring ImportStatusManager::getImportScanName(std::uint64_t index) const
{
    Lock lock(mMutex);
    return index < mEntries.size() ? mEntries[index].first : std::wstring();
}

XVCode ImportStatusManager::getImportStatus(const std::wstring& scanName) const
{
    const auto record = getImportData(scanName);
    return record ? record->status.load() : Foundation::StatusNone;
}

void ImportStatusManager::addImportStatus(const std::wstring& scanName, XVCode code)
{
    if (const auto record = getImportData(scanName))
        record->status = code;
}

bool ImportStatusManager::statusForErrorCode(IXVUserDataSource::ErrorCode error, XVCode& status)
{
    switch (error) {
        case IXVUserDataSource::ErrorInternal:
            status = Foundation::StatusImportFailed;
            return true;
        case IXVUserDataSource::ErrorFile:
            status = Foundation::StatusPathError;
            return true;
        case IXVUserDataSource::ErrorParse:
            status = Foundation::StatusParseFailed;
            return true;
        case IXVUserDataSource::ErrorInit:
            status = Foundation::StatusProcessorInitFailed;
            return true;
        case IXVUserDataSource::ErrorNoPoints:
            status = Foundation::StatusEmptyScan;
            return true;
        case IXVUserDataSource::ErrorCancelled:
            status = Foundation::StatusImportCancelled;
            return true;
        case IXVUserDataSource::ErrorInvalidRangeImage:
            status = Foundation::StatusInvalidRangeImage;
            return true;
        // ErrorNone lands here too, as does any code without a case above; status then keeps the
        // caller's value.
        default:
            return false;
    }
}

bool ImportStatusManager::addImportStatusFromErrorCode(const std::wstring& scanName, IXVUserDataSource::ErrorCode error)
{
    if (error == IXVUserDataSource::ErrorNone)
        return true;
    // An error without a mapping leaves the record's status as it was, yet the result is still
    // false, so the caller learns of the failure.
    XVCode status = Foundation::StatusNone;
    if (statusForErrorCode(error, status))
        addImportStatus(scanName, status);
    return false;
}

void ImportStatusManager::removeImportStatus(const std::wstring& scanName)
{
    std::shared_ptr<ImportStatusData> released;
    {
        Lock lock(mMutex);
        const std::uint64_t i = find(scanName);
        if (i == mEntries.size())
            return;
        // Moved out before the erase, which would otherwise drop the registry's reference while
        // the lock is held.
        released = std::move(mEntries[i].second);
        mEntries.erase(mEntries.begin() + static_cast<std::ptrdiff_t>(i));
    }
    // The last reference may go here: the record's clean-up runs outside the registry's lock.
}

void ImportStatusManager::clear()
{
    std::vector<Entry> released;
    {
        Lock lock(mMutex);
        // The swap empties the list without destroying a record under the lock; the references go
        // when released leaves scope, after the inner block has ended.
        released.swap(mEntries);
    }
}

void ImportStatusManager::resetImportStatus() { clear(); }

std::uint64_t ImportStatusManager::size() const
{
    Lock lock(mMutex);
    return mEntries.size();
}

} // namespace Velmora::Oravex::ImportExport
