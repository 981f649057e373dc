/*
 * Turns a borrowed point source into staged point records and carries the source's metadata and
 * outcome into the status record. The calls go in order: preParse opens the source, parsePoints
 * drains it, postParse closes it. Points travel in one of three ways: whole runs for a gridded E57
 * scan under the plain structured processor, ready-made records for a text source, and getter
 * calls for the rest. Staging, cancelling and the pinned status record come from the base class;
 * the scan format and pose are taken over once the pass has ended without an error.
 */
#include "import/processing/DataSourceProcessor.h"

#include <numbers>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "import/processing/ProcessingConstants.h"
#include "import/processing/StructuredDataSourceProcessor.h"
#include "import/sources/e57/E57StructuredDataSource.h"
#include "import/sources/text/AsciiDataSource.h"
#include "import/sources/text/TextBlockPipeline.h"

namespace Velmora::Oravex::ImportExport {

namespace Constants = ProcessingConstants;

// Both casts are made once here and yield null for a source of another type, so the point loop
// tests a pointer instead of casting per point. The name is copied, while the source is kept by
// reference and must outlive this object.
template <typename PointT>
DataSourceProcessor<PointT>::DataSourceProcessor(Foundation::IXVUserDataSource& source, const std::wstring& name,
                                                 bool isTerrestrial)
    : mHolder(std::make_unique<SourceHolder>(SourceHolder{source, name, isTerrestrial,
                                                          dynamic_cast<AsciiDataSource*>(&source),
                                                          dynamic_cast<E57StructuredDataSource*>(&source)}))
{
}

template <typename PointT>
DataSourceProcessor<PointT>::~DataSourceProcessor() = default;

template <typename PointT>
void DataSourceProcessor<PointT>::initImportData(ImportStatusData& data)
{
    data.isTerrestrial = mHolder->isTerrestrial;
    data.scanSourceType = mHolder->source.getMetaData().sourceKind;
    PointCloudProcessorImplBase<PointT>::initImportData(data);
}

template <typename PointT>
typename DataSourceProcessor<PointT>::ErrorCode DataSourceProcessor<PointT>::preParse(std::wstring&)
{
    mHolder->source.open();
    noteSourceOutcome();
    return mHolder->source.errorCode;
}

template <typename PointT>
void DataSourceProcessor<PointT>::noteSourceOutcome() const
{
    ImportStatusData* status = this->statusRecord();
    if (status == nullptr)
        return;
    const Foundation::IXVUserDataSource& source = mHolder->source;
    // The counts are copied after a failure as well as after a success; the reason is passed on
    // just when there is an error code and a text for it. parsePoints calls this a second time,
    // which replaces the counts taken at opening.
    status->skippedNonFinitePoints = source.getSkippedInput().nonFinitePoints;
    status->skippedOverlongLines = source.getSkippedInput().overlongLines;
    if (source.errorCode != Foundation::IXVUserDataSource::ErrorNone && !source.getFailureReason().empty())
        status->noteFailure(source.getFailureReason());
}

template <typename PointT>
typename DataSourceProcessor<PointT>::ErrorCode DataSourceProcessor<PointT>::postParse(std::wstring&)
{
    // The code is read after close, so it is the one that closing leaves behind; processScan uses
    // it when the earlier steps succeeded.
    mHolder->source.close();
    return mHolder->source.errorCode;
}

template <typename PointT>
bool DataSourceProcessor<PointT>::readNextPoint(PointT& point)
{
    if (AsciiDataSource* const text = mHolder->text) {
        // A text source hands its points on without the getter calls.
        const TextColumns::TextRecord* record = text->nextRecord();
        if (record == nullptr)
            return false;
        point.position = {record->x, record->y, record->z};
        point.color = {record->color[0], record->color[1], record->color[2], record->color[3]};
        point.intensity = record->intensity;
        // Without normals the field keeps what the caller's record held, which in parsePoints is
        // the initial value.
        if (text->hasNormals())
            point.normalIndex = record->normalIndex;
        point.segmentId = 0;
        point.classification = record->classification;
        if constexpr (std::is_same_v<PointT, ExtendedOctreeImportPoint>)
            point.timestamp = 0.0;
        return true;
    }
    Foundation::IXVUserDataSource& source = mHolder->source;
    if (!source.advancePoint())
        return false;
    source.getPosition(point.position);
    source.getColor(point.color);
    source.getIntensity(point.intensity);
    source.getNormal(point.normalIndex);
    source.getSegmentId(point.segmentId);
    source.getClassification(point.classification);
    if constexpr (std::is_same_v<PointT, ExtendedOctreeImportPoint>)
        source.getTimestamp(point.timestamp);
    return true;
}

template <typename PointT>
void DataSourceProcessor<PointT>::setScanFormat()
{
    ImportStatusData* status = this->statusRecord();
    if (status == nullptr)
        return;
    const Foundation::XVScanMetaData& meta = mHolder->source.getMetaData();
    const auto angles = meta.rotation.getAsEulerAngles();
    status->rotation[0] = angles.x;
    status->rotation[1] = angles.y;
    status->rotation[2] = angles.z;
    status->translation[0] = meta.translation.x;
    status->translation[1] = meta.translation.y;
    status->translation[2] = meta.translation.z;
    status->scanFormat = meta.scanFormat;
    // Classification or time stamps in the format override the terrestrial flag that
    // initImportData stored; other formats leave it alone.
    if (meta.scanFormat.hasClassification() || meta.scanFormat.hasTimestamps())
        status->isTerrestrial = false;
}

template <typename PointT>
typename DataSourceProcessor<PointT>::ErrorCode DataSourceProcessor<PointT>::parsePoints(std::wstring& message)
{
    typename PointCloudProcessorImplBase<PointT>::ActiveStatus active(*this);
    ImportStatusData* const status = active.get();
    if (status == nullptr)
        return ErrorCode::ErrorInternal;
    status->pointCount = 0;
    status->maxIntensity = Constants::kInitialMaxIntensity;
    status->minIntensity = Constants::kInitialMinIntensity;
    status->normalizeIntensity = true;
    // Starts the angular range as the full sphere: azimuth from -pi to pi and elevation from -pi/2
    // to pi/2. The range-image stage divides these spans by the grid size to get its angular
    // steps.
    status->azimuthMax = std::numbers::pi;
    status->azimuthMin = -std::numbers::pi;
    status->elevationMax = std::numbers::pi / 2.0;
    status->elevationMin = -std::numbers::pi / 2.0;

    this->resetStagingBuffer();
    // The buffer's storage goes back on every way out of the pass.
    struct Release {
        DataSourceProcessor& processor;
        ~Release() { processor.releaseStagingBuffer(); }
    } release{*this};

    Foundation::IXVUserDataSource& source = mHolder->source;
    this->setExpectedPointCount(source.getPointCt());

    ErrorCode runs = ErrorCode::ErrorNone;
    // True means that the run-based pass did the staging and runs holds how it went; false means
    // that no point was taken, so the loop can start from the beginning.
    if (stageE57Runs(runs, message)) {
        if (runs != ErrorCode::ErrorNone)
            return runs;
    } else {
        PointT point{};
        while (readNextPoint(point)) {
            if (this->addPointToTempFile(point) == AddPointWriteFailed) {
                message += Constants::kMessageInternalError;
                return ErrorCode::ErrorInternal;
            }
            if (this->isCancelled()) {
                message += Constants::kMessageCancelled;
                return ErrorCode::ErrorCancelled;
            }
        }
    }
    // Both loops end alike on the end of the data and on a read failure, so the source's code
    // tells them apart. The rest of the buffer is flushed in either case, and a failed flush
    // replaces the source's code.
    ErrorCode result = source.errorCode;
    noteSourceOutcome();
    if (!this->finishStaging()) {
        // Never lose the points of the last file silently.
        message += Constants::kMessageInternalError;
        result = ErrorCode::ErrorInternal;
    }
    if (result == ErrorCode::ErrorNone)
        setScanFormat();
    return result;
}

template <typename PointT>
bool DataSourceProcessor<PointT>::stageE57Runs(ErrorCode& result, std::wstring& message)
{
    if constexpr (!std::is_same_v<PointT, StructuredOctreeImportPoint>) {
        (void)result;
        (void)message;
        return false;
    } else {
        E57StructuredDataSource* const e57 = mHolder->e57;
        // The structured processor's own readNextPoint is what a run reproduces; a subclass
        // that reads its points otherwise keeps the point-by-point pass.
        if (e57 == nullptr || typeid(*this) != typeid(StructuredDataSourceProcessor<PointT>))
            return false;
        // A few thousand points: the run stays in the cache between the source and the buffer.
        constexpr std::size_t kRunPoints = 4096;
        std::vector<PointT> run(kRunPoints);
        for (;;) {
            // A short run is staged like a full one: 10000 points come as 4096, 4096 and 1808 if
            // the source fills each run. Zero ends the loop, whether from the end of the data or
            // from a failure that parsePoints then reads from the source.
            const std::size_t taken = e57->takePoints(run.data(), run.size());
            if (taken == 0)
                break;
            switch (this->stagePoints(run.data(), taken)) {
                case PointCloudProcessorImplBase<PointT>::StagedRun::Done:
                    break;
                case PointCloudProcessorImplBase<PointT>::StagedRun::WriteFailed:
                    message += Constants::kMessageInternalError;
                    result = ErrorCode::ErrorInternal;
                    return true;
                case PointCloudProcessorImplBase<PointT>::StagedRun::Cancelled:
                    message += Constants::kMessageCancelled;
                    result = ErrorCode::ErrorCancelled;
                    return true;
            }
        }
        result = ErrorCode::ErrorNone;
        return true;
    }
}

// The member templates are defined here, so the three record types declared extern in the header
// must be instantiated here or linking fails.
template class DataSourceProcessor<BasicOctreeImportPoint>;
template class DataSourceProcessor<ExtendedOctreeImportPoint>;
template class DataSourceProcessor<StructuredOctreeImportPoint>;

} // namespace Velmora::Oravex::ImportExport
