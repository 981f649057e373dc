#pragma once
// The project preview: a top view of the project's scans drawn on the CPU and encoded as a
// JPEG. Lifecycle: construct on an engine state, startPreviewImage(width, height, channels),
// addScan for each scan file, generatePreviewImage, then read getJPEGSize / getJPEGData.
// Scans are drawn from a bounded sample of their voxel points in their own colours, placed
// by the pose in their header, with the outline of each scan's bounds; a scan whose points
// cannot be read is drawn by its bounds alone. One thread at a time.

#include "platform/engine/ScanFileInfo.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Velmora::Oravex::Engine {

class XVEngineState;

class PreviewImage {
public:
    static constexpr int kMaxSide = 4096;
    static constexpr std::size_t kMaxPointsPerScan = 200000;
    static constexpr std::size_t kMaxPointsTotal = 1000000;
    static constexpr int kJpegQuality = 90;

    explicit PreviewImage(XVEngineState& engine);

    // False (and nothing drawn later) for a side outside 1 .. kMaxSide or a channel count
    // other than 3 (RGB).
    bool startPreviewImage(int width, int height, int channels);
    // False when the file is not a readable scan file; it is then left out of the image.
    bool addScan(const std::wstring& path);
    // Draws and encodes; false when nothing was started or the encoder failed.
    bool generatePreviewImage();

    std::uint32_t getJPEGSize() const { return static_cast<std::uint32_t>(mJpeg.size()); }
    const std::uint8_t* getJPEGData() const { return mJpeg.data(); }

private:
    struct Scan {
        ScanFileInfo info;
        std::wstring path;
        Foundation::XVBox placedBounds;
    };

    XVEngineState& mEngine;
    int mWidth = 0;
    int mHeight = 0;
    bool mStarted = false;
    std::vector<Scan> mScans;
    std::vector<std::uint8_t> mJpeg;
};

} // namespace Velmora::Oravex::Engine
