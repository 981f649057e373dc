/*
 * Runs file and folder operations on XVString paths by converting them to a std::filesystem path
 * or native string and folding system errors into a bool, -1 or an empty result. Calls share no
 * state but a random device per thread. randomName supplies the fresh names for unique folders,
 * unique files and the staging copy of a cross-device rename. The path-text functions touch no
 * disk and build on one another: basename and extension split the result of filename at
 * extensionStart.
 */
#include "platform/filesystem/XVFileSystem.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace Velmora::Oravex::Foundation {

namespace fs = std::filesystem;

namespace {

fs::path toPath(const XVString& s) { return fs::path(s.getString()); }

XVString fromPath(const fs::path& p) { return XVString(p.native()); }

std::wstring stripTrailingSeparators(std::wstring s)
{
    // The last character stays even when it is a separator, so the root "/" does not turn into an
    // empty path.
    while (s.size() > 1 && s.back() == L'/')
        s.pop_back();
    return s;
}

// Position where the extension of the last component starts, or npos.
std::size_t extensionStart(const std::wstring& s)
{
    const std::size_t slash = s.rfind(L'/');
    const std::size_t nameStart = slash == std::wstring::npos ? 0 : slash + 1;
    const std::size_t dot = s.rfind(L'.');
    // In "/d.x/name" the last dot is at 2 and the name starts at 5, so the dot belongs to a
    // folder; in ".hidden" both are 0. The name ".." gets past this test with its dot at 1, hence
    // the check below.
    if (dot == std::wstring::npos || dot <= nameStart)
        return std::wstring::npos;
    const std::wstring name = s.substr(nameStart);
    if (name == L"." || name == L"..")
        return std::wstring::npos;
    return dot;
}

// Yields "xv" and 16 base-36 digits, four from each 32-bit draw (36^4 is 1,679,616, well within
// its range). The name is only likely to be new, so callers create it exclusively or test for it,
// and try again when it is taken.
std::string randomName()
{
    thread_local std::random_device device;
    static const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string name = "xv";
    for (int i = 0; i < 4; ++i) {
        std::uint32_t r = device();
        for (int k = 0; k < 4; ++k) {
            name.push_back(digits[r % 36]);
            r /= 36;
        }
    }
    return name;
}

// Links inside the tree are copied as links, so a link to a parent folder cannot make the
// recursion endless. On false a partial tree may remain at `to`; the caller removes it.
bool copyTree(const fs::path& from, const fs::path& to)
{
    std::error_code ec;
    fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
    return !ec;
}

} // namespace

bool XVFileSystem::exists(const XVString& path)
{
    if (path.isEmpty())
        return false;
    std::error_code ec;
    return fs::exists(toPath(path), ec);
}

bool XVFileSystem::isFile(const XVString& path)
{
    if (path.isEmpty())
        return false;
    std::error_code ec;
    return fs::is_regular_file(toPath(path), ec);
}

