#pragma once
// A fresh, private folder under the system's temporary folder for one test, removed with
// everything in it when the object goes. The name is made by mkdtemp ("xv-<tag>-XXXXXX"), so two
// tests running at once never share a folder.

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

namespace xvtest {

class TempFolder {
public:
    explicit TempFolder(const std::string& tag = "test")
    {
        std::string pattern = (std::filesystem::temp_directory_path() / ("xv-" + tag + "-XXXXXX")).string();
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("cannot make a temporary folder from " + pattern);
        mPath = pattern;
    }
    ~TempFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(mPath, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return mPath; }
    std::filesystem::path operator/(const std::string& name) const { return mPath / name; }
    // The path of an entry as text, for the interfaces that take UTF-8 or wide paths.
    std::string file(const std::string& name) const { return (mPath / name).string(); }
    std::wstring wfile(const std::string& name) const { return (mPath / name).wstring(); }
    std::wstring wpath() const { return mPath.wstring(); }
    // Writes bytes to a new file in the folder and returns its path.
    std::filesystem::path write(const std::string& name, const std::string& bytes) const
    {
        std::ofstream(mPath / name, std::ios::binary) << bytes;
        return mPath / name;
    }

private:
    std::filesystem::path mPath;
};

} // namespace xvtest
