#pragma once
// A small tmpfs mounted for one test, to make a disk run full at a chosen size. Mounting needs
// root (or the mount capability); where it is refused, mounted() is false and the test skips
// with why(). Unmounted (lazily, so a file still open cannot keep it) and removed at the end.

#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>

namespace xvtest {

class SmallTmpfs {
public:
    explicit SmallTmpfs(std::size_t bytes)
    {
        std::random_device rd;
        mPath = std::filesystem::temp_directory_path() / ("xv-tmpfs-" + std::to_string(rd()) + std::to_string(rd()));
        std::error_code ec;
        std::filesystem::create_directories(mPath, ec);
        const std::string options = "size=" + std::to_string(bytes) + ",mode=0700";
        if (::mount("tmpfs", mPath.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0)
            mMounted = true;
        else
            mWhy = std::string("cannot mount a small tmpfs: ") + std::strerror(errno);
    }
    ~SmallTmpfs()
    {
        if (mMounted)
            ::umount2(mPath.c_str(), MNT_DETACH);
        std::error_code ec;
        std::filesystem::remove_all(mPath, ec);
    }
    SmallTmpfs(const SmallTmpfs&) = delete;
    SmallTmpfs& operator=(const SmallTmpfs&) = delete;

    bool mounted() const { return mMounted; }
    const std::string& why() const { return mWhy; }
    const std::filesystem::path& path() const { return mPath; }

private:
    std::filesystem::path mPath;
    bool mMounted = false;
    std::string mWhy;
};

} // namespace xvtest
