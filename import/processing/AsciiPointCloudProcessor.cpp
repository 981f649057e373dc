/*
 * Runs one pass over a text scan file: parsePoints creates the source from the input's path and
 * the stored column layout, copies the format bits that the source reports into the status record,
 * then moves each line's values into one reused point and hands it to the base class for staging.
 * The source is opened and closed inside that pass, so preParse and postParse have nothing to do.
 * A source failure, a cancel, a failed write and a pass without points come back as error codes.
 */
#include "import/processing/AsciiPointCloudProcessor.h"

#include "import/processing/ProcessingConstants.h"
#include "import/sources/text/AsciiDataSource.h"

namespace Velmora::Oravex::ImportExport {

namespace Constants = ProcessingConstants;
using Foundation::XVScanFormat;

namespace {
constexpr std::int32_t kTextSourceKind = 2;
}

AsciiPointCloudProcessor::AsciiPointCloudProcessor(const TextScanProperties& properties) : mProperties(properties) {}

AsciiPointCloudProcessor::~AsciiPointCloudProcessor() = default;

void AsciiPointCloudProcessor::initImportData(ImportStatusData& data)
{
    PointCloudProcessorImplBase<BasicOctreeImportPoint>::initImportData(data);
    data.scanSourceType = kTextSourceKind;
    data.isTerrestrial = true;
}

AsciiPointCloudProcessor::ErrorCode AsciiPointCloudProcessor::preParse(std::wstring&) { return ErrorCode::ErrorNone; }

AsciiPointCloudProcessor::ErrorCode AsciiPointCloudProcessor::postParse(std::wstring&) { return ErrorCode::ErrorNone; }

AsciiPointCloudProcessor::ErrorCode AsciiPointCloudProcessor::parsePoints(std::wstring& message)
{
    // Pins the status record for the whole pass, so the base class helpers called below work on
    // this same record.
    ActiveStatus active(*this);
    ImportStatusData* const status = active.get();
    if (status == nullptr)
        return ErrorCode::ErrorInternal;
    mSource = std::make_unique<AsciiDataSource>(getInput().filePath, mProperties);
    AsciiDataSource& source = *mSource;
    // A file that cannot be read is a failure, not an empty scan.
    if (!source.open()) {
        const ErrorCode failed = source.errorCode;
        source.close();
        return failed;
    }
    setExpectedPointCount(source.getPointCt());
    status->scanFormat.set(XVScanFormat::Intensity, source.hasReflectance());
    status->scanFormat.set(XVScanFormat::Color, source.hasRGB());
    status->scanFormat.set(XVScanFormat::Normals, source.hasNormals());
    status->scanFormat.set(XVScanFormat::Classification, source.hasClassification());
    // The extremes start from nothing, so they are those of the staged points.
    status->maxIntensity = Constants::kInitialMaxIntensity;
    status->minIntensity = Constants::kInitialMinIntensity;

    resetStagingBuffer();
    // Declared after active and therefore destroyed before it: the buffer is released while the
    // status record is still pinned, on each return below.
    struct Release {
        AsciiPointCloudProcessor& processor;
        ~Release() { processor.releaseStagingBuffer(); }
    } release{*this};

    // segmentId is not filled in this loop and keeps its initial value for each point.
    BasicOctreeImportPoint point{};
    while (source.advancePoint()) {
        source.getPosition(point.position);
        source.getColor(point.color);
        source.getIntensity(point.intensity);
        source.getNormal(point.normalIndex);
        source.getClassification(point.classification);
        if (addPointToTempFile(point) == AddPointWriteFailed) {
            source.close();
            message += Constants::kMessageInternalError;
            return ErrorCode::ErrorInternal;
        }
        if (isCancelled()) {
            message += Constants::kMessageTextCancelled;
            source.close();
            return ErrorCode::ErrorCancelled;
        }
    }
    // The end of the data or a read failure: take the reason before close clears it.
    ErrorCode result = source.errorCode;
    source.close();
    if (result == ErrorCode::ErrorNone) {
        // The last points are flushed after a clean read that staged something; a clean read with
        // none becomes ErrorNoPoints.
        if (status->pointCount == 0) {
            result = ErrorCode::ErrorNoPoints;
        } else if (!finishStaging()) {
            message += Constants::kMessageInternalError;
            result = ErrorCode::ErrorInternal;
        }
    }
    return result;
}

} // namespace Velmora::Oravex::ImportExport
