#pragma once
// Presents one loaded plug-in library as an IXVImportPlugin and shields the library from
// failures inside the plug-in: every call into it is guarded and yields a neutral result when
// the plug-in throws. Created and owned by ImportPluginMgr. The library, its instance and the
// parsers it creates share one module record, so a parser that is still alive keeps its
// library loaded until the parser is deleted, even after the manager has unloaded.

#include <memory>
#include <string>

#include "import/sources/plugin/IXVImportPlugin.h"

namespace Velmora::Oravex::ImportExport {

struct PluginModule;

class ExternalImportPluginWrapper final : public IXVImportPlugin {
public:
    // Loads the library at an absolute path and resolves both entry points; null when the
    // library does not load or lacks an entry point.
    static std::unique_ptr<ExternalImportPluginWrapper> load(const std::wstring& libraryPath);

    ExternalImportPluginWrapper(const ExternalImportPluginWrapper&) = delete;
    ExternalImportPluginWrapper& operator=(const ExternalImportPluginWrapper&) = delete;
    ~ExternalImportPluginWrapper();

    XVBuffer<ImportFileInfo> getFileInfos() override;
    // The returned parser belongs to the caller, who deletes it.
    IXVImportPluginFileParser* createFileParser(const XVString& extension) override;
    bool supportsFile(const XVString& file) override;
    void getVersion(std::uint32_t& major, std::uint32_t& minor, std::uint32_t& patch) override;
    XVString getPluginPath() override;

    // Whether the plug-in names this extension among its file types (first four characters,
    // case-insensitive).
    bool listsExtension(const std::wstring& extension);

private:
    explicit ExternalImportPluginWrapper(std::shared_ptr<PluginModule> module);
    IXVImportPlugin* obtainInstance();

    std::shared_ptr<PluginModule> mModule;
};

} // namespace Velmora::Oravex::ImportExport
