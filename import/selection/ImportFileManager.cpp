/*
 * Keeps the registry that ties the scans inside container files to names that do not clash between
 * files, along with names claimed through claimScanName. addSubScans fills it, using the reader
 * table's file manager for the extension if there is one and a plug-in parser otherwise; later
 * queries must match both scan name and parent file. The state is guarded by one recursive mutex:
 * findValid, isNameUsedByOtherFile, chooseFreeName and the two parse methods take no lock and rely
 * on their caller holding it. The isStructuredData functions combine this registry with the reader
 * table to tell whether data is gridded.
 */
#include "import/selection/ImportFileManager.h"

#include "platform/filesystem/XVInputFile.h"

#include <cwctype>
#include <utility>

#include "import/selection/FileReaderFactory.h"
#include "import/selection/ImportCodecUtils.h"
#include "scanrecords/ScanNameUtils.h"
#include "platform/data/IXVShotRepository.h"
#include "platform/filesystem/XVFileSystem.h"

namespace Velmora::Oravex::ImportExport::ImportUtils {

using Foundation::XVFileSystem;
using Foundation::XVString;

namespace {

bool sameFile(const std::wstring& a, const std::wstring& b)
{
    // Equal strings are settled without asking the file system; equivalent is there for one file
    // reached by two spellings of its path.
    return a == b || XVFileSystem::equivalent(XVString(a), XVString(b));
}

} // namespace

ImportFileManager::ImportFileManager() = default;

ImportFileManager::ImportFileManager(const ImportFileManager& other)
{
    // Only the source needs locking, as no other thread can know the new object yet. The mutex
    // itself is not copied; each registry has its own.
    std::lock_guard<std::recursive_mutex> lock(other.registryMutex);
    subScans = other.subScans;
    parentFiles = other.parentFiles;
    claimedNames = other.claimedNames;
}

ImportFileManager::ImportFileManager(ImportFileManager&& other) noexcept
{
    std::lock_guard<std::recursive_mutex> lock(other.registryMutex);
    subScans = std::move(other.subScans);
    parentFiles = std::move(other.parentFiles);
    claimedNames = std::move(other.claimedNames);
}

ImportFileManager& ImportFileManager::operator=(const ImportFileManager& other)
{
    if (this != &other) {
        // Locks both mutexes with deadlock avoidance, so two threads assigning a = b and b = a
        // cannot block each other for good.
        std::scoped_lock lock(registryMutex, other.registryMutex);
        subScans = other.subScans;
        parentFiles = other.parentFiles;
        claimedNames = other.claimedNames;
    }
    return *this;
}

ImportFileManager& ImportFileManager::operator=(ImportFileManager&& other) noexcept
{
    // Without this check, moving a registry onto itself could leave its containers with
    // unspecified content.
    if (this != &other) {
        std::scoped_lock lock(registryMutex, other.registryMutex);
        subScans = std::move(other.subScans);
        parentFiles = std::move(other.parentFiles);
        claimedNames = std::move(other.claimedNames);
    }
    return *this;
}

ImportFileManager::~ImportFileManager() = default;

bool ImportFileManager::addSubScans(const std::wstring& parentFile)
{
    std::lock_guard<std::recursive_mutex> lock(registryMutex);
    // A path already parsed is answered from the registry without opening the file again.
    if (parentFiles.count(parentFile) != 0)
        return true;
    for (const auto& [name, entry] : subScans)
        if (entry.parentFile == parentFile)
            return true;
    // A FIFO or device is no container: a reader opening it to count its scans would block.
    std::string problem;
    if (!Foundation::checkRegularInputFile(XVString(parentFile).getString(), problem))
        return false;
    // A built-in file manager takes precedence. parseNativeFile returns false only when the
    // extension has none, and only then are the plug-ins asked.
    if (parseNativeFile(parentFile))
        return true;
    return parseExternalFile(parentFile);
}

void ImportFileManager::addSubScans(const Data::IXVShotRepository& repository)
{
    // Takes no lock of its own; the other overload locks for one file at a time. Its result is
    // ignored, so a file that cannot be parsed does not stop the remaining shots.
    const Foundation::XVBuffer<Foundation::XVUUID> ids = repository.getShotIds();
    for (std::size_t i = 0; i < ids.count(); ++i) {
        const std::shared_ptr<Data::XVShot> shot = repository.getShot(ids[i]);
        if (shot && Foundation::XVFileSystem::exists(shot->getRawFilePath()))
            addSubScans(shot->getRawFilePath().getWString());
    }
}

std::vector<std::wstring> ImportFileManager::getSubScans(const std::wstring& parentFile) const
{
    std::lock_guard<std::recursive_mutex> lock(registryMutex);
    std::vector<std::wstring> names;
    // Compares the path as text, unlike findValid, so parentFile must be spelled as it was when
    // registered. The names come in the order of subScans, not by their index in the container.
    for (const auto& [name, entry] : subScans)
        if (entry.parentFile == parentFile)
            names.push_back(name);
    return names;
}

bool ImportFileManager::isSubScanParentFile(const std::wstring& path) const
{
    std::lock_guard<std::recursive_mutex> lock(registryMutex);
    return parentFiles.count(path) != 0;
}

// The returned pointer refers into subScans, so it may be used only while the caller holds the
// lock. The callers copy the field they need before releasing it.
const ImportFileManager::SubScanEntry* ImportFileManager::findValid(const std::wstring& subScanName,
                                                                    const std::wstring& parentFile) const
{
    const auto it = subScans.find(subScanName);
    if (it == subScans.end() || !sameFile(it->second.parentFile, parentFile))
        return nullptr;
    return &it->second;
}

bool ImportFileManager::isValidSubScan(const std::wstring& subScanName, const std::wstring& parentFile,
                                       std::uint64_t& index) const
{
    std::lock_guard<std::recursive_mutex> lock(registryMutex);
    const SubScanEntry* entry = findValid(subScanName, parentFile);
    if (entry == nullptr)
        return false;
    index = entry->index;
    return true;
}

bool ImportFileManager::getContainerScanName(const std::wstring& subScanName, const std::wstring& parentFile,
                                             std::wstring& name) const
{
    std::lock_guard<std::recursive_mutex> lock(registryMutex);
    const SubScanEntry* entry = findValid(subScanName, parentFile);
    // On failure name stays as it was; callers rely on this by filling it with the scan name
    // beforehand.
    if (entry == nullptr)
        return false;
    name = entry->containerName;
    return true;
}

bool ImportFileManager::getRegisteredStructuredFlag(const std::wstring& subScanName, const std::wstring& parentFile,
                                                    bool& structured) const
{
    std::lock_guard<std::recursive_mutex> lock(registryMutex);
    const SubScanEntry* entry = findValid(subScanName, parentFile);
    // parseNativeFile does not record a flag, so for its scans the question goes to the file
    // manager, as isStructuredData does.
    if (entry == nullptr || !entry->structuredKnown)
        return false;
    structured = entry->isStructured;
    return true;
}

bool ImportFileManager::isNameUsedByOtherFile(const std::wstring& name, const std::wstring& file) const
{
    // A name held by the same file does not count as used, so parsing that file again can yield
    // the same names. Repeats within one file are caught by the assigned set in chooseFreeName.
    if (const auto it = subScans.find(name); it != subScans.end() && !sameFile(it->second.parentFile, file))
        return true;
    if (const auto it = claimedNames.find(name); it != claimedNames.end() && !sameFile(it->second, file))
        return true;
    return false;
}

std::wstring ImportFileManager::chooseFreeName(const std::wstring& wanted, const std::wstring& file,
                                               const std::set<std::wstring>& assigned) const
{
    const std::wstring base = makePathSafeScanName(getSupportedBasename(file));
    const std::wstring safe = makePathSafeScanName(wanted, base);
    const auto taken = [&](const std::wstring& candidate) {
        return assigned.count(candidate) != 0 || isNameUsedByOtherFile(candidate, file);
    };
    // For example, when "hall.e57" lists "Scan" twice and no other file uses that name, the first
    // stays "Scan". The second finds it in assigned and becomes "hall_Scan". If the wanted name is
    // already the file's base name, the prefix is left out, as "hall_hall" would say nothing more.
    if (!taken(safe))
        return safe;
    // Prefer naming the file the scan comes from over a bare number.
    if (!base.empty() && safe != base)
        return makeUniqueScanName(base + L"_" + safe, taken);
    return makeUniqueScanName(safe, taken);
}

std::wstring ImportFileManager::claimScanName(const std::wstring& name, const std::wstring& file)
{
    // Held from the search to the insertion, so two files claiming one name at the same time
    // cannot both find it free.
    std::lock_guard<std::recursive_mutex> lock(registryMutex);
    const std::wstring safe = makePathSafeScanName(name, getSupportedBasename(file));
    if (const auto it = claimedNames.find(safe); it != claimedNames.end() && sameFile(it->second, file))
        return safe;
    // Finds a name this file got earlier in altered form. Starting rfind at 0 makes it a prefix
    // test: for "Scan", a held "Scan_2" matches but "MyScan_2" does not.
    for (const auto& [claimed, claimedFile] : claimedNames)
        if (claimedFile == file && (claimed == safe || claimed.rfind(safe + L"_", 0) == 0))
            return claimed;
    const std::wstring chosen = chooseFreeName(safe, file, {});
    claimedNames[chosen] = file;
    return chosen;
}

void ImportFileManager::reset()
{
    // The three containers are emptied together: a path left in parentFiles would make addSubScans
    // report success for a file whose entries are gone.
    std::lock_guard<std::recursive_mutex> lock(registryMutex);
    subScans.clear();
    parentFiles.clear();
    claimedNames.clear();
}

bool ImportFileManager::parseNativeFile(const std::wstring& path)
{
    Foundation::IXVFileManager* manager = getFormatFactory().getFileManager(path);
    if (manager == nullptr)
        return false;
    manager->addParentFile(path);
    const std::vector<std::wstring> names = manager->getSubFiles(path);
    std::set<std::wstring> assigned;
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::wstring registered = chooseFreeName(names[i], path, assigned);
        assigned.insert(registered);
        SubScanEntry& entry = subScans[registered];
        // Clears an entry left from an earlier registration, so no old field, such as a structured
        // flag, survives.
        entry = SubScanEntry{};
        entry.parentFile = path;
        entry.index = i;
        // The name as the manager gave it is kept beside the registered one, because the manager
        // and the E57 sources look scans up by it.
        entry.containerName = names[i];
    }
    // Marked even when the manager lists no scans, so an empty container still counts as handled
    // and is not passed on to the plug-ins.
    parentFiles.insert(path);
    return true;
}

