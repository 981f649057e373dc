/*
 * Chooses, by a path's extension, the maker that builds a data source and the processor reading
 * from it. Registration fills two separate maps, one for makers and one for multi-scan file
 * managers, and both registration and lookup work on lower-case keys. A maker returns the
 * processor and hands over the source through a reference, since the processor is constructed from
 * that source and the caller has to keep both. getFormatFactory creates the shared table on first
 * use and fills it through registerDefaultReaders before returning it.
 */
#include "import/selection/FileReaderFactory.h"

#include <cwctype>
#include <utility>

#include "import/selection/ImportFileManager.h"
#include "import/processing/DataSourceProcessor.h"
#include "import/processing/StructuredDataSourceProcessor.h"
#include "import/sources/e57/E57FileManager.h"
#include "import/sources/e57/E57StructuredDataSource.h"
#include "import/sources/e57/E57UnstructuredDataSource.h"
#include "import/sources/tempfile/SphericalDataSource.h"
#include "import/sources/text/AsciiDataSource.h"
#include "platform/config/XVImportSupportConfig.h"
#include "platform/filesystem/XVFileSystem.h"

namespace Velmora::Oravex::ImportExport {

using Foundation::IXVUserDataSource;
using Foundation::XVFileSystem;
using Foundation::XVString;

namespace {

// Tiles the range-image source keeps decompressed, and its pixel step (every pixel).
constexpr std::uint64_t RangeImageSourceCachedTiles = 250;
constexpr std::uint64_t RangeImageSourceStep = 1;

std::wstring lowerExtension(const std::wstring& path)
{
    return XVFileSystem::lowercaseExtension(XVString(path)).getWString();
}

// Registration keys pass through here, so registering ".PTS" fills the same entry that
// lowerExtension finds for "a.pts" or "a.Pts".
std::wstring lowerText(std::wstring text)
{
    for (wchar_t& c : text)
        c = static_cast<wchar_t>(std::towlower(c));
    return text;
}

void registerTextReaders(FileReaderFactory& factory)
{
    const auto maker = [](const std::wstring&, std::unique_ptr<IXVUserDataSource>& source, const ScanImportData& scan,
                          const std::wstring&) -> std::unique_ptr<PointCloudProcessor> {
        // The processor is constructed from *text while the maker still owns it. Moving the
        // unique_ptr into source afterwards changes the owner but not the object's address, so the
        // processor's source stays in place.
        auto text = std::make_unique<AsciiDataSource>(scan.filePath, scan.textProperties);
        auto processor = std::make_unique<DataSourceProcessor<BasicOctreeImportPoint>>(*text, scan.scanName, true);
        source = std::move(text);
        return processor;
    };
    const auto unstructured = [](const std::wstring&) { return false; };
    for (const wchar_t* extension : {L".pts", L".xyz", L".txt"})
        factory.registerReader(extension, maker, unstructured);
}

void registerE57Readers(FileReaderFactory& factory)
{
    const auto maker = [](const std::wstring& path, std::unique_ptr<IXVUserDataSource>& source,
                          const ScanImportData& scan, const std::wstring&) -> std::unique_ptr<PointCloudProcessor> {
        // The E57 sources know the scan by the name the file gives it, which the registry may
        // have made path-safe or unique for the scan record.
        std::wstring containerName = scan.scanName;
        // The result needs no check: containerName is overwritten only when the registry knows
        // this scan for this file, and otherwise keeps the record's scan name set above.
        ImportUtils::getImportFileManager().getContainerScanName(scan.scanName, scan.filePath, containerName);
        // Asks with the registered name, because the registry is keyed by it, while the sources
        // below get containerName. The answer fixes source, processor and point type together, so
        // change them as a set.
        if (ImportUtils::isStructuredData(XVString(scan.scanName), XVString(scan.filePath))) {
            auto e57 = std::make_unique<E57StructuredDataSource>(path, containerName);
            auto processor =
                std::make_unique<StructuredDataSourceProcessor<StructuredOctreeImportPoint>>(*e57, scan.scanName);
            source = std::move(e57);
            return processor;
        }
        auto e57 = std::make_unique<E57UnstructuredDataSource>(path, containerName);
        auto processor = std::make_unique<DataSourceProcessor<BasicOctreeImportPoint>>(*e57, scan.scanName, true);
        source = std::move(e57);
        return processor;
    };
    // The extension alone cannot tell whether an E57 scan is gridded, so this flag is just the
    // fallback; ImportUtils::isStructuredData asks the file manager first for registered scans.
    factory.registerReader(L".e57", maker, [](const std::wstring&) { return false; });
    factory.registerFileManager(L".e57", []() -> Foundation::IXVFileManager* { return &E57FileManager::instance(); });
}

void registerRangeImageReader(FileReaderFactory& factory)
{
    const auto maker = [](const std::wstring&, std::unique_ptr<IXVUserDataSource>& source, const ScanImportData& scan,
                          const std::wstring&) -> std::unique_ptr<PointCloudProcessor> {
        auto image = std::make_unique<Data::SphericalDataSource>(XVString(scan.filePath), RangeImageSourceCachedTiles,
                                                                 RangeImageSourceStep);
        auto processor =
            std::make_unique<StructuredDataSourceProcessor<StructuredOctreeImportPoint>>(*image, scan.filePath);
        source = std::move(image);
        return processor;
    };
    factory.registerReader(L".xvc", maker, [](const std::wstring&) { return true; });
}

} // namespace

FileReaderFactory::FileReaderFactory() = default;
FileReaderFactory::~FileReaderFactory() = default;

void FileReaderFactory::registerDefaultReaders()
{
    registerTextReaders(*this);
    // With native support off, ".e57" gets neither reader nor file manager here, and
    // ImportFileManager::addSubScans then turns to the plug-in parsers for such files.
    if (Foundation::XVImportSupportConfig::isE57NativeSupportEnabled())
        registerE57Readers(*this);
    registerRangeImageReader(*this);
}

void FileReaderFactory::registerReader(const std::wstring& extension, ProcessorMaker maker, StructuredFlag structured)
{
    // Registering an extension again replaces its maker and its flag together.
    mReaders[lowerText(extension)] = Reader{std::move(maker), std::move(structured)};
}

void FileReaderFactory::registerFileManager(const std::wstring& extension, FileManagerGetter getter)
{
    mFileManagers[lowerText(extension)] = std::move(getter);
}

std::unique_ptr<PointCloudProcessor> FileReaderFactory::createProcessor(const std::wstring& path,
                                                                        std::unique_ptr<IXVUserDataSource>& source,
                                                                        const ScanImportData& scan,
                                                                        const std::wstring& tempDirectory) const
{
    const auto it = mReaders.find(lowerExtension(path));
    // Calling an empty std::function would throw, so an entry without a maker is treated like an
    // unknown extension.
    if (it == mReaders.end() || !it->second.maker)
        return nullptr;
    // The maker fills a local pointer, so the caller's source stays untouched when no processor
    // results.
    std::unique_ptr<IXVUserDataSource> made;
    std::unique_ptr<PointCloudProcessor> processor = it->second.maker(path, made, scan, tempDirectory);
    if (!processor)
        return nullptr;
    // The old source goes only after the processor that might still refer to it is replaced.
    source = std::move(made);
    return processor;
}

bool FileReaderFactory::isStructured(const std::wstring& path) const
{
    const auto it = mReaders.find(lowerExtension(path));
    return it != mReaders.end() && it->second.structured && it->second.structured(path);
}

Foundation::IXVFileManager* FileReaderFactory::getFileManager(const std::wstring& path) const
{
    const auto it = mFileManagers.find(lowerExtension(path));
    return it != mFileManagers.end() && it->second ? it->second() : nullptr;
}

bool FileReaderFactory::hasReader(const std::wstring& path) const { return mReaders.count(lowerExtension(path)) != 0; }

FileReaderFactory& getFormatFactory()
{
    // A function-local static: created and filled exactly once, also under concurrent first use.
    static FileReaderFactory* const factory = [] {
        // Allocated with new and not deleted, so the table outlives static objects that may still
        // use it while the process ends.
        auto* created = new FileReaderFactory();
        // Runs inside the static's initialiser, so the registration functions must work on the
        // object they are given; calling getFormatFactory from them would re-enter the
        // initialisation.
        created->registerDefaultReaders();
        return created;
    }();
    return *factory;
}

} // namespace Velmora::Oravex::ImportExport
