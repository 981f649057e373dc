#pragma once
// A fresh folder under the system's temporary folder for one test, removed with everything
// in it when the test ends. Header-only.

#include <filesystem>
#include <random>
#include <string>

namespace test_support {

class ScratchFolder {
public:
    explicit ScratchFolder(const std::string& prefix = "xv-test")
    {
        std::random_device rd;
        for (int attempt = 0; attempt < 100; ++attempt) {
            const auto candidate =
                std::filesystem::temp_directory_path() / (prefix + "-" + std::to_string(rd()) + std::to_string(rd()));
            std::error_code ec;
            if (std::filesystem::create_directory(candidate, ec)) {
                mPath = candidate;
                return;
            }
        }
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    ~ScratchFolder()
    {
        std::error_code ec;
        if (!mPath.empty()) {
            // A test may have made a folder read-only; give the owner back write access first.
            for (auto it = std::filesystem::recursive_directory_iterator(mPath, ec);
                 !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
                if (it->is_directory(ec))
                    std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                                 std::filesystem::perm_options::add, ec);
            std::filesystem::permissions(mPath, std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                         ec);
            std::filesystem::remove_all(mPath, ec);
        }
    }

    const std::filesystem::path& path() const { return mPath; }
    std::string file(const std::string& name) const { return (mPath / name).string(); }

private:
    std::filesystem::path mPath;
};

} // namespace test_support
