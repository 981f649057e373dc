#pragma once
// The shared per-scan status record through which the stages hand a scan on: the import stage
// fills it while staging, the range-image stage adds the grid, the index stage reads it, the
// host reads status and results. Held by shared ownership (registry, processor, indexer); the
// record lives as long as any holder. Fields other than status and importFinished are written
// only by the stage that currently owns the scan.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "scanrecords/CopyableAtomic.h"
#include "scanrecords/filters/IPointCloudFilter.h"
#include "platform/data/XVRangeImageStatus.h"
#include "platform/foundation/XVBox.h"
#include "platform/foundation/XVCode.h"
#include "platform/foundation/XVOrientedBoundingBox.h"
#include "platform/foundation/XVScanFormat.h"
#include "platform/foundation/XVUUID.h"

namespace Velmora::Oravex::ImportExport {

struct ImportStatusData {
    ImportStatusData();
    // Copies every field and shares pointFilter and rangeImageStatus. The copy refers to the
    // same temporary folder but does not own it: only the record that created a folder
    // through setTempFolder ever removes it.
    ImportStatusData(const ImportStatusData& other);
    ImportStatusData& operator=(const ImportStatusData& other);
    // Cleans up the range-image state, then removes the folder this record created.
    ~ImportStatusData();

    float minIntensity = 0.0f;
    float maxIntensity = 0.0f;
    std::uint64_t pointCount = 0;
    std::vector<std::wstring> tempPointFiles;
    std::uint64_t tempPointFileCount = 0;
    Foundation::XVUUID scanId;
    Foundation::XVBox bound;
    Foundation::XVOrientedBoundingBox orientedBound;
    double translation[3] = {0.0, 0.0, 0.0};
    double rotation[3] = {0.0, 0.0, 0.0};
    double scale[3] = {1.0, 1.0, 1.0};
    // Subtracted from every point before it enters the umbrella octree.
    double octreeOffset[3] = {0.0, 0.0, 0.0};
    // 2 text, 134 E57, 256 range-image input, 1 when a coordinate-system filter is attached.
    std::int32_t scanSourceType = 0;
    std::int32_t upAxis = 2;
    bool isTerrestrial = false;
    // Set by the import stage when done; the indexer polls it from another thread.
    CopyableAtomic<bool> importFinished{false};
    std::wstring coordinateSystem;
    bool normalizeIntensity = true;
    bool applyRangeFilter = false;
    std::int32_t gridWidth = 0;
    std::int32_t gridHeight = 0;
    double azimuthMax = 0.0;
    double azimuthMin = 0.0;
    double elevationMax = 0.0;
    double elevationMin = 0.0;
    std::wstring panoramaTempPath;
    std::shared_ptr<IPointCloudFilter> pointFilter;
    // 40 for Basic records, 48 for Extended, Structured and range-image input.
    std::uint64_t pointRecordSize = 0;
    std::wstring convertedFilePath;
    std::shared_ptr<Data::XVRangeImageStatus> rangeImageStatus;
    bool isStructured = false;
    Foundation::XVScanFormat scanFormat;
    // 0 until the first stage sets it; written by one thread, polled by others.
    CopyableAtomic<Foundation::XVCode> status{static_cast<Foundation::XVCode>(0)};
    std::wstring tempFolder;
    std::wstring outputFolder;
    // One line on why the scan failed, for the user: what failed, on which file, and the
    // system's error text. Empty while nothing failed or no stage could say more than the status.
    std::wstring failureReason;
    // Input the readers read but left out: records with a non-finite coordinate or angle, and
    // text lines over the line-length limit.
    std::uint64_t skippedNonFinitePoints = 0;
    std::uint64_t skippedOverlongLines = 0;

    // Keeps the first reason: later failures are usually consequences of it.
    void noteFailure(const std::wstring& reason)
    {
        if (failureReason.empty())
            failureReason = reason;
    }
    // Notes the exception being handled, for a catch block that takes any: the system's text
    // with the task it stopped ("reading <file>"), or the task alone. Outside a catch block it
    // does nothing.
    void noteCurrentException(const std::wstring& task);
    const std::wstring& getTempFolder() const { return tempFolder; }
    const std::wstring& getOutputFolder() const { return outputFolder; }
    void setOutputFolder(const std::wstring& folder);
    // Removes the folder this record made before, then makes a new unique sub-folder of parent.
    // False when no folder could be made; tempFolder then keeps its value.
    bool setTempFolder(const std::wstring& parent);
    // Removes the temporary folder with its contents when this record created it; tempFolder
    // keeps its value. Results are ignored.
    void removeTempFiles();
    // True when this record created the folder named by tempFolder.
    bool ownsTempFolder() const;

private:
    void removeOwnedTempFolder();

    // The folder this record created; empty when it created none or gave it up.
    std::wstring mOwnedTempFolder;
};

} // namespace Velmora::Oravex::ImportExport
