/*
 * Builds a project from scan files in one pass and saves it. Both assembleProject overloads lead
 * to assemble, which loads the scans in order into a fresh XVProjectData and collects an asset
 * record and a shot for each where asked. Only when all scans are in does it hand the data,
 * through a description, a writer and a repository, to saveProject. The first scan that cannot be
 * added ends the run before that point, so no project file is written.
 */
#include "project/ProjectAssembly.h"

#include "project/ProjectDescription.h"
#include "project/ProjectFileWriter.h"
#include "project/XVProjectData.h"
#include "project/registration/XVDataRepository.h"

#include "platform/analytics/XVAnalytics.h"
#include "platform/filesystem/XVFileSystem.h"

namespace Velmora::Oravex::Data {

using Foundation::XVFileSystem;

// The frame keeps its default axes, so the asset box is aligned with the project axes. A box from
// (1,2,3) to (4,6,8) gives origin (1,2,3) and size (3,4,5). An empty box has no usable corners, so
// the record then has just its name, a zero size and no attachment points.
AssetRecord makeAssetRecord(const Foundation::XVString& name, const Foundation::XVBox& placed)
{
    AssetRecord record;
    record.name = name;
    if (placed.isEmpty())
        return record;
    const auto& lo = placed.getMin();
    const auto& hi = placed.getMax();
    record.origin = lo;
    record.landingPlaneOrigin = lo;
    record.size = hi - lo;
    // The attachment points are the four bottom corners, all at the lowest z, in counter-clockwise
    // order seen from above.
    record.attachmentPoints.append({lo.x, lo.y, lo.z});
    record.attachmentPoints.append({hi.x, lo.y, lo.z});
    record.attachmentPoints.append({hi.x, hi.y, lo.z});
    record.attachmentPoints.append({lo.x, hi.y, lo.z});
    return record;
}

namespace {

// When shots is not null it must run parallel to scanFiles, since entry i of both is taken to
// describe the same scan.
ProjectAssemblyResult assemble(const std::vector<std::wstring>& scanFiles, const std::vector<ScanShotSource>* shots,
                               const std::wstring& projectPath, bool withAssets)
{
    ProjectAssemblyResult result;
    XVProjectData data;
    data.setSaveViewSettings(false);
    // Sent before any loading, so the count is that of the scans requested, even if the assembly
    // fails later.
    Foundation::getAnalyticsInstance()->sendProjectEvent(data.projectId.getWString(),
                                                         static_cast<std::int32_t>(scanFiles.size()));
    std::vector<AssetRecord> records;
    std::vector<std::shared_ptr<XVShot>> shotRecords;
    for (std::size_t i = 0; i < scanFiles.size(); ++i) {
        const std::wstring& file = scanFiles[i];
        // Preset so that a scan the loader never looks at still ends the assembly with a
        // code that says why.
        Foundation::XVCode code =
            XVFileSystem::exists(file) ? Foundation::StatusProcessorInitFailed : Foundation::StatusPathError;
        const bool useHeaderTransform = true;
        Engine::VoxelTreeRunTime* node = data.addScan(file, code, useHeaderTransform);
        if (node == nullptr) {
            // A null node can come with a success code, which must not be passed on as the result:
            // the caller would take a failed assembly for a finished one.
            result.code = (code == Foundation::StatusSuccess || code == Foundation::StatusLoadedWithWarnings)
                              ? Foundation::StatusFailed // loaded, but the project refused it (the same scan twice)
                              : code;
            result.failedScan = file;
            if (code == Foundation::StatusPathError)
                result.reason = L"the scan file does not exist or cannot be opened: " + file;
            else if (code == Foundation::StatusProcessorInitFailed)
                result.reason = L"not a converted scan file (.xvs): " + file;
            else if (code == Foundation::StatusParseFailed)
                result.reason = L"the scan file is damaged: " + file;
            else if (result.code == Foundation::StatusFailed)
                result.reason = L"the scan is already part of the project: " + file;
            else
                result.reason = L"the scan file could not be loaded: " + file;
            return result;
        }
        // The bounds are read from the node after addScan has placed it, which gives the box in
        // project coordinates that makeAssetRecord expects.
        if (withAssets)
            records.push_back(makeAssetRecord(XVFileSystem::basename(file), node->getTransformedBounds()));
        if (shots != nullptr)
            shotRecords.push_back(makeScanShot((*shots)[i], *node, projectPath));
    }
    // Without assets the list is empty here, and it is set all the same.
    data.setAssets(records);

    ProjectDescription description(data, projectPath);
    ProjectFileWriter writer(projectPath);
    XVDataRepository repository;
    for (const auto& shot : shotRecords)
        repository.addShot(shot); // one scan file twice was refused above, so ids are distinct
    const bool saved = repository.saveProject(writer, description, Foundation::XVString());
    result.code = saved ? Foundation::StatusSuccess : -1;
    if (!saved)
        result.reason = repository.getErrorText();
    return result;
}

} // namespace

ProjectAssemblyResult assembleProject(const std::vector<std::wstring>& scanFiles, const std::wstring& projectPath,
                                      bool withAssets)
{
    return assemble(scanFiles, nullptr, projectPath, withAssets);
}

ProjectAssemblyResult assembleProject(const std::vector<ScanShotSource>& scans, const std::wstring& projectPath,
                                      bool withAssets)
{
    std::vector<std::wstring> scanFiles;
    scanFiles.reserve(scans.size());
    // Paths are copied in order, so the index in scanFiles also fits scans. The pointer passed
    // below stays valid because assemble finishes before this function returns.
    for (const ScanShotSource& scan : scans)
        scanFiles.push_back(scan.scanFile);
    return assemble(scanFiles, &scans, projectPath, withAssets);
}

} // namespace Velmora::Oravex::Data
