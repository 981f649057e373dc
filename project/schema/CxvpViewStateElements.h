#pragma once
// The saved views of a project: the lists of 3-D and 2.5-D view states with what each view
// shows (camera, limit box, clipping, regions, visibility, background), the automatic orbit
// cameras and the active viewport. The view-state builders create them top-down and fill
// their members; the point-cloud engine fills "ActiveViewport" and each "ClipNode" itself.

#include "project/schema/CxvpElement.h"
#include "project/schema/CxvpGeometryElements.h"

#include <cstdint>
#include <string>
#include <vector>

class CxvpBackgroundColor;
class CxvpDefaultRegionStatus;
class CxvpRegions;
class CxvpScanLocations;
class CxvpVisibleAnnnotations;
class CxvpViewState;
class CxvpViewState25D;

class CxvpViewStates : public CxvpElement {
public:
    static constexpr const wchar_t* kTag = L"ViewStates";
    CxvpViewStates() : CxvpElement(kTag) {}
    CxvpViewState* addViewState();
    std::vector<CxvpViewState*> viewStates;
};

class CxvpViewStates25D : public CxvpElement {
public:
    static constexpr const wchar_t* kTag = L"ViewStates25D";
    CxvpViewStates25D() : CxvpElement(kTag) {}
    CxvpViewState25D* addViewState25D();
    std::vector<CxvpViewState25D*> viewStates;
};

class CxvpCamera;
class CxvpLimitBox;
class CxvpClippingBoundaries;

// "ViewState": one saved 3-D view; never empty.
class CxvpViewState : public CxvpTableElement<CxvpViewState> {
public:
    static constexpr const wchar_t* kTag = L"ViewState";
    static CxvpAttributeTable<CxvpViewState> attributeTable();
    CxvpViewState();
    CxvpCamera* createCamera();
    CxvpClippingBoundaries* createClippingBoundaries();

    std::wstring id;
    std::wstring title;
    std::int32_t colorMode{};
    double fov{};
    std::int32_t pointSize{};
    std::int32_t parallelMode{};
    std::int32_t lightingSides{};
    std::int32_t shadingMode{};
    std::int32_t edgeLightingMode{};

    CxvpCamera* camera = nullptr;
    CxvpLimitBox* limitBox = nullptr; // adopted by the builder
    CxvpClippingBoundaries* clippingBoundaries = nullptr;
    CxvpDefaultRegionStatus* defaultRegionStatus = nullptr; // adopted by the builder
    CxvpRegions* regions = nullptr;                         // adopted by the builder
    CxvpScanLocations* scanLocations = nullptr;             // adopted by the builder
    CxvpVisibleAnnnotations* visibleAnnotations = nullptr;  // adopted by the builder
    CxvpBackgroundColor* backgroundColor = nullptr;         // adopted by the builder
};

// "ViewState25D": one saved 2.5-D view, looking along a direction from a scan; never empty.
class CxvpViewState25D : public CxvpTableElement<CxvpViewState25D> {
public:
    static constexpr const wchar_t* kTag = L"ViewState25D";
    static CxvpAttributeTable<CxvpViewState25D> attributeTable();
    CxvpViewState25D();
    CxvpVisibleAnnnotations* createVisibleAnnotations();

    std::wstring id;
    std::wstring title;
    std::wstring scanId;
    double directionX{};
    double directionY{};
    double directionZ{};
    double fov{};
    std::int32_t colorMode{};
    CxvpVisibleAnnnotations* visibleAnnotations = nullptr;
};

// Cameras: no attributes; written as soon as they hold one non-empty child.
class CxvpCamera : public CxvpElement {
public:
    static constexpr const wchar_t* kTag = L"Camera";
    CxvpCamera() : CxvpElement(kTag) {}
    bool isEmpty() const override;
    CxvpEye* createEye();
    CxvpCenter* createCenter();
    CxvpUp* createUp();

    CxvpEye* eye = nullptr;
    CxvpCenter* center = nullptr;
    CxvpUp* up = nullptr;
};

class CxvpProjectionType;
class CxvpLeftFOV;
class CxvpRightFOV;
class CxvpBottomFOV;
class CxvpTopFOV;
class CxvpOrthoWidth;
class CxvpOrthoHeight;

class CxvpOrbitCamCamera : public CxvpElement {
public:
    static constexpr const wchar_t* kTag = L"OrbitCamCamera";
    CxvpOrbitCamCamera() : CxvpElement(kTag) {}
    bool isEmpty() const override;
    CxvpEye* createEye();
    CxvpCenter* createCenter();
    CxvpUp* createUp();
    CxvpProjectionType* createProjectionType();

    CxvpEye* eye = nullptr;
    CxvpCenter* center = nullptr;
    CxvpUp* up = nullptr;
    CxvpProjectionType* projectionType = nullptr;
};

class CxvpOrbitCamHomeCamera : public CxvpElement {
public:
    static constexpr const wchar_t* kTag = L"OrbitCamHomeCamera";
    CxvpOrbitCamHomeCamera() : CxvpElement(kTag) {}
    bool isEmpty() const override;
    CxvpEye* createEye();
    CxvpCenter* createCenter();
    CxvpUp* createUp();
    CxvpProjectionType* createProjectionType();
    CxvpLeftFOV* createLeftFOV();
    CxvpRightFOV* createRightFOV();
    CxvpBottomFOV* createBottomFOV();
    CxvpTopFOV* createTopFOV();
    CxvpOrthoWidth* createOrthoWidth();
    CxvpOrthoHeight* createOrthoHeight();

