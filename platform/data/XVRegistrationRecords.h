#pragma once
// The data library's registration records that a project's registration repository holds:
// shots (scans) with their raw files, laser groups, elevation maps, virtual scans,
// automatic-registration results, publishing records and the registration queue. Shots and
// groups are shared through reference-counted handles; the rest are plain values. Only the
// fields the project road reads are here.

#include "platform/foundation/XVString.h"
#include "platform/foundation/XVUUID.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace Velmora::Oravex::Data {

class XVShot {
public:
    XVShot() = default;
    explicit XVShot(const Foundation::XVUUID& id, Foundation::XVString rawFilePath = Foundation::XVString())
        : mId(id), mRawFilePath(std::move(rawFilePath)) {}

    const Foundation::XVUUID& getShotId() const { return mId; }
    const Foundation::XVString& getRawFilePath() const { return mRawFilePath; }

private:
    Foundation::XVUUID mId;
    Foundation::XVString mRawFilePath;
};

class XVLaserGroup {
public:
    XVLaserGroup() = default;
    explicit XVLaserGroup(const Foundation::XVUUID& id) : mId(id) {}
    const Foundation::XVUUID& getId() const { return mId; }

private:
    Foundation::XVUUID mId;
};

struct XVAutoRegInfo {
    std::int32_t phase = 0;
    std::map<Foundation::XVUUID, std::int32_t> pairMatchResults;
};

struct XVRegistrationQueue {
    std::vector<Foundation::XVUUID> pending;
};

struct XVMap {
    Foundation::XVUUID id;
    Foundation::XVString name;
};

struct XVVirtualScan {
    Foundation::XVUUID id;
    Foundation::XVString name;
};

struct XVPublishInfo {
    Foundation::XVString target;
};

} // namespace Velmora::Oravex::Data
