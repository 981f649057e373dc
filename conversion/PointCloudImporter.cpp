/*
 * Expands a file into scan records, then runs each record's reader and processor one after
 * another. addScan fills the scan list and announces the records to the status registry and the
 * progress manager. start walks that list and hands each eligible entry to importScan, which
 * checks the input, builds the reader through initializeProcessor and runs the processor to its
 * end. Outcomes are not returned but written to the status record found by scan name. The running
 * processor is shared through mCurrentProcessor under mMutex so that cancel and removeScan can
 * reach it; the list itself is walked without the lock and must not grow during a run.
 */
#include "conversion/PointCloudImporter.h"

#include "platform/filesystem/XVInputFile.h"

#include <new>
#include <utility>

#include "import/selection/FileReaderFactory.h"
#include "import/selection/ImportCodecUtils.h"
#include "import/selection/ImportFileManager.h"
#include "scanrecords/status/ConvertProgressUpdater.h"
#include "scanrecords/filters/CoordinateReferenceSystemFilter.h"
#include "platform/filesystem/XVFileSystem.h"
#include "platform/spatialref/XVSpatialReference.h"
#include "platform/spatialref/XVSpatialReferenceUtils.h"

#include "import/processing/DataSourceProcessor.h"
#include "import/processing/StructuredDataSourceProcessor.h"
#include "import/sources/plugin/ExternalStructuredDataSource.h"
#include "import/sources/plugin/ExternalUnstructuredDataSource.h"

