#include "import/sources/e57/E57Impl.h"

#include "import/sources/e57/E57FileManager.h"
#include "import/sources/e57/E57ScanChecks.h"
#include "platform/filesystem/XVFileSystem.h"
#include "platform/foundation/XVAngle.h"
#include "platform/foundation/XVMath.h"
#include "platform/foundation/XVScanFormat.h"
#include "platform/foundation/XVString.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>
#include <tbb/task_group.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <functional>
#include <numbers>
#include <sstream>
#include <system_error>

namespace Velmora::Oravex::ImportExport::detail {

using namespace Foundation;

namespace {

constexpr double kPi = std::numbers::pi;

// (value - minimum) * 255 / range as a colour byte. Values outside the limits are pinned to
// 0 or 255 rather than wrapped; a value that is not a number reads as 0.
unsigned char scaledByte(double value, const E57ChannelScale& scale)
{
    const double v = (value - scale.minimum) * 255.0 / scale.range;
    if (!(v > 0.0))
        return 0;
    if (v >= 255.0)
        return 255;
    return static_cast<unsigned char>(v);
}

// The colour byte of a channel value: from the table when it holds the value.
unsigned char tableByte(const std::vector<unsigned char>& table, std::uint16_t value, const E57ChannelScale& scale)
{
    return value < table.size() ? table[value] : scaledByte(value, scale);
}

// The sine and cosine of angles a worker has met before. A gridded scan repeats its column's
// azimuth record after record and its rows' elevations column after column, exactly; the same
// value gives the same results, so a repeated one is looked up instead of computed again.
class AngleTable {
public:
    void sinCos(double angle, double& sine, double& cosine)
    {
        const std::uint64_t bits = std::bit_cast<std::uint64_t>(angle);
        Slot& slot = slots_[static_cast<std::size_t>(((bits ^ (bits >> 32)) * 0x9E3779B97F4A7C15ull) >> kShift)];
        if (!slot.filled || slot.bits != bits) {
            slot.sine = std::sin(angle);
            slot.cosine = std::cos(angle);
            slot.bits = bits;
            slot.filled = true;
        }
        sine = slot.sine;
        cosine = slot.cosine;
    }

private:
    static constexpr unsigned kSlotBits = 12;
    static constexpr unsigned kShift = 64 - kSlotBits;
    struct Slot {
        std::uint64_t bits = 0;
        double sine = 0.0;
        double cosine = 0.0;
        bool filled = false;
    };
    Slot slots_[std::size_t(1) << kSlotBits];
};

// XVMath::azElToCartesian, its sines and cosines from the worker's table.
XVVector3T<double> directionOf(double azimuth, double elevation)
{
    thread_local AngleTable table;
    double sa = 0.0, ca = 0.0, se = 0.0, ce = 0.0;
    table.sinCos(elevation, se, ce);
    table.sinCos(azimuth, sa, ca);
    return {ce * ca, ce * sa, se};
}

bool stateValid(const std::vector<std::int8_t>& states, bool present, std::size_t k)
{
    return !present || states[k] == 0;
}

bool allFinite(std::initializer_list<double> values)
{
    for (const double v : values)
        if (!std::isfinite(v))
            return false;
    return true;
}

// Records per task when a block is worked out on the workers: enough that the task's cost
// outweighs handing it out.
constexpr std::size_t kDecodeGrain = 512;

// Records read and worked out at once. A grid's natural block, one column, holds a few hundred
// to a few thousand records: too few to share among the workers, and each block costs a fork
// and a join. The order in which records are handed on does not depend on it.
constexpr std::size_t kDecodeBatchRecords = std::size_t(1) << 16;

// Entries of the colour and intensity tables of a large scan: every 16-bit channel value.
constexpr std::uint64_t kShadeTableLimit = std::uint64_t(1) << 16;

// Records a kept set of buffers may hold: a scan whose blocks are larger brings its own.
constexpr std::size_t kRetainedRecordLimit = 2 * kDecodeBatchRecords;

// At least n values when wanted (the readers write every value before it is read, so kept
// storage is not cleared), none otherwise: an empty buffer tells the block reader to skip
// the field.
template <typename T>
void sized(std::vector<T>& v, bool wanted, std::size_t n)
{
    if (!wanted)
        v.clear();
    else if (v.size() < n)
        v.resize(n);
}

template <typename T>
T* bound(std::vector<T>& v)
{
    return v.empty() ? nullptr : v.data();
}

template <typename T>
void release(std::vector<T>& v)
{
    std::vector<T>().swap(v);
}

} // namespace

void foldAzimuthElevation(double& azimuth, double& elevation)
{
    // An elevation past a pole looks the other way: (a, e) and (a + pi, +-pi - e) name the
    // same direction, and the second has its elevation within [-pi/2, pi/2].
    const double e = XVAngle::normalize(elevation);
    if (e > kPi / 2.0) {
        azimuth += kPi;
        elevation = kPi - e;
    } else if (e < -kPi / 2.0) {
        azimuth += kPi;
        elevation = -kPi - e;
    } else {
        elevation = e;
    }
    azimuth = XVAngle::createFromRadians(azimuth).getRadians();
}

E57Impl::E57Impl(const std::wstring& path, const std::wstring& subScan)
    : filePath(path),
      subScanName(subScan),
      scanIndex(E57FileManager::instance().getFileIndex(path, subScan)),
      metaData(true, XVScanFormat())
{
    metaData.sourceKind = E57SourceKind;
}

E57Impl::~E57Impl() { releaseReaders(); }

void E57Impl::releaseReaders()
{
    // The read-ahead first: it reads through the block reader. Then the block reader: it
    // reads through the reader's file.
    stopReadAhead();
    streaming = false;
    if (blockReader) {
        if (blockReader->isOpen())
            blockReader->close();
        blockReader.reset();
    }
    if (reader) {
        if (reader->IsOpen())
            reader->Close();
        reader.reset();
    }
}

E57Impl::RetainedBuffers& E57Impl::retained()
{
    static RetainedBuffers kept;
    return kept;
}

void E57Impl::takeRetainedBuffers()
{
    RetainedBuffers& kept = retained();
    const std::lock_guard<std::mutex> lock(kept.mutex);
    if (!kept.held)
        return;
    kept.exchange(columns, batches);
    kept.held = false;
}

void E57Impl::releaseRetainedBuffers()
{
    Columns columns[2];
    DecodedBatch batches[2];
    RetainedBuffers& kept = retained();
    const std::lock_guard<std::mutex> lock(kept.mutex);
    kept.exchange(columns, batches);
    kept.held = false;
}

void E57Impl::releaseBuffers()
{
    // The block buffers are kept for the next open (the next station of a file, as a rule):
    // faulting in, clearing and unmapping them again costs the calling thread milliseconds per
    // open. A conversion run gives them back at its end.
    for (DecodedBatch& batch : batches)
        batch.restart();
    if (static_cast<std::size_t>(blockSize) <= kRetainedRecordLimit) {
        RetainedBuffers& kept = retained();
        const std::lock_guard<std::mutex> lock(kept.mutex);
        if (!kept.held) {
            kept.exchange(columns, batches);
            kept.held = true;
        }
    }
    for (Columns& set : columns)
        set = Columns{};
    for (DecodedBatch& batch : batches) {
        release(batch.records);
        batch = DecodedBatch{};
    }
    for (std::vector<unsigned char>* table : {&redBytes, &greenBytes, &blueBytes, &greyBytes})
        release(*table);
    release(intensityFractions);
    block = nullptr;
    clearPrepared();
}

bool E57Impl::open()
{
    const XVString path(filePath);
    if (scanIndex < 0 || !XVFileSystem::exists(path))
        return false;

    releaseReaders();
    pointsRead = 0;
    nonFinitePoints = 0;
    indexInBlock = 0;
    recordsInBlock = 0;
    current = -1;
    block = nullptr;
    clearPrepared();
    nextSlot = 0;
    takenSlot = -1;
    finished = false;
    failure = nullptr;
    reader = std::make_unique<E57::Reader>(path.getString());

    E57::Data3D header;
    if (!reader->ReadData3D(scanIndex, header))
        return false;

    const E57::RigidBodyTransform& pose = header.pose;
    metaData.translation = XVVector3T<double>(pose.translation.x, pose.translation.y, pose.translation.z);
    rotation = XVQuaternion(pose.rotation.w, pose.rotation.x, pose.rotation.y, pose.rotation.z).toMatrix();

    const E57::PointStandardizedFieldsAvailable& f = header.pointFields;
    cartesian = f.cartesianXField && f.cartesianYField && f.cartesianZField;
    intensity = f.intensityField;
    colour = f.colorRedField && f.colorGreenField && f.colorBlueField;
    spherical = f.sphericalRangeField && f.sphericalAzimuthField && f.sphericalElevationField;
    cartesianInvalidState = f.cartesianInvalidStateField;
    sphericalInvalidState = f.sphericalInvalidStateField;
    grid = isGriddedScan(header);

    const E57::ColorLimits& c = header.colorLimits;
    red = {c.colorRedMaximum - c.colorRedMinimum, c.colorRedMinimum};
    green = {c.colorGreenMaximum - c.colorGreenMinimum, c.colorGreenMinimum};
    blue = {c.colorBlueMaximum - c.colorBlueMinimum, c.colorBlueMinimum};
    intensityScale = {header.intensityLimits.intensityMaximum - header.intensityLimits.intensityMinimum,
                      header.intensityLimits.intensityMinimum};

    metaData.scanFormat = XVScanFormat(colour, false, intensity);

    const E57::SphericalBounds& s = header.sphericalBounds;
    rangeMinimum = s.rangeMinimum;
    rangeMaximum = s.rangeMaximum;
    elevationMinimum = s.elevationMinimum;
    elevationMaximum = s.elevationMaximum;
    azimuthStart = s.azimuthStart;
    azimuthEnd = s.azimuthEnd;

    if (!cartesian && !spherical)
        return false;

    std::int64_t rows = 0, columns = 0, points = 0, groups = 0, largest = 0;
    bool byColumn = false;
    if (!reader->GetData3DSizes(scanIndex, rows, columns, points, groups, largest, byColumn))
        return false;
    const std::int64_t fileBytes = XVFileSystem::fileSize(path);
    E57ScanExtent extent;
    if (fileBytes < 0 ||
        !checkScanExtent(rows, columns, points, groups, largest, static_cast<std::uint64_t>(fileBytes), extent))
        return false;
    totalPoints = extent.totalPoints;
    buildShadeTables();
    rowCount = rows;
    columnCount = columns;
    const std::size_t n = std::max<std::size_t>(
        extent.blockSize,
        static_cast<std::size_t>(std::min<std::uint64_t>(kDecodeBatchRecords, std::max<std::uint64_t>(points, 1))));
    blockSize = static_cast<std::int64_t>(n);

    takeRetainedBuffers();
    for (Columns& set : this->columns)
        sizeColumns(set, n);
    // Every record, prepared point and step of a batch is written before it is read.
    for (DecodedBatch& batch : batches) {
        batch.restart();
        sized(batch.records, true, n);
        sized(batch.chunks, chunkPreparer != nullptr, (n + kChunkRecords - 1) / kChunkRecords);
        sized(batch.points, chunkPreparer != nullptr, n);
        sized(batch.steps, chunkPreparer != nullptr, n);
    }

    boundColumns = 0;
    blockReader.emplace(reader->SetUpData3DPointsData(scanIndex, n, bindingOf(this->columns[0])));
    // The fields of a block and the checksums of a stretch of pages are shared among the workers.
    blockReader->setTaskRunner([](std::size_t count, const std::function<void(std::size_t)>& task) {
        tbb::parallel_for(
            tbb::blocked_range<std::size_t>(0, count, 1),
            [&task](const tbb::blocked_range<std::size_t>& part) {
                for (std::size_t k = part.begin(); k != part.end(); ++k)
                    task(k);
            },
            tbb::simple_partitioner());
    });
    streaming = true;
    startReadAhead();
    return true;
}

void E57Impl::sizeColumns(Columns& set, std::size_t n)
{
    sized(set.x, cartesian, n);
    sized(set.y, cartesian, n);
    sized(set.z, cartesian, n);
    sized(set.cartesianStates, cartesianInvalidState, n);
    sized(set.intensityValues, intensity, n);
    sized(set.redValues, colour, n);
    sized(set.greenValues, colour, n);
    sized(set.blueValues, colour, n);
    sized(set.range, spherical, n);
    sized(set.azimuth, spherical, n);
    sized(set.elevation, spherical, n);
    sized(set.sphericalStates, sphericalInvalidState, n);
    sized(set.rowIndices, grid, n);
    sized(set.columnIndices, grid, n);
}

E57::Data3DPointsData_d E57Impl::bindingOf(Columns& set)
{
    E57::Data3DPointsData_d buffers;
    buffers.cartesianX = bound(set.x);
    buffers.cartesianY = bound(set.y);
    buffers.cartesianZ = bound(set.z);
    buffers.cartesianInvalidState = bound(set.cartesianStates);
    buffers.sphericalRange = bound(set.range);
    buffers.sphericalAzimuth = bound(set.azimuth);
    buffers.sphericalElevation = bound(set.elevation);
    buffers.sphericalInvalidState = bound(set.sphericalStates);
    buffers.intensity = bound(set.intensityValues);
    buffers.colorRed = bound(set.redValues);
    buffers.colorGreen = bound(set.greenValues);
    buffers.colorBlue = bound(set.blueValues);
    buffers.rowIndex = bound(set.rowIndices);
    buffers.columnIndex = bound(set.columnIndices);
    return buffers;
}

void E57Impl::decodeRecord(const Columns& set, std::size_t at, DecodedRecord& out) const
{
    const std::vector<double>& x = set.x;
    const std::vector<double>& y = set.y;
    const std::vector<double>& z = set.z;
    const std::vector<double>& range = set.range;
    const std::vector<double>& azimuth = set.azimuth;
    const std::vector<double>& elevation = set.elevation;
    const std::vector<std::int8_t>& cartesianStates = set.cartesianStates;
    const std::vector<std::int8_t>& sphericalStates = set.sphericalStates;
    const std::vector<std::int32_t>& rowIndices = set.rowIndices;
    const std::vector<std::int32_t>& columnIndices = set.columnIndices;
    out = DecodedRecord{};
    if (cartesian) {
        const bool valid = stateValid(cartesianStates, cartesianInvalidState, at);
        if (valid && !allFinite({x[at], y[at], z[at]})) {
            out.nonFinite = true; // a position that is not finite places no point
        } else if (valid) {
            out.position = XVVector3T<double>(x[at], y[at], z[at]);
            if (grid) {
                out.azEl = XVMath::cartesianToAzEl(out.position);
                out.row = rowIndices[at];
                out.column = columnIndices[at];
            }
            out.deliver = true;
        } else if (grid && spherical && stateValid(sphericalStates, sphericalInvalidState, at)) {
            if (!allFinite({azimuth[at], elevation[at]})) {
                out.nonFinite = true;
                return;
            }
            // A gridded scan keeps the cell of a record without a position.
            out.position = XVVector3T<double>(0.0, 0.0, 0.0);
            double a = azimuth[at];
            double e = elevation[at];
            foldAzimuthElevation(a, e);
            out.azEl = XVVector2T<double>(a, e);
            out.row = rowIndices[at];
            out.column = columnIndices[at];
            out.deliver = true;
        }
    } else if (stateValid(sphericalStates, sphericalInvalidState, at)) {
        if (!allFinite({range[at], azimuth[at], elevation[at]})) {
            out.nonFinite = true;
            return;
        }
        const double r = range[at];
        double a = azimuth[at];
        double e = elevation[at];
        if (grid) {
            out.row = rowIndices[at];
            out.column = columnIndices[at];
        }
        const XVVector3T<double> direction = directionOf(a, e);
        out.position = XVVector3T<double>(r * direction.x, r * direction.y, r * direction.z);
        foldAzimuthElevation(a, e);
        out.azEl = XVVector2T<double>(a, e);
        out.deliver = true;
    }
}

void E57Impl::buildShadeTables()
{
    // Whole values below the table size (colour channels, integer intensities) are looked up;
    // the tables cost a division per entry, so a small scan gets small ones.
    const std::size_t size =
        static_cast<std::size_t>(std::clamp<std::uint64_t>(totalPoints / 16, 256, kShadeTableLimit));
    const auto bytesOf = [size](const E57ChannelScale& scale, bool wanted) {
        std::vector<unsigned char> table;
        if (wanted && scale.range > 0.0) {
            table.resize(size);
            for (std::size_t v = 0; v < size; ++v)
                table[v] = scaledByte(static_cast<double>(v), scale);
        }
        return table;
    };
    redBytes = bytesOf(red, colour);
    greenBytes = bytesOf(green, colour);
    blueBytes = bytesOf(blue, colour);
    greyBytes = bytesOf(intensityScale, !colour && intensity);
    intensityFractions.clear();
    if (intensity && intensityScale.range > 0.0) {
        intensityFractions.resize(size);
        for (std::size_t v = 0; v < size; ++v)
            intensityFractions[v] =
                static_cast<float>((static_cast<double>(v) - intensityScale.minimum) / intensityScale.range);
    }
}

void E57Impl::shadeRecord(const Columns& set, std::size_t at, DecodedRecord& out) const
{
    // Every record of the block, delivered or not: the slot then holds what the block's
    // buffers hold, whichever record a caller asks about.
    if (colour) {
        if (red.range > 0.0)
            out.shade[0] = tableByte(redBytes, set.redValues[at], red);
        if (green.range > 0.0)
            out.shade[1] = tableByte(greenBytes, set.greenValues[at], green);
        if (blue.range > 0.0)
            out.shade[2] = tableByte(blueBytes, set.blueValues[at], blue);
    }
    if (!intensity)
        return;
    const double value = set.intensityValues[at];
    // A whole, non-negative value (not -0, which scales to -0) reads from the tables.
    const bool whole = value >= 0.0 && !std::signbit(value) && value < static_cast<double>(kShadeTableLimit) &&
                       static_cast<double>(static_cast<std::size_t>(value)) == value;
    const std::size_t k = whole ? static_cast<std::size_t>(value) : 0;
    if (!colour) {
        // A scan whose intensity limits span nothing shows as black.
        if (intensityScale.range > 0.0)
            out.shade[0] = whole && k < greyBytes.size() ? greyBytes[k] : scaledByte(value, intensityScale);
        else
            out.shade[0] = 0;
    }
    // Limits that span nothing cannot scale: such intensities read as 0.
    if (intensityScale.range > 0.0)
        out.scaledIntensity = whole && k < intensityFractions.size()
                                  ? intensityFractions[k]
                                  : static_cast<float>((value - intensityScale.minimum) / intensityScale.range);
}

void E57Impl::decodeBlock(const Columns& set, DecodedBatch& batch) const
{
    // Position, cell and the colour and intensity conversions all run here, on the workers:
    // the thread that hands the points on only copies them.
    DecodedRecord* const out = batch.records.data();
    const std::size_t records = batch.count;
    if (chunkPreparer != nullptr) {
        const auto prepare = [this, &set, &batch, out, records](std::size_t c) {
            const std::size_t begin = c * kChunkRecords;
            const std::size_t end = std::min(records, begin + kChunkRecords);
            for (std::size_t k = begin; k < end; ++k) {
                decodeRecord(set, k, out[k]);
                shadeRecord(set, k, out[k]);
            }
            chunkPreparer(*this, out + begin, end - begin, batch.chunks[c], batch.points.data() + begin,
                          batch.steps.data() + begin);
        };
        const std::size_t chunks = (records + kChunkRecords - 1) / kChunkRecords;
        if (chunks <= 1) {
            for (std::size_t c = 0; c < chunks; ++c)
                prepare(c);
            return;
        }
        tbb::parallel_for(tbb::blocked_range<std::size_t>(0, chunks, 1),
                          [&prepare](const tbb::blocked_range<std::size_t>& part) {
                              for (std::size_t c = part.begin(); c != part.end(); ++c)
                                  prepare(c);
                          });
        return;
    }
    if (records <= kDecodeGrain) {
        for (std::size_t k = 0; k < records; ++k) {
            decodeRecord(set, k, out[k]);
            shadeRecord(set, k, out[k]);
        }
        return;
    }
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, records, kDecodeGrain),
                      [this, &set, out](const tbb::blocked_range<std::size_t>& part) {
                          for (std::size_t k = part.begin(); k != part.end(); ++k) {
                              decodeRecord(set, k, out[k]);
                              shadeRecord(set, k, out[k]);
                          }
                      });
}

