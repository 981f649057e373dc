#pragma once
// The engine's project: the scan nodes loaded into one engine state, in the order they were
// kept. The engine state owns it; addScan takes ownership of a loaded node it keeps. Used on
// the thread that owns the engine state.

#include "platform/engine/VoxelTreeRunTime.h"

#include <memory>
#include <vector>

namespace Velmora::Oravex::Engine {

class PointCloudProject {
public:
    PointCloudProject() = default;
    PointCloudProject(const PointCloudProject&) = delete;
    PointCloudProject& operator=(const PointCloudProject&) = delete;
    virtual ~PointCloudProject() = default;

    // Keeps a loaded node (the pointer is moved from) and returns true; a null node, one
    // that is not loaded, or one whose id the project already holds is refused and left
    // with the caller.
    virtual bool addScan(std::unique_ptr<VoxelTreeRunTime>& node);
    virtual void refresh() {}
    virtual int getScanCount() const { return static_cast<int>(mScans.size()); }
    // Null outside 0 .. getScanCount() - 1.
    virtual VoxelTreeRunTime* getScanAt(int index) const;
    std::vector<VoxelTreeRunTime*> getAllScans() const;

    void setIsProjectDirty(bool dirty) { mDirty = dirty; }
    bool isProjectDirty() const { return mDirty; }
    // Destroys every scan node.
    void unloadProject();

    void setGeoReference(const Foundation::XVVector3T<double>& g) { mGeoReference = g; }
    void setToGlobalFromWorldTransform(const Foundation::XVTransform& t) { mToGlobalFromWorld = t; }

private:
    std::vector<std::unique_ptr<VoxelTreeRunTime>> mScans;
    bool mDirty = false;
    Foundation::XVVector3T<double> mGeoReference{};
    Foundation::XVTransform mToGlobalFromWorld;
};

} // namespace Velmora::Oravex::Engine
