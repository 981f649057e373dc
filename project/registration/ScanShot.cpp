/*
 * Builds the shot object for one loaded scan. makeScanShot picks the shot type, fills in names and
 * paths with the help of relativeTo, reads the colour flag from the scan file and derives the
 * oriented box from the node's bounds and pose.
 */
#include "project/registration/ScanShot.h"

#include "platform/engine/ScanFileInfo.h"
#include "platform/engine/VoxelTreeRunTime.h"
#include "platform/filesystem/XVFileSystem.h"
#include "platform/foundation/XVString.h"

#include <filesystem>

namespace Velmora::Oravex::Data {

namespace {

std::wstring relativeTo(const std::wstring& file, const std::wstring& projectPath)
{
    if (file.empty() || projectPath.empty())
        return {};
    // Through the UTF-8 text: the wide path conversions of std::filesystem follow the C locale
    // and throw on any character outside ASCII.
    const std::filesystem::path folder =
        std::filesystem::path(Foundation::XVString(projectPath).getString()).parent_path();
    // lexically_relative compares the path texts without touching the disk. With the project at
    // /data/job/site.prj and the scan at /data/scans/a.xvs, the folder is /data/job and the result
    // ../scans/a.xvs.
    const std::filesystem::path relative =
        std::filesystem::path(Foundation::XVString(file).getString()).lexically_relative(folder);
    return relative.empty() ? std::wstring() : Foundation::XVString(relative.string()).getWString();
}

} // namespace

std::shared_ptr<XVShot> makeScanShot(const ScanShotSource& source, const Engine::VoxelTreeRunTime& node,
                                     const std::wstring& projectPath)
{
    Foundation::XVUUID id;
    if (!Foundation::XVUUID::fromString(node.getId(), id))
        id = Foundation::XVUUID(); // a scan without a readable id still gets a shot of its own

    std::shared_ptr<XVShot> shot;
    if (source.structured) {
        shot = std::make_shared<XVLaserShot>(id);
    } else {
        auto unstructured = std::make_shared<XVUnstructuredShot>(id);
        unstructured->scaleAdjustment = XVUnstructuredShot::ScaleLocked;
        shot = unstructured;
    }
    shot->name = Foundation::XVFileSystem::basename(source.scanFile);
    shot->filePath = source.scanFile;
    shot->relativeFilePath = relativeTo(source.scanFile, projectPath);
    shot->rawFilePath = source.rawFile;
    shot->relativeRawFilePath = relativeTo(source.rawFile, projectPath);
    shot->hasIntensity = source.hasIntensity;
    Engine::ScanFileInfo info;
    const Foundation::XVCode read = Engine::readScanFileInfo(source.scanFile, info);
    // A file loaded with warnings still counts as read; after any other status hasRGB keeps the
    // shot's default.
    if (read == Foundation::StatusSuccess || read == Foundation::StatusLoadedWithWarnings)
        shot->hasRGB = info.hasColor;
    shot->originalTransform = node.getTransform();

    const Foundation::XVBox& bounds = node.getBoundingBox();
    // Empty bounds have no usable centre or size, so the shot then keeps its default box.
    if (!bounds.isEmpty()) {
        const auto& lo = bounds.getMin();
        const auto& hi = bounds.getMax();
        // The centre is taken in the scan's own coordinates and then moved by the full pose, while
        // the size stays unrotated because the box carries the rotation. Bounds from (0,0,0) to
        // (4,2,2) give the centre (2,1,1) before the move and the size (4,2,2).
        const Foundation::XVVector3T<double> center{(lo.x + hi.x) / 2, (lo.y + hi.y) / 2, (lo.z + hi.z) / 2};
        const Foundation::XVTransform boxPose(node.getTransform().getRotation(), node.getTransform() * center);
        shot->orientedBBox = Foundation::XVOrientedBoundingBox(boxPose, hi - lo);
    }
    shot->importSettings = source.importSettings;
    return shot;
}

} // namespace Velmora::Oravex::Data
