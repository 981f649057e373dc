#pragma once
// Point source over a .xvc range image: walks the image tile by tile through the reader's
// emitter and delivers every step-th measured pixel of a tile as a point; pixels without a
// measurement (at the origin) never reach the caller. Construct over the path, open (fails
// unless the file is valid and has colour), advance until false, close; open again starts at
// the first tile. One thread at a time.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/IXVStructuredDataSource.h"
#include "platform/foundation/XVString.h"
#include "rangeimage/reader/SphericalScanReader.h"

namespace Velmora::Oravex::Data {

class OptimizedEmitter;

class SphericalDataSource : public Foundation::IXVStructuredDataSource {
public:
    // The system passes 250 cached tiles and step 1. The colour panorama is always loaded.
    SphericalDataSource(const Foundation::XVString& path, std::uint64_t cachedTileCount, std::uint64_t step);
    ~SphericalDataSource() override;

    // Every grid cell, with or without a measurement.
    std::uint64_t getPointCt() const override;
    double getStatusProgress() const override;
    void getStatusMessage(std::wstring& message) const override;
    bool open() override;
    bool close() override;
    bool advancePoint() override;
    void getPosition(Foundation::XVVector3T<double>& position) const override;
    void getColor(Foundation::XVVector4T<unsigned char>& color) const override;
    // The stored 16-bit intensity divided by 255.
    void getIntensity(float& intensity) const override;
    const Foundation::XVScanMetaData& getMetaData() const override;
    const Foundation::XVStructuredScanInfo& getStructuredScanInfo() const override;
    // Azimuth and elevation of the point's direction (zero for the origin).
    void getAzEl(Foundation::XVVector2T<float>& azEl) const override;

    const SphericalScanReader& getReader() const { return *m_reader; }

private:
    // Moves to the next deliverable point of the buffered tile; false when there is none.
    bool takeNextBufferedPoint();
    const SphericalScanReader::RawPixel& current() const;
    // At the end of the tiles: fails the pass, naming the damage, when tiles were unreadable.
    void noteDamage();

    std::wstring m_path;
    std::shared_ptr<SphericalScanReader> m_reader;
    std::shared_ptr<OptimizedEmitter> m_emitter;
    std::vector<SphericalScanReader::RawPixel> m_buffer;
    std::uint64_t m_index = 0; // 1-based position of the current point in the buffer
    std::uint64_t m_skip = 0;
    std::uint64_t m_step = 1;
    Foundation::XVStructuredScanInfo m_structuredInfo;
};

} // namespace Velmora::Oravex::Data
