#pragma once
// A folder that refuses new files while the guard lives, for tests of failed writes: read-only
// permissions, or for root (whom permissions do not stop) the immutable inode flag. locked()
// is false where neither works; the folder is writable again after release() or the guard.

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <system_error>
#include <utility>

namespace test_support {

// Sets or clears the immutable inode flag: the one way to refuse writes in a folder to root.
inline bool setImmutable(const std::filesystem::path& path, bool on)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
    if (fd < 0)
        return false;
    int flags = 0;
    bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (ok) {
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return ok;
}

class WriteLock {
public:
    explicit WriteLock(std::filesystem::path folder) : mFolder(std::move(folder))
    {
        namespace fs = std::filesystem;
        std::error_code ec;
        fs::permissions(mFolder, fs::perms::owner_read | fs::perms::owner_exec, fs::perm_options::replace, ec);
        mChmod = !ec;
        if (!refusesWrites())
            mImmutable = setImmutable(mFolder, true);
        mLocked = refusesWrites();
    }
    ~WriteLock() { release(); }
    WriteLock(const WriteLock&) = delete;
    WriteLock& operator=(const WriteLock&) = delete;

    bool locked() const { return mLocked; }
    void release()
    {
        namespace fs = std::filesystem;
        if (mImmutable)
            setImmutable(mFolder, false);
        mImmutable = false;
        if (mChmod) {
            std::error_code ec;
            fs::permissions(mFolder, fs::perms::owner_all, fs::perm_options::replace, ec);
        }
        mChmod = false;
    }

private:
    bool refusesWrites() const
    {
        const std::filesystem::path probe = mFolder / ".xv_write_probe";
        if (std::FILE* f = std::fopen(probe.c_str(), "wb")) {
            std::fclose(f);
            std::error_code ec;
            std::filesystem::remove(probe, ec);
            return false;
        }
        return true;
    }
    std::filesystem::path mFolder;
    bool mChmod = false;
    bool mImmutable = false;
    bool mLocked = false;
};

} // namespace test_support
