#pragma once
// The point-cloud engine's project configuration: one process-wide object, built when the
// library is loaded. Its switch decides whether engine states made afterwards get a preview
// renderer (a host without a display, or one that asks for no preview, turns it off).
// Safe to read and change from any thread.

#include <atomic>

namespace Velmora::Oravex::Engine {

class PointCloudProjectConfig {
public:
    bool isPreviewRenderingEnabled() const { return mPreviewRendering.load(); }
    void setPreviewRenderingEnabled(bool on) { mPreviewRendering.store(on); }

private:
    std::atomic<bool> mPreviewRendering{true};
};

PointCloudProjectConfig& getProjectConfig();

} // namespace Velmora::Oravex::Engine
