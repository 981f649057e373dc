/*
 * Turns a repository's registration state into the project section of the save document.
 * writeRegistrationData drives one pass: it creates the project element, then attaches an element
 * for each record to be written and has a filling function copy the values in. Shots and groups
 * are looked up by id before their element is made, so a failed lookup leaves nothing behind.
 * Groups are written recursively, bounded by a nesting limit and by the chain of ancestors. Poses
 * go through writeTransform, except the oriented box, which is written field by field.
 */
#include "project/registration/RegistrationDataWriter.h"

#include "project/ProjectConstants.h"
#include "project/XVProjectData.h"
#include "project/registration/RegistrationTargetWriter.h"
#include "project/registration/SaveHistoryWriter.h"
#include "project/registration/ScanImportSettingsWriter.h"
#include "project/registration/XVDataRepositoryImpl.h"
#include "project/schema/CxvpRegistrationElements.h"
#include "project/schema/CxvpVelmora.h"

#include <algorithm>
#include <vector>

namespace Velmora::Oravex::Data {

namespace {

// The registration result's codes start at 0, the element's at 1; an unknown code keeps
// the element's default.
std::int32_t levelOf(std::int32_t level, std::int32_t fallback)
{
    // A level between Unknown and FineAligned is shifted up by one, so 0 becomes 1 and 1 becomes
    // 2. A code outside those bounds returns the fallback unchanged.
    return level >= XVLaserRegistrationInfo::Unknown && level <= XVLaserRegistrationInfo::FineAligned ? level + 1
                                                                                                      : fallback;
}

std::int32_t statusOf(std::int32_t status, std::int32_t fallback)
{
    return status >= XVLaserRegistrationResults::StatusOk && status <= XVLaserRegistrationResults::StatusCouldNotCompute
               ? status + 1
               : fallback;
}

void writeOrientedBox(const Foundation::XVOrientedBoundingBox& box, CxvpOrientedBoundingBox* element)
{
    // Written directly, not through writeTransform: the rotation as it stands (not
    // orthonormalised) and the box size as the scale.
    CxvpTransform* pose = element->createTransform();
    const Foundation::XVTransform& transform = box.getTransform();
    CxvpTranslation* translation = pose->createTranslation();
    translation->x = transform.getTranslation().x;
    translation->y = transform.getTranslation().y;
    translation->z = transform.getTranslation().z;
    CxvpRotation* rotation = pose->adoptIntoSlot(pose->rotation, new CxvpRotation());
    const Foundation::XVRotationMatrix& r = transform.getRotation();
    // The fields are named row first, column second, so r(0, 1) goes to xy and r(1, 0) to yx.
    // Exchanging the two would store the transpose, which for a pure rotation is the inverse turn.
    rotation->xx = r(0, 0);
    rotation->xy = r(0, 1);
    rotation->xz = r(0, 2);
    rotation->yx = r(1, 0);
    rotation->yy = r(1, 1);
    rotation->yz = r(1, 2);
    rotation->zx = r(2, 0);
    rotation->zy = r(2, 1);
    rotation->zz = r(2, 2);
    // An extent of (2, 3, 4) becomes a scaling of 2, 3, 4. The scaling is written even for a 1 by
    // 1 by 1 box, where writeTransform would leave it out.
    CxvpScaling* size = pose->createScaling();
    size->x = box.getExtent().x;
    size->y = box.getExtent().y;
    size->z = box.getExtent().z;
}

// The group of a top-level id: through the index, else from the first top-level group whose
// subtree holds it; null when no group has it.
std::shared_ptr<XVLaserGroup> findGroup(const XVDataRepository::XVDataRepositoryImpl& repository,
                                        const Foundation::XVUUID& id)
{
    // The index gives a position in groups, used only if that position exists and holds a group;
    // with 3 groups an entry of 3 is out of range. A stale or absent entry leads to the search
    // below instead of a failure.
    const auto indexed = repository.groupIndex.find(id);
    if (indexed != repository.groupIndex.end() && indexed->second < repository.groups.size() &&
        repository.groups[indexed->second])
        return repository.groups[indexed->second];
    // The first group that reports the id settles the search, even if its getGroup then returns
    // null, which is why the caller tests the result.
    for (const auto& group : repository.groups)
        if (group && group->isValidGroup(id))
            return group->getGroup(id);
    return {};
}

// The shot of an id in one list: through that list's index only.
std::shared_ptr<XVShot> findShot(const ShotList& list, const Foundation::XVUUID& id)
{
    const auto indexed = list.index.find(id);
    // No search follows a miss, unlike in findGroup. The result can also be null because the slot
    // itself is empty, so writeShots tests the pointer.
    if (indexed == list.index.end() || indexed->second >= list.shots.size())
        return {};
    return list.shots[indexed->second];
}

void writeShots(const XVDataRepository::XVDataRepositoryImpl& repository, bool secondary, CxvpProject* project)
{
    // The flag has to choose the list and the ids together: an id is resolved through the index of
    // its own list, and looking it up in the other one could lose the shot.
    const ShotList& list = secondary ? repository.secondary : repository.primary;
    const Foundation::XVBuffer<Foundation::XVUUID> ids = repository.collectShotIds(secondary);
    for (std::size_t i = 0; i < ids.size(); ++i) {
        // A shot the index cannot give is left out rather than written as an empty element.
        if (const std::shared_ptr<XVShot> shot = findShot(list, ids[i]))
            writeShotInfo(shot, project->addShotInfo());
    }
}

} // namespace

void writeShotInfo(const std::shared_ptr<XVShot>& shot, CxvpShotInfo* element)
{
    if (!shot || element == nullptr)
        return;
    element->name = shot->getShotName().getWString();
    element->id = shot->getShotId().getWString();
    element->path = shot->getFilePath().getWString();
    element->relativePath = shot->getRelativeFilePath().getWString();
    element->rawScanPath = shot->getRawFilePath().getWString();
    element->relativeRawScanPath = shot->getRelativeRawFilePath().getWString();
    element->pcpId = shot->getPCPGuid().getWString();
    element->hasRGB = shot->getHasRGB();
    element->hasIntensity = shot->getHasIntensity();

    writeTransform(shot->getOriginalTransform(), element->createTransform());
    writeOrientedBox(shot->getOrientedBBox(), element->createOrientedBoundingBox());
    writeScanImportSettings(shot->getImportSettings(), element->createScanImportSettings());

    // This cast and the next are independent tests, not alternatives. A shot that is neither kind
    // passes both by, and its 360 ids, hash, type and scale adjustment stay as the element had
    // them.
    if (const auto* laser = dynamic_cast<const XVLaserShot*>(shot.get())) {
        element->shot360GUID = laser->getShot360Id().getWString();
        element->shot360GUIDver = laser->getShot360Ver().getWString();
        element->thumbnail360GUID = laser->getThumbnail360Id().getWString();
        element->thumbnail360GUIDver = laser->getThumbnail360Ver().getWString();
        element->header360GUID = laser->getHeader360Id().getWString();
        element->header360GUIDver = laser->getHeader360Ver().getWString();
        element->hash = laser->getHash().getWString();
    }
    if (const auto* unstructured = dynamic_cast<const XVUnstructuredShot*>(shot.get())) {
        element->type = CxvpShotInfo::Unstructured;
        if (unstructured->getScaleAdjustment() == XVUnstructuredShot::ScaleFree)
            element->scaleAdjustment = CxvpShotInfo::Free;
        else if (unstructured->getScaleAdjustment() == XVUnstructuredShot::ScaleLocked)
            element->scaleAdjustment = CxvpShotInfo::Locked;
    }
}

namespace {

void writeGroupTree(const XVLaserGroup& group, CxvpGroupInfo* element, std::size_t nesting,
                    std::vector<const XVLaserGroup*>& ancestors);

} // namespace

void writeGroupInfo(const XVLaserGroup& group, CxvpGroupInfo* element, std::size_t nesting)
{
    std::vector<const XVLaserGroup*> ancestors;
    writeGroupTree(group, element, nesting, ancestors);
}

namespace {

void writeGroupTree(const XVLaserGroup& group, CxvpGroupInfo* element, std::size_t nesting,
                    std::vector<const XVLaserGroup*>& ancestors)
{
    // A limit of 0 writes nothing, which also keeps the unsigned nesting - 1 below from wrapping
    // round to a huge limit.
    if (element == nullptr || nesting == 0)
        return;
    element->name = group.getName().getWString();
    element->id = group.getId().getWString();
    auto* info = element->adoptIntoSlot(element->registrationInfo, new CxvpLaserRegistrationInfo());
    const XVLaserRegistrationInfo& registration = group.getRegistrationInfo();
    const XVLaserRegistrationResults& results = registration.getResults();
    writeTransform(results.transform, element->createTransform());
    info->isReg = registration.isRegistered();
    info->isBundleAdjusted = registration.getIsBundleAdjusted();
    // The info element was created just above, so the value passed as fallback is its default, and
    // an unknown code simply writes that default back.
    info->level = levelOf(registration.getRegistrationLevel(), info->level);
    info->status = statusOf(results.status, info->status);
    info->overlap = results.overlap;
    info->quality = results.quality;
    info->orthonormality = results.orthonormality;
    info->adjustmentResidual = results.adjustmentResidual;
    writeMap(group.getGroupMap(), element->adoptIntoSlot(element->map, new CxvpElevationMap()));

    // Nesting counts the levels still allowed, this group included. Started with 3, a group is
    // written at 3, its children at 2 and its grandchildren at 1, where the descent ends.
    if (nesting == 1)
        return;
    // The list holds the path from the starting group to this one, not every group seen. If A
    // holds B and B holds A, the second A is found on the path and skipped, while a group under
    // two different parents is written under both.
    ancestors.push_back(&group);
    const Foundation::XVBuffer<Foundation::XVUUID> children = group.getChildren();
    for (std::size_t i = 0; i < children.size(); ++i) {
        // A child the group cannot give is left out rather than written as an empty element.
        const std::shared_ptr<XVLaserGroup> child = group.getChild(children[i]);
        // Ancestors are compared by object address, not by id, so two distinct objects that carry
        // the same id are both written.
        if (!child || std::find(ancestors.begin(), ancestors.end(), child.get()) != ancestors.end())
            continue;
        writeGroupTree(*child, element->adoptIntoList(element->groups, new CxvpGroupInfo()), nesting - 1, ancestors);
    }
    // Taking the group off again keeps its siblings' subtrees from mistaking it for an ancestor.
    ancestors.pop_back();
}

} // namespace

void writeMap(const XVMap& map, CxvpElevationMap* element)
{
    if (element == nullptr)
        return;
    element->id = map.id.getWString();
    element->name = map.name.getWString();
    element->map360GUID = map.map360Id.getWString();
    element->map360GUIDver = map.map360Version.getWString();
    // The bounds are copied as stored, without the map's transform applied; the transform follows
    // as an element of its own.
    CxvpBoundingBox* bounds = element->createBoundingBox();
    bounds->minx = map.bounds.getMin().x;
    bounds->miny = map.bounds.getMin().y;
    bounds->minz = map.bounds.getMin().z;
    bounds->maxx = map.bounds.getMax().x;
    bounds->maxy = map.bounds.getMax().y;
    bounds->maxz = map.bounds.getMax().z;
    writeTransform(map.transform, element->createTransform());
}

void writeVirtualScan(const XVVirtualScan& virtualScan, CxvpVirtualScanLocations* element)
{
    if (element == nullptr)
        return;
    element->id = virtualScan.id.getWString();
    element->name = virtualScan.name.getWString();
    element->virtualScan360GUID = virtualScan.virtualScan360Id.getWString();
    element->virtualScan360GUIDver = virtualScan.virtualScan360Version.getWString();
    CxvpCameraParameters* camera = element->adoptIntoSlot(element->camera, new CxvpCameraParameters());
    camera->cameraCenterX = virtualScan.cameraCenter.x;
    camera->cameraCenterY = virtualScan.cameraCenter.y;
    camera->cameraCenterZ = virtualScan.cameraCenter.z;
    camera->cameraUpX = virtualScan.cameraUp.x;
    camera->cameraUpY = virtualScan.cameraUp.y;
    camera->cameraUpZ = virtualScan.cameraUp.z;
    camera->cameraEyeX = virtualScan.cameraEye.x;
    camera->cameraEyeY = virtualScan.cameraEye.y;
    camera->cameraEyeZ = virtualScan.cameraEye.z;
}

void writePublishInfo(const XVPublishInfo& info, CxvpPublishInfoTarget* element)
{
    if (element == nullptr)
        return;
    element->userId = info.userId.getWString();
    element->projectFileId = info.projectFileId.getWString();
    element->parentFolderId = info.parentFolderId.getWString();
    element->cloudFilePath = info.cloudFilePath.getWString();
    element->cloudFolderPath = info.cloudFolderPath.getWString();
    element->lastModifiedDate = info.lastModifiedDate.getWString();
    element->success = info.success;
}

void XVDataRepository::XVDataRepositoryImpl::writeRegistrationData(CxvpVelmora* root)
{
    if (root == nullptr)
        return;
    writeSaveInformation(*this, root->createProjectMetaData());

    CxvpProject* project = root->createProject();
    project->path = projectPath.getWString();
    project->cache = cachePath.getWString();

    // Both lists go into the project's shot elements, primary shots first. writeShotInfo stores no
    // mark of the list a shot came from.
    writeShots(*this, false, project);
    writeShots(*this, true, project);

    // A phase of 0 or below writes no element at all; from 1 on, the phase and the pair matches
    // are stored.
    if (autoRegInfo.phase > 0)
        writeAutoRegInfo(autoRegInfo, project->adoptIntoSlot(project->autoRegInfo, new CxvpAutoRegInfo()));

    const Foundation::XVBuffer<Foundation::XVUUID> groupIds = getGroupIds();
    for (std::size_t i = 0; i < groupIds.size(); ++i) {
        // Looked up before the element is made, so an id no group holds leaves no trace.
        if (const std::shared_ptr<XVLaserGroup> group = findGroup(*this, groupIds[i]))
            writeGroupInfo(*group, project->adoptIntoList(project->groups, new CxvpGroupInfo()),
                           ProjectConstants::kMaxGroupNesting);
    }

    for (const XVMap& map : maps)
        writeMap(map, project->adoptIntoList(project->maps, new CxvpElevationMap()));
    for (const XVVirtualScan& virtualScan : virtualScans)
        writeVirtualScan(virtualScan, project->adoptIntoList(project->virtualScans, new CxvpVirtualScanLocations()));

    // The target set is dereferenced here and for the grid transform below without a test, so the
    // repository must hold one whenever it is saved.
    writeMonuments(*targets, project);
    writeObservations(*targets, project);

    for (const auto& entry : publishing)
        writePublishInfo(entry.second, project->adoptIntoList(project->publishInfos, new CxvpPublishInfoTarget()));

    auto* grid = project->adoptIntoSlot(project->gridTransform, new CxvpToGridTransform());
    writeTransform(targets->gridTransform, grid->adoptIntoSlot(grid->transform, new CxvpTransform()));

    for (const AttachmentRecord& attachment : attachments) {
        // The flag is tested before an element is made: of three records with one flagged, the
        // document gets a single attachment and no empty ones.
        if (attachment.written == 0)
            continue;
        auto* element = project->adoptIntoList(project->attachments, new CxvpAttachment());
        element->uuid = attachment.id.getWString();
        element->type = attachment.type;
        element->sourcePath = attachment.sourcePath.getWString();
        element->projectPath = attachment.projectPath.getWString();
        element->projectRelativePath = attachment.projectRelativePath.getWString();
        element->attachment360Id = attachment.attachment360Id.getWString();
        element->attachment360Ver = attachment.attachment360Version.getWString();
    }
}

} // namespace Velmora::Oravex::Data
