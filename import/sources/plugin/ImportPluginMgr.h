#pragma once
// Process-wide registry of the import plug-ins loaded from a host-named folder. The host loads
// and unloads plug-ins only while no conversion runs; getPlugin and the parsers then serve the
// host thread (scan registration) and the worker (import). Holds no lock, like its callers
// expect: loading, unloading and lookups are not made concurrent with each other.

#include <memory>
#include <vector>

#include "import/sources/plugin/IXVImportPlugin.h"
#include "platform/foundation/XVCode.h"

namespace Velmora::Oravex::ImportExport {

class ExternalImportPluginWrapper;

class ImportPluginMgr {
public:
    static ImportPluginMgr& instance();

    ImportPluginMgr(const ImportPluginMgr&) = delete;
    ImportPluginMgr& operator=(const ImportPluginMgr&) = delete;
    ~ImportPluginMgr();

    // 103 for a path shorter than 4 characters, 1001 for an empty folder or one without
    // "*.xvip" files, otherwise 100 (also when every library was refused).
    Foundation::XVCode loadPlugins(const XVString& folder);
    // The first plug-in (in load order) that supports the file becomes current; null if none.
    IXVImportPlugin* getPlugin(const XVString& file);
    IXVImportPlugin* getCurrentPlugin() const { return mCurrent; }
    XVBuffer<ImportFileInfo> getSupportedFileInfo() const;
    // Releases every plug-in. A parser still alive keeps its own library loaded until it is
    // deleted, so unloading never pulls code from under it.
    Foundation::XVCode unloadPlugins();

private:
    ImportPluginMgr();
    Foundation::XVCode createExternalPlugins(const XVString& folder);
    Foundation::XVCode createInternalPlugins();

    std::vector<std::unique_ptr<ExternalImportPluginWrapper>> mPlugins; // load order
    IXVImportPlugin* mCurrent = nullptr;
};

} // namespace Velmora::Oravex::ImportExport
