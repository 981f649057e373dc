#pragma once
// The assets placed in a project ("AssetCollection"): per asset its identity, its box with
// pose, its landing plane and its attachment points. The asset builder creates them from the
// asset records the host handed to the project data.

#include "project/schema/CxvpElement.h"
#include "project/schema/CxvpGeometryElements.h"

#include <string>
#include <vector>

class CxvpAssetInfo;

// "AssetCollection": never empty.
class CxvpProjectAssets : public CxvpElement {
public:
    static constexpr const wchar_t* kTag = L"AssetCollection";
    CxvpProjectAssets() : CxvpElement(kTag) {}
    CxvpAssetInfo* addAssetInfo();
    std::vector<CxvpAssetInfo*> assets;
};

class CxvpAssetBoundingBox;
class CxvpAssetLandingPlane;
class CxvpAssetAttachmentPoints;

// "AssetInfo": never empty; children in declared order (box, landing plane, points).
class CxvpAssetInfo : public CxvpTableElement<CxvpAssetInfo> {
public:
    static constexpr const wchar_t* kTag = L"AssetInfo";
    static CxvpAttributeTable<CxvpAssetInfo> attributeTable();
    CxvpAssetInfo();
    CxvpAssetBoundingBox* createAssetBoundingBox();
    CxvpAssetAttachmentPoints* createAssetAttachmentPoints();

    std::wstring assetId;
    std::wstring assetName;
    CxvpAssetBoundingBox* boundingBox = nullptr;
    CxvpAssetLandingPlane* landingPlane = nullptr; // constructed and adopted by the builder
    CxvpAssetAttachmentPoints* attachmentPoints = nullptr;
};

// "AssetBoundingBox": the box's size, written even when its pose vanishes.
class CxvpAssetBoundingBox : public CxvpTableElement<CxvpAssetBoundingBox> {
public:
    static constexpr const wchar_t* kTag = L"AssetBoundingBox";
    static CxvpAttributeTable<CxvpAssetBoundingBox> attributeTable();
    CxvpAssetBoundingBox();
    CxvpTransform* createTransform();

    double sizeX{}, sizeY{}, sizeZ{};
    CxvpTransform* transform = nullptr;
};

// "AssetLandingPlane": only a pose, so an identity landing pose removes the element.
class CxvpAssetLandingPlane : public CxvpElement {
public:
    static constexpr const wchar_t* kTag = L"AssetLandingPlane";
    CxvpAssetLandingPlane() : CxvpElement(kTag) {}
    bool isEmpty() const override { return slotIsEmpty(transform); }
    CxvpTransform* transform = nullptr; // constructed and adopted by the builder
};

// An attachment point: a "T" whose three coordinates are written always, also at the origin,
// so a reader never loses a point or sees the indices of the later points shift.
class CxvpAttachmentPoint : public CxvpTranslation {
public:
    static CxvpAttributeTable<CxvpAttachmentPoint> attributeTable();
    CxvpAttachmentPoint() = default;
    bool isEmpty() const override { return false; }
    std::size_t attributeTableSize() const override { return attributeTable().size(); }
    const CxvpAttributeInfo& attributeTableEntry(std::size_t index) const override;
    void writeAttributes(CxmlFormatter& formatter) const override;
};

// "AssetAttachmentPoints": one "T" per point, in order; never empty.
class CxvpAssetAttachmentPoints : public CxvpElement {
public:
    static constexpr const wchar_t* kTag = L"AssetAttachmentPoints";
    CxvpAssetAttachmentPoints() : CxvpElement(kTag) {}
    CxvpAttachmentPoint* addTranslation();
    std::vector<CxvpAttachmentPoint*> points;
};
