/*
 * Serves temporary unstructured records one point at a time: open counts the records of the listed
 * files, each successful advancePoint makes one record current, and the getters read its fields.
 * The reading state sits in one object owned by this source alone, so the class itself adds only
 * the answers of a moved-from source and passes errorCode along for the state to fill. The member
 * templates are defined here and not in the header, so they exist just for the record types
 * instantiated at the end.
 */
#include "import/sources/tempfile/TempFileUnstructuredDataSource.h"

#include "scanrecords/points/ImportPoints.h"
#include "import/sources/tempfile/TempPointFileState.h"
#include "platform/foundation/XVScanFormat.h"

namespace Velmora::Oravex::ImportExport {

namespace {
// What a moved-from source reports.
const Foundation::XVScanMetaData& emptySourceMetaData()
{
    static const Foundation::XVScanMetaData metaData(true, Foundation::XVScanFormat(true, false, true));
    return metaData;
}
} // namespace

template <typename PointT>
TempFileUnstructuredDataSource<PointT>::TempFileUnstructuredDataSource(const std::vector<std::wstring>& files,
                                                                       bool deleteAfterRead)
    : m_state(std::make_unique<TempFileSources::TempPointFileState<PointT>>(files, deleteAfterRead))
{
}

// Hands over the open file, the loaded records and the position in them, so the new source carries
// on at the same point.
template <typename PointT>
TempFileUnstructuredDataSource<PointT>::TempFileUnstructuredDataSource(TempFileUnstructuredDataSource&& other) noexcept
    : Foundation::IXVUserDataSource(other), m_state(std::move(other.m_state))
{
}

template <typename PointT>
TempFileUnstructuredDataSource<PointT>::~TempFileUnstructuredDataSource() = default;

template <typename PointT>
std::uint64_t TempFileUnstructuredDataSource<PointT>::getPointCt() const
{
    return m_state ? m_state->getTotalPoints() : 0;
}

template <typename PointT>
double TempFileUnstructuredDataSource<PointT>::getStatusProgress() const
{
    return m_state ? m_state->progress() : 0.0;
}

template <typename PointT>
void TempFileUnstructuredDataSource<PointT>::getStatusMessage(std::wstring& message) const
{
    message = m_state ? m_state->statusMessage() : TempFileSources::pointStatusMessage(0, 0);
}

template <typename PointT>
bool TempFileUnstructuredDataSource<PointT>::open()
{
    // Without a state there is nothing to read, so opening is an error, while close succeeds and
    // advancePoint merely reports the end.
    if (!m_state) {
        errorCode = ErrorInternal;
        return false;
    }
    return m_state->open(errorCode);
}

template <typename PointT>
bool TempFileUnstructuredDataSource<PointT>::close()
{
    if (!m_state) {
        errorCode = ErrorNone;
        return true;
    }
    return m_state->close(errorCode);
}

template <typename PointT>
bool TempFileUnstructuredDataSource<PointT>::advancePoint()
{
    if (!m_state) {
        errorCode = ErrorNone;
        return false;
    }
    return m_state->advance(errorCode);
}

template <typename PointT>
void TempFileUnstructuredDataSource<PointT>::getPosition(Foundation::XVVector3T<double>& position) const
{
    position = m_state->current().position;
}

template <typename PointT>
void TempFileUnstructuredDataSource<PointT>::getColor(Foundation::XVVector4T<unsigned char>& color) const
{
    color = m_state->current().color;
}

template <typename PointT>
void TempFileUnstructuredDataSource<PointT>::getIntensity(float& intensity) const
{
    intensity = m_state->current().intensity;
}

template <typename PointT>
const Foundation::XVScanMetaData& TempFileUnstructuredDataSource<PointT>::getMetaData() const
{
    return m_state ? m_state->getMetaData() : emptySourceMetaData();
}

// A further record type needs a line here and one for TempPointFileState in its own source file,
// or linking fails.
template class TempFileUnstructuredDataSource<BasicOctreeImportPoint>;
template class TempFileUnstructuredDataSource<ExtendedOctreeImportPoint>;

} // namespace Velmora::Oravex::ImportExport
