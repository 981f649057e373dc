#pragma once
// One gridded scan of an E57 file as a structured point source: points in the scanner's own
// frame with their azimuth and elevation, and the grid (rows, columns, angular extents)
// found while reading. Registration, lifecycle, exceptions and the moved-from state as for
// E57UnstructuredDataSource. getStructuredScanInfo is meant for after the last point.

#include "platform/foundation/IXVStructuredDataSource.h"
#include "scanrecords/points/ImportPoints.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Velmora::Oravex::ImportExport {

namespace detail {
struct E57StructuredImpl;
}

class E57StructuredDataSource : public Foundation::IXVStructuredDataSource {
public:
    using Impl = detail::E57StructuredImpl;

    E57StructuredDataSource(const std::wstring& e57Path, const std::wstring& subScanName);
    E57StructuredDataSource(E57StructuredDataSource&& other) noexcept;
    E57StructuredDataSource& operator=(E57StructuredDataSource&& other) noexcept;
    ~E57StructuredDataSource() override;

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

    // The grid with the column count derived from the extents the pass found.
    const Foundation::XVStructuredScanInfo& getStructuredScanInfo() const override;
    void getAzEl(Foundation::XVVector2T<float>& azEl) const override;
    // The grid as it stands: the file's rows and columns and the running extents.
    const Foundation::XVStructuredScanInfo& getRawStructuredScanInfo() const;

    // The next points as staging records, without a getter call per field: up to `capacity`
    // of them, in the order advancePoint hands them on, each as the getters fill a record that
    // starts zeroed (position, colour, intensity, grid angles); 0 at the end of the scan. The
    // counts, the progress and the grid extents move on as with advancePoint. A reader failure
    // after some points returns those first and is thrown by the next call.
    std::size_t takePoints(StructuredOctreeImportPoint* out, std::size_t capacity);

private:
    std::unique_ptr<Impl> mImpl;
};

} // namespace Velmora::Oravex::ImportExport
