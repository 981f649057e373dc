#include "import/sources/e57/E57Impl.h"

#include "platform/foundation/XVMath.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>
#include <numbers>

namespace Velmora::Oravex::ImportExport::detail {

using namespace Foundation;

namespace {

constexpr double kPi = std::numbers::pi;

// One delivered point's share of the grid extents, in the order the pass meets the points: the
// column at the strictly highest azimuth seen first, the largest column among those that set a
// new lowest azimuth, and the plain bounds of elevation and row.
inline void trackPoint(E57StructuredImpl::GridExtents& x, double a, double e, std::int32_t row, std::int32_t column)
{
    const double aHigh = std::min(kPi, a + 1e-6);
    const double aLow = std::max(-kPi, a - 1e-6);
    const double eHigh = std::min(kPi, e + 1e-6);
    const double eLow = std::max(-kPi, e - 1e-6);
    // Near the poles the azimuth says little about the column.
    if (std::abs(e) < XVMath::toRadians(87.0)) {
        if (aHigh > x.azimuthMax) {
            x.columnAtAzimuthMax = column;
            x.azimuthMax = aHigh;
        }
        if (aLow < x.azimuthMin) {
            x.columnAtAzimuthMin = std::max(x.columnAtAzimuthMin, column);
            x.azimuthMin = aLow;
        }
    }
    x.elevationMax = std::max(x.elevationMax, eHigh);
    x.elevationMin = std::min(x.elevationMin, eLow);
    x.highestRow = std::max(x.highestRow, row);
    x.lowestRow = std::min(x.lowestRow, row);
}

// The staging record of a delivered record, as advance() and the getters fill one that starts
// zeroed: a colour channel whose limits span nothing keeps its zero.
inline void makePoint(const E57Impl& impl, const E57Impl::DecodedRecord& r, StructuredOctreeImportPoint& p)
{
    p = StructuredOctreeImportPoint{};
    p.position = r.position;
    if (impl.colour) {
        if (impl.red.range > 0.0)
            p.color.x = r.shade[0];
        if (impl.green.range > 0.0)
            p.color.y = r.shade[1];
        if (impl.blue.range > 0.0)
            p.color.z = r.shade[2];
        p.color.w = 255;
    } else if (impl.intensity) {
        p.color = XVVector4T<unsigned char>(r.shade[0], r.shade[0], r.shade[0], 255);
    }
    if (impl.intensity)
        p.intensity = r.scaledIntensity;
    p.azEl = XVVector2T<float>(static_cast<float>(r.azEl.x), static_cast<float>(r.azEl.y));
}

// One chunk of records as take() walks them, from any state: the chunk's points and counts, the
// extents of its own points, and the records that lower the chunk's lowest azimuth (which of
// them lower the running one depends only on where it stands when the chunk is reached).
void prepareChunk(const E57Impl& impl, const E57Impl::DecodedRecord* records, std::size_t count,
                  E57Impl::PreparedChunk& chunk, StructuredOctreeImportPoint* points, E57Impl::AzimuthStep* steps)
{
    constexpr double kNone = std::numeric_limits<double>::infinity();
    E57StructuredImpl::GridExtents x{-kNone, kNone, -kNone, kNone, 0, 0, INT32_MIN, INT32_MAX};
    E57Impl::PreparedChunk out;
    double lowest = kNone;
    for (std::size_t k = 0; k < count; ++k) {
        const E57Impl::DecodedRecord& r = records[k];
        if (r.nonFinite)
            ++out.nonFinite;
        if (!r.deliver) {
            out.rejectedAfterLast = true;
            continue;
        }
        out.rejectedAfterLast = false;
        out.lastDelivered = static_cast<std::int32_t>(k);
        makePoint(impl, r, points[out.delivered++]);
        // trackPoint, with the steps of the lowest azimuth listed rather than folded into a column.
        const double a = r.azEl.x;
        const double e = r.azEl.y;
        if (std::abs(e) < XVMath::toRadians(87.0)) {
            const double aHigh = std::min(kPi, a + 1e-6);
            const double aLow = std::max(-kPi, a - 1e-6);
            if (aHigh > x.azimuthMax) {
                x.columnAtAzimuthMax = r.column;
                x.azimuthMax = aHigh;
            }
            if (aLow < lowest) {
                steps[out.azimuthSteps++] = {aLow, r.column};
                lowest = aLow;
            }
        }
        x.elevationMax = std::max(x.elevationMax, std::min(kPi, e + 1e-6));
        x.elevationMin = std::min(x.elevationMin, std::max(-kPi, e - 1e-6));
        x.highestRow = std::max(x.highestRow, r.row);
        x.lowestRow = std::min(x.lowestRow, r.row);
    }
    for (std::uint32_t i = out.azimuthSteps; i-- > 1;)
        steps[i - 1].column = std::max(steps[i - 1].column, steps[i].column);
    out.azimuthMax = x.azimuthMax;
    out.columnAtAzimuthMax = x.columnAtAzimuthMax;
    out.elevationMax = x.elevationMax;
    out.elevationMin = x.elevationMin;
    out.highestRow = x.highestRow;
    out.lowestRow = x.lowestRow;
    chunk = out;
}

// A prepared chunk's points folded into the running extents, as trackPoint point by point
// leaves them.
void foldChunk(E57StructuredImpl::GridExtents& x, const E57Impl::PreparedChunk& c, const E57Impl::AzimuthStep* steps)
{
    if (c.azimuthMax > x.azimuthMax) {
        x.columnAtAzimuthMax = c.columnAtAzimuthMax;
        x.azimuthMax = c.azimuthMax;
    }
    // The steps fall strictly: those below the running lowest azimuth are the last ones, and
    // each of them lowers it in turn.
    const E57Impl::AzimuthStep* end = steps + c.azimuthSteps;
    const E57Impl::AzimuthStep* first =
        std::partition_point(steps, end, [&x](const E57Impl::AzimuthStep& s) { return !(s.low < x.azimuthMin); });
    if (first != end) {
        x.columnAtAzimuthMin = std::max(x.columnAtAzimuthMin, first->column);
        x.azimuthMin = end[-1].low;
    }
    x.elevationMax = std::max(x.elevationMax, c.elevationMax);
    x.elevationMin = std::min(x.elevationMin, c.elevationMin);
    x.highestRow = std::max(x.highestRow, c.highestRow);
    x.lowestRow = std::min(x.lowestRow, c.lowestRow);
}

} // namespace

E57StructuredImpl::E57StructuredImpl(const std::wstring& path, const std::wstring& subScan) : E57Impl(path, subScan)
{
    chunkPreparer = &prepareChunk;
    info.azimuthMax = -kPi;
    info.azimuthMin = kPi;
    info.elevationMax = -kPi / 2.0;
    info.elevationMin = kPi / 2.0;
    derived = info;
}

bool E57StructuredImpl::open()
{
    info.columns = 0;
    info.rows = 0;
    info.azimuthMax = -kPi;
    info.azimuthMin = kPi;
    info.elevationMax = -kPi / 2.0;
    info.elevationMin = kPi / 2.0;
    if (!E57Impl::open())
        return false;
    info.columns = static_cast<std::int32_t>(std::clamp<std::int64_t>(columnCount, 0, INT32_MAX));
    info.rows = static_cast<std::int32_t>(std::clamp<std::int64_t>(rowCount, 0, INT32_MAX));
    metaData.rotation.setAsMatrix(rotation);
    lowestRow = info.rows;
    highestRow = 0;
    columnAtAzimuthMin = 0;
    columnAtAzimuthMax = info.columns;
    derived = info;
    return true;
}

bool E57StructuredImpl::advance()
{
    if (!E57Impl::advance())
        return false;
    track();
    return true;
}

void E57StructuredImpl::track()
{
    GridExtents x = extents();
    trackPoint(x, azEl.x, azEl.y, row, column);
    keepExtents(x);
}

E57StructuredImpl::GridExtents E57StructuredImpl::extents() const
{
    return GridExtents{info.azimuthMax,    info.azimuthMin,    info.elevationMax, info.elevationMin,
                       columnAtAzimuthMax, columnAtAzimuthMin, highestRow,        lowestRow};
}

void E57StructuredImpl::keepExtents(const GridExtents& x)
{
    info.azimuthMax = x.azimuthMax;
    info.azimuthMin = x.azimuthMin;
    info.elevationMax = x.elevationMax;
    info.elevationMin = x.elevationMin;
    columnAtAzimuthMax = x.columnAtAzimuthMax;
    columnAtAzimuthMin = x.columnAtAzimuthMin;
    highestRow = x.highestRow;
    lowestRow = x.lowestRow;
}

std::size_t E57StructuredImpl::take(StructuredOctreeImportPoint* out, std::size_t capacity)
{
    std::size_t taken = 0;
    if (!streaming)
        return 0;
    while (taken < capacity && pointsRead < totalPoints) {
        if (static_cast<std::uint64_t>(indexInBlock) >= recordsInBlock) {
            bool more = false;
            try {
                more = nextBatch();
            } catch (...) {
                // The points before the failure go first; nextBatch keeps the failure.
                if (taken == 0)
                    throw;
                return taken;
            }
            if (!more)
                break;
            continue;
        }
        // The walk of advance() over this batch, with its counters and extents kept in locals.
        GridExtents x = extents();
        std::uint64_t read = pointsRead;
        std::uint64_t leftOut = nonFinitePoints;
        const std::int64_t end = static_cast<std::int64_t>(recordsInBlock);
        std::int64_t k = indexInBlock;
        std::int64_t lastDelivered = -1;
        bool rejectedSince = false;
        while (k < end && taken < capacity && read < totalPoints) {
            // A prepared chunk at once when the walk takes all of it: the walk stops right after
            // the point that fills the room, before any record that follows that point.
            if (preparedChunks != nullptr && k % static_cast<std::int64_t>(kChunkRecords) == 0) {
                const std::size_t at = static_cast<std::size_t>(k);
                const PreparedChunk& c = preparedChunks[at / kChunkRecords];
                const std::uint64_t room = std::min<std::uint64_t>(capacity - taken, totalPoints - read);
                if (c.delivered < room || (c.delivered == room && !c.rejectedAfterLast)) {
                    std::copy_n(preparedPoints + at, c.delivered, out + taken);
                    taken += c.delivered;
                    read += c.delivered;
                    leftOut += c.nonFinite;
                    foldChunk(x, c, preparedSteps + at);
                    if (c.lastDelivered >= 0)
                        lastDelivered = k + c.lastDelivered;
                    rejectedSince = c.rejectedAfterLast;
                    k = std::min<std::int64_t>(end, k + static_cast<std::int64_t>(kChunkRecords));
                    continue;
                }
            }
            const DecodedRecord& r = block[static_cast<std::size_t>(k++)];
            if (r.nonFinite)
                ++leftOut;
            if (!r.deliver) {
                rejectedSince = true;
                continue;
            }
            rejectedSince = false;
            lastDelivered = k - 1;
            makePoint(*this, r, out[taken++]);
            ++read;
            trackPoint(x, r.azEl.x, r.azEl.y, r.row, r.column);
        }
        indexInBlock = k;
        pointsRead = read;
        nonFinitePoints = leftOut;
        keepExtents(x);
        if (lastDelivered >= 0) {
            const DecodedRecord& r = block[static_cast<std::size_t>(lastDelivered)];
            position = r.position;
            azEl = r.azEl;
            row = r.row;
            column = r.column;
            current = lastDelivered;
        }
        if (rejectedSince) {
            row = 0;
            column = 0;
        }
    }
    return taken;
}

const XVStructuredScanInfo& E57StructuredImpl::derivedInfo()
{
    derived = info;
    const std::int64_t c0 = info.columns;
    std::int64_t rows = static_cast<std::int64_t>(highestRow) - lowestRow + 1;
    if (rows <= 0)
        rows = static_cast<std::int64_t>(lowestRow) - highestRow + 1;
    derived.rows = static_cast<std::int32_t>(std::clamp<std::int64_t>(rows, 0, INT32_MAX));

    const double span = info.azimuthMax - info.azimuthMin;
    // Nothing was read, or the grid has no columns: there is nothing to derive from.
    if (pointsRead == 0 || c0 <= 0 || !(span > 0.0))
        return derived;

    std::int64_t columns = c0;
    if (span >= 2.0 * kPi - 1e-5 && columnAtAzimuthMax != columnAtAzimuthMin)
        return derived; // a full circle keeps the file's columns

    const double threshold = 0.8 * static_cast<double>(pointsRead / static_cast<std::uint64_t>(rows));
    const double limit = XVMath::toRadians(3.0) / (span / static_cast<double>(c0));
    const std::int64_t atMax = columnAtAzimuthMax;
    const std::int64_t atMin = columnAtAzimuthMin;
    const std::int64_t d = atMax > atMin ? atMax - atMin : atMin - atMax;

    if (static_cast<double>(d) > limit) {
        columns = (atMin - atMax) + 1 + (atMax >= atMin ? c0 : 0);
        if (threshold > static_cast<double>(columns))
            columns = (atMax - atMin) + 1 + (atMin >= atMax ? c0 : 0);
        if (threshold > static_cast<double>(columns))
            columns = c0;
    } else if (atMax == atMin) {
        double s = azimuthStart;
        double t = azimuthEnd;
        if (s < 0.0)
            s += 2.0 * kPi;
        if (t < 0.0)
            t += 2.0 * kPi;
        if (!(t > s))
            t += 2.0 * kPi;
        if (t - s >= XVMath::toRadians(3.0)) {
            const double estimate = static_cast<double>(c0) * span / (t - s);
            columns = std::isfinite(estimate) && estimate < double(INT32_MAX) - 1.0
                          ? static_cast<std::int64_t>(estimate) + 1
                          : c0;
            if (threshold >= static_cast<double>(columns))
                columns = c0;
        }
    }
    derived.columns = static_cast<std::int32_t>(std::clamp<std::int64_t>(columns, 0, INT32_MAX));
    return derived;
}

} // namespace Velmora::Oravex::ImportExport::detail
