#pragma once
// The process-wide registry of multi-scan files: every sub-scan name maps to the file that holds
// it (its parent file) and to the scan's index inside that file. The import stage registers a
// file when the host adds it (addSubScans) and asks isValidSubScan when it opens a scan; the
// free functions around it derive names from paths and decide whether a scan is gridded.
// Created on first use of getImportFileManager(); host threads and the conversion worker call
// it; every operation holds the registry's lock for its whole duration.
//
// Names are file stems: names read from a file are made path-safe, and a name that another
// file already uses is given a free variant ("<file>_<name>", then "_001", ...), so two files
// with equally named scans never share records or output files.

#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/foundation/XVString.h"

namespace Velmora::Oravex::Data {
class IXVShotRepository;
}

namespace Velmora::Oravex::ImportExport::ImportUtils {

class ImportFileManager {
public:
    ImportFileManager();
    ImportFileManager(const ImportFileManager& other);
    ImportFileManager(ImportFileManager&& other) noexcept;
    ImportFileManager& operator=(const ImportFileManager& other);
    ImportFileManager& operator=(ImportFileManager&& other) noexcept;
    ~ImportFileManager();

    // Registers the sub-scans of a file through the multi-scan file manager of its extension,
    // else through a plug-in parser. True when the file was registered now or before; false
    // when neither knows it (the file is then a single scan).
    bool addSubScans(const std::wstring& parentFile);
    // Registers the sub-scans of the raw file of every shot of a project's registration
    // repository (an XVDataRepository) whose raw file exists; the files' results are not used.
    void addSubScans(const Data::IXVShotRepository& repository);
    // Names of the sub-scans registered with exactly this parent path, in name order.
    std::vector<std::wstring> getSubScans(const std::wstring& parentFile) const;
    bool isSubScanParentFile(const std::wstring& path) const;
    // True when the name is registered for a file that is the same file as parentFile; index
    // then receives the scan's position in that file.
    bool isValidSubScan(const std::wstring& subScanName, const std::wstring& parentFile, std::uint64_t& index) const;
    // The name the file itself gives a registered sub-scan (before it was made path-safe or
    // unique); false, with name untouched, when the sub-scan is not registered for that file.
    bool getContainerScanName(const std::wstring& subScanName, const std::wstring& parentFile,
                              std::wstring& name) const;
    // The structured flag a plug-in reported for the sub-scan when the file was registered.
    bool getRegisteredStructuredFlag(const std::wstring& subScanName, const std::wstring& parentFile,
                                     bool& structured) const;
    // The name a single-scan file is converted under: name made path-safe, or a free variant
    // of it when another file already uses it. The same file always gets the same name back.
    std::wstring claimScanName(const std::wstring& name, const std::wstring& file);
    void reset();

private:
    struct SubScanEntry {
        std::wstring parentFile;
        std::uint64_t index = 0;
        std::wstring containerName;   // as the file names it
        bool structuredKnown = false; // plug-in files: flag read at registration
        bool isStructured = false;
    };

    bool parseNativeFile(const std::wstring& path);
    bool parseExternalFile(const std::wstring& path);
    // A free registered name for a scan of file, starting from wanted; assigned holds the names
    // this registration already gave out.
    std::wstring chooseFreeName(const std::wstring& wanted, const std::wstring& file,
                                const std::set<std::wstring>& assigned) const;
    bool isNameUsedByOtherFile(const std::wstring& name, const std::wstring& file) const;
    const SubScanEntry* findValid(const std::wstring& subScanName, const std::wstring& parentFile) const;

    std::map<std::wstring, SubScanEntry> subScans;
    std::set<std::wstring> parentFiles;
    std::map<std::wstring, std::wstring> claimedNames; // single-scan name -> file
    mutable std::recursive_mutex registryMutex;
};

ImportFileManager& getImportFileManager();

// File name of path without its extension when that extension (any case) is a supported one,
// else the whole file name.
std::wstring getSupportedBasename(const std::wstring& path);
// Parent folder of path combined with getSupportedBasename(path), then extension (with its dot).
std::wstring replaceSupportedExtension(const std::wstring& path, const std::wstring& extension);
// Whether a scan (of a file) is gridded.
bool isStructuredData(const Foundation::XVString& scanName, const Foundation::XVString& filePath);
// Whether any registered sub-scan of the file is gridded; the extension decides for others.
bool isStructuredData(const Foundation::XVString& filePath);
// estimateAsciiPointCount, the text source's estimate, is declared with the text source
// (import/sources/text/AsciiPointCount.h).

} // namespace Velmora::Oravex::ImportExport::ImportUtils
