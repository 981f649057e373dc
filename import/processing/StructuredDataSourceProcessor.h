#pragma once
// Processors over the point source of a gridded scan. StructuredDataSourceProcessor stages
// every point with its azimuth and elevation and copies the scan's grid into the status record
// after the pass; the range-image stage then builds the range image from the staged points.
// RawStructuredDataSourceProcessor stages nothing: it takes the format, grid and bounds from
// its source. The source is borrowed as for DataSourceProcessor. Instantiated for the
// Structured record only.

#include <string>
#include <type_traits>

#include "import/processing/DataSourceProcessor.h"
#include "platform/foundation/IXVStructuredDataSource.h"

namespace Velmora::Oravex::ImportExport {

template <typename PointT = StructuredOctreeImportPoint>
class StructuredDataSourceProcessor : public DataSourceProcessor<PointT> {
    static_assert(std::is_same_v<PointT, StructuredOctreeImportPoint>);

public:
    using ErrorCode = typename PointCloudProcessor::ErrorCode;

    // A structured scan is terrestrial.
    StructuredDataSourceProcessor(Foundation::IXVStructuredDataSource& source, const std::wstring& name);

    // The point pass, then the grid description when it succeeded.
    ErrorCode parsePoints(std::wstring& message) override;

protected:
    bool readNextPoint(PointT& point) override;
    // Columns, rows and the four angular limits of the source into the status record.
    virtual void setStructureScanInfo();

    Foundation::IXVStructuredDataSource& getStructuredSource() const { return mStructuredSource; }

private:
    bool isScanStructured() const override { return true; }

    Foundation::IXVStructuredDataSource& mStructuredSource;
};

template <typename PointT = StructuredOctreeImportPoint>
class RawStructuredDataSourceProcessor : public StructuredDataSourceProcessor<PointT> {
public:
    using ErrorCode = typename PointCloudProcessor::ErrorCode;

    RawStructuredDataSourceProcessor(Foundation::IXVStructuredDataSource& source, const std::wstring& name);

    // Format, grid and the source's bounds; reads and stages no point, leaves pointCount.
    ErrorCode parsePoints(std::wstring& message) override;

private:
    // The processor's own source, for a range image built straight from it (nothing in the
    // import stage asks for it: the stage reads staged points).
    virtual void getDataSourceForRangeImage(Foundation::IXVStructuredDataSource*& source);
    // The source is borrowed: nothing to release.
    virtual void cleanupDataSource(Foundation::IXVStructuredDataSource*& source);
};

extern template class StructuredDataSourceProcessor<StructuredOctreeImportPoint>;
extern template class RawStructuredDataSourceProcessor<StructuredOctreeImportPoint>;

} // namespace Velmora::Oravex::ImportExport
