#pragma once
// Private reader state of the E57 point sources: one scan of one file, read block by block
// into buffers sized once per open. Shared by E57UnstructuredDataSource (as it is) and
// E57StructuredDataSource (with its grid trackers). Not part of the public interface.
// From open to close a read-ahead thread reads and works out the next batch of records while
// the caller takes the current one; it is the only user of the block reader meanwhile.

#include "platform/e57/E57CompressedVectorReader.h"
#include "platform/e57/E57Reader.h"
#include "platform/foundation/XVScanMetaData.h"
#include "platform/foundation/XVStructuredScanInfo.h"
#include "platform/foundation/XVTransform.h"
#include "platform/foundation/XVVector.h"
#include "scanrecords/points/ImportPoints.h"

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <utility>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace Velmora::Oravex::ImportExport::detail {

struct E57ChannelScale {
    double range = 1.0;
    double minimum = 0.0;
};

struct E57Impl {
    E57Impl(const std::wstring& path, const std::wstring& subScan);
    virtual ~E57Impl();
    E57Impl(const E57Impl&) = delete;
    E57Impl& operator=(const E57Impl&) = delete;

    // Opens the reader and binds the block buffers; false when the scan cannot be read
    // (unregistered, missing file, no coordinates, sizes refused). Reader exceptions pass.
    bool open();
    // Moves to the next valid record; false at the end of the data.
    bool advance();
    // Frees the block buffers that closed sources keep for the next open; a conversion run
    // calls it when it ends.
    static void releaseRetainedBuffers();
    void close();
    // Why open failed, in words: the reader's error, a file without scans, a missing scan.
    std::wstring whyNotOpen() const;
    // True when every value is finite; otherwise counts the record as left out.
    bool finiteOrCounted(std::initializer_list<double> values);

    Foundation::XVVector3T<double> transformedPosition() const;
    void color(Foundation::XVVector4T<unsigned char>& rgba) const;
    void intensityValue(float& value) const;
    double progress() const;
    void statusMessage(std::wstring& message) const;

    std::wstring filePath;
    std::wstring subScanName;
    std::int32_t scanIndex = -1;
    Foundation::XVRotationMatrix rotation;
    Foundation::XVScanMetaData metaData;

    std::uint64_t pointsRead = 0;
    std::uint64_t totalPoints = 0;
    // Records left out for a coordinate or angle that is not finite.
    std::uint64_t nonFinitePoints = 0;
    std::int64_t columnCount = 0;
    std::int64_t rowCount = 0;
    std::int32_t column = 0;
    std::int32_t row = 0;
    std::int32_t lowestRow = 0;
    std::int32_t highestRow = 0;
    std::int32_t columnAtAzimuthMin = 0;
    std::int32_t columnAtAzimuthMax = 0;

    Foundation::XVVector3T<double> position;
    Foundation::XVVector2T<double> azEl;

    bool cartesian = false;
    bool intensity = false;
    bool colour = false;
    bool spherical = false;
    bool cartesianInvalidState = false;
    bool sphericalInvalidState = false;
    bool grid = false;

    E57ChannelScale red;
    E57ChannelScale green;
    E57ChannelScale blue;
    E57ChannelScale intensityScale;

    std::int64_t blockSize = 0;
    std::int64_t indexInBlock = 0;
    std::uint64_t recordsInBlock = 0;
    std::int64_t current = -1; // record of the delivered point in the block, -1 for none

    double rangeMinimum = 0.0, rangeMaximum = 0.0;
    double elevationMinimum = 0.0, elevationMaximum = 0.0;
    double azimuthStart = 0.0, azimuthEnd = 0.0;

    std::unique_ptr<E57::Reader> reader;
    std::optional<E57::CompressedVectorReader> blockReader;

    // One record of the block as advance() hands it on, worked out for the whole block at once
    // on the TBB workers; advance() then walks the block in order, so what a caller sees
    // (points, counts, where reading stops) is as if each record were taken on its own.
    struct DecodedRecord {
        Foundation::XVVector3T<double> position;
        Foundation::XVVector2T<double> azEl;
        std::int32_t row = 0;
        std::int32_t column = 0;
        bool deliver = false;
        bool nonFinite = false; // left out for a coordinate or angle that is not finite
        // The record's colour bytes (red, green, blue; the grey of an intensity-only scan in
        // the first) and its scaled intensity, as color() and intensityValue() hand them on.
        unsigned char shade[3] = {0, 0, 0};
        float scaledIntensity = 0.0f;
    };
    // The records of the batch being handed on (null before the first and after the last).
    const DecodedRecord* block = nullptr;

    // What a source that hands on whole runs of points asks the workers to work out beside the
    // records, per chunk of kChunkRecords records of a batch (the last one may be shorter): the
    // chunk's delivered points as staging records, packed from the chunk's first record on, and
    // what walking them does to the counters and the grid extents.
    static constexpr std::size_t kChunkRecords = 512;
    // A record that lowers the chunk's lowest azimuth so far: its lowered azimuth, and the
    // largest column of it and of every later such record of the chunk.
    struct AzimuthStep {
        double low = 0.0;
        std::int32_t column = 0;
    };
    struct PreparedChunk {
        std::uint32_t delivered = 0;
        std::uint32_t nonFinite = 0;
        std::int32_t lastDelivered = -1; // the chunk's record of its last delivered point
        bool rejectedAfterLast = false;  // records that deliver nothing follow it (or all are such)
        // The chunk's own extents, as the walk leaves them starting from none.
        double azimuthMax = 0.0;
        std::int32_t columnAtAzimuthMax = 0;
        double elevationMax = 0.0;
        double elevationMin = 0.0;
        std::int32_t highestRow = 0;
        std::int32_t lowestRow = 0;
        std::uint32_t azimuthSteps = 0; // packed from the chunk's first record on
    };
    // Works out one chunk on a worker; reads only what open() set up.
    using ChunkPreparer = void (*)(const E57Impl& impl, const DecodedRecord* records, std::size_t count,
                                   PreparedChunk& chunk, StructuredOctreeImportPoint* points, AzimuthStep* steps);
    // The prepared chunks of the batch being handed on (null when none are prepared).
    const PreparedChunk* preparedChunks = nullptr;
    const StructuredOctreeImportPoint* preparedPoints = nullptr;
    const AzimuthStep* preparedSteps = nullptr;

protected:
    // Set before open() by a source that takes the prepared chunks; a plain function, so the
    // read-ahead never calls into a derived object that is being destroyed.
    ChunkPreparer chunkPreparer = nullptr;
    // Moves the caller on to the next batch; false at the end of the records. Rethrows the
    // reader's exception of that batch.
    bool nextBatch();
    void clearPrepared();
    bool streaming = false; // open and the block reader bound

private:
    // The fields of one block as the block reader fills them.
    struct Columns {
        std::vector<double> x, y, z, range, azimuth, elevation, intensityValues;
        std::vector<std::int8_t> cartesianStates, sphericalStates;
        std::vector<std::uint16_t> redValues, greenValues, blueValues;
        std::vector<std::int32_t> rowIndices, columnIndices;
    };

    // One batch of records as the read-ahead hands it over. A batch is filled by the read-ahead
    // while free, then taken and walked by the caller, then freed again.
    struct DecodedBatch {
        enum class State { Free, Filled, Taken };
        State state = State::Free;
        std::vector<DecodedRecord> records;
        std::vector<PreparedChunk> chunks; // with a chunk preparer only
        std::vector<StructuredOctreeImportPoint> points;
        std::vector<AzimuthStep> steps;
        std::size_t count = 0;
        bool end = false;         // the reader has no more records
        std::exception_ptr error; // reading this batch failed: the caller sees it when it gets here

        // Free and empty again, its storage kept.
        void restart()
        {
            state = State::Free;
            count = 0;
            end = false;
            error = nullptr;
        }
    };

    void releaseReaders();
    // Gives the block buffers to the process's kept set (when it is free), then frees the rest.
    void releaseBuffers();
    // Takes the kept set, if one is held, in place of this source's (empty) buffers.
    void takeRetainedBuffers();
    void sizeColumns(Columns& columns, std::size_t n);
    static E57::Data3DPointsData_d bindingOf(Columns& columns);
    // Reads the next batch with the block reader and works it out (without the read-ahead).
    void fillBatch(DecodedBatch& batch);
    void decodeBlock(const Columns& columns, DecodedBatch& batch) const;
    void decodeRecord(const Columns& columns, std::size_t at, DecodedRecord& out) const;
    void shadeRecord(const Columns& columns, std::size_t at, DecodedRecord& out) const;
    void buildShadeTables();
    void startReadAhead();
    void stopReadAhead();
    void readAhead();

    // shadeRecord's results for small whole values, worked out once per open.
    std::vector<unsigned char> redBytes, greenBytes, blueBytes, greyBytes;
    std::vector<float> intensityFractions;

    // The read-ahead reads a block into one set while the workers work out the other.
    Columns columns[2];
    std::size_t boundColumns = 0; // the set the block reader fills
    DecodedBatch batches[2];
    std::size_t nextSlot = 0; // the batch the caller takes next
    std::ptrdiff_t takenSlot = -1;
    bool finished = false;      // the end or a failure was handed on
    std::exception_ptr failure; // the failure handed on, again on every later call
    // One set of block buffers kept between opens, for the process.
    struct RetainedBuffers {
        std::mutex mutex;
        bool held = false;
        Columns columns[2];
        DecodedBatch batches[2];

        // Trades the kept set for these buffers (under mutex).
        void exchange(Columns (&others)[2], DecodedBatch (&otherBatches)[2])
        {
            for (std::size_t k = 0; k < 2; ++k) {
                std::swap(columns[k], others[k]);
                std::swap(batches[k], otherBatches[k]);
            }
        }
    };
    static RetainedBuffers& retained();

    std::thread aheadThread;
    std::mutex aheadMutex;
    std::condition_variable aheadChanged;
    bool stopReading = false;
};

// State of the structured source: the reader state plus the grid as it is found while
// reading (running extents, then the derived column count).
struct E57StructuredImpl : E57Impl {
    E57StructuredImpl(const std::wstring& path, const std::wstring& subScan);

    bool open();
    bool advance();
    // Up to `capacity` points as advance() and the getters would hand them on, one after the
    // other, into records that start zeroed; the counters, extents and the current record move
    // on alike. A reader failure after some points returns those; the next call throws it.
    std::size_t take(StructuredOctreeImportPoint* out, std::size_t capacity);
    const Foundation::XVStructuredScanInfo& derivedInfo();

    Foundation::XVStructuredScanInfo info;
    Foundation::XVStructuredScanInfo derived;

    // The running extents track() moves on, as one value.
    struct GridExtents {
        double azimuthMax, azimuthMin, elevationMax, elevationMin;
        std::int32_t columnAtAzimuthMax, columnAtAzimuthMin, highestRow, lowestRow;
    };

private:
    void track();
    GridExtents extents() const;
    void keepExtents(const GridExtents& x);
};

// Folds an azimuth and elevation read from a file into the ranges the range image uses,
// keeping the direction: an elevation past a pole turns the azimuth by half a circle and
// is mirrored at the pole. The azimuth ends in [-pi, pi], the elevation in [-pi/2, pi/2].
void foldAzimuthElevation(double& azimuth, double& elevation);

} // namespace Velmora::Oravex::ImportExport::detail
