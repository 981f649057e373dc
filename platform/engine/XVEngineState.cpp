/*
 * Builds the objects an engine state owns, holds the process-wide project configuration, and
 * records scan files by id. The configuration is consulted once per state, in the constructor.
 */
#include "platform/engine/XVEngineState.h"

#include "platform/engine/EngineConfig.h"
#include "platform/filesystem/XVFileSystem.h"

namespace Velmora::Oravex::Engine {

namespace {

// The box a new engine limits its view to until the user places one.
const Foundation::XVBox kInitialLimitBox({-5.0, -5.0, 0.0}, {5.0, 5.0, 5.0});

} // namespace

PointCloudProjectConfig& getProjectConfig()
{
    // Created on the first call and shared by every state; later changes do not affect states
    // already built.
    static PointCloudProjectConfig config;
    return config;
}

XVEngineState::XVEngineState()
    : mProject(std::make_unique<PointCloudProject>()),
      mSelectionManager(std::make_unique<ktPointSelectionManager>()),
      mActiveCamera(std::make_unique<ktTarskCamera>()),
      mInitialLimitBox(std::make_unique<ktLimitBox>(kInitialLimitBox, true)),
      mWorldCoordInfo(std::make_unique<XVWorldCoordInfo>())
{
    if (getProjectConfig().isPreviewRenderingEnabled())
        mRenderer = std::make_unique<EngineRenderer>();
    // A non-owning pointer: takeInitialLimitBox moves ownership only, so the new owner must keep
    // the box alive while it is active.
    mActiveLimitBox = mInitialLimitBox.get();
}

XVEngineState::~XVEngineState() = default;

bool XVEngineState::openFileStream(const std::wstring& id, const std::wstring& path)
{
    if (!Foundation::XVFileSystem::isFile(path))
        return false;
    auto stream = std::make_shared<LoadedScanStream>();
    stream->path = path;
    // An id already present gets the new stream in place of the old one.
    mLoadedScans[id] = std::move(stream);
    return true;
}

} // namespace Velmora::Oravex::Engine
