/*
 * Joins the fixed extension list with what the loaded import plug-ins report, and wraps the
 * plug-in manager's loading and parser lookup. The plug-in data is fetched from ImportPluginMgr at
 * each call, so the answers follow the plug-ins loaded at that moment. isProjectFile instead goes
 * through the reader table and builds a short-lived processor to ask it one question.
 */
#include "import/selection/ImportCodecUtils.h"

#include "import/selection/FileReaderFactory.h"
#include "scanrecords/ScanImportData.h"
#include "import/sources/plugin/ImportPluginMgr.h"
#include "platform/filesystem/XVFileSystem.h"

namespace Velmora::Oravex::ImportExport {

using Foundation::XVFileSystem;
using Foundation::XVString;

namespace {

// Built when the library is loaded; never changed.
const std::vector<std::wstring> DefaultExtensions = {L".xvp", L".xvs", L".xvc", L".pts", L".las",
                                                     L".laz", L".xyz", L".txt", L".e57"};

} // namespace

namespace ImportCodecUtils {

std::vector<std::wstring> getDefaultExtensions() { return DefaultExtensions; }

std::vector<std::wstring> getSupportedExtensions()
{
    // Extends a copy, leaving DefaultExtensions unchanged. Plug-in extensions are appended as
    // reported, neither lower-cased nor checked for duplicates, so a caller that compares them has
    // to fold case itself, as getSupportedBasename does.
    std::vector<std::wstring> extensions = DefaultExtensions;
    const XVBuffer<ImportFileInfo> infos = ImportPluginMgr::instance().getSupportedFileInfo();
    for (std::size_t i = 0; i < infos.size(); ++i)
        extensions.push_back(infos[i].extension.getWString());
    return extensions;
}

std::vector<ImportFileInfo> getExternalFileInfos()
{
    const XVBuffer<ImportFileInfo> infos = ImportPluginMgr::instance().getSupportedFileInfo();
    std::vector<ImportFileInfo> copies;
    copies.reserve(infos.size());
    for (std::size_t i = 0; i < infos.size(); ++i)
        copies.push_back(infos[i]);
    return copies;
}

std::unique_ptr<IXVImportPluginFileParser> getExternalParser(const std::wstring& path)
{
    IXVImportPlugin* plugin = ImportPluginMgr::instance().getPlugin(XVString(path));
    if (plugin == nullptr)
        return nullptr;
    // The extension as written: a plug-in may tell ".LAS" from ".las".
    return std::unique_ptr<IXVImportPluginFileParser>(
        plugin->createFileParser(XVFileSystem::extension(XVString(path))));
}

bool loadExternalPlugins(const std::wstring& folder)
{
    if (!XVFileSystem::exists(XVString(folder)))
        return true;
    const Foundation::XVCode code = ImportPluginMgr::instance().loadPlugins(XVString(folder));
    return code == Foundation::StatusSuccess || code == Foundation::StatusPathError;
}

} // namespace ImportCodecUtils

bool isProjectFile(std::wstring path, std::vector<std::wstring>& scanNames, bool& structured,
                   std::vector<Foundation::XVVector3T<double>>& positions,
                   std::vector<Foundation::XVVector3T<double>>& orientations)
{
    // Declared before the processor: locals are destroyed in reverse order, so the processor goes
    // first even if a call below throws.
    std::unique_ptr<Foundation::IXVUserDataSource> source;
    std::unique_ptr<PointCloudProcessor> processor =
        getFormatFactory().createProcessor(path, source, ScanImportData(), std::wstring());
    if (!processor)
        return false;
    ScanImportData record;
    record.filePath = path;
    processor->setInput(record);
    const bool answer = processor->isProjectFile(scanNames, structured, positions, orientations);
    // The processor may still refer to the source, so it is released first.
    processor.reset();
    source.reset();
    return answer;
}

} // namespace Velmora::Oravex::ImportExport
