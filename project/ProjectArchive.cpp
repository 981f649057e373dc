// The ZIP side of the project file writer: one deflated entry per file, minizip's 64-bit API.
#include "project/ProjectConstants.h"
#include "project/ProjectFileWriter.h"

#include "platform/filesystem/XVFileSystem.h"

#include <minizip/zip.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace Velmora::Oravex::Data {

namespace {

// Keeps the last path component, so the archive holds no folders: both "/a/b.xml" and "b.xml"
// become "b.xml".
std::string entryName(const std::wstring& filePath)
{
    std::size_t start = 0;
    while (start < filePath.size() && (filePath[start] == L'/' || filePath[start] == L'\\'))
        ++start;
    const std::size_t cut = filePath.find_last_of(L"/\\");
    const std::wstring name =
        (cut == std::wstring::npos || cut < start) ? filePath.substr(start) : filePath.substr(cut + 1);
    return Foundation::XVString(name).getString();
}

} // namespace

// Adds one file to the archive per call. With append false an existing archive is deleted first,
// so only the first file of a new archive may be passed that way. After a false result the archive
// may still exist with an empty or partial entry.
bool addFileToZip(const std::wstring& archivePath, const std::wstring& filePath, bool append)
{
    using namespace ProjectConstants;
    const std::string archive = Foundation::XVString(archivePath).getString();
    if (!append && Foundation::XVFileSystem::exists(archivePath))
        Foundation::XVFileSystem::remove(archivePath);

    std::vector<char> buffer;
    try {
        // The buffer is allocated before the archive is opened, so running out of memory leaves no
        // handle to close.
        buffer.resize(kZipCopyBufferSize);
    } catch (const std::bad_alloc&) {
        return false;
    }
    zlib_filefunc64_def functions;
    fill_fopen64_filefunc(&functions);
    zipFile zip =
        zipOpen2_64(archive.c_str(), append ? APPEND_STATUS_ADDINZIP : APPEND_STATUS_CREATE, nullptr, &functions);
    if (zip == nullptr)
        return false;

    zip_fileinfo info;
    // The zeroed info carries no date or attributes from the source file into the entry.
    std::memset(&info, 0, sizeof(info));
    const std::string name = entryName(filePath);
    if (zipOpenNewFileInZip3_64(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, kZipMethodDeflate, kZipLevel,
                                0, kZipWindowBits, kZipMemoryLevel, Z_DEFAULT_STRATEGY, nullptr, 0, 0) != ZIP_OK) {
        zipClose(zip, nullptr);
        return false;
    }
    std::FILE* file = std::fopen(Foundation::XVString(filePath).getString().c_str(), "rb");
    if (file == nullptr) {
        // The entry is closed before the archive that contains it, as on the normal path below.
        zipCloseFileInZip(zip);
        zipClose(zip, nullptr);
        return false;
    }
    bool ok = true;
    for (;;) {
        const std::size_t got = std::fread(buffer.data(), 1, buffer.size(), file);
        if (got > 0 && zipWriteInFileInZip(zip, buffer.data(), static_cast<unsigned>(got)) < 0) {
            ok = false;
            break;
        }
        // A file whose size is an exact multiple of the buffer ends with a read of 0 bytes, which
        // skips the write and stops here.
        if (got < buffer.size()) {
            ok = std::ferror(file) == 0; // a short read is the end of the file or an error
            break;
        }
    }
    std::fclose(file);
    // Closing writes the remaining compressed data, and zipClose writes the central directory, so
    // a full disk may show up only here. Both calls also run after a failed write, to release the
    // handles.
    if (zipCloseFileInZip(zip) != ZIP_OK)
        ok = false;
    if (zipClose(zip, nullptr) != ZIP_OK)
        ok = false;
    return ok;
}

} // namespace Velmora::Oravex::Data
