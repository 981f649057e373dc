#pragma once
// Root-level elements of the scene and its display settings: loaded scans, selections, limit
// boxes, colour ramp and layer cache (partly filled by the point-cloud engine's save hooks),
// geo-reference and grid origin, coordinate labels, units, global transformation, display
// switches, background and preview size. The engine-state builder creates each one through
// the root's creators or directly and fills its members.

#include "project/schema/CxvpElement.h"
#include "project/schema/CxvpGeometryElements.h"

#include <cstdint>
#include <string>
#include <vector>

class CxvpLimitBox;

class CxvpVoxelTreeRunTime;

// "Nodes": one "VoxelTreeRunTime" per loaded scan, each constructed and adopted by the builder.
class CxvpVoxelTreeNodes : public CxvpElement {
public:
    static constexpr const wchar_t* kTag = L"Nodes";
    CxvpVoxelTreeNodes() : CxvpElement(kTag) {}
    std::vector<CxvpVoxelTreeRunTime*> voxelTreeRunTimes;
};

// "VoxelTreeRunTime": writes only its "Id"; the engine's save hook adds the rest.
class CxvpVoxelTreeRunTime : public CxvpTableElement<CxvpVoxelTreeRunTime> {
public:
    static constexpr const wchar_t* kTag = L"VoxelTreeRunTime";
    static CxvpAttributeTable<CxvpVoxelTreeRunTime> attributeTable();
    CxvpVoxelTreeRunTime();
    std::wstring id;
};

// "PointCloudSegmentList": filled by the engine's selection manager.
class CxvpPointCloudSegmentList : public CxvpElement {
public:
    static constexpr const wchar_t* kTag = L"PointCloudSegmentList";
    CxvpPointCloudSegmentList() : CxvpElement(kTag) {}
};

// "LimitBoxes": the engine's limit box adopts its entries into the list.
class CxvpLimitBoxes : public CxvpElement {
public:
    static constexpr const wchar_t* kTag = L"LimitBoxes";
    CxvpLimitBoxes() : CxvpElement(kTag) {}
    std::vector<CxvpLimitBox*> limitBoxes;
};

class CxvpColorRampStops;
class CxvpColorRampLabels;

// "ActiveColorRamp": filled by the engine's colour ramp, which may adopt its stop and label
// holders into the two slots.
class CxvpActiveColorRamp : public CxvpElement {
public:
    static constexpr const wchar_t* kTag = L"ActiveColorRamp";
    CxvpActiveColorRamp() : CxvpElement(kTag) {}
    CxvpColorRampStops* colorStops = nullptr;
    CxvpColorRampLabels* labels = nullptr;
};

class CxvpVoxelLayerCacheItem;

class CxvpVoxelLayerCache : public CxvpElement {
public:
    static constexpr const wchar_t* kTag = L"VoxelLayerCache";
    CxvpVoxelLayerCache() : CxvpElement(kTag) {}
    CxvpVoxelLayerCacheItem* addVoxelLayerCacheItem();
    std::vector<CxvpVoxelLayerCacheItem*> items;
};

class CxvpVoxelLayerCacheItem : public CxvpTableElement<CxvpVoxelLayerCacheItem> {
public:
    static constexpr const wchar_t* kTag = L"VoxelLayerCacheItem";
    static CxvpAttributeTable<CxvpVoxelLayerCacheItem> attributeTable();
    CxvpVoxelLayerCacheItem();
    std::wstring uuid;
    std::wstring crc;
    std::wstring pointCloudUuid;
};

// "GeoReference", "LastActiveGeoReference", "GridOrigin": written exactly when they hold
// their "Origin".
class CxvpGeoReference : public CxvpElement {
public:
    static constexpr const wchar_t* kTag = L"GeoReference";
    CxvpGeoReference() : CxvpElement(kTag) {}
    bool isEmpty() const override { return slotIsEmpty(origin); }
    CxvpOrigin* createOrigin();
    CxvpOrigin* origin = nullptr;
};

class CxvpLastActiveGeoReference : public CxvpElement {
public:
    static constexpr const wchar_t* kTag = L"LastActiveGeoReference";
    CxvpLastActiveGeoReference() : CxvpElement(kTag) {}
    bool isEmpty() const override { return slotIsEmpty(origin); }
    CxvpOrigin* createOrigin();
    CxvpOrigin* origin = nullptr;
};

class CxvpGridOrigin : public CxvpElement {
public:
    static constexpr const wchar_t* kTag = L"GridOrigin";
    CxvpGridOrigin() : CxvpElement(kTag) {}
    bool isEmpty() const override { return slotIsEmpty(origin); }
    CxvpOrigin* createOrigin();
    CxvpOrigin* origin = nullptr;
};

// "Label": the three coordinate labels.
class CxvpLabel : public CxvpTableElement<CxvpLabel> {
public:
    static constexpr const wchar_t* kTag = L"Label";
    static CxvpAttributeTable<CxvpLabel> attributeTable();
    CxvpLabel();
    std::wstring x;
    std::wstring y;
    std::wstring z;
};

