/*
 * Presents scans read by a borrowed plug-in parser as two kinds of point source, one free and one
 * gridded, built on the same state struct and helpers. A successful open selects the scan and
 * stores its format, pose and coordinate mode; each advancePoint then reads into one current
 * record, which the per-point getters convert on demand. Counts, names and grid data are asked of
 * the parser at each call. Moving a source takes its state pointer away, so the methods test it
 * first.
 */
#include <cmath>
#include <limits>
#include <sstream>

#include "import/sources/plugin/ExternalDataSourceState.h"
#include "import/sources/plugin/ExternalStructuredDataSource.h"
#include "import/sources/plugin/ExternalUnstructuredDataSource.h"
#include "platform/foundation/NormalUtils.h"
#include "platform/foundation/XVMath.h"
#include "platform/foundation/XVUnitService.h"
#include "platform/spatialref/XVSpatialReferenceUtils.h"

namespace Velmora::Oravex::ImportExport {

using Foundation::IXVUserDataSource;
using Foundation::XVScanMetaData;
using Foundation::XVStructuredScanInfo;
using Foundation::XVVector2T;
using Foundation::XVVector3T;
using Foundation::XVVector4T;

namespace detail {

bool openExternalScan(ExternalSourceState& s)
{
    // The scan is selected only after the file has opened, and the header is read only once both
    // succeed. On failure the stored format, pose and mode keep their earlier values.
    if (!s.parser->openFile(XVString(s.filePath)) || !s.parser->selectScan(s.scanIndex))
        return false;
    const ExternalScanHeader header = s.parser->getScanHeader(s.scanIndex);
    s.metaData.scanFormat = formatOf(header);
    s.scanTransform = Foundation::XVTransform::fromRowMajor(header.transform);
    // A gridded scan delivers points in its own frame, so its pose is published in the metadata
    // for the consumer to apply. Otherwise the metadata pose is reset, because getPosition of the
    // free source applies the transform itself in mode 1; publishing it as well could apply it
    // twice.
    if (header.isStructured) {
        s.metaData.rotation.setAsMatrix(s.scanTransform.getRotation());
        s.metaData.translation = s.scanTransform.getTranslation();
    } else {
        s.metaData.rotation = Foundation::XVGenericRotation();
        s.metaData.translation = XVVector3T<double>(0.0, 0.0, 0.0);
    }
    s.coordinateMode = header.coordinateMode;
    return true;
}

void refreshMetaData(ExternalSourceState& s)
{
    // Asks the parser again at each call and replaces the placeholder source kind set by the
    // constructor. Rotation and translation stay as open left them.
    const ExternalScanHeader header = s.parser->getScanHeader(s.scanIndex);
    s.metaData.sourceKind = header.sourceKind;
    s.metaData.scanFormat = formatOf(header);
}

double progressOf(const ExternalSourceState& s)
{
    // A count that is zero, or negative once taken as signed, gives 0 and avoids the division.
    // With 25 points delivered of 100 the result is 0.25; records skipped as non-finite do not add
    // to pointsRead.
    const auto total = static_cast<std::int64_t>(s.parser->getPointCount());
    if (total <= 0)
        return 0.0;
    return static_cast<double>(s.pointsRead) / static_cast<double>(total);
}

void statusMessageOf(const ExternalSourceState& s, std::wstring& message)
{
    std::wostringstream text;
    text << (s.parser->getPointCount() == 0 ? L"Initializing " : L"Reading ") << L'"'
         << s.parser->getScanHeader(s.scanIndex).name.getWString() << L'"';
    message = text.str();
}

void colorOf(const ExternalPointRecord& p, XVVector4T<unsigned char>& color)
{
    // Keeps the low eight bits of each channel without clamping or rescaling: 255 stays 255, while
    // 256 becomes 0.
    color = XVVector4T<unsigned char>(
        static_cast<unsigned char>(p.red & 0xFF), static_cast<unsigned char>(p.green & 0xFF),
        static_cast<unsigned char>(p.blue & 0xFF), static_cast<unsigned char>(p.alpha & 0xFF));
}

unsigned short normalIndexOf(const ExternalPointRecord& p)
{
    const XVVector3T<float> n(static_cast<float>(p.normalX), static_cast<float>(p.normalY),
                              static_cast<float>(p.normalZ));
    return static_cast<unsigned short>(Foundation::NormalUtils::indexForNormal(n));
}

namespace {

XVVector3T<double> scaledPosition(const ExternalSourceState& s)
{
    // A record without a valid position is still delivered, placed at the origin, so its other
    // fields are not lost.
    if (!s.current.positionValid)
        return XVVector3T<double>(0.0, 0.0, 0.0);
    return XVVector3T<double>(s.current.x * s.unitScale, s.current.y * s.unitScale, s.current.z * s.unitScale);
}

// The next record with finite values: a position that is not finite (or, in a gridded scan, an
// angle) is left out and counted, so that it never reaches the grid or the scan's bounds.
bool advance(ExternalSourceState& s, bool gridded, std::uint64_t& nonFinitePoints)
{
    // Loops until a record passes or the parser has no more. Skipped records raise nonFinitePoints
    // but not pointsRead, so one call may consume several records.
    for (;;) {
        if (!s.parser->readNextPoint(s.current))
            return false;
        const ExternalPointRecord& p = s.current;
        // Coordinates flagged invalid are not tested, since scaledPosition replaces them with
        // zeros.
        const bool positionFinite =
            !p.positionValid || (std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
        const bool anglesFinite = !gridded || (std::isfinite(p.azimuth) && std::isfinite(p.elevation));
        if (positionFinite && anglesFinite)
            break;
        ++nonFinitePoints;
    }
    ++s.pointsRead;
    return true;
}

// A grid dimension from an angular extent and step; 0 when the plug-in's values make none.
std::int32_t cellsAlong(double maximum, double minimum, double step)
{
    // Truncates rather than rounds: an extent of 6.4 with step 0.5 is 12.8, giving 12. A zero step
    // yields infinity or NaN, and a step of the wrong sign a negative count. The range test must
    // come before the cast, because converting an out-of-range double to an integer is undefined.
    const double cells = std::trunc((maximum - minimum) / step);
    if (!std::isfinite(cells) || cells < 0.0 || cells > static_cast<double>(std::numeric_limits<std::int32_t>::max()))
        return 0;
    return static_cast<std::int32_t>(cells);
}

const XVScanMetaData& emptyMetaData()
{
    // Static, so the reference handed out by a moved-from source stays valid after the call.
    static const XVScanMetaData empty;
    return empty;
}

const XVStructuredScanInfo& emptyGrid()
{
    static const XVStructuredScanInfo empty;
    return empty;
}

} // namespace
} // namespace detail

// ---- unstructured --------------------------------------------------------------------------

ExternalUnstructuredDataSource::ExternalUnstructuredDataSource(IXVImportPluginFileParser* parser,
                                                               const std::wstring& filePath, std::uint64_t scanIndex)
    : mState(std::make_unique<detail::ExternalSourceState>(parser, filePath, scanIndex))
{
}

// The base part is copied, since other is an lvalue here, while the state pointer is moved and
// left null in other.
ExternalUnstructuredDataSource::ExternalUnstructuredDataSource(ExternalUnstructuredDataSource&& other) noexcept
    : IXVUserDataSource(other), mState(std::move(other.mState))
{
}

// Frees the state but neither closes nor deletes the parser, which is only borrowed; closing the
// file is the job of close().
ExternalUnstructuredDataSource::~ExternalUnstructuredDataSource() = default;

std::uint64_t ExternalUnstructuredDataSource::getPointCt() const
{
    return mState ? mState->parser->getPointCount() : 0;
}

double ExternalUnstructuredDataSource::getStatusProgress() const { return mState ? detail::progressOf(*mState) : 0.0; }

void ExternalUnstructuredDataSource::getStatusMessage(std::wstring& message) const
{
    if (mState)
        detail::statusMessageOf(*mState, message);
}

bool ExternalUnstructuredDataSource::open()
{
    // Cleared before the attempt, so the count does not carry over from an earlier pass even when
    // opening fails.
    skippedInput = {};
    if (!mState || !detail::openExternalScan(*mState)) {
        errorCode = ErrorInternal;
        return false;
    }
    errorCode = ErrorNone;
    return true;
}

bool ExternalUnstructuredDataSource::close()
{
    if (mState)
        mState->parser->closeFile();
    // Closing reports success even for a moved-from source and clears the error of a failed open.
    errorCode = ErrorNone;
    return true;
}

bool ExternalUnstructuredDataSource::advancePoint()
{
    // Reaching the end is not an error: the call returns false with ErrorNone.
    errorCode = ErrorNone;
    return mState && detail::advance(*mState, false, skippedInput.nonFinitePoints);
}

void ExternalUnstructuredDataSource::getPosition(XVVector3T<double>& position) const
{
    if (!mState)
        return;
    // Units are scaled before the pose is applied, so the transform's translation must be in the
    // scaled unit. With unitScale 0.001, x = 2000 becomes 2 and a translation of 5 along x,
    // without rotation, makes it 7. An invalid position ends up at the translation in mode 1.
    position = detail::scaledPosition(*mState);
    if (mState->coordinateMode == 1)
        position = mState->scanTransform * position;
}

void ExternalUnstructuredDataSource::getColor(XVVector4T<unsigned char>& color) const
{
    if (mState)
        detail::colorOf(mState->current, color);
}

void ExternalUnstructuredDataSource::getIntensity(float& intensity) const
{
    if (mState)
        intensity = static_cast<float>(mState->current.intensity);
}

void ExternalUnstructuredDataSource::getNormal(unsigned short& normalIndex) const
{
    if (mState)
        normalIndex = detail::normalIndexOf(mState->current);
}

void ExternalUnstructuredDataSource::getClassification(unsigned char& classification) const
{
    if (mState)
        classification = mState->current.classification;
}

void ExternalUnstructuredDataSource::getTimestamp(double& timestamp) const
{
    if (mState)
        timestamp = mState->current.timestamp;
}

const XVScanMetaData& ExternalUnstructuredDataSource::getMetaData() const
{
    if (!mState)
        return detail::emptyMetaData();
    // This const getter updates the shared state, so a reference obtained earlier shows the new
    // values too.
    detail::refreshMetaData(*mState);
    return mState->metaData;
}

void ExternalUnstructuredDataSource::updateUnitScale(const XVString& coordinateSystem)
{
    if (!mState)
        return;
    const ExternalScanHeader header = mState->parser->getScanHeader(mState->scanIndex);
    mState->coordinateSystem = coordinateSystem;
    auto& utils = Foundation::XVSpatialReferenceUtils::getInstance();
    const auto targetUnit = utils.getUnitType(coordinateSystem);
    const double geoScale = utils.getGeoUnitScale(header.geoUnitCode);
    const auto scanUnit = utils.getUnitType(header.coordinateSystem);
    // The first usable source wins: the unit of the scan's own coordinate system, then a geo unit
    // scale that differs from 1, then the unit of the requested system. If none applies, the
    // previous unitScale stays, which is 1.0 at the start. Unit scales are inverted, so a
    // getUnitScale result of 1000 makes the factor 0.001, whereas geoScale is used as it is.
    if (scanUnit != Foundation::UnitUnknown && !header.coordinateSystem.isEmpty())
        mState->unitScale = 1.0 / Foundation::XVUnitService::getUnitScale(scanUnit);
    else if (!Foundation::XVMath::equals(1.0, geoScale, 1e-5))
        mState->unitScale = geoScale;
    else if (targetUnit != Foundation::UnitUnknown && !coordinateSystem.isEmpty())
        mState->unitScale = 1.0 / Foundation::XVUnitService::getUnitScale(targetUnit);
}

// ---- structured ----------------------------------------------------------------------------

ExternalStructuredDataSource::ExternalStructuredDataSource(IXVImportPluginFileParser* parser,
                                                           const std::wstring& filePath, std::uint64_t scanIndex)
    : mState(std::make_unique<detail::ExternalSourceState>(parser, filePath, scanIndex))
{
}

ExternalStructuredDataSource::ExternalStructuredDataSource(ExternalStructuredDataSource&& other) noexcept
    : IXVStructuredDataSource(other), mState(std::move(other.mState))
{
}

ExternalStructuredDataSource::~ExternalStructuredDataSource() = default;

std::uint64_t ExternalStructuredDataSource::getPointCt() const { return mState ? mState->parser->getPointCount() : 0; }

double ExternalStructuredDataSource::getStatusProgress() const { return mState ? detail::progressOf(*mState) : 0.0; }

void ExternalStructuredDataSource::getStatusMessage(std::wstring& message) const
{
    if (mState)
        detail::statusMessageOf(*mState, message);
}

bool ExternalStructuredDataSource::open()
{
    skippedInput = {};
    if (!mState || !detail::openExternalScan(*mState)) {
        errorCode = ErrorInternal;
        return false;
    }
    errorCode = ErrorNone;
    return true;
}

bool ExternalStructuredDataSource::close()
{
    if (mState)
        mState->parser->closeFile();
    errorCode = ErrorNone;
    return true;
}

bool ExternalStructuredDataSource::advancePoint()
{
    errorCode = ErrorNone;
    // Passing true also rejects records whose azimuth or elevation is not finite, since getAzEl
    // may hand those angles on.
    return mState && detail::advance(*mState, true, skippedInput.nonFinitePoints);
}

void ExternalStructuredDataSource::getPosition(XVVector3T<double>& position) const
{
    // No transform here whatever the coordinate mode; the pose of a gridded scan travels in
    // getMetaData.
    if (mState)
        position = detail::scaledPosition(*mState);
}

void ExternalStructuredDataSource::getColor(XVVector4T<unsigned char>& color) const
{
    if (mState)
        detail::colorOf(mState->current, color);
}

void ExternalStructuredDataSource::getIntensity(float& intensity) const
{
    if (mState)
        intensity = static_cast<float>(mState->current.intensity);
}

void ExternalStructuredDataSource::getNormal(unsigned short& normalIndex) const
{
    if (mState)
        normalIndex = detail::normalIndexOf(mState->current);
}

const XVScanMetaData& ExternalStructuredDataSource::getMetaData() const
{
    if (!mState)
        return detail::emptyMetaData();
    detail::refreshMetaData(*mState);
    return mState->metaData;
}

const XVStructuredScanInfo& ExternalStructuredDataSource::getStructuredScanInfo() const
{
    if (!mState)
        return detail::emptyGrid();
    const ExternalStructuredInfo info = mState->parser->getStructuredInfo(mState->scanIndex);
    XVStructuredScanInfo& grid = mState->grid;
    grid.azimuthMax = info.azimuthMax;
    grid.azimuthMin = info.azimuthMin;
    grid.elevationMax = info.elevationMax;
    grid.elevationMin = info.elevationMin;
    // Both counts must be present to be used. With 500 columns but 0 rows, both are derived from
    // extent and step, so the two dimensions come from the same source.
    if (info.columns >= 1 && info.rows >= 1) {
        grid.columns = info.columns;
        grid.rows = info.rows;
    } else {
        grid.columns = detail::cellsAlong(info.azimuthMax, info.azimuthMin, info.azimuthStep);
        grid.rows = detail::cellsAlong(info.elevationMax, info.elevationMin, info.elevationStep);
    }
    return grid;
}

void ExternalStructuredDataSource::getAzEl(XVVector2T<float>& azEl) const
{
    if (!mState)
        return;
    const ExternalPointRecord& p = mState->current;
    const XVVector3T<double> raw(p.x, p.y, p.z);
    // Direction is meaningless this close to the origin, so the plug-in's own angles are used:
    // (3e-6, 4e-6, 0) has length 5e-6 and takes this path. Farther out the angles come from the
    // position, even if the record carries its own. The coordinates are unscaled, so the threshold
    // is in the file's unit.
    if (std::sqrt(raw.x * raw.x + raw.y * raw.y + raw.z * raw.z) < 1e-5) {
        azEl = XVVector2T<float>(p.azimuth, p.elevation);
        return;
    }
    const XVVector2T<double> angles = Foundation::XVMath::cartesianToAzEl(raw);
    azEl = XVVector2T<float>(static_cast<float>(angles.x), static_cast<float>(angles.y));
}

} // namespace Velmora::Oravex::ImportExport
