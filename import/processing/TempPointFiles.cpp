/*
 * Names, writes and clears the temporary files of a scan. A point file is written in one call from
 * a count and a record array, and the caller learns the outcome from the return value and errno.
 * The clean-up matches extensions in a single folder.
 */
#include "import/processing/TempPointFiles.h"

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

#include "import/processing/ProcessingConstants.h"
#include "import/processing/SpreadFileWrite.h"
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
    // Open for reading too: a large file takes its pages through reads of its holes.
    const int fd = ::open(target.getString().c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    // The count is stored little-endian; the records are little-endian on every supported host.
    const SpreadFileWrite::Part parts[] = {{&count, sizeof(count)},
                                           {records, static_cast<std::size_t>(count) * recordSize}};
    // The two parts follow each other without a gap: 3 records of 24 bytes give a file of 8 + 72 =
    // 80 bytes.
    int error = SpreadFileWrite::writeParts(fd, parts, 2);
    // A delayed write error may only show at the close, so it counts too, but it does not replace
    // an earlier one.
    if (::close(fd) != 0 && error == 0)
        error = errno;
    if (error != 0) {
        // The removal may change errno, so the saved error is put back after it.
        XVFileSystem::removeRegularFile(target);
        errno = error; // the caller names the write's own error
    }
    return error == 0;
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
