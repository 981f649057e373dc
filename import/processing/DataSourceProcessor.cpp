#include "import/processing/DataSourceProcessor.h"

#include <numbers>
#include <type_traits>

#include "import/processing/ProcessingConstants.h"
#include "import/sources/text/AsciiDataSource.h"
#include "import/sources/text/TextBlockPipeline.h"

namespace Velmora::Oravex::ImportExport {

namespace Constants = ProcessingConstants;

template <typename PointT>
DataSourceProcessor<PointT>::DataSourceProcessor(Foundation::IXVUserDataSource& source, const std::wstring& name,
                                                 bool isTerrestrial)
    : mHolder(std::make_unique<SourceHolder>(
          SourceHolder{source, name, isTerrestrial, dynamic_cast<AsciiDataSource*>(&source)}))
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
    status->skippedNonFinitePoints = source.getSkippedInput().nonFinitePoints;
    status->skippedOverlongLines = source.getSkippedInput().overlongLines;
    if (source.errorCode != Foundation::IXVUserDataSource::ErrorNone && !source.getFailureReason().empty())
        status->noteFailure(source.getFailureReason());
}

template <typename PointT>
typename DataSourceProcessor<PointT>::ErrorCode DataSourceProcessor<PointT>::postParse(std::wstring&)
{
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

template class DataSourceProcessor<BasicOctreeImportPoint>;
template class DataSourceProcessor<ExtendedOctreeImportPoint>;
template class DataSourceProcessor<StructuredOctreeImportPoint>;

} // namespace Velmora::Oravex::ImportExport
