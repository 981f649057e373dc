#pragma once
// A registration group of shots: its identity, registration result, elevation map and child
// groups, which may nest. Shared through std::shared_ptr: a host creates the groups, links
// children with addChild and adds the top-level groups to a repository; the registration
// writer walks the tree. Look-ups below a group visit each group once, so a tree that a
// host linked into a cycle still ends.

#include "project/registration/XVMap.h"

#include "platform/foundation/XVBuffer.h"
#include "platform/foundation/XVString.h"
#include "platform/foundation/XVTransform.h"
#include "platform/foundation/XVUUID.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Velmora::Oravex::Data {

struct XVLaserRegistrationResults {
    enum Status : std::int32_t { StatusOk = 0, StatusQualityWarning = 1, StatusCouldNotCompute = 2 };
    Foundation::XVTransform transform;
    double adjustmentResidual = 0.0;
    std::int32_t status = StatusCouldNotCompute;
    double overlap = 0.0;
    double quality = 0.0;
    double orthonormality = 0.0;
};

class XVLaserRegistrationInfo {
public:
    // 0 unknown, 1 not aligned, 2 user aligned, 3 auto aligned, 4 coarse aligned, 5 fine aligned.
    enum Level : std::int32_t { Unknown = 0, NotAligned, UserAligned, AutoAligned, CoarseAligned, FineAligned };

    bool isRegistered() const { return registered; }
    bool getIsBundleAdjusted() const { return bundleAdjusted; }
    std::int32_t getRegistrationLevel() const { return level; }
    const XVLaserRegistrationResults& getResults() const { return results; }

    bool registered = false;
    bool bundleAdjusted = false;
    std::int32_t level = Unknown;
    XVLaserRegistrationResults results;
};

class XVLaserGroup {
public:
    XVLaserGroup() = default;
    explicit XVLaserGroup(const Foundation::XVUUID& groupId, Foundation::XVString groupName = Foundation::XVString())
        : id(groupId), name(std::move(groupName))
    {
    }

    const Foundation::XVString& getName() const { return name; }
    const Foundation::XVUUID& getId() const { return id; }
    const XVLaserRegistrationInfo& getRegistrationInfo() const { return registrationInfo; }
    XVMap getGroupMap() const { return map; }
    // The ids of the direct children, in order.
    Foundation::XVBuffer<Foundation::XVUUID> getChildren() const;
    // The direct child of that id, or null.
    std::shared_ptr<XVLaserGroup> getChild(const Foundation::XVUUID& childId) const;
    // Whether a group of that id lies below this one (at any depth).
    bool isValidGroup(const Foundation::XVUUID& groupId) const { return getGroup(groupId) != nullptr; }
    // The group of that id below this one (at any depth, depth first), or null.
    std::shared_ptr<XVLaserGroup> getGroup(const Foundation::XVUUID& groupId) const;

    // Appends a child group; a null handle is ignored.
    void addChild(std::shared_ptr<XVLaserGroup> child);
    // Lets go of every child (the way to undo a link that made the tree a cycle).
    void clearChildren() { mChildren.clear(); }

    Foundation::XVUUID id;
    Foundation::XVString name;
    XVLaserRegistrationInfo registrationInfo;
    XVMap map;

private:
    std::vector<std::shared_ptr<XVLaserGroup>> mChildren;
};

} // namespace Velmora::Oravex::Data
