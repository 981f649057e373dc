#pragma once
// One gridded scan of a file read by an import plug-in, as a structured point source. Built
// and used like ExternalUnstructuredDataSource; the grid is valid after the last point.

#include <cstdint>
#include <memory>
#include <string>

#include "import/sources/plugin/IXVImportPlugin.h"
#include "platform/foundation/IXVStructuredDataSource.h"

namespace Velmora::Oravex::ImportExport {

namespace detail {
struct ExternalSourceState;
}

class ExternalStructuredDataSource : public Foundation::IXVStructuredDataSource {
public:
    ExternalStructuredDataSource(IXVImportPluginFileParser* parser, const std::wstring& filePath,
                                 std::uint64_t scanIndex);
    ExternalStructuredDataSource(ExternalStructuredDataSource&& other) noexcept;
    ~ExternalStructuredDataSource() override;

    std::uint64_t getPointCt() const override;
    double getStatusProgress() const override;
    void getStatusMessage(std::wstring& message) const override;
    bool open() override;
    bool close() override;
    bool advancePoint() override;
    void getPosition(Foundation::XVVector3T<double>& position) const override;
    void getColor(Foundation::XVVector4T<unsigned char>& color) const override;
    void getIntensity(float& intensity) const override;
    void getNormal(unsigned short& normalIndex) const override;
    const Foundation::XVScanMetaData& getMetaData() const override;
    const Foundation::XVStructuredScanInfo& getStructuredScanInfo() const override;
    void getAzEl(Foundation::XVVector2T<float>& azEl) const override;

private:
    std::unique_ptr<detail::ExternalSourceState> mState;
};

} // namespace Velmora::Oravex::ImportExport
