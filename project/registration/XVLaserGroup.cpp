/*
 * Implements the look-ups and linking of nested registration groups. getChildren and getChild look
 * at direct children, while getGroup walks the whole tree below; all three rely on addChild
 * keeping null handles out.
 */
#include "project/registration/XVLaserGroup.h"

#include <set>

namespace Velmora::Oravex::Data {

Foundation::XVBuffer<Foundation::XVUUID> XVLaserGroup::getChildren() const
{
    Foundation::XVBuffer<Foundation::XVUUID> ids;
    ids.reserve(mChildren.size());
    for (const auto& child : mChildren)
        ids.append(child->getId());
    return ids;
}

std::shared_ptr<XVLaserGroup> XVLaserGroup::getChild(const Foundation::XVUUID& childId) const
{
    // addChild does not refuse a repeated id, so the first match in order wins.
    for (const auto& child : mChildren)
        if (child->getId() == childId)
            return child;
    return {};
}

std::shared_ptr<XVLaserGroup> XVLaserGroup::getGroup(const Foundation::XVUUID& groupId) const
{
    // Depth first with an explicit stack; every group is expanded once, so neither a deep tree
    // nor a cycle can exhaust the stack or loop.
    std::vector<const std::shared_ptr<XVLaserGroup>*> pending;
    std::set<const XVLaserGroup*> expanded{this};
    // Pushed in reverse so that the first child is popped first: children A and B are visited as
    // A, then A's descendants, then B.
    for (auto it = mChildren.rbegin(); it != mChildren.rend(); ++it)
        pending.push_back(&*it);
    while (!pending.empty()) {
        // The reference is to the handle inside the parent's child list, not to the stack slot, so
        // it stays valid after pop_back.
        const std::shared_ptr<XVLaserGroup>& group = *pending.back();
        pending.pop_back();
        if (group->getId() == groupId)
            return group;
        if (!expanded.insert(group.get()).second)
            continue;
        for (auto it = group->mChildren.rbegin(); it != group->mChildren.rend(); ++it)
            pending.push_back(&*it);
    }
    return {};
}

void XVLaserGroup::addChild(std::shared_ptr<XVLaserGroup> child)
{
    if (child)
        mChildren.push_back(std::move(child));
}

} // namespace Velmora::Oravex::Data
