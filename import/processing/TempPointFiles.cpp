#include "import/processing/TempPointFiles.h"

#include <cerrno>

#include <cstdio>

#include "import/processing/ProcessingConstants.h"
#include "platform/filesystem/XVFileSystem.h"
#include "platform/foundation/XVString.h"

namespace Velmora::Oravex::ImportExport::TempPointFiles {

using Foundation::XVFileSystem;
using Foundation::XVString;

std::wstring tempPointFileName(const std::wstring& tempFolder, const std::wstring& scanName, std::size_t index)
{
    const std::wstring name = scanName + ProcessingConstants::kTempPointFileInfix + std::to_wstring(index) +
                              ProcessingConstants::kTempPointFileExtension;
    return XVFileSystem::combine(XVString(tempFolder), XVString(name)).getWString();
}

bool writeTempPointFile(const std::wstring& path, const void* records, std::uint64_t count, std::size_t recordSize)
{
    const XVString target(path);
    std::FILE* file = std::fopen(target.getString().c_str(), "wb");
    if (file == nullptr)
        return false;
    // The count is stored little-endian; the records are little-endian on every supported host.
    bool ok = std::fwrite(&count, sizeof(count), 1, file) == 1;
    const std::size_t bytes = static_cast<std::size_t>(count) * recordSize;
    if (ok && bytes > 0)
        ok = std::fwrite(records, 1, bytes, file) == bytes;
    const int writeError = ok ? 0 : errno;
    ok = (std::fclose(file) == 0) && ok;
    const int error = writeError != 0 ? writeError : errno;
    if (!ok) {
        XVFileSystem::removeRegularFile(target);
        errno = error; // the caller names the write's own error
    }
    return ok;
}

void removeTempSideFiles(const std::wstring& tempFolder)
{
    const auto entries = XVFileSystem::list(XVString(tempFolder), false);
    for (const XVString& entry : entries) {
        const XVString extension = XVFileSystem::extension(entry);
        for (const wchar_t* removed : ProcessingConstants::kRemovedSideFileExtensions) {
            if (extension == removed) {
                XVFileSystem::remove(entry);
                break;
            }
        }
    }
}

} // namespace Velmora::Oravex::ImportExport::TempPointFiles
