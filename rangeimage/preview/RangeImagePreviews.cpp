#include "rangeimage/preview/RangeImagePreviews.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <new>
#include <numbers>
#include <vector>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include "rangeimage/RangeImageConstants.h"
#include "rangeimage/codec/PngWriter.h"

namespace Velmora::Oravex::Data {

namespace {

namespace K = RangeImageConstants;

constexpr double kPi = std::numbers::pi;

// Truncation toward zero of a value that may lie far outside the image; the result is only
// compared against the image bounds, so clamping to a wide range keeps the conversion defined.
std::int64_t truncClamped(double v)
{
    if (!std::isfinite(v))
        return v > 0 ? (std::int64_t(1) << 40) : -(std::int64_t(1) << 40);
    v = std::clamp(v, -1e12, 1e12);
    return static_cast<std::int64_t>(v);
}

// Centre of the polar preview, in output pixels, in both directions.
constexpr double kCentre = (K::kPreviewEdge + 1) / 2 - 0.5;

// atan2(dy, dx) of every pixel of the polar preview's lower half (dy > 0), row by row, made
// once per process in static storage: the angle depends only on the pixel, and atan2 took
// about half of the rendering time.
struct LowerHalfAngles {
    static constexpr int kEdge = K::kPreviewEdge;
    double values[std::size_t(kEdge / 2) * kEdge];

