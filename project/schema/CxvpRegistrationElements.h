#pragma once
// The registration section of the project document ("Project" under the root): shots with
// their poses, oriented bounds and import settings, scan groups with their registration
// quality, elevation maps, virtual scans, publishing records and attachments. The
// registration data writer creates "Project" on the root and builds everything below it in
// written order; children without a creator are constructed and adopted into their slot or
// list.

#include "project/schema/CxvpElement.h"
#include "project/schema/CxvpGeometryElements.h"
#include "project/schema/CxvpScanImportElements.h"
#include "project/schema/CxvpTargetElements.h"

#include <cstdint>
#include <string>
#include <vector>

class CxvpToGridTransform;
class CxvpShotInfo;
class CxvpGroupInfo;
class CxvpElevationMap;
class CxvpVirtualScanLocations;
class CxvpPublishInfoTarget;
class CxvpAttachment;

// "Project": never empty; children are written in the order they were added.
class CxvpProject : public CxvpTableElement<CxvpProject> {
public:
    static constexpr const wchar_t* kTag = L"Project";
    static CxvpAttributeTable<CxvpProject> attributeTable();
    CxvpProject();

    CxvpShotInfo* addShotInfo();
    CxvpSphereObservation* addSphereObservation();
    CxvpCheckerboardObservation* addCheckerboardObservation();

    std::wstring ver;
    std::wstring app;
    std::wstring path;
    std::wstring cache;

    CxvpToGridTransform* gridTransform = nullptr;
    std::vector<CxvpShotInfo*> shots;
    std::vector<CxvpGroupInfo*> groups;
    std::vector<CxvpElevationMap*> maps;
    std::vector<CxvpMonumentTarget*> monuments;
    std::vector<CxvpObservationTarget*> observations;
    std::vector<CxvpSphereObservation*> sphereObservations;
    std::vector<CxvpCheckerboardObservation*> checkerboardObservations;
    std::vector<CxvpVirtualScanLocations*> virtualScans;
    std::vector<CxvpPublishInfoTarget*> publishInfos;
    CxvpAutoRegInfo* autoRegInfo = nullptr;
    std::vector<CxvpAttachment*> attachments;
};

// "GridTransform": empty while its "tform" is null or empty (an identity grid transform is
// not written).
class CxvpToGridTransform : public CxvpElement {
public:
    static constexpr const wchar_t* kTag = L"GridTransform";
    CxvpToGridTransform() : CxvpElement(kTag) {}
    bool isEmpty() const override { return slotIsEmpty(transform); }

    CxvpTransform* transform = nullptr;
};

// "ShotInfo": one scan of the project; never empty. "HasRGB" and "HasIntensity" are written
// only when false; "type" and "scaleAdjustment" only when not at their defaults.
class CxvpShotInfo : public CxvpTableElement<CxvpShotInfo> {
public:
    static constexpr const wchar_t* kTag = L"ShotInfo";
    enum Type : std::int32_t { Structured = 1, Unstructured = 2 };
    enum ScaleAdjustment : std::int32_t { Locked = 1, Free = 2 };
    static CxvpAttributeTable<CxvpShotInfo> attributeTable();
    CxvpShotInfo();

    CxvpTransform* createTransform();
    CxvpOrientedBoundingBox* createOrientedBoundingBox();
    CxvpScanImportSettings* createScanImportSettings();

    std::wstring name;
    std::wstring id;
    std::wstring pcpId;
    bool hasRGB{};
    bool hasIntensity{};
    std::wstring path;
    std::wstring relativePath;
    std::wstring rawScanPath;
    std::wstring relativeRawScanPath;
    std::wstring shot360GUID;
    std::wstring shot360GUIDver;
    std::wstring thumbnail360GUID;
    std::wstring thumbnail360GUIDver;
    std::wstring header360GUID;
    std::wstring header360GUIDver;
    std::wstring hash;
    std::int32_t type{};
    std::int32_t scaleAdjustment{};

    CxvpTransform* transform = nullptr;
    CxvpOrientedBoundingBox* orientedBoundingBox = nullptr;
    CxvpScanImportSettings* importSettings = nullptr;
};

class CxvpLaserRegistrationInfo;

// "GroupInfo": a group of shots, which may nest; never empty.
class CxvpGroupInfo : public CxvpTableElement<CxvpGroupInfo> {
public:
    static constexpr const wchar_t* kTag = L"GroupInfo";
    static CxvpAttributeTable<CxvpGroupInfo> attributeTable();
    CxvpGroupInfo();

