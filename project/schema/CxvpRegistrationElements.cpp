/*
 * Maps the project root and its registration records to attributes: shots, groups, elevation maps,
 * laser registration results, virtual scan locations, cameras, publish targets and attachments. A
 * row in a static table joins the attribute name, the member, the rule for when it is present and,
 * where given, a default; enum rows add a list of names. Constructors apply those defaults after
 * the members are initialised, so a new record starts from its table's values. A parent makes a
 * single child through createInSlot and repeated ones through createInList, and returns them for
 * the caller to fill.
 */
#include "project/schema/CxvpRegistrationElements.h"

namespace {
constexpr CxvpPresence kAlways = CxvpPresence::Always;
// Under this rule a value equal to its row's default is left out, so changing a default also
// changes what a missing attribute means in files already written.
constexpr CxvpPresence kNotDefault = CxvpPresence::WhenNotDefault;
constexpr CxvpPresence kNotEmpty = CxvpPresence::WhenNotEmpty;

// A row pairs the enumerator with its text explicitly, so the rows need not follow the order of
// the enum. The text is the attribute's value and must stay the same if an enumerator is renamed.
constexpr CxvpEnumName kShotTypeNames[] = {
    {CxvpShotInfo::Structured, L"STRUCTURED"},
    {CxvpShotInfo::Unstructured, L"UNSTRUCTURED"},
};

constexpr CxvpEnumName kScaleAdjustmentNames[] = {
    {CxvpShotInfo::Locked, L"LOCKED"},
    {CxvpShotInfo::Free, L"FREE"},
};

constexpr CxvpEnumName kRegistrationLevelNames[] = {
    {CxvpLaserRegistrationInfo::Unknown, L"UNKNOWN"},
    {CxvpLaserRegistrationInfo::NotAligned, L"NOT_ALIGNED"},
    {CxvpLaserRegistrationInfo::UserAligned, L"USER_ALIGNED"},
    {CxvpLaserRegistrationInfo::AutoAligned, L"AUTO_ALIGNED"},
    {CxvpLaserRegistrationInfo::CoarseAligned, L"COARSE_ALIGNED"},
    {CxvpLaserRegistrationInfo::FineAligned, L"FINE_ALIGNED"},
};

constexpr CxvpEnumName kRegistrationStatusNames[] = {
    {CxvpLaserRegistrationInfo::Ok, L"OK"},
    {CxvpLaserRegistrationInfo::QualityWarning, L"QUALITY_WARNING"},
    {CxvpLaserRegistrationInfo::CouldNotCompute, L"COULD_NOT_COMPUTE"},
};

// These texts carry the prefix ATTACHMENT_TYPE_, which the other name lists here do not have.
constexpr CxvpEnumName kAttachmentTypeNames[] = {
    {CxvpAttachment::Image, L"ATTACHMENT_TYPE_IMAGE"},
    {CxvpAttachment::Pdf, L"ATTACHMENT_TYPE_PDF"},
    {CxvpAttachment::Binary, L"ATTACHMENT_TYPE_BINARY"},
};
} // namespace

CxvpAttributeTable<CxvpProject> CxvpProject::attributeTable()
{
    using E = CxvpProject;
    // A root on which the caller sets nothing still has ver 1.0.0 and the default app text; path
    // and cache are present even when empty.
    static const CxvpAttributeSpec<E> table[] = {
        cxvpText(L"ver", &E::ver, kAlways, L"1.0.0"),
        cxvpText(L"app", &E::app, kAlways, L"Velmora Pylora"),
        cxvpText(L"path", &E::path, kAlways),
        cxvpText(L"cache", &E::cache, kAlways),
    };
    return table;
}

// The base constructor runs before this class's members exist, so the texts for ver and app can
// only be set from this body.
CxvpProject::CxvpProject() : CxvpTableElement(kTag) { applyAttributeDefaults(); }

CxvpShotInfo* CxvpProject::addShotInfo() { return createInList(shots); }
CxvpSphereObservation* CxvpProject::addSphereObservation() { return createInList(sphereObservations); }
CxvpCheckerboardObservation* CxvpProject::addCheckerboardObservation()
{
    return createInList(checkerboardObservations);
}

