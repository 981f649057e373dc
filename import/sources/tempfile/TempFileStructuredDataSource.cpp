/*
 * Adapts a scan's temporary structured records to the data source interface by forwarding its
 * calls to one state object, which owns the file walk, the counters and the current record. The
 * state fills in the errorCode passed to it, so callers read the outcome of a call from this
 * object. Points come either singly, through advancePoint and the getters, or in blocks through
 * readRecords, and both ways need open first. A moved-from source has no state: it fails to open
 * and otherwise reports nothing to read.
 */
#include "import/sources/tempfile/TempFileStructuredDataSource.h"

#include "import/sources/tempfile/TempPointFileState.h"
#include "platform/foundation/XVAngle.h"
#include "platform/foundation/XVScanFormat.h"

namespace Velmora::Oravex::ImportExport {

using State = TempFileSources::TempPointFileState<StructuredOctreeImportPoint>;

namespace {
// Built from the same arguments as the state's own metadata, so a moved-from source reports the
// same format as a live one. The static object keeps the returned reference valid after the call.
const Foundation::XVScanMetaData& emptySourceMetaData()
{
    static const Foundation::XVScanMetaData metaData(true, Foundation::XVScanFormat(true, false, true));
    return metaData;
}
} // namespace

TempFileStructuredDataSource::TempFileStructuredDataSource(const std::vector<std::wstring>& files, bool deleteAfterRead)
    : m_state(std::make_unique<State>(files, deleteAfterRead))
{
}

// Copies the base part and the grid description but takes the state over, which leaves the other
// source with the null pointer that the checks below look for.
TempFileStructuredDataSource::TempFileStructuredDataSource(TempFileStructuredDataSource&& other) noexcept
    : Foundation::IXVStructuredDataSource(other),
      m_state(std::move(other.m_state)),
      m_structuredInfo(other.m_structuredInfo)
{
}

TempFileStructuredDataSource::~TempFileStructuredDataSource() = default;

std::uint64_t TempFileStructuredDataSource::getPointCt() const { return m_state ? m_state->getTotalPoints() : 0; }

double TempFileStructuredDataSource::getStatusProgress() const { return m_state ? m_state->progress() : 0.0; }

void TempFileStructuredDataSource::getStatusMessage(std::wstring& message) const
{
    message = m_state ? m_state->statusMessage() : TempFileSources::pointStatusMessage(0, 0);
}

bool TempFileStructuredDataSource::open()
{
    if (!m_state) {
        errorCode = ErrorInternal;
        return false;
    }
    return m_state->open(errorCode);
}

bool TempFileStructuredDataSource::close()
{
    if (!m_state) {
        errorCode = ErrorNone;
        return true;
    }
    return m_state->close(errorCode);
}

bool TempFileStructuredDataSource::advancePoint()
{
    if (!m_state) {
        errorCode = ErrorNone;
        return false;
    }
    return m_state->advance(errorCode);
}

std::size_t TempFileStructuredDataSource::readRecords(StructuredOctreeImportPoint* out, std::size_t max)
{
    // Zero with ErrorNone reads as a normal end of the records; a file that fails also gives zero,
    // but with an error set.
    if (!m_state) {
        errorCode = ErrorNone;
        return 0;
    }
    return m_state->readRecords(out, max, errorCode);
}

void TempFileStructuredDataSource::getPosition(Foundation::XVVector3T<double>& position) const
{
    position = m_state->current().position;
}

void TempFileStructuredDataSource::getColor(Foundation::XVVector4T<unsigned char>& color) const
{
    color = m_state->current().color;
}

void TempFileStructuredDataSource::getIntensity(float& intensity) const { intensity = m_state->current().intensity; }

const Foundation::XVScanMetaData& TempFileStructuredDataSource::getMetaData() const
{
    return m_state ? m_state->getMetaData() : emptySourceMetaData();
}

const Foundation::XVStructuredScanInfo& TempFileStructuredDataSource::getStructuredScanInfo() const
{
    return m_structuredInfo;
}

void TempFileStructuredDataSource::getAzEl(Foundation::XVVector2T<float>& azEl) const
{
    const auto& stored = m_state->current().azEl;
    azEl.x = float(Foundation::XVAngle::createFromRadians(stored.x).getRadians());
    azEl.y = float(Foundation::XVAngle::createFromRadians(stored.y).getRadians());
}

} // namespace Velmora::Oravex::ImportExport
