#pragma once
// Reads a structured scan's temporary point files (".temp05", StructuredOctreeImportPoint
// records) back as one stream of points with their grid angles; the range-image stage builds
// the range image from it. Lifecycle and failures as TempFileUnstructuredDataSource; the
// grid description stays all zero (nothing in the files carries it).

#include <memory>
#include <string>
#include <vector>

#include "scanrecords/points/ImportPoints.h"
#include "platform/foundation/IXVStructuredDataSource.h"
#include "rangeimage/generation/StructuredRecordBlocks.h"

namespace Velmora::Oravex::ImportExport {

namespace TempFileSources {
template <typename PointT>
class TempPointFileState;
}

class TempFileStructuredDataSource : public Foundation::IXVStructuredDataSource, public Data::StructuredRecordBlocks {
public:
    TempFileStructuredDataSource(const std::vector<std::wstring>& files, bool deleteAfterRead);
    TempFileStructuredDataSource(TempFileStructuredDataSource&& other) noexcept;
    ~TempFileStructuredDataSource() override;

    std::uint64_t getPointCt() const override;
    double getStatusProgress() const override;
    void getStatusMessage(std::wstring& message) const override;
    bool open() override;
    bool close() override;
    bool advancePoint() override;
    void getPosition(Foundation::XVVector3T<double>& position) const override;
    void getColor(Foundation::XVVector4T<unsigned char>& color) const override;
    void getIntensity(float& intensity) const override;
    const Foundation::XVScanMetaData& getMetaData() const override;
    const Foundation::XVStructuredScanInfo& getStructuredScanInfo() const override;
    void getAzEl(Foundation::XVVector2T<float>& azEl) const override;
    std::size_t readRecords(StructuredOctreeImportPoint* out, std::size_t max) override;

private:
    std::unique_ptr<TempFileSources::TempPointFileState<StructuredOctreeImportPoint>> m_state;
    Foundation::XVStructuredScanInfo m_structuredInfo;
};

} // namespace Velmora::Oravex::ImportExport