namespace Velmora::Oravex::ImportExport {

using Foundation::XVCode;
using Foundation::XVFileSystem;
using Foundation::XVString;

namespace {

// Staged record size and source kind of a range image read as a structured scan.
constexpr std::uint64_t RangeImagePointRecordSize = 48;
constexpr std::int32_t RangeImageSourceType = 256;
// Source kind that marks points re-projected by a coordinate-system filter.
constexpr std::int32_t ReprojectedSourceType = 1;
// Header source kind that selects the time-stamped point record.
constexpr std::int32_t TimestampedHeaderSourceKind = 1;

// An empty text is answered here, without asking the utilities, so "no system given" reads as "no
// filter possible". Unlike checkCoordinateSystems this drops the code and gives a plain yes or no.
bool isValidCoordinateSystem(const std::wstring& text)
{
    if (text.empty())
        return false;
    return Foundation::XVSpatialReferenceUtils::getInstance().isValidCoordinateSystem(XVString(text)) ==
           Foundation::StatusSuccess;
}

// text must not be null, because a std::string is built from it directly.
std::wstring widened(const char* text) { return XVString(std::string(text)).getWString(); }

} // namespace

bool PointCloudImporter::checkCoordinateSystems(const ScanImportData& scan, Foundation::XVCode& code,
                                                std::wstring& reason)
{
    // A system that cannot be used fails the scan: converting it unprojected, or labelled with
    // a text no reader can use, would give points in the wrong place without a word.
    const std::wstring& source = scan.sourceCoordinateSystem;
    const std::wstring& target = scan.targetCoordinateSystem;
    // Both outputs are reset first, so a true result comes with StatusSuccess and an empty reason
    // even when the caller passes in old values.
    code = Foundation::StatusSuccess;
    reason.clear();
    if (source.empty() && target.empty())
        return true;
    // The case of two empty texts has already returned, so the target is known to be non-empty
    // here and can be quoted in the reason.
    if (source.empty()) {
        code = Foundation::SpatialRefEmptyName;
        reason = L"a target coordinate system \"" + target + L"\" is given without a source coordinate system";
        return false;
    }
    auto& utils = Foundation::XVSpatialReferenceUtils::getInstance();
    // The source is judged before the target, so when both are unusable the reason names the
    // source. Only the target can still be empty at this point, and an empty one is skipped, not
    // rejected.
    for (const auto& [text, role] : {std::pair{&source, L"source"}, std::pair{&target, L"target"}}) {
        if (text->empty())
            continue;
        code = utils.isValidCoordinateSystem(XVString(*text));
        if (code != Foundation::StatusSuccess) {
            reason = std::wstring(L"the ") + role + L" coordinate system \"" + *text + L"\" cannot be used: " +
                     widened(Foundation::describeSpatialReferenceCode(code));
            return false;
        }
    }
    // A source alone needs no transformation, and the loop has already accepted it.
    if (target.empty())
        return true;
    // Two systems that are each valid may still have no transformation between them. The pair is
    // therefore set up once on a throwaway object, just to get the code.
    Foundation::XVSpatialReference pair;
    code = pair.setCoordinateSystem(XVString(source), XVString(target), true);
    if (code != Foundation::StatusSuccess) {
        reason = L"no transformation from \"" + source + L"\" to \"" + target + L"\" can be set up: " +
                 widened(Foundation::describeSpatialReferenceCode(code));
        return false;
    }
    return true;
}

namespace {

// A filter from the scan's source to its target system, or none when it cannot be set up.
std::unique_ptr<CoordinateReferenceSystemFilter> makeCoordinateSystemFilter(const ScanImportData& scan)
{
    // A null result is not an error by itself. importScan runs checkCoordinateSystems first, so an
    // unusable system has failed the scan before this is reached; initStatusData makes no such
    // check, and there a null only leaves the record without re-projection.
    if (!isValidCoordinateSystem(scan.sourceCoordinateSystem))
        return nullptr;
    auto filter = std::make_unique<CoordinateReferenceSystemFilter>();
    if (!filter->setCoordinateSystem(scan.sourceCoordinateSystem, scan.targetCoordinateSystem))
        return nullptr;
    return filter;
}

// Success counts as running because it is not a failure that has to be kept: importScan may still
// replace either of these two codes with a general failure, but no other.
bool isStillRunning(XVCode code) { return code == Foundation::StatusSuccess || code == Foundation::StatusImporting; }

// Builds the source and processor of one plug-in sub-scan; the header chooses the record.
void makePluginReader(IXVImportPluginFileParser& parser, const ExternalScanHeader& header, const ScanImportData& scan,
                      std::uint64_t index, std::unique_ptr<Foundation::IXVUserDataSource>& source,
                      std::unique_ptr<PointCloudProcessor>& processor)
{
    std::unique_ptr<PointCloudProcessor> made;
    std::unique_ptr<Foundation::IXVUserDataSource> madeSource;
    // Structure is tested first, so a structured scan gets the structured record even when its
    // header also reports timestamps.
    if (header.isStructured) {
        auto structured = std::make_unique<ExternalStructuredDataSource>(&parser, scan.filePath, index);
        made = std::make_unique<StructuredDataSourceProcessor<StructuredOctreeImportPoint>>(*structured, scan.scanName);
        // The processor was built on a reference to the source. Moving the unique_ptr hands over
        // ownership but leaves the object at its address, so that reference stays good.
        madeSource = std::move(structured);
    } else if (header.sourceKind == TimestampedHeaderSourceKind || header.hasTimestamps) {
        // Either the source kind or the timestamp flag alone is enough to select the extended
        // record.
        auto unstructured = std::make_unique<ExternalUnstructuredDataSource>(&parser, scan.filePath, index);
        if (!scan.sourceCoordinateSystem.empty())
            unstructured->updateUnitScale(XVString(scan.sourceCoordinateSystem));
        made = std::make_unique<DataSourceProcessor<ExtendedOctreeImportPoint>>(*unstructured, scan.scanName, false);
        madeSource = std::move(unstructured);
    } else {
        auto unstructured = std::make_unique<ExternalUnstructuredDataSource>(&parser, scan.filePath, index);
        made = std::make_unique<DataSourceProcessor<BasicOctreeImportPoint>>(*unstructured, scan.scanName, true);
        madeSource = std::move(unstructured);
    }
    // The reader table's processor goes before the source it reads.
    processor = std::move(made);
    source = std::move(madeSource);
}

} // namespace

PointCloudImporter::ScanReader::~ScanReader()
{
    // Spells out the order that the reverse of the field declarations would give too, so that
    // reordering the fields cannot break it: the processor reads the source, and a plug-in source
    // holds a pointer to the parser. Resetting a null pointer does nothing, so a partly filled
    // reader is fine.
    processor.reset();
    source.reset();
    parser.reset();
}

PointCloudImporter::PointCloudImporter(ImportStatusManager& registry, ConvertProgressManager& progress)
    : mRegistry(&registry), mProgress(&progress)
{
}

PointCloudImporter::~PointCloudImporter()
{
    // The lock keeps this reset apart from a cancel that is still using the processor.
    Foundation::XVMutexLocker lock(mMutex);
    mCurrentProcessor.reset();
}

void PointCloudImporter::addScan(const ScanImportData& scan)
{
    ImportUtils::ImportFileManager& files = ImportUtils::getImportFileManager();
    // Comes before getSubScans and isValidSubScan, which ask the same manager about the same path.
    files.addSubScans(scan.filePath);

    // A name given by the caller wins, then the file's own sub-scans, then one name claimed from
    // the file's base name. The list is therefore never empty below, and each call yields at least
    // one record.
    std::vector<std::wstring> names;
    if (!scan.scanName.empty())
        names.push_back(scan.scanName);
    else
        names = files.getSubScans(scan.filePath);
    if (names.empty())
        names.push_back(
            files.claimScanName(XVFileSystem::basename(XVString(scan.filePath)).getWString(), scan.filePath));

    // Holds only the records of this call. mScanList may already contain earlier ones, which must
    // not be announced a second time.
    std::vector<ScanImportData> copies;
    copies.reserve(names.size());
    for (const std::wstring& name : names) {
        ScanImportData copy = scan;
        copy.scanName = name;
        // Decided per name, so it replaces whatever the caller had set in scan.
        copy.isStructured = ImportUtils::isStructuredData(XVString(name), XVString(scan.filePath));
        std::uint64_t index = 0;
        if (files.isValidSubScan(name, scan.filePath, index)) {
            if (std::unique_ptr<IXVImportPluginFileParser> parser =
                    ImportCodecUtils::getExternalParser(scan.filePath)) {
                // The header is only defined while the file is open.
                if (parser->openFile(XVString(scan.filePath))) {
                    const ExternalScanHeader header = parser->getScanHeader(index);
                    // The header only fills a gap: a source system set by the caller is kept.
                    if (copy.sourceCoordinateSystem.empty())
                        copy.sourceCoordinateSystem = header.coordinateSystem.getWString();
                    parser->closeFile();
                }
            }
        }
        // The map is keyed by name, so a repeated name replaces its entry there, while the list
        // gains another entry.
        mScanMap[name] = copy;
        mScanList.push_back(copy);
        copies.push_back(std::move(copy));
    }
    // The progress manager receives the output directory as it stands now, so setOutputDirectory
    // has to be called before addScan.
    mRegistry->addScans(copies);
    mProgress->addScans(copies, mOutputDirectory);
}

std::size_t PointCloudImporter::findNotRemoved(int i) const
{
    // A negative i gives the same answer as one that is too large, so callers need a single test
    // against the list size.
    if (i < 0)
        return mScanList.size();
    // Counts only the records that remain. With three records of which the first is removed, i = 0
    // gives position 1, i = 1 gives position 2, and i = 2 gives 3, the list size.
    int count = 0;
    for (std::size_t k = 0; k < mScanList.size(); ++k) {
        if (mScanList[k].isRemoved)
            continue;
        if (count == i)
            return k;
        ++count;
    }
    return mScanList.size();
}

void PointCloudImporter::removeScan(int i)
{
    const std::size_t k = findNotRemoved(i);
    if (k >= mScanList.size())
        return;
    // The entry is flagged, not erased, so positions such as mCurrentIndex keep their meaning. The
    // flag is raised before the processor is looked for: if none is installed yet, importScan sees
    // the flag when it installs one.
    mScanList[k].isRemoved = true;
    if (k == mCurrentIndex.load()) {
        Foundation::XVMutexLocker lock(mMutex);
        if (mCurrentProcessor)
            mCurrentProcessor->setCancelled(true);
    }
}

void PointCloudImporter::attachCoordinateSystemFilter(const ScanImportData& scan, ImportStatusData& record) const
{
    // This filter is separate from the one initializeProcessor moves into the processor, and it
    // stays with the status record. When no filter can be made, the record's present one is left
    // alone.
    if (std::unique_ptr<CoordinateReferenceSystemFilter> filter = makeCoordinateSystemFilter(scan))
        record.pointFilter = std::shared_ptr<IPointCloudFilter>(std::move(filter));
}

bool PointCloudImporter::initializeProcessor(const ScanImportData& scan, ScanReader& reader)
{
    FileReaderFactory& factory = getFormatFactory();
    std::uint64_t index = 0;
    // The factory is asked first; for a valid sub-scan with a plug-in parser, its result is
    // replaced below.
    reader.processor = factory.createProcessor(scan.filePath, reader.source, scan, mTempDirectory);
    if (ImportUtils::getImportFileManager().isValidSubScan(scan.scanName, scan.filePath, index)) {
        if (std::unique_ptr<IXVImportPluginFileParser> parser = ImportCodecUtils::getExternalParser(scan.filePath)) {
            // Opened here so the header is defined; the source opens the file again itself.
            ExternalScanHeader header;
            if (parser->openFile(XVString(scan.filePath)))
                header = parser->getScanHeader(index);
            std::unique_ptr<Foundation::IXVUserDataSource> source;
            std::unique_ptr<PointCloudProcessor> processor;
            makePluginReader(*parser, header, scan, index, source, processor);
            // The order of these moves matters. Assigning the processor destroys the factory's one
            // while the factory's source still exists, and only then is that source replaced.
            reader.processor = std::move(processor);
            reader.source = std::move(source);
            reader.parser = std::move(parser);
        }
    }
    if (!reader.processor)
        return false;

    // The scan must already be known to the registry, which addScan sees to. Without a record the
    // initialisation fails, even though a processor was built.
    std::shared_ptr<ImportStatusData> record = mRegistry->getImportData(scan.scanName);
    if (!record)
        return false;
    record->isStructured = ImportUtils::isStructuredData(XVString(scan.scanName), XVString(scan.filePath));
    record->upAxis = scan.upAxis;
    record->setTempFolder(mTempDirectory);
    record->setOutputFolder(mOutputDirectory);
    reader.processor->setImportData(record);
    reader.processor->setInput(scan);

    // The source system is the default label. A filter replaces it with its own name, which has to
    // be read before the move below leaves the pointer empty.
    record->coordinateSystem = scan.sourceCoordinateSystem;
    if (std::unique_ptr<CoordinateReferenceSystemFilter> filter = makeCoordinateSystemFilter(scan)) {
        record->scanSourceType = ReprojectedSourceType;
        record->coordinateSystem = filter->getFilterName();
        reader.processor->setPointCloudFilter(std::move(filter));
    }
    return true;
}

void PointCloudImporter::importScan(ScanImportData& scan)
{
    const std::wstring& name = scan.scanName;
    ScanReader reader;
    // Runs before reader's members go: the installed processor never outlives its source.
    struct Uninstall {
        PointCloudImporter& importer;
        ~Uninstall()
        {
            // cancel and removeScan call into the processor under this same lock, so they find
            // either a live processor or null.
            Foundation::XVMutexLocker lock(importer.mMutex);
            importer.mCurrentProcessor.reset();
        }
    };
    try {
        // A missing input says so, whichever reader would have tried it.
        if (!XVFileSystem::exists(XVString(scan.filePath))) {
            // Each early exit writes a status code and a reason in words and then returns
            // normally, so start goes on to the next scan.
            mRegistry->addImportStatus(name, Foundation::StatusPathError);
            noteFailure(name, scan.filePath + L" does not exist");
            return;
        }
        std::wstring reason;
        // FIFOs, devices and folders are refused before any reader opens them (an open or read
        // of a FIFO would wait beyond the reach of a cancel).
        if (std::string problem; !Foundation::checkRegularInputFile(XVString(scan.filePath).getString(), problem)) {
            mRegistry->addImportStatus(name, Foundation::StatusPathError);
            noteFailure(name, XVString(problem).getWString());
            return;
        }
        // Checked before a reader is built, because initializeProcessor does not report an
        // unusable system but silently goes on without a filter. code gets its value inside the
        // call.
        if (Foundation::XVCode code; !checkCoordinateSystems(scan, code, reason)) {
            mRegistry->addImportStatus(name, code);
            noteFailure(name, reason);
            return;
        }
        if (!initializeProcessor(scan, reader)) {
            mRegistry->addImportStatus(name, Foundation::StatusProcessorInitFailed);
            const std::wstring extension = XVFileSystem::lowercaseExtension(XVString(scan.filePath)).getWString();
            // The parser is requested only to see whether a plug-in exists for the file, which
            // decides between the two wordings.
            noteFailure(name, ImportCodecUtils::getExternalParser(scan.filePath)
                                  ? L"the plug-in for \"" + extension + L"\" files finds no scan it can read in " +
                                        scan.filePath
                                  : L"no reader for " + scan.filePath + L" (no reader or plug-in takes files named \"" +
                                        extension + L"\")");
            if (std::shared_ptr<ImportStatusData> record = mRegistry->getImportData(name))
                record->removeTempFiles();
            return;
        }
        // Ownership moves to mCurrentProcessor below. The raw pointer remains usable until the
        // guard resets that member at the end of this block.
        PointCloudProcessor* processor = reader.processor.get();
        // Declared before the guard: the processor goes before the updater it reports to.
        std::unique_ptr<ConvertProgressUpdater> updater;
        Uninstall uninstall{*this};
        {
            Foundation::XVMutexLocker lock(mMutex);
            mCurrentProcessor = std::move(reader.processor);
            // A cancel or removal that came before the processor was installed still counts.
            if (mCancelled.load() || scan.isRemoved)
                mCurrentProcessor->setCancelled(true);
        }

        std::shared_ptr<ImportStatusData> record = mRegistry->getImportData(name);
        if (record)
            attachCoordinateSystemFilter(scan, *record);

        if (ConvertProgressInfo* info = mProgress->getProgressForScan(name))
            updater = std::make_unique<ConvertProgressUpdater>(*info, mTimer, nullptr);
        processor->setConvertProgressUpdater(updater.get());

        // Runs without the lock; holding it would make cancel and removeScan wait until the whole
        // scan had been read.
        const PointCloudProcessor::ErrorCode result = processor->processScan();
        // Detached while the updater still exists, so the processor keeps no pointer to it.
        processor->setConvertProgressUpdater(nullptr);
        // A specific status set during processing is kept. If the record already says cancelled,
        // for instance, it is no longer Success or Importing, and the general StatusImportFailed
        // is not written over it.
        if (result == Foundation::IXVUserDataSource::ErrorNone) {
            mRegistry->addImportStatus(name, Foundation::StatusSuccess);
        } else if (record && isStillRunning(record->status.load())) {
            mRegistry->addImportStatus(name, Foundation::StatusImportFailed);
        }
        // A cancel is no failure, so it gets no reason.
        if (result != Foundation::IXVUserDataSource::ErrorNone &&
            result != Foundation::IXVUserDataSource::ErrorCancelled)
            noteFailure(name, L"reading " + scan.filePath + L" failed");
    } catch (const std::bad_alloc&) {
        // bad_alloc derives from std::exception, so its handler has to stand first to be reached.
        mRegistry->addImportStatus(name, Foundation::StatusImportFailed);
        noteFailure(name, L"out of memory while reading " + scan.filePath);
    } catch (const std::exception& e) {
        // A reader that throws on bad input fails its scan; the next scan still runs.
        mRegistry->addImportStatus(name, Foundation::StatusImportFailed);
        noteFailure(name, XVString(std::string(e.what())).getWString() + L" (" + scan.filePath + L")");
    }
}

void PointCloudImporter::noteFailure(const std::wstring& name, const std::wstring& reason) const
{
    // Without a record for the name the reason is dropped.
    if (std::shared_ptr<ImportStatusData> record = mRegistry->getImportData(name))
        record->noteFailure(reason);
}

void PointCloudImporter::start()
{
    mCurrentIndex = 0;
    mTimer.reset();
    mTimer.start();
    while (mCurrentIndex.load() < mScanList.size()) {
        // Looked at between scans only; within a scan the processor's own cancelled flag ends the
        // work.
        if (isCancelled())
            break;
        ScanImportData& scan = mScanList[mCurrentIndex.load()];
        // Of the four combinations of the two flags, only an unstructured scan without an index is
        // skipped; PointCloudIndexTask waits for its output file instead. A structured scan is
        // imported even when no index is wanted.
        if (scan.isRemoved || (!scan.isStructured && !scan.createIndexedScan)) {
            ++mCurrentIndex;
            continue;
        }
        mRegistry->addImportStatus(scan.scanName, Foundation::StatusImporting);
        {
            // The block releases the lock before importScan takes it. The count includes removed
            // and skipped entries: index 0 in a list of three gives "File: 1 of 3".
            Foundation::XVMutexLocker lock(mMutex);
            mDialogTitle = L"Importing File: " + scan.scanName;
            mProgressText = L"Importing points, File: " + std::to_wstring(mCurrentIndex.load() + 1) + L" of " +
                            std::to_wstring(mScanList.size());
        }
        importScan(scan);
        // Advanced only after the scan is done, so the queries report on the running scan until
        // then. After the last scan the index equals the list size, which getProgress reports as
        // 100.
        ++mCurrentIndex;
    }
    mTimer.stop();
}

void PointCloudImporter::initStatusData(const ScanImportData& scan, ImportStatusData& record)
{
    ScanReader reader;
    // This also writes to the registry's own record of that name, not just to the record passed
    // in.
    if (initializeProcessor(scan, reader)) {
        reader.processor->initImportData(record);
        // A range image holds no pose: the scanner's position and orientation are read from
        // the source's header, as its import records them (a header-only open).
        if (reader.source && reader.source->open()) {
            const Foundation::XVScanMetaData& meta = reader.source->getMetaData();
            const auto angles = meta.rotation.getAsEulerAngles();
            record.rotation[0] = angles.x;
            record.rotation[1] = angles.y;
            record.rotation[2] = angles.z;
            record.translation[0] = meta.translation.x;
            record.translation[1] = meta.translation.y;
            record.translation[2] = meta.translation.z;
            reader.source->close();
        }
        return;
    }
    // Reached only when no processor could be set up. The placement is then taken from the scan's
    // own values, and for other extensions the record stays untouched. The lowercased extension
    // lets ".XVC" match as well.
    if (XVFileSystem::lowercaseExtension(XVString(scan.filePath)).getWString() == L".xvc") {
        record.isTerrestrial = scan.isStructured;
        record.pointRecordSize = RangeImagePointRecordSize;
        record.setTempFolder(mTempDirectory);
        record.setOutputFolder(mOutputDirectory);
        record.translation[0] = scan.translation.x;
        record.translation[1] = scan.translation.y;
        record.translation[2] = scan.translation.z;
        record.rotation[0] = scan.rotation.x;
        record.rotation[1] = scan.rotation.y;
        record.rotation[2] = scan.rotation.z;
        record.scale[0] = scan.scale.x;
        record.scale[1] = scan.scale.y;
        record.scale[2] = scan.scale.z;
        record.scanSourceType = RangeImageSourceType;
    }
}

void PointCloudImporter::cancel()
{
    // The flag is raised before the lock is taken. A processor installed later finds the flag in
    // importScan, and one installed earlier is cancelled below, so neither order loses the cancel.
    mCancelled = true;
    Foundation::XVMutexLocker lock(mMutex);
    if (mCurrentProcessor)
        mCurrentProcessor->setCancelled(true);
}

int PointCloudImporter::getProgress() const
{
    // Read once, so that the bounds check and the list access use the same value even if start
    // advances the index in between.
    const std::uint64_t index = mCurrentIndex.load();
    if (index >= mScanList.size())
        return 100;
    const ConvertProgressInfo* info = mProgress->getProgressForScan(mScanList[index].scanName);
    return info != nullptr ? static_cast<int>(info->progress()) : 0;
}

std::uint64_t PointCloudImporter::getRemainingTime() const
{
    const std::uint64_t index = mCurrentIndex.load();
    if (index >= mScanList.size())
        return 0;
    const ConvertProgressInfo* info = mProgress->getProgressForScan(mScanList[index].scanName);
    return info != nullptr ? info->remainingTime() : 0;
}

int PointCloudImporter::getTotalProgress() const
{
    // The manager has to learn the current index before its total is read, so this const query
    // does change the manager's state.
    mProgress->updateProgress(mCurrentIndex.load());
    return static_cast<int>(mProgress->getTotalProgress());
}

std::uint64_t PointCloudImporter::getTotalRemainingTime() const { return mProgress->getTotalRemainingTime(); }

std::wstring PointCloudImporter::getProgressString()
{
    Foundation::XVMutexLocker lock(mMutex);
    // The copy is made under the lock, because start replaces the text from its own thread.
    return mProgressText;
}

std::wstring PointCloudImporter::getDialogTitle()
{
    Foundation::XVMutexLocker lock(mMutex);
    return mDialogTitle;
}

} // namespace Velmora::Oravex::ImportExport