CxvpAttributeTable<CxvpShotInfo> CxvpShotInfo::attributeTable()
{
    using E = CxvpShotInfo;
    // HasRGB and HasIntensity are left out when true, so a shot with RGB but no intensity has
    // HasIntensity alone. The paths path and relativePath are present even when empty, unlike the
    // raw scan paths. A structured, locked shot has neither type nor scaleAdjustment, while an
    // unstructured, locked one has only type, as UNSTRUCTURED.
    static const CxvpAttributeSpec<E> table[] = {
        cxvpText(L"name", &E::name, kNotEmpty),
        cxvpText(L"id", &E::id, kAlways),
        cxvpText(L"PCPid", &E::pcpId, kNotEmpty),
        cxvpBool(L"HasRGB", &E::hasRGB, kNotDefault, true),
        cxvpBool(L"HasIntensity", &E::hasIntensity, kNotDefault, true),
        cxvpText(L"path", &E::path, kAlways),
        cxvpText(L"relativePath", &E::relativePath, kAlways),
        cxvpText(L"rawScanPath", &E::rawScanPath, kNotEmpty),
        cxvpText(L"relativeRawScanPath", &E::relativeRawScanPath, kNotEmpty),
        cxvpText(L"shot360GUID", &E::shot360GUID, kNotEmpty),
        cxvpText(L"shot360GUIDver", &E::shot360GUIDver, kNotEmpty),
        cxvpText(L"thumbnail360GUID", &E::thumbnail360GUID, kNotEmpty),
        cxvpText(L"thumbnail360GUIDver", &E::thumbnail360GUIDver, kNotEmpty),
        cxvpText(L"header360GUID", &E::header360GUID, kNotEmpty),
        cxvpText(L"header360GUIDver", &E::header360GUIDver, kNotEmpty),
        cxvpText(L"hash", &E::hash, kNotEmpty),
        cxvpEnum(L"type", &E::type, kNotDefault, Structured, kShotTypeNames),
        cxvpEnum(L"scaleAdjustment", &E::scaleAdjustment, kNotDefault, Locked, kScaleAdjustmentNames),
    };
    return table;
}

CxvpShotInfo::CxvpShotInfo() : CxvpTableElement(kTag) { applyAttributeDefaults(); }

CxvpTransform* CxvpShotInfo::createTransform() { return createInSlot(transform); }
CxvpOrientedBoundingBox* CxvpShotInfo::createOrientedBoundingBox() { return createInSlot(orientedBoundingBox); }
CxvpScanImportSettings* CxvpShotInfo::createScanImportSettings() { return createInSlot(importSettings); }

CxvpAttributeTable<CxvpGroupInfo> CxvpGroupInfo::attributeTable()
{
    // An empty name is left out but an empty id is not, so an unnamed group has id alone.
    static const CxvpAttributeSpec<CxvpGroupInfo> table[] = {
        cxvpText(L"name", &CxvpGroupInfo::name, kNotEmpty),
        cxvpText(L"id", &CxvpGroupInfo::id, kAlways),
    };
    return table;
}

CxvpGroupInfo::CxvpGroupInfo() : CxvpTableElement(kTag) { applyAttributeDefaults(); }

CxvpTransform* CxvpGroupInfo::createTransform() { return createInSlot(transform); }

CxvpAttributeTable<CxvpElevationMap> CxvpElevationMap::attributeTable()
{
    using E = CxvpElevationMap;
    // Unlike a shot or a group, a map keeps its name attribute even when the name is empty.
    static const CxvpAttributeSpec<E> table[] = {
        cxvpText(L"id", &E::id, kAlways),
        cxvpText(L"name", &E::name, kAlways),
        cxvpText(L"map360GUID", &E::map360GUID, kNotEmpty),
        cxvpText(L"map360GUIDver", &E::map360GUIDver, kNotEmpty),
    };
    return table;
}

CxvpElevationMap::CxvpElevationMap() : CxvpTableElement(kTag) { applyAttributeDefaults(); }

CxvpTransform* CxvpElevationMap::createTransform() { return createInSlot(transform); }
CxvpBoundingBox* CxvpElevationMap::createBoundingBox() { return createInSlot(bounds); }

CxvpAttributeTable<CxvpLaserRegistrationInfo> CxvpLaserRegistrationInfo::attributeTable()
{
    using E = CxvpLaserRegistrationInfo;
    // The default status is CouldNotCompute, so a missing status does not mean success: Ok has to
    // be written out as OK. For example, isReg true, level FineAligned, overlap 0.8 and status Ok
    // give isReg, level FINE_ALIGNED, overlap and status OK, with the rest left out while at their
    // defaults. Likewise NOT_ALIGNED is written but UNKNOWN is not.
    static const CxvpAttributeSpec<E> table[] = {
        cxvpBool(L"isReg", &E::isReg, kAlways, false),
        cxvpEnum(L"level", &E::level, kNotDefault, Unknown, kRegistrationLevelNames),
        cxvpDouble(L"overlap", &E::overlap, kNotDefault, 0.0),
        cxvpDouble(L"quality", &E::quality, kNotDefault, 0.0),
        cxvpDouble(L"orthonormality", &E::orthonormality, kNotDefault, 0.0),
        cxvpDouble(L"adjustmentResidual", &E::adjustmentResidual, kNotDefault, 0.0),
        cxvpEnum(L"status", &E::status, kNotDefault, CouldNotCompute, kRegistrationStatusNames),
        cxvpBool(L"isBundleAdjusted", &E::isBundleAdjusted, kNotDefault, false),
    };
    return table;
}

