/*
 * Scans are collected first and drawn together at the end, because the scale of the view depends
 * on their joint bounds. Adding a scan stores its bounds in project coordinates. Generating merges
 * those bounds, derives a TopView, plots sampled points into a Canvas with a depth test and lays
 * the box outlines on top before encoding. The scan list survives generation, so more scans can be
 * added and the image drawn again, while a new start discards both.
 */
#include "platform/engine/PreviewImage.h"

#include "platform/engine/JpegMemoryEncoder.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Velmora::Oravex::Engine {

using Foundation::XVBox;
using Foundation::XVTransform;
using Foundation::XVVector3T;

namespace {

constexpr double kMarginFraction = 0.05;

struct Canvas {
    int width;
    int height;
    std::vector<std::uint8_t> rgb;
    std::vector<double> depth; // highest z drawn per pixel

    Canvas(int w, int h)
        : width(w),
          height(h),
          rgb(std::size_t(w) * std::size_t(h) * 3),
          depth(std::size_t(w) * std::size_t(h), -std::numeric_limits<double>::infinity())
    {
        // A dark vertical gradient, lighter towards the bottom.
        for (int y = 0; y < h; ++y) {
            // Integer arithmetic runs the shade from 24 in the top row to 64 in the bottom row; a
            // one-row image divides by 1 instead of 0 and stays at 24.
            const auto shade = static_cast<std::uint8_t>(24 + (40 * y) / std::max(1, h - 1));
            for (int x = 0; x < w; ++x)
                put(x, y, shade, shade, static_cast<std::uint8_t>(shade + 8));
        }
    }
    void put(int x, int y, std::uint8_t r, std::uint8_t g, std::uint8_t b)
    {
        if (x < 0 || y < 0 || x >= width || y >= height)
            return;
        std::uint8_t* p = rgb.data() + (std::size_t(y) * std::size_t(width) + std::size_t(x)) * 3;
        p[0] = r;
        p[1] = g;
        p[2] = b;
    }
    void plot(int x, int y, double z, const std::uint8_t c[3])
    {
        if (x < 0 || y < 0 || x >= width || y >= height)
            return;
        double& d = depth[std::size_t(y) * std::size_t(width) + std::size_t(x)];
        // The highest point wins a pixel whatever the scan order, and on equal z the later one
        // replaces the earlier. Depth starts at minus infinity, so the first finite z is accepted.
        if (z < d)
            return;
        d = z;
        put(x, y, c[0], c[1], c[2]);
    }
};

// Maps project x and y to pixels: x to the right, y upwards, the same scale on both axes.
struct TopView {
    double scale = 1.0;
    double originX = 0.0, originY = 0.0;
    int width = 0;
    int height = 0;
    // Clamped before the cast: a point far outside the view must not overflow an int.
    static int toPixel(double v, int side) { return static_cast<int>(std::clamp(std::floor(v), -2.0, side + 1.0)); }
    int px(double x) const { return toPixel((x - originX) * scale, width); }
    // Image rows grow downwards, so y is flipped: at height 600, a scaled y of 0 lands in row 599.
    int py(double y) const { return height - 1 - toPixel((y - originY) * scale, height); }
};

void outline(Canvas& canvas, const TopView& view, const XVBox& box, const std::uint8_t c[3])
{
    // Limits of -1 and width keep an edge outside the image just off the canvas, where put drops
    // it, instead of pulling it onto the border.
    const int x0 = std::clamp(view.px(box.getMin().x), -1, canvas.width);
    const int x1 = std::clamp(view.px(box.getMax().x), -1, canvas.width);
    const int y0 = std::clamp(view.py(box.getMax().y), -1, canvas.height);
    const int y1 = std::clamp(view.py(box.getMin().y), -1, canvas.height);
    for (int x = x0; x <= x1; ++x) {
        canvas.put(x, y0, c[0], c[1], c[2]);
        canvas.put(x, y1, c[0], c[1], c[2]);
    }
    for (int y = y0; y <= y1; ++y) {
        canvas.put(x0, y, c[0], c[1], c[2]);
        canvas.put(x1, y, c[0], c[1], c[2]);
    }
}

const std::uint8_t kOutlineColors[][3] = {
    {230, 160, 40}, {80, 190, 230}, {120, 220, 100}, {230, 90, 120}, {190, 140, 230}, {240, 230, 90},
};

} // namespace

