#pragma once
// A container file that holds several scans (sub-scans). The multi-scan registry calls
// addParentFile once per file, then asks for the sub-scan names and whether each is gridded.

#include <string>
#include <vector>

namespace Velmora::Oravex::Foundation {

class IXVFileManager {
public:
    IXVFileManager() = default;
    IXVFileManager(const IXVFileManager&) = default;
    IXVFileManager& operator=(const IXVFileManager&) = default;
    virtual ~IXVFileManager() = default;

    // Reads the container and registers its sub-scans.
    virtual void addParentFile(const std::wstring& parentPath) = 0;
    // Sub-scan names in the manager's order; empty for an unknown file.
    virtual std::vector<std::wstring> getSubFiles(const std::wstring& parentPath) const = 0;
    // False for an unknown pair.
    virtual bool isStructured(const std::wstring& parentPath, const std::wstring& subScan) const = 0;
};

} // namespace Velmora::Oravex::Foundation
