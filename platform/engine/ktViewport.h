#pragma once
// A viewport of the engine: the camera it looks through and how it colours points. The
// engine state may have one active viewport (a host with a display); the viewport owns its
// camera.

#include "platform/engine/ktCamera.h"

#include <cstdint>
#include <memory>

namespace Velmora::Oravex::Engine {

class ktViewport {
public:
    ktViewport() : mCamera(std::make_unique<ktTarskCamera>()) {}

    ktCamera* getCamera() const { return mCamera.get(); }
    void setCamera(std::unique_ptr<ktCamera> camera) { mCamera = std::move(camera); }
    std::int32_t getPointCloudDisplayType() const { return mDisplayType; }
    void setPointCloudDisplayType(std::int32_t type) { mDisplayType = type; }

private:
    std::unique_ptr<ktCamera> mCamera;
    std::int32_t mDisplayType = 0;
};

} // namespace Velmora::Oravex::Engine
