#pragma once
// Point source over a text scan file (".pts", ".xyz", ".txt"): one point per data line, the
// values of a line assigned to attributes by the host's column layout (TextScanProperties).
// Lifecycle: construct (records path and layout only) -> open -> getPointCt -> advancePoint and
// the getters until advancePoint is false -> close. A new open after close reads the file from
// its start again. The lines are read in blocks and parsed on the TBB workers ahead of the
// caller (a bounded number of blocks), then handed on in file order. Copies share one reading
// state, released with the last copy. Used by one thread at a time.

#include <cstdint>
#include <memory>
#include <string>

#include "scanrecords/TextScanProperties.h"
#include "platform/foundation/IXVUserDataSource.h"

namespace Velmora::Oravex::ImportExport {

namespace TextColumns {
struct AsciiSourceState;
struct TextRecord;
} // namespace TextColumns

class AsciiDataSource : public Foundation::IXVUserDataSource {
public:
    AsciiDataSource(const std::wstring& filePath, const TextScanProperties& properties);
    AsciiDataSource(const AsciiDataSource& other);
    AsciiDataSource& operator=(const AsciiDataSource& other);
    // The moved-from source is empty: it opens nothing and delivers no point.
    AsciiDataSource(AsciiDataSource&& other) noexcept;
    AsciiDataSource& operator=(AsciiDataSource&& other) noexcept;
    ~AsciiDataSource() override;

    // The estimate made at open, raised to the data lines read when they exceed it.
    std::uint64_t getPointCt() const override;
    double getStatusProgress() const override;
    void getStatusMessage(std::wstring& message) const override;
    // Maps the columns and opens the file; false (ErrorInternal) when X, Y or Z has no column
    // or the file cannot be opened.
    bool open() override;
    bool close() override;
    // Skips header, blank, non-numeric and too-short lines; false at the end of the file
    // (errorCode 0) or when reading the file failed (ErrorFile).
    bool advancePoint() override;
    // advancePoint for a caller that takes the point's fields at once: the current point, valid
    // until the next call, or null where advancePoint gives false.
    const TextColumns::TextRecord* nextRecord();
    void getPosition(Foundation::XVVector3T<double>& position) const override;
    void getColor(Foundation::XVVector4T<unsigned char>& color) const override;
    void getIntensity(float& intensity) const override;
    void getNormal(unsigned short& normalIndex) const override;
    void getClassification(unsigned char& classification) const override;
    const Foundation::XVScanMetaData& getMetaData() const override;

    bool hasRGB() const;
    bool hasNormals() const;
    bool hasReflectance() const;
    bool hasClassification() const;

private:
    std::shared_ptr<TextColumns::AsciiSourceState> mState;
};

} // namespace Velmora::Oravex::ImportExport
