#pragma once
// The engine's point selection: clip nodes (PointClipManager), region layers
// (PointRegionManager) and selection volumes. The engine state owns one manager; the
// project data saves it into "PointCloudSegmentList" and clears it on reset.

#include "platform/engine/EngineSaveTarget.h"
#include "platform/foundation/XVTransform.h"

#include <cstddef>
#include <string>
#include <vector>

namespace Velmora::Oravex::Engine {

class VoxelTreeRunTime;

class PointClipManager {
public:
    // Applies the active clip nodes to a newly loaded scan; with no clip nodes, nothing.
    void applyClipNodeListEffect(VoxelTreeRunTime* scan) { (void)scan; }
    void popAllClipNodes() { mClipNodeCount = 0; }
    std::size_t getClipNodeCount() const { return mClipNodeCount; }

private:
    std::size_t mClipNodeCount = 0;
};

class PointRegionManager {
public:
    static int getUnassignedLayerIndex() { return 0; }
    // The id of the layer at the index; empty for an index the manager does not hold.
    std::wstring getLayerIdByIndex(int index) const;
    void clearLayers();

private:
    std::vector<std::wstring> mLayerIds{L"{00000000-0000-0000-0000-000000000000}"};
};

class ktPointSelectionManager {
public:
    PointClipManager* getPointClipManager() { return &mClip; }
    PointRegionManager* getPointRegionManager() { return &mRegions; }

    void clearAllSelectionsAndLayers(bool keepUnassigned);
    void updateSelectionVolumes(const Foundation::XVTransform& worldToGlobal) { mVolumeTransform = worldToGlobal; }
    // Writes the segment count of the selection (none in a fresh engine).
    void onSave(IEngineSaveTarget& element) const;
    // The selection figures the analytics sink receives after a save (nothing to report
    // while no selection exists).
    void writeSelectionAnalyticsInfo() const {}

private:
    PointClipManager mClip;
    PointRegionManager mRegions;
    Foundation::XVTransform mVolumeTransform;
    std::size_t mSegmentCount = 0;
};

} // namespace Velmora::Oravex::Engine