// "CoordLabel": its "Label" is constructed and adopted by the builder.
class CxvpCoordLabel : public CxvpElement {
public:
    static constexpr const wchar_t* kTag = L"CoordLabel";
    CxvpCoordLabel() : CxvpElement(kTag) {}
    bool isEmpty() const override { return slotIsEmpty(label); }
    CxvpLabel* label = nullptr;
};

// Value elements: no children, never empty, every attribute written always.
class CxvpUnitType : public CxvpTableElement<CxvpUnitType> {
public:
    static constexpr const wchar_t* kTag = L"UnitType";
    static CxvpAttributeTable<CxvpUnitType> attributeTable();
    CxvpUnitType();
    std::int32_t value{};
    std::int32_t isSurveyMode{};
};

class CxvpUnitPrecision : public CxvpTableElement<CxvpUnitPrecision> {
public:
    static constexpr const wchar_t* kTag = L"UnitPrecision";
    static CxvpAttributeTable<CxvpUnitPrecision> attributeTable();
    CxvpUnitPrecision();
    std::int32_t value{};
};

class CxvpAutoUnitAdapt : public CxvpTableElement<CxvpAutoUnitAdapt> {
public:
    static constexpr const wchar_t* kTag = L"AutoUnitAdapt";
    static CxvpAttributeTable<CxvpAutoUnitAdapt> attributeTable();
    CxvpAutoUnitAdapt();
    std::int32_t value{};
};

class CxvpPreviewImage : public CxvpTableElement<CxvpPreviewImage> {
public:
    static constexpr const wchar_t* kTag = L"PreviewImage";
    static CxvpAttributeTable<CxvpPreviewImage> attributeTable();
    CxvpPreviewImage();
    std::int32_t imageSize{};
};

class CxvpCoordinateSystem : public CxvpTableElement<CxvpCoordinateSystem> {
public:
    static constexpr const wchar_t* kTag = L"CoordinateSystem";
    static CxvpAttributeTable<CxvpCoordinateSystem> attributeTable();
    CxvpCoordinateSystem();
    std::wstring value;
};

class CxvpShowAnnotations : public CxvpTableElement<CxvpShowAnnotations> {
public:
    static constexpr const wchar_t* kTag = L"ShowAnnotations";
    static CxvpAttributeTable<CxvpShowAnnotations> attributeTable();
    CxvpShowAnnotations();
    std::int32_t showMeasurements{};
    std::int32_t showNotes{};
    std::int32_t showTags{};
};

class CxvpShowMirrorBall : public CxvpTableElement<CxvpShowMirrorBall> {
public:
    static constexpr const wchar_t* kTag = L"ShowMirrorBall";
    static CxvpAttributeTable<CxvpShowMirrorBall> attributeTable();
    CxvpShowMirrorBall();
    std::int32_t value{};
};

class CxvpColorDisplayMode : public CxvpTableElement<CxvpColorDisplayMode> {
public:
    static constexpr const wchar_t* kTag = L"ColorDisplayMode";
    static CxvpAttributeTable<CxvpColorDisplayMode> attributeTable();
    CxvpColorDisplayMode();
    std::int32_t value{};
};

// "GlobalTransformation": a 4x4 matrix stored column by column; m<row><column>, 1-based,
// all 16 written always in storage order (m11, m21, m31, m41, m12, ...).
class CxvpGlobalTransformation : public CxvpTableElement<CxvpGlobalTransformation> {
public:
    static constexpr const wchar_t* kTag = L"GlobalTransformation";
    static CxvpAttributeTable<CxvpGlobalTransformation> attributeTable();
    CxvpGlobalTransformation();
    // Fills the matrix from its row-major form (element [r * 4 + c] is row r, column c).
    void setFromRowMajor(const double (&rowMajor)[16]);

    double m11{}, m21{}, m31{}, m41{};
    double m12{}, m22{}, m32{}, m42{};
    double m13{}, m23{}, m33{}, m43{};
    double m14{}, m24{}, m34{}, m44{};
};

class CxvpSimpleGradient;

// "BackgroundColor": under the root and under each "ViewState"; written while it holds a
// non-empty "SimpleGradient".
class CxvpBackgroundColor : public CxvpElement {
public:
    static constexpr const wchar_t* kTag = L"BackgroundColor";
    CxvpBackgroundColor() : CxvpElement(kTag) {}
    bool isEmpty() const override;
    CxvpSimpleGradient* createSimpleGradient();
    CxvpSimpleGradient* simpleGradient = nullptr;
};

class CxvpColorRGBA;

// "SimpleGradient": the builders add its two colours.
class CxvpSimpleGradient : public CxvpElement {
public:
    static constexpr const wchar_t* kTag = L"SimpleGradient";
    CxvpSimpleGradient() : CxvpElement(kTag) {}
    CxvpColorRGBA* addColorRGBA();
    std::vector<CxvpColorRGBA*> colors;
};

class CxvpColorRGBA : public CxvpTableElement<CxvpColorRGBA> {
public:
    static constexpr const wchar_t* kTag = L"ColorRGBA";
    static CxvpAttributeTable<CxvpColorRGBA> attributeTable();
    CxvpColorRGBA();
    double r{}, g{}, b{}, a{};
};
