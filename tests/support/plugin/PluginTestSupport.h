/*
 * Gives a test its own plug-in folder, filled from the build tree with just the plug-ins it names
 * and open to extra files through writeFile.
 */
#pragma once
// A fresh folder holding copies of the test plug-ins, removed again at the end of a test.

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <random>
#include <string>

#include "import/sources/plugin/ImportPluginMgr.h"

namespace xvtest {

inline std::filesystem::path builtPluginDir() { return std::filesystem::path(XV_BINARY_DIR) / "tests/plugins/xvip"; }

class PluginFolder {
public:
    explicit PluginFolder(std::initializer_list<const char*> plugins)
    {
        std::random_device rd;
        mPath = std::filesystem::temp_directory_path() / ("xv-plugins-" + std::to_string(rd()) + std::to_string(rd()));
        std::filesystem::create_directories(mPath);
        // copy_file throws when a named plug-in has not been built, so a misspelt name shows up at
        // once.
        for (const char* name : plugins)
            std::filesystem::copy_file(builtPluginDir() / (std::string(name) + ".xvip"),
                                       mPath / (std::string(name) + ".xvip"));
    }
    ~PluginFolder()
    {
        // Unloading comes first because Windows refuses to delete a library that is still loaded.
        Velmora::Oravex::ImportExport::ImportPluginMgr::instance().unloadPlugins();
        std::error_code ec;
        // The error_code overload reports failure without throwing out of the destructor.
        std::filesystem::remove_all(mPath, ec);
    }
    const std::filesystem::path& path() const { return mPath; }
    void writeFile(const std::string& name, const std::string& text) const { std::ofstream(mPath / name) << text; }

private:
    std::filesystem::path mPath;
};

} // namespace xvtest
