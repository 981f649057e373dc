/*
 * Adds the two scan angles to the points of the base class's pass and copies the source's grid
 * description into the status record. The first class does so around the base pass, with the grid
 * following only a pass that succeeded. The raw class replaces the pass and fills the status
 * record from the source alone. Both read the same borrowed source, which must outlive the
 * processor.
 */
#include "import/processing/StructuredDataSourceProcessor.h"

namespace Velmora::Oravex::ImportExport {

template <typename PointT>
StructuredDataSourceProcessor<PointT>::StructuredDataSourceProcessor(Foundation::IXVStructuredDataSource& source,
                                                                     const std::wstring& name)
    : DataSourceProcessor<PointT>(source, name, true), mStructuredSource(source)
{
}

template <typename PointT>
typename StructuredDataSourceProcessor<PointT>::ErrorCode StructuredDataSourceProcessor<PointT>::parsePoints(
    std::wstring& message)
{
    const ErrorCode result = DataSourceProcessor<PointT>::parsePoints(message);
    if (result == ErrorCode::ErrorNone)
        setStructureScanInfo();
    return result;
}

template <typename PointT>
bool StructuredDataSourceProcessor<PointT>::readNextPoint(PointT& point)
{
    if (!DataSourceProcessor<PointT>::readNextPoint(point))
        return false;
    // The angles are asked for right after the base has read the point, while the source still
    // stands on it.
    mStructuredSource.getAzEl(point.azEl);
    return true;
}

template <typename PointT>
void StructuredDataSourceProcessor<PointT>::setStructureScanInfo()
{
    // Without a status record the grid is dropped, and parsePoints still returns the result of the
    // pass.
    ImportStatusData* status = this->statusRecord();
    if (status == nullptr)
        return;
    const Foundation::XVStructuredScanInfo& info = mStructuredSource.getStructuredScanInfo();
    status->gridWidth = info.columns;
    status->gridHeight = info.rows;
    status->azimuthMax = info.azimuthMax;
    status->azimuthMin = info.azimuthMin;
    status->elevationMax = info.elevationMax;
    status->elevationMin = info.elevationMin;
}

template <typename PointT>
RawStructuredDataSourceProcessor<PointT>::RawStructuredDataSourceProcessor(Foundation::IXVStructuredDataSource& source,
                                                                           const std::wstring& name)
    : StructuredDataSourceProcessor<PointT>(source, name)
{
}

template <typename PointT>
typename RawStructuredDataSourceProcessor<PointT>::ErrorCode RawStructuredDataSourceProcessor<PointT>::parsePoints(
    std::wstring&)
{
    this->setScanFormat();
    this->setStructureScanInfo();
    // The base parsePoints is not called, so the bounds have to be set here.
    if (ImportStatusData* status = this->statusRecord())
        status->bound = this->getStructuredSource().getScanBound();
    return ErrorCode::ErrorNone;
}

template <typename PointT>
void RawStructuredDataSourceProcessor<PointT>::getDataSourceForRangeImage(Foundation::IXVStructuredDataSource*& source)
{
    source = &this->getStructuredSource();
}

template <typename PointT>
void RawStructuredDataSourceProcessor<PointT>::cleanupDataSource(Foundation::IXVStructuredDataSource*&)
{
}

// The template bodies live in this source file, so these instantiations supply the code for the
// header's extern declarations.
template class StructuredDataSourceProcessor<StructuredOctreeImportPoint>;
template class RawStructuredDataSourceProcessor<StructuredOctreeImportPoint>;

} // namespace Velmora::Oravex::ImportExport
