#pragma once
// A scan file loaded into the engine: the scene node of one ".xvs" file. It is created on an
// engine state, told whether to use the pose stored in the file (setUseFileHeaderTransform),
// then loadFromMedium reads the file's header; after a successful load it is handed to the
// engine's PointCloudProject, which owns it. Used on the thread that owns the engine state.

#include "platform/engine/EngineSaveTarget.h"
#include "platform/engine/ScanFileInfo.h"
#include "platform/engine/ktSceneNode.h"
#include "platform/foundation/XVBox.h"
#include "platform/foundation/XVCode.h"
#include "platform/foundation/XVTransform.h"

#include <string>

namespace Velmora::Oravex::Engine {

class XVEngineState;

class VoxelTreeRunTime : public ktSceneNode {
public:
    explicit VoxelTreeRunTime(XVEngineState& engine);
    ~VoxelTreeRunTime() override = default;

    void setUseFileHeaderTransform(bool on) { mUseFileHeaderTransform = on; }
    bool getUseFileHeaderTransform() const { return mUseFileHeaderTransform; }

    // Reads the header of the scan file (readScanFileInfo gives the codes): 100 or 100003
    // mean loaded; any other code leaves the node as it was.
    Foundation::XVCode loadFromMedium(const std::wstring& path);
    bool isLoaded() const { return mLoaded; }

    const std::wstring& getId() const { return mId; }
    void setId(const std::wstring& id) { mId = id; }
    const std::wstring& getFileName() const { return mFileName; }
    void setFileName(const std::wstring& path) { mFileName = path; }
    std::uint64_t getPointCount() const { return mPointCount; }

    // The pose that places the scan's coordinates in the project (identity unless the file's
    // pose is used).
    const Foundation::XVTransform& getTransform() const { return mTransform; }
    // The axis-aligned box around the eight corners of the bounding box under the pose.
    Foundation::XVBox getTransformedBounds() const;

    // Writes the node's file, name, flags, point count, bounds and pose into its element.
    void onSave(IEngineSaveTarget& element) const;

private:
    XVEngineState& mEngine;
    bool mUseFileHeaderTransform = false;
    bool mLoaded = false;
    std::wstring mId;
    std::wstring mFileName;
    std::uint64_t mPointCount = 0;
    Foundation::XVTransform mTransform;
};

} // namespace Velmora::Oravex::Engine