void E57Impl::fillBatch(DecodedBatch& batch)
{
    batch.count = 0;
    batch.end = false;
    batch.error = nullptr;
    try {
        const std::size_t got = blockReader->read();
        if (got == 0) {
            batch.end = true;
            return;
        }
        batch.count = std::min(got, batch.records.size());
        decodeBlock(columns[boundColumns], batch);
    } catch (...) {
        batch.error = std::current_exception();
    }
}

void E57Impl::startReadAhead()
{
    stopReading = false;
    try {
        aheadThread = std::thread([this] { readAhead(); });
    } catch (const std::system_error&) {
        // No thread to be had: nextBatch reads each batch itself.
    }
}

void E57Impl::stopReadAhead()
{
    if (!aheadThread.joinable())
        return;
    {
        const std::lock_guard<std::mutex> lock(aheadMutex);
        stopReading = true;
    }
    aheadChanged.notify_all();
    aheadThread.join();
}

void E57Impl::readAhead()
{
    // Fills the two batches in turn, each once the caller has freed it; ends after the batch
    // that holds the end of the records or a failure, or when asked to stop. A block is read
    // into one set of columns while the workers work out the block before it from the other.
    tbb::task_group workers;
    std::ptrdiff_t working = -1; // the batch the workers fill
    const auto publish = [this](std::size_t slot) {
        {
            const std::lock_guard<std::mutex> lock(aheadMutex);
            batches[slot].state = DecodedBatch::State::Filled;
        }
        aheadChanged.notify_all();
    };
    const auto finishWorking = [&] {
        if (working < 0)
            return;
        try {
            workers.wait();
        } catch (...) {
            batches[working].error = std::current_exception();
        }
        publish(static_cast<std::size_t>(working));
        working = -1;
    };
    for (std::size_t slot = 0, set = 0;; slot ^= 1, set ^= 1) {
        std::size_t got = 0;
        std::exception_ptr error;
        try {
            if (boundColumns != set) {
                blockReader->redirect(bindingOf(columns[set]));
                boundColumns = set;
            }
            got = blockReader->read();
        } catch (...) {
            error = std::current_exception();
        }
        finishWorking();
        DecodedBatch& batch = batches[slot];
        {
            std::unique_lock<std::mutex> lock(aheadMutex);
            aheadChanged.wait(lock, [&] { return stopReading || batch.state == DecodedBatch::State::Free; });
            if (stopReading)
                return;
        }
        batch.count = 0;
        batch.end = false;
        batch.error = error;
        if (error || got == 0) {
            batch.end = !error;
            publish(slot);
            return;
        }
        batch.count = std::min(got, batch.records.size());
        workers.run([this, set, &batch] { decodeBlock(columns[set], batch); });
        working = static_cast<std::ptrdiff_t>(slot);
    }
}

