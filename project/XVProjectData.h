#pragma once
// The in-memory state of one project while it is assembled and saved: the point-cloud
// engine's state extended with the project's own collections (limit boxes, views, display
// settings, assets, the project id). The project assembly constructs one on its stack, turns
// off view settings, adds the scan files with addScan, hands over the asset records, has the
// registration repository save it (saveToProjectFile) and destroys it. One thread uses it.
// The collections are public members: the builders of the save and the tests read and fill
// them directly.

#include "project/AssetRecord.h"
#include "project/ProjectNavigatorSnapshot.h"
#include "project/registration/ProjectGroupTree.h"

#include "platform/engine/EngineAnnotations.h"
#include "platform/engine/EngineSceneObjects.h"
#include "platform/engine/ViewState.h"
#include "platform/engine/VoxelTreeNode.h"
#include "platform/engine/VoxelTreeRunTime.h"
#include "platform/engine/XVEngineState.h"
#include "platform/engine/ktColorRamp.h"
#include "platform/engine/ktLimitBox.h"
#include "platform/foundation/XVBox.h"
#include "platform/foundation/XVCode.h"
#include "platform/foundation/XVUUID.h"
#include "platform/utility/XVReadWriteMutex.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CxvpVelmora;
class CxvpTransform;
class CxvpVoxelLayerCacheItem;

namespace Velmora::Oravex::Data {

class ProjectFileWriter;

struct HomeViewParameters {
    Foundation::XVVector3T<double> eye{4.0, 4.0, 4.0};
    Foundation::XVVector3T<double> center{0.0, 0.0, 0.0};
    Foundation::XVVector3T<double> up{0.0, 0.0, 1.0};
    std::int32_t projectionType = 0;
    double leftFov = 45.0;
    double rightFov = 45.0;
    double topFov = 45.0;
    double bottomFov = 45.0;
    double orthoWidth = 1.0;
    double orthoHeight = 1.0;
};

class XVProjectData : public Engine::XVEngineState {
public:
    XVProjectData();
    ~XVProjectData() override;

    // Loads one scan file (".xvs", any case) into the engine. Null with `code` unchanged for a
    // missing file or another extension; otherwise `code` is the loader's result, and the node
    // is returned when it loaded (100 or 100003) and the engine project kept it.
    Engine::VoxelTreeRunTime* addScan(const std::wstring& path, Foundation::XVCode& code,
                                      const bool& useFileHeaderTransform);
    void setSaveViewSettings(bool on) { saveViewSettings = on; }
    void setAssets(const std::vector<AssetRecord>& records);
    void updateCameraPlanes();
    void recomputeBounds();
    void addTransformedBounds(const Engine::ktSceneNode* node);

    // The engine-state half of a save, under the process-wide save lock: the preview, the
    // document and its engine-state elements, the project path, the removal of the scans'
    // range-image index files. False at once when another save holds the lock.
    bool saveToProjectFile(ProjectFileWriter& writer, const std::wstring& previewPath);
    // Renders the preview of the loaded scans into a JPEG file; false without scans or when
    // the file could not be written (it is then removed).
    bool renderPreviewImage(const std::wstring& path, std::uint32_t& size);
    void onSave(CxvpVelmora* root);

    // Content builders of the save.
    void writeNodes(CxvpVelmora* root);
    void writeMeasurements(CxvpVelmora* root);
    void writeViewStates(CxvpVelmora* root);
    void writeOrbitCamCameras(CxvpVelmora* root);
    void writeAssets(CxvpVelmora* root);
    // Writes navigatorState into "ProjectNavigator" and releases it.
    void writeProjectNavigator(CxvpVelmora* root);

    // Empties the project and returns the engine state to a new project's: one default limit
    // box, no scans, views or annotations, an empty path, a new project id. Always true.
    bool reset();
    // Moves the project to a new geo-reference; nothing happens closer than 1e-6 to the
    // current one.
    void setGeoReference(const Foundation::XVVector3T<double>& geoReference);
    // Installs a new world-to-global transform; nothing happens within 1e-5 of the current one.
    void setToGlobalFromWorld(const Foundation::XVTransform& toGlobalFromWorld);
    void updateWorldDependents();
    void resetColorRamps();
    // Fits every ramp's range to the heights of the active limit box, in whole units.
    void updateColorRampRange();
    void setCoordinateLabels(const std::wstring& x, const std::wstring& y, const std::wstring& z);

