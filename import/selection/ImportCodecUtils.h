#pragma once
// What the system reads: the default extensions, those the loaded import plug-ins add, loading
// the plug-in folder, and the plug-in parser for a file. Plug-ins are loaded and unloaded only
// while no conversion runs; the other functions may be called from any thread.

#include <memory>
#include <string>
#include <vector>

#include "import/sources/plugin/IXVImportPlugin.h"
#include "platform/foundation/XVVector.h"

namespace Velmora::Oravex::ImportExport {

namespace ImportCodecUtils {

// ".xvp", ".xvs", ".xvc", ".pts", ".las", ".laz", ".xyz", ".txt", ".e57", in this order.
std::vector<std::wstring> getDefaultExtensions();
// The defaults, then the extension of every file type of every loaded plug-in, in load order.
std::vector<std::wstring> getSupportedExtensions();
std::vector<ImportFileInfo> getExternalFileInfos();
// A new parser from the first plug-in that accepts the file, or none. The caller owns it and
// destroys it after every source and processor that use it, and before plug-ins are unloaded.
std::unique_ptr<IXVImportPluginFileParser> getExternalParser(const std::wstring& path);
// True when the folder does not exist, or loading gave 100 or 1001 (no plug-in there).
bool loadExternalPlugins(const std::wstring& folder);

} // namespace ImportCodecUtils

// Whether the file holds a whole project of several scans; no reader of this system reads
// projects, so false, with the outputs untouched.
bool isProjectFile(std::wstring path, std::vector<std::wstring>& scanNames, bool& structured,
                   std::vector<Foundation::XVVector3T<double>>& positions,
                   std::vector<Foundation::XVVector3T<double>>& orientations);

} // namespace Velmora::Oravex::ImportExport
