#pragma once
// The registration repository of one project: shots with their groups, maps, virtual scans,
// targets, publishing records, attachments and the save history. The project assembly
// creates one per project on its thread and calls saveProject once; the registry of
// multi-scan files reads shots from it (getShotIds, getShot). A handle over a private
// implementation; its lock is never taken (saves are serialised by the save lock).

#include "project/registration/AttachmentRecord.h"
#include "project/registration/MonumentRecord.h"
#include "project/registration/Observation.h"
#include "project/registration/XVAutoRegInfo.h"
#include "project/registration/XVLaserGroup.h"
#include "project/registration/XVMap.h"
#include "project/registration/XVPublishInfo.h"
#include "project/registration/XVVirtualScan.h"

#include "platform/data/IXVShotRepository.h"
#include "platform/data/XVRegistrationRecords.h"
#include "platform/data/XVShot.h"
#include "platform/foundation/XVBuffer.h"
#include "platform/foundation/XVString.h"
#include "platform/foundation/XVUUID.h"

#include <memory>

namespace Velmora::Oravex::Data {

class ProjectFileWriter;
class ProjectDescription;

class XVDataRepository : public IXVShotRepository {
public:
    XVDataRepository();
    XVDataRepository(const XVDataRepository&) = delete;
    XVDataRepository& operator=(const XVDataRepository&) = delete;
    ~XVDataRepository() override;

    // The shot of that id: the primary list first, then the secondary one; empty when neither
    // knows it.
    std::shared_ptr<XVShot> getShot(const Foundation::XVUUID& id) const override;
    // The ids of the primary list, in list order.
    Foundation::XVBuffer<Foundation::XVUUID> getShotIds() const override;
    // Writes the whole project file through the writer; true exactly when the file was
    // written. The reason of a failure is in getErrorText().
    bool saveProject(ProjectFileWriter& writer, const ProjectDescription& description,
                     const Foundation::XVString& previewPath);
    const std::wstring& getErrorText() const;

    // Filling a repository. Records are written in the order they were added (publishing
    // records and monuments in key order).
    // Adds a shot to the primary list (secondary: true); a shot whose id a list already holds
    // replaces nothing and gives false.
    bool addShot(const std::shared_ptr<XVShot>& shot, bool secondary = false);
    // Adds a top-level group; a null handle or a known id gives false.
    bool addGroup(const std::shared_ptr<XVLaserGroup>& group);
    void addMap(const XVMap& map);
    void addVirtualScan(const XVVirtualScan& virtualScan);
    // Sets (or replaces) the publishing record under that key.
    void setPublishInfo(const Foundation::XVString& key, const XVPublishInfo& info);
    void addAttachment(const AttachmentRecord& attachment);
    // Sets (or replaces) the monument under that key.
    void setMonument(const std::wstring& key, const MonumentRecord& monument);
    // Adds an observation of a target; a null handle gives false.
    bool addObservation(const std::shared_ptr<Observation>& observation);
    void setGridTransform(const Foundation::XVTransform& transform);
    void setAutoRegInfo(const XVAutoRegInfo& info);
    // The project's own path and its cache folder, as the registration section names them.
    void setProjectPaths(const Foundation::XVString& projectPath, const Foundation::XVString& cachePath);
    // The customer key is written only once a host has set one.
    void setCustomerKey(const std::wstring& key);

    class XVDataRepositoryImpl;

private:
    std::unique_ptr<XVDataRepositoryImpl> mImpl;
};

} // namespace Velmora::Oravex::Data