bool ImportFileManager::parseExternalFile(const std::wstring& path)
{
    const std::unique_ptr<IXVImportPluginFileParser> parser = ImportCodecUtils::getExternalParser(path);
    if (!parser)
        return false;
    const std::wstring base = XVFileSystem::basename(XVString(path)).getWString();
    if (!parser->openFile(XVString(path)))
        return false;
    const std::uint64_t count = parser->getScanCount();
    const bool several = count > 1;
    std::set<std::wstring> assigned;
    for (std::uint64_t i = 0; i < count; ++i) {
        const ExternalScanHeader header = parser->getScanHeader(i);
        // Drops a known extension from the scan's name; a scan left without a name is called by
        // its index.
        std::wstring headerName = getSupportedBasename(header.name.getWString());
        if (headerName.empty())
            headerName = std::to_wstring(i);
        // In "site.las" with several scans, one named "room.pts" asks for "site_room" and a
        // nameless one at index 1 for "site_1". A single scan asks for "room" alone.
        const std::wstring wanted = several ? base + L"_" + headerName : headerName;
        const std::wstring registered = chooseFreeName(wanted, path, assigned);
        assigned.insert(registered);
        SubScanEntry& entry = subScans[registered];
        entry = SubScanEntry{};
        entry.parentFile = path;
        entry.index = i;
        entry.containerName = header.name.getWString();
        // The parser's header is only defined while the file is open; keep the flag now.
        entry.structuredKnown = true;
        entry.isStructured = header.isStructured;
    }
    const bool closed = parser->closeFile();
    if (closed)
        parentFiles.insert(path);
    return closed;
}

