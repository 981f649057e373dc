#pragma once
// Re-projects each point from the scan's coordinate system into a target system. Created by the
// import or index stage, set up once with setCoordinateSystem and attached to the scan only when
// that succeeded; then used by one thread at a time. Each filter owns its spatial reference.

#include <memory>
#include <string>

#include "scanrecords/filters/IPointCloudFilter.h"

namespace Velmora::Oravex::Foundation {
class XVSpatialReference;
}

namespace Velmora::Oravex::ImportExport {

class CoordinateReferenceSystemFilter : public IPointCloudFilter {
public:
    CoordinateReferenceSystemFilter();
    ~CoordinateReferenceSystemFilter() override;
    CoordinateReferenceSystemFilter(const CoordinateReferenceSystemFilter&) = delete;
    CoordinateReferenceSystemFilter& operator=(const CoordinateReferenceSystemFilter&) = delete;

    // False when either name is empty or the pair is refused; the filter then stays as it was.
    bool setCoordinateSystem(const std::wstring& source, const std::wstring& target);

    // A point that cannot be transformed is rejected (out untouched); so is every point
    // before a successful setCoordinateSystem.
    bool applyFilter(const BasicOctreeImportPoint& in, BasicOctreeImportPoint& out) const override;
    // The target name when set; else the source name once set up; else empty.
    std::wstring getFilterName() const override;

    // The source name once set up, else empty.
    std::wstring getOriginalCS() const;
    // This filter's source system was set up successfully.
    bool getOriginalCSIsValid() const;

private:
    std::unique_ptr<Foundation::XVSpatialReference> mSpatialReference;
    std::wstring mSourceCS;
    std::wstring mTargetCS;
    // Per filter, so that creating one filter never changes what another reports.
    bool mOriginalCSIsValid = false;
};

} // namespace Velmora::Oravex::ImportExport
