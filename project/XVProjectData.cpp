/*
 * Sets up and tears down the project's engine objects, takes in scans, and keeps the bounds that
 * the camera planes depend on. projectBox gathers plain bounding boxes and transformedBox the
 * transformed bounds of scans; only the latter feeds updateCameraPlanes. addScan can only widen
 * the two boxes, while recomputeBounds clears and rebuilds them, which is the way to make them
 * shrink.
 */
#include "project/XVProjectData.h"

#include "project/ProjectConstants.h"

#include "platform/filesystem/XVFileSystem.h"
#include "platform/foundation/XVMath.h"

#include <cmath>

namespace Velmora::Oravex::Data {

using Foundation::XVCode;
using Foundation::XVFileSystem;

XVProjectData::XVProjectData()
    : selection(std::make_unique<Engine::ktSelection>()),
      groupTree(std::make_unique<ProjectGroupTree>()),
      constructionGrid(std::make_unique<Engine::ktConstructionGrid>()),
      defaultColorRamp(std::make_unique<Engine::ktColorRamp>(L"DefaultActiveRamp")),
      effectManager(std::make_unique<Engine::KEffectManager>()),
      mirrorBallRenderManager(std::make_unique<Engine::KMirrorBallRenderManager>()),
      mirrorBallPanoBoard(std::make_unique<Engine::KMirrorBallPanoBoard>()),
      aaLine(std::make_unique<Engine::KAALine>()),
      line(std::make_unique<Engine::KLine>()),
      aaStippleLine(std::make_unique<Engine::KAAStippleLine>()),
      stippleLine(std::make_unique<Engine::KStippleLine>())
{
    // The managers and line objects receive a raw pointer; effectManager stays owned by this
    // class.
    mirrorBallRenderManager->setEffectManager(effectManager.get());
    mirrorBallPanoBoard->setEffectManager(effectManager.get());
    // With no initial box to take, limitBoxes simply starts without a "Default" entry.
    if (std::unique_ptr<Engine::ktLimitBox> box = takeInitialLimitBox()) {
        box->setNodeName(L"Default");
        limitBoxes.push_back(std::move(box));
    }
    aaLine->setEffectManager(effectManager.get());
    aaStippleLine->setEffectManager(effectManager.get());
    setActiveColorRamp(defaultColorRamp.get());
}

XVProjectData::~XVProjectData()
{
    reset();
    // The engine state's pointers into our collections go before the objects they point at.
    setActiveLimitBox(nullptr);
    setActiveColorRamp(nullptr);
    limitBoxes.clear();
}

// Returns the added scan, owned by the project, or null. `code` is written only once loading has
// been tried, so a missing file or a wrong extension leaves it as the caller set it.
Engine::VoxelTreeRunTime* XVProjectData::addScan(const std::wstring& path, XVCode& code,
                                                 const bool& useFileHeaderTransform)
{
    if (!XVFileSystem::exists(path))
        return nullptr;
    if (XVFileSystem::lowercaseExtension(path).getWString() != ProjectConstants::kScanExtension)
        return nullptr;
    auto node = std::make_unique<Engine::VoxelTreeRunTime>(*this);
    node->setUseFileHeaderTransform(useFileHeaderTransform);
    code = node->loadFromMedium(path);
    // A load with warnings still counts as loaded, and `code` passes the warning on.
    if (code != Foundation::StatusSuccess && code != Foundation::StatusLoadedWithWarnings)
        return nullptr;
    // Taken before the hand-over, because `node` may no longer own the scan after addScan.
    Engine::VoxelTreeRunTime* kept = node.get();
    if (!getProject()->addScan(node))
        return nullptr; // refused: `node` still owns it and destroys it here
    projectBox.updateBounds(kept->getBoundingBox());
    // Must come before updateCameraPlanes, which reads transformedBox.
    addTransformedBounds(kept);
    getPointSelectionManager()->getPointClipManager()->applyClipNodeListEffect(kept);
    updateCameraPlanes();
    openFileStream(std::wstring(kept->getId()), path);
    getLimitBoxFilter().reset();
    return kept;
}

void XVProjectData::setAssets(const std::vector<AssetRecord>& records)
{
    if (&records != &assets)
        assets = records;
}

// Nodes that are not scans are ignored, so they never widen transformedBox.
void XVProjectData::addTransformedBounds(const Engine::ktSceneNode* node)
{
    if (const auto* scan = dynamic_cast<const Engine::VoxelTreeRunTime*>(node))
        transformedBox.updateBounds(scan->getTransformedBounds());
}

// Fits the near and far planes to the longest side of transformedBox. An empty box counts as
// extent 0 and gets the default planes.
void XVProjectData::updateCameraPlanes()
{
    auto* camera = dynamic_cast<Engine::ktTarskCamera*>(getActiveCamera());
    if (camera == nullptr)
        return;
    double extent = 0.0;
    if (!transformedBox.isEmpty()) {
        const auto size = transformedBox.getMax() - transformedBox.getMin();
        extent = Foundation::XVMath::max3(size.x, size.y, size.z);
    }
    // A NaN extent fails the comparison and counts as small.
    if (extent > 1000.0 && std::isfinite(extent)) {
        int n = 0;
        // Counts the divisions by 10 until the value drops below 10. An extent of 2500 gives n =
        // 3, so far is 10000 and near 0.1. The far to near ratio is 100000, the same as for the
        // default 1000 and 0.01.
        for (double q = extent; q >= 10.0 && n < 400; q /= 10.0)
            ++n;
        camera->setCameraFarPlane(std::pow(10.0, n + 1));
        camera->setCameraNearPlane(std::pow(10.0, n - 4));
        return;
    }
    // Within 1e-5 of the default far plane there is nothing to change.
    if (std::abs(camera->getCameraFarPlane() - 1000.0) < 1e-5)
        return;
    camera->setCameraFarPlane(1000.0);
    camera->setCameraNearPlane(0.01);
}

// Rebuilds both boxes from the scans and boundedNodes after refreshing the project. The camera
// planes are not updated here.
void XVProjectData::recomputeBounds()
{
    getProject()->refresh();
    projectBox.clear();
    transformedBox.clear();
    for (Engine::VoxelTreeRunTime* scan : getProject()->getAllScans()) {
        projectBox.updateBounds(scan->getBoundingBox());
        transformedBox.updateBounds(scan->getTransformedBounds());
    }
    for (const auto& node : boundedNodes) {
        projectBox.updateBounds(node->getBoundingBox());
        addTransformedBounds(node.get());
    }
}

} // namespace Velmora::Oravex::Data