void E57Impl::clearPrepared()
{
    preparedChunks = nullptr;
    preparedPoints = nullptr;
    preparedSteps = nullptr;
}

bool E57Impl::nextBatch()
{
    if (failure)
        std::rethrow_exception(failure);
    if (finished)
        return false;
    // The record handed on last lies in the batch given back here.
    current = -1;
    block = nullptr;
    clearPrepared();
    recordsInBlock = 0;
    indexInBlock = 0;
    DecodedBatch& batch = batches[nextSlot];
    if (aheadThread.joinable()) {
        std::unique_lock<std::mutex> lock(aheadMutex);
        if (takenSlot >= 0)
            batches[takenSlot].state = DecodedBatch::State::Free;
        takenSlot = -1;
        aheadChanged.notify_all();
        aheadChanged.wait(lock, [&] { return batch.state == DecodedBatch::State::Filled; });
        batch.state = DecodedBatch::State::Taken;
    } else {
        fillBatch(batch);
    }
    takenSlot = static_cast<std::ptrdiff_t>(nextSlot);
    nextSlot ^= 1;
    if (batch.error) {
        finished = true;
        failure = batch.error;
        std::rethrow_exception(failure);
    }
    if (batch.end) {
        finished = true;
        return false;
    }
    block = batch.records.data();
    if (chunkPreparer != nullptr) {
        preparedChunks = batch.chunks.data();
        preparedPoints = batch.points.data();
        preparedSteps = batch.steps.data();
    }
    recordsInBlock = batch.count;
    return true;
}

