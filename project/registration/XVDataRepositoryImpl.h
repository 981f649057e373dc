#pragma once
// The state behind XVDataRepository (internal to the repository's sources and the writers of
// its registration data): the records in their lists, the project metadata with its save
// history, and the operations the writers use to list ids.

#include "project/registration/XVDataRepository.h"

#include "platform/foundation/XVTransform.h"
#include "platform/utility/XVReadWriteMutex.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class CxvpVelmora;

namespace Velmora::Oravex::Data {

struct SaveRecord {
    std::wstring application;
    std::wstring applicationVersion;
    std::wstring userId;
    std::wstring timestamp;
    std::uint32_t count = 0;
};

struct ProjectMetaDataRecord {
    std::int32_t major = 1;
    std::int32_t minor = 6;
    std::int32_t patch = 0;
    std::wstring customerKey;
    std::vector<SaveRecord> saveHistory;
};

struct RegistrationTargetSet {
    std::map<std::wstring, MonumentRecord> monuments;
    std::vector<std::shared_ptr<Observation>> observations;
    Foundation::XVTransform gridTransform;
};

struct ShotList {
    std::vector<std::shared_ptr<XVShot>> shots;
    std::map<Foundation::XVUUID, std::uint64_t> index; // id -> position in `shots`
};

class XVDataRepository::XVDataRepositoryImpl {
public:
    virtual ~XVDataRepositoryImpl() = default;

    Foundation::XVBuffer<Foundation::XVUUID> collectShotIds(bool secondary) const;
    Foundation::XVBuffer<Foundation::XVUUID> getGroupIds() const;
    // Appends the registration part of the document (project metadata with the save history,
    // then "Project" with every registration record) to the root; nothing for a null root.
    // The save history may gain an entry; nothing else changes.
    void writeRegistrationData(CxvpVelmora* root);

    std::vector<AttachmentRecord> attachments;
    XVAutoRegInfo autoRegInfo;
    Foundation::XVUUID id;
    Foundation::XVString name;
    ProjectMetaDataRecord metaData;
    ShotList primary;
    ShotList secondary;
    std::vector<std::shared_ptr<XVLaserGroup>> groups;
    std::map<Foundation::XVUUID, std::uint64_t> groupIndex;
    Foundation::XVString projectPath;
    Foundation::XVString cachePath;
    Foundation::XVString thirdPath;
    std::unique_ptr<RegistrationTargetSet> targets = std::make_unique<RegistrationTargetSet>();
    Foundation::XVReadWriteMutex lock;
    std::map<Foundation::XVString, XVPublishInfo> publishing;
    XVRegistrationQueue queue;
    std::vector<XVMap> maps;
    std::vector<XVVirtualScan> virtualScans;
    std::wstring errorText;
};

} // namespace Velmora::Oravex::Data
