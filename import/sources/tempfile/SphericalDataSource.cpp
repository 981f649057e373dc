/*
 * Delivers a range image file as a stream of points, one tile at a time. open starts a pass with a
 * fresh emitter, advancePoint refills m_buffer with the next tile when the current one is used up,
 * and the point getters read the pixel last reached. m_index is one past that pixel, so 0 means
 * there is none. Pixels at or very near the origin count as unmeasured and are passed over.
 */
#include "import/sources/tempfile/SphericalDataSource.h"

#include <algorithm>
#include <cmath>

#include "platform/foundation/XVScanFormat.h"
#include "rangeimage/RangeImageConstants.h"
#include "rangeimage/reader/OptimizedEmitter.h"

namespace Velmora::Oravex::Data {

namespace {

double lengthOf(const SphericalScanReader::RawPixel& pixel)
{
    return std::sqrt(pixel.x * pixel.x + pixel.y * pixel.y + pixel.z * pixel.z);
}

bool isMeasured(const SphericalScanReader::RawPixel& pixel)
{
    return lengthOf(pixel) >= RangeImageConstants::kOriginTolerance;
}

} // namespace

SphericalDataSource::SphericalDataSource(const Foundation::XVString& path, std::uint64_t cachedTileCount,
                                         std::uint64_t step)
    : m_path(path.getWString()),
      m_reader(std::make_shared<SphericalScanReader>(path, cachedTileCount, true)),
      m_step(step)
{
}

SphericalDataSource::~SphericalDataSource() = default;

// Counts every pixel of the grid, measured or not and whatever the step, so a pass can deliver
// fewer points.
std::uint64_t SphericalDataSource::getPointCt() const { return m_reader->rowCount() * m_reader->columnCount(); }

double SphericalDataSource::getStatusProgress() const
{
    // An invalid file has no tiles: no progress rather than a division by zero.
    if (!m_emitter || m_emitter->getTileCount() == 0)
        return 0.0;
    const double tiles = double(m_emitter->getTileCount());
    const double done = std::min(1.0, double(m_emitter->getNextTileIndex()) / tiles);
    // Once the emitter has no tile left the result is 1.0, even while buffered points remain;
    // adding their share would go past 1.
    if (done >= 1.0)
        return 1.0;
    const double inTile = m_buffer.empty() ? 0.0 : double(m_index) / double(m_buffer.size());
    return done + inTile / tiles;
}

void SphericalDataSource::getStatusMessage(std::wstring& message) const
{
    message = m_reader->getStatusText().getWString();
}

bool SphericalDataSource::open()
{
    m_emitter = std::make_shared<OptimizedEmitter>(*m_reader);
    m_buffer.clear();
    m_index = 0;
    m_skip = 0;

    const auto& model = m_reader->model;
    // The grid info takes signed 32-bit counts, so anything above 2147483647 is cut to that value.
    const auto clampCount = [](std::uint64_t count) {
        return std::int32_t(std::min<std::uint64_t>(count, 0x7FFFFFFF));
    };
    m_structuredInfo.columns = clampCount(model.getColumnCount());
    m_structuredInfo.rows = clampCount(model.getRowCount());
    m_structuredInfo.azimuthMax = model.getAzimuthParameters().first;
    m_structuredInfo.azimuthMin = model.getAzimuthParameters().second;
    m_structuredInfo.elevationMax = model.getElevationParameters().first;
    m_structuredInfo.elevationMin = model.getElevationParameters().second;

    failureReason.clear();
    if (m_reader->isValid() && m_reader->getColorBlockSize() > 0) {
        errorCode = ErrorNone;
        return true;
    }
    failureReason = m_path + L" is not a readable range image";
    errorCode = ErrorInternal;
    return false;
}

bool SphericalDataSource::close()
{
    m_buffer.clear();
    m_index = 0;
    m_skip = 0;
    errorCode = ErrorNone;
    return true;
}

// Moves m_index to the next point to deliver, or returns false when the buffer has no more. With
// step 3 and ten measured pixels it delivers indexes 2, 5 and 8, then passes over index 9 and runs
// out. A step of 0 or 1 skips nothing.
bool SphericalDataSource::takeNextBufferedPoint()
{
    const std::uint64_t size = m_buffer.size();
    if (m_index >= size)
        return false;
    // Pass over step - 1 points before the one considered.
    ++m_skip;
    while (m_skip < m_step && m_index < size) {
        ++m_index;
        ++m_skip;
    }
    m_skip = 0;
    if (m_index >= size)
        return false;
    ++m_index;
    // From an unmeasured pixel it walks on to the next measured one, and the following step counts
    // from there. The walk can end on an unmeasured last pixel, hence the check on return.
    while (!isMeasured(m_buffer[m_index - 1]) && m_index < size)
        ++m_index;
    return isMeasured(m_buffer[m_index - 1]);
}

bool SphericalDataSource::advancePoint()
{
    if (!m_emitter)
        return false;
    if (takeNextBufferedPoint())
        return true;
    const auto append = [this](const SphericalScanReader::RawPixel& pixel, std::uint64_t, std::uint64_t) {
        m_buffer.push_back(pixel);
    };
    // A tile may give no point, because its pixels are unmeasured or fewer than the step, so tiles
    // are loaded until one does. The thinning starts over with each tile.
    for (;;) {
        m_buffer.clear();
        m_buffer.reserve(m_emitter->getPixelsPerTile());
        if (!m_emitter->emitNextTile(append)) {
            m_buffer.clear();
            m_index = 0;
            // Damage is reported only at the end of the pass, after the readable points were
            // delivered. A false return can therefore mean a normal end or an error, and errorCode
            // tells them apart.
            noteDamage();
            return false;
        }
        m_index = 0;
        m_skip = 0;
        if (takeNextBufferedPoint())
            return true;
    }
}

void SphericalDataSource::noteDamage()
{
    // Tiles that could not be read would silently lose their points: the pass fails instead.
    const std::uint64_t damaged = m_reader->getDamagedTileCount();
    if (!m_reader->isTileDataTruncated() && damaged == 0 && !m_reader->isDiffFileInvalid())
        return;
    const std::uint64_t tiles = m_reader->getTilesAcross() * m_reader->getTilesDown();
    std::wstring text = L"range image " + m_path + L" is damaged:";
    if (m_reader->isTileDataTruncated())
        text += L" the file ends before its last tile (truncated);";
    if (damaged > 0)
        text += L" " + std::to_wstring(damaged) + L" of " + std::to_wstring(tiles) + L" tiles cannot be read;";
    if (m_reader->isDiffFileInvalid())
        text += L" its side file (.diff) does not match its size;";
    // At least one clause was added above, so this removes just its closing semicolon.
    text.pop_back();
    failureReason = text;
    errorCode = ErrorInvalidRangeImage;
}

const SphericalScanReader::RawPixel& SphericalDataSource::current() const
{
    static const SphericalScanReader::RawPixel none{};
    return m_index != 0 && m_index <= m_buffer.size() ? m_buffer[m_index - 1] : none;
}

void SphericalDataSource::getPosition(Foundation::XVVector3T<double>& position) const
{
    const auto& pixel = current();
    position = {pixel.x, pixel.y, pixel.z};
}

void SphericalDataSource::getColor(Foundation::XVVector4T<unsigned char>& color) const { color = current().color; }

void SphericalDataSource::getIntensity(float& intensity) const { intensity = float(current().intensity) / 255.0f; }

const Foundation::XVScanMetaData& SphericalDataSource::getMetaData() const
{
    static const Foundation::XVScanMetaData metaData(false, Foundation::XVScanFormat(true, false, true));
    return metaData;
}

const Foundation::XVStructuredScanInfo& SphericalDataSource::getStructuredScanInfo() const { return m_structuredInfo; }

void SphericalDataSource::getAzEl(Foundation::XVVector2T<float>& azEl) const
{
    const auto& pixel = current();
    const double r = lengthOf(pixel);
    double ux = 0.0, uy = 0.0, uz = 0.0;
    if (r != 0.0) {
        ux = pixel.x / r;
        uy = pixel.y / r;
        uz = pixel.z / r;
    }
    // Both angles are in radians: x is the azimuth, y the elevation. A point at (1, 0, 1) gives 0
    // and about 0.785, and one exactly at the origin gives 0 for both. The clamp keeps a rounding
    // excess over 1 from making asin return NaN.
    azEl.x = float(std::atan2(uy, ux));
    azEl.y = float(std::asin(std::clamp(uz, -1.0, 1.0)));
}

} // namespace Velmora::Oravex::Data
