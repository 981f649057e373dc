#pragma once
// The root element "Velmora" of the project document. CxvpDocument::createRoot makes it;
// the engine-state builder and the registration writer then create its children through the
// creators below (or construct them and adopt them into their slot), in the order they are
// to be written. It is never empty.

#include "project/schema/CxvpAssetElements.h"
#include "project/schema/CxvpElement.h"
#include "project/schema/CxvpMetadataElements.h"
#include "project/schema/CxvpNavigatorElements.h"
#include "project/schema/CxvpSceneElements.h"
#include "project/schema/CxvpViewStateElements.h"

#include <string>

class CxvpMeasurements;
class CxvpProject;

class CxvpVelmora : public CxvpTableElement<CxvpVelmora> {
public:
    static constexpr const wchar_t* kTag = L"Velmora";
    static CxvpAttributeTable<CxvpVelmora> attributeTable();
    CxvpVelmora();

    CxvpProjectId* createProjectId();
    CxvpProjectMetaData* createProjectMetaData();
    CxvpVoxelTreeNodes* createVoxelTreeNodes();
    CxvpPointCloudSegmentList* createPointCloudSegmentList();
    CxvpLimitBoxes* createLimitBoxes();
    CxvpViewStates* createViewStates();
    CxvpViewStates25D* createViewStates25D();
    CxvpProjectNavigator* createProjectNavigator();
    CxvpActiveViewport* createActiveViewport();
    CxvpActiveColorRamp* createActiveColorRamp();
    CxvpOrbitCamCamera* createOrbitCamCamera();
    CxvpGeoReference* createGeoReference();
    CxvpLastActiveGeoReference* createLastActiveGeoReference();
    CxvpGridOrigin* createGridOrigin();
    CxvpCoordLabel* createCoordLabel();
    CxvpUnitType* createUnitType();
    CxvpUnitPrecision* createUnitPrecision();
    CxvpAutoUnitAdapt* createAutoUnitAdapt();
    CxvpPreviewImage* createPreviewImage();
    CxvpCoordinateSystem* createCoordinateSystem();
    CxvpShowAnnotations* createShowAnnotations();
    CxvpShowMirrorBall* createShowMirrorBall();
    CxvpColorDisplayMode* createColorDisplayMode();
    CxvpBackgroundColor* createBackgroundColor();
    CxvpProjectAssets* createProjectAssets();
    CxvpVoxelLayerCache* createVoxelLayerCache();
    CxvpProject* createProject();

    std::wstring version;

    // Single-child slots in declared order. "Measurements", "OrbitCamHomeCamera" and
    // "GlobalTransformation" have no creator: the builder adopts them. The registration
    // writer creates "Project".
    CxvpProjectId* projectId = nullptr;
    CxvpProjectMetaData* projectMetaData = nullptr;
    CxvpVoxelTreeNodes* nodes = nullptr;
    CxvpPointCloudSegmentList* pointCloudSegmentList = nullptr;
    CxvpMeasurements* measurements = nullptr;
    CxvpLimitBoxes* limitBoxes = nullptr;
    CxvpViewStates* viewStates = nullptr;
    CxvpViewStates25D* viewStates25D = nullptr;
    CxvpProjectNavigator* projectNavigator = nullptr;
    CxvpActiveViewport* activeViewport = nullptr;
    CxvpActiveColorRamp* activeColorRamp = nullptr;
    CxvpOrbitCamCamera* orbitCamCamera = nullptr;
    CxvpOrbitCamHomeCamera* orbitCamHomeCamera = nullptr;
    CxvpGeoReference* geoReference = nullptr;
    CxvpLastActiveGeoReference* lastActiveGeoReference = nullptr;
    CxvpGridOrigin* gridOrigin = nullptr;
    CxvpCoordLabel* coordLabel = nullptr;
    CxvpUnitType* unitType = nullptr;
    CxvpUnitPrecision* unitPrecision = nullptr;
    CxvpAutoUnitAdapt* autoUnitAdapt = nullptr;
    CxvpPreviewImage* previewImage = nullptr;
    CxvpGlobalTransformation* globalTransformation = nullptr;
    CxvpCoordinateSystem* coordinateSystem = nullptr;
    CxvpShowAnnotations* showAnnotations = nullptr;
    CxvpShowMirrorBall* showMirrorBall = nullptr;
    CxvpColorDisplayMode* colorDisplayMode = nullptr;
    CxvpBackgroundColor* backgroundColor = nullptr;
    CxvpProjectAssets* assetCollection = nullptr;
    CxvpProject* project = nullptr;
    CxvpVoxelLayerCache* voxelLayerCache = nullptr;
};
