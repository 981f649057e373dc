#pragma once
// The scene description of a project that the assembly hands to the registration
// repository's save: the link to the project data (not owned) and the project path, with the
// project folders (the path's parent and its support folder) and the engine's description
// records in their default state. Built on the assembly's stack after the scans are added and
// destroyed after the save; never changed after construction.

#include "project/AssetRecord.h"

#include "platform/engine/ViewportColorProvider.h"
#include "platform/engine/VoxelTreeNode.h"
#include "platform/foundation/XVTransform.h"
#include "platform/foundation/XVUUID.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace Velmora::Oravex::Data {

class XVProjectData;

class ProjectDescription {
public:
    ProjectDescription(XVProjectData& projectData, std::wstring projectPath);

    XVProjectData* getProjectData() const { return mProjectData; }
    const std::wstring& getProjectPath() const { return mProjectPath; }
    const std::vector<std::wstring>& getProjectFolders() const { return mProjectFolders; }

private:
    std::wstring mProjectPath;
    std::vector<Engine::VoxelTreeNode> mScanRecords;
    XVProjectData* mProjectData;
    std::vector<std::wstring> mProjectFolders;
    std::array<std::wstring, 3> mLabels{L"x", L"y", L"z"};
    Foundation::XVTransform mTransform;
    std::array<bool, 3> mFlags{true, true, true};
    std::wstring mText;
    std::int32_t mNumber = 2;
    Engine::ViewportColor mViewportColor = Engine::ViewportColor::getDefaultLegacy();
    std::array<std::int32_t, 3> mNumbers{0, -1, 1};
    std::vector<AssetRecord> mAssets;
    Foundation::XVUUID mId;
    std::vector<LayerCacheItem> mLayerCacheItems;
};

} // namespace Velmora::Oravex::Data