bool E57Impl::advance()
{
    if (!streaming || pointsRead >= totalPoints)
        return false;
    for (;;) {
        if (static_cast<std::uint64_t>(indexInBlock) >= recordsInBlock && !nextBatch())
            return false;
        const std::int64_t k = indexInBlock;
        const DecodedRecord& record = block[static_cast<std::size_t>(k)];
        ++indexInBlock;
        if (record.nonFinite)
            ++nonFinitePoints;
        if (record.deliver) {
            position = record.position;
            azEl = record.azEl;
            row = record.row;
            column = record.column;
            current = k;
            ++pointsRead;
            return true;
        }
        row = 0;
        column = 0;
        if (pointsRead >= totalPoints)
            return false;
    }
}

std::wstring E57Impl::whyNotOpen() const
{
    const XVString path(filePath);
    if (!XVFileSystem::exists(path))
        return filePath + L" does not exist";
    try {
        const E57::Reader probe(path.getString());
        if (probe.GetData3DCount() == 0)
            return filePath + L" holds no scans";
        return L"scan \"" + subScanName + L"\" cannot be read from " + filePath;
    } catch (const std::exception& e) {
        return XVString(std::string(e.what())).getWString() + L" (" + filePath + L")";
    }
}

bool E57Impl::finiteOrCounted(std::initializer_list<double> values)
{
    for (const double v : values) {
        if (!std::isfinite(v)) {
            ++nonFinitePoints;
            return false;
        }
    }
    return true;
}

