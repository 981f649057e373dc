#pragma once
// The registration repository of one project: shots with their groups, maps, virtual scans,
// targets, publishing records, attachments and the save history. The project assembly
// creates one per project on its thread and calls saveProject once; the registry of
// multi-scan files reads shots from it (getShotIds, getShot). A handle over a private
// implementation; its lock is never taken (saves are serialised by the save lock).

#include "platform/data/IXVShotRepository.h"
#include "platform/data/XVRegistrationRecords.h"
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

    // Adds a shot to the primary list (secondary: true); a shot whose id a list already holds
    // replaces nothing and gives false.
    bool addShot(const std::shared_ptr<XVShot>& shot, bool secondary = false);

    class XVDataRepositoryImpl;

private:
    std::unique_ptr<XVDataRepositoryImpl> mImpl;
};

} // namespace Velmora::Oravex::Data