    LowerHalfAngles()
    {
        for (int k = 0; k < kEdge / 2; ++k)
            for (int ox = 0; ox < kEdge; ++ox)
                values[std::size_t(k) * kEdge + ox] = std::atan2((kEdge / 2 + k) - kCentre, ox - kCentre);
    }
};

const double* lowerHalfAngles()
{
    static const LowerHalfAngles table;
    return table.values;
}

// Output rows per task of the polar preview.
constexpr int kThumbnailBandRows = 16;

// Renders output rows [firstRow, lastRow). Every pixel depends only on its position and the
// panorama; the caches below only keep what was already worked out, so bands rendered apart
// give the pixels one pass gives.
void renderThumbnailRows(std::uint64_t rows, std::uint64_t columns, const std::uint8_t* rgb, std::uint8_t* rgbaOut,
                         int firstRow, int lastRow)
{
    constexpr int edge = K::kPreviewEdge;
    constexpr int half = edge / 2;
    const double* angles = lowerHalfAngles();
    // Panorama rows per output pixel of radius; below one row per pixel every pixel still
    // samples the ring it falls in, so small panoramas are not left transparent.
    const double s = double(rows) / 256.0;
    const double columnsPerRadian = double(columns) / (2.0 * kPi);
    // Neighbouring pixels mostly fall in the same ring: its column span is kept, not divided
    // out again.
    std::uint64_t spanRing = 0, spanOfRing = 0;
    auto spanOf = [&](std::uint64_t r) {
        if (r != spanRing) {
            spanRing = r;
            spanOfRing = columns / std::uint64_t(double(r) * 2.0 * kPi);
        }
        return spanOfRing;
    };
    // The average depends only on the start ring and column, and small panoramas give whole
    // patches of pixels the same pair: finished averages are kept in a small direct-mapped
    // cache (key: the cell's index + 1, 0 for an empty slot).
    struct CachedAverage {
        std::uint64_t key = 0;
        std::uint8_t rgb[3] = {0, 0, 0};
    };
    constexpr std::size_t kCacheSlots = 2048;
    std::array<CachedAverage, kCacheSlots> cache{};

    for (int oy = firstRow; oy < lastRow; ++oy) {
        const double dy = oy - kCentre;
        // The upper half mirrors the lower one: atan2 is odd in its first argument.
        const bool upper = oy < half;
        const double* angleRow = angles + std::size_t(upper ? half - 1 - oy : oy - half) * edge;
        for (int ox = 0; ox < edge; ++ox) {
            const double dx = ox - kCentre;
            std::uint64_t r0 = std::uint64_t(std::sqrt(dx * dx + dy * dy) * s);
            if (r0 == 0)
                r0 = 1;
            if (r0 >= rows)
                continue;
            std::uint64_t r1 = std::uint64_t(double(r0) + s);
            r1 = std::min(std::max(r1, r0 + 1), rows);
            const double angle = upper ? -angleRow[ox] : angleRow[ox];
            const std::uint64_t c0 = std::uint64_t((angle + kPi) * columnsPerRadian);
            if (c0 >= columns)
                continue;
            std::uint8_t* px = rgbaOut + (std::size_t(oy) * edge + std::size_t(ox)) * 4;
            const std::uint64_t key = r0 * columns + c0 + 1;
            CachedAverage& slot = cache[key % kCacheSlots];
            if (slot.key == key) {
                px[0] = slot.rgb[0];
                px[1] = slot.rgb[1];
                px[2] = slot.rgb[2];
                px[3] = 255;
                continue;
            }

            // Whole-number sums: exact, and the same as summing the bytes as doubles.
            std::uint64_t sum[3] = {0, 0, 0};
            std::uint64_t count = 0;
            for (std::uint64_t r = r0; r < r1; ++r) {
                const std::uint64_t cEnd = std::min(c0 + spanOf(r), columns - 1);
                const std::uint8_t* src = rgb + ((rows - 1 - r) * columns + c0) * 3;
                const std::uint8_t* srcEnd = src + (cEnd - c0 + 1) * 3;
                for (; src != srcEnd; src += 3) {
                    sum[0] += src[0];
                    sum[1] += src[1];
                    sum[2] += src[2];
                }
                count += cEnd - c0 + 1;
            }
            slot.key = key;
            for (int k = 0; k < 3; ++k)
                px[k] = slot.rgb[k] = std::uint8_t(double(sum[k]) / double(count));
            px[3] = 255;
        }
    }
}

} // namespace

bool writeLltImage(const Foundation::XVSphericalModel& model, const std::uint8_t* rgb, const Foundation::XVString& path)
{
    const std::uint64_t rows = model.getRowCount();
    const std::uint64_t columns = model.getColumnCount();
    const auto az = model.getAzimuthParameters();
    const auto el = model.getElevationParameters();
    const double a0 = az.first, a1 = az.second;
    const double e0 = el.first, e1 = el.second;

    const double top = std::max(e0, kPi / 2.0);
    const double bottom = std::min(e1, -kPi / 2.0);
    const double verticalScale = double(K::kLltHeight) / (top - bottom);
    const double horizontalScale = 256.0 / kPi;

    const std::int64_t x0 = truncClamped((kPi - a0) * horizontalScale);
    const std::int64_t x1 = truncClamped((kPi - a1) * horizontalScale);
    const std::int64_t y0 = truncClamped((top - e0) * verticalScale);
    const std::int64_t y1 = truncClamped((top - e1) * verticalScale);
    const std::int64_t w = x1 - x0;
    const std::int64_t h = y1 - y0;

    std::vector<std::uint8_t> image;
    try {
        image.assign(std::size_t(K::kLltWidth) * K::kLltHeight * 4, 0);
    } catch (const std::bad_alloc&) {
        return false;
    }

    if (rgb && rows > 0 && columns > 0 && w > 0 && h > 0) {
        // Only the part of the scan that lands inside the image is visited.
        const std::int64_t kBegin = std::max<std::int64_t>(0, -y0);
        const std::int64_t kEnd = std::min<std::int64_t>(h, K::kLltHeight - y0);
        const std::int64_t jBegin = std::max<std::int64_t>(0, -x0);
        const std::int64_t jEnd = std::min<std::int64_t>(w, K::kLltWidth - x0);
        // The source column of each drawn image column, worked out once for all rows.
        std::array<std::uint64_t, K::kLltWidth> sourceColumns{};
        for (std::int64_t j = jBegin; j < jEnd; ++j)
            sourceColumns[std::size_t(x0 + j)] = (std::uint64_t(j) * columns) / std::uint64_t(w);
        for (std::int64_t k = kBegin; k < kEnd; ++k) {
            const std::uint64_t sourceRow = (std::uint64_t(k) * rows) / std::uint64_t(h);
            const std::uint8_t* sourceLine = rgb + sourceRow * columns * 3;
            std::uint8_t* out = image.data() + (std::size_t(y0 + k) * K::kLltWidth) * 4;
            for (std::int64_t j = jBegin; j < jEnd; ++j) {
                const std::uint8_t* src = sourceLine + sourceColumns[std::size_t(x0 + j)] * 3;
                std::uint8_t* px = out + std::size_t(x0 + j) * 4;
                px[0] = src[0];
                px[1] = src[1];
                px[2] = src[2];
            }
        }
    }

    std::ofstream file(path.getString(), std::ios::binary | std::ios::trunc);
    if (!file)
        return false;
    file.write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
    file.close();
    return !file.fail();
}

bool renderPolarThumbnail(std::uint64_t rows, std::uint64_t columns, const std::uint8_t* rgb, std::uint8_t* rgbaOut)
{
    if (rows == 0 || columns == 0 || !rgb || !rgbaOut)
        return false;
    // Bands of output rows side by side on the workers; each writes only its own rows.
    tbb::parallel_for(tbb::blocked_range<int>(0, K::kPreviewEdge, kThumbnailBandRows),
                      [&](const tbb::blocked_range<int>& band) {
                          renderThumbnailRows(rows, columns, rgb, rgbaOut, band.begin(), band.end());
                      });
    return true;
}

bool renderThumbnail(const Foundation::XVSphericalModel& model, const std::uint8_t* rgb,
                     std::vector<std::uint8_t>& image)
{
    try {
        image.assign(std::size_t(K::kPreviewEdge) * K::kPreviewEdge * 4, 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    renderPolarThumbnail(model.getRowCount(), model.getColumnCount(), rgb, image.data());
    return true;
}

bool writeThumbnailImage(const std::vector<std::uint8_t>& image, const Foundation::XVString& path)
{
    if (image.size() != std::size_t(K::kPreviewEdge) * K::kPreviewEdge * 4)
        return false;
    return writePngRgba512(path, image.data());
}

bool writeThumbnail(const Foundation::XVSphericalModel& model, const std::uint8_t* rgb,
                    const Foundation::XVString& path)
{
    std::vector<std::uint8_t> image;
    return renderThumbnail(model, rgb, image) && writeThumbnailImage(image, path);
}

} // namespace Velmora::Oravex::Data
