/*
 * Keeps the list of loaded import plug-ins and picks the one that reads a given file. loadPlugins
 * finds the libraries in a folder, and those that load and pass the checks are appended to
 * mPlugins; getPlugin then asks them in that order. mCurrent points at a plug-in that mPlugins
 * owns, so unloading clears it first.
 */
#include "import/sources/plugin/ImportPluginMgr.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "import/sources/plugin/ExternalImportPluginWrapper.h"
#include "platform/config/XVImportSupportConfig.h"
#include "platform/filesystem/XVFileSystem.h"

namespace Velmora::Oravex::ImportExport {

using Foundation::XVCode;
using Foundation::XVFileSystem;

namespace {

constexpr const wchar_t* kPluginExtension = L".xvip";

// Regular files directly in the folder whose names end in ".xvip", as absolute paths in name
// order. Nothing below the folder and nothing from the loader's search path is considered.
std::vector<std::filesystem::path> findPluginLibraries(const XVString& folder)
{
    std::vector<std::filesystem::path> found;
    std::error_code ec;
    const std::filesystem::path base = std::filesystem::absolute(std::filesystem::path(folder.getWString()), ec);
    if (ec)
        return found;
    const std::wstring ext(kPluginExtension);
    const auto entries = XVFileSystem::list(XVString(base.wstring()), false);
    for (std::size_t i = 0; i < entries.count(); ++i) {
        const std::wstring name = XVFileSystem::filename(entries[i]).getWString();
        // The size test also drops a file named just ".xvip". The comparison is case-sensitive, so
        // "a.XVIP" is not taken.
        if (name.size() <= ext.size() || name.compare(name.size() - ext.size(), ext.size(), ext) != 0 ||
            !XVFileSystem::isFile(entries[i]))
            continue;
        found.emplace_back(entries[i].getWString());
    }
    return found;
}

} // namespace

ImportPluginMgr& ImportPluginMgr::instance()
{
    static ImportPluginMgr manager;
    return manager;
}

ImportPluginMgr::ImportPluginMgr() { createInternalPlugins(); }

ImportPluginMgr::~ImportPluginMgr() { unloadPlugins(); }

XVCode ImportPluginMgr::loadPlugins(const XVString& folder)
{
    if (folder.getLength() < 4)
        return Foundation::StatusInvalidPath;
    if (XVFileSystem::isEmpty(folder))
        return Foundation::StatusPathError;
    return createExternalPlugins(folder);
}

XVCode ImportPluginMgr::createInternalPlugins() { return Foundation::StatusSuccess; }

XVCode ImportPluginMgr::createExternalPlugins(const XVString& folder)
{
    const std::vector<std::filesystem::path> libraries = findPluginLibraries(folder);
    if (libraries.empty())
        return Foundation::StatusPathError;

    for (const std::filesystem::path& path : libraries) {
        const XVString libraryPath(path.wstring());
        // Paths are compared before loading, so naming the same folder again does not add a second
        // copy of a plug-in.
        const bool alreadyLoaded = std::any_of(mPlugins.begin(), mPlugins.end(), [&](const auto& plugin) {
            return XVFileSystem::equivalent(plugin->getPluginPath(), libraryPath);
        });
        if (alreadyLoaded)
            continue;

        std::unique_ptr<ExternalImportPluginWrapper> wrapper = ExternalImportPluginWrapper::load(path.wstring());
        if (!wrapper)
            continue;
        // Native support wins over a plug-in: one that lists ".e57" is dropped whole, even if it
        // reads other types too.
        if (Foundation::XVImportSupportConfig::isE57NativeSupportEnabled() && wrapper->listsExtension(L".e57"))
            continue; // dropping the wrapper destroys the instance and releases the library
        if (Foundation::XVImportSupportConfig::isLasNativeSupportEnabled() &&
            (wrapper->listsExtension(L".las") || wrapper->listsExtension(L".laz")))
            continue;
        // A plug-in whose instance could not be created gets this far, as it lists no extensions,
        // but it reports 0.0.0 and is refused here. Only the major number counts: 2.9.0 is
        // refused, 3.0.0 is kept.
        std::uint32_t major = 0, minor = 0, patch = 0;
        wrapper->getVersion(major, minor, patch);
        if (major < kMinimumPluginMajorVersion)
            continue;
        mPlugins.push_back(std::move(wrapper));
    }
    return Foundation::StatusSuccess;
}

IXVImportPlugin* ImportPluginMgr::getPlugin(const XVString& file)
{
    // Cleared first, so a file that no plug-in supports leaves no earlier choice behind.
    mCurrent = nullptr;
    for (const auto& plugin : mPlugins) {
        if (plugin->supportsFile(file)) {
            mCurrent = plugin.get();
            break;
        }
    }
    return mCurrent;
}

XVBuffer<ImportFileInfo> ImportPluginMgr::getSupportedFileInfo() const
{
    XVBuffer<ImportFileInfo> all;
    // File types are gathered in load order, and a type named by two plug-ins is not filtered out
    // here.
    for (const auto& plugin : mPlugins)
        all.append(plugin->getFileInfos());
    return all;
}

XVCode ImportPluginMgr::unloadPlugins()
{
    mCurrent = nullptr;
    // Destroys the wrappers, so pointers obtained from getPlugin must not be used afterwards.
    mPlugins.clear();
    return Foundation::StatusSuccess;
}

} // namespace Velmora::Oravex::ImportExport
