#include "TempFolderOwnership.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

namespace XvConvert {

namespace {

constexpr std::string_view MarkTitle = "xvconvert temporary folder";
// A mark is a few dozen bytes; anything larger is not ours.
constexpr std::size_t MarkMaxBytes = 256;
// Sub-folders of a run's temporary folder are one level deep (one per scan); a little slack.
constexpr int MaxRemovalDepth = 4;
// Bounds the sweep, whatever the parent holds.
constexpr int MaxFoldersExamined = 10000;

class Fd {
public:
    explicit Fd(int fd) : mFd(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd()
    {
        if (mFd >= 0)
            ::close(mFd);
    }
    int get() const { return mFd; }

private:
    int mFd;
};

bool parseUnsigned(std::string_view text, unsigned long long& value)
{
    if (text.empty() || text.size() > 20)
        return false;
    value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return false;
        const unsigned long long digit = static_cast<unsigned long long>(c - '0');
        if (value > (~0ULL - digit) / 10)
            return false;
        value = value * 10 + digit;
    }
    return true;
}

std::string markText(const ProcessIdentity& owner)
{
    return std::string(MarkTitle) + "\npid " + std::to_string(owner.pid) + "\nstart " +
           std::to_string(owner.startTicks) + "\n";
}

// Reads the owner from the mark in an open folder; false when it is missing or not ours.
bool readMark(int folderFd, ProcessIdentity& owner)
{
    const Fd fd(::openat(folderFd, OwnerMarkName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (fd.get() < 0)
        return false;
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid() ||
        static_cast<std::size_t>(info.st_size) > MarkMaxBytes)
        return false;
    char buffer[MarkMaxBytes + 1];
    const ssize_t got = ::read(fd.get(), buffer, MarkMaxBytes);
    if (got <= 0)
        return false;
    const std::string_view text(buffer, static_cast<std::size_t>(got));
    const std::string_view pidKey = "\npid ";
    const std::string_view startKey = "\nstart ";
    if (text.substr(0, MarkTitle.size()) != MarkTitle)
        return false;
    const std::size_t pidAt = text.find(pidKey);
    const std::size_t startAt = text.find(startKey);
    if (pidAt == std::string_view::npos || startAt == std::string_view::npos || startAt < pidAt)
        return false;
    const std::size_t pidBegin = pidAt + pidKey.size();
    const std::size_t startBegin = startAt + startKey.size();
    const std::size_t startEnd = text.find('\n', startBegin);
    unsigned long long pid = 0;
    unsigned long long start = 0;
    if (!parseUnsigned(text.substr(pidBegin, startAt - pidBegin), pid) || pid == 0 ||
        pid > static_cast<unsigned long long>(~0U >> 1) ||
        !parseUnsigned(text.substr(startBegin,
                                   startEnd == std::string_view::npos ? std::string_view::npos : startEnd - startBegin),
                       start))
        return false;
    owner.pid = static_cast<pid_t>(pid);
    owner.startTicks = start;
    return true;
}

bool ownerIsRunning(const ProcessIdentity& owner)
{
    ProcessIdentity running;
    if (!readProcessIdentity(owner.pid, running))
        return false;
    // Same id but a later start: the id was reused by another process.
    return running.startTicks == owner.startTicks;
}

// Removes the regular files below an open folder and the sub-folders that end up empty.
// True when the folder holds nothing else afterwards (apart from the mark at the top).
bool removeRegularFiles(int folderFd, int depth, bool top)
{
    const int listFd = ::dup(folderFd);
    if (listFd < 0)
        return false;
    DIR* dir = ::fdopendir(listFd);
    if (dir == nullptr) {
        ::close(listFd);
        return false;
    }
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == ".." || (top && name == OwnerMarkName))
            continue;
        names.emplace_back(name);
    }
    ::closedir(dir);

