#pragma once
// One unstructured scan of a file read by an import plug-in, as a point source. The import
// stage constructs it with the plug-in's parser (borrowed: it must outlive the source), the
// file path and the scan index; then open -> advancePoint/getters -> close on one thread.

#include <cstdint>
#include <memory>
#include <string>

#include "import/sources/plugin/IXVImportPlugin.h"
#include "platform/foundation/IXVUserDataSource.h"

namespace Velmora::Oravex::ImportExport {

namespace detail {
struct ExternalSourceState;
}

class ExternalUnstructuredDataSource : public Foundation::IXVUserDataSource {
public:
    ExternalUnstructuredDataSource(IXVImportPluginFileParser* parser, const std::wstring& filePath,
                                   std::uint64_t scanIndex);
    ExternalUnstructuredDataSource(ExternalUnstructuredDataSource&& other) noexcept;
    ~ExternalUnstructuredDataSource() override;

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
    void getClassification(unsigned char& classification) const override;
    void getTimestamp(double& timestamp) const override;
    const Foundation::XVScanMetaData& getMetaData() const override;

    // Chooses the factor applied to positions from the scan's and the target's units.
    virtual void updateUnitScale(const XVString& coordinateSystem);

private:
    std::unique_ptr<detail::ExternalSourceState> mState;
};

} // namespace Velmora::Oravex::ImportExport
