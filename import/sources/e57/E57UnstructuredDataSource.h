#pragma once
// One scan of an E57 file as a point source of any kind of scan: points are delivered in
// the file's frame (the scan pose applied). The file must have been registered with
// E57FileManager before construction: the constructor looks the sub-scan's index up there
// and opens nothing. open -> advancePoint/getters -> close on one thread; reader exceptions
// of open, advancePoint and close pass to the caller. A moved-from source is empty: open
// fails and every getter leaves its argument unchanged.

#include "platform/foundation/IXVUserDataSource.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Velmora::Oravex::ImportExport {

namespace detail {
struct E57Impl;
}

class E57UnstructuredDataSource : public Foundation::IXVUserDataSource {
public:
    using Impl = detail::E57Impl;

    E57UnstructuredDataSource(const std::wstring& e57Path, const std::wstring& subScanName);
    E57UnstructuredDataSource(E57UnstructuredDataSource&& other) noexcept;
    E57UnstructuredDataSource& operator=(E57UnstructuredDataSource&& other) noexcept;
    ~E57UnstructuredDataSource() override;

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

private:
    std::unique_ptr<Impl> mImpl;
};

} // namespace Velmora::Oravex::ImportExport