bool XVFileSystem::isPlainFile(const XVString& path)
{
    if (path.isEmpty())
        return false;
    // lstat describes a link itself, so a link to a regular file is refused here although isFile
    // accepts it.
    struct stat info {};
    return ::lstat(path.getString().c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool XVFileSystem::isWritableFolder(const XVString& folder)
{
    return !folder.isEmpty() && ::access(folder.getString().c_str(), W_OK | X_OK) == 0;
}

bool XVFileSystem::isDirectory(const XVString& path)
{
    if (path.isEmpty())
        return false;
    std::error_code ec;
    return fs::is_directory(toPath(path), ec);
}

bool XVFileSystem::isEmpty(const XVString& path)
{
    if (path.isEmpty())
        return true;
    std::error_code ec;
    const fs::path p = toPath(path);
    if (!fs::exists(p, ec))
        return true;
    const bool empty = fs::is_empty(p, ec);
    // A folder that exists but cannot be read counts as not empty, so unknown content is not taken
    // for none.
    return ec ? false : empty;
}

std::int64_t XVFileSystem::fileSize(const XVString& path)
{
    if (!isFile(path))
        return -1;
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(toPath(path), ec);
    // A larger size would turn negative in the cast and could be confused with the failure value.
    if (ec || size > static_cast<std::uintmax_t>(INT64_MAX))
        return -1;
    return static_cast<std::int64_t>(size);
}

bool XVFileSystem::getFolderSize(const XVString& path, std::uint64_t& bytes)
{
    bytes = 0;
    if (!isDirectory(path))
        return false;
    std::error_code ec;
    fs::recursive_directory_iterator it(toPath(path), fs::directory_options::skip_permission_denied, ec);
    if (ec)
        return false;
    for (const fs::recursive_directory_iterator end; it != end; it.increment(ec)) {
        if (ec)
            return false;
        // Errors of one entry are kept apart from the walk's `ec`: a file that vanishes before it
        // is sized is left out of the sum, while a failed iterator step fails the call.
        // is_regular_file follows links, so the is_symlink test is what excludes linked files.
        std::error_code entryError;
        if (it->is_regular_file(entryError) && !it->is_symlink(entryError)) {
            const std::uintmax_t size = it->file_size(entryError);
            if (!entryError)
                bytes += size;
        }
    }
    return !ec;
}

XVBuffer<XVString> XVFileSystem::list(const XVString& folder, bool recursive)
{
    std::vector<fs::path> found;
    std::error_code ec;
    if (!folder.isEmpty()) {
        if (recursive) {
            fs::recursive_directory_iterator it(toPath(folder), fs::directory_options::skip_permission_denied, ec);
            for (const fs::recursive_directory_iterator end; !ec && it != end; it.increment(ec))
                found.push_back(it->path());
        } else {
            fs::directory_iterator it(toPath(folder), fs::directory_options::skip_permission_denied, ec);
            for (const fs::directory_iterator end; !ec && it != end; it.increment(ec))
                found.push_back(it->path());
        }
    }
    // Directory order is unspecified, so sorting makes the result repeatable. Paths compare
    // component by component, which puts a folder's contents right after it: "a", "a/x", "a-b".
    std::sort(found.begin(), found.end());
    XVBuffer<XVString> out;
    out.reserve(found.size());
    for (const fs::path& p : found)
        out.append(fromPath(p));
    return out;
}

bool XVFileSystem::remove(const XVString& path)
{
    if (path.isEmpty())
        return false;
    std::error_code ec;
    return fs::remove(toPath(path), ec) && !ec;
}

bool XVFileSystem::removeRegularFile(const XVString& path)
{
    if (path.isEmpty())
        return false;
    const std::string native = path.getString();
    struct stat info {};
    if (::lstat(native.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    return ::unlink(native.c_str()) == 0;
}

bool XVFileSystem::removeAll(const XVString& path)
{
    if (path.isEmpty())
        return false;
    std::error_code ec;
    const std::uintmax_t n = fs::remove_all(toPath(path), ec);
    // A missing path deletes 0 entries and so gives false, as it does in remove.
    return !ec && n != static_cast<std::uintmax_t>(-1) && n > 0;
}

bool XVFileSystem::rename(const XVString& from, const XVString& to)
{
    if (from.isEmpty() || to.isEmpty())
        return false;
    const fs::path src = toPath(from), dst = toPath(to);
    std::error_code ec;
    fs::rename(src, dst, ec);
    if (!ec)
        return true;
    // Any other error, such as a missing source, would not be cured by copying.
    if (ec != std::errc::cross_device_link)
        return false;

    // Different file systems: copy next to the target, then an atomic rename within the
    // target's file system, then drop the source.
    std::error_code statusError;
    const bool isDir = fs::is_directory(src, statusError);
    fs::path staging;
    for (int attempt = 0; attempt < 16; ++attempt) {
        fs::path candidate = dst;
        // += extends the last component where /= would add a folder level. "/d/scan.x" thus gets a
        // sibling starting "/d/scan.x.xvpart-xv", which keeps the second rename within one file
        // system.
        candidate += ".xvpart-" + randomName();
        if (!fs::exists(candidate, statusError)) {
            staging = candidate;
            break;
        }
    }
    if (staging.empty())
        return false;
    bool copied;
    if (isDir) {
        copied = copyTree(src, staging);
    } else {
        std::error_code copyError;
        copied = fs::copy_file(src, staging, fs::copy_options::none, copyError) && !copyError;
    }
    // The copy may have stopped halfway; only the staging entry is removed, so source and target
    // stay as they were.
    if (!copied) {
        fs::remove_all(staging, statusError);
        return false;
    }
    std::error_code renameError;
    fs::rename(staging, dst, renameError);
    if (renameError) {
        fs::remove_all(staging, statusError);
        return false;
    }
    // The source goes last, once the full copy bears the target's name. Failing to delete it does
    // not change the result, because the data has arrived.
    fs::remove_all(src, statusError);
    return true;
}

bool XVFileSystem::copyFile(const XVString& from, const XVString& to, bool overwrite)
{
    if (from.isEmpty() || to.isEmpty())
        return false;
    std::error_code ec;
    const bool done = fs::copy_file(toPath(from), toPath(to),
                                    overwrite ? fs::copy_options::overwrite_existing : fs::copy_options::none, ec);
    return done && !ec;
}

bool XVFileSystem::createDirectory(const XVString& path, bool recursive)
{
    if (path.isEmpty())
        return false;
    const fs::path p = toPath(path);
    std::error_code ec;
    if (recursive)
        fs::create_directories(p, ec);
    else
        fs::create_directory(p, ec);
    // The create calls also return false for a folder that already exists, so the final state is
    // tested instead of their result.
    std::error_code statusError;
    return fs::is_directory(p, statusError);
}

bool XVFileSystem::createUniqueSubdir(const XVString& parent, XVString& created)
{
    if (!isDirectory(parent))
        return false;
    const fs::path base = toPath(parent);
    for (int attempt = 0; attempt < 64; ++attempt) {
        const fs::path candidate = base / randomName();
        // mkdir fails with EEXIST when any entry of that name exists, so a folder made here
        // is new and ours alone.
        if (::mkdir(candidate.c_str(), 0700) == 0) {
            ::chmod(candidate.c_str(), 0700); // independent of the process umask
            created = fromPath(candidate);
            return true;
        }
        // Only a name collision is worth another random name; a missing permission would fail the
        // same way each time.
        if (errno != EEXIST)
            return false;
    }
    return false;
}

bool XVFileSystem::createUniqueFile(const XVString& folder, const XVString& stem, const XVString& extension,
                                    XVString& created)
{
    if (folder.isEmpty())
        return false;
    for (int attempt = 0; attempt < 64; ++attempt) {
        const XVString candidate = combine(
            folder, XVString(stem.getWString() + L"-" + XVString(randomName()).getWString() + extension.getWString()));
        // O_EXCL joins the existence test and the creation in one step and also fails on a link of
        // that name, so a file made by someone else is not opened.
        const int fd = ::open(candidate.getString().c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            ::close(fd);
            created = candidate;
            return true;
        }
        if (errno != EEXIST)
            return false;
    }
    return false;
}

XVString XVFileSystem::getTempDirectory()
{
    std::error_code ec;
    const fs::path p = fs::temp_directory_path(ec);
    return ec ? XVString("/tmp") : fromPath(p);
}

bool XVFileSystem::createTempDirectory(XVString& created, const XVString& subPath)
{
    // The shared temporary folder is writable by everyone: a sub-path folder is used only
    // when it is a real folder of ours that nobody else may write into, so no other user can
    // swap our new folder for one of theirs. Otherwise the unique folder goes straight into
    // the temporary folder, whose sticky bit protects it.
    const fs::path tempRoot = toPath(getTempDirectory());
    fs::path parent = tempRoot;
    std::wstring sub = subPath.getWString();
    std::replace(sub.begin(), sub.end(), L'\\', L'/');
    bool usable = true;
    std::size_t start = 0;
    // "a\b" has become "a/b": part "a" moves start to 2, part "b" moves it to 4, past the size of
    // 3, which ends the loop. An empty sub-path gives one empty part and leaves parent at the
    // temporary folder. Parts hold no separator, so none is absolute and /= cannot discard the
    // parent.
    while (usable && start <= sub.size()) {
        std::size_t end = sub.find(L'/', start);
        if (end == std::wstring::npos)
            end = sub.size();
        const std::wstring part = sub.substr(start, end - start);
        start = end + 1;
        if (part.empty() || part == L".")
            continue;
        if (part == L"..") {
            usable = false;
            break;
        }
        parent /= toPath(XVString(part));
        // An existing entry is accepted for now; the check below decides whether it may be used.
        if (::mkdir(parent.c_str(), 0700) != 0 && errno != EEXIST) {
            usable = false;
            break;
        }
        struct stat st {};
        // Each level is checked before the next is created inside it. lstat makes a link to a
        // folder fail S_ISDIR; of the modes, 0755 passes and 0775 does not.
        usable = ::lstat(parent.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
                 (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
    }
    return createUniqueSubdir(fromPath(usable ? parent : tempRoot), created);
}

bool XVFileSystem::equivalent(const XVString& a, const XVString& b)
{
    if (a.isEmpty() || b.isEmpty())
        return false;
    std::error_code ec;
    const bool same = fs::equivalent(toPath(a), toPath(b), ec);
    return !ec && same;
}

XVString XVFileSystem::combine(const XVString& a, const XVString& b)
{
    if (a.isEmpty())
        return b;
    if (b.isEmpty())
        return a;
    std::wstring left = a.getWString();
    // Unlike stripTrailingSeparators this may empty the text: combine("/", "a") gets an empty left
    // part and gives "/a", not "//a".
    while (!left.empty() && left.back() == L'/')
        left.pop_back();
    const std::wstring& rightFull = b.getWString();
    std::size_t start = 0;
    while (start < rightFull.size() && rightFull[start] == L'/')
        ++start;
    return XVString(left + L"/" + rightFull.substr(start));
}

XVString XVFileSystem::parentPath(const XVString& path)
{
    const std::wstring s = stripTrailingSeparators(path.getWString());
    const std::size_t slash = s.rfind(L'/');
    if (slash == std::wstring::npos)
        return XVString();
    // "/" is its own parent, so a loop that climbs an absolute path must stop when the path no
    // longer changes; a relative one ends in an empty string.
    if (slash == 0)
        return XVString(L"/");
    std::wstring parent = s.substr(0, slash);
    // Doubled separators need a second strip: "/d//name" is cut to "/d/" and then becomes "/d".
    return XVString(stripTrailingSeparators(parent));
}

XVString XVFileSystem::filename(const XVString& path)
{
    const std::wstring s = stripTrailingSeparators(path.getWString());
    if (s == L"/")
        return XVString();
    const std::size_t slash = s.rfind(L'/');
    return XVString(slash == std::wstring::npos ? s : s.substr(slash + 1));
}

XVString XVFileSystem::basename(const XVString& path)
{
    const std::wstring name = filename(path).getWString();
    const std::size_t dot = extensionStart(name);
    return XVString(dot == std::wstring::npos ? name : name.substr(0, dot));
}

XVString XVFileSystem::extension(const XVString& path)
{
    const std::wstring name = filename(path).getWString();
    const std::size_t dot = extensionStart(name);
    return XVString(dot == std::wstring::npos ? std::wstring() : name.substr(dot));
}

XVString XVFileSystem::lowercaseExtension(const XVString& path)
{
    XVString ext = extension(path);
    return ext.toLower();
}

XVString XVFileSystem::replaceExtension(const XVString& path, const XVString& ext)
{
    std::wstring s = stripTrailingSeparators(path.getWString());
    // Only the last extension is replaced: "scan.tar.gz" with "las" becomes "scan.tar.las", while
    // ".hidden" becomes ".hidden.las".
    const std::size_t dot = extensionStart(s);
    if (dot != std::wstring::npos)
        s.resize(dot);
    std::wstring e = ext.getWString();
    if (!e.empty() && e.front() != L'.')
        e.insert(e.begin(), L'.');
    return XVString(s + e);
}

XVString XVFileSystem::pathSeparator() { return XVString(L"/"); }

} // namespace Velmora::Oravex::Foundation