CxvpLaserRegistrationInfo::CxvpLaserRegistrationInfo() : CxvpTableElement(kTag) { applyAttributeDefaults(); }

CxvpAttributeTable<CxvpVirtualScanLocations> CxvpVirtualScanLocations::attributeTable()
{
    using E = CxvpVirtualScanLocations;
    // The 360 id and its version are tested separately, so an id without a version gives the id
    // attribute alone.
    static const CxvpAttributeSpec<E> table[] = {
        cxvpText(L"id", &E::id, kAlways),
        cxvpText(L"name", &E::name, kAlways),
        cxvpText(L"virtualScan360GUID", &E::virtualScan360GUID, kNotEmpty),
        cxvpText(L"virtualScan360GUIDver", &E::virtualScan360GUIDver, kNotEmpty),
    };
    return table;
}

CxvpVirtualScanLocations::CxvpVirtualScanLocations() : CxvpTableElement(kTag) { applyAttributeDefaults(); }

CxvpAttributeTable<CxvpCameraParameters> CxvpCameraParameters::attributeTable()
{
    using E = CxvpCameraParameters;
    // The nine rows are independent: an up vector of (0, 0, 1) gives cameraUpZ alone, and the
    // missing components stand for 0.
    static const CxvpAttributeSpec<E> table[] = {
        cxvpDouble(L"cameraCenterX", &E::cameraCenterX, kNotDefault, 0.0),
        cxvpDouble(L"cameraCenterY", &E::cameraCenterY, kNotDefault, 0.0),
        cxvpDouble(L"cameraCenterZ", &E::cameraCenterZ, kNotDefault, 0.0),
        cxvpDouble(L"cameraUpX", &E::cameraUpX, kNotDefault, 0.0),
        cxvpDouble(L"cameraUpY", &E::cameraUpY, kNotDefault, 0.0),
        cxvpDouble(L"cameraUpZ", &E::cameraUpZ, kNotDefault, 0.0),
        cxvpDouble(L"cameraEyeX", &E::cameraEyeX, kNotDefault, 0.0),
        cxvpDouble(L"cameraEyeY", &E::cameraEyeY, kNotDefault, 0.0),
        cxvpDouble(L"cameraEyeZ", &E::cameraEyeZ, kNotDefault, 0.0),
    };
    return table;
}

CxvpCameraParameters::CxvpCameraParameters() : CxvpTableElement(kTag) { applyAttributeDefaults(); }

CxvpAttributeTable<CxvpPublishInfoTarget> CxvpPublishInfoTarget::attributeTable()
{
    using E = CxvpPublishInfoTarget;
    // The success flag starts as true and is always present, so the caller must set it to false
    // for a failed publish, or the target is recorded as successful.
    static const CxvpAttributeSpec<E> table[] = {
        cxvpText(L"userId", &E::userId, kAlways),
        cxvpText(L"projectFileId", &E::projectFileId, kAlways),
        cxvpText(L"parentFolderId", &E::parentFolderId, kAlways),
        cxvpText(L"cloudFilePath", &E::cloudFilePath, kAlways),
        cxvpText(L"cloudFolderPath", &E::cloudFolderPath, kAlways),
        cxvpText(L"lastModifiedDate", &E::lastModifiedDate, kAlways),
        cxvpBool(L"success", &E::success, kAlways, true),
    };
    return table;
}

CxvpPublishInfoTarget::CxvpPublishInfoTarget() : CxvpTableElement(kTag) { applyAttributeDefaults(); }

CxvpAttributeTable<CxvpAttachment> CxvpAttachment::attributeTable()
{
    using E = CxvpAttachment;
    // Here type is present even at its default, unlike the shot's type, so a new attachment
    // already has ATTACHMENT_TYPE_IMAGE and the caller must change it for a PDF or binary file.
    static const CxvpAttributeSpec<E> table[] = {
        cxvpText(L"UUID", &E::uuid, kAlways),
        cxvpEnum(L"type", &E::type, kAlways, Image, kAttachmentTypeNames),
        cxvpText(L"sourcePath", &E::sourcePath, kAlways),
        cxvpText(L"projectPath", &E::projectPath, kAlways),
        cxvpText(L"projectRelativePath", &E::projectRelativePath, kAlways),
        cxvpText(L"attachment360Id", &E::attachment360Id, kNotEmpty),
        cxvpText(L"attachment360Ver", &E::attachment360Ver, kNotEmpty),
    };
    return table;
}

CxvpAttachment::CxvpAttachment() : CxvpTableElement(kTag) { applyAttributeDefaults(); }
