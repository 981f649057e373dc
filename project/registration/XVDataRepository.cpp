/*
 * Holds a project's registration records in memory and drives the saving of the project file. The
 * add and set methods store records in one implementation object, where shots and groups are also
 * indexed by id so that a repeated id can be refused. saveProject runs in a fixed order: engine
 * state, new document, registration data, final write. A failed save returns false and leaves its
 * reason for getErrorText.
 */
#include "project/registration/XVDataRepository.h"

#include "project/ProjectContentAnalytics.h"
#include "project/ProjectDescription.h"
#include "project/ProjectFileWriter.h"
#include "project/XVProjectData.h"
#include "project/registration/XVDataRepositoryImpl.h"
#include "project/schema/CxvpDocument.h"

#include "platform/analytics/XVAnalytics.h"

namespace Velmora::Oravex::Data {

using Foundation::XVBuffer;
using Foundation::XVUUID;

XVBuffer<XVUUID> XVDataRepository::XVDataRepositoryImpl::collectShotIds(bool fromSecondary) const
{
    const ShotList& list = fromSecondary ? secondary : primary;
    XVBuffer<XVUUID> ids;
    ids.reserve(list.shots.size());
    // Null entries are skipped, so the result can be shorter than the list and its positions need
    // not match those in the list.
    for (const auto& shot : list.shots)
        if (shot)
            ids.append(shot->getShotId());
    return ids;
}

XVBuffer<XVUUID> XVDataRepository::XVDataRepositoryImpl::getGroupIds() const
{
    XVBuffer<XVUUID> ids;
    ids.reserve(groups.size());
    for (const auto& group : groups)
        if (group)
            ids.append(group->getId());
    return ids;
}

XVDataRepository::XVDataRepository() : mImpl(std::make_unique<XVDataRepositoryImpl>()) {}

// Defaulted here and not in the header, because unique_ptr needs the complete implementation type
// to delete it and the header only declares that type.
XVDataRepository::~XVDataRepository() = default;

// The reference is to the stored text, which the next saveProject call clears; copy it to keep it
// longer.
const std::wstring& XVDataRepository::getErrorText() const { return mImpl->errorText; }

std::shared_ptr<XVShot> XVDataRepository::getShot(const XVUUID& id) const
{
    // An index entry counts only when its position lies inside the list and the slot holds a shot;
    // otherwise the search goes on to the secondary list.
    const auto inPrimary = mImpl->primary.index.find(id);
    if (inPrimary != mImpl->primary.index.end() && inPrimary->second < mImpl->primary.shots.size() &&
        mImpl->primary.shots[inPrimary->second])
        return mImpl->primary.shots[inPrimary->second];
    const auto inSecondary = mImpl->secondary.index.find(id);
    if (inSecondary != mImpl->secondary.index.end() && inSecondary->second < mImpl->secondary.shots.size())
        return mImpl->secondary.shots[inSecondary->second];
    return {};
}

XVBuffer<XVUUID> XVDataRepository::getShotIds() const { return mImpl->collectShotIds(false); }

bool XVDataRepository::addShot(const std::shared_ptr<XVShot>& shot, bool toSecondary)
{
    ShotList& list = toSecondary ? mImpl->secondary : mImpl->primary;
    // Only the chosen list is checked, so one id may stand in both lists; getShot then returns the
    // primary one.
    if (!shot || list.index.count(shot->getShotId()) != 0)
        return false;
    // The size before the push is the position of the new shot, so the index must be set first:
    // the first shot gets 0, the second 1.
    list.index[shot->getShotId()] = list.shots.size();
    list.shots.push_back(shot);
    return true;
}

bool XVDataRepository::addGroup(const std::shared_ptr<XVLaserGroup>& group)
{
    // The index knows only groups added here; ids of nested child groups are not compared.
    if (!group || mImpl->groupIndex.count(group->getId()) != 0)
        return false;
    mImpl->groupIndex[group->getId()] = mImpl->groups.size();
    mImpl->groups.push_back(group);
    return true;
}

void XVDataRepository::addMap(const XVMap& map) { mImpl->maps.push_back(map); }

void XVDataRepository::addVirtualScan(const XVVirtualScan& virtualScan) { mImpl->virtualScans.push_back(virtualScan); }

void XVDataRepository::setPublishInfo(const Foundation::XVString& key, const XVPublishInfo& info)
{
    mImpl->publishing[key] = info;
}

void XVDataRepository::addAttachment(const AttachmentRecord& attachment) { mImpl->attachments.push_back(attachment); }

void XVDataRepository::setMonument(const std::wstring& key, const MonumentRecord& monument)
{
    mImpl->targets->monuments[key] = monument;
}

bool XVDataRepository::addObservation(const std::shared_ptr<Observation>& observation)
{
    if (!observation)
        return false;
    // The handle is shared, not cloned, and no check for duplicates is made: adding the same
    // observation twice lists it twice.
    mImpl->targets->observations.push_back(observation);
    return true;
}

void XVDataRepository::setGridTransform(const Foundation::XVTransform& transform)
{
    mImpl->targets->gridTransform = transform;
}

void XVDataRepository::setAutoRegInfo(const XVAutoRegInfo& info) { mImpl->autoRegInfo = info; }

void XVDataRepository::setProjectPaths(const Foundation::XVString& projectPath, const Foundation::XVString& cachePath)
{
    mImpl->projectPath = projectPath;
    mImpl->cachePath = cachePath;
}

void XVDataRepository::setCustomerKey(const std::wstring& key) { mImpl->metaData.customerKey = key; }

bool XVDataRepository::saveProject(ProjectFileWriter& writer, const ProjectDescription& description,
                                   const Foundation::XVString& previewPath)
{
    // Cleared first so that the text read after this call never stems from an earlier save.
    mImpl->errorText.clear();
    XVProjectData* data = description.getProjectData();
    if (data == nullptr) {
        mImpl->errorText = L"the scene description holds no project data";
        return false;
    }
    // Every save that ran reports its analytics, whatever its result; a save refused at the
    // save lock never started, so nothing else happens for it.
    const auto sendAnalytics = [data]() {
        Foundation::getAnalyticsInstance()->notifyProjectSaved();
        data->getPointSelectionManager()->writeSelectionAnalyticsInfo();
        sendProjectContentAnalytics(*data);
    };
    // The engine state is saved before this method creates the document; a failure here returns
    // without creating one or writing registration data.
    if (!data->saveToProjectFile(writer, previewPath.getWString())) {
        mImpl->errorText = data->lastError.empty() ? L"the project's engine state could not be saved" : data->lastError;
        if (!data->lastSaveRefused)
            sendAnalytics();
        return false;
    }
    CxvpVelmora* root = nullptr;
    if (writer.createDocument() == Foundation::StatusSuccess && writer.getDocument() != nullptr)
        root = writer.getDocument()->root();
    // The registration data has to be in the document before writer.save() runs, or the written
    // file would lack it.
    if (root != nullptr)
        mImpl->writeRegistrationData(root);
    // The status is kept because the analytics are sent between the write and the return, for a
    // failed write too.
    const Foundation::XVCode status = writer.save();
    if (status != Foundation::StatusSuccess)
        mImpl->errorText =
            writer.getErrorText().empty() ? L"the project file could not be written" : writer.getErrorText();

    sendAnalytics();
    return status == Foundation::StatusSuccess;
}

} // namespace Velmora::Oravex::Data
