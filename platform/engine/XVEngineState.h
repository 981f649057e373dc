#pragma once
// The point-cloud engine's state for one project: the engine project with its scan nodes,
// the selection manager, cameras and viewport, the active limit box and colour ramp, the
// world coordinates, units and background colours. A project data object derives from it
// and is created and destroyed on one thread; every call comes from that thread.
// Whether the state has a preview renderer is fixed at construction by the process-wide
// project configuration (EngineConfig.h).

#include "platform/engine/EngineUnits.h"
#include "platform/engine/PointCloudProject.h"
#include "platform/engine/ViewportColorProvider.h"
#include "platform/engine/XVWorldCoordInfo.h"
#include "platform/engine/ktCamera.h"
#include "platform/engine/ktColorRamp.h"
#include "platform/engine/ktLimitBox.h"
#include "platform/engine/ktPointSelectionManager.h"
#include "platform/engine/ktViewport.h"
#include "platform/engine/EngineSceneObjects.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace Velmora::Oravex::Engine {

// The renderer the preview is drawn with; its presence is what a save asks about.
class EngineRenderer {
public:
    const char* getName() const { return "cpu"; }
};

// The open scan file of a loaded scan, keyed by the scan's id in the loaded-scan map.
struct LoadedScanStream {
    std::wstring path;
};

class XVEngineState {
public:
    XVEngineState();
    XVEngineState(const XVEngineState&) = delete;
    XVEngineState& operator=(const XVEngineState&) = delete;
    virtual ~XVEngineState();

    PointCloudProject* getProject() const { return mProject.get(); }
    ktPointSelectionManager* getPointSelectionManager() const { return mSelectionManager.get(); }
    ktCamera* getActiveCamera() const { return mActiveCamera.get(); }
    void setActiveCamera(std::unique_ptr<ktCamera> camera) { mActiveCamera = std::move(camera); }
    ktViewport* getActiveViewport() const { return mActiveViewport.get(); }
    void setActiveViewport(std::unique_ptr<ktViewport> viewport) { mActiveViewport = std::move(viewport); }
    const EngineRenderer* getHardwareRenderer() const { return mRenderer.get(); }

    ktLimitBox* getActiveLimitBox() const { return mActiveLimitBox; }
    void setActiveLimitBox(ktLimitBox* box) { mActiveLimitBox = box; }
    // The limit box the state made at construction, handed to whoever keeps the project's
    // limit boxes; null once taken. The active pointer is not changed.
    std::unique_ptr<ktLimitBox> takeInitialLimitBox() { return std::move(mInitialLimitBox); }
    ktColorRamp* getActiveColorRamp() const { return mActiveColorRamp; }
    void setActiveColorRamp(ktColorRamp* ramp) { mActiveColorRamp = ramp; }

    const std::wstring& getProjectPath() const { return mProjectPath; }
    void setProjectPath(const std::wstring& path) { mProjectPath = path; }
    const std::wstring& getProjectCurrentCoordinateSystem() const { return mCoordinateSystem; }
    void setProjectCurrentCoordinateSystem(const std::wstring& cs) { mCoordinateSystem = cs; }

    XVWorldCoordInfo* getWorldCoordInfo() const { return mWorldCoordInfo.get(); }
    const Foundation::XVVector3T<double>& getGeoReference() const { return mWorldCoordInfo->getGeoReference(); }
    EngineUnits& getUnits() { return mUnits; }
    const EngineUnits& getUnits() const { return mUnits; }
    ViewportColorProvider& getViewportColorProvider() { return mViewportColors; }
    XVLimitBoxFilter& getLimitBoxFilter() { return mLimitBoxFilter; }

    // Records the scan file of a kept scan under its id; true when the file is there.
    bool openFileStream(const std::wstring& id, const std::wstring& path);
    const std::map<std::wstring, std::shared_ptr<LoadedScanStream>>& getLoadedScans() const { return mLoadedScans; }
    void releaseLoadedScans() { mLoadedScans.clear(); }

    void cancelPointLoading(bool wait)
    {
        (void)wait;
        ++mCancelCount;
    }
    void setWorldDirty(bool dirty) { mWorldDirty = dirty; }
    bool isWorldDirty() const { return mWorldDirty; }

    std::uint8_t statusByte0 = 0;
    std::uint8_t statusByte1 = 0;

private:
    std::unique_ptr<PointCloudProject> mProject;
    std::unique_ptr<ktPointSelectionManager> mSelectionManager;
    std::unique_ptr<ktCamera> mActiveCamera;
    std::unique_ptr<ktViewport> mActiveViewport;
    std::unique_ptr<EngineRenderer> mRenderer;
    std::unique_ptr<ktLimitBox> mInitialLimitBox;
    ktLimitBox* mActiveLimitBox = nullptr;
    ktColorRamp* mActiveColorRamp = nullptr;
    std::wstring mProjectPath;
    std::wstring mCoordinateSystem;
    std::unique_ptr<XVWorldCoordInfo> mWorldCoordInfo;
    std::map<std::wstring, std::shared_ptr<LoadedScanStream>> mLoadedScans;
    ViewportColorProvider mViewportColors;
    XVLimitBoxFilter mLimitBoxFilter;
    EngineUnits mUnits;
    unsigned mCancelCount = 0;
    bool mWorldDirty = false;
};

} // namespace Velmora::Oravex::Engine
