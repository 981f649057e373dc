#pragma once
// The reader table: a file's lower-case extension chooses the data source and the scan
// processor that read it, whether the file is gridded, and (for container formats) the
// multi-scan file manager. getFormatFactory() creates and fills the one table of the process on
// first use, safely when several threads ask first; afterwards it is only read. Extensions the
// table does not know are offered to the import plug-ins (ImportCodecUtils).

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "scanrecords/ScanImportData.h"
#include "scanrecords/PointCloudProcessor.h"
#include "platform/foundation/IXVFileManager.h"
#include "platform/foundation/IXVUserDataSource.h"

namespace Velmora::Oravex::ImportExport {

class FileReaderFactory {
public:
    // Builds the processor for a file and puts the data source it reads into source; the
    // caller owns both and destroys the processor first.
    using ProcessorMaker = std::function<std::unique_ptr<PointCloudProcessor>(
        const std::wstring& path, std::unique_ptr<Foundation::IXVUserDataSource>& source, const ScanImportData& scan,
        const std::wstring& tempDirectory)>;
    using StructuredFlag = std::function<bool(const std::wstring& path)>;
    using FileManagerGetter = std::function<Foundation::IXVFileManager*()>;

    // An empty table; registerDefaultReaders fills it as getFormatFactory does.
    FileReaderFactory();
    FileReaderFactory(const FileReaderFactory&) = delete;
    FileReaderFactory& operator=(const FileReaderFactory&) = delete;
    ~FileReaderFactory();

    // The built-in readers: text columns, E57 (when native E57 support is on) and range images.
    void registerDefaultReaders();
    void registerReader(const std::wstring& extension, ProcessorMaker maker, StructuredFlag structured);
    void registerFileManager(const std::wstring& extension, FileManagerGetter getter);

    // None, with source left as it was, when the extension is not registered.
    std::unique_ptr<PointCloudProcessor> createProcessor(const std::wstring& path,
                                                         std::unique_ptr<Foundation::IXVUserDataSource>& source,
                                                         const ScanImportData& scan,
                                                         const std::wstring& tempDirectory) const;
    // False when the extension is not registered.
    bool isStructured(const std::wstring& path) const;
    // Null when the extension has no multi-scan file manager.
    Foundation::IXVFileManager* getFileManager(const std::wstring& path) const;
    bool hasReader(const std::wstring& path) const;

private:
    struct Reader {
        ProcessorMaker maker;
        StructuredFlag structured;
    };

    std::map<std::wstring, Reader> mReaders;
    std::map<std::wstring, FileManagerGetter> mFileManagers;
};

FileReaderFactory& getFormatFactory();

} // namespace Velmora::Oravex::ImportExport
