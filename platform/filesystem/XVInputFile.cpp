/*
 * Opens a path without blocking and checks the resulting descriptor, then either wraps it in a
 * stream or closes it again when only the check was wanted.
 */
#include "platform/filesystem/XVInputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace Velmora::Oravex::Foundation {

namespace {

int openRegularDescriptor(const std::string& utf8Path, std::string& problem)
{
    const int fd = ::open(utf8Path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        problem = "cannot open " + utf8Path + ": " + std::strerror(errno);
        return -1;
    }
    struct stat info {};
    // fstat asks about the opened descriptor, not the path, so the file checked is the one that is
    // read even if the path is replaced meanwhile.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        problem = utf8Path + " is not a regular file";
        return -1;
    }
    return fd;
}

} // namespace

std::FILE* openRegularFileForReading(const std::string& utf8Path, std::string& problem)
{
    const int fd = openRegularDescriptor(utf8Path, problem);
    if (fd < 0)
        return nullptr;
    // O_NONBLOCK was needed only for the open; clearing it gives the stream ordinary blocking
    // reads.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags != -1)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    std::FILE* file = ::fdopen(fd, "rb");
    if (file == nullptr) {
        problem = "cannot open " + utf8Path + ": " + std::strerror(errno);
        ::close(fd);
    }
    return file;
}

bool checkRegularInputFile(const std::string& utf8Path, std::string& problem)
{
    const int fd = openRegularDescriptor(utf8Path, problem);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

} // namespace Velmora::Oravex::Foundation
