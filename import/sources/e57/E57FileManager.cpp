#include "import/sources/e57/E57FileManager.h"

#include "scanrecords/ImportTextUtils.h"
#include "scanrecords/ScanNameUtils.h"
#include "import/sources/e57/E57ScanChecks.h"
#include "platform/e57/E57Reader.h"
#include "platform/filesystem/XVFileSystem.h"

#include <exception>
#include <utility>

namespace Velmora::Oravex::ImportExport {

using Foundation::XVFileSystem;
using Foundation::XVString;

namespace {

// The name a scan is registered under before duplicates are numbered: the header's name,
// else the file's name; a name ending in ".e57" becomes the file's base name. Names that
// cannot be file stems are made path-safe; one that is refused outright counts as unnamed.
std::wstring baseScanName(const std::string& headerName, const std::wstring& parentPath)
{
    const XVString parent(parentPath);
    std::wstring name = makePathSafeScanName(toWString(headerName));
    if (name.empty())
        name = makePathSafeScanName(XVFileSystem::filename(parent).getWString(), L"scan");
    if (XVFileSystem::lowercaseExtension(XVString(name)) == L".e57")
        name = makePathSafeScanName(XVFileSystem::basename(parent).getWString(), L"scan");
    return name;
}

} // namespace

E57FileManager& E57FileManager::instance()
{
    // Never destroyed: sources may look names up while the process ends.
    static E57FileManager* const manager = new E57FileManager();
    return *manager;
}

void E57FileManager::addParentFile(const std::wstring& parentPath)
{
    if (!XVFileSystem::isFile(XVString(parentPath)))
        return;

    SubScanMap scans;
    try {
        const E57::Reader reader(toString(parentPath));
        const int64_t count = reader.GetData3DCount();
        for (int64_t i = 0; i < count && i <= INT32_MAX; ++i) {
            E57::Data3D header;
            if (!reader.ReadData3D(i, header))
                continue;

            std::wstring name = baseScanName(header.name, parentPath);
            const bool structured = isGriddedScan(header);
            const SubScanRecord fresh{structured, static_cast<std::int32_t>(i), 0};

            auto existing = scans.find(name);
            if (existing == scans.end()) {
                scans.emplace(std::move(name), fresh);
                continue;
            }
            existing->second.duplicateCount += 1;
            name += formatWString(L"_%03llu", static_cast<unsigned long long>(existing->second.duplicateCount));
            scans.emplace(std::move(name), fresh); // a name that is taken as well is not registered
        }
    } catch (const std::exception&) {
        // The scans read before the failure stay registered.
    }

    const std::lock_guard<std::mutex> lock(mMutex);
    mFiles[parentPath] = std::move(scans);
}

std::vector<std::wstring> E57FileManager::getSubFiles(const std::wstring& parentPath) const
{
    const std::lock_guard<std::mutex> lock(mMutex);
    std::vector<std::wstring> names;
    const auto file = mFiles.find(parentPath);
    if (file == mFiles.end())
        return names;
    names.reserve(file->second.size());
    for (const auto& entry : file->second)
        names.push_back(entry.first);
    return names;
}

bool E57FileManager::isStructured(const std::wstring& parentPath, const std::wstring& subScan) const
{
    const std::lock_guard<std::mutex> lock(mMutex);
    const auto file = mFiles.find(parentPath);
    if (file == mFiles.end())
        return false;
    const auto scan = file->second.find(subScan);
    return scan != file->second.end() && scan->second.isStructured;
}

bool E57FileManager::contains(const std::wstring& parentPath) const
{
    const std::lock_guard<std::mutex> lock(mMutex);
    return mFiles.find(parentPath) != mFiles.end();
}

int E57FileManager::getFileIndex(const std::wstring& parentPath, const std::wstring& subScan) const
{
    const std::lock_guard<std::mutex> lock(mMutex);
    const auto file = mFiles.find(parentPath);
    if (file == mFiles.end())
        return -1;
    const auto scan = file->second.find(subScan);
    return scan == file->second.end() ? -1 : scan->second.scanIndex;
}

} // namespace Velmora::Oravex::ImportExport