    CxvpEye* eye = nullptr;
    CxvpCenter* center = nullptr;
    CxvpUp* up = nullptr;
    CxvpProjectionType* projectionType = nullptr;
    CxvpLeftFOV* leftFov = nullptr;
    CxvpRightFOV* rightFov = nullptr;
    CxvpBottomFOV* bottomFov = nullptr;
    CxvpTopFOV* topFov = nullptr;
    CxvpOrthoWidth* orthoWidth = nullptr;
    CxvpOrthoHeight* orthoHeight = nullptr;
};

// Camera parameters: one "Value" written always; the default is the value a creator gives.
class CxvpProjectionType : public CxvpTableElement<CxvpProjectionType> {
public:
    static constexpr const wchar_t* kTag = L"ProjectionType";
    static CxvpAttributeTable<CxvpProjectionType> attributeTable();
    CxvpProjectionType();
    std::int32_t value{};
};

class CxvpLeftFOV : public CxvpTableElement<CxvpLeftFOV> {
public:
    static constexpr const wchar_t* kTag = L"leftFOV";
    static CxvpAttributeTable<CxvpLeftFOV> attributeTable();
    CxvpLeftFOV();
    double value{};
};

class CxvpRightFOV : public CxvpTableElement<CxvpRightFOV> {
public:
    static constexpr const wchar_t* kTag = L"rightFOV";
    static CxvpAttributeTable<CxvpRightFOV> attributeTable();
    CxvpRightFOV();
    double value{};
};

class CxvpBottomFOV : public CxvpTableElement<CxvpBottomFOV> {
public:
    static constexpr const wchar_t* kTag = L"bottomFOV";
    static CxvpAttributeTable<CxvpBottomFOV> attributeTable();
    CxvpBottomFOV();
    double value{};
};

class CxvpTopFOV : public CxvpTableElement<CxvpTopFOV> {
public:
    static constexpr const wchar_t* kTag = L"topFOV";
    static CxvpAttributeTable<CxvpTopFOV> attributeTable();
    CxvpTopFOV();
    double value{};
};

class CxvpOrthoWidth : public CxvpTableElement<CxvpOrthoWidth> {
public:
    static constexpr const wchar_t* kTag = L"orthoWidth";
    static CxvpAttributeTable<CxvpOrthoWidth> attributeTable();
    CxvpOrthoWidth();
    double value{};
};

class CxvpOrthoHeight : public CxvpTableElement<CxvpOrthoHeight> {
public:
    static constexpr const wchar_t* kTag = L"orthoHeight";
    static CxvpAttributeTable<CxvpOrthoHeight> attributeTable();
    CxvpOrthoHeight();
    double value{};
};

// "ActiveViewport": the engine's camera adopts the active camera into `camera`; written
// only while that child exists and is not empty.
class CxvpActiveViewport : public CxvpElement {
public:
    static constexpr const wchar_t* kTag = L"ActiveViewport";
    CxvpActiveViewport() : CxvpElement(kTag) {}
    bool isEmpty() const override { return slotIsEmpty(camera); }
    CxmlElement* camera = nullptr;
};

// "LimitBox": a view's limit box with its corner points; never empty.
class CxvpLimitBox : public CxvpTableElement<CxvpLimitBox> {
public:
    static constexpr const wchar_t* kTag = L"LimitBox";
    static CxvpAttributeTable<CxvpLimitBox> attributeTable();
    CxvpLimitBox();
    CxvpVertex* addVertex();

    std::int32_t visible{};
    std::wstring nodeName;
    std::int32_t firstTime{};
    std::vector<CxvpVertex*> vertices;
};

class CxvpAllSpatialFilters;
class CxvpOperationFlag;

// "ClippingBoundaries": written while either slot holds a non-empty child.
class CxvpClippingBoundaries : public CxvpElement {
public:
    static constexpr const wchar_t* kTag = L"ClippingBoundaries";
    CxvpClippingBoundaries() : CxvpElement(kTag) {}
    bool isEmpty() const override;
    CxvpAllSpatialFilters* createAllSpatialFilters();

    CxvpAllSpatialFilters* allSpatialFilters = nullptr;
    CxvpOperationFlag* operationFlag = nullptr; // adopted by the builder
};

class CxvpClipNode;

// "AllSpatialFilters": its builder adopts each "ClipNode"; never empty.
class CxvpAllSpatialFilters : public CxvpElement {
public:
    static constexpr const wchar_t* kTag = L"AllSpatialFilters";
    CxvpAllSpatialFilters() : CxvpElement(kTag) {}
    std::vector<CxvpClipNode*> clipNodes;
};

// "ClipNode": the engine's clip node fills it further; never empty.
class CxvpClipNode : public CxvpTableElement<CxvpClipNode> {
public:
    static constexpr const wchar_t* kTag = L"ClipNode";
    static CxvpAttributeTable<CxvpClipNode> attributeTable();
    CxvpClipNode();
    std::wstring guid;
};

class CxvpOperationFlag : public CxvpTableElement<CxvpOperationFlag> {
public:
    static constexpr const wchar_t* kTag = L"OperationFlag";
    static CxvpAttributeTable<CxvpOperationFlag> attributeTable();
    CxvpOperationFlag();
    std::int32_t value{};
};