PreviewImage::PreviewImage(XVEngineState& engine) : mEngine(engine) {}

bool PreviewImage::startPreviewImage(int width, int height, int channels)
{
    // State is dropped before the arguments are checked, so a rejected call also discards earlier
    // scans, and addScan then fails.
    mStarted = false;
    mScans.clear();
    mJpeg.clear();
    if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide || channels != 3)
        return false;
    mWidth = width;
    mHeight = height;
    mStarted = true;
    return true;
}

bool PreviewImage::addScan(const std::wstring& path)
{
    if (!mStarted)
        return false;
    Scan scan;
    const Foundation::XVCode code = readScanFileInfo(path, scan.info);
    if (code != Foundation::StatusSuccess && code != Foundation::StatusLoadedWithWarnings)
        return false;
    scan.path = path;
    scan.placedBounds = scan.info.bounds.getTransformed(scan.info.getTransform());
    mScans.push_back(std::move(scan));
    return true;
}

bool PreviewImage::generatePreviewImage()
{
    mJpeg.clear();
    if (!mStarted)
        return false;
    Canvas canvas(mWidth, mHeight);

    XVBox all;
    for (const Scan& s : mScans)
        if (!s.placedBounds.isEmpty())
            all.updateBounds(s.placedBounds);
    if (!all.isEmpty()) {
        const double dx = all.getMax().x - all.getMin().x;
        const double dy = all.getMax().y - all.getMin().y;
        // A flat or point-sized project still gets a finite scale (1e-9 guards the divide).
        const double extent = std::max({dx, dy, 1e-9});
        TopView view;
        view.width = mWidth;
        view.height = mHeight;
        // For an 800 x 600 image and an extent of 20, usable is 540 pixels and the scale is 27
        // pixels per unit.
        const double usable = (1.0 - 2.0 * kMarginFraction) * std::min(mWidth, mHeight);
        view.scale = usable / extent;
        if (!std::isfinite(view.scale) || view.scale <= 0.0)
            view.scale = 1.0;
        // Half the unused width goes on each side: with dx = 20 in that example, the box starts
        // 130 pixels from the left.
        view.originX = all.getMin().x - (mWidth / view.scale - dx) * 0.5;
        view.originY = all.getMin().y - (mHeight / view.scale - dy) * 0.5;

        // Ten scans get 100000 points each; four would get 250000 and are held to
        // kMaxPointsPerScan.
        const std::size_t budget =
            std::clamp<std::size_t>(kMaxPointsTotal / std::max<std::size_t>(1, mScans.size()), 1, kMaxPointsPerScan);
        std::vector<SampledPoint> points;
        for (const Scan& s : mScans) {
            points.clear();
            if (s.placedBounds.isEmpty() || !sampleScanPoints(s.path, s.info, budget, points))
                continue;
            const XVTransform pose = s.info.getTransform();
            for (const SampledPoint& p : points) {
                const XVVector3T<double> w = pose * p.position;
                // A NaN would pass through the clamp in toPixel and reach the cast to int, so such
                // points are dropped first.
                if (std::isfinite(w.x) && std::isfinite(w.y) && std::isfinite(w.z))
                    canvas.plot(view.px(w.x), view.py(w.y), w.z, p.rgb);
            }
        }
        // Outlines ignore depth, so they are drawn after the points of all scans to stay visible.
        std::size_t i = 0;
        for (const Scan& s : mScans) {
            if (!s.placedBounds.isEmpty())
                outline(canvas, view, s.placedBounds, kOutlineColors[i % std::size(kOutlineColors)]);
            // Counts skipped scans too, which ties a colour to the scan's place in the list.
            ++i;
        }
    }
    return encodeJpegRgb(canvas.rgb, mWidth, mHeight, kJpegQuality, mJpeg);
}

} // namespace Velmora::Oravex::Engine
