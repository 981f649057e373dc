#pragma once
// Test helpers for the E57 sources and processor: a fresh temporary folder per test, the
// path of a shared fixture, and writing a test-writer file into the folder.

#include "e57/E57TestWriter.h"
#include "scanrecords/ImportTextUtils.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

namespace Velmora::Oravex::ImportExport::TestSupport {

class E57TestFolder {
public:
    E57TestFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "xv-e57s-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("cannot create a temporary folder");
        mPath = pattern;
    }
    ~E57TestFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(mPath, ignored);
    }
    E57TestFolder(const E57TestFolder&) = delete;
    E57TestFolder& operator=(const E57TestFolder&) = delete;

    const std::filesystem::path& path() const { return mPath; }

    // Writes the file and returns its path as the wide string the pipeline uses.
    std::wstring write(const std::string& name, const E57::TestSupport::TestFile& file) const
    {
        const std::filesystem::path p = mPath / name;
        E57::TestSupport::writeE57File(p.string(), E57::TestSupport::writeE57(file).bytes);
        return toWString(p.string());
    }

private:
    std::filesystem::path mPath;
};

inline std::wstring e57Fixture(const std::string& name)
{
    return toWString((std::filesystem::path(XV_FIXTURES_DIR) / "e57" / name).string());
}

// A scan of cartesian double points with an optional invalid-state field.
inline E57::TestSupport::TestScan cartesianScan(const std::string& guid, const std::vector<double>& xs,
                                                const std::vector<double>& ys, const std::vector<double>& zs)
{
    using E57::TestSupport::TestField;
    E57::TestSupport::TestScan s;
    s.guid = guid;
    s.fields.push_back(TestField::real("cartesianX", false, xs));
    s.fields.push_back(TestField::real("cartesianY", false, ys));
    s.fields.push_back(TestField::real("cartesianZ", false, zs));
    return s;
}

} // namespace Velmora::Oravex::ImportExport::TestSupport