    // Why the last save step failed, in words; empty while nothing failed.
    std::wstring lastError;
    // Set when the last saveToProjectFile found the save lock held: that save did not start.
    bool lastSaveRefused = false;

    std::vector<std::unique_ptr<Engine::ktLimitBox>> limitBoxes;
    std::vector<std::unique_ptr<Engine::ktSceneNode>> auxiliaryNodes;
    std::unique_ptr<Engine::ktSelection> selection;
    std::vector<std::unique_ptr<Engine::ktColorRamp>> colorRamps;
    std::unique_ptr<ProjectGroupTree> groupTree;
    std::vector<std::unique_ptr<Engine::ktMeasurement>> measurements;
    std::vector<std::unique_ptr<Engine::XVMarkup>> markups;
    std::vector<std::shared_ptr<Engine::XVAttachedProject>> attachedProjects;
    std::unique_ptr<Engine::ktConstructionGrid> constructionGrid;
    std::vector<std::unique_ptr<Engine::ViewState>> viewStates;
    std::unique_ptr<Engine::ktColorRamp> defaultColorRamp;
    std::vector<Foundation::XVUUID> scanContainerIds;
    Foundation::XVReadWriteMutex stateLock;
    Foundation::XVBox projectBox;
    Foundation::XVBox transformedBox;
    std::vector<std::wstring> projectFolders;
    std::unique_ptr<Engine::KEffectManager> effectManager;
    std::unique_ptr<Engine::KMirrorBallRenderManager> mirrorBallRenderManager;
    std::unique_ptr<Engine::KMirrorBallPanoBoard> mirrorBallPanoBoard;
    std::array<std::wstring, 3> coordinateLabelTexts{L" x: ", L" y: ", L" z: "};
    std::unique_ptr<std::vector<Engine::VoxelTreeNode>> unloadedScans;
    std::array<bool, 3> showAnnotations{true, true, true};
    bool showMirrorBall = true;
    std::uint32_t previewImageSize = 0;
    std::array<std::wstring, 3> coordinateLabels{L"x", L"y", L"z"};
    bool saveViewSettings = true;
    Foundation::XVVector3T<double> gridOrigin{};
    bool geoReferenceSet = false;
    std::vector<std::unique_ptr<Engine::ktSceneNode>> boundedNodes;
    Foundation::XVVector3T<double> orbitCamEye{4.0, 4.0, 4.0};
    Foundation::XVVector3T<double> orbitCamCenter{0.0, 0.0, 0.0};
    Foundation::XVVector3T<double> orbitCamUp{0.0, 0.0, 1.0};
    std::int32_t orbitCamProjectionType = 0;
    HomeViewParameters homeView;
    std::unique_ptr<Engine::KAALine> aaLine;
    std::unique_ptr<Engine::KLine> line;
    std::unique_ptr<Engine::KAAStippleLine> aaStippleLine;
    std::unique_ptr<Engine::KStippleLine> stippleLine;
    std::vector<AssetRecord> assets;
    Foundation::XVUUID projectId;
    std::vector<LayerCacheItem> layerCacheItems;
    std::unique_ptr<ProjectNavigatorSnapshot> navigatorState; // written once by the next save
};

// Writes a pose into a "tform" element: T, R (rotation without scale) and S when the scale
// differs from 1 by more than 1e-5 on some axis.
void writeTransform(const Foundation::XVTransform& transform, CxvpTransform* element);
// Fills one "VoxelLayerCacheItem": both ids in their text form, the checksum in decimal.
void writeLayerCacheItem(const LayerCacheItem& item, CxvpVoxelLayerCacheItem* element);

} // namespace Velmora::Oravex::Data
