#pragma once
// Reads a scan's temporary point files (".temp05", Basic or Extended records) back as one
// stream of points, file after file in list order. Construct over the file list, open once,
// advance to the end, destroy; with deleteAfterRead each file is removed as soon as its
// records are loaded, so a second pass is not possible. One thread at a time.
// Instantiated for BasicOctreeImportPoint and ExtendedOctreeImportPoint.

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/IXVUserDataSource.h"

namespace Velmora::Oravex::ImportExport {

namespace TempFileSources {
template <typename PointT>
class TempPointFileState;
}

template <typename PointT>
class TempFileUnstructuredDataSource : public Foundation::IXVUserDataSource {
public:
    TempFileUnstructuredDataSource(const std::vector<std::wstring>& files, bool deleteAfterRead);
    TempFileUnstructuredDataSource(TempFileUnstructuredDataSource&& other) noexcept;
    ~TempFileUnstructuredDataSource() override;

    std::uint64_t getPointCt() const override;
    double getStatusProgress() const override;
    void getStatusMessage(std::wstring& message) const override;
    bool open() override;
    bool close() override;
    // False at the end; errorCode ErrorFile when a listed file is missing, its record count
    // does not fit its size, or it reads short.
    bool advancePoint() override;
    void getPosition(Foundation::XVVector3T<double>& position) const override;
    void getColor(Foundation::XVVector4T<unsigned char>& color) const override;
    void getIntensity(float& intensity) const override;
    const Foundation::XVScanMetaData& getMetaData() const override;

private:
    std::unique_ptr<TempFileSources::TempPointFileState<PointT>> m_state;
};

} // namespace Velmora::Oravex::ImportExport