    CxvpTransform* createTransform();

    std::wstring name;
    std::wstring id;

    CxvpElevationMap* map = nullptr;
    CxvpTransform* transform = nullptr;
    CxvpLaserRegistrationInfo* registrationInfo = nullptr;
    std::vector<CxvpGroupInfo*> groups;
};

// "map": an elevation map; never empty.
class CxvpElevationMap : public CxvpTableElement<CxvpElevationMap> {
public:
    static constexpr const wchar_t* kTag = L"map";
    static CxvpAttributeTable<CxvpElevationMap> attributeTable();
    CxvpElevationMap();

    CxvpTransform* createTransform();
    CxvpBoundingBox* createBoundingBox();

    std::wstring id;
    std::wstring name;
    std::wstring map360GUID;
    std::wstring map360GUIDver;

    CxvpTransform* transform = nullptr;
    CxvpBoundingBox* bounds = nullptr;
};

// "LaserRegInfo": the registration result of a group; never empty. "isBundleAdjusted" is
// written only when true.
class CxvpLaserRegistrationInfo : public CxvpTableElement<CxvpLaserRegistrationInfo> {
public:
    static constexpr const wchar_t* kTag = L"LaserRegInfo";
    enum Level : std::int32_t {
        Unknown = 1,
        NotAligned = 2,
        UserAligned = 3,
        AutoAligned = 4,
        CoarseAligned = 5,
        FineAligned = 6,
    };
    enum Status : std::int32_t { Ok = 1, QualityWarning = 2, CouldNotCompute = 3 };
    static CxvpAttributeTable<CxvpLaserRegistrationInfo> attributeTable();
    CxvpLaserRegistrationInfo();

    bool isReg{};
    std::int32_t level{};
    double overlap{};
    double quality{};
    double orthonormality{};
    double adjustmentResidual{};
    std::int32_t status{};
    bool isBundleAdjusted{};
};

class CxvpCameraParameters;

// "VirtualScan": a virtual scan location; never empty.
class CxvpVirtualScanLocations : public CxvpTableElement<CxvpVirtualScanLocations> {
public:
    static constexpr const wchar_t* kTag = L"VirtualScan";
    static CxvpAttributeTable<CxvpVirtualScanLocations> attributeTable();
    CxvpVirtualScanLocations();

    std::wstring id;
    std::wstring name;
    std::wstring virtualScan360GUID;
    std::wstring virtualScan360GUIDver;

    CxvpCameraParameters* camera = nullptr;
};

// "camera": the camera of a virtual scan; empty when all nine values are 0.
class CxvpCameraParameters : public CxvpTableElement<CxvpCameraParameters> {
public:
    static constexpr const wchar_t* kTag = L"camera";
    static CxvpAttributeTable<CxvpCameraParameters> attributeTable();
    CxvpCameraParameters();
    bool isEmpty() const override { return attributesAtDefaults(); }

    double cameraCenterX{}, cameraCenterY{}, cameraCenterZ{};
    double cameraUpX{}, cameraUpY{}, cameraUpZ{};
    double cameraEyeX{}, cameraEyeY{}, cameraEyeZ{};
};

// "PublishInfo": one publishing record; never empty, every attribute written.
class CxvpPublishInfoTarget : public CxvpTableElement<CxvpPublishInfoTarget> {
public:
    static constexpr const wchar_t* kTag = L"PublishInfo";
    static CxvpAttributeTable<CxvpPublishInfoTarget> attributeTable();
    CxvpPublishInfoTarget();

    std::wstring userId;
    std::wstring projectFileId;
    std::wstring parentFolderId;
    std::wstring cloudFilePath;
    std::wstring cloudFolderPath;
    std::wstring lastModifiedDate;
    bool success{};
};

// "Attachment": a file attached to the project; never empty. "type" is written always, its
// default included.
class CxvpAttachment : public CxvpTableElement<CxvpAttachment> {
public:
    static constexpr const wchar_t* kTag = L"Attachment";
    enum Type : std::int32_t { Image = 1, Pdf = 2, Binary = 3 };
    static CxvpAttributeTable<CxvpAttachment> attributeTable();
    CxvpAttachment();

    std::wstring uuid;
    std::int32_t type{};
    std::wstring sourcePath;
    std::wstring projectPath;
    std::wstring projectRelativePath;
    std::wstring attachment360Id;
    std::wstring attachment360Ver;
};