void E57Impl::close()
{
    pointsRead = 0;
    totalPoints = 0;
    indexInBlock = 0;
    recordsInBlock = 0;
    current = -1;
    releaseReaders();
    releaseBuffers();
}

XVVector3T<double> E57Impl::transformedPosition() const
{
    const XVVector3T<double> p = rotation * position;
    return XVVector3T<double>(p.x + metaData.translation.x, p.y + metaData.translation.y, p.z + metaData.translation.z);
}

void E57Impl::color(XVVector4T<unsigned char>& rgba) const
{
    if (current < 0 || block == nullptr)
        return;
    const DecodedRecord& record = block[static_cast<std::size_t>(current)];
    if (colour) {
        // A channel whose limits span nothing keeps the caller's value.
        if (red.range > 0.0)
            rgba.x = record.shade[0];
        if (green.range > 0.0)
            rgba.y = record.shade[1];
        if (blue.range > 0.0)
            rgba.z = record.shade[2];
        rgba.w = 255;
    } else if (intensity) {
        const unsigned char grey = record.shade[0];
        rgba = XVVector4T<unsigned char>(grey, grey, grey, 255);
    }
}

void E57Impl::intensityValue(float& value) const
{
    if (!intensity || current < 0 || block == nullptr)
        return;
    value = block[static_cast<std::size_t>(current)].scaledIntensity;
}

double E57Impl::progress() const
{
    if (totalPoints == 0)
        return 0.0;
    return static_cast<double>(pointsRead) / static_cast<double>(totalPoints);
}

void E57Impl::statusMessage(std::wstring& message) const
{
    std::wostringstream text;
    text << (pointsRead == 0 ? L"Initializing " : L"Reading ") << L'"' << subScanName << L'"';
    message = text.str();
}

} // namespace Velmora::Oravex::ImportExport::detail