ImportFileManager& getImportFileManager()
{
    static ImportFileManager manager;
    return manager;
}

std::wstring getSupportedBasename(const std::wstring& path)
{
    const XVString file = XVFileSystem::filename(XVString(path));
    const std::wstring extension = XVFileSystem::lowercaseExtension(file).getWString();
    // Only a supported extension is cut off: "tower.E57" gives "tower", while "scan.v2" stays
    // whole unless a loaded plug-in reports ".v2". Dots inside scan names therefore survive.
    if (!extension.empty()) {
        for (const std::wstring& supported : ImportCodecUtils::getSupportedExtensions()) {
            std::wstring lower = supported;
            for (wchar_t& c : lower)
                c = static_cast<wchar_t>(std::towlower(c));
            if (lower == extension)
                return XVFileSystem::basename(file).getWString();
        }
    }
    return file.getWString();
}

std::wstring replaceSupportedExtension(const std::wstring& path, const std::wstring& extension)
{
    const XVString folder = XVFileSystem::parentPath(XVString(path));
    // The extension is appended as given, so it must bring its own dot: "a/scan.pts" with ".xvs"
    // becomes "a/scan.xvs".
    return XVFileSystem::combine(folder, XVString(getSupportedBasename(path))).getWString() + extension;
}

bool isStructuredData(const XVString& scanName, const XVString& filePath)
{
    if (XVFileSystem::lowercaseExtension(filePath).getWString() == L".xvc")
        return true;
    ImportFileManager& registry = getImportFileManager();
    std::uint64_t index = 0;
    if (registry.isValidSubScan(scanName.getWString(), filePath.getWString(), index)) {
        // The manager knows the scan by its container name, so the registered name is translated
        // first. Plug-in files normally have no manager, and their answer is the flag stored at
        // parsing.
        if (Foundation::IXVFileManager* manager = getFormatFactory().getFileManager(filePath.getWString())) {
            std::wstring containerName = scanName.getWString();
            registry.getContainerScanName(scanName.getWString(), filePath.getWString(), containerName);
            return manager->isStructured(filePath.getWString(), containerName);
        }
        bool structured = false;
        if (registry.getRegisteredStructuredFlag(scanName.getWString(), filePath.getWString(), structured))
            return structured;
    }
    // Reached when the scan is not registered for this file or no flag was stored; the extension
    // alone then decides, and an unknown extension gives false.
    return getFormatFactory().isStructured(filePath.getWString());
}

bool isStructuredData(const XVString& filePath)
{
    const std::vector<std::wstring> subs = getImportFileManager().getSubScans(filePath.getWString());
    if (subs.empty())
        return getFormatFactory().isStructured(filePath.getWString());
    // One gridded scan is enough: a container with a gridded and an ungridded scan gives true
    // here, while the overload with a scan name tells them apart.
    for (const std::wstring& sub : subs)
        if (isStructuredData(XVString(sub), filePath))
            return true;
    return false;
}

} // namespace Velmora::Oravex::ImportExport::ImportUtils
