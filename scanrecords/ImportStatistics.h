#pragma once
// Figures of the first scan of a conversion. The index task fills one; the converter copies it
// after its first scan and offers it to the host. A plain value record.

#include <cstdint>
#include <string>

namespace Velmora::Oravex::ImportExport {

struct ImportStatistics {
    ImportStatistics();
    ImportStatistics(const ImportStatistics&);
    ImportStatistics(ImportStatistics&&) noexcept;
    ImportStatistics& operator=(const ImportStatistics&);
    ImportStatistics& operator=(ImportStatistics&&) noexcept;
    ~ImportStatistics();

    std::wstring extension;           // lower-case extension of the source file, with its dot
    std::uint64_t fileSize = 0;       // bytes; 0 when the size cannot be read
    std::uint64_t elapsedSeconds = 0; // whole seconds from the start of indexing to its end
};

} // namespace Velmora::Oravex::ImportExport
