/*
 * Holds a project's scan nodes in the order they were added and lends them out as raw pointers.
 * These survive later additions, which move only the owning pointers, but not unloadProject.
 */
#include "platform/engine/PointCloudProject.h"

namespace Velmora::Oravex::Engine {

bool PointCloudProject::addScan(std::unique_ptr<VoxelTreeRunTime>& node)
{
    if (!node || !node->isLoaded())
        return false;
    for (const auto& scan : mScans)
        if (scan->getId() == node->getId())
            return false;
    // The move follows the last refusal, so a refused node is still the caller's.
    mScans.push_back(std::move(node));
    mDirty = true;
    return true;
}

VoxelTreeRunTime* PointCloudProject::getScanAt(int index) const
{
    if (index < 0 || static_cast<std::size_t>(index) >= mScans.size())
        return nullptr;
    return mScans[static_cast<std::size_t>(index)].get();
}

std::vector<VoxelTreeRunTime*> PointCloudProject::getAllScans() const
{
    std::vector<VoxelTreeRunTime*> out;
    out.reserve(mScans.size());
    for (const auto& scan : mScans)
        out.push_back(scan.get());
    return out;
}

void PointCloudProject::unloadProject()
{
    mScans.clear();
    mDirty = false;
}

} // namespace Velmora::Oravex::Engine
