/*
 * Keeps one scan's record together with the temporary folder it may own on disk. setTempFolder
 * creates a folder and stores its path in both tempFolder and mOwnedTempFolder; copying and
 * assigning take over tempFolder alone, so a single record stays responsible for deletion.
 * Deletion works on the path in mOwnedTempFolder. Exceptions passed through noteCurrentException
 * end up as text in failureReason, where the first reason stays.
 */
#include "scanrecords/status/ImportStatusData.h"

#include <exception>
#include <new>

#include "platform/filesystem/XVFileSystem.h"

namespace Velmora::Oravex::ImportExport {

using Foundation::XVFileSystem;
using Foundation::XVString;

void ImportStatusData::noteCurrentException(const std::wstring& task)
{
    // Null outside a catch block. Rethrowing a null exception_ptr is undefined, so the check has
    // to come before the rethrow.
    const std::exception_ptr current = std::current_exception();
    if (!current)
        return;
    try {
        // Rethrowing lets the handlers below sort the exception by type. bad_alloc derives from
        // std::exception, so its handler must stand first or the general one would take it.
        std::rethrow_exception(current);
    } catch (const std::bad_alloc&) {
        noteFailure(L"out of memory while " + task);
    } catch (const std::exception& e) {
        // For the task "reading a.pts" and the text "bad header" this notes "bad header (while
        // reading a.pts)".
        noteFailure(XVString(std::string(e.what())).getWString() + L" (while " + task + L")");
    } catch (...) {
        noteFailure(task + L" stopped on an unknown error");
    }
}

ImportStatusData::ImportStatusData() : rangeImageStatus(std::make_shared<Data::XVRangeImageStatus>()) {}

// A field added to the record must also be added to this list and to operator=: one left out here
// silently keeps its default value in the copy.
ImportStatusData::ImportStatusData(const ImportStatusData& other)
    : minIntensity(other.minIntensity),
      maxIntensity(other.maxIntensity),
      pointCount(other.pointCount),
      tempPointFiles(other.tempPointFiles),
      tempPointFileCount(other.tempPointFileCount),
      scanId(other.scanId),
      bound(other.bound),
      orientedBound(other.orientedBound),
      scanSourceType(other.scanSourceType),
      upAxis(other.upAxis),
      isTerrestrial(other.isTerrestrial),
      importFinished(other.importFinished),
      coordinateSystem(other.coordinateSystem),
      normalizeIntensity(other.normalizeIntensity),
      applyRangeFilter(other.applyRangeFilter),
      gridWidth(other.gridWidth),
      gridHeight(other.gridHeight),
      azimuthMax(other.azimuthMax),
      azimuthMin(other.azimuthMin),
      elevationMax(other.elevationMax),
      elevationMin(other.elevationMin),
      panoramaTempPath(other.panoramaTempPath),
      pointFilter(other.pointFilter),
      pointRecordSize(other.pointRecordSize),
      convertedFilePath(other.convertedFilePath),
      rangeImageStatus(other.rangeImageStatus),
      isStructured(other.isStructured),
      scanFormat(other.scanFormat),
      status(other.status),
      tempFolder(other.tempFolder),
      outputFolder(other.outputFolder),
      failureReason(other.failureReason),
      skippedNonFinitePoints(other.skippedNonFinitePoints),
      skippedOverlongLines(other.skippedOverlongLines)
{
    // Built-in arrays cannot be initialised from another array in the list above, so they are
    // copied element by element.
    for (int i = 0; i < 3; ++i) {
        translation[i] = other.translation[i];
        rotation[i] = other.rotation[i];
        scale[i] = other.scale[i];
        octreeOffset[i] = other.octreeOffset[i];
    }
    // mOwnedTempFolder stays empty: the folder belongs to the record that made it.
}

ImportStatusData& ImportStatusData::operator=(const ImportStatusData& other)
{
    if (this == &other)
        return *this;
    minIntensity = other.minIntensity;
    maxIntensity = other.maxIntensity;
    pointCount = other.pointCount;
    tempPointFiles = other.tempPointFiles;
    tempPointFileCount = other.tempPointFileCount;
    scanId = other.scanId;
    bound = other.bound;
    orientedBound = other.orientedBound;
    for (int i = 0; i < 3; ++i) {
        translation[i] = other.translation[i];
        rotation[i] = other.rotation[i];
        scale[i] = other.scale[i];
        octreeOffset[i] = other.octreeOffset[i];
    }
    scanSourceType = other.scanSourceType;
    upAxis = other.upAxis;
    isTerrestrial = other.isTerrestrial;
    importFinished = other.importFinished;
    coordinateSystem = other.coordinateSystem;
    normalizeIntensity = other.normalizeIntensity;
    applyRangeFilter = other.applyRangeFilter;
    gridWidth = other.gridWidth;
    gridHeight = other.gridHeight;
    azimuthMax = other.azimuthMax;
    azimuthMin = other.azimuthMin;
    elevationMax = other.elevationMax;
    elevationMin = other.elevationMin;
    panoramaTempPath = other.panoramaTempPath;
    pointFilter = other.pointFilter;
    pointRecordSize = other.pointRecordSize;
    convertedFilePath = other.convertedFilePath;
    rangeImageStatus = other.rangeImageStatus;
    isStructured = other.isStructured;
    scanFormat = other.scanFormat;
    status = other.status;
    outputFolder = other.outputFolder;
    failureReason = other.failureReason;
    skippedNonFinitePoints = other.skippedNonFinitePoints;
    skippedOverlongLines = other.skippedOverlongLines;
    // A folder this record made and no longer names is its own to remove; the folder it now
    // names stays with the record that made it.
    if (!mOwnedTempFolder.empty() && mOwnedTempFolder != other.tempFolder)
        removeOwnedTempFolder();
    // If this record made folder A and other names B, A has been removed by now and is no longer
    // owned; if other names A too, the folder stays and is still owned here.
    tempFolder = other.tempFolder;
    return *this;
}

ImportStatusData::~ImportStatusData()
{
    if (rangeImageStatus)
        rangeImageStatus->panoManager.cleanUp();
    removeOwnedTempFolder();
}

void ImportStatusData::setOutputFolder(const std::wstring& folder) { outputFolder = folder; }

bool ImportStatusData::setTempFolder(const std::wstring& parent)
{
    // The old folder goes before the new one is made. If creation then fails, tempFolder keeps its
    // path while nothing is owned, so ownsTempFolder returns false.
    removeOwnedTempFolder();
    XVString created;
    if (!XVFileSystem::createUniqueSubdir(XVString(parent), created))
        return false;
    tempFolder = created.getWString();
    mOwnedTempFolder = tempFolder;
    return true;
}

void ImportStatusData::removeTempFiles()
{
    // In a copy tempFolder is set but mOwnedTempFolder is empty, so the two differ and the other
    // record's folder is left alone. Ownership is kept after a removal here, so the destructor
    // asks for the same path again.
    if (tempFolder.empty() || tempFolder != mOwnedTempFolder)
        return;
    XVFileSystem::removeAll(XVString(mOwnedTempFolder));
}

bool ImportStatusData::ownsTempFolder() const { return !mOwnedTempFolder.empty() && mOwnedTempFolder == tempFolder; }

void ImportStatusData::removeOwnedTempFolder()
{
    if (!mOwnedTempFolder.empty())
        XVFileSystem::removeAll(XVString(mOwnedTempFolder));
    // Dropping the path makes a second call do nothing, whatever removeAll achieved.
    mOwnedTempFolder.clear();
}

} // namespace Velmora::Oravex::ImportExport