    bool emptied = true;
    for (const std::string& name : names) {
        struct stat info {};
        if (::fstatat(folderFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
            emptied = false;
            continue;
        }
        if (S_ISREG(info.st_mode)) {
            emptied = ::unlinkat(folderFd, name.c_str(), 0) == 0 && emptied;
        } else if (S_ISDIR(info.st_mode) && depth < MaxRemovalDepth) {
            const Fd sub(::openat(folderFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            const bool subEmptied = sub.get() >= 0 && removeRegularFiles(sub.get(), depth + 1, false);
            emptied = subEmptied && ::unlinkat(folderFd, name.c_str(), AT_REMOVEDIR) == 0 && emptied;
        } else {
            emptied = false; // links, FIFOs, devices, sockets: not ours to remove
        }
    }
    return emptied;
}

bool privateFolderOfOurs(const struct stat& info)
{
    return S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

} // namespace

bool readProcessIdentity(pid_t pid, ProcessIdentity& identity)
{
    if (pid <= 0)
        return false;
    const std::string path = "/proc/" + std::to_string(pid) + "/stat";
    const Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0)
        return false;
    char buffer[1024];
    const ssize_t got = ::read(fd.get(), buffer, sizeof buffer - 1);
    if (got <= 0)
        return false;
    const std::string_view text(buffer, static_cast<std::size_t>(got));
    // The command name in parentheses may hold blanks and ')' itself: fields follow the last ')'.
    const std::size_t close = text.rfind(')');
    if (close == std::string_view::npos)
        return false;
    // Fields after the name start with the state (field 3); the start time is field 22.
    std::size_t at = close + 1;
    int field = 2;
    std::string_view value;
    while (at < text.size() && field < 22) {
        while (at < text.size() && text[at] == ' ')
            ++at;
        const std::size_t end = std::min(text.find(' ', at), text.size());
        ++field;
        value = text.substr(at, end - at);
        at = end;
    }
    unsigned long long start = 0;
    if (field != 22 || !parseUnsigned(value, start))
        return false;
    identity.pid = pid;
    identity.startTicks = start;
    return true;
}

bool markTempFolderAsOwned(const std::string& folder, const ProcessIdentity& owner, std::string& problem)
{
    // The mark is written under a side name and linked into place, so a run killed while
    // marking never leaves a half-written mark that the next run could not read.
    const std::string path = folder + "/" + OwnerMarkName;
    const std::string part = path + ".part";
    const std::string text = markText(owner);
    bool written = false;
    {
        const Fd fd(::open(part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (fd.get() < 0) {
            problem = "cannot mark the temporary folder " + folder + ": " + std::strerror(errno);
            return false;
        }
        written = ::write(fd.get(), text.data(), text.size()) == static_cast<ssize_t>(text.size());
    }
    // link, unlike rename, refuses a mark that is already there.
    const bool placed = written && ::link(part.c_str(), path.c_str()) == 0;
    if (!placed)
        problem = "cannot mark the temporary folder " + folder + ": " + std::strerror(errno);
    ::unlink(part.c_str());
    return placed;
}

int removeAbandonedTempFolders(const std::string& parent)
{
    // Without process identities every owner would look gone.
    ProcessIdentity self;
    if (!readProcessIdentity(::getpid(), self))
        return 0;
    const Fd parentFd(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat parentInfo {};
    if (parentFd.get() < 0 || ::fstat(parentFd.get(), &parentInfo) != 0 || !privateFolderOfOurs(parentInfo))
        return 0;
    std::vector<std::string> names;
    {
        const int listFd = ::dup(parentFd.get());
        DIR* dir = listFd >= 0 ? ::fdopendir(listFd) : nullptr;
        if (dir == nullptr) {
            if (listFd >= 0)
                ::close(listFd);
            return 0;
        }
        while (const dirent* entry = ::readdir(dir)) {
            const std::string_view name = entry->d_name;
            if (name != "." && name != "..")
                names.emplace_back(name);
            if (names.size() >= static_cast<std::size_t>(MaxFoldersExamined))
                break;
        }
        ::closedir(dir);
    }
    int removed = 0;
    for (const std::string& name : names) {
        const Fd folder(::openat(parentFd.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        struct stat info {};
        if (folder.get() < 0 || ::fstat(folder.get(), &info) != 0 || !privateFolderOfOurs(info))
            continue;
        ProcessIdentity owner;
        if (!readMark(folder.get(), owner) || ownerIsRunning(owner))
            continue;
        if (!removeRegularFiles(folder.get(), 0, true))
            continue; // something that is not ours stays, and the mark with it
        if (::unlinkat(folder.get(), OwnerMarkName, 0) == 0 &&
            ::unlinkat(parentFd.get(), name.c_str(), AT_REMOVEDIR) == 0)
            ++removed;
    }
    return removed;
}

} // namespace XvConvert
